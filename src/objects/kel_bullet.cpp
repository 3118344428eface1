#include "kel_bullet.h"

#include "kel_slots.h"

#include <cstdlib>
#include <iterator>

namespace {

constexpr int wobbling_shot = 3;  // weapon 3: random speed and drift
constexpr int screen_bottom = 600;

struct Bullet_kind {
    int speed_y;  // pixels per tick, downward
    int damage;
};

// By bullet type; the free slot neither moves nor hurts.
constexpr Bullet_kind bullet_kinds[] = {
    {0, 0}, {-8, 2}, {-10, 5}, {0, 4},  // speed drawn per move
    {8, 4},
};
static_assert(std::size(bullet_kinds) == bullet_types + 1, "a kind for every bullet type and the free slot");

constexpr int wobble_rise_min = 6;
constexpr int wobble_rise_spread = 4;  // rises 6 to 9
constexpr int drift_spread = 3;        // sideways -1, 0 or +1

bool known(int type)
{
    return type >= Bullet::free_slot && type <= bullet_types;
}

}  // namespace

void Bullet::start_bullet(int x, int y, int type)
{
    this->x = x;
    this->y = y;
    this->type = type;
}

void Bullet::move()
{
    if (type == wobbling_shot) {
        // Two draws, the rise first.
        y -= std::rand() % wobble_rise_spread + wobble_rise_min;
        x += std::rand() % drift_spread - 1;
    } else if (known(type)) {
        y += bullet_kinds[type].speed_y;
    }
    if (y < 0 || y > screen_bottom)
        destroy();
}

void Bullet::destroy()
{
    x = y = 0;
    type = free_slot;
}

int Bullet::Damage() const
{
    return known(type) ? bullet_kinds[type].damage : 0;
}
