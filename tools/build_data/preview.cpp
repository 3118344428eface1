/*
 * Builds preview PNGs from loaded datafiles, finding pictures by the index constants of the data
 * layout. Sheet lays pictures out in rows for the contact sheet. write_play_field composes an 800
 * x 600 frame from the same pictures. Both results go out through save_png, which writes a
 * temporary BMP and lets ImageMagick's convert turn it into PNG.
 */
#include "preview.h"

#include "canvas.h"
#include "kel_bullet.h"
#include "kel_data_layout.h"
#include "packer.h"

#include <allegro.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace main_file;

BITMAP *picture(DATAFILE *d, int i)
{
    // The index is not checked. It must name a bitmap object, or the cast yields a wrong pointer.
    return static_cast<BITMAP *>(d[i].dat);
}

BITMAP *enemy_picture(DATAFILE *main_dat, int type)
{
    return picture(main_dat, first_enemy_picture + type);
}

BITMAP *bullet_picture(DATAFILE *main_dat, int type)
{
    return picture(main_dat, first_bullet_picture + type);
}

// Writes a 16-bit Allegro bitmap as PNG through ImageMagick.
bool save_png(BITMAP *bmp, const std::string &png)
{
    std::string bmp_path = png + ".bmp";
    if (save_bmp(bmp_path.c_str(), bmp, nullptr) != 0)
        return false;
    bool ok = run({"convert", bmp_path, png});
    std::remove(bmp_path.c_str());
    return ok;
}

// Shelf layout: pictures placed left to right, wrapping at the sheet width.
class Sheet {
public:
    explicit Sheet(int width) : w(width) {}

    void add(BITMAP *bmp, int zoom, int shrink = 1)
    {
        // The placed size is size * zoom / shrink. An 800 x 600 background at zoom 1, shrink 2
        // takes 400 x 300.
        int pw = bmp->w * zoom / shrink, ph = bmp->h * zoom / shrink;
        // A picture that would overrun the sheet starts a new row. A picture wider than the sheet
        // still overruns even on a new row.
        if (x + pw > w) {
            new_row();
        }
        items.push_back(Item{bmp, x, y, zoom, shrink});
        x += pw + k_gap;
        row_h = std::max(row_h, ph);
    }
    void new_row()
    {
        // The cursor is still at the left margin, so the row is empty and no blank row is added.
        if (x == k_gap)
            return;
        y += row_h + k_gap;
        x = k_gap;
        row_h = 0;
    }

    BITMAP *compose() const
    {
        // The height covers the last, still open row plus the bottom margin.
        int h = y + row_h + k_gap;
        BITMAP *out = create_bitmap(w, h);
        clear_to_color(out, makecol(24, 24, 28));
        for (const Item &it : items) {
            int pw = it.bmp->w * it.zoom / it.shrink, ph = it.bmp->h * it.zoom / it.shrink;
            // A checkerboard behind each picture shows its transparent pixels.
            for (int cy = 0; cy < ph; cy += 8)
                for (int cx = 0; cx < pw; cx += 8) {
                    // cx and cy step by 8, so (cx + cy) / 8 alternates parity across 8-pixel
                    // squares. The last square is clipped to the picture's size.
                    int c = ((cx + cy) / 8) % 2 ? makecol(90, 90, 96) : makecol(60, 60, 66);
                    rectfill(out, it.x + cx, it.y + cy, it.x + std::min(cx + 7, pw - 1),
                             it.y + std::min(cy + 7, ph - 1), c);
                }
            BITMAP *scaled = create_bitmap(pw, ph);
            clear_to_color(scaled, bitmap_mask_color(scaled));
            // The scaled copy keeps the source's mask-coloured pixels, and draw_sprite skips them,
            // which lets the checkerboard show through.
            stretch_blit(it.bmp, scaled, 0, 0, it.bmp->w, it.bmp->h, 0, 0, pw, ph);
            draw_sprite(out, scaled, it.x, it.y);
            destroy_bitmap(scaled);
        }
        return out;
    }

private:
    static constexpr int k_gap = 8;
    struct Item {
        BITMAP *bmp;
        int x, y, zoom, shrink;
    };
    int w, x = k_gap, y = k_gap, row_h = 0;
    std::vector<Item> items;
};

}  // namespace

