#pragma once

#include "kel_slots.h"

class Player;
class Bullet;
class Enemy;
class Exp;

// The rules of a mission that act across its objects: player and enemy fire,
// the movers, explosion ageing and counting. Holds the mission's object slot
// table; owns none of the objects.
class Ai {
public:
    explicit Ai(int noe);

    void pass_player(Player *p) { player = p; }
    void pass_bullet(Bullet *b, int i) { bullets[i] = b; }
    void pass_enemy(Enemy *e, int i) { enemies[i] = e; }
    void pass_exp(Exp *e, int i) { exps[i] = e; }

    void fire();
    void enemy_fire(Enemy *e);
    void move_bullets();
    void move_enemys();
    void update_exps();
    int no_exps();
    int no_frame0_exps();

private:
    Bullet *free_bullet() const;  // the lowest free bullet slot, or null

    Player *player = nullptr;
    Bullet *bullets[bullet_slots] = {};
    Enemy *enemies[enemy_slots] = {};
    Exp *exps[exp_slots] = {};
    int gun_toggle;
    int noe;
    int frame0_exps = 0;
};
