#pragma once
// How many objects of each sort a mission holds at most, and how many kinds
// of each there are: the slot tables of Ai and Gfx, the mission's own
// objects and the pictures and masks are all sized by these. And how many
// story missions there are, and the lines of each one's briefing: the
// career, the mission titles and backgrounds and the briefings follow them.

constexpr int bullet_slots = 40;
constexpr int enemy_slots = 40;
constexpr int exp_slots = 20;

constexpr int enemy_types = 5;   // types 1 to 5
constexpr int bullet_types = 4;  // types 1 to 4
constexpr int player_states = 12;

constexpr int mission_count = 5;         // mission indexes 0 to 4
constexpr int briefing_line_count = 11;  // lines of one mission's briefing
