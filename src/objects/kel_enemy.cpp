#include "kel_enemy.h"

#include "kel_slots.h"

#include <cstdlib>
#include <iterator>

namespace {

constexpr int entry_width = 760;  // x is drawn 0 to 759 whatever the width
constexpr int entry_depth = 100;  // y is drawn -100 to -1, above the top edge
constexpr int screen_bottom = 600;
constexpr int drift_spread = 3;  // sideways -1, 0 or +1

struct Enemy_kind {
    bool drifts;         // draws a sideways speed
    int speed_y;         // pixels per tick downward ...
    int speed_y_spread;  // ... plus a draw modulo this, when not 0
    int hit_points;
    int w;
    int kill_score;
};

// By enemy type; type 0 is an enemy not placed yet.
constexpr Enemy_kind enemy_kinds[] = {
    {false, 0, 0, 0, 0, 0},      // not placed yet
    {true, 3, 2, 1, 30, 1},      // type 1
    {false, 4, 0, 16, 100, 8},   // type 2
    {false, 6, 0, 12, 60, 5},    // type 3
    {true, 5, 0, 8, 60, 8},      // type 4
    {false, 3, 0, 15, 100, 12},  // type 5
};
static_assert(std::size(enemy_kinds) == enemy_types + 1, "a kind for every enemy type and the unplaced enemy");

}  // namespace

Enemy::Enemy(int types) : types(types) {}

// The order of the draws matters: a mission replayed from the same seed
// must place the same enemies.
void Enemy::spawn()
{
    x = std::rand() % entry_width;
    y = std::rand() % entry_depth - entry_depth;
    type = std::rand() % types + 1;
    const Enemy_kind &kind = enemy_kinds[type];
    speed_x = kind.drifts ? std::rand() % drift_spread - 1 : 0;
    speed_y = kind.speed_y;
    if (kind.speed_y_spread != 0)
        speed_y += std::rand() % kind.speed_y_spread;
    hit_points = kind.hit_points;
    w = kind.w;
}

void Enemy::move()
{
    if (type == not_placed) {
        spawn();
        return;
    }
    y += speed_y;
    x += speed_x;
    if (y > screen_bottom)
        spawn();
}

int Enemy::update_health(int damage)
{
    hit_points -= damage;
    if (hit_points >= 0)
        return 0;
    const int destroyed = type;
    spawn();
    return enemy_kinds[destroyed].kill_score;
}