bool write_contact_sheet(DATAFILE *main_dat, DATAFILE *player_dat, DATAFILE *exp_dat, const std::string &png)
{
    // Rows hold the halved base layer and backgrounds; enemies at double size and bullets at four
    // times; player states; explosion frames; then the panel and its bars.
    Sheet sheet(1232);
    sheet.add(picture(main_dat, base_layer), 1, 2);
    for (int m = 0; m < distinct_backgrounds; m++)
        sheet.add(picture(main_dat, mission_backgrounds[m]), 1, 2);
    sheet.new_row();
    // Enemy and bullet types are counted from 1, matching the first_*_picture + type indexing.
    for (int t = 1; t <= enemy_types; t++)
        sheet.add(enemy_picture(main_dat, t), 2);
    for (int t = 1; t <= bullet_types; t++)
        sheet.add(bullet_picture(main_dat, t), 4);
    sheet.new_row();
    for (int s = 0; s < player_file::objects; s++)
        sheet.add(picture(player_dat, s), 2);
    sheet.new_row();
    for (int f = 0; f < exp_file::objects; f++)
        sheet.add(picture(exp_dat, f), 2);
    sheet.new_row();
    sheet.add(picture(main_dat, panel_picture), 2);
    for (int i : {healthy_bar, warning_bar, heat_bar})
        sheet.add(picture(main_dat, i), 2);
    BITMAP *out = sheet.compose();
    bool ok = save_png(out, png);
    destroy_bitmap(out);
    return ok;
}

namespace {

// Draws text right-aligned at x with its line box top at y, in the face's
// one-bit glyphs at the pixel size whose ascent plus descent is h.
void draw_score(BITMAP *target, const std::string &font, const std::string &text, int right, int top, int h)
{
    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib) != 0)
        return;
    if (FT_New_Face(lib, font.c_str(), 0, &face) == 0) {
        int best = 1;
        // FreeType metrics are 26.6 fixed point, hence >> 6. The descender is negative, so
        // ascender minus descender is the full line height. The loop keeps the largest size up to
        // 4h whose line fits in h pixels.
        for (int p = 1; p <= 4 * h; p++) {
            FT_Set_Pixel_Sizes(face, 0, p);
            if ((face->size->metrics.ascender - face->size->metrics.descender) >> 6 <= h)
                best = p;
        }
        FT_Set_Pixel_Sizes(face, 0, best);
        const int load = FT_LOAD_RENDER | FT_LOAD_TARGET_MONO;
        int length = 0;
        // The first pass only sums the advances, so the pen can start length pixels left of the
        // right edge. Characters that fail to load add nothing and are skipped again in the
        // drawing pass.
        for (char c : text)
            if (FT_Load_Char(face, static_cast<unsigned char>(c), load) == 0)
                length += static_cast<int>(face->glyph->advance.x >> 6);
        int pen = right - length, baseline = top + static_cast<int>(face->size->metrics.ascender >> 6);
        for (char c : text) {
            if (FT_Load_Char(face, static_cast<unsigned char>(c), load) != 0)
                continue;
            const FT_Bitmap &g = face->glyph->bitmap;
            // Mono bitmaps pack eight pixels per byte, most significant bit first, with g.pitch
            // bytes per row.
            for (unsigned y = 0; y < g.rows; y++)
                for (unsigned x = 0; x < g.width; x++)
                    if (g.buffer[y * g.pitch + x / 8] & (0x80 >> (x % 8)))
                        putpixel(target, pen + face->glyph->bitmap_left + static_cast<int>(x),
                                 baseline - face->glyph->bitmap_top + static_cast<int>(y), makecol(0, 0, 0));
            pen += static_cast<int>(face->glyph->advance.x >> 6);
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
}

}  // namespace

