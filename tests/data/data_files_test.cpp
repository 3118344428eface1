// The built data directory, loaded as the game loads it: 16-bit colour,
// objects by position.

#include <allegro.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::string data_dir = KEL_DATA_DIR;

class Data_files : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, atexit), 0);
        set_color_depth(16);
        for (const char *name : {"main", "player", "exp", "music"})
            files.push_back(load_datafile((data_dir + "/" + name + ".dat").c_str()));
    }
    static void TearDownTestSuite()
    {
        for (DATAFILE *d : files)
            if (d)
                unload_datafile(d);
        files.clear();
    }
    void SetUp() override
    {
        for (DATAFILE *d : files)
            ASSERT_NE(d, nullptr);
    }

    static BITMAP *main_pic(int i) { return static_cast<BITMAP *>(files[0][i].dat); }
    static BITMAP *player_pic(int i) { return static_cast<BITMAP *>(files[1][i].dat); }
    static BITMAP *exp_pic(int i) { return static_cast<BITMAP *>(files[2][i].dat); }

    static std::vector<DATAFILE *> files;
};
std::vector<DATAFILE *> Data_files::files;

int count_objects(const DATAFILE *d)
{
    int n = 0;
    while (d[n].type != DAT_END)
        n++;
    return n;
}

bool is_mask(BITMAP *b, int x, int y)
{
    return getpixel(b, x, y) == bitmap_mask_color(b);
}

// Share of the picture's pixels that are set (not the mask colour).
double set_share(BITMAP *b)
{
    long set = 0;
    for (int y = 0; y < b->h; y++)
        for (int x = 0; x < b->w; x++)
            set += !is_mask(b, x, y);
    return static_cast<double>(set) / (b->w * b->h);
}

bool corners_clear(BITMAP *b)
{
    return is_mask(b, 0, 0) && is_mask(b, b->w - 1, 0) && is_mask(b, 0, b->h - 1) && is_mask(b, b->w - 1, b->h - 1);
}

double luminance(BITMAP *b, int x, int y)
{
    int c = getpixel(b, x, y);
    return 0.3 * getr16(c) + 0.59 * getg16(c) + 0.11 * getb16(c);
}

// Mean difference between two rows; a pixel that is the mask colour in one
// row and set in the other counts as the largest difference.
double row_difference(BITMAP *b, int y0, int y1)
{
    double sum = 0;
    for (int x = 0; x < b->w; x++) {
        bool m0 = is_mask(b, x, y0), m1 = is_mask(b, x, y1);
        if (m0 != m1)
            sum += 255;
        else if (!m0)
            sum += std::fabs(luminance(b, x, y0) - luminance(b, x, y1));
    }
    return sum / b->w;
}

TEST_F(Data_files, every_file_holds_its_objects_in_order)
{
    const int B = DAT_BITMAP, M = DAT_MIDI, S = DAT_SAMPLE;
    const std::vector<std::vector<int>> kinds = {
        std::vector<int>(18, B), std::vector<int>(12, B), std::vector<int>(16, B), {M, S, M, S, M, M}};
    for (size_t f = 0; f < files.size(); f++) {
        ASSERT_EQ(count_objects(files[f]), static_cast<int>(kinds[f].size())) << "file " << f;
        for (size_t i = 0; i < kinds[f].size(); i++)
            EXPECT_EQ(files[f][i].type, kinds[f][i]) << "file " << f << " object " << i;
    }
}

TEST_F(Data_files, pictures_are_sixteen_bit)
{
    for (int f = 0; f < 3; f++)
        for (int i = 0; files[f][i].type != DAT_END; i++)
            EXPECT_EQ(bitmap_color_depth(static_cast<BITMAP *>(files[f][i].dat)), 16) << f << ":" << i;
}

