#include "alfont.h"

#include <allegro.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int initial_height = 20;
// Far beyond any screen's line, and small enough that a wild size cannot ask
// for glyph images of hundreds of megabytes.
constexpr int largest_pixel_size = 2048;
constexpr int characters = 256;  // a text's characters are bytes

// Shared by the kit and every font loaded through it, so that a font stays
// usable whatever the order of alfont_exit and alfont_destroy_font.
using Library = std::shared_ptr<FT_LibraryRec_>;
Library library;

// A horizontal stretch of set pixels, relative to the glyph image's top-left corner.
struct Run {
    int dy;
    int dx;
    int length;
};

struct Glyph {
    bool rendered = false;
    int advance = 0;
    int left = 0;  // bitmap_left
    int top = 0;   // bitmap_top
    std::vector<Run> runs;
};

// One requested line height and everything drawn at it.
struct Size {
    int pixel_size;
    int ascent;
    std::array<Glyph, characters> glyphs;
};

struct LineMetrics {
    int ascent;
    int descent;
};

int ceil_pixels(FT_Pos v)
{
    return int((v + 63) >> 6);
}  // 26.6 to whole pixels, rounded up

}  // namespace

struct ALFONT_FONT {
    Library library;  // declared before face, so the face is closed first
    std::unique_ptr<FT_FaceRec_, FT_Error (*)(FT_Face)> face{nullptr, FT_Done_Face};
    std::map<int, std::unique_ptr<Size>> sizes;  // by line height h
    int height = 0;
    Size *size = nullptr;     // the one of height
    int face_pixel_size = 0;  // what the face is set to now; 0 when unknown
};

namespace {

// FreeType needs the face set to the size whose glyphs it renders or measures.
bool set_pixel_size(ALFONT_FONT &font, int pixel_size)
{
    if (font.face_pixel_size == pixel_size)
        return true;
    font.face_pixel_size = 0;
    if (FT_Set_Pixel_Sizes(font.face.get(), 0, pixel_size) != 0)
        return false;
    font.face_pixel_size = pixel_size;
    return true;
}

bool line_metrics(ALFONT_FONT &font, int pixel_size, LineMetrics &out)
{
    if (!set_pixel_size(font, pixel_size))
        return false;
    const FT_Size_Metrics &m = font.face->size->metrics;
    out = {ceil_pixels(m.ascender), ceil_pixels(-m.descender)};
    return true;
}

int line_height(ALFONT_FONT &font, int pixel_size)
{
    LineMetrics m;
    return line_metrics(font, pixel_size, m) ? m.ascent + m.descent : INT32_MAX;
}

// The line height grows with the pixel size, so the largest pixel size whose
// line height is at most h gives exactly h when any does, else the largest
// below h. A binary search finds it in 11 steps; 0 when none fits.
int pixel_size_for(ALFONT_FONT &font, int h)
{
    int fits = 0, too_big = largest_pixel_size + 1;
    while (too_big - fits > 1) {
        const int mid = fits + (too_big - fits) / 2;
        if (line_height(font, mid) <= h)
            fits = mid;
        else
            too_big = mid;
    }
    return fits;
}

std::unique_ptr<Size> make_size(ALFONT_FONT &font, int h)
{
    const int pixel_size = pixel_size_for(font, h);
    LineMetrics m;
    if (pixel_size == 0 || !line_metrics(font, pixel_size, m))
        return nullptr;
    auto size = std::make_unique<Size>();
    size->pixel_size = pixel_size;
    size->ascent = m.ascent;
    return size;
}

std::vector<Run> runs_of(const FT_Bitmap &bitmap)
{
    std::vector<Run> runs;
    for (int y = 0; y < int(bitmap.rows); ++y) {
        const unsigned char *row = bitmap.buffer + y * bitmap.pitch;
        auto set = [row](int x) { return (row[x >> 3] & (0x80 >> (x & 7))) != 0; };
        for (int x = 0; x < int(bitmap.width);) {
            if (!set(x)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < int(bitmap.width) && set(x))
                ++x;
            runs.push_back({y, start, x - start});
        }
    }
    return runs;
}

// Leaves the glyph empty (no advance, no pixels) when the character is not
// in the font or FreeType cannot render it.
void render(ALFONT_FONT &font, const Size &size, unsigned char c, Glyph &glyph)
{
    glyph.rendered = true;
    FT_Face face = font.face.get();
    const FT_UInt index = FT_Get_Char_Index(face, c);
    if (index == 0 || !set_pixel_size(font, size.pixel_size))
        return;
    if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) != 0)
        return;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0)
        return;
    const FT_GlyphSlot slot = face->glyph;
    glyph.advance = int((slot->advance.x + 32) >> 6);
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.runs = runs_of(slot->bitmap);
}

const Glyph &glyph_of(ALFONT_FONT &font, unsigned char c)
{
    Glyph &glyph = font.size->glyphs[c];
    if (!glyph.rendered)
        render(font, *font.size, c, glyph);
    return glyph;
}

int length_of(ALFONT_FONT &font, const char *text)
{
    int length = 0;
    for (const char *p = text; *p; ++p)
        length += glyph_of(font, (unsigned char)*p).advance;
    return length;
}

// The drawable area: the clipping rectangle within the bitmap; right and bottom exclusive.
struct Area {
    int left, top, right, bottom;
};

Area area_of(const BITMAP *bmp)
{
    if (!bmp->clip)
        return {0, 0, bmp->w, bmp->h};
    return {std::max(bmp->cl, 0), std::max(bmp->ct, 0), std::min(bmp->cr, bmp->w), std::min(bmp->cb, bmp->h)};
}

