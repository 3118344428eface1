// The text kit against a layout computed here from FreeType alone: the size
// search, the line box, alignment, background, clipping and glyph placement,
// each checked pixel by pixel on a real TrueType font.
#include "alfont.h"

#include <allegro.h>
#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// The reference and the kit under test both read this one file, so expected and drawn layouts come
// from the same face; every test needs it installed at this path.
const char *const font_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Runs once before any test: starts Allegro with no system driver, fixes the colour depth and
// starts the kit, which alfont_load_font in the fixtures needs first.
class Headless : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, atexit), 0);
        // Bitmaps made by create_bitmap and colours made by makecol in the helpers below take this
        // depth, so getpixel results compare as 16-bit values.
        set_color_depth(16);
        ASSERT_EQ(alfont_init(), 0);
    }
};
// Registered during static initialisation so it is in place before the test runner starts.
const auto *const headless = ::testing::AddGlobalTestEnvironment(new Headless);

// ---- The expected layout, straight from FreeType --------------------------

struct RefGlyph {
    // Advance is in whole pixels; left and top place the bitmap from the pen and baseline. All
    // stay zero for a character the font lacks, which then advances nothing and draws nothing.
    int advance = 0, left = 0, top = 0, width = 0, rows = 0;
    // Holds width times rows entries, read as bits[y * width + x].
    std::vector<bool> bits;  // row by row
};

// Uses its own FreeType library and face, apart from the kit's, and caches ascent and descent per
// pixel size.
class Reference {
public:
    Reference()
    {
        EXPECT_EQ(FT_Init_FreeType(&library_), 0);
        EXPECT_EQ(FT_New_Face(library_, font_path, 0, &face_), 0);
    }
    ~Reference()
    {
        FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }

    // Both parts are rounded up before adding: an ascent of 18.2 and a descent of 4.1 pixels give
    // 19 + 5 = 24 rows.
    int line_height(int px) { return ascent(px) + descent(px); }
    int ascent(int px) { return metrics(px).first; }
    int descent(int px) { return metrics(px).second; }

    // Every pixel size up to well past h: exactly h wins (the largest such),
    // else the largest whose line height is below h; 0 when none fits.
    int pixel_size_for(int h)
    {
        // The loop only increases px, so each variable ends as the largest matching size. Example
        // for h = 25: if sizes 21 and 22 both give 25 rows, 22 wins; if 21 gives 24 and 22 gives
        // 26, 21 wins.
        int exact = 0, below = 0;
        // Sizes past 2h + 8 are not tried; they are taken to be too tall for h.
        for (int px = 1; px <= 2 * h + 8; ++px) {
            const int lh = line_height(px);
            if (lh == h)
                exact = px;
            if (lh < h)
                below = px;
        }
        return exact ? exact : below;
    }

    RefGlyph glyph(int px, unsigned char c)
    {
        RefGlyph g;
        const FT_UInt index = FT_Get_Char_Index(face_, c);
        // Index 0 means the font has no such character; the zeroed glyph then adds nothing to a
        // length or a drawing.
        if (index == 0)
            return g;
        set(px);
        // Outlines only, hinted and rendered at one bit per pixel, so each expected pixel is
        // either ink or left as it was.
        EXPECT_EQ(FT_Load_Glyph(face_, index, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP), 0);
        EXPECT_EQ(FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_MONO), 0);
        const FT_GlyphSlot slot = face_->glyph;
        // The 26.6 advance is rounded to the nearest pixel, halves up: 640 gives 10, 672 (10.5)
        // gives 11.
        g.advance = int((slot->advance.x + 32) / 64);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = int(slot->bitmap.width);
        g.rows = int(slot->bitmap.rows);
        for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.width; ++x)
                g.bits.push_back(slot->bitmap.buffer[y * slot->bitmap.pitch + x / 8] & (0x80 >> (x % 8)));
        return g;
    }

    // A plain sum of rounded advances with no kerning; a character absent from the font adds 0.
    int length(int px, const std::string &text)
    {
        int sum = 0;
        for (unsigned char c : text)
            sum += glyph(px, c).advance;
        return sum;
    }

    bool has(unsigned char c) { return FT_Get_Char_Index(face_, c) != 0; }

