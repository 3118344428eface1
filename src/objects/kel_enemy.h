#pragma once

#include "kel_object.h"

// One enemy ship. Its first move places it above the top edge with a random
// type, and it is placed anew whenever it is destroyed, rams the player or
// passes the bottom edge.
class Enemy : public Kel_object {
public:
    static constexpr int not_placed = 0;  // the type of an enemy not placed yet

    explicit Enemy(int types);

    void spawn();
    void move();
    int update_health(int damage);  // 0 while it survives, else its kill score

    int W() const { return w; }
    int Type() const { return type; }
    bool fires() const { return type >= 2 && type <= 4; }  // the others only ram

private:
    int type = not_placed;
    int speed_y = 0;
    int speed_x = 0;
    int hit_points = 2;
    int types;
    int w = 0;
};
