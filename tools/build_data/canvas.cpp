/*
 * Implements the Canvas painting model: plain colour arithmetic, then blend, where every drawing
 * call ends. set writes a pixel outright. disc, soft_disc and polygon work out a fractional
 * coverage for each pixel and pass colour times coverage to blend. line and rect are built on
 * polygon. shrink box-filters a canvas painted ss times larger. outline darkens its opaque border.
 * to_bitmap turns the result into a 24-bit Allegro bitmap with magenta for uncovered pixels.
 */
#include "canvas.h"

#include <allegro.h>

#include <algorithm>
#include <cmath>

Rgb mix(Rgb a, Rgb b, float t)
{
    // t is not clamped, so t outside 0..1 extrapolates past a or b.
    return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb scale(Rgb a, float k)
{
    return Rgb{a.r * k, a.g * k, a.b * k};
}
Rgb add(Rgb a, Rgb b)
{
    return Rgb{a.r + b.r, a.g + b.g, a.b + b.b};
}
float clamp01(float v)
{
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

float smoothstep(float e0, float e1, float x)
{
    // Example: e0 = 0.15, e1 = 0.95, x = 0.55 gives t = 0.5 and a result of 0.5. e0 == e1 divides
    // by zero.
    float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// Every pixel starts black with alpha 0.
Canvas::Canvas(int w_, int h_) : w(w_), h(h_), px(static_cast<size_t>(w_) * h_) {}

void Canvas::set(int x, int y, Rgb c, float a)
{
    // Writes that fall outside the canvas are dropped silently, here and in blend.
    if (!inside(x, y))
        return;
    px[index(x, y)] = Pixel{c, a};
}

void Canvas::blend(int x, int y, Rgb c, float a)
{
    if (!inside(x, y) || a <= 0)
        return;
    // Opacity above 1 is clamped; zero or negative opacity returned above.
    a = std::min(a, 1.0f);
    Pixel &p = px[index(x, y)];
    float out = a + p.a * (1 - a);
    if (out <= 0)
        return;
    // Weighted so that colour times alpha is conserved. Example: a pixel at alpha 0.5 painted with
    // a = 0.5 gives out 0.75, keep 1/3, put 2/3.
    float keep = p.a * (1 - a) / out;
    float put = a / out;
    p.c = Rgb{p.c.r * keep + c.r * put, p.c.g * keep + c.g * put, p.c.b * keep + c.b * put};
    p.a = out;
}

void Canvas::disc(float cx, float cy, float r, Rgb c, float a)
{
    soft_disc(cx, cy, r, c, a, 1.0f);
}

void Canvas::soft_disc(float cx, float cy, float r, Rgb c, float a, float softness)
{
    // The box is widened by softness so the fading rim is included.
    int x0 = static_cast<int>(std::floor(cx - r - softness)), x1 = static_cast<int>(std::ceil(cx + r + softness));
    int y0 = static_cast<int>(std::floor(cy - r - softness)), y1 = static_cast<int>(std::ceil(cy + r + softness));
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            // Coverage is 0.5 exactly at distance r and falls off linearly over one softness
            // width. With softness 1, d = r - 0.5 gives 1 and d = r + 0.5 gives 0.
            float cover = clamp01((r - d) / softness + 0.5f);
            blend(x, y, c, a * cover);
        }
}

// Coverage by 4 x 4 supersampling of the even-odd rule.
void Canvas::polygon(const std::vector<Point> &pts, Rgb c, float a)
{
    // Fewer than three points enclose nothing.
    if (pts.size() < 3)
        return;
    float minx = pts[0].x, maxx = minx, miny = pts[0].y, maxy = miny;
    for (const Point &p : pts) {
        minx = std::min(minx, p.x);
        maxx = std::max(maxx, p.x);
        miny = std::min(miny, p.y);
        maxy = std::max(maxy, p.y);
    }
    const int n = 4;
    int x0 = std::max(0, static_cast<int>(std::floor(minx))), x1 = std::min(w - 1, static_cast<int>(std::ceil(maxx)));
    int y0 = std::max(0, static_cast<int>(std::floor(miny))), y1 = std::min(h - 1, static_cast<int>(std::ceil(maxy)));
    // The polygon lies wholly off the canvas.
    if (x0 > x1 || y0 > y1)
        return;
    std::vector<float> cover(static_cast<size_t>(x1 - x0 + 1));
    for (int y = y0; y <= y1; y++) {
        std::fill(cover.begin(), cover.end(), 0.0f);
        for (int sy = 0; sy < n; sy++) {
            // Four sample rows per pixel, at y + 0.125, 0.375, 0.625 and 0.875.
            float fy = y + (sy + 0.5f) / n;
            std::vector<float> xs;
            for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
                Point p = pts[i], q = pts[j];
                // The half-open comparison counts a vertex lying exactly on fy once, and it skips
                // horizontal edges, so the division below never has a zero denominator.
                if ((p.y > fy) != (q.y > fy))
                    xs.push_back(p.x + (fy - p.y) * (q.x - p.x) / (q.y - p.y));
            }
            std::sort(xs.begin(), xs.end());
            // Sorted crossings are taken in pairs. The spans between them are inside under the
            // even-odd rule.
            for (size_t k = 0; k + 1 < xs.size(); k += 2)
                for (int sx = 0; sx < n * (x1 - x0 + 1); sx++) {
                    float fx = x0 + (sx + 0.5f) / n;
                    // Each of the 16 samples of a pixel adds 1/16, so a fully covered pixel
                    // reaches 1.
                    if (fx >= xs[k] && fx < xs[k + 1])
                        cover[sx / n] += 1.0f / (n * n);
                }
        }
        for (int x = x0; x <= x1; x++)
            blend(x, y, c, a * cover[x - x0]);
    }
}

void Canvas::line(float x0, float y0, float x1, float y1, float width, Rgb c, float a)
{
    float dx = x1 - x0, dy = y1 - y0;
    float len = std::hypot(dx, dy);
    // A zero-length line becomes a dot of the same width.
    if (len <= 0) {
        disc(x0, y0, width / 2, c, a);
        return;
    }
    // (nx, ny) is the unit normal to the segment scaled to half the width. The quad has square,
    // not round, ends.
    float nx = -dy / len * width / 2, ny = dx / len * width / 2;
    polygon({{x0 + nx, y0 + ny}, {x1 + nx, y1 + ny}, {x1 - nx, y1 - ny}, {x0 - nx, y0 - ny}}, c, a);
}

void Canvas::rect(float x0, float y0, float x1, float y1, Rgb c, float a)
{
    polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, c, a);
}