private:
    // ASSERT here leaves only this function on failure; the caller carries on.
    void set(int px) { ASSERT_EQ(FT_Set_Pixel_Sizes(face_, 0, px), 0); }

    // Ascent and descent: FreeType's 26.6 metrics rounded up to whole pixels.
    std::pair<int, int> metrics(int px)
    {
        // The cache matters because pixel_size_for asks for up to 2h + 8 sizes on every call. A
        // hit does not reset the face size, which is safe because glyph always sets the size
        // itself.
        auto known = metrics_.find(px);
        if (known != metrics_.end())
            return known->second;
        set(px);
        const FT_Size_Metrics &m = face_->size->metrics;
        // Adding 63 before dividing rounds up: 1152 gives 18, 1153 gives 19. The descender is
        // negative, so it is negated first.
        return metrics_[px] = {int((m.ascender + 63) / 64), int((-m.descender + 63) / 64)};
    }
    std::map<int, std::pair<int, int>> metrics_;
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

// A copy of a bitmap's pixels that the expected drawing is applied to.
struct Picture {
    int w, h;
    std::vector<int> pixels;

    // Copies the pixels row by row, so at(x, y) indexes y * w + x.
    explicit Picture(BITMAP *bmp) : w(bmp->w), h(bmp->h)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels.push_back(getpixel(bmp, x, y));
    }
    // No bounds check; callers keep x and y inside the picture, as plot does through its clip.
    int &at(int x, int y) { return pixels[y * w + x]; }
};

struct Clip {
    // Half-open: {60, 50, 180, 120} covers the 120 by 70 rectangle whose top-left is (60, 50).
    int left, top, right, bottom;  // right and bottom exclusive
};

Clip whole(BITMAP *bmp)
{
    return {0, 0, bmp->w, bmp->h};
}

enum class Align { left, centre, right };

struct Line {
    std::string text;
    int x, y, colour, background;
    Align align;
};

int start_of(const Line &line, int length)
{
    switch (line.align) {
    // Integer division truncates, so a length of 101 starts at x - 50 and a length of 99 at x -
    // 49.
    case Align::centre: return line.x - length / 2;
    case Align::right: return line.x - length;
    default: return line.x;
    }
}

// Paints the expected line into pic: a background box h rows tall and as wide as the summed
// advances, then the glyphs on a baseline one ascent below line.y. Every pixel passes through the
// clip.
void expect_line(Reference &ref, Picture &pic, const Clip &clip, int h, const Line &line)
{
    const int px = ref.pixel_size_for(h);
    ASSERT_GT(px, 0);
    auto plot = [&](int x, int y, int colour) {
        if (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom)
            pic.at(x, y) = colour;
    };
    const int length = ref.length(px, line.text);
    const int start = start_of(line, length);
    // Any negative background means no box, so -1 and -7 give the same picture; 0 is a black box.
    if (line.background >= 0)
        for (int y = line.y; y < line.y + h; ++y)
            for (int x = start; x < start + length; ++x)
                plot(x, y, line.background);
    // The baseline comes from the chosen pixel size, while the box height is the requested h,
    // which can be taller when no size fits h exactly.
    const int baseline = line.y + ref.ascent(px);
    int pen = start;
    for (unsigned char c : line.text) {
        const RefGlyph g = ref.glyph(px, c);
        for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.width; ++x)
                if (g.bits[y * g.width + x])
                    plot(pen + g.left + x, baseline - g.top + y, line.colour);
        pen += g.advance;
    }
}

