#include "pmask.h"

#include <allegro.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace {

using Word = std::uint64_t;
constexpr int word_bits = 64;
constexpr int max_side = 32767;

int words_for(int columns)
{
    return (columns + word_bits - 1) / word_bits;
}

}  // namespace

// Pixel x of a row is bit x % 64 of the row's word x / 64. Every row carries
// one more word than its pixels need, always clear, so that a read shifted
// across a word boundary may look one word past the last without a test.
struct PMASK {
    int w = 0;
    int h = 0;
    int stride = 0;  // words per row, the clear one included
    std::vector<Word> bits;

    PMASK(int width, int height)
        : w(width), h(height), stride(words_for(width) + 1), bits(std::size_t(stride) * height, 0)
    {
    }

    Word *row(int y) { return bits.data() + std::size_t(y) * stride; }
    const Word *row(int y) const { return bits.data() + std::size_t(y) * stride; }
};

void install_pmask(void) {}

PMASK *create_allegro_pmask(BITMAP *bmp)
{
    if (!bmp || bmp->w > max_side || bmp->h > max_side)
        return nullptr;
    PMASK *mask = nullptr;
    try {
        mask = new PMASK(bmp->w, bmp->h);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    const int empty = bitmap_mask_color(bmp);
    for (int y = 0; y < bmp->h; ++y) {
        Word *row = mask->row(y);
        for (int x = 0; x < bmp->w; ++x)
            if (getpixel(bmp, x, y) != empty)
                row[x / word_bits] |= Word(1) << (x % word_bits);
    }
    return mask;
}

void destroy_pmask(PMASK *mask)
{
    delete mask;
}

int check_pmask_collision(const PMASK *a, const PMASK *b, int ax, int ay, int bx, int by)
{
    // Work from the mask that starts further left, so b's column 0 is the
    // first shared column and a is read at a non-negative offset.
    if (ax > bx) {
        std::swap(a, b);
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    const long long dx = (long long)bx - ax;
    const long long top = std::max(ay, by);
    const long long bottom = std::min((long long)ay + a->h, (long long)by + b->h);
    if (dx >= a->w || top >= bottom)
        return 0;

    const int shared_words = words_for((int)std::min<long long>(b->w, a->w - dx));
    const int first = (int)(dx / word_bits);
    const int shift = (int)(dx % word_bits);
    for (long long y = top; y < bottom; ++y) {
        const Word *from_a = a->row((int)(y - ay)) + first;
        const Word *from_b = b->row((int)(y - by));
        for (int k = 0; k < shared_words; ++k) {
            const Word under_b = shift ? (from_a[k] >> shift) | (from_a[k + 1] << (word_bits - shift)) : from_a[k];
            if (under_b & from_b[k])
                return 1;
        }
    }
    return 0;
}
