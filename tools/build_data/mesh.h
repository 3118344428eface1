#pragma once
// A very small software renderer for the ships: triangle meshes built from
// lofted hulls and faceted slabs, lit by one key light, a fill light and a
// rim light, drawn with a depth buffer and shrunk from a supersampled image.
//
// Model space is screen-like: x to the right, y down the screen, z toward the
// viewer, who looks straight down onto the ship.

#include "canvas.h"

#include <vector>

struct Vec3 {
    float x = 0, y = 0, z = 0;
};
Vec3 operator+(Vec3 a, Vec3 b);
Vec3 operator-(Vec3 a, Vec3 b);
Vec3 operator*(Vec3 a, float k);
float dot(Vec3 a, Vec3 b);
Vec3 cross(Vec3 a, Vec3 b);
Vec3 normalise(Vec3 a);

struct Material {
    Rgb colour;
    float specular = 0.5f;  // strength of the highlight
    float shine = 24;       // its tightness
    float emissive = 0;     // 1: glows in its own colour, unlit
    float panels = 0;       // depth of the panel-line pattern
};

struct Vertex {
    Vec3 pos, normal;
};

struct Triangle {
    Vertex v[3];
    int material;
};

// One elliptical cross-section of a lofted body, at position y along it.
struct Section {
    float y, rx, rz;       // half width and half height
    float cx = 0, cz = 0;  // centre of the section
};

class Mesh {
public:
    int material(const Material &m);

    void triangle(Vertex a, Vertex b, Vertex c, int mat);
    // A flat triangle (the renderer turns every normal toward the viewer).
    void facet(Vec3 a, Vec3 b, Vec3 c, int mat);

    // A smooth body through elliptical sections along y (nose to tail);
    // mat_below, if given, colours the half under the section centres.
    void loft(const std::vector<Section> &sections, int segments, int mat, int mat_below = -1);
    // Mirrored copy: the same loft at -x as well.
    void loft_pair(std::vector<Section> sections, int segments, int mat, int mat_below = -1);

    // A tube along a path in the x-y plane (at height z), with elliptical
    // cross-sections rx wide and rz high, tapering by the given factors.
    void sweep(const std::vector<Point> &path, float z, float rx, float rz, const std::vector<float> &taper,
               int segments, int mat, int mat_below = -1);

    // A plate cut from a 2D outline (points in x, y, clockwise on screen):
    // flat bottom at z - thickness / 2, and a top that rises in facets from
    // the edge (z + thickness / 2) to a ridge of height `ridge` over the
    // outline's centre point.
    void slab(const std::vector<Point> &outline, float z, float thickness, float ridge, int mat_top, int mat_edge);
    // A slab and its mirror image across x = 0.
    void slab_pair(const std::vector<Point> &outline, float z, float thickness, float ridge, int mat_top, int mat_edge);

    const std::vector<Triangle> &Triangles() const { return tris; }
    const std::vector<Material> &Materials() const { return mats; }

private:
    std::vector<Triangle> tris;
    std::vector<Material> mats;
};

struct View {
    float roll = 0;        // radians about the long (y) axis; positive lowers the left wing
    float scale = 1;       // output pixels per model unit
    float cx = 0, cy = 0;  // output pixel of the model origin
    Vec3 light = {-0.45f, -0.55f, 0.70f};
    Rgb rim = {0.35f, 0.5f, 0.8f};
};

// Renders the mesh into a w x h canvas, supersampled `ss` times per axis.
Canvas render(const Mesh &mesh, const View &view, int w, int h, int ss = 4);