// When with_background_argument is false, the background field is ignored by the call, and callers
// pass 0 to match the fill of those plain forms.
void draw(BITMAP *bmp, ALFONT_FONT *font, const Line &l, bool with_background_argument = true)
{
    const char *t = l.text.c_str();
    if (with_background_argument) {
        if (l.align == Align::left)
            alfont_textout_ex(bmp, font, t, l.x, l.y, l.colour, l.background);
        if (l.align == Align::centre)
            alfont_textout_centre_ex(bmp, font, t, l.x, l.y, l.colour, l.background);
        if (l.align == Align::right)
            alfont_textout_right_ex(bmp, font, t, l.x, l.y, l.colour, l.background);
    } else {
        if (l.align == Align::left)
            alfont_textout(bmp, font, t, l.x, l.y, l.colour);
        if (l.align == Align::centre)
            alfont_textout_centre(bmp, font, t, l.x, l.y, l.colour);
        if (l.align == Align::right)
            alfont_textout_right(bmp, font, t, l.x, l.y, l.colour);
    }
}

void expect_same(BITMAP *bmp, Picture &expected)
{
    int wrong = 0;
    std::string first;
    for (int y = 0; y < bmp->h; ++y)
        for (int x = 0; x < bmp->w; ++x)
            if (getpixel(bmp, x, y) != expected.at(x, y) && wrong++ == 0)
                first = "first at (" + std::to_string(x) + ", " + std::to_string(y) + "): got " +
                        std::to_string(getpixel(bmp, x, y)) + ", expected " + std::to_string(expected.at(x, y));
    EXPECT_EQ(wrong, 0) << first;
}

