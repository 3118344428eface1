#pragma once
// How many objects of each sort a mission holds at most, and how many kinds
// of each there are: the slot tables of Ai and Gfx, the mission's own
// objects and the pictures and masks are all sized by these.

constexpr int bullet_slots = 40;
constexpr int enemy_slots = 40;
constexpr int exp_slots = 20;

constexpr int enemy_types = 5;   // types 1 to 5; 0 is an enemy not placed yet
constexpr int bullet_types = 4;  // types 1 to 4; 0 is a free slot
constexpr int player_states = 12;
