// The text kit with its glyph cache warm against a renderer that asks
// FreeType for every glyph on every call, on the game's two heavy text
// loads: the glyph grid (32 x 24 single letters at size 20) and a main
// menu's texts (a title at size 50, then the items at 25: two size changes
// per frame).
#include <benchmark/benchmark.h>
#include <ft2build.h>

#include "alfont.h"
#include "kits_headless.h"
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

const char *const font_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char *const glyph_font_path = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// ---- The renderer without a cache ------------------------------------------

enum class Align { left, centre, right };

class PerCallFont {
  public:
    explicit PerCallFont(const char *path) {
        FT_Init_FreeType(&library_);
        FT_New_Face(library_, path, 0, &face_);
    }
    ~PerCallFont() {
        FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }

    // The pixel size of a line height is searched once and kept, as the kit
    // does; a size change then only sets the face. The glyph work is what
    // is repeated.
    void set_size(int h) {
        if (h == height_) return;
        int &px = pixel_sizes_[h];
        if (px == 0)
            while (line_height(px + 1) <= h) ++px;
        height_ = h;
        FT_Set_Pixel_Sizes(face_, 0, px);
        ascent_ = int((face_->size->metrics.ascender + 63) >> 6);
    }

    void textout(BITMAP *bmp, const char *text, int x, int y, int colour, int background, Align align) {
        int length = 0;
        if (align != Align::left || background >= 0)
            for (const char *p = text; *p; ++p)
                if (FT_Load_Char(face_, (unsigned char)*p, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) == 0)
                    length += int((face_->glyph->advance.x + 32) >> 6);
        if (align == Align::centre) x -= length / 2;
        if (align == Align::right) x -= length;
        if (background >= 0)
            for (int row = y; row < y + height_; ++row)
                for (int col = x; col < x + length; ++col) plot(bmp, col, row, background);
        int pen = x;
        for (const char *p = text; *p; ++p) {
            if (FT_Load_Char(face_, (unsigned char)*p, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) != 0) continue;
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
    int line_height(int px) {
        FT_Set_Pixel_Sizes(face_, 0, px);
        const FT_Size_Metrics &m = face_->size->metrics;
        return int((m.ascender + 63) >> 6) + int((-m.descender + 63) >> 6);
    }
    // The same direct 16-bit write the kit uses, so only the caching differs.
    static void plot(BITMAP *bmp, int x, int y, int colour) {
        if (x >= bmp->cl && x < bmp->cr && y >= bmp->ct && y < bmp->cb)
            reinterpret_cast<std::uint16_t *>(bmp->line[y])[x] = std::uint16_t(colour);
    }

    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    std::map<int, int> pixel_sizes_;
    int height_ = 0, ascent_ = 0;
};

// ---- The two loads, written once for both renderers ------------------------

struct Kit {
    ALFONT_FONT *text_font = alfont_load_font(font_path);
    ALFONT_FONT *glyph_font = alfont_load_font(glyph_font_path);
    void size(ALFONT_FONT *f, int h) { alfont_set_font_size(f, h); }
    void out(BITMAP *b, ALFONT_FONT *f, const char *t, int x, int y, int c, int bg, Align a) {
        if (a == Align::left) alfont_textout_ex(b, f, t, x, y, c, bg);
        if (a == Align::centre) alfont_textout_centre_ex(b, f, t, x, y, c, bg);
        if (a == Align::right) alfont_textout_right_ex(b, f, t, x, y, c, bg);
    }
};

struct PerCall {
    PerCallFont text{font_path}, glyph{glyph_font_path};
    PerCallFont *text_font = &text, *glyph_font = &glyph;
    void size(PerCallFont *f, int h) { f->set_size(h); }
    void out(BITMAP *b, PerCallFont *f, const char *t, int x, int y, int c, int bg, Align a) {
        f->textout(b, t, x, y, c, bg, a);
    }
};

struct Scene {
    BITMAP *bmp;
    std::vector<std::string> letters;  // the grid's letters, drawn anew each time as the menu does
    Scene() {
        start_headless_allegro();
        alfont_init();
        bmp = create_bitmap(800, 600);
        clear_bitmap(bmp);
        srand(7);
        for (int i = 0; i < 32 * 24; ++i) letters.push_back(std::string(1, char('a' + rand() % 26)));
    }
};

Scene &scene() {
    static Scene s;
    return s;
}

template <typename Text>
void glyph_grid(Text &t, BITMAP *bmp, const std::vector<std::string> &letters) {
    const int grey = makecol(55, 55, 55);
    t.size(t.glyph_font, 20);
    for (int c = 0; c < 32; ++c)
        for (int r = 0; r < 24; ++r)
            t.out(bmp, t.glyph_font, letters[c * 24 + r].c_str(), 5 + 25 * c, 5 + 25 * r, grey, -1, Align::left);
}

template <typename Text>
void menu_texts(Text &t, BITMAP *bmp) {
    const int gold = makecol(232, 202, 30), white = makecol(255, 255, 255), red = makecol(200, 0, 0);
    static const char *const items[] = {"career info", "select mission", "hiscore mode", "quit game"};
    static const char *const info[] = {"missions completed: 3", "best of mission 1: 1520", "best of mission 2: 930",
                                       "hiscore: 48211"};
    t.size(t.text_font, 50);
    t.out(bmp, t.text_font, "zorvath", 400, 100, gold, 0, Align::centre);
    t.size(t.text_font, 25);
    for (int i = 0; i < 4; ++i) t.out(bmp, t.text_font, items[i], 50, 200 + 50 * i, gold, 0, Align::left);
    t.out(bmp, t.text_font, "tovikal software", 400, 400, gold, 0, Align::centre);
    t.size(t.glyph_font, 25);
    t.out(bmp, t.glyph_font, "m", 30, 250, red, 0, Align::left);
    for (int i = 0; i < 4; ++i)
        t.out(bmp, t.text_font, info[i], 750, 200 + 50 * i, i == 0 ? white : gold, 0, Align::right);
}

void BM_GlyphGrid_Cached(benchmark::State &state) {
    Scene &s = scene();
    static Kit kit;
    glyph_grid(kit, s.bmp, s.letters);  // warms the cache
    for (auto _ : state) glyph_grid(kit, s.bmp, s.letters);
}

void BM_GlyphGrid_PerCall(benchmark::State &state) {
    Scene &s = scene();
    static PerCall per_call;
    for (auto _ : state) glyph_grid(per_call, s.bmp, s.letters);
}

void BM_MenuTexts_Cached(benchmark::State &state) {
    Scene &s = scene();
    static Kit kit;
    menu_texts(kit, s.bmp);
    for (auto _ : state) menu_texts(kit, s.bmp);
}

void BM_MenuTexts_PerCall(benchmark::State &state) {
    Scene &s = scene();
    static PerCall per_call;
    for (auto _ : state) menu_texts(per_call, s.bmp);
}

BENCHMARK(BM_GlyphGrid_Cached);
BENCHMARK(BM_GlyphGrid_PerCall);
BENCHMARK(BM_MenuTexts_Cached);
BENCHMARK(BM_MenuTexts_PerCall);

}  // namespace
