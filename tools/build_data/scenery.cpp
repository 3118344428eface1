// The base layer and the four mission backgrounds, 800 x 600 each. The
// backgrounds scroll down and wrap, so everything on them is periodic in y:
// noise with whole lattice periods, and objects drawn wrapped around.

#include "noise.h"
#include "pictures.h"
#include "prng.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

constexpr int k_w = 800, k_h = 600;

// Height-field lighting: the slope toward the light brightens.
float relief(const Fractal &f, float x, float y, float depth)
{
    float e = 1.5f;
    float dx = f.at(x + e, y, k_w, k_h) - f.at(x - e, y, k_w, k_h);
    float dy = f.at(x, y + e, k_w, k_h) - f.at(x, y - e, k_w, k_h);
    return std::clamp(0.5f - (dx + dy) * depth, 0.0f, 1.0f);
}

void star(Canvas &c, float x, float y, float r, Rgb colour, bool flare)
{
    c.soft_disc(x, y, r * 2.5f, scale(colour, 0.25f), 0.5f, r * 2);
    c.soft_disc(x, y, r, colour, 1, 0.8f);
    if (flare) {
        c.line(x - r * 5, y, x + r * 5, y, 0.6f, scale(colour, 0.7f), 0.6f);
        c.line(x, y - r * 5, x, y + r * 5, 0.6f, scale(colour, 0.7f), 0.6f);
    }
}

// A distant ringed gas giant, lit from the left like everything else.
void gas_giant(Canvas &c, float cx, float cy, float r)
{
    Fractal bands(0x6A5, 2, 8, 4, 0.5f);
    const float tilt = -0.35f;  // the ring plane, as a slope across the picture
    auto ring_at = [&](float dx, float dy) {
        // Distance in the ring plane, seen at a slant: an ellipse.
        float u = dx * std::cos(tilt) + dy * std::sin(tilt), v = -dx * std::sin(tilt) + dy * std::cos(tilt);
        float d = std::hypot(u, v * 4.2f) / r;
        return std::pair<float, float>(d, v);
    };
    auto ring_colour = [](float d) {
        float a = smoothstep(1.35f, 1.45f, d) * (1 - smoothstep(1.95f, 2.1f, d));
        a *= 0.55f + 0.45f * std::sin(d * 40.0f) * std::sin(d * 13.0f);
        return a * (d > 1.62f && d < 1.68f ? 0.2f : 1.0f);  // a gap in the rings
    };
    for (int y = int(cy - 2.2f * r); y <= int(cy + 2.2f * r); y++)
        for (int x = int(cx - 2.2f * r); x <= int(cx + 2.2f * r); x++) {
            float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            auto [d, v] = ring_at(dx, dy);
            float dist = std::hypot(dx, dy) / r;
            bool far_ring = v < 0;  // behind the planet
            float ring = ring_colour(d);
            if (far_ring && ring > 0)
                c.blend(x, y, rgb8(150, 130, 110), ring * 0.6f);
            if (dist < 1) {
                float nz = std::sqrt(1 - dist * dist);
                float lit = std::max(0.0f, (-dx / r) * 0.75f + nz * 0.45f - (dy / r) * 0.2f);
                float band = bands.at(dx + 400, dy * 3 + 300, 800, 600);
                Rgb p = mix(rgb8(100, 130, 150), rgb8(215, 170, 110), smoothstep(0.3f, 0.7f, band));
                p = scale(p, 0.05f + 0.95f * lit);
                c.blend(x, y, p, clamp01((1 - dist) * r));
            } else if (dist < 1.08f) {
                // Thin atmosphere glow on the lit limb.
                float lit = std::max(0.0f, -dx / (r * dist));
                c.blend(x, y, rgb8(140, 190, 220), (1.08f - dist) / 0.08f * lit * 0.5f);
            }
            if (!far_ring && ring > 0)
                c.blend(x, y, rgb8(170, 150, 125), ring * 0.75f);
        }
}

}  // namespace

