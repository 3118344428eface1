#pragma once
// PMASK: one-bit pixel masks of Allegro bitmaps and a fast overlap test.
//
// A mask is as wide and as high as its bitmap; a bit is set where the pixel
// differs from the bitmap's mask colour (bitmap_mask_color: magenta in the
// 15 to 32-bit depths, 0 in 8-bit). Two masks, each placed with its top-left
// corner at a position, collide when some set bit of one lies on a set bit
// of the other; rectangles that only touch or lie apart never do.
//
// A mask is a snapshot: drawing on the bitmap afterwards does not change it,
// and the bitmap may be destroyed while the mask lives on. The test reads
// both masks and changes nothing; its cost is one rectangle comparison for
// masks that lie apart and, for overlapping ones, one 64-bit AND per 64
// columns of each shared row, ending at the first shared set bit.

struct BITMAP;
struct PMASK;

// C linkage, as a C library's header gives it: callers, and a linker that
// wraps a function, name each one by its plain name.
#ifdef __cplusplus
extern "C" {
#endif

// Nothing needs preparing; kept so that callers can start the kit as usual.
void install_pmask(void);

// Null when memory runs out, the bitmap is null or a side exceeds 32767 pixels.
PMASK *create_allegro_pmask(BITMAP *bmp);
void destroy_pmask(PMASK *mask);  // null is allowed

// Non-zero when a placed at (ax, ay) and b placed at (bx, by) overlap in set
// bits, else 0. Any int positions are allowed, negative ones included.
int check_pmask_collision(const PMASK *a, const PMASK *b, int ax, int ay, int bx, int by);

#ifdef __cplusplus
}
#endif
