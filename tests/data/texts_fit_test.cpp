// The texts the game draws, measured in the built fonts with our text kit:
// the briefings and the fixed lines must fit where the screens put them.

#include "alfont.h"

#include <allegro.h>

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

TEST_F(Texts, every_size_the_game_asks_for_is_offered)
{
    for (int size : {20, 25, 40, 50, 80}) {
        alfont_set_font_size(text, size);
        EXPECT_EQ(alfont_get_font_height(text), size);
    }
    for (int size : {20, 25}) {
        alfont_set_font_size(glyphs, size);
        EXPECT_EQ(alfont_get_font_height(glyphs), size);
    }
}

TEST_F(Texts, briefings_have_ten_visible_lines_and_an_eleventh_within_the_screen)
{
    for (int m = 0; m < 5; m++) {
        std::string path = data_dir + "/mission" + std::to_string(m) + ".mis";
        std::vector<std::string> lines = read_lines(path);
        ASSERT_EQ(lines.size(), 11u) << path;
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
    const std::vector<Line> lines = {
        {"misson completed", 80}, {"game over", 80}, {"Score: 99999999", 80}, {"Zorvath", 80},
        {"Tovikal software presents", 40}, {"Beta testing by Pellumar", 40}, {"KEL project 2006", 40},
        {"zorvath", 50}, {"mission 4 : liberation of the orvessa", 25},
        {"use left and right to choose a mission", 25}, {"your hiscore for this level is 99999999", 25}};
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