Canvas deep_space()
{
    Canvas c(k_w, k_h);
    Fractal cloud(0xDEE9, 4, 3, 6, 0.55f);
    Fractal tint(0x7171, 2, 2, 3, 0.5f);
    Fractal dust(0xD057, 8, 6, 4, 0.6f);
    for (int y = 0; y < k_h; y++)
        for (int x = 0; x < k_w; x++) {
            float n = cloud.at(x, y, k_w, k_h);
            float glow = smoothstep(0.45f, 0.8f, n);
            float hue = tint.at(x, y, k_w, k_h);
            float lanes = smoothstep(0.5f, 0.75f, dust.at(x, y, k_w, k_h));
            Rgb neb = mix(rgb8(70, 20, 110), rgb8(10, 90, 120), smoothstep(0.35f, 0.65f, hue));
            Rgb p = mix(rgb8(3, 4, 12), neb, glow * 0.75f * (1 - 0.6f * lanes));
            p = add(p, scale(rgb8(200, 120, 230), std::pow(glow, 4.0f) * 0.25f));
            c.set(x, y, p);
        }
    Prng prng(0x57A25);
    for (int i = 0; i < 900; i++) {
        float x = float(prng.range(0, k_w)), y = float(prng.range(0, k_h));
        float b = float(std::pow(prng.unit(), 3.0));
        Rgb colour = mix(rgb8(170, 190, 255), rgb8(255, 230, 200), float(prng.unit()));
        star(c, x, y, 0.45f + 1.1f * b, scale(colour, 0.45f + 0.55f * b), b > 0.85f);
    }
    gas_giant(c, 650, 120, 46);
    return c;
}

namespace {

// One rock: a lumpy sphere with bumps and craters, lit from the upper left.
Canvas asteroid(float r, Rgb tone, std::uint64_t seed)
{
    Prng prng(seed);
    Noise lumps(seed, 9, 1);
    Fractal bumps(seed ^ 0xB0B, 4, 4, 3, 0.55f);
    struct Crater {
        float x, y, r;
    };
    std::vector<Crater> craters;
    for (int k = 0; k < 1 + int(r / 10); k++)
        craters.push_back(
            {float(prng.range(-0.6, 0.6)) * r, float(prng.range(-0.6, 0.6)) * r, float(prng.range(0.12, 0.3)) * r});
    const int size = int(r * 2.7f) + 4;
    const float c0 = size / 2.0f;
    Canvas rock(size, size);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            float dx = x + 0.5f - c0, dy = y + 0.5f - c0;
            float a = std::atan2(dy, dx) / (2 * float(M_PI)) + 0.5f;
            float edge = r * (0.78f + 0.4f * lumps.at(a * 9, 0.5f));
            float d = std::hypot(dx, dy);
            if (d > edge)
                continue;
            float u = dx / edge, v = dy / edge;
            float nz = std::sqrt(std::max(0.05f, 1 - u * u - v * v));
            float bx = bumps.at(x + 1, y, size, size) - bumps.at(x - 1, y, size, size);
            float by = bumps.at(x, y + 1, size, size) - bumps.at(x, y - 1, size, size);
            float nx = u + bx * 3, ny = v + by * 3;
            for (const Crater &k : craters) {
                float cx = (dx - k.x) / k.r, cy = (dy - k.y) / k.r, cd = std::hypot(cx, cy);
                if (cd < 1) {
                    nx -= cx * 0.6f;  // the bowl's walls lean inward
                    ny -= cy * 0.6f;
                } else if (cd < 1.3f) {
                    nx += cx * 0.35f;
                    ny += cy * 0.35f;
                }
            }
            float len = std::sqrt(nx * nx + ny * ny + nz * nz);
            float lambert = std::max(0.0f, (-0.5f * nx - 0.6f * ny + 0.62f * nz) / len);
            float tint = 0.85f + 0.3f * bumps.at(x * 2.0f, y * 2.0f, size, size);
            Rgb p = scale(tone, (0.07f + 1.05f * lambert) * tint);
            rock.set(x, y, p, clamp01(edge - d + 0.5f));
        }
    rock.outline(0.5f);
    return rock;
}

}  // namespace

