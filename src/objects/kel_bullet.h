#pragma once

#include "kel_object.h"
#include "kel_slots.h"

// One shot slot, shared by the player's shots, whose type is the weapon that
// fired them, and the enemies' shots.
class Bullet : public Kel_object {
public:
    static constexpr int free_slot = 0;
    static constexpr int first_player_shot = 1;  // one type for each weapon
    static constexpr int last_player_shot = 3;
    static constexpr int enemy_shot = 4;

    static constexpr bool is_player_shot(int type) { return type >= first_player_shot && type <= last_player_shot; }

    Bullet() = default;

    void start_bullet(int x, int y, int type);
    void move();
    void destroy();

    int Damage() const;
    int Type() const { return type; }

private:
    int type = free_slot;
};

static_assert(Bullet::first_player_shot == Bullet::free_slot + 1, "the player's shots follow the free slot");
static_assert(Bullet::enemy_shot == Bullet::last_player_shot + 1, "the enemies' shot follows the player's");
static_assert(Bullet::enemy_shot == bullet_types, "the enemies' shot is the last bullet type");