// The bounding box of the pixels in a colour: {left, top, right, bottom}, inclusive.
struct Box {
    // Starts as an impossible box, so a colour that never appears yields exactly these values; the
    // first pixel found replaces all four.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool operator==(const Box &o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

Box box_of(BITMAP *bmp, int colour)
{
    Box b;
    for (int y = 0; y < bmp->h; ++y)
        for (int x = 0; x < bmp->w; ++x)
            if (getpixel(bmp, x, y) == colour) {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

std::ostream &operator<<(std::ostream &os, const Box &b)
{
    return os << "[" << b.left << ".." << b.right << "] x [" << b.top << ".." << b.bottom << "]";
}

// A text of exactly the given length at a pixel size, built from letters
// (a sum-of-advances search over growing strings).
std::string text_of_length(Reference &ref, int px, int length)
{
    // Maps each reachable total advance to the first string found for it. Each round appends one
    // letter to every entry, so after n rounds strings have at most n letters.
    std::map<int, std::string> reach{{0, ""}};
    for (int round = 0; round < 40 && !reach.count(length); ++round) {
        // Starting from a copy keeps the shorter strings already found; !next.count(s) keeps the
        // first string found for each sum.
        std::map<int, std::string> next = reach;
        for (const auto &[sum, text] : reach)
            for (char c : std::string("ilmaoWx")) {
                const int s = sum + ref.glyph(px, c).advance;
                if (s <= length && !next.count(s))
                    next[s] = text + c;
            }
        reach = next;
    }
    EXPECT_TRUE(reach.count(length)) << "no text of length " << length;
    // If the length was never reached, operator[] inserts and returns an empty string after the
    // failed expectation.
    return reach[length];
}

int gold()
{
    // The colour helpers give values at the depth set by Headless, matching the 800 by 300 fixture
    // bitmap.
    return makecol(232, 202, 30);
}
int white()
{
    return makecol(255, 255, 255);
}
int grey()
{
    return makecol(55, 55, 55);
}
int red()
{
    return makecol(200, 0, 0);
}

class AlfontTest : public ::testing::Test {
protected:
    // Each test gets a newly loaded font at its default size and a grey bitmap; ref is rebuilt per
    // test as well.
    void SetUp() override
    {
        font = alfont_load_font(font_path);
        ASSERT_NE(font, nullptr);
        bmp = create_bitmap(800, 300);
        ASSERT_NE(bmp, nullptr);
        clear_to_color(bmp, grey());
    }
    void TearDown() override
    {
        destroy_bitmap(bmp);
        alfont_destroy_font(font);
    }
    void set_size(int h) { ASSERT_EQ(alfont_set_font_size(font, h), 0); }

    Reference ref;
    ALFONT_FONT *font = nullptr;
    BITMAP *bmp = nullptr;
};

// ---- Size -------------------------------------------------------------------

TEST_F(AlfontTest, SizePicksTheLineHeightOrTheLargestBelow)
{
    // saw_gap shows that at least one h in 1..100 had no size of exactly h rows.
    bool saw_gap = false;
    for (int h = 1; h <= 100; ++h) {
        SCOPED_TRACE("h = " + std::to_string(h));
        const int px = ref.pixel_size_for(h);
        const int before = alfont_get_font_height(font);
        // With no fitting size, setting fails with -1 and leaves the height as it was.
        if (px == 0) {
            EXPECT_EQ(alfont_set_font_size(font, h), -1);
            EXPECT_EQ(alfont_get_font_height(font), before);
            continue;
        }
        saw_gap |= ref.line_height(px) < h;
        ASSERT_EQ(alfont_set_font_size(font, h), 0);
        EXPECT_EQ(alfont_get_font_height(font), h);
        EXPECT_EQ(alfont_text_length(font, "Hgjq&"), ref.length(px, "Hgjq&"));
        // The drawing shows the pixel size (glyph shapes, baseline) and the line box of h rows.
        clear_to_color(bmp, grey());
        Picture expected(bmp);
        const Line line{"Hgjq&", 10, 20, gold(), white(), Align::left};
        expect_line(ref, expected, whole(bmp), h, line);
        draw(bmp, font, line);
        expect_same(bmp, expected);
    }
    EXPECT_TRUE(saw_gap) << "no line height was skipped, so the 'largest below' case went untested";
    for (int h : {0, -25}) {
        EXPECT_EQ(alfont_set_font_size(font, h), -1);
        // The loop's last size set was 100, so a rejected size of 0 or less must leave the height
        // at 100.
        EXPECT_EQ(alfont_get_font_height(font), 100);
    }
}

TEST_F(AlfontTest, GoingBackToAUsedSizeDrawsAsBefore)
{
    // New characters at each size after the other size was in use: each
    // must come out at its own pixel size.
    const std::vector<std::pair<int, std::string>> steps = {{50, "Ab"}, {25, "Ab"}, {25, "Cd"}, {50, "Cd"},
                                                            {50, "Ab"}, {25, "ef"}, {50, "ef"}};
    // Characters are drawn first at one size, then at the other; each drawing must match that
    // step's own reference.
    for (const auto &[h, text] : steps) {
        SCOPED_TRACE(std::to_string(h) + " " + text);
        set_size(h);
        clear_to_color(bmp, grey());
        Picture expected(bmp);
        const Line line{text, 100, 100, gold(), -1, Align::left};
        expect_line(ref, expected, whole(bmp), h, line);
        draw(bmp, font, line);
        expect_same(bmp, expected);
    }
}

TEST_F(AlfontTest, SettingTheCurrentSizeAgainChangesNothing)
{
    set_size(25);
    set_size(25);
    EXPECT_EQ(alfont_get_font_height(font), 25);
    Picture expected(bmp);
    const Line line{"same", 10, 10, gold(), -1, Align::left};
    expect_line(ref, expected, whole(bmp), 25, line);
    draw(bmp, font, line);
    expect_same(bmp, expected);
}

// ---- Placement: line box, alignment, background ----------------------------

struct BoxCase {
    Align align;
    int x;
    int length;
    int first_column;
};

// Length 1 + 64 gives 750 - 65 = 685. Centred at 0 with length 31, the box starts at -15 and only
// columns 0..15 are on the bitmap, hence the clamp to 0 in the expected box.
TEST_F(AlfontTest, LineBoxStartsWhereTheAlignmentSays)
{
    const BoxCase cases[] = {
        {Align::centre, 400, 101, 350}, {Align::centre, 400, 100, 350}, {Align::centre, 400, 99, 351},
        {Align::right, 750, 120, 630},  {Align::right, 750, 37, 713},   {Align::right, 750, 1 + 64, 685},
        {Align::left, 50, 120, 50},     {Align::centre, 0, 31, -15},    {Align::right, 20, 45, -25},
    };
    const int h = 25;
    set_size(h);
    const int px = ref.pixel_size_for(h);
    for (const BoxCase &c : cases) {
        const std::string text = text_of_length(ref, px, c.length);
        SCOPED_TRACE("\"" + text + "\" at " + std::to_string(c.x));
        ASSERT_EQ(alfont_text_length(font, text.c_str()), c.length);
        // White glyphs on a white bitmap: only the black line box shows.
        clear_to_color(bmp, white());
        // The plain form fills colour 0, so box_of colour 0 finds exactly the line box.
        draw(bmp, font, {text, c.x, 200, white(), 0, c.align}, false);
        // The box spans length columns from the first column and h rows from y = 200; columns left
        // of the bitmap are not drawn.
        const Box expected{std::max(c.first_column, 0), 200, c.first_column + c.length - 1, 200 + h - 1};
        EXPECT_EQ(box_of(bmp, 0), expected);
    }
}

TEST_F(AlfontTest, GlyphsAndBackgroundOfEveryForm)
{
    const int h = 25;
    set_size(h);
    const std::string text = "Quick jog, fix Wavy 0123!";
    // 3 alignments times 4 backgrounds with the argument, plus 3 plain forms with background 0: 15
    // drawings.
    for (Align align : {Align::left, Align::centre, Align::right})
        for (int background : {-1, -7, 0, red()})
            for (bool with_argument : {true, false}) {
                if (!with_argument && background != 0)
                    continue;  // those forms always fill with colour 0
                SCOPED_TRACE("align " + std::to_string(int(align)) + " background " + std::to_string(background) +
                             (with_argument ? " _ex" : ""));
                clear_to_color(bmp, grey());
                Picture expected(bmp);
                const Line line{text, 400, 120, gold(), background, align};
                expect_line(ref, expected, whole(bmp), h, line);
                draw(bmp, font, line, with_argument);
                expect_same(bmp, expected);
            }
}

TEST_F(AlfontTest, PlainFormBlackensItsLineBoxFirst)
{
    set_size(25);
    const std::string text = text_of_length(ref, ref.pixel_size_for(25), 120);
    Picture expected(bmp);
    const Line line{text, 50, 200, gold(), 0, Align::left};
    expect_line(ref, expected, whole(bmp), 25, line);
    // Checks the reference first: every pixel of the 120 by 25 box is black or gold, so the box
    // covers exactly columns 50..169 and rows 200..224.
    for (int y = 200; y <= 224; ++y)
        for (int x = 50; x <= 169; ++x)
            ASSERT_TRUE(expected.at(x, y) == 0 || expected.at(x, y) == gold()) << x << ", " << y;
    alfont_textout(bmp, font, text.c_str(), 50, 200, gold());
    expect_same(bmp, expected);
}

TEST_F(AlfontTest, EmptyTextDrawsNothing)
{
    set_size(25);
    // A zero length means a zero-width box, so none of the six forms may change a pixel.
    EXPECT_EQ(alfont_text_length(font, ""), 0);
    Picture before(bmp);
    alfont_textout_ex(bmp, font, "", 50, 50, gold(), red());
    alfont_textout_centre_ex(bmp, font, "", 400, 50, gold(), red());
    alfont_textout_right_ex(bmp, font, "", 750, 50, gold(), red());
    alfont_textout(bmp, font, "", 50, 100, gold());
    alfont_textout_centre(bmp, font, "", 400, 100, gold());
    alfont_textout_right(bmp, font, "", 750, 100, gold());
    expect_same(bmp, before);
}

TEST_F(AlfontTest, CharacterMissingFromTheFontAddsNothing)
{
    ASSERT_FALSE(ref.has('\x01'));
    set_size(25);
    // The literal is split so the escape ends at 01; written as "A\x01B", the B would be read as a
    // hex digit.
    EXPECT_EQ(alfont_text_length(font,
                                 "A\x01"
                                 "B"),
              alfont_text_length(font, "AB"));
    Picture expected(bmp);
    expect_line(ref, expected, whole(bmp), 25, {"AB", 30, 30, gold(), red(), Align::left});
    alfont_textout_ex(bmp, font,
                      "A\x01"
                      "B",
                      30, 30, gold(), red());
    expect_same(bmp, expected);
}

// ---- Clipping -------------------------------------------------------------

TEST_F(AlfontTest, NothingIsDrawnOutsideTheBitmap)
{
    // The target is a part of a larger bitmap, so pixels outside it can be seen.
    BITMAP *parent = create_bitmap(300, 200);
    clear_to_color(parent, grey());
    // The sub-bitmap sits at (60, 50) in the parent, so the expected clip is {60, 50, 180, 120} in
    // parent coordinates and each line is shifted by that offset.
    BITMAP *target = create_sub_bitmap(parent, 60, 50, 120, 70);
    const Line lines[] = {
        {"Left edge", -30, 20, gold(), red(), Align::left},   {"Top edge", 10, -12, gold(), red(), Align::left},
        {"Right edge", 119, 5, gold(), red(), Align::centre}, {"Bottom", 40, 60, gold(), red(), Align::left},
        {"Corner", 120, 70, gold(), red(), Align::right},     {"Far", -5000, 9000, gold(), red(), Align::left},
    };
    set_size(30);
    // The expected picture is the same with clipping off, so the drawing may never reach past the
    // sub-bitmap's own edges either way.
    for (bool clip_on : {true, false})
        for (const Line &line : lines) {
            SCOPED_TRACE(line.text + (clip_on ? "" : " clipping off"));
            set_clip_state(target, clip_on);
            clear_to_color(parent, grey());
            Picture expected(parent);
            Line in_parent = line;
            in_parent.x += 60;
            in_parent.y += 50;
            expect_line(ref, expected, {60, 50, 180, 120}, 30, in_parent);
            draw(target, font, line);
            expect_same(parent, expected);
        }
    destroy_bitmap(target);
    destroy_bitmap(parent);
}

TEST_F(AlfontTest, ClippingRectangleIsHonouredWhileOn)
{
    set_size(40);
    const Line line{"Clipped Wj", 20, 10, gold(), red(), Align::left};
    // Clip corners 45..130 and 20..40 become the half-open {45, 20, 131, 41}.
    set_clip_rect(bmp, 45, 20, 130, 40);  // inclusive corners
    Picture expected(bmp);
    expect_line(ref, expected, {45, 20, 131, 41}, 40, line);
    draw(bmp, font, line);
    expect_same(bmp, expected);

    // Clipping is turned off while the rectangle is kept; the whole line must then appear.
    set_clip_state(bmp, FALSE);
    clear_to_color(bmp, grey());
    Picture unclipped(bmp);
    expect_line(ref, unclipped, whole(bmp), 40, line);
    draw(bmp, font, line);
    expect_same(bmp, unclipped);
}

// ---- Bitmap depths --------------------------------------------------------

TEST_F(AlfontTest, DrawsOnEveryColourDepth)
{
    set_size(25);
    for (int depth : {8, 15, 16, 24, 32}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        BITMAP *b = create_bitmap_ex(depth, 200, 60);
        ASSERT_NE(b, nullptr);
        // An 8-bit bitmap takes raw palette indices, so the colours are plain numbers there; other
        // depths build them with makecol_depth.
        const bool paletted = depth == 8;
        const int paper = paletted ? 7 : makecol_depth(depth, 10, 20, 30);
        const int ink = paletted ? 200 : makecol_depth(depth, 232, 202, 30);
        const int box = paletted ? 13 : makecol_depth(depth, 200, 0, 0);
        clear_to_color(b, paper);
        Picture expected(b);
        const Line first{"Depth gj", 5, 5, ink, box, Align::left};
        const Line second{"Plain", 195, 30, ink, 0, Align::right};
        expect_line(ref, expected, whole(b), 25, first);
        expect_line(ref, expected, whole(b), 25, second);
        draw(b, font, first);
        // The second line is right-aligned to end at x = 195, in the plain form with its black
        // box; both lines go on one bitmap in the same order as in the reference.
        draw(b, font, second, false);
        expect_same(b, expected);
        destroy_bitmap(b);
    }
}

// ---- Loading --------------------------------------------------------------

class TempFile {
public:
    explicit TempFile(const std::string &contents)
    {
        // mkstemp replaces the X's with a unique name; the file is removed when the object goes
        // out of scope.
        char name[] = "/tmp/alfont_test_XXXXXX";
        const int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, contents.data(), contents.size()), ssize_t(contents.size()));
        close(fd);
        path_ = name;
    }
    ~TempFile() { unlink(path_.c_str()); }
    const char *path() const { return path_.c_str(); }

private:
    std::string path_;
};

std::string head_of_font(size_t bytes)
{
    std::string data(bytes, '\0');
    FILE *f = fopen(font_path, "rb");
    EXPECT_NE(f, nullptr);
    // The string is cut to what fread returned, so a font shorter than bytes gives a shorter
    // string.
    data.resize(fread(&data[0], 1, bytes, f));
    fclose(f);
    return data;
}

TEST(AlfontLoad, FileThatIsNoFontGivesNull)
{
    const TempFile text("this is not a font\n");
    const TempFile empty("");
    // The first 2000 bytes of a real font, so the header looks right but the rest is missing.
    const TempFile truncated(head_of_font(2000));
    EXPECT_EQ(alfont_load_font("/nonexistent/QUARVEN.TTF"), nullptr);
    EXPECT_EQ(alfont_load_font(text.path()), nullptr);
    EXPECT_EQ(alfont_load_font(empty.path()), nullptr);
    EXPECT_EQ(alfont_load_font(truncated.path()), nullptr);
    // A directory path, then a null path; a null font must also be accepted by
    // alfont_destroy_font.
    EXPECT_EQ(alfont_load_font("/tmp"), nullptr);
    EXPECT_EQ(alfont_load_font(nullptr), nullptr);
    alfont_destroy_font(nullptr);
}

TEST(AlfontLoad, FontOutlivesTheKitAndLoadsNeedTheKitStarted)
{
    ALFONT_FONT *font = alfont_load_font(font_path);
    ASSERT_NE(font, nullptr);
    // After the kit stops, new loads fail, while a font loaded earlier can still be sized, drawn
    // and measured.
    alfont_exit();
    EXPECT_EQ(alfont_load_font(font_path), nullptr);
    BITMAP *bmp = create_bitmap(100, 40);
    clear_bitmap(bmp);
    ASSERT_EQ(alfont_set_font_size(font, 33), 0);  // renders after the kit stopped
    alfont_textout_ex(bmp, font, "late", 0, 0, white(), -1);
    EXPECT_GT(alfont_text_length(font, "late"), 0);
    alfont_destroy_font(font);
    destroy_bitmap(bmp);
    // Starts the kit again because Headless starts it only once, and the tests run after this one
    // need it.
    ASSERT_EQ(alfont_init(), 0);
    font = alfont_load_font(font_path);
    EXPECT_NE(font, nullptr);
    alfont_destroy_font(font);
}

}  // namespace