Canvas halden_belt()
{
    Canvas c(k_w, k_h);
    Prng prng(0xA57E);
    for (int i = 0; i < 60; i++) {
        float r = float(3 + 32 * std::pow(prng.unit(), 2.6));
        float cx = float(prng.range(0, k_w)), cy = float(prng.range(0, k_h));
        Rgb tone = mix(rgb8(132, 110, 92), rgb8(104, 106, 118), float(prng.unit()));
        if (prng.chance(0.15))
            tone = rgb8(150, 96, 70);  // iron-rich, rusty
        Canvas rock = asteroid(r, tone, prng.next());
        c.draw_wrapped(rock, int(cx) - rock.W() / 2, int(cy) - rock.H() / 2);
    }
    return c;
}

namespace {

// Metal lit from the upper left: a cylinder's brightness across its width.
float cylinder(float t)
{
    return 0.35f + 0.85f * std::max(0.0f, std::sin(t * float(M_PI)) * (1.2f - 0.7f * t));
}

// A pipe or module running down the picture, wrapped through the seam.
void vertical_tube(Canvas &c, float x0, float w, Rgb colour, bool windows)
{
    for (int y = 0; y < k_h; y++)
        for (int x = int(x0); x < int(x0 + w); x++) {
            float t = (x + 0.5f - x0) / w;
            Rgb p = scale(colour, cylinder(t));
            if (y % 50 < 3)
                p = scale(p, 0.55f);  // joints between the sections
            if (windows && y % 10 < 4 && std::fabs(t - 0.5f) < 0.25f && (y / 10) % 5 != 4 && ((x - int(x0)) % 6) < 3)
                p = rgb8(255, 214, 130);
            c.set(x, y, p);
        }
}

// A deck hung across part of the picture: plates, lamps, hazard stripes.
Canvas deck(float x0, float x1, float h, Prng &prng)
{
    Canvas d(k_w, int(h) + 1);
    const Rgb steel = rgb8(92, 100, 116), dark = rgb8(38, 42, 54), light = rgb8(160, 170, 186);
    for (int y = 0; y < int(h); y++)
        for (int x = int(x0); x < int(x1); x++) {
            float v = (y + 0.5f) / h;
            float shade = 1.15f - 0.5f * v;
            d.set(x, y, scale(steel, shade));
        }
    // Plates of slightly different tone.
    for (float px = x0; px < x1; px += 32) {
        float k = float(prng.range(0.8, 1.1));
        for (int y = 3; y < int(h) - 4; y++)
            for (int x = int(px) + 1; x < std::min(int(px + 31), int(x1)); x++)
                d.set(x, y, scale(d.colour(x, y), k));
        d.rect(px, 2, px + 1, h - 3, dark);
    }
    d.rect(x0, 0, x1, 2, light);
    d.rect(x0, h - 4, x1, h, dark);
    // Yellow and black stripes at the free end.
    bool free_right = x1 < k_w - 60;
    float sx = free_right ? x1 - 18 : x0;
    for (int y = 0; y < int(h); y++)
        for (int x = int(sx); x < int(sx + 18); x++)
            d.set(x, y, ((x + y) / 6) % 2 ? rgb8(40, 36, 30) : rgb8(230, 180, 40));
    for (float px = x0 + 24; px < x1 - 24; px += 48)
        d.soft_disc(px, h / 2, 2.6f, rgb8(255, 210, 110), 1, 1);
    return d;
}

// A docking ring: a hub with spokes and an outer rim, seen from above.
Canvas dock(float r)
{
    int size = int(2 * r) + 4;
    Canvas d(size, size);
    float c = size / 2.0f;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            float dx = x + 0.5f - c, dy = y + 0.5f - c, dist = std::hypot(dx, dy);
            float a = std::atan2(dy, dx);
            bool rim = dist > r * 0.82f && dist < r;
            bool hub = dist < r * 0.3f;
            bool spoke = dist < r && std::fabs(std::sin(a * 3)) < 0.08f * r / std::max(dist, 1.0f) * 3;
            if (!rim && !hub && !spoke)
                continue;
            // Light from the upper left over the ring's rounded section.
            float lit = 0.7f - 0.3f * (dx + dy) / (r * 1.4f);
            Rgb p = scale(rgb8(120, 128, 144), lit);
            if (rim && int((a + float(M_PI)) * 12) % 4 == 0)
                p = scale(p, 0.6f);
            if (hub && dist < r * 0.12f)
                p = rgb8(255, 190, 90);
            d.set(x, y, p);
        }
    d.outline(0.45f);
    return d;
}

}  // namespace

