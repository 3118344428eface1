#pragma once

#include <vector>

struct DATAFILE;

// Allegro's load_datafile trusts its input: a cut or damaged file can crash
// it, and a file that loads with too few objects, or objects of another kind,
// crashes the first frame that draws from it. These checks stand in front of
// it, so that a bad file becomes the data-file start-up failure instead.

// Walks the whole file through Allegro's packfile functions, reading exactly
// what load_datafile would read, and tells whether every header, size and
// object body is there and consistent, for every kind Allegro loads (any
// other kind is loaded as plain bytes). Never crashes on any input.
bool datafile_structure_ok(const char *path);

// Tells whether the loaded file holds, from object 0 on, the given kinds
// (DAT_BITMAP, DAT_SAMPLE, DAT_MIDI), with every picture a non-empty 16-bit
// bitmap small enough for a collision mask, and every tune and sample safe
// for Allegro's players. Objects after those are not looked at.
bool datafile_objects_ok(const DATAFILE *dat, const std::vector<int> &kinds);

// load_datafile guarded by both checks: null when the file is missing, bad or
// not what the game needs. A compressed file is loaded from a plain copy
// made in memory while it is checked.
DATAFILE *load_checked_datafile(const char *path, const std::vector<int> &kinds);
