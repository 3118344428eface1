// The text kit with its glyph cache warm against a renderer that asks
// FreeType for every glyph on every call, on the game's own fonts and texts:
// the glyph grid (768 random letters of the grid's alphabet at size 20), the
// four main-menu frames, the five briefings, the intro's late frames and the
// end-of-mission screen.
//
// Each load is a pair of benchmarks, "game" (the kit) and "reference" (no
// cache); bench/pair_ratios.py divides their medians.
#include <benchmark/benchmark.h>
#include <ft2build.h>

#include "alfont.h"
#include "kel_mission_titles.h"
#include "kel_slots.h"
#include "kits_headless.h"
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

const std::string text_font_path = KEL_DATA_DIR "/QUARVEN.TTF";
const std::string glyph_font_path = KEL_DATA_DIR "/tessarim.ttf";

// ---- The renderer without a cache ------------------------------------------

enum class Align { left, centre, right };

class PerCallFont {
public:
    explicit PerCallFont(const std::string &path)
    {
        FT_Init_FreeType(&library_);
        if (FT_New_Face(library_, path.c_str(), 0, &face_) != 0)
            face_ = nullptr;
    }
    ~PerCallFont()
    {
        if (face_)
            FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }
    bool loaded() const { return face_ != nullptr; }

    // The pixel size of a line height is searched once and kept, as the kit
    // does; a size change then only sets the face. The glyph work is what
    // is repeated.
    void set_size(int h)
    {
        if (h == height_)
            return;
        int &px = pixel_sizes_[h];
        if (px == 0)
            while (line_height(px + 1) <= h)
                ++px;
        height_ = h;
        FT_Set_Pixel_Sizes(face_, 0, px);
        ascent_ = int((face_->size->metrics.ascender + 63) >> 6);
    }

    void textout(BITMAP *bmp, const char *text, int x, int y, int colour, int background, Align align)
    {
        int length = 0;
        if (align != Align::left || background >= 0)
            for (const char *p = text; *p; ++p)
                if (load(*p))
                    length += int((face_->glyph->advance.x + 32) >> 6);
        if (align == Align::centre)
            x -= length / 2;
        if (align == Align::right)
            x -= length;
        if (background >= 0)
            for (int row = y; row < y + height_; ++row)
                for (int col = x; col < x + length; ++col)
                    plot(bmp, col, row, background);
        int pen = x;
        for (const char *p = text; *p; ++p) {
            if (!load(*p))
                continue;
            FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_MONO);
            const FT_GlyphSlot g = face_->glyph;
            for (int r = 0; r < int(g->bitmap.rows); ++r)
                for (int c = 0; c < int(g->bitmap.width); ++c)
                    if (g->bitmap.buffer[r * g->bitmap.pitch + c / 8] & (0x80 >> (c % 8)))
                        plot(bmp, pen + g->bitmap_left + c, y + ascent_ - g->bitmap_top + r, colour);
            pen += int((g->advance.x + 32) >> 6);
        }
    }

private:
    // A character the font lacks draws nothing and has no advance, as in the kit.
    bool load(char c)
    {
        const FT_UInt index = FT_Get_Char_Index(face_, (unsigned char)c);
        return index != 0 && FT_Load_Glyph(face_, index, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) == 0;
    }
    int line_height(int px)
    {
        FT_Set_Pixel_Sizes(face_, 0, px);
        const FT_Size_Metrics &m = face_->size->metrics;
        return int((m.ascender + 63) >> 6) + int((-m.descender + 63) >> 6);
    }
    // The same direct 16-bit write the kit uses, so only the caching differs.
    static void plot(BITMAP *bmp, int x, int y, int colour)
    {
        if (x >= bmp->cl && x < bmp->cr && y >= bmp->ct && y < bmp->cb)
            reinterpret_cast<std::uint16_t *>(bmp->line[y])[x] = std::uint16_t(colour);
    }

    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    std::map<int, int> pixel_sizes_;
    int height_ = 0, ascent_ = 0;
};

// ---- The two renderers behind one face, so each load is written once -------

