// The status panel and the three bar pictures. The panel sits at (10, 510);
// everything the game draws over it is placed in screen coordinates, so the
// layout constants below are those positions less the panel's corner.

#include "noise.h"
#include "pictures.h"

#include <cmath>

namespace {

constexpr int k_bar_w = 100, k_bar_h = 15;
constexpr float k_panel_x = 10, k_panel_y = 510;

// Screen positions the game draws at, in panel coordinates.
constexpr float k_score_right = 130 - k_panel_x, k_score_top = 520 - k_panel_y;
constexpr float k_health_x = 30 - k_panel_x, k_health_y = 545 - k_panel_y;
constexpr float k_heat_y = 565 - k_panel_y;
// The disc is centred on the middle of the pixel (165, 550).
constexpr float k_disc_x = 165.5f - k_panel_x, k_disc_y = 550.5f - k_panel_y, k_disc_r = 20;

// A bar: a glossy tube in the given colour with a tick every ten points.
Canvas bar(Rgb colour, bool stripes)
{
    Canvas c(k_bar_w, k_bar_h);
    for (int y = 0; y < k_bar_h; y++)
        for (int x = 0; x < k_bar_w; x++) {
            float v = (y + 0.5f) / k_bar_h;
            // Light from above: a bright band near the top, darker below.
            float light = 0.55f + 0.75f * std::exp(-std::pow((v - 0.28f) / 0.18f, 2)) - 0.35f * v;
            Rgb p = scale(colour, light);
            if (stripes && ((x + y) / 5) % 2 == 0)
                p = scale(p, 0.72f);
            if (x % 10 == 9)
                p = scale(p, 0.6f);
            if (y == 0 || y == k_bar_h - 1)
                p = scale(p, 0.7f);
            c.set(x, y, p);
        }
    return c;
}

// A one-pixel ring just outside the cells [x0, x1) x [y0, y1).
void pixel_frame(Canvas &c, int x0, int y0, int x1, int y1, Rgb colour)
{
    for (int x = x0 - 1; x <= x1; x++) {
        c.set(x, y0 - 1, colour);
        c.set(x, y1, colour);
    }
    for (int y = y0; y < y1; y++) {
        c.set(x0 - 1, y, colour);
        c.set(x1, y, colour);
    }
}

}  // namespace

Canvas health_bar()
{
    return bar(rgb8(60, 220, 80), false);
}
Canvas warning_bar()
{
    return bar(rgb8(240, 70, 30), true);
}
Canvas heat_bar()
{
    return bar(rgb8(40, 180, 255), false);
}

// A frame rather than a slab: the play field, and the ship flying under the
// panel, show through everywhere but the score window, the rims of the two
// bar grooves, the bar symbols and the bezel around the weapon disc. The
// grooves are open inside, so an emptied bar shows the field behind it.
Canvas status_panel()
{
    const int w = 188, h = 80;
    Canvas c(w, h);

    // A thin chamfered frame along the edge, lit from the top left.
    const float cut = 10, in = 1;
    const Rgb lit = rgb8(150, 160, 180), shade = rgb8(40, 44, 58), accent = rgb8(60, 140, 230);
    const Point nw0{in, cut}, nw1{cut, in}, ne0{w - cut, in}, ne1{w - in, cut};
    const Point se0{w - in, h - cut}, se1{w - cut, h - in}, sw0{cut, h - in}, sw1{in, h - cut};
    c.line(nw0.x, nw0.y, nw1.x, nw1.y, 2, lit);
    c.line(nw1.x, nw1.y, ne0.x, ne0.y, 2, lit);
    c.line(ne0.x, ne0.y, ne1.x, ne1.y, 2, accent);
    c.line(ne1.x, ne1.y, se0.x, se0.y, 2, shade);
    c.line(se0.x, se0.y, se1.x, se1.y, 2, shade);
    c.line(se1.x, se1.y, sw0.x, sw0.y, 2, shade);
    c.line(sw0.x, sw0.y, sw1.x, sw1.y, 2, shade);
    c.line(sw1.x, sw1.y, nw0.x, nw0.y, 2, lit);

    // The light score window, on which the black score reads; scores stay
    // well under six digits, so it spans about six from the score's right end.
    const int sx0 = 52, sx1 = int(k_score_right) + 4, sy0 = int(k_score_top) - 3, sy1 = int(k_score_top) + 22;
    for (int y = sy0; y < sy1; y++)
        for (int x = sx0; x < sx1; x++) {
            float v = (y - sy0) / float(sy1 - sy0);
            c.set(x, y, mix(rgb8(225, 235, 225), rgb8(170, 190, 180), v));
        }
    pixel_frame(c, sx0, sy0, sx1, sy1, rgb8(30, 34, 44));

    // The rims of the grooves that the bars fill: a steel ring around a dark one.
    const int gx = int(k_health_x);
    for (int gy : {int(k_health_y), int(k_heat_y)}) {
        pixel_frame(c, gx, gy, gx + k_bar_w, gy + k_bar_h, rgb8(8, 10, 16));
        pixel_frame(c, gx - 1, gy - 1, gx + k_bar_w + 1, gy + k_bar_h + 1, rgb8(110, 120, 140));
    }

    // Small symbols left of the bars, edged in black to read over any
    // background: a cross for the hull, a flame for heat.
    const Rgb edge = rgb8(5, 6, 10), hull = rgb8(90, 230, 110), heat = rgb8(80, 190, 255);
    c.rect(4, k_health_y + 5, 15, k_health_y + 10, edge);
    c.rect(7, k_health_y + 2, 12, k_health_y + 13, edge);
    c.rect(5, k_health_y + 6, 14, k_health_y + 9, hull);
    c.rect(8, k_health_y + 3, 11, k_health_y + 12, hull);
    c.polygon({{9.5f, k_heat_y + 0.5f}, {15.5f, k_heat_y + 10}, {9.5f, k_heat_y + 14.5f}, {3.5f, k_heat_y + 10}}, edge);
    c.polygon({{9.5f, k_heat_y + 2}, {14, k_heat_y + 10}, {9.5f, k_heat_y + 13}, {5, k_heat_y + 10}}, heat);

    // A bezel ring hugging the black disc the game draws: its inside, which
    // the disc covers, stays open.
    const float ring_in = k_disc_r - 0.5f, ring_out = k_disc_r + 3.5f;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            float d = std::hypot(x + 0.5f - k_disc_x, y + 0.5f - k_disc_y);
            if (d < ring_in || d >= ring_out)
                continue;
            float t = (d - ring_in) / (ring_out - ring_in);
            c.set(x, y, t < 0.4f ? rgb8(5, 5, 8) : mix(rgb8(70, 78, 95), rgb8(150, 160, 180), t));
        }
    return c;
}
