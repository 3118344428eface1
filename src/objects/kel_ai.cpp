#include "kel_ai.h"

#include "kel_bullet.h"
#include "kel_enemy.h"
#include "kel_exp.h"
#include "kel_player.h"

#include <iterator>

namespace {

struct Weapon_kind {
    int delay;  // ticks until the next shot
    int heat;   // change of the heat gauge
};

// By weapon, which is also the bullet type of its shots.
constexpr Weapon_kind weapon_kinds[] = {
    {0, 0},
    {5, -8},
    {10, -20},
    {0, -20},
};
static_assert(std::size(weapon_kinds) == Bullet::last_player_shot + 1, "a kind for every weapon and the free slot");

constexpr int right_muzzle = 40;
constexpr int left_muzzle = 13;

constexpr int enemy_shot_drop = 50;         // below the enemy's y
constexpr double enemy_shot_spread = 10.0;  // either side of its centre

}  // namespace

Ai::Ai(int noe) : gun_toggle(0), noe(noe) {}

Bullet *Ai::free_bullet() const
{
    for (Bullet *b : bullets)
        if (b->Type() == Bullet::free_slot)
            return b;
    return nullptr;
}

// With every bullet slot in use the shot is lost, but the muzzle still
// alternates and the weapon is still charged its delay and heat: the shot
// was fired, there was just no room to show it.
void Ai::fire()
{
    const int weapon = player->Weapon();
    const int muzzle = gun_toggle == 0 ? right_muzzle : left_muzzle;
    if (Bullet *b = free_bullet())
        b->start_bullet(player->X() + muzzle, player->Y(), weapon);
    gun_toggle = 1 - gun_toggle;
    player->set_delay(weapon_kinds[weapon].delay);
    player->update_ammo(weapon_kinds[weapon].heat);
}

// Each shot looks for its own slot; one that finds none is dropped.
void Ai::enemy_fire(Enemy *e)
{
    const double centre = e->X() + e->W() * 0.5;
    const int y = e->Y() + enemy_shot_drop;
    if (Bullet *b = free_bullet())
        b->start_bullet(static_cast<int>(centre - enemy_shot_spread), y, Bullet::enemy_shot);
    if (Bullet *b = free_bullet())
        b->start_bullet(static_cast<int>(centre + enemy_shot_spread), y, Bullet::enemy_shot);
}

void Ai::move_bullets()
{
    for (Bullet *b : bullets)
        if (b->Type() != Bullet::free_slot)
            b->move();
}

void Ai::move_enemys()
{
    for (int i = 0; i < noe; ++i)
        enemies[i]->move();
}

void Ai::update_exps()
{
    for (Exp *e : exps)
        if (e->Present())
            e->update();
}

int Ai::no_exps()
{
    frame0_exps = 0;
    int running = 0;
    for (const Exp *e : exps) {
        if (!e->Present() || e->Frame() == Exp::hit_spark)
            continue;
        ++running;
        if (e->Frame() == 0)
            ++frame0_exps;
    }
    return running;
}

int Ai::no_frame0_exps()
{
    frame0_exps = 0;
    for (const Exp *e : exps)
        if (e->Present() && e->Frame() == 0)
            ++frame0_exps;
    return frame0_exps;
}
