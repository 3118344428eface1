#pragma once
// A floating-point RGBA picture that the art is painted on. Alpha is the
// coverage: when the picture is saved, pixels below half coverage become
// the mask colour and every other pixel is opaque.

#include <vector>

struct BITMAP;

struct Rgb {
    float r = 0, g = 0, b = 0;
};

inline Rgb rgb(float r, float g, float b)
{
    return Rgb{r, g, b};
}
inline Rgb rgb8(int r, int g, int b)
{
    return Rgb{r / 255.0f, g / 255.0f, b / 255.0f};
}
Rgb mix(Rgb a, Rgb b, float t);
Rgb scale(Rgb a, float k);
Rgb add(Rgb a, Rgb b);
float clamp01(float v);
float smoothstep(float e0, float e1, float x);

struct Point {
    float x, y;
};

class Canvas {
public:
    Canvas(int w, int h);

    int W() const { return w; }
    int H() const { return h; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }

    Rgb colour(int x, int y) const { return px[index(x, y)].c; }
    float alpha(int x, int y) const { return px[index(x, y)].a; }
    void set(int x, int y, Rgb c, float a = 1.0f);

    // Paints c with opacity a over the pixel ("over" compositing).
    void blend(int x, int y, Rgb c, float a);

    // Shapes with anti-aliased edges (the edge coverage goes into blend).
    void disc(float cx, float cy, float r, Rgb c, float a = 1.0f);
    void soft_disc(float cx, float cy, float r, Rgb c, float a, float softness);
    void polygon(const std::vector<Point> &pts, Rgb c, float a = 1.0f);
    void line(float x0, float y0, float x1, float y1, float width, Rgb c, float a = 1.0f);
    void rect(float x0, float y0, float x1, float y1, Rgb c, float a = 1.0f);

    // Draws another canvas over this one with its top-left corner at (x, y),
    // wrapping around vertically: what leaves the bottom enters at the top.
    void draw_wrapped(const Canvas &src, int x, int y);

    // Averages k x k blocks: paint big, shrink for smooth edges.
    Canvas shrink(int k) const;

    // Darkens opaque pixels that border transparent ones: a crisp outline.
    // A tiling picture wraps around at its edges; a sprite's outside is clear.
    void outline(float darkness, bool tiling = false);

    // A 24-bit Allegro bitmap; pixels under half coverage hold magenta.
    BITMAP *to_bitmap() const;

private:
    struct Pixel {
        Rgb c;
        float a = 0;
    };
    int index(int x, int y) const { return y * w + x; }

    int w, h;
    std::vector<Pixel> px;
};
