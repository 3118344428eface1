// The mask kit against a per-pixel reference read with getpixel from the
// source bitmaps: random shapes, sizes and placements must always agree.
#include "pmask.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

class Headless : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, atexit), 0);
        set_color_depth(16);
        install_pmask();
    }
};
const auto *const headless = ::testing::AddGlobalTestEnvironment(new Headless);

// A bitmap with its mask and its set pixels as getpixel reads them.
struct Shape {
    BITMAP *bmp = nullptr;
    PMASK *mask = nullptr;
    std::vector<bool> solid;

    explicit Shape(BITMAP *b) : bmp(b), mask(create_allegro_pmask(b))
    {
        for (int y = 0; y < b->h; ++y)
            for (int x = 0; x < b->w; ++x)
                solid.push_back(getpixel(b, x, y) != bitmap_mask_color(b));
    }
    ~Shape()
    {
        destroy_pmask(mask);
        destroy_bitmap(bmp);
    }
    Shape(const Shape &) = delete;
    Shape &operator=(const Shape &) = delete;
    bool at(int x, int y) const { return solid[y * bmp->w + x]; }
};

bool reference_collision(const Shape &a, const Shape &b, int ax, int ay, int bx, int by)
{
    const int left = std::max(ax, bx), right = std::min(ax + a.bmp->w, bx + b.bmp->w);
    const int top = std::max(ay, by), bottom = std::min(ay + a.bmp->h, by + b.bmp->h);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (a.at(x - ax, y - ay) && b.at(x - bx, y - by))
                return true;
    return false;
}

// Random pictures, from empty through scattered dots and blobs to solid.
BITMAP *random_picture(std::mt19937 &rng, int w, int h)
{
    BITMAP *b = create_bitmap(w, h);
    clear_to_color(b, bitmap_mask_color(b));
    auto pick = [&rng](int n) { return int(rng() % unsigned(n)); };
    const int ink = makecol(1 + pick(255), pick(256), pick(256));
    switch (pick(6)) {
    case 0: break;  // empty
    case 1: putpixel(b, pick(w), pick(h), ink); break;
    case 2:
        for (int i = pick(8); i >= 0; --i)
            putpixel(b, pick(w), pick(h), ink);
        break;
    case 3:
        for (int i = pick(4); i >= 0; --i)
            circlefill(b, pick(w), pick(h), 1 + pick(20), ink);
        break;
    case 4:
        for (int i = w * h / (1 + pick(20)); i > 0; --i)
            putpixel(b, pick(w), pick(h), ink);
        break;
    case 5: clear_to_color(b, ink); break;
    }
    return b;
}

int random_side(std::mt19937 &rng)
{
    static const int word_edges[] = {1, 63, 64, 65, 127, 128, 129, 191, 192, 193, 200};
    if (rng() % 4 == 0)
        return word_edges[rng() % std::size(word_edges)];
    return 1 + int(rng() % 200);
}

TEST(Pmask, AgreesWithThePixelReference)
{
    std::mt19937 rng(20261215);
    int hits = 0, misses = 0, rounds = 0;
    for (; rounds < 400; ++rounds) {
        std::vector<std::unique_ptr<Shape>> shapes;
        for (int i = 0; i < 6; ++i)
            shapes.push_back(std::make_unique<Shape>(random_picture(rng, random_side(rng), random_side(rng))));
        for (const auto &a : shapes)
            for (const auto &b : shapes)
                for (int k = 0; k < 3; ++k) {
                    ASSERT_NE(a->mask, nullptr);
                    // b near a: overlapping, touching or just apart; both moved by a common
                    // offset that is often negative.
                    const int base_x = int(rng() % 2001) - 1000, base_y = int(rng() % 2001) - 1000;
                    const int ax = base_x, ay = base_y;
                    const int bx = ax - b->bmp->w - 1 + int(rng() % unsigned(a->bmp->w + b->bmp->w + 2));
                    const int by = ay - b->bmp->h - 1 + int(rng() % unsigned(a->bmp->h + b->bmp->h + 2));
                    const bool expected = reference_collision(*a, *b, ax, ay, bx, by);
                    const bool got = check_pmask_collision(a->mask, b->mask, ax, ay, bx, by) != 0;
                    ASSERT_EQ(got, expected) << "a " << a->bmp->w << "x" << a->bmp->h << " at " << ax << "," << ay
                                             << "; b " << b->bmp->w << "x" << b->bmp->h << " at " << bx << "," << by;
                    (expected ? hits : misses)++;
                }
    }
    // Both answers must be common, or the comparison proves little.
    const int tests = hits + misses;
    EXPECT_GT(hits, tests / 10);
    EXPECT_GT(misses, tests / 10);
}

