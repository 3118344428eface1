// Shots, the fireball and the hit spark: light painted over nothing, so
// every pixel that is not part of the effect stays transparent.

#include "kel_data_layout.h"
#include "noise.h"
#include "pictures.h"
#include "prng.h"

#include <algorithm>
#include <cmath>

namespace {

// A glowing capsule along the vertical axis: hot core, coloured rim.
void bolt(Canvas &c, float cx, float top, float bottom, float radius, Rgb core, Rgb rim)
{
    for (int y = 0; y < c.H(); y++)
        for (int x = 0; x < c.W(); x++) {
            float fx = x + 0.5f, fy = y + 0.5f;
            float ny = std::clamp(fy, top + radius, bottom - radius);
            float d = std::hypot(fx - cx, fy - ny) / radius;
            if (d > 1.15f)
                continue;
            float cover = clamp01((1.15f - d) * 3);
            c.blend(x, y, mix(core, rim, smoothstep(0.15f, 0.95f, d)), cover);
        }
}

}  // namespace

Canvas laser_bolt()
{
    Canvas c(5, 16);
    bolt(c, 2.5f, 0, 16, 2.3f, rgb(1, 1, 0.85f), rgb8(255, 170, 20));
    c.outline(0.35f);  // a darker rim keeps the shot visible over light clouds
    return c;
}

Canvas ion_lance()
{
    Canvas c(5, 20);
    bolt(c, 2.5f, 4, 20, 1.9f, rgb(0.9f, 1, 1), rgb8(20, 170, 255));
    // A diamond head that leads the lance.
    c.polygon({{2.5f, 0}, {5, 5}, {2.5f, 8}, {0, 5}}, rgb8(200, 250, 255));
    c.polygon({{2.5f, 1.5f}, {3.6f, 5}, {2.5f, 6.5f}, {1.4f, 5}}, rgb(1, 1, 1));
    c.outline(0.35f);
    return c;
}

Canvas plasma_burst()
{
    Canvas c(9, 13);
    // A round head with a short tail behind it (the shot flies upward).
    bolt(c, 4.5f, 6, 13, 2.0f, rgb8(120, 255, 120), rgb8(20, 140, 40));
    c.soft_disc(4.5f, 4.5f, 4.4f, rgb8(40, 200, 60), 1, 1);
    c.soft_disc(4.5f, 4.2f, 3.0f, rgb8(170, 255, 150), 1, 1);
    c.soft_disc(4.0f, 3.6f, 1.5f, rgb(1, 1, 0.95f), 1, 1);
    c.outline(0.35f);
    return c;
}

Canvas enemy_shot()
{
    Canvas c(8, 12);
    // Falls downward: a tail above a hot red head.
    bolt(c, 4, 0, 7, 1.6f, rgb8(255, 180, 120), rgb8(170, 20, 10));
    c.soft_disc(4, 8, 3.9f, rgb8(200, 30, 20), 1, 1);
    c.soft_disc(4, 8.2f, 2.6f, rgb8(255, 120, 60), 1, 1);
    c.soft_disc(4, 8.4f, 1.3f, rgb8(255, 240, 200), 1, 1);
    c.outline(0.35f);
    return c;
}

namespace {

// Temperature 1 white hot, 0 cold smoke.
Rgb flame(float t)
{
    const Rgb ramp[] = {rgb8(40, 34, 32),   rgb8(110, 40, 20),   rgb8(210, 70, 15),
                        rgb8(250, 150, 30), rgb8(255, 225, 110), rgb8(255, 255, 235)};
    t = clamp01(t) * 5;
    int i = std::min(4, static_cast<int>(t));
    return mix(ramp[i], ramp[i + 1], t - i);
}

constexpr int k_fireball_size = 60;

}  // namespace

Canvas fireball(int frame)
{
    Canvas c(k_fireball_size, k_fireball_size);
    const float t = frame / float(exp_file::fireball_frames - 1);  // 0 .. 1 over the life
    const float centre = k_fireball_size / 2.0f;
    const float radius = 7 + 22 * std::sqrt(t);
    // The same turbulence in every frame, stretched as the ball grows, and
    // a second pattern that eats holes into the cooling smoke.
    static const Fractal turbulence(0xF1EB, 5, 5, 5, 0.6f);
    static const Fractal holes(0x401E, 4, 4, 3, 0.5f);
    const float heat = 1.05f - 0.95f * t;
    for (int y = 0; y < c.H(); y++)
        for (int x = 0; x < c.W(); x++) {
            float dx = x + 0.5f - centre, dy = y + 0.5f - centre;
            float d = std::hypot(dx, dy) / radius;
            float stretch = 0.5f + 0.5f * t;
            float n = turbulence.at(dx / stretch + 64, dy / stretch + 64, 128, 128);
            float density = 1.0f - d + (n - 0.5f) * 1.2f;
            float gap = holes.at(dx / stretch + 64, dy / stretch + 64, 128, 128);
            float dissolve = 0.55f * t * t + (t > 0.45f ? (t - 0.45f) * 0.9f * (1 - gap) : 0);
            if (density <= dissolve)
                continue;
            float cover = clamp01((density - dissolve) * 10);
            float temp = heat * (0.35f + 0.9f * density + (n - 0.5f) * 0.5f) - 0.1f * d;
            Rgb p = flame(temp);
            // Cooling smoke takes a grey tint from the turbulence.
            p = mix(p, scale(rgb8(70, 62, 58), 0.6f + 0.8f * n), smoothstep(0.55f, 1.0f, t) * (1 - clamp01(temp)));
            c.blend(x, y, p, cover);
        }
    // Sparks thrown out in the first half of the life.
    Prng prng(0xE4B1);
    for (int i = 0; i < 14; i++) {
        float angle = static_cast<float>(prng.range(0, 2 * M_PI));
        float speed = static_cast<float>(prng.range(0.7, 1.15));
        if (t > 0.65f)
            continue;
        float r = radius * speed * (1.0f + 0.35f * t);
        float px = centre + std::cos(angle) * r, py = centre + std::sin(angle) * r;
        c.soft_disc(px, py, 1.1f, flame(0.95f - t), 1, 0.8f);
    }
    return c;
}

Canvas hit_spark()
{
    Canvas c(30, 30);
    const float centre = 15;
    // A star of thin rays around a white-hot point.
    Prng prng(0x5BA4);
    for (int i = 0; i < 8; i++) {
        float angle = i * static_cast<float>(M_PI) / 4 + static_cast<float>(prng.range(-0.2, 0.2));
        float len = (i % 2 ? 8.0f : 13.0f) * static_cast<float>(prng.range(0.85, 1.0));
        c.line(centre, centre, centre + std::cos(angle) * len, centre + std::sin(angle) * len, i % 2 ? 1.4f : 2.0f,
               rgb8(255, 200, 90));
    }
    c.soft_disc(centre, centre, 5.5f, rgb8(255, 170, 60), 1, 1.5f);
    c.soft_disc(centre, centre, 3.5f, rgb8(255, 240, 190), 1, 1);
    c.soft_disc(centre, centre, 1.8f, rgb(1, 1, 1), 1, 1);
    return c;
}
