#pragma once

#include "kel_object.h"
#include "kel_slots.h"

// One shot slot, shared by the player's shots, whose type is the weapon that
// fired them, and the enemies' shots.
class Bullet : public Kel_object {
public:
    static constexpr int free_slot = 0;
    static constexpr int player_shots = 3;  // types 1 to 3, weapons 1 to 3
    static constexpr int enemy_shot = 4;

    Bullet() = default;

    void start_bullet(int x, int y, int type);
    void move();
    void destroy();

    int Damage() const;
    int Type() const { return type; }

private:
    int type = free_slot;
};

static_assert(Bullet::enemy_shot == Bullet::player_shots + 1, "the enemies' shot follows the player's");
static_assert(Bullet::enemy_shot == bullet_types, "the enemies' shot is the last bullet type");
