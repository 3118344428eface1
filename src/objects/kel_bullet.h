#pragma once

#include "kel_object.h"

// One shot slot, shared by the player's shots (types 1 to 3, the weapon that
// fired them) and the enemies' shots (type 4). Type 0 is a free slot.
class Bullet : public Kel_object {
public:
    Bullet() = default;

    void start_bullet(int x, int y, int type);
    void move();
    void destroy();

    int Damage() const;
    int Type() const { return type; }

private:
    int type = 0;
};