PMASK *solid_mask(int w, int h)
{
    BITMAP *b = create_bitmap(w, h);
    clear_to_color(b, makecol(255, 255, 255));
    PMASK *m = create_allegro_pmask(b);
    destroy_bitmap(b);
    return m;
}

struct Placement {
    int bx, by;
    bool collide;
};

TEST(Pmask, SolidRectanglesCollideOnlyWhenTheyShareAPixel)
{
    // a: 10 x 6 at (0, 0); b: 7 x 5.
    PMASK *ma = solid_mask(10, 6), *mb = solid_mask(7, 5);
    const Placement cases[] = {
        {10, 0, false},  {9, 0, true},   {-7, 0, false},  {-6, 0, true},  {0, 6, false},
        {0, 5, true},    {0, -5, false}, {0, -4, true},   {10, 6, false}, {9, 5, true},
        {-7, -5, false}, {-6, -4, true}, {40, 40, false}, {2, 1, true},
    };
    for (const Placement &p : cases) {
        SCOPED_TRACE(std::to_string(p.bx) + ", " + std::to_string(p.by));
        EXPECT_EQ(check_pmask_collision(ma, mb, 0, 0, p.bx, p.by) != 0, p.collide);
        EXPECT_EQ(check_pmask_collision(mb, ma, p.bx, p.by, 0, 0) != 0, p.collide);
        EXPECT_EQ(check_pmask_collision(ma, mb, -5000, 300, p.bx - 5000, p.by + 300) != 0, p.collide);
    }
    destroy_pmask(ma);
    destroy_pmask(mb);
}

TEST(Pmask, MaskColourIsEmptyAtEveryDepth)
{
    // A 1 x 1 solid probe reads the mask back pixel by pixel.
    PMASK *probe = solid_mask(1, 1);
    for (int depth : {8, 15, 16, 24, 32}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        BITMAP *b = create_bitmap_ex(depth, 70, 3);
        clear_to_color(b, bitmap_mask_color(b));
        for (int x = 0; x < 70; x += 3)
            putpixel(b, x, x % 3 == 0 ? 1 : 2, depth == 8 ? 9 : makecol_depth(depth, 255, 0, 200));
        putpixel(b, 69, 0, depth == 8 ? 1 : makecol_depth(depth, 0, 0, 0));
        PMASK *m = create_allegro_pmask(b);
        ASSERT_NE(m, nullptr);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 70; ++x)
                EXPECT_EQ(check_pmask_collision(m, probe, 0, 0, x, y) != 0, getpixel(b, x, y) != bitmap_mask_color(b))
                    << x << ", " << y;
        destroy_pmask(m);
        destroy_bitmap(b);
    }
    destroy_pmask(probe);
}

TEST(Pmask, SidesUpTo32767Pixels)
{
    BITMAP *wide = create_bitmap(32767, 1), *too_wide = create_bitmap(32768, 1), *too_high = create_bitmap(1, 32768);
    ASSERT_TRUE(wide && too_wide && too_high);
    EXPECT_EQ(create_allegro_pmask(too_wide), nullptr);
    EXPECT_EQ(create_allegro_pmask(too_high), nullptr);
    EXPECT_EQ(create_allegro_pmask(nullptr), nullptr);

    clear_to_color(wide, bitmap_mask_color(wide));
    putpixel(wide, 32766, 0, makecol(0, 0, 255));
    PMASK *m = create_allegro_pmask(wide);
    ASSERT_NE(m, nullptr);
    PMASK *probe = solid_mask(1, 1);
    EXPECT_TRUE(check_pmask_collision(m, probe, -100, 7, 32666, 7));
    EXPECT_FALSE(check_pmask_collision(m, probe, -100, 7, 32665, 7));
    EXPECT_FALSE(check_pmask_collision(probe, m, 32667, 7, -100, 7));
    destroy_pmask(probe);
    destroy_pmask(m);
    destroy_pmask(nullptr);
    destroy_bitmap(wide);
    destroy_bitmap(too_wide);
    destroy_bitmap(too_high);
}

}  // namespace
