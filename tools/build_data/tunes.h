#pragma once
// The four tunes of music.dat, composed here and looped by the game.

#include "song.h"

Song mission_tune();  // 0: driving, for the missions
Song menu_tune();     // 2: calm and spacey, for the main menu
Song victory_tune();  // 4: solemn, for the end-of-mission screen
Song intro_tune();    // 5: epic, for the intro
