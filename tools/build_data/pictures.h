#pragma once
// One function per picture of the game's data files.

#include "canvas.h"

// main.dat
Canvas status_panel();            // 0
Canvas clouds_of_tarrun();        // 1: mission index 3
Canvas deep_space();              // 2: the base layer under everything
Canvas laser_bolt();              // 3: weapon 1
Canvas ion_lance();               // 4: weapon 2
Canvas plasma_burst();            // 5: weapon 3
Canvas enemy_shot();              // 6
Canvas drone();                   // 7: enemy type 1, 30 wide
Canvas gunship();                 // 8: enemy type 2, 100 wide
Canvas raider();                  // 9: enemy type 3, 60 wide
Canvas interceptor();             // 10: enemy type 4, 60 wide
Canvas carrier();                 // 11: enemy type 5, 100 wide
Canvas health_bar();              // 12
Canvas crust_of_vendra();         // 13: mission index 2
Canvas warning_bar();             // 14
Canvas halden_belt();             // 15: mission indexes 0 and 4, the intro
Canvas kessra_station();          // 16: mission index 1
Canvas heat_bar();                // 17

// player.dat: the fighter in player state 0 to 11.
Canvas fighter(int state);

// exp.dat: the fireball in frames 0 to 14, and the hit spark (frame 15).
Canvas fireball(int frame);
Canvas hit_spark();

constexpr int k_fireball_frames = 15;
constexpr int k_player_states = 12;
