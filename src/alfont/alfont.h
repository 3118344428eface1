#pragma once
// alfont: TrueType text on Allegro bitmaps, through FreeType.
//
// Start and stop. alfont_init starts FreeType; fonts load only after it.
// alfont_exit may come before the fonts are destroyed: each font keeps what
// it needs until alfont_destroy_font.
//
// Fonts. alfont_load_font opens any scalable font file FreeType reads
// (TrueType, OpenType); a file that is missing, is no font or holds only
// bitmap strikes gives null. Characters are the bytes of the text, looked up
// in the font's character map (Unicode, so bytes above 127 are Latin-1). A
// character the map lacks has no advance and draws nothing.
//
// Size. A font handle carries its own size, a line height h in pixels. The
// line height of a pixel size p is ascent + descent in whole pixels at p,
// where ascent = ceil(size->metrics.ascender / 64) and descent =
// ceil(-size->metrics.descender / 64) (FreeType's 26.6 metrics; for scalable
// faces FreeType has already rounded them to whole pixels, so the ceiling
// changes nothing there). alfont_set_font_size(font, h) picks, among the
// pixel sizes 1 to 2048, the one whose line height is exactly h, else the
// largest one whose line height is below h; when several give exactly h it
// takes the largest of them. When none fits (h too small) it returns -1 and
// the font keeps its size.
// A new font has size 20. A size already used is kept with its glyphs, so
// going back to it costs no rendering.
//
// Glyphs. Rendered from the outlines (embedded bitmaps ignored), hinted for
// one bit per pixel, no anti-aliasing. A character's advance is the hinted
// advance rounded to whole pixels; no kerning. Each glyph image is rendered
// once per font, size and character and kept.
//
// Layout. The length of a text is the sum of its characters' advances. A
// line drawn at (x, y) has its line box from column x to x + length - 1 and
// from row y to y + h - 1; the baseline lies at row y + ascent. The pen starts
// at x; each glyph's image has its top-left corner at (pen + bitmap_left,
// baseline - bitmap_top), then the pen moves on by the advance. Each set
// pixel is written in the text colour, every other pixel is left alone, and
// glyph pixels that fall outside the line box are drawn too.
//
// Alignment. The plain forms start the line at x; the _centre forms at
// x - length / 2 (truncated toward zero); the _right forms at x - length, so
// the line ends in column x - 1.
//
// Background. The _ex forms take one: 0 or more fills the line box with that
// colour first, a negative one fills nothing. The forms without it fill the
// line box with colour 0 (the text mode, which stays 0). An empty text has
// an empty line box and draws nothing.
//
// Target. Any Allegro bitmap of 8, 15, 16, 24 or 32-bit depth; colours are
// pixel values of that depth (makecol). Everything is clipped to the bitmap's
// clipping rectangle, or to the bitmap itself when clipping is off. Pixels
// are written directly, whatever drawing_mode is set.
//
// A null font or text draws nothing and has length 0.

struct BITMAP;
struct ALFONT_FONT;

int alfont_init(void);  // 0 on success
void alfont_exit(void);

// Null when the file cannot be opened as a font, or before alfont_init.
ALFONT_FONT *alfont_load_font(const char *path);
void alfont_destroy_font(ALFONT_FONT *font);  // null is allowed

int alfont_set_font_size(ALFONT_FONT *font, int h);           // 0 on success, -1 when no pixel size fits
int alfont_get_font_height(const ALFONT_FONT *font);          // the current h
int alfont_text_length(ALFONT_FONT *font, const char *text);  // in pixels, at the current size

void alfont_textout_ex(BITMAP *bmp, ALFONT_FONT *font, const char *text, int x, int y, int colour, int background);
void alfont_textout_centre_ex(BITMAP *bmp, ALFONT_FONT *font, const char *text, int x, int y, int colour,
                              int background);
void alfont_textout_right_ex(BITMAP *bmp, ALFONT_FONT *font, const char *text, int x, int y, int colour,
                             int background);
void alfont_textout(BITMAP *bmp, ALFONT_FONT *font, const char *text, int x, int y, int colour);
void alfont_textout_centre(BITMAP *bmp, ALFONT_FONT *font, const char *text, int x, int y, int colour);
void alfont_textout_right(BITMAP *bmp, ALFONT_FONT *font, const char *text, int x, int y, int colour);
