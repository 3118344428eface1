#pragma once
// The game's built sprites, loaded with no display, and the overlap test
// done the plain way: both pictures read pixel by pixel.
#include <allegro.h>
#include <kel_data_layout.h>

#include <algorithm>

#include "kits_headless.h"

struct Game_pictures {
    DATAFILE *main_data, *player_data;

    Game_pictures()
    {
        start_headless_allegro();
        main_data = load_datafile(KEL_DATA_DIR "/main.dat");
        player_data = load_datafile(KEL_DATA_DIR "/player.dat");
    }
    bool loaded() const { return main_data && player_data; }

    // By the game's sprite numbering.
    BITMAP *enemy(int type) const { return picture(main_data, main_file::first_enemy_picture + type); }
    BITMAP *bullet(int type) const { return picture(main_data, main_file::first_bullet_picture + type); }
    BITMAP *player(int state) const { return picture(player_data, state); }

private:
    static BITMAP *picture(DATAFILE *file, int object) { return static_cast<BITMAP *>(file[object].dat); }
};

// Whether a at (ax, ay) and b at (bx, by) share a pixel that is not the mask
// colour in either: pictures apart are told by their rectangles, else the
// shared rectangle is scanned row by row to the first hit.
inline bool per_pixel_overlap(BITMAP *a, BITMAP *b, int ax, int ay, int bx, int by)
{
    const int left = std::max(ax, bx), right = std::min(ax + a->w, bx + b->w);
    const int top = std::max(ay, by), bottom = std::min(ay + a->h, by + b->h);
    if (left >= right || top >= bottom)
        return false;
    const int empty_a = bitmap_mask_color(a), empty_b = bitmap_mask_color(b);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (_getpixel16(a, x - ax, y - ay) != empty_a && _getpixel16(b, x - bx, y - by) != empty_b)
                return true;
    return false;
}