struct Kit {
    ALFONT_FONT *text_font = alfont_load_font(text_font_path.c_str());
    ALFONT_FONT *glyph_font = alfont_load_font(glyph_font_path.c_str());
    bool loaded() const { return text_font && glyph_font; }
    void size(ALFONT_FONT *f, int h) { alfont_set_font_size(f, h); }
    void out(BITMAP *b, ALFONT_FONT *f, const char *t, int x, int y, int c, int bg, Align a)
    {
        if (a == Align::left)
            alfont_textout_ex(b, f, t, x, y, c, bg);
        if (a == Align::centre)
            alfont_textout_centre_ex(b, f, t, x, y, c, bg);
        if (a == Align::right)
            alfont_textout_right_ex(b, f, t, x, y, c, bg);
    }
};

struct PerCall {
    PerCallFont text{text_font_path}, glyph{glyph_font_path};
    PerCallFont *text_font = &text, *glyph_font = &glyph;
    bool loaded() const { return text.loaded() && glyph.loaded(); }
    void size(PerCallFont *f, int h) { f->set_size(h); }
    void out(BITMAP *b, PerCallFont *f, const char *t, int x, int y, int c, int bg, Align a)
    {
        f->textout(b, t, x, y, c, bg, a);
    }
};

// ---- The game's texts -------------------------------------------------------

int gold()
{
    return makecol(232, 202, 30);
}
int white()
{
    return makecol(255, 255, 255);
}

// The menu and briefing texts stand on a line box of colour 0.
constexpr int box = 0;
constexpr int none = -1;

const char *const alphabet = "abcdefghijklmnopqrstuvwqyz";
constexpr unsigned grid_seed = 1306;

// The letters of one grid as the menu paints them, column by column one
// random letter per cell; the same seed for both renderers. The bitmap's
// clear before them is no text work and is left out.
struct Glyph_grid {
    template <typename Text>
    void operator()(Text &t, BITMAP *bmp) const
    {
        srand(grid_seed);
        t.size(t.glyph_font, 20);
        for (int c = 0; c < 32; ++c)
            for (int r = 0; r < 24; ++r) {
                const char letter[2] = {alphabet[rand() % 26], 0};
                t.out(bmp, t.glyph_font, letter, 5 + 25 * c, 5 + 25 * r, makecol(55, 55, 55), none, Align::left);
            }
    }
};

// The four menu frames of a new career, one per menu item: the title at 50,
// the rest at 25, the marker in the grid's font and the four info lines.
struct Menu_frames {
    template <typename Text>
    void operator()(Text &t, BITMAP *bmp) const
    {
        static const char *const items[] = {"career info", "select mission", "hiscore mode", "quit game"};
        static const char *const info[4][3] = {
            {"rank: second class pilot", "missions completed: 0", ""},
            {"mission 1 : At first sight", "your hiscore for this level is 0",
             "use left and right to choose a mission"},
            {"your current hiscore is 0", "", ""},
            {"Thanks for playing", "", ""},
        };
        for (int item = 0; item < 4; ++item) {
            t.size(t.text_font, 50);
            t.out(bmp, t.text_font, "zorvath", 400, 100, gold(), box, Align::centre);
            t.size(t.text_font, 25);
            for (int i = 0; i < 4; ++i)
                t.out(bmp, t.text_font, items[i], 50, 200 + 50 * i, gold(), box, Align::left);
            t.out(bmp, t.text_font, "tovikal software", 400, 400, gold(), box, Align::centre);
            t.size(t.glyph_font, 25);
            t.out(bmp, t.glyph_font, "m", 30, 200 + 50 * item, makecol(200, 0, 0), box, Align::left);
            t.out(bmp, t.text_font, info[item][0], 750, 200, white(), box, Align::right);
            for (int line = 1; line < 4; ++line)
                t.out(bmp, t.text_font, line < 3 ? info[item][line] : "", 750, 200 + 50 * line, gold(), box,
                      Align::right);
        }
    }
};

// The lines of each built briefing, read once.
const std::vector<std::vector<std::string>> &briefings()
{
    static const std::vector<std::vector<std::string>> all = [] {
        std::vector<std::vector<std::string>> b(mission_count, std::vector<std::string>(briefing_line_count));
        for (int m = 0; m < mission_count; ++m) {
            std::ifstream file(KEL_DATA_DIR "/mission" + std::to_string(m) + ".mis");
            for (std::string &line : b[m])
                if (!std::getline(file, line))
                    break;
        }
        return b;
    }();
    return all;
}

