/*
 * Periodic value noise: each Noise fills a period_x by period_y lattice from its own Prng and
 * blends the four nodes around a point. Fractal stacks Noise layers whose lattices double with
 * each octave, then averages them by amplitude.
 */
#include "noise.h"

#include "prng.h"

#include <cmath>

Noise::Noise(std::uint64_t seed, int period_x, int period_y)
    : px(period_x), py(period_y), values(static_cast<size_t>(period_x) * period_y)
{
    Prng prng(seed);
    for (float &v : values)
        v = static_cast<float>(prng.unit());
}

float Noise::node(int i, int j) const
{
    // The double modulo also wraps negative indices, so with px = 9, i = -1 gives 8 and the
    // lattice repeats both ways.
    i = ((i % px) + px) % px;
    j = ((j % py) + py) % py;
    return values[static_cast<size_t>(j) * px + i];
}

float Noise::at(float x, float y) const
{
    float fx = std::floor(x), fy = std::floor(y);
    int i = static_cast<int>(fx), j = static_cast<int>(fy);
    float tx = x - fx, ty = y - fy;
    // Quintic fade: no visible lattice creases.
    tx = tx * tx * tx * (tx * (tx * 6 - 15) + 10);
    ty = ty * ty * ty * (ty * (ty * 6 - 15) + 10);
    float a = node(i, j) + (node(i + 1, j) - node(i, j)) * tx;
    float b = node(i, j + 1) + (node(i + 1, j + 1) - node(i, j + 1)) * tx;
    return a + (b - a) * ty;
}

Fractal::Fractal(std::uint64_t seed, int base_cells_x, int base_cells_y, int octaves, float persistence_)
    : persistence(persistence_)
{
    for (int o = 0; o < octaves; o++) {
        // Octave o has base << o cells, so base 4 with three octaves gives 4, 8 and 16.
        int cx = base_cells_x << o, cy = base_cells_y << o;
        layers.emplace_back(seed * 7919 + static_cast<std::uint64_t>(o) * 104729, cx, cy);
        cells_x.push_back(cx);
        cells_y.push_back(cy);
    }
}

float Fractal::at(float u, float v, float w, float h) const
{
    float sum = 0, weight = 0, amp = 1;
    for (size_t o = 0; o < layers.size(); o++) {
        // u / w maps the picture onto each lattice's whole period, so every octave wraps at the
        // picture's edge. Amplitudes 1, 0.5 and 0.25 sum to a weight of 1.75, and dividing by it
        // keeps the result a weighted mean of values in [0, 1].
        sum += amp * layers[o].at(u / w * cells_x[o], v / h * cells_y[o]);
        weight += amp;
        amp *= persistence;
    }
    return sum / weight;
}