Canvas kessra_station()
{
    Canvas c(k_w, k_h);
    const Rgb steel = rgb8(88, 96, 112), dark = rgb8(40, 44, 56), light = rgb8(150, 160, 175);
    // Two trusses that run the whole length, tied by cross beams.
    for (float gx : {24.0f, 736.0f}) {
        c.rect(gx, 0, gx + 6, k_h, light);
        c.rect(gx + 34, 0, gx + 40, k_h, steel);
        // One period beyond each end, so the pattern runs through the seam.
        for (int y = -40; y < k_h + 40; y += 40) {
            c.line(gx + 3, float(y), gx + 37, float(y + 40), 3, steel);
            c.line(gx + 37, float(y), gx + 3, float(y + 40), 3, dark);
            c.rect(gx, float(y), gx + 40, float(y + 4), light);
            c.soft_disc(gx + 3, float(y + 20), 1.8f, rgb8(255, 80, 60), 1, 1);
        }
    }
    // Pipes and a habitat module alongside the left truss.
    vertical_tube(c, 70, 26, rgb8(150, 140, 120), true);
    vertical_tube(c, 100, 8, rgb8(120, 128, 140), false);
    vertical_tube(c, 700, 10, rgb8(120, 128, 140), false);
    vertical_tube(c, 714, 6, rgb8(160, 80, 60), false);
    // Decks hung between the trusses.
    Prng prng(0x57A7);
    for (int i = 0; i < 5; i++) {
        float y = i * 120.0f + float(prng.range(0, 30));
        bool left = i % 2 == 0;
        float x0 = left ? 30 : float(prng.range(420, 520)), x1 = left ? float(prng.range(230, 330)) : 770;
        float h = float(prng.range(34, 50));
        c.draw_wrapped(deck(x0, x1, h, prng), 0, int(y));
    }
    Canvas ring = dock(64);
    c.draw_wrapped(ring, 560 - ring.W() / 2, 330 - ring.H() / 2);
    return c;
}

Canvas crust_of_vendra()
{
    Canvas c(k_w, k_h);
    Fractal height(0x7E4D, 4, 3, 6, 0.52f);
    Fractal colour(0xC010, 6, 4, 3, 0.5f);
    Fractal grit(0x6217, 32, 24, 2, 0.5f);
    const float shore = 0.5f;
    // Terraces: the height in steps, so the crust breaks into ledges.
    auto terrace = [&](float x, float y) {
        float h = height.at(x, y, k_w, k_h);
        float steps = (h - shore) * 14;
        float f = steps - std::floor(steps);
        return std::floor(steps) + smoothstep(0.7f, 1.0f, f);
    };
    for (int y = 0; y < k_h; y++)
        for (int x = 0; x < k_w; x++) {
            float h = height.at(x, y, k_w, k_h);
            if (h < shore)
                continue;  // a chasm: the deep sky below shows through
            float e = 1.5f;
            float dx = terrace(x + e, y) - terrace(x - e, y), dy = terrace(x, y + e) - terrace(x, y - e);
            float ledge = std::clamp(0.5f - (dx + dy) * 0.9f, 0.0f, 1.0f);
            float lit = relief(height, float(x), float(y), 12);
            // Cliffs drop dark toward the chasm's edge.
            float rim = smoothstep(shore, shore + 0.05f, h);
            Rgb ground = mix(rgb8(112, 66, 44), rgb8(170, 140, 96), colour.at(x, y, k_w, k_h));
            ground = mix(ground, rgb8(90, 100, 110), smoothstep(0.62f, 0.8f, h) * 0.5f);
            float g = 0.85f + 0.3f * grit.at(x, y, k_w, k_h);
            Rgb p = scale(ground, (0.3f + 0.55f * lit + 0.45f * ledge) * (0.35f + 0.65f * rim) * g);
            c.set(x, y, p);
        }
    // Craters, wrapped through the seam, on the rock only.
    Prng prng(0xC8A7);
    for (int i = 0; i < 18; i++) {
        float cx = float(prng.range(0, k_w)), cy = float(prng.range(0, k_h)), r = float(prng.range(5, 22));
        for (int y = int(cy - r - 2); y <= int(cy + r + 2); y++)
            for (int x = int(cx - r - 2); x <= int(cx + r + 2); x++) {
                int wy = (y % k_h + k_h) % k_h;
                if (!c.inside(x, wy) || c.alpha(x, wy) < 0.5f)
                    continue;
                float dx = (x + 0.5f - cx) / r, dy = (y + 0.5f - cy) / r;
                float d = std::hypot(dx, dy);
                if (d > 1.15f)
                    continue;
                // Bowl: shadowed toward the light, lit on the far wall; a bright rim.
                float k = d < 1 ? 0.75f + 0.45f * (dx + dy) * 0.7f : 1.0f + 0.35f * smoothstep(1.15f, 1.0f, d);
                c.set(x, wy, scale(c.colour(x, wy), k));
            }
    }
    c.outline(0.5f, true);
    return c;
}

