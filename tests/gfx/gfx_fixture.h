#pragma once
// One headless Gfx on the built data for a test program, the same data files
// loaded again as the tests' own reference pictures, and pixel helpers.

#include "kel_gfx.h"

#include <allegro.h>
#include <alfont.h>
#include <gtest/gtest.h>

#include <kel_bullet.h>
#include <kel_enemy.h>
#include <kel_exp.h>
#include <kel_player.h>
#include <kel_slots.h>

#include <cerrno>
#include <string>
#include <vector>

struct Point {
    int x;
    int y;
};

inline bool is_mask(BITMAP *b, int x, int y)
{
    return getpixel(b, x, y) == bitmap_mask_color(b);
}
inline bool is_set(BITMAP *b, int x, int y)
{
    return x >= 0 && y >= 0 && x < b->w && y < b->h && !is_mask(b, x, y);
}

// A point, relative to both corners placed together, where both pictures
// hold a visible pixel and the two pixels differ: there the one drawn last
// shows which was drawn last.
inline bool telling_pixel(BITMAP *under, BITMAP *over, Point &at)
{
    for (int y = 0; y < under->h && y < over->h; y++)
        for (int x = 0; x < under->w && x < over->w; x++)
            if (is_set(under, x, y) && is_set(over, x, y) && getpixel(under, x, y) != getpixel(over, x, y)) {
                at = {x, y};
                return true;
            }
    return false;
}

inline Point first_set_pixel(BITMAP *b)
{
    for (int y = 0; y < b->h; y++)
        for (int x = 0; x < b->w; x++)
            if (is_set(b, x, y))
                return {x, y};
    ADD_FAILURE() << "a picture with no visible pixel";
    return {0, 0};
}

// Pixel-exact overlap of two placed pictures, worked out pixel by pixel.
inline bool pictures_overlap(BITMAP *a, int ax, int ay, BITMAP *b, int bx, int by)
{
    for (int y = 0; y < a->h; y++)
        for (int x = 0; x < a->w; x++)
            if (is_set(a, x, y) && is_set(b, ax + x - bx, ay + y - by))
                return true;
    return false;
}

// Writes pictures as a data file of 24-bit bitmaps, the mask colour as
// magenta, the way the dat tool stores them.
inline bool write_picture_datafile(const char *path, const std::vector<BITMAP *> &pictures)
{
    PACKFILE *f = pack_fopen(path, F_WRITE_NOPACK);
    if (!f)
        return false;
    pack_mputl(DAT_MAGIC, f);
    pack_mputl(pictures.size(), f);
    for (BITMAP *b : pictures) {
        pack_mputl(DAT_BITMAP, f);
        PACKFILE *chunk = pack_fopen_chunk(f, FALSE);
        pack_mputw(24, chunk);
        pack_mputw(b->w, chunk);
        pack_mputw(b->h, chunk);
        for (int y = 0; y < b->h; y++)
            for (int x = 0; x < b->w; x++) {
                int c = getpixel(b, x, y);
                bool mask = c == bitmap_mask_color(b);
                pack_putc(mask ? 255 : getr16(c), chunk);
                pack_putc(mask ? 0 : getg16(c), chunk);
                pack_putc(mask ? 255 : getb16(c), chunk);
            }
        pack_fclose_chunk(chunk);
    }
    return pack_fclose(f) == 0;
}

class Gfx_test : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, atexit), 0);
        set_color_depth(16);
        gfx = new Gfx(Gfx::Offscreen{});
        gfx->create_masks();
        main_dat = load_datafile("data/main.dat");
        player_dat = load_datafile("data/player.dat");
        exp_dat = load_datafile("data/exp.dat");
        text_font = alfont_load_font("data/QUARVEN.TTF");
        glyph_font = alfont_load_font("data/tessarim.ttf");
        ASSERT_TRUE(main_dat && player_dat && exp_dat && text_font && glyph_font);
    }

    static void TearDownTestSuite()
    {
        unload_datafile(main_dat);
        unload_datafile(player_dat);
        unload_datafile(exp_dat);
        alfont_destroy_font(text_font);
        alfont_destroy_font(glyph_font);
        delete gfx;  // also ends Allegro
        gfx = nullptr;
    }

    void SetUp() override
    {
        clear_bitmap(buffer());
        srand(1);
    }

    static BITMAP *buffer() { return gfx->Buffer(); }
    static BITMAP *main_picture(int n) { return static_cast<BITMAP *>(main_dat[n].dat); }
    static BITMAP *player_picture(int n) { return static_cast<BITMAP *>(player_dat[n].dat); }
    static BITMAP *exp_picture(int n) { return static_cast<BITMAP *>(exp_dat[n].dat); }

    static void expect_same_bitmaps(BITMAP *expected, BITMAP *actual, int x0, int y0, int x1, int y1)
    {
        int wrong = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
                if (getpixel(expected, x, y) != getpixel(actual, x, y) && wrong++ < 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << getpixel(actual, x, y) << ", expected "
                                  << getpixel(expected, x, y);
        EXPECT_EQ(wrong, 0) << "pixels that differ";
    }

    inline static Gfx *gfx = nullptr;
    inline static DATAFILE *main_dat = nullptr;
    inline static DATAFILE *player_dat = nullptr;
    inline static DATAFILE *exp_dat = nullptr;
    inline static ALFONT_FONT *text_font = nullptr;
    inline static ALFONT_FONT *glyph_font = nullptr;
};

// A bitmap the size of the screen, black, released at the end of its scope.
class Canvas {
public:
    Canvas() : bmp(create_bitmap(800, 600)) { clear_bitmap(bmp); }
    ~Canvas() { destroy_bitmap(bmp); }
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;
    operator BITMAP *() const { return bmp; }

private:
    BITMAP *bmp;
};

// One mission's objects, handed to the Gfx under their slot numbers.
struct Mission {
    explicit Mission(Gfx *gfx, int noe = 20, int weapons = 3)
        : player(weapons), enemies(enemy_slots, Enemy(enemy_types))
    {
        player.set_score(0);
        gfx->pass_player(&player);
        gfx->pass_noe(noe);
        for (int i = 0; i < bullet_slots; i++)
            gfx->pass_bullet(&bullets[i], i);
        for (int i = 0; i < enemy_slots; i++)
            gfx->pass_enemy(&enemies[i], i);
        for (int i = 0; i < exp_slots; i++)
            gfx->pass_exp(&exps[i], i);
        gfx->pass_mission(0);
    }

    Player player;
    Bullet bullets[bullet_slots];
    std::vector<Enemy> enemies;
    Exp exps[exp_slots];
};

// An enemy of the given type placed by the game's own spawn, searched over
// seeds and moved down step by step until `wanted` holds for it.
template <typename Wanted>
bool enemy_meeting(int type, Wanted wanted, Enemy &out, unsigned *seed_used = nullptr)
{
    for (unsigned seed = 1; seed < 20000; seed++) {
        srand(seed);
        Enemy e(5);
        e.spawn();
        if (e.Type() != type)
            continue;
        for (int step = 0; step < 200 && e.Y() <= 600 && e.Type() == type; step++) {
            if (wanted(e)) {
                out = e;
                if (seed_used)
                    *seed_used = seed;
                return true;
            }
            e.move();
        }
    }
    return false;
}
