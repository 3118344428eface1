// The mask test against reading both source bitmaps pixel by pixel, for two
// 100 x 100 sprites: overlapping in set pixels, overlapping only in their
// rectangles (the whole shared area is scanned), and apart.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "kits_headless.h"
#include "pmask.h"

namespace {

constexpr int side = 100;

// A ring: solid outside a hole, empty in the corners and the middle, so
// that a hit is found part-way through the shared rows.
BITMAP *ring() {
    BITMAP *b = create_bitmap(side, side);
    clear_to_color(b, bitmap_mask_color(b));
    circlefill(b, side / 2, side / 2, side / 2 - 1, makecol(40, 200, 90));
    circlefill(b, side / 2, side / 2, side / 4, bitmap_mask_color(b));
    return b;
}

bool per_pixel(BITMAP *a, BITMAP *b, int ax, int ay, int bx, int by) {
    const int left = std::max(ax, bx), right = std::min(ax + a->w, bx + b->w);
    const int top = std::max(ay, by), bottom = std::min(ay + a->h, by + b->h);
    const int empty_a = bitmap_mask_color(a), empty_b = bitmap_mask_color(b);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (getpixel(a, x - ax, y - ay) != empty_a && getpixel(b, x - bx, y - by) != empty_b) return true;
    return false;
}

struct Pair {
    BITMAP *a, *b;
    PMASK *ma, *mb;
    Pair() {
        start_headless_allegro();
        a = ring();
        b = ring();
        ma = create_allegro_pmask(a);
        mb = create_allegro_pmask(b);
    }
};

Pair &pair() {
    static Pair p;
    return p;
}

// b's top-left corner relative to a's, per case.
constexpr int overlapping = 60;   // the rings cross
constexpr int corners_only = 86;  // only the empty corners share pixels
constexpr int apart = 150;

void BM_Mask(benchmark::State &state) {
    Pair &p = pair();
    const int d = int(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(check_pmask_collision(p.ma, p.mb, 300, 200, 300 + d, 200 + d));
    state.SetLabel(check_pmask_collision(p.ma, p.mb, 0, 0, d, d) ? "hit" : "miss");
}

void BM_PerPixelReference(benchmark::State &state) {
    Pair &p = pair();
    const int d = int(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(per_pixel(p.a, p.b, 300, 200, 300 + d, 200 + d));
    state.SetLabel(per_pixel(p.a, p.b, 0, 0, d, d) ? "hit" : "miss");
}

BENCHMARK(BM_Mask)->Arg(overlapping)->Arg(corners_only)->Arg(apart);
BENCHMARK(BM_PerPixelReference)->Arg(overlapping)->Arg(corners_only)->Arg(apart);

}  // namespace
