#pragma once
// The builder's own random source: every picture and tune seeds its own
// generator, so the data comes out byte for byte the same on every build.

#include <cstdint>

class Prng {
public:
    explicit Prng(std::uint64_t seed) : state(seed) {}

    // splitmix64: small, fast and good enough for art.
    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double lo, double hi) { return lo + (hi - lo) * unit(); }
    bool chance(double p) { return unit() < p; }

private:
    std::uint64_t state;
};
