#pragma once
// Smooth value noise that repeats with a whole number of lattice cells, so
// a picture built from it tiles: the row after the last is the first again.

#include <cstdint>
#include <vector>

class Noise {
public:
    // A lattice of period_x x period_y cells, filled from the seed.
    Noise(std::uint64_t seed, int period_x, int period_y);

    // x and y in cells; the result lies in [0, 1] and repeats every period.
    float at(float x, float y) const;

private:
    float node(int i, int j) const;

    int px, py;
    std::vector<float> values;
};

// Fractal sum of octaves over a picture of w x h pixels, periodic in both
// directions: u in [0, w), v in [0, h). base_cells is the lattice of the
// first octave, doubled for each further octave. Result in about [0, 1].
class Fractal {
public:
    Fractal(std::uint64_t seed, int base_cells_x, int base_cells_y, int octaves, float persistence = 0.5f);
    float at(float u, float v, float w, float h) const;

private:
    std::vector<Noise> layers;
    std::vector<int> cells_x, cells_y;
    float persistence;
};
