#pragma once
// alfont: TrueType text on Allegro bitmaps, through FreeType.
//
// A font handle carries its own size. The size is a line height h in pixels:
// the face's ascent plus descent, in whole pixels, at the pixel size chosen
// for it (the one whose line height is exactly h, else the largest below h).
// A line drawn at (x, y) has its line box from row y to row y + h - 1 and
// from column x to x + length - 1; the baseline lies at y + ascender. Glyphs
// are one bit per pixel, no anti-aliasing and no kerning: each set pixel is
// written in the text colour, every other pixel is left alone.
//
// The _ex forms take a background: 0 or more fills the line box with that
// colour first, a negative one fills nothing. The forms without it fill the
// line box with colour 0. Centred lines start at x - length / 2 (truncated
// toward zero), right-aligned ones at x - length. Everything is clipped to
// the bitmap's clipping rectangle. Glyph images are rendered once per font,
// size and character and kept, so drawing and size changes stay cheap.

struct BITMAP;
struct ALFONT_FONT;

int alfont_init(void);   // 0 on success
void alfont_exit(void);

// Null when the file cannot be opened as a font.
ALFONT_FONT *alfont_load_font(const char *path);
void alfont_destroy_font(ALFONT_FONT *font);  // null is allowed

int alfont_set_font_size(ALFONT_FONT *font, int h);  // 0 on success
int alfont_get_font_height(const ALFONT_FONT *font);  // the current h
int alfont_text_length(ALFONT_FONT *font, const char *text);

void alfont_textout_ex(BITMAP *bmp, ALFONT_FONT *font, const char *text, int x, int y, int colour, int background);
void alfont_textout_centre_ex(BITMAP *bmp, ALFONT_FONT *font, const char *text, int x, int y, int colour, int background);
void alfont_textout_right_ex(BITMAP *bmp, ALFONT_FONT *font, const char *text, int x, int y, int colour, int background);
void alfont_textout(BITMAP *bmp, ALFONT_FONT *font, const char *text, int x, int y, int colour);
void alfont_textout_centre(BITMAP *bmp, ALFONT_FONT *font, const char *text, int x, int y, int colour);
void alfont_textout_right(BITMAP *bmp, ALFONT_FONT *font, const char *text, int x, int y, int colour);