template <typename Pixel>
void fill(uintptr_t line, int from, int to, int colour)
{
    std::fill(reinterpret_cast<Pixel *>(line) + from, reinterpret_cast<Pixel *>(line) + to, Pixel(colour));
}

void fill24(uintptr_t line, int from, int to, int colour)
{
    unsigned char *p = reinterpret_cast<unsigned char *>(line) + 3 * from;
    for (int x = from; x < to; ++x, p += 3) {
        p[0] = colour & 0xff;
        p[1] = (colour >> 8) & 0xff;
        p[2] = (colour >> 16) & 0xff;
    }
}

// Columns from..to-1 of row y in the colour, clipped to the area.
void span(BITMAP *bmp, const Area &area, long long y, long long from, long long to, int colour)
{
    if (y < area.top || y >= area.bottom)
        return;
    const int x0 = int(std::max<long long>(from, area.left));
    const int x1 = int(std::min<long long>(to, area.right));
    if (x0 >= x1)
        return;
    const uintptr_t line = bmp_write_line(bmp, int(y));
    switch (bitmap_color_depth(bmp)) {
    case 8: fill<std::uint8_t>(line, x0, x1, colour); break;
    case 15:
    case 16: fill<std::uint16_t>(line, x0, x1, colour); break;
    case 24: fill24(line, x0, x1, colour); break;
    case 32: fill<std::uint32_t>(line, x0, x1, colour); break;
    }
    bmp_unwrite_line(bmp);
}

enum class Align { left, centre, right };

void draw_line(BITMAP *bmp, ALFONT_FONT *font, const char *text, int x, int y, int colour, int background, Align align)
{
    if (!bmp || !font || !text || !*text)
        return;
    const int length = length_of(*font, text);
    long long start = x;
    if (align == Align::centre)
        start -= length / 2;
    if (align == Align::right)
        start -= length;

    const Area area = area_of(bmp);
    acquire_bitmap(bmp);
    if (background >= 0) {
        const long long bottom = std::min<long long>((long long)y + font->height, area.bottom);
        for (long long row = std::max(y, area.top); row < bottom; ++row)
            span(bmp, area, row, start, start + length, background);
    }
    const long long baseline = (long long)y + font->size->ascent;
    long long pen = start;
    for (const char *p = text; *p; ++p) {
        const Glyph &glyph = glyph_of(*font, (unsigned char)*p);
        const long long left = pen + glyph.left;
        const long long top = baseline - glyph.top;
        for (const Run &run : glyph.runs) {
            span(bmp, area, top + run.dy, left + run.dx, left + run.dx + run.length, colour);
        }
        pen += glyph.advance;
    }
    release_bitmap(bmp);
}

constexpr int plain_background = 0;  // the text mode of the forms without a background; never changed

}  // namespace

int alfont_init(void)
{
    if (library)
        return 0;
    FT_Library ft = nullptr;
    if (FT_Init_FreeType(&ft) != 0)
        return -1;
    library = Library(ft, FT_Done_FreeType);
    return 0;
}

void alfont_exit(void)
{
    library.reset();
}

ALFONT_FONT *alfont_load_font(const char *path)
{
    if (!library || !path)
        return nullptr;
    auto font = std::make_unique<ALFONT_FONT>();
    font->library = library;
    FT_Face face = nullptr;
    if (FT_New_Face(library.get(), path, 0, &face) != 0)
        return nullptr;
    font->face.reset(face);
    if (!FT_IS_SCALABLE(face) || alfont_set_font_size(font.get(), initial_height) != 0)
        return nullptr;
    return font.release();
}

void alfont_destroy_font(ALFONT_FONT *font)
{
    delete font;
}

int alfont_set_font_size(ALFONT_FONT *font, int h)
{
    if (!font)
        return -1;
    if (font->size && h == font->height)
        return 0;
    auto found = font->sizes.find(h);
    if (found == font->sizes.end()) {
        std::unique_ptr<Size> size = make_size(*font, h);
        if (!size)
            return -1;
        found = font->sizes.emplace(h, std::move(size)).first;
    }
    font->height = h;
    font->size = found->second.get();
    return 0;
}

int alfont_get_font_height(const ALFONT_FONT *font)
{
    return font ? font->height : 0;
}

int alfont_text_length(ALFONT_FONT *font, const char *text)
{
    return font && text ? length_of(*font, text) : 0;
}

void alfont_textout_ex(BITMAP *bmp, ALFONT_FONT *font, const char *text, int x, int y, int colour, int background)
{
    draw_line(bmp, font, text, x, y, colour, background, Align::left);
}

void alfont_textout_centre_ex(BITMAP *bmp, ALFONT_FONT *font, const char *text, int x, int y, int colour,
                              int background)
{
    draw_line(bmp, font, text, x, y, colour, background, Align::centre);
}

void alfont_textout_right_ex(BITMAP *bmp, ALFONT_FONT *font, const char *text, int x, int y, int colour, int background)
{
    draw_line(bmp, font, text, x, y, colour, background, Align::right);
}

void alfont_textout(BITMAP *bmp, ALFONT_FONT *font, const char *text, int x, int y, int colour)
{
    draw_line(bmp, font, text, x, y, colour, plain_background, Align::left);
}

void alfont_textout_centre(BITMAP *bmp, ALFONT_FONT *font, const char *text, int x, int y, int colour)
{
    draw_line(bmp, font, text, x, y, colour, plain_background, Align::centre);
}

void alfont_textout_right(BITMAP *bmp, ALFONT_FONT *font, const char *text, int x, int y, int colour)
{
    draw_line(bmp, font, text, x, y, colour, plain_background, Align::right);
}
