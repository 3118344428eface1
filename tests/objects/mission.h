#pragma once

#include "kel_ai.h"
#include "kel_bullet.h"
#include "kel_enemy.h"
#include "kel_exp.h"
#include "kel_player.h"

#include <memory>
#include <vector>

// A mission's objects, set up the way the mission loop does it: every
// object on its own in the heap (so the sanitizer sees a stray write past
// one), handed to Ai under its slot number.
struct Mission {
    std::unique_ptr<Player> player;
    std::unique_ptr<Ai> ai;
    std::vector<std::unique_ptr<Bullet>> bullets;
    std::vector<std::unique_ptr<Enemy>> enemies;
    std::vector<std::unique_ptr<Exp>> exps;

    Mission(int weapons, int noe, int types) : player(std::make_unique<Player>(weapons)), ai(std::make_unique<Ai>(noe))
    {
        ai->pass_player(player.get());
        player->set_score(0);
        for (int i = 0; i < bullet_slots; ++i) {
            bullets.push_back(std::make_unique<Bullet>());
            ai->pass_bullet(bullets.back().get(), i);
        }
        for (int i = 0; i < noe; ++i) {
            enemies.push_back(std::make_unique<Enemy>(types));
            ai->pass_enemy(enemies.back().get(), i);
        }
        for (int i = 0; i < exp_slots; ++i) {
            exps.push_back(std::make_unique<Exp>());
            ai->pass_exp(exps.back().get(), i);
        }
    }

    Bullet &bullet(int i) { return *bullets[i]; }
    Enemy &enemy(int i) { return *enemies[i]; }
    Exp &exp(int i) { return *exps[i]; }

    // What collision does: an explosion in the lowest free slot, none when
    // every slot is present.
    void start_exp(int x, int y, int frame = 0)
    {
        for (auto &e : exps)
            if (!e->Present()) {
                e->start(x, y, frame);
                return;
            }
    }
};