Canvas clouds_of_tarrun()
{
    Canvas c(k_w, k_h);
    Fractal cloud(0x7A22, 5, 4, 6, 0.5f);
    // The same clouds without the fine octaves: big billows for the light.
    Fractal billows(0x7A22, 5, 4, 3, 0.5f);
    Fractal warp(0x3A9F, 3, 3, 2, 0.5f);
    Fractal hue(0x4E11, 2, 2, 2, 0.5f);
    auto density = [&](const Fractal &f, float x, float y) {
        float wx = (warp.at(x, y, k_w, k_h) - 0.5f) * 70;
        float wy = (warp.at(x + 400, y + 300, k_w, k_h) - 0.5f) * 70;
        return f.at(x + wx, y + wy, k_w, k_h);
    };
    const float edge = 0.5f;
    std::vector<float> d(static_cast<size_t>(k_w) * k_h), soft(d.size());
    for (int y = 0; y < k_h; y++)
        for (int x = 0; x < k_w; x++) {
            d[static_cast<size_t>(y) * k_w + x] = density(cloud, float(x), float(y));
            soft[static_cast<size_t>(y) * k_w + x] = density(billows, float(x), float(y));
        }
    auto wrap = [&](const std::vector<float> &v, int x, int y) {
        x = (x % k_w + k_w) % k_w;
        y = (y % k_h + k_h) % k_h;
        return v[static_cast<size_t>(y) * k_w + x];
    };
    auto at = [&](int x, int y) { return wrap(d, x, y); };
    auto at_soft = [&](int x, int y) { return wrap(soft, x, y); };
    for (int y = 0; y < k_h; y++)
        for (int x = 0; x < k_w; x++) {
            float n = at(x, y);
            if (n < edge)
                continue;
            // Billows lit from the upper left: compare with the density a
            // few pixels toward the light.
            float here = at_soft(x, y);
            float lit = std::clamp(0.5f + (here - at_soft(x - 6, y - 8)) * 16 + (n - at(x - 2, y - 2)) * 5, 0.0f, 1.0f);
            float thick = smoothstep(edge, edge + 0.2f, n);
            Rgb shadow = mix(rgb8(80, 40, 64), rgb8(58, 46, 100), hue.at(x, y, k_w, k_h));
            Rgb body = mix(rgb8(214, 128, 78), rgb8(240, 204, 158), hue.at(x + 200, y, k_w, k_h));
            Rgb p = mix(shadow, body, lit);
            p = scale(p, 0.55f + 0.4f * thick);
            p = add(p, scale(rgb8(255, 236, 200), std::pow(lit, 4.0f) * thick * 0.3f));
            c.set(x, y, p);
        }
    c.outline(0.45f, true);
    return c;
}
