#pragma once
// PMASK: one-bit pixel masks of Allegro bitmaps and a fast overlap test.
//
// A mask is as wide and as high as its bitmap; a bit is set where the pixel
// differs from the bitmap's mask colour. Two masks, each placed with its
// top-left corner at a position, collide when some set bit of one lies on a
// set bit of the other; rectangles that only touch or lie apart never do.

struct BITMAP;
struct PMASK;

void install_pmask(void);

// Null when memory runs out or a side exceeds 32767 pixels.
PMASK *create_allegro_pmask(BITMAP *bmp);
void destroy_pmask(PMASK *mask);  // null is allowed

// Non-zero when a placed at (ax, ay) and b placed at (bx, by) overlap in set bits.
int check_pmask_collision(const PMASK *a, const PMASK *b, int ax, int ay, int bx, int by);