void Canvas::draw_wrapped(const Canvas &src, int x, int y)
{
    for (int sy = 0; sy < src.h; sy++) {
        // Double modulo keeps negative rows in range. Example: h = 100, y + sy = -3 gives 97.
        // Columns are not wrapped, and blend clips them.
        int ty = ((y + sy) % h + h) % h;
        for (int sx = 0; sx < src.w; sx++) {
            const Pixel &p = src.px[src.index(sx, sy)];
            blend(x + sx, ty, p.c, p.a);
        }
    }
}

Canvas Canvas::shrink(int k) const
{
    // Integer division drops any right or bottom remainder smaller than k.
    Canvas out(w / k, h / k);
    for (int y = 0; y < out.h; y++)
        for (int x = 0; x < out.w; x++) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int j = 0; j < k; j++)
                for (int i = 0; i < k; i++) {
                    const Pixel &p = px[index(x * k + i, y * k + j)];
                    // Colours are weighted by alpha so transparent black does not darken edges.
                    // Alpha is then averaged over all k*k pixels.
                    r += p.c.r * p.a;
                    g += p.c.g * p.a;
                    b += p.c.b * p.a;
                    a += p.a;
                }
            // Blocks with no coverage keep the default transparent pixel.
            if (a > 0)
                out.px[out.index(x, y)] = Pixel{Rgb{r / a, g / a, b / a}, a / (k * k)};
        }
    return out;
}

void Canvas::outline(float darkness, bool tiling)
{
    // Edges are marked in a separate pass, so darkening one pixel cannot affect the test for its
    // neighbours.
    std::vector<bool> edge(px.size(), false);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            if (px[index(x, y)].a < 0.5f)
                continue;
            const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
            for (auto &o : d) {
                int nx = x + o[0], ny = y + o[1];
                if (tiling) {
                    // With tiling the neighbour wraps, so inside() always holds and only alpha
                    // decides. Without tiling, a pixel on the canvas border counts as an edge.
                    nx = (nx + w) % w;
                    ny = (ny + h) % h;
                }
                if (!inside(nx, ny) || px[index(nx, ny)].a < 0.5f)
                    edge[index(x, y)] = true;
            }
        }
    for (size_t i = 0; i < px.size(); i++)
        if (edge[i])
            px[i].c = scale(px[i].c, 1 - darkness);
}

namespace {

int to_byte(float v)
{
    // Example: 0.5 gives lround(127.5), which is 128.
    return static_cast<int>(std::lround(clamp01(v) * 255.0f));
}

}  // namespace

BITMAP *Canvas::to_bitmap() const
{
    BITMAP *bmp = create_bitmap_ex(24, w, h);
    if (!bmp)
        return nullptr;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const Pixel &p = px[index(x, y)];
            // The same 0.5 threshold as outline decides which pixels become the mask colour.
            if (p.a < 0.5f) {
                putpixel(bmp, x, y, makecol24(255, 0, 255));
                continue;
            }
            int r = to_byte(p.c.r), g = to_byte(p.c.g), b = to_byte(p.c.b);
            // In 16-bit colour everything this close to magenta becomes the
            // mask colour; keep opaque pixels visibly opaque.
            if (r >= 248 && g < 8 && b >= 248)
                g = 8;
            putpixel(bmp, x, y, makecol24(r, g, b));
        }
    return bmp;
}