TEST_F(Data_files, enemies_have_the_widths_the_rules_use)
{
    const int widths[5] = {30, 100, 60, 60, 100};
    for (int t = 1; t <= 5; t++) {
        BITMAP *b = main_pic(t + 6);
        EXPECT_EQ(b->w, widths[t - 1]) << "enemy type " << t;
        EXPECT_GE(b->h, 25) << "enemy type " << t;
        EXPECT_LE(b->h, 90) << "enemy type " << t;
    }
}

TEST_F(Data_files, backgrounds_and_base_layer_fill_the_screen)
{
    for (int i : {1, 2, 13, 15, 16}) {
        EXPECT_EQ(main_pic(i)->w, 800) << i;
        EXPECT_EQ(main_pic(i)->h, 600) << i;
    }
}

TEST_F(Data_files, bars_are_a_hundred_by_fifteen_and_opaque)
{
    for (int i : {12, 14, 17}) {
        EXPECT_EQ(main_pic(i)->w, 100) << i;
        EXPECT_EQ(main_pic(i)->h, 15) << i;
        EXPECT_EQ(set_share(main_pic(i)), 1.0) << i;
    }
}

TEST_F(Data_files, base_layer_is_opaque_and_backgrounds_let_it_through)
{
    EXPECT_EQ(set_share(main_pic(2)), 1.0);
    for (int i : {1, 13, 15, 16}) {
        double share = set_share(main_pic(i));
        EXPECT_GT(share, 0.05) << i;
        EXPECT_LT(share, 0.95) << i;
    }
}

TEST_F(Data_files, backgrounds_wrap_from_the_last_row_to_the_first)
{
    // The step from row 599 to row 0 looks like a step inside the picture:
    // no larger than all but the largest 1 % of them (beam edges and the
    // like). A picture that does not tile steps there like two random rows.
    for (int i : {1, 13, 15, 16}) {
        BITMAP *b = main_pic(i);
        std::vector<double> steps;
        for (int y = 0; y < 599; y++)
            steps.push_back(row_difference(b, y, y + 1));
        std::sort(steps.begin(), steps.end());
        double seam = row_difference(b, 599, 0);
        EXPECT_LE(seam, steps[steps.size() * 99 / 100] + 0.5) << "background " << i;
    }
}

TEST_F(Data_files, sprites_are_transparent_around_a_set_shape)
{
    std::vector<BITMAP *> sprites = {main_pic(0)};  // the panel has cut corners
    for (int i = 3; i <= 11; i++)
        sprites.push_back(main_pic(i));
    for (int s = 0; s < 12; s++)
        sprites.push_back(player_pic(s));
    for (int f = 0; f < 16; f++)
        sprites.push_back(exp_pic(f));
    for (size_t k = 0; k < sprites.size(); k++) {
        EXPECT_TRUE(corners_clear(sprites[k])) << "sprite " << k;
        EXPECT_GT(set_share(sprites[k]), 0.02) << "sprite " << k;
    }
}

TEST_F(Data_files, shots_fit_over_the_weapon_disc)
{
    // Icons are drawn at (163, 540) over a disc of radius 20 at (165, 550).
    for (int t = 1; t <= 4; t++) {
        BITMAP *b = main_pic(t + 2);
        EXPECT_LE(b->w, 14) << "bullet type " << t;
        EXPECT_LE(b->h, 20) << "bullet type " << t;
        for (int y = 0; y < b->h; y++)
            for (int x = 0; x < b->w; x++)
                if (t <= 3 && !is_mask(b, x, y)) {
                    EXPECT_LT(std::hypot(163 + x + 0.5 - 165, 540 + y + 0.5 - 550), 20.0) << t;
                }
    }
}

TEST_F(Data_files, player_frames_share_one_size_with_guns_at_the_muzzles)
{
    BITMAP *level = player_pic(0);
    EXPECT_GE(level->w, 55);
    EXPECT_LE(level->w, 65);
    EXPECT_GE(level->h, 70);
    EXPECT_LE(level->h, 90);
    for (int s = 1; s < 12; s++) {
        EXPECT_EQ(player_pic(s)->w, level->w);
        EXPECT_EQ(player_pic(s)->h, level->h);
    }
    // Shots leave at ship x + 13 and x + 40; the level ship has a barrel
    // under each within the top rows of its picture.
    for (int muzzle : {13, 40}) {
        bool barrel = false;
        for (int y = 0; y < 8; y++)
            for (int x = muzzle; x < muzzle + 5; x++)
                barrel = barrel || !is_mask(level, x, y);
        EXPECT_TRUE(barrel) << "muzzle at x + " << muzzle;
    }
}