// One frame of each of the five briefings.
struct Briefing_frames {
    template <typename Text>
    void operator()(Text &t, BITMAP *bmp) const
    {
        for (int m = 0; m < mission_count; ++m) {
            t.size(t.text_font, 25);
            t.out(bmp, t.text_font, story_mission_titles[m], 50, 50, white(), box, Align::left);
            for (int k = 0; k < briefing_line_count; ++k)
                t.out(bmp, t.text_font, briefings()[m][k].c_str(), 50, 100 + 50 * k, gold(), box, Align::left);
        }
    }
};

// Two intro frames: both credit lines (tick 850), then the title and the
// project line (tick 1100: 40, 80 and back to 40 in one frame).
struct Intro_frames {
    template <typename Text>
    void operator()(Text &t, BITMAP *bmp) const
    {
        t.size(t.text_font, 40);
        t.out(bmp, t.text_font, "Tovikal software presents", 400, 250, gold(), none, Align::centre);
        t.out(bmp, t.text_font, "Beta testing by Pellumar", 400, 300, gold(), none, Align::centre);

        t.size(t.text_font, 40);
        t.size(t.text_font, 80);
        t.out(bmp, t.text_font, "Zorvath", 400, 250, gold(), none, Align::centre);
        t.size(t.text_font, 40);
        t.out(bmp, t.text_font, "KEL project 2006", 400, 340, gold(), none, Align::centre);
    }
};

struct End_of_mission_frame {
    template <typename Text>
    void operator()(Text &t, BITMAP *bmp) const
    {
        t.size(t.text_font, 80);
        t.out(bmp, t.text_font, "misson completed", 400, 240, white(), none, Align::centre);
        t.out(bmp, t.text_font, "Score: 1520", 400, 330, white(), none, Align::centre);
    }
};

// ---- The pairs -------------------------------------------------------------

struct Renderers {
    Kit kit;
    PerCall per_call;
    BITMAP *kit_bmp, *per_call_bmp;
    Renderers() : kit_bmp(create_bitmap(800, 600)), per_call_bmp(create_bitmap(800, 600)) {}
};

Renderers &renderers()
{
    static bool started = [] {
        start_headless_allegro();
        alfont_init();
        return true;
    }();
    (void)started;
    static Renderers r;
    return r;
}

template <typename Load>
void with_kit(Renderers &r)
{
    Load()(r.kit, r.kit_bmp);
}

template <typename Load>
void with_reference(Renderers &r)
{
    Load()(r.per_call, r.per_call_bmp);
}

struct Text_load {
    const char *name;
    void (*kit)(Renderers &);
    void (*reference)(Renderers &);
};

const Text_load text_loads[] = {
    {"glyph_grid", with_kit<Glyph_grid>, with_reference<Glyph_grid>},
    {"menu_frames", with_kit<Menu_frames>, with_reference<Menu_frames>},
    {"briefing_frames", with_kit<Briefing_frames>, with_reference<Briefing_frames>},
    {"intro_frames", with_kit<Intro_frames>, with_reference<Intro_frames>},
    {"end_of_mission_frame", with_kit<End_of_mission_frame>, with_reference<End_of_mission_frame>},
};

bool same_pixels(BITMAP *a, BITMAP *b)
{
    for (int y = 0; y < a->h; ++y)
        if (std::memcmp(a->line[y], b->line[y], size_t(a->w) * 2) != 0)
            return false;
    return true;
}

// Each renderer runs alone in its own benchmark, so neither pays for the
// other's use of the processor caches. The first draw of both warms the
// kit's glyphs and the reference's size table, and shows that both draw the
// same frame, so only the caching is compared.
void BM_text(benchmark::State &state, const Text_load &load, void (*draw)(Renderers &))
{
    Renderers &r = renderers();
    if (!r.kit.loaded() || !r.per_call.loaded()) {
        state.SkipWithError("the game's fonts are not in " KEL_DATA_DIR);
        return;
    }
    clear_bitmap(r.kit_bmp);
    clear_bitmap(r.per_call_bmp);
    load.kit(r);
    load.reference(r);
    if (!same_pixels(r.kit_bmp, r.per_call_bmp)) {
        state.SkipWithError("the reference draws other pixels than the kit");
        return;
    }
    for (auto _ : state)
        draw(r);
}

const bool registered = [] {
    for (const Text_load &load : text_loads) {
        const std::string name = std::string("text/") + load.name;
        benchmark::RegisterBenchmark((name + "/game").c_str(), BM_text, load, load.kit)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((name + "/reference").c_str(), BM_text, load, load.reference)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

}  // namespace
