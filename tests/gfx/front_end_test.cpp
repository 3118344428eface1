// Intro frames, the glyph grid, the main menu, the rank titles and the
// briefing file and frame.

#include "gfx_fixture.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

// The stored alphabet has q at index 16 and again at 23, where x would sit, so a uniform index
// into it gives q twice as often and x never. The glyph-grid tests rebuild their expected letters
// by indexing this string with rand() % 26.
const char *const alphabet = "abcdefghijklmnopqrstuvwqyz";

// makecol packs a colour for the current colour depth. The fixture sets 16 bits before any test
// runs, so the expected pictures use the same packed value the Gfx draws with.
int gold()
{
    return makecol(232, 202, 30);
}
int white()
{
    return makecol(255, 255, 255);
}

class Gfx_intro : public Gfx_test {
protected:
    // A ship is a main.dat picture at a fixed column x, with a vertical position that follows the
    // line y = t * k + c in the tick t.
    struct Ship {
        int picture, x;
        double k, c;
    };
    // There are two waves of five ships on the same columns. The second wave's c lies roughly 300
    // lower, so it enters later; for example, ship 0 at t = 201 gives 201 * 2.4 - 600 = -117.6.
    static constexpr Ship ships[] = {
        {8, 100, 2.4, -600},  {10, 200, 2.1, -580}, {9, 340, 2.3, -600},  {8, 430, 2.5, -620}, {11, 660, 2.6, -587},
        {11, 100, 2.3, -930}, {9, 200, 2.2, -830},  {10, 340, 2.4, -910}, {9, 430, 2.5, -900}, {8, 660, 2.6, -867},
    };

    // Picture 15 is drawn twice, 600 pixels apart, so the two copies tile the screen height and
    // scroll down with t, wrapping every 600 ticks. For example, t = 650 draws them at 50 and
    // -550.
    static void backdrop(BITMAP *into, int t)
    {
        draw_sprite(into, main_picture(2), 0, 0);
        draw_sprite(into, main_picture(15), 0, t % 600);
        draw_sprite(into, main_picture(15), 0, t % 600 - 600);
    }

    // The size set here stays on text_font afterwards, and the -1 background leaves the pixels
    // behind the glyphs untouched.
    static void text(BITMAP *into, const char *line, int size, int y)
    {
        alfont_set_font_size(text_font, size);
        alfont_textout_centre_ex(into, text_font, line, 400, y, gold(), -1);
    }
};