TEST_F(Data_files, banking_left_and_right_mirror_each_other)
{
    // The roll is about the long axis: state s and state 12 - s show the
    // same outline, mirrored, and a quarter roll is narrower than level.
    auto width_of_shape = [](BITMAP *b) {
        int lo = b->w, hi = -1;
        for (int y = 0; y < b->h; y++)
            for (int x = 0; x < b->w; x++)
                if (!is_mask(b, x, y)) {
                    lo = std::min(lo, x);
                    hi = std::max(hi, x);
                }
        return hi - lo + 1;
    };
    for (int s = 1; s < 6; s++) {
        BITMAP *a = player_pic(s), *b = player_pic(12 - s);
        EXPECT_NEAR(width_of_shape(a), width_of_shape(b), 2) << "states " << s << " and " << 12 - s;
        EXPECT_LT(width_of_shape(a), width_of_shape(player_pic(0)) + 1) << s;
    }
    EXPECT_LT(width_of_shape(player_pic(3)), width_of_shape(player_pic(0)) / 2);
    for (int s = 0; s < 12; s++) {
        bool differs = false;
        BITMAP *a = player_pic(s), *b = player_pic((s + 1) % 12);
        for (int y = 0; y < a->h && !differs; y++)
            for (int x = 0; x < a->w && !differs; x++)
                differs = getpixel(a, x, y) != getpixel(b, x, y);
        EXPECT_TRUE(differs) << "states " << s << " and " << (s + 1) % 12;
    }
}

TEST_F(Data_files, fireball_grows_then_fades_and_the_spark_is_small)
{
    auto extent = [](BITMAP *b) {
        int lo = b->w, hi = -1;
        for (int y = 0; y < b->h; y++)
            for (int x = 0; x < b->w; x++)
                if (!is_mask(b, x, y)) {
                    lo = std::min(lo, x);
                    hi = std::max(hi, x);
                }
        return hi - lo + 1;
    };
    auto brightness = [](BITMAP *b) {
        double sum = 0;
        long n = 0;
        for (int y = 0; y < b->h; y++)
            for (int x = 0; x < b->w; x++)
                if (!is_mask(b, x, y)) {
                    sum += luminance(b, x, y);
                    n++;
                }
        return n ? sum / n : 0.0;
    };
    for (int f = 0; f < 15; f++) {
        EXPECT_GE(exp_pic(f)->w, 50);
        EXPECT_LE(exp_pic(f)->w, 70);
        EXPECT_EQ(exp_pic(f)->w, exp_pic(0)->w);
        EXPECT_EQ(exp_pic(f)->h, exp_pic(0)->h);
    }
    EXPECT_LT(extent(exp_pic(0)), extent(exp_pic(7)));
    EXPECT_GE(extent(exp_pic(7)), 40);
    EXPECT_LT(brightness(exp_pic(14)), brightness(exp_pic(2)) * 0.6);
    EXPECT_LT(set_share(exp_pic(14)), set_share(exp_pic(7)));
    EXPECT_GE(exp_pic(15)->w, 20);
    EXPECT_LE(exp_pic(15)->w, 40);
    // The spark is centred on the hit, 15 pixels right of and below its corner.
    EXPECT_FALSE(is_mask(exp_pic(15), 15, 15));
}

