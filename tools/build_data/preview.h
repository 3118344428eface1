#pragma once
// Pictures for people: a contact sheet of every picture and a composed
// play-field scene, both from the data files as the game loads them.

#include <string>

struct DATAFILE;

bool write_contact_sheet(DATAFILE *main_dat, DATAFILE *player_dat, DATAFILE *exp_dat, const std::string &png);
// A mission's play field: base layer, the mission's background, enemies,
// shots, explosions and the status panel with a score in the text font.
bool write_play_field(DATAFILE *main_dat, DATAFILE *player_dat, DATAFILE *exp_dat, int mission, const std::string &font,
                      const std::string &png);