TEST_F(Gfx_intro, FramesByTickWindow)
{
    struct Case {
        int t;
        bool ships, presents, beta, title, project;
        // The font height the Gfx's text font should have after intro: 80 while the title is the
        // last text drawn, and 40 otherwise.
        int size_left;
    };
    const Case cases[] = {
        {0, false, false, false, false, false, 40},   {200, false, false, false, false, false, 40},
        {201, true, false, false, false, false, 40},  {248, true, false, false, false, false, 40},
        {666, true, false, false, false, false, 40},  {699, true, false, false, false, false, 40},
        {700, false, false, false, false, false, 40}, {701, false, true, false, false, false, 40},
        {800, false, true, false, false, false, 40},  {801, false, true, true, false, false, 40},
        {899, false, true, true, false, false, 40},   {900, false, false, false, false, false, 40},
        {950, false, false, false, false, false, 40}, {951, false, false, false, true, false, 80},
        {1050, false, false, false, true, false, 80}, {1051, false, false, false, true, true, 40},
        {600, true, false, false, false, false, 40},  {1200, false, false, false, true, true, 40},
        {1300, false, false, false, true, true, 40},  {1999, false, false, false, true, true, 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("t = " + std::to_string(c.t));
        Canvas expected;
        backdrop(expected, c.t);
        // The cast truncates toward zero, as the Gfx is expected to. Ships outside the screen are
        // clipped by draw_sprite.
        if (c.ships)
            for (const Ship &s : ships)
                draw_sprite(expected, main_picture(s.picture), s.x, static_cast<int>(c.t * s.k + s.c));
        if (c.presents)
            text(expected, "Tovikal software presents", 40, 250);
        if (c.beta)
            text(expected, "Beta testing by Pellumar", 40, 300);
        if (c.title)
            text(expected, "Zorvath", 80, 250);
        if (c.project)
            text(expected, "KEL project 2006", 40, 340);
        // The buffer is cleared so only what intro draws is compared.
        clear_bitmap(buffer());
        // Presetting 25 makes the check below tell whether intro sets the size itself. Frames with
        // no text still expect 40, so intro must set it on every tick.
        alfont_set_font_size(gfx->Text_font(), 25);
        gfx->intro(c.t);
        expect_same_bitmaps(expected, buffer(), 0, 0, 800, 600);
        EXPECT_EQ(alfont_get_font_height(gfx->Text_font()), c.size_left);
    }
}

TEST_F(Gfx_intro, ShipsStandAtTheirTruncatedPositions)
{
    // y = t k + c: the product rounded to a double, then the sum, truncated
    // toward zero. At t = 201, -117.6 is drawn at -117, not -118. The other
    // rows are ticks where a fused multiply-add would round once and land a
    // visible ship one pixel off (ship 1 at t = 255 at 11, ship 5 at t = 225
    // at -1); the values are written out, not computed, so that a build that
    // fuses cannot agree with itself.
    struct Case {
        int t;
        int y[10];
    };
    // Each row lists y for the ten ships in the order of ships. For example, ship 1 at t = 201 is
    // 422.1 - 580 = -157.9, drawn at -157.
    const Case cases[] = {
        {201, {-117, -157, -137, -117, -64, -467, -387, -427, -397, -344}},
        {225, {-60, -107, -82, -57, -2, -412, -334, -370, -337, -282}},
        {255, {12, -44, -13, 17, 76, -343, -269, -298, -262, -204}},
        {270, {48, -13, 21, 55, 115, -309, -236, -262, -225, -165}},
        {330, {192, 113, 158, 205, 271, -171, -103, -118, -75, -9}},
        {450, {480, 365, 435, 505, 583, 105, 160, 170, 225, 303}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("t = " + std::to_string(c.t));
        Canvas expected;
        backdrop(expected, c.t);
        // Every ship is drawn at its listed y, including those wholly off the screen, just as the
        // ships case of the first test does.
        for (int i = 0; i < 10; i++)
            draw_sprite(expected, main_picture(ships[i].picture), ships[i].x, c.y[i]);
        clear_bitmap(buffer());
        gfx->intro(c.t);
        expect_same_bitmaps(expected, buffer(), 0, 0, 800, 600);
    }
}

class Gfx_glyph_grid : public Gfx_test {};

TEST_F(Gfx_glyph_grid, RandomCharMapsEachDrawOnTheStoredAlphabet)
{
    // The 2000 draws are recorded, then the seed is replayed. Each random_char must take exactly
    // one rand() and map it through the alphabet; any extra or missing draw would shift every
    // later letter.
    srand(42);
    std::vector<int> draws;
    for (int i = 0; i < 2000; i++)
        draws.push_back(rand() % 26);
    srand(42);
    for (int d : draws)
        ASSERT_EQ(gfx->random_char(), std::string(1, alphabet[d]));
}

TEST_F(Gfx_glyph_grid, NeverXAndQAboutTwiceAsOftenAsAnyOtherLetter)
{
    srand(9);
    std::array<int, 26> counts{};
    // There are 104000 draws, so each of the 24 singly stored letters expects 4000 and q expects
    // 8000. The tolerances are many standard deviations wide, and the fixed seed makes the result
    // repeatable.
    const int draws = 26 * 4000;
    for (int i = 0; i < draws; i++) {
        std::string letter = gfx->random_char();
        ASSERT_EQ(letter.size(), 1u);
        ASSERT_TRUE(letter[0] >= 'a' && letter[0] <= 'z') << letter;
        counts[letter[0] - 'a']++;
    }
    EXPECT_EQ(counts['x' - 'a'], 0);
    EXPECT_NEAR(counts['q' - 'a'], 8000, 600);
    for (char c = 'a'; c <= 'z'; c++)
        if (c != 'x' && c != 'q') {
            EXPECT_NEAR(counts[c - 'a'], 4000, 400) << c;
        }
}

// 768 letters fill 32 columns of 24 rows in 25-pixel cells starting at 5, so the last column lands
// at x 780 and the last row at y 580.
TEST_F(Gfx_glyph_grid, SevenHundredSixtyEightLettersColumnByColumnOnACleanBitmap)
{
    const unsigned seed = 1234;
    srand(seed);
    std::vector<char> letters;
    for (int i = 0; i < 768; i++)
        letters.push_back(alphabet[rand() % 26]);
    // The 769th value of the seed is kept. After draw_text it must come next, which shows the grid
    // took exactly 768 draws.
    const int next_draw = rand();

    Canvas expected;
    alfont_set_font_size(glyph_font, 20);
    for (int c = 0; c < 32; c++)
        for (int r = 0; r < 24; r++) {
            // Letters fill column by column: index c * 24 + r. For example, the 25th letter starts
            // column 1 at row 0.
            char letter[2] = {letters[c * 24 + r], 0};
            alfont_textout_ex(expected, glyph_font, letter, 5 + 25 * c, 5 + 25 * r, makecol(55, 55, 55), -1);
        }
    // Painting the bitmap white first means any pixel draw_text fails to repaint differs from the
    // black canvas, so draw_text must clear the bitmap itself.
    clear_to_color(gfx->Menu_background(), white());  // nothing of it may stay
    srand(seed);
    gfx->draw_text();
    EXPECT_EQ(rand(), next_draw) << "the grid takes exactly 768 draws";
    expect_same_bitmaps(expected, gfx->Menu_background(), 0, 0, 800, 600);
    EXPECT_EQ(alfont_get_font_height(gfx->Glyph_font()), 20);
}

class Gfx_main_menu : public Gfx_test {
protected:
    // The menu frame over a black grid bitmap with the given info lines.
    static void expected_menu(BITMAP *into, int item, const std::array<std::string, 4> &info)
    {
        // The marker is the glyph font's m in red at x 30 on the item's row. This holds even for
        // items 4 and -1, where it lands at y 400 and 150. Info lines are right-aligned at 750,
        // the first in white and the rest in gold.
        alfont_set_font_size(text_font, 50);
        alfont_textout_centre(into, text_font, "zorvath", 400, 100, gold());
        alfont_set_font_size(text_font, 25);
        const char *items[] = {"career info", "select mission", "hiscore mode", "quit game"};
        for (int i = 0; i < 4; i++)
            alfont_textout(into, text_font, items[i], 50, 200 + 50 * i, gold());
        alfont_textout_centre(into, text_font, "tovikal software", 400, 400, gold());
        alfont_set_font_size(glyph_font, 25);
        alfont_textout(into, glyph_font, "m", 30, 200 + 50 * item, makecol(200, 0, 0));
        for (int line = 0; line < 4; line++)
            alfont_textout_right(into, text_font, info[line].c_str(), 750, 200 + 50 * line,
                                 line == 0 ? white() : gold());
    }
};

TEST_F(Gfx_main_menu, InfoLinesPerItem)
{
    struct Case {
        // bests holds one best score per mission. completed feeds the career line, and hiscore
        // feeds the hiscore item.
        int item, mission, hiscore, completed;
        std::array<int, 5> bests;
        std::array<std::string, 4> info;
    };
    // Item 0 takes the rank from the sum of bests: 0 gives second class and 100 gives first class.
    // Item 1 names the mission by index and prints bests[mission] as it stands, even -5. Item 2
    // prints hiscore. Items outside 0-3 print no info line.
    const Case cases[] = {
        {0, 0, 0, 0, {0, 0, 0, 0, 0}, {"rank: second class pilot", "missions completed: 0", "", ""}},
        {0, 3, 77, 3, {10, 20, 30, 40, 0}, {"rank: first class pilot", "missions completed: 3", "", ""}},
        {1,
         0,
         0,
         0,
         {0, 0, 0, 0, 0},
         {"mission 1 : At first sight", "your hiscore for this level is 0", "use left and right to choose a mission",
          ""}},
        {1,
         1,
         0,
         2,
         {0, 17, 0, 0, 0},
         {"mission 2 : birth of the rebellion", "your hiscore for this level is 17",
          "use left and right to choose a mission", ""}},
        {1,
         2,
         0,
         2,
         {0, 17, 230, 0, 0},
         {"mission 3 : hunting on vendra", "your hiscore for this level is 230",
          "use left and right to choose a mission", ""}},
        {1,
         3,
         5,
         4,
         {1, 2, 3, 444, 5},
         {"mission 4 : liberation of the orvessa", "your hiscore for this level is 444",
          "use left and right to choose a mission", ""}},
        {1,
         4,
         5,
         4,
         {1, 2, 3, 4, -5},
         {"mission 5 : the finishing touch", "your hiscore for this level is -5",
          "use left and right to choose a mission", ""}},
        {2, 2, 0, 0, {0, 0, 0, 0, 0}, {"your current hiscore is 0", "", "", ""}},
        {2, 2, 123456, 5, {9, 9, 9, 9, 9}, {"your current hiscore is 123456", "", "", ""}},
        {3, 1, 1, 1, {1, 1, 1, 1, 1}, {"Thanks for playing", "", "", ""}},
        // Outside the items: no info line, the marker where the item would be.
        {4, 1, 1, 1, {1, 1, 1, 1, 1}, {"", "", "", ""}},
        {-1, 1, 1, 1, {1, 1, 1, 1, 1}, {"", "", "", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("item " + std::to_string(c.item) + ", mission " + std::to_string(c.mission));
        // The menu background is cleared to black, so the grid area matches the black canvas.
        clear_bitmap(gfx->Menu_background());
        Canvas expected;
        expected_menu(expected, c.item, c.info);
        // The copy is handed to draw_main_menu, which takes a non-const pointer.
        std::array<int, 5> bests = c.bests;
        clear_bitmap(buffer());
        gfx->draw_main_menu(c.item, c.mission, c.hiscore, c.completed, bests.data());
        expect_same_bitmaps(expected, buffer(), 0, 0, 800, 600);
        EXPECT_EQ(alfont_get_font_height(gfx->Text_font()), 25);
        EXPECT_EQ(alfont_get_font_height(gfx->Glyph_font()), 25);
    }
}

// Every red pixel must lie in x 30-49 and only within the selected row's 25-pixel band. More than
// 10 red pixels shows the glyph was actually drawn there.
TEST_F(Gfx_main_menu, TheMarkerStandsLeftOfTheSelectedItem)
{
    int bests[5] = {};
    clear_bitmap(gfx->Menu_background());
    const int red = makecol(200, 0, 0);
    for (int item = 0; item < 4; item++) {
        clear_bitmap(buffer());
        gfx->draw_main_menu(item, 0, 0, 0, bests);
        for (int row = 0; row < 4; row++) {
            int reds = 0;
            for (int y = 200 + 50 * row; y < 225 + 50 * row; y++)
                for (int x = 0; x < 800; x++)
                    if (getpixel(buffer(), x, y) == red) {
                        reds++;
                        EXPECT_GE(x, 30);
                        EXPECT_LT(x, 50);
                    }
            if (row == item) {
                EXPECT_GT(reds, 10) << "item " << item;
            } else {
                EXPECT_EQ(reds, 0) << "item " << item << " row " << row;
            }
        }
    }
}

TEST_F(Gfx_main_menu, TheGridShowsAroundTheTexts)
{
    int bests[5] = {};
    // A seeded grid is drawn into Menu_background. draw_main_menu must start its frame from that
    // bitmap, so the band below the footer text at 400 matches it pixel for pixel.
    srand(5);
    gfx->draw_text();
    clear_bitmap(buffer());
    gfx->draw_main_menu(3, 0, 0, 0, bests);
    // Below the footer nothing but the grid is drawn.
    expect_same_bitmaps(gfx->Menu_background(), buffer(), 0, 430, 800, 600);
}

// Rank is chosen from the sum of the five bests, with bounds at 100, 300, 500, 700 and 1000. Each
// bound is tested at both sides.
TEST_F(Gfx_test, RankAtEveryBound)
{
    struct Case {
        int sum;
        const char *title;
    };
    const Case cases[] = {
        {-500, "second class pilot"}, {0, "second class pilot"}, {99, "second class pilot"}, {100, "first class pilot"},
        {299, "first class pilot"},   {300, "red team member"},  {499, "red team member"},   {500, "red leader"},
        {699, "red leader"},          {700, "space commander"},  {999, "space commander"},   {1000, "general"},
        {250000, "general"},
    };
    for (const Case &c : cases) {
        // alone puts the whole sum in one slot, while spread gives c.sum - 4 plus four ones. For
        // example, 100 becomes 96 + 4, so only the sum can decide the title.
        int alone[5] = {0, 0, c.sum, 0, 0};
        int spread[5] = {c.sum - 4, 1, 1, 1, 1};
        EXPECT_EQ(gfx->rank(alone), c.title) << c.sum;
        EXPECT_EQ(gfx->rank(spread), c.title) << c.sum;
    }
}

TEST_F(Gfx_test, RankOfHugeBestsFromACareerFileIsGeneral)
{
    // Five INT_MAX values sum past the range of int. The expected titles require general here, and
    // second class pilot for two INT_MIN values, so rank must total them without wrapping.
    int huge[5] = {2147483647, 2147483647, 2147483647, 2147483647, 2147483647};
    EXPECT_EQ(gfx->rank(huge), "general");
    int lowest[5] = {-2147483647 - 1, -2147483647 - 1, 0, 0, 0};
    EXPECT_EQ(gfx->rank(lowest), "second class pilot");
}

// Briefing files live in data/ under the working directory: each test runs in
// a directory of its own.
class Gfx_briefing : public Gfx_test {
protected:
    // The base SetUp runs first. Then the current directory is saved, a fresh temporary directory
    // is entered, and data is made inside it so read_briefing's relative path lands there. A
    // failing ASSERT ends SetUp early.
    void SetUp() override
    {
        Gfx_test::SetUp();
        ASSERT_NE(getcwd(home, sizeof home), nullptr);
        char pattern[] = "/tmp/kel_briefing_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_EQ(chdir(dir.c_str()), 0);
        ASSERT_EQ(mkdir("data", 0700), 0);
    }

    // The mission files go before data, and data before the directory, because rmdir removes only
    // empty directories. Only missions 0-4 are ever written.
    void TearDown() override
    {
        for (int i = 0; i < 5; i++)
            std::remove(("data/mission" + std::to_string(i) + ".mis").c_str());
        rmdir("data");
        EXPECT_EQ(chdir(home), 0);
        rmdir(dir.c_str());
    }

    static void write(int mission, const std::string &bytes)
    {
        // Binary mode keeps every CR and LF exactly as given.
        std::ofstream("data/mission" + std::to_string(mission) + ".mis", std::ios::binary) << bytes;
    }

    static std::vector<std::string> lines()
    {
        // The 11 slots of Briefing_lines are copied for comparison.
        return std::vector<std::string>(gfx->Briefing_lines(), gfx->Briefing_lines() + 11);
    }

    static std::vector<std::string> padded(std::vector<std::string> first)
    {
        // Slots past the lines read are expected to be empty strings.
        first.resize(11);
        return first;
    }

    char home[4096];
    std::string dir;
};

TEST_F(Gfx_briefing, ReadsElevenLinesWhateverTheLineEnds)
{
    struct Case {
        const char *what;
        std::string bytes;
        std::vector<std::string> expected;
    };
    // Only a CR directly before LF is dropped, and a lone CR stays in the line. Lines past the
    // eleventh are ignored, and a 5000-character line comes back whole. An empty file gives no
    // lines, while a lone LF gives one empty line.
    const Case cases[] = {
        {"LF", "alpha\n\nbeta\n", {"alpha", "", "beta"}},
        {"CR LF", "alpha\r\n\r\nbeta\r\n", {"alpha", "", "beta"}},
        {"no final line end", "alpha\n\nbeta", {"alpha", "", "beta"}},
        {"no final line end, CR LF", "alpha\r\n\r\nbeta", {"alpha", "", "beta"}},
        {"empty", "", {}},
        {"a lone line end", "\n", {""}},
        {"CR alone ends no line", "a\rb\rc\r", {"a\rb\rc\r"}},
        {"only the CR before LF goes", "a\r\r\nb\rc\r\n", {"a\r", "b\rc"}},
        {"twelve lines",
         "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n",
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}},
        {"a long line", std::string(5000, 'w') + "\nend", {std::string(5000, 'w'), "end"}},
    };
    for (const Case &c : cases) {
        // Every case rewrites mission 2's file, so a shorter case after a longer one checks that
        // no earlier line lingers.
        write(2, c.bytes);
        gfx->read_briefing(2);
        EXPECT_EQ(lines(), padded(c.expected)) << c.what;
    }
}

TEST_F(Gfx_briefing, AMissingFileGivesEmptyLinesAndASecondReadClearsTheFirst)
{
    write(0, "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n");
    write(1, "one\ntwo\n");
    gfx->read_briefing(0);
    EXPECT_EQ(lines(), padded({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}));
    gfx->read_briefing(1);
    EXPECT_EQ(lines(), padded({"one", "two"}));
    gfx->read_briefing(4);  // no such file
    EXPECT_EQ(lines(), padded({}));
    gfx->read_briefing(0);
    // Reading mission 12 after mission 0 must also leave all eleven slots empty.
    gfx->read_briefing(12);
    EXPECT_EQ(lines(), padded({}));
}

TEST_F(Gfx_briefing, TheFileNameCarriesTheMissionIndex)
{
    for (int i = 0; i < 5; i++)
        write(i, "briefing " + std::to_string(i) + "\n");
    // The shuffled order means a fixed index or a stale earlier read would show a wrong first
    // line.
    for (int i : {3, 0, 4, 1, 2}) {
        gfx->read_briefing(i);
        EXPECT_EQ(lines()[0], "briefing " + std::to_string(i));
    }
}

TEST_F(Gfx_briefing, FrameShowsTheTitleAndTheLinesOnBlackStripsOverTheGrid)
{
    const char *titles[] = {"At first sight", "birth of the rebellion", "hunting on vendra",
                            "liberation of the orvessa", "the finishing touch"};
    write(3, "first line\n\nthird line\n4\n5\n6\n7\n8\n9\n10\neleven\n");
    // The lines come from the last read, mission 3, while the title follows the mission passed to
    // draw_briefing.
    gfx->read_briefing(3);
    srand(8);
    gfx->draw_text();
    for (int mission = 0; mission < 5; mission++) {
        SCOPED_TRACE(mission);
        Canvas expected;
        draw_sprite(expected, gfx->Menu_background(), 0, 0);
        alfont_set_font_size(text_font, 25);
        alfont_textout(expected, text_font, titles[mission], 50, 50, white());
        // Only ten of the eleven lines are drawn, at y 100 through 550, so the eleventh line never
        // shows.
        const char *shown[] = {"first line", "", "third line", "4", "5", "6", "7", "8", "9", "10"};
        for (int k = 0; k < 10; k++)
            alfont_textout(expected, text_font, shown[k], 50, 100 + 50 * k, gold());
        clear_bitmap(buffer());
        gfx->draw_briefing(mission);
        expect_same_bitmaps(expected, buffer(), 0, 0, 800, 600);
        // draw_briefing leaves the text font at 25.
        EXPECT_EQ(alfont_get_font_height(gfx->Text_font()), 25);
    }
}

}  // namespace