TEST_F(Data_files, status_panel_leaves_a_light_field_for_the_black_score)
{
    BITMAP *panel = main_pic(0);
    // The panel is drawn at (10, 510); the score's line box is 20 high from
    // y 520 and ends at x 130 (five digits are about 60 pixels).
    EXPECT_LE(10 + panel->w, 800);
    EXPECT_LE(510 + panel->h, 600);
    EXPECT_GE(10 + panel->w, 185);  // reaches past the weapon disc
    for (int y = 520; y < 540; y++)
        for (int x = 70; x < 130; x++) {
            ASSERT_FALSE(is_mask(panel, x - 10, y - 510)) << x << "," << y;
            EXPECT_GT(luminance(panel, x - 10, y - 510), 150) << x << "," << y;
        }
}

// Drawn over the player at (10, 510), the panel must not hide the ship in the
// bottom-left corner: away from the score, the bars and the weapon disc it is
// a thin frame, and where a bar has emptied the play field shows.
TEST_F(Data_files, status_panel_lets_the_play_field_show_outside_its_gauges)
{
    BITMAP *panel = main_pic(0);
    auto in_bar = [](int x, int y) { return x >= 30 && x < 130 && ((y >= 545 && y < 560) || (y >= 565 && y < 580)); };
    auto by_a_gauge = [](int x, int y) {
        bool score = x >= 56 && x < 135 && y >= 516 && y < 545;
        bool bars = x >= 27 && x < 134 && y >= 542 && y < 584;
        bool disc = std::hypot(x - 165, y - 550) <= 25;
        return score || bars || disc;
    };
    long elsewhere = 0, open = 0;
    for (int y = 510; y < 510 + panel->h; y++)
        for (int x = 10; x < 10 + panel->w; x++) {
            bool clear = is_mask(panel, x - 10, y - 510);
            if (in_bar(x, y)) {
                ASSERT_TRUE(clear) << x << "," << y;
            }
            if (by_a_gauge(x, y))
                continue;
            elsewhere++;
            open += clear;
        }
    EXPECT_GE(open * 4, elsewhere * 3) << open << " of " << elsewhere << " pixels away from the gauges are clear";
}

TEST_F(Data_files, samples_are_short_effects)
{
    SAMPLE *shot = static_cast<SAMPLE *>(files[3][1].dat);
    SAMPLE *boom = static_cast<SAMPLE *>(files[3][3].dat);
    double shot_s = static_cast<double>(shot->len) / shot->freq, boom_s = static_cast<double>(boom->len) / boom->freq;
    EXPECT_GT(shot_s, 0.05);
    EXPECT_LT(shot_s, 0.5);
    EXPECT_GT(boom_s, 0.5);
    EXPECT_LT(boom_s, 3.0);
}

// --- fonts, through FreeType --------------------------------------------------

class Font {
public:
    explicit Font(const std::string &path)
    {
        if (FT_Init_FreeType(&lib) == 0)
            ok = FT_New_Face(lib, path.c_str(), 0, &face) == 0;
    }
    ~Font()
    {
        if (ok)
            FT_Done_Face(face);
        if (lib)
            FT_Done_FreeType(lib);
    }
    bool Ok() const { return ok; }
    std::string format() const { return FT_Get_Font_Format(face); }
    bool maps(char c) const { return FT_Get_Char_Index(face, static_cast<unsigned char>(c)) != 0; }

private:
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    bool ok = false;
};

TEST(Fonts, both_load_and_map_what_the_game_draws)
{
    Font text(data_dir + "/QUARVEN.TTF"), glyphs(data_dir + "/tessarim.ttf");
    ASSERT_TRUE(text.Ok());
    ASSERT_TRUE(glyphs.Ok());
    EXPECT_EQ(text.format(), "TrueType");
    EXPECT_EQ(glyphs.format(), "TrueType");
    for (char c = 'a'; c <= 'z'; c++) {
        EXPECT_TRUE(text.maps(c)) << c;
        EXPECT_TRUE(text.maps(static_cast<char>(c - 'a' + 'A'))) << c;
        EXPECT_TRUE(glyphs.maps(c)) << c;
    }
    for (char c : std::string("0123456789:.,-'!?<_"))
        EXPECT_TRUE(text.maps(c)) << c;
}

}  // namespace
