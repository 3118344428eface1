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
constexpr float k_disc_x = 165 - k_panel_x, k_disc_y = 550 - k_panel_y, k_disc_r = 20;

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

}  // namespace

Canvas health_bar() { return bar(rgb8(60, 220, 80), false); }
Canvas warning_bar() { return bar(rgb8(240, 70, 30), true); }
Canvas heat_bar() { return bar(rgb8(40, 180, 255), false); }

Canvas status_panel()
{
    const int w = 188, h = 80;
    Canvas c(w, h);
    const float cut = 10;
    // A brushed, dark steel plate with chamfered corners.
    std::vector<Point> plate = {{cut, 0}, {w - cut, 0}, {float(w), cut}, {float(w), h - cut},
                                {w - cut, float(h)}, {cut, float(h)}, {0, h - cut}, {0, cut}};
    Fractal brush(0x9A7E1, 2, 24, 3);
    Canvas base(w, h);
    base.polygon(plate, rgb(1, 1, 1));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            if (base.alpha(x, y) <= 0)
                continue;
            float n = brush.at(x, y, w, h);
            float v = 0.26f + 0.10f * n - 0.08f * (y / float(h));
            c.set(x, y, rgb(v * 0.92f, v * 0.97f, v * 1.1f), base.alpha(x, y));
        }
    // Bevel: light top-left edge, dark bottom-right edge.
    c.line(cut, 1, w - cut, 1, 1.5f, rgb8(150, 160, 180));
    c.line(1, cut, 1, h - cut, 1.5f, rgb8(120, 130, 150));
    c.line(cut, h - 1, w - cut, h - 1, 1.5f, rgb8(20, 22, 30));
    c.line(w - 1, cut, w - 1, h - cut, 1.5f, rgb8(20, 22, 30));

    // The light score window, black text reads on it.
    float sx0 = 8, sx1 = k_score_right + 4, sy0 = k_score_top - 3, sy1 = k_score_top + 22;
    c.rect(sx0 - 1, sy0 - 1, sx1 + 1, sy1 + 1, rgb8(30, 34, 44));
    for (int y = int(sy0); y < int(sy1); y++)
        for (int x = int(sx0); x < int(sx1); x++) {
            float v = (y - sy0) / (sy1 - sy0);
            c.set(x, y, mix(rgb8(225, 235, 225), rgb8(170, 190, 180), v));
        }

    // Recessed grooves that the bars fill; the empty part shows dark.
    for (float gy : {k_health_y, k_heat_y}) {
        c.rect(k_health_x - 2, gy - 2, k_health_x + k_bar_w + 2, gy + k_bar_h + 2, rgb8(70, 78, 95));
        c.rect(k_health_x - 1, gy - 1, k_health_x + k_bar_w + 1, gy + k_bar_h + 1, rgb8(8, 10, 16));
        for (int x = 0; x < k_bar_w; x += 10)
            c.rect(k_health_x + x + 9, gy, k_health_x + x + 10, gy + k_bar_h, rgb8(24, 28, 38));
    }
    // Small symbols left of the bars: a cross for the hull, a flame for heat.
    c.rect(5, k_health_y + 6, 14, k_health_y + 9, rgb8(90, 230, 110));
    c.rect(8, k_health_y + 3, 11, k_health_y + 12, rgb8(90, 230, 110));
    c.polygon({{9.5f, k_heat_y + 2}, {14, k_heat_y + 10}, {9.5f, k_heat_y + 13}, {5, k_heat_y + 10}}, rgb8(80, 190, 255));

    // Rivets in the corners, and a blue accent line along the top.
    for (Point r : std::vector<Point>{{7, 7}, {w - 7.0f, 7}, {7, h - 7.0f}, {w - 7.0f, h - 7.0f}}) {
        c.soft_disc(r.x, r.y, 1.8f, rgb8(20, 22, 30), 1, 1);
        c.soft_disc(r.x - 0.4f, r.y - 0.4f, 1.1f, rgb8(170, 180, 200), 1, 1);
    }
    c.line(sx1 + 8, 4, w - cut - 2, 4, 1.2f, rgb8(60, 140, 230));

    // A bezel ring around the weapon disc.
    c.soft_disc(k_disc_x, k_disc_y, k_disc_r + 5, rgb8(110, 120, 140), 1, 1);
    c.soft_disc(k_disc_x, k_disc_y, k_disc_r + 3, rgb8(40, 46, 60), 1, 1);
    c.soft_disc(k_disc_x, k_disc_y, k_disc_r + 1, rgb8(5, 5, 8), 1, 1);
    return c;
}
