// The texts the game draws, measured in the built fonts with our text kit:
// the sizes the screens ask for, and the briefings and the fixed lines, which
// must fit where the screens put them.

#include "alfont.h"

#include <allegro.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string data_dir = KEL_DATA_DIR;

class Texts : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, atexit), 0);
        set_color_depth(16);
        ASSERT_EQ(alfont_init(), 0);
        text = alfont_load_font((data_dir + "/QUARVEN.TTF").c_str());
        glyphs = alfont_load_font((data_dir + "/tessarim.ttf").c_str());
    }
    static void TearDownTestSuite()
    {
        alfont_destroy_font(text);
        alfont_destroy_font(glyphs);
        alfont_exit();
    }
    void SetUp() override
    {
        ASSERT_NE(text, nullptr);
        ASSERT_NE(glyphs, nullptr);
    }

    static int length(ALFONT_FONT *font, int size, const std::string &s)
    {
        alfont_set_font_size(font, size);
        return alfont_text_length(font, s.c_str());
    }

    static ALFONT_FONT *text, *glyphs;
};
ALFONT_FONT *Texts::text = nullptr;
ALFONT_FONT *Texts::glyphs = nullptr;

std::vector<std::string> read_lines(const std::string &path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// FreeType's own answers, without the kit: the line height of a pixel size
// (ascent plus descent in whole pixels), the pixel size a request for a line
// height h should get, and the text as its one-bit glyphs at that size.
class Face {
public:
    explicit Face(const std::string &path)
    {
        ok = FT_Init_FreeType(&library) == 0 && FT_New_Face(library, path.c_str(), 0, &face) == 0;
    }
    ~Face()
    {
        if (face)
            FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    Face(const Face &) = delete;
    Face &operator=(const Face &) = delete;

    int line_height(int pixel_size) const
    {
        FT_Set_Pixel_Sizes(face, 0, pixel_size);
        return ascent() + ceil_pixels(-face->size->metrics.descender);
    }

    // The largest pixel size whose line height is at most h.
    int pixel_size_for(int h) const
    {
        int best = 0;
        for (int p = 1; p <= 4 * h; p++)
            if (line_height(p) <= h)
                best = p;
        return best;
    }

    // Draws the text with its line box at (x, y); returns its length.
    int draw(BITMAP *bmp, int pixel_size, const char *text, int x, int y, int colour) const
    {
        FT_Set_Pixel_Sizes(face, 0, pixel_size);
        const int baseline = y + ascent();
        int pen = x;
        for (const char *c = text; *c; c++) {
            if (FT_Load_Char(face, static_cast<unsigned char>(*c), FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) != 0 ||
                FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0)
                continue;
            const FT_Bitmap &g = face->glyph->bitmap;
            for (unsigned row = 0; row < g.rows; row++)
                for (unsigned col = 0; col < g.width; col++)
                    if (g.buffer[row * g.pitch + col / 8] & (0x80 >> (col % 8)))
                        putpixel(bmp, pen + face->glyph->bitmap_left + col, baseline - face->glyph->bitmap_top + row,
                                 colour);
            pen += static_cast<int>((face->glyph->advance.x + 32) >> 6);
        }
        return pen - x;
    }

    bool ok = false;

private:
    static int ceil_pixels(long v) { return static_cast<int>((v + 63) >> 6); }
    int ascent() const { return ceil_pixels(face->size->metrics.ascender); }

    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

// Every size is the line height the font really gives, checked against
// FreeType and against the glyphs the kit draws. QUARVEN has no pixel size
// whose line height is 80: the request falls back to the largest below (79),
// which the screens allow.
TEST_F(Texts, every_size_the_game_asks_for_gives_its_line_height)
{
    struct Request {
        bool text_font;
        int h;
        const char *sample;
    };
    const Request requests[] = {
        {true, 20, "0123456789"}, {true, 25, "select mission"},   {true, 40, "Tovikal software presents"},
        {true, 50, "zorvath"},    {true, 80, "misson completed"}, {false, 20, "abcdefghijklmnopqrstuvwqyz"},
        {false, 25, "m"},
    };
    const Face quarven(data_dir + "/QUARVEN.TTF"), tessarim(data_dir + "/tessarim.ttf");
    ASSERT_TRUE(quarven.ok && tessarim.ok);
    BITMAP *drawn = create_bitmap(800, 200), *expected = create_bitmap(800, 200);
    for (const Request &r : requests) {
        SCOPED_TRACE(testing::Message() << (r.text_font ? "QUARVEN " : "tessarim ") << r.h);
        const Face &face = r.text_font ? quarven : tessarim;
        ALFONT_FONT *font = r.text_font ? text : glyphs;
        const int pixel_size = face.pixel_size_for(r.h);
        const int offered = face.line_height(pixel_size);
        if (r.text_font && r.h == 80) {
            EXPECT_LE(offered, r.h);
        } else {
            EXPECT_EQ(offered, r.h);
        }
        const int white = makecol(255, 255, 255);
        clear_bitmap(expected);
        const int expected_length = face.draw(expected, pixel_size, r.sample, 10, 10, white);
        clear_bitmap(drawn);
        alfont_set_font_size(font, r.h);
        alfont_textout_ex(drawn, font, r.sample, 10, 10, white, -1);
        EXPECT_EQ(alfont_text_length(font, r.sample), expected_length);
        int wrong = 0;
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 800; x++)
                wrong += getpixel(drawn, x, y) != getpixel(expected, x, y);
        EXPECT_EQ(wrong, 0) << "pixels unlike FreeType's glyphs at pixel size " << pixel_size;
    }
    destroy_bitmap(drawn);
    destroy_bitmap(expected);
}

// The briefing screen shows lines 1 to 10; an eleventh is drawn below the
// screen, so every word of a briefing must stand in its first ten lines.
TEST_F(Texts, briefings_fill_the_ten_visible_lines_and_nothing_below_them)
{
    for (int m = 0; m < 5; m++) {
        std::string path = data_dir + "/mission" + std::to_string(m) + ".mis";
        std::vector<std::string> lines = read_lines(path);
        ASSERT_EQ(lines.size(), 10u) << path;
        for (size_t k = 0; k < lines.size(); k++) {
            const std::string &line = lines[k];
            EXPECT_FALSE(line.empty()) << path << " line " << k + 1;
            for (char c : line)
                EXPECT_TRUE(c >= 32 && c < 127) << path << " line " << k + 1;
            // Drawn at size 25 from x 50; the screen ends at 800.
            EXPECT_LE(length(text, 25, line), 750) << path << " line " << k + 1 << ": " << line;
        }
    }
}

TEST_F(Texts, fixed_lines_fit_the_screen)
{
    struct Line {
        std::string text;
        int size;
    };
    const std::vector<Line> lines = {{"misson completed", 80},
                                     {"game over", 80},
                                     {"Score: 99999999", 80},
                                     {"Zorvath", 80},
                                     {"Tovikal software presents", 40},
                                     {"Beta testing by Pellumar", 40},
                                     {"KEL project 2006", 40},
                                     {"zorvath", 50},
                                     {"mission 4 : liberation of the orvessa", 25},
                                     {"use left and right to choose a mission", 25},
                                     {"your hiscore for this level is 99999999", 25}};
    for (const Line &l : lines)
        EXPECT_LE(length(text, l.size, l.text), 800) << l.text;
}

TEST_F(Texts, menu_marker_stays_clear_of_the_menu_items)
{
    // The marker's line box starts at x 30 and the items at x 50.
    EXPECT_LE(length(glyphs, 25, "m"), 20);
}

TEST_F(Texts, a_six_digit_score_stays_on_the_panels_light_field)
{
    // The score ends at x 130; the light field of the panel starts at x 18.
    EXPECT_LE(length(text, 20, "999999"), 130 - 18);
}

}  // namespace
