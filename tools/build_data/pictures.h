#pragma once
// One function per picture of the game's data files; where each one stands
// in its file is kel_data_layout.h's to say.

#include "canvas.h"

// main.dat
Canvas status_panel();
Canvas clouds_of_tarrun();  // background of mission index 3
Canvas deep_space();        // the base layer under everything
Canvas laser_bolt();        // weapon 1
Canvas ion_lance();         // weapon 2
Canvas plasma_burst();      // weapon 3
Canvas enemy_shot();        // bullet type 4
Canvas drone();             // enemy type 1, 30 wide
Canvas gunship();           // enemy type 2, 100 wide
Canvas raider();            // enemy type 3, 60 wide
Canvas interceptor();       // enemy type 4, 60 wide
Canvas carrier();           // enemy type 5, 100 wide
Canvas health_bar();
Canvas crust_of_vendra();  // background of mission index 2
Canvas warning_bar();
Canvas halden_belt();     // background of mission indexes 0 and 4, the intro
Canvas kessra_station();  // background of mission index 1
Canvas heat_bar();

// player.dat: the fighter in each player state.
Canvas fighter(int state);

// exp.dat: the fireball in its frames, then the hit spark.
Canvas fireball(int frame);
Canvas hit_spark();