bool write_play_field(DATAFILE *main_dat, DATAFILE *player_dat, DATAFILE *exp_dat, int mission, const std::string &font,
                      const std::string &png)
{
    // This offset stands in for the scroll position: mission 0 gives 170 and mission 4 gives 530.
    const int scroll = 170 + 90 * mission;
    const int weapon = 1;       // whose shots and icon show
    const int banked_left = 1;  // the player state one step into a left bank
    BITMAP *buffer = create_bitmap(800, 600);
    clear_bitmap(buffer);
    BITMAP *bg = picture(main_dat, mission_backgrounds[mission]);
    draw_sprite(buffer, picture(main_dat, base_layer), 0, 0);
    // The two blits draw the background wrapped. With scroll 170, background rows 0 to 429 land at
    // screen rows 170 to 599, and rows 430 to 599 fill screen rows 0 to 169.
    masked_blit(bg, buffer, 0, 0, 0, scroll, 800, 600 - scroll);
    masked_blit(bg, buffer, 0, 600 - scroll, 0, 0, 800, scroll);
    // Shots in flight: the player's two guns and an enemy's pair.
    const int px = 372, py = 430;
    // Each gun fires four shots spaced 64 pixels apart, and the second gun's column sits 32 pixels
    // higher.
    for (int k = 0; k < 4; k++) {
        draw_sprite(buffer, bullet_picture(main_dat, weapon), px + 13, py - 40 - k * 64);
        draw_sprite(buffer, bullet_picture(main_dat, weapon), px + 40, py - 72 - k * 64);
    }
    // The x offsets of 50 plus or minus 10 straddle the middle of the 100-wide gunship drawn at
    // (150, 120), and the shots land 40 pixels below its middle.
    draw_sprite(buffer, bullet_picture(main_dat, Bullet::enemy_shot), 150 + 50 - 10, 120 + 50 + 40);
    draw_sprite(buffer, bullet_picture(main_dat, Bullet::enemy_shot), 150 + 50 + 10, 120 + 50 + 40);
    draw_sprite(buffer, bullet_picture(main_dat, 2), 640, 300);
    draw_sprite(buffer, bullet_picture(main_dat, 3), 90, 360);
    // Enemies of every type.
    const int enemies[][3] = {{1, 380, 200}, {1, 430, 150}, {2, 150, 120}, {3, 560, 60}, {4, 300, 20}, {5, 620, 170}};
    for (auto &e : enemies)
        draw_sprite(buffer, enemy_picture(main_dat, e[0]), e[1], e[2]);
    draw_sprite(buffer, picture(player_dat, banked_left), px, py);
    // A kill of a wide enemy (two fireballs 40 apart) and a hit spark.
    draw_sprite(buffer, picture(exp_dat, 4), 480, 250);
    draw_sprite(buffer, picture(exp_dat, 6), 520, 250);
    draw_sprite(buffer, picture(exp_dat, 11), 250, 300);
    draw_sprite(buffer, picture(exp_dat, Exp::hit_spark), 385 - 15, 232 - 15);
    // The status panel as the play field draws it.
    draw_sprite(buffer, picture(main_dat, panel_picture), 10, 510);
    // Only the first 72 and 85 columns are copied, so the health and heat bars show as partly
    // filled.
    masked_blit(picture(main_dat, healthy_bar), buffer, 0, 0, 30, 545, 72, 15);
    masked_blit(picture(main_dat, heat_bar), buffer, 0, 0, 30, 565, 85, 15);
    // A black disc sits behind the weapon icon, which is drawn 2 pixels left of and 10 pixels
    // above the disc's centre.
    circlefill(buffer, 165, 550, 20, makecol(0, 0, 0));
    draw_sprite(buffer, bullet_picture(main_dat, weapon), 163, 540);
    // The score's right edge is x 130, its line box starts at y 520, and the font is sized to a
    // 20-pixel line.
    draw_score(buffer, font, "12840", 130, 520, 20);
    bool ok = save_png(buffer, png);
    destroy_bitmap(buffer);
    return ok;
}
