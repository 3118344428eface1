#pragma once

#include "kel_object.h"

// The player's ship during one mission: position and bounds, the bank and
// roll machine over the twelve player states, weapons with fire delay and the
// shared heat gauge, health and score.
class Player : public Kel_object {
public:
    explicit Player(int weapons);

    void move_up();
    void move_down();
    void move_left(int step);
    void move_right(int step);
    void spin(int way);  // 0 left, 1 right
    void switch_state(int delta);
    void update_state();

    void set_delay(int ticks);
    void update_weapons();
    void update_ammo(int amount);
    void swap_weapons();

    void update_score(int amount);
    void update_health(int amount);
    void set_score(int value);

    int State() const { return state; }
    int Weapon() const { return weapon; }
    int Ammo() const { return ammo; }
    int Delay() const { return delay; }
    int Health() const { return health; }
    int Score() const { return score; }
    bool Spinning() const { return spinning; }
    bool Overheated() const { return overheated; }

private:
    bool spinning = false;
    int state = 0;
    int timer = 0;
    int direction = 0;
    int weapon = 1;
    int ammo = 100;
    int delay = 0;
    int health = 100;
    int score = 0;
    bool overheated = false;
    int weapons;
};
