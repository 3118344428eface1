/*
 * Provides the 3-D side of the picture builder: vector arithmetic, a Mesh that collects shaded
 * triangles, and a software renderer. Builders such as facet, loft, sweep and slab turn shapes
 * into triangles. Each triangle carries per-vertex normals and an index into the material list, so
 * a material must be added before triangles use its index. render rolls each vertex by the View,
 * projects it orthographically and rasterises it at ss times the size with a depth buffer. It
 * shades each pixel from its material and interpolated normal, then shrinks the picture back down.
 */
#include "mesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

Vec3 operator+(Vec3 a, Vec3 b)
{
    return Vec3{a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator-(Vec3 a, Vec3 b)
{
    return Vec3{a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 operator*(Vec3 a, float k)
{
    return Vec3{a.x * k, a.y * k, a.z * k};
}
float dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 cross(Vec3 a, Vec3 b)
{
    return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec3 normalise(Vec3 a)
{
    float l = std::sqrt(dot(a, a));
    // A zero-length vector becomes +z, so degenerate faces still count as facing the viewer.
    return l > 0 ? a * (1 / l) : Vec3{0, 0, 1};
}

int Mesh::material(const Material &m)
{
    mats.push_back(m);
    // Returns the index that triangle(), loft() and the other builders expect as mat.
    return static_cast<int>(mats.size()) - 1;
}

void Mesh::triangle(Vertex a, Vertex b, Vertex c, int mat)
{
    tris.push_back(Triangle{{a, b, c}, mat});
}

void Mesh::facet(Vec3 a, Vec3 b, Vec3 c, int mat)
{
    // The flat normal follows the winding: a, b, c counter-clockwise seen from the front gives a
    // normal toward the viewer.
    Vec3 n = normalise(cross(b - a, c - a));
    triangle(Vertex{a, n}, Vertex{b, n}, Vertex{c, n}, mat);
}

void Mesh::loft(const std::vector<Section> &sections, int segments, int mat, int mat_below)
{
    auto ring = [&](const Section &s, int k) {
        // k == segments gives t = 2π, the same point as k = 0, which closes the ring.
        float t = 2 * static_cast<float>(M_PI) * k / segments;
        Vec3 pos{s.cx + s.rx * std::cos(t), s.y, s.cz + s.rz * std::sin(t)};
        return pos;
    };
    auto normal_at = [&](size_t i, int k) {
        // The ellipse normal in x-z, tilted along y by the change of radius.
        const Section &s = sections[i];
        float t = 2 * static_cast<float>(M_PI) * k / segments;
        float nx = std::cos(t) / std::max(s.rx, 1e-3f), nz = std::sin(t) / std::max(s.rz, 1e-3f);
        const Section &p = sections[i == 0 ? 0 : i - 1];
        const Section &q = sections[std::min(i + 1, sections.size() - 1)];
        float dy = q.y - p.y;
        // dr is the change of the mean radius per unit y, taken from the neighbouring sections.
        // End sections use a one-sided difference. Example: radius 2 to 4 over dy = 4 gives dr =
        // 0.5.
        float dr = dy != 0 ? ((q.rx + q.rz) - (p.rx + p.rz)) / 2 / dy : 0;
        float len = std::hypot(nx, nz);
        return normalise(Vec3{nx / len, -dr, nz / len});
    };
    for (size_t i = 0; i + 1 < sections.size(); i++)
        for (int k = 0; k < segments; k++) {
            Vertex a{ring(sections[i], k), normal_at(i, k)};
            Vertex b{ring(sections[i], k + 1), normal_at(i, k + 1)};
            Vertex c{ring(sections[i + 1], k + 1), normal_at(i + 1, k + 1)};
            Vertex d{ring(sections[i + 1], k), normal_at(i + 1, k)};
            // The lower half of the ring: segments k with sin(t) < 0.
            int m = mat_below >= 0 && 2 * k >= segments ? mat_below : mat;
            triangle(a, b, c, m);
            triangle(a, c, d, m);
        }
}

// sections is taken by value, so mirroring cx does not touch the caller's copy.
void Mesh::loft_pair(std::vector<Section> sections, int segments, int mat, int mat_below)
{
    loft(sections, segments, mat, mat_below);
    for (Section &s : sections)
        s.cx = -s.cx;
    loft(sections, segments, mat, mat_below);
}

void Mesh::sweep(const std::vector<Point> &path, float z, float rx, float rz, const std::vector<float> &taper,
                 int segments, int mat, int mat_below)
{
    const size_t n = path.size();
    auto ring = [&](size_t i, int k, Vec3 &pos, Vec3 &normal) {
        // The direction of the path comes from the neighbouring points, one-sided at the ends, as
        // in loft.
        Point a = path[i == 0 ? 0 : i - 1], b = path[std::min(i + 1, n - 1)];
        Vec3 along = normalise(Vec3{b.x - a.x, b.y - a.y, 0});
        Vec3 side{-along.y, along.x, 0}, up{0, 0, 1};
        float t = 2 * static_cast<float>(M_PI) * k / segments;
        // taper needs one factor for each path point. The normal ignores the taper.
        float f = taper[i];
        pos = Vec3{path[i].x, path[i].y, z} + side * (rx * f * std::cos(t)) + up * (rz * f * std::sin(t));
        normal = normalise(side * (std::cos(t) / rx) + up * (std::sin(t) / rz));
    };
    for (size_t i = 0; i + 1 < n; i++)
        for (int k = 0; k < segments; k++) {
            Vertex a, b, c, d;
            ring(i, k, a.pos, a.normal);
            ring(i, k + 1, b.pos, b.normal);
            ring(i + 1, k + 1, c.pos, c.normal);
            ring(i + 1, k, d.pos, d.normal);
            int m = mat_below >= 0 && 2 * k >= segments ? mat_below : mat;
            triangle(a, b, c, m);
            triangle(a, c, d, m);
        }
}

void Mesh::slab(const std::vector<Point> &outline, float z, float thickness, float ridge, int mat_top, int mat_edge)
{
    // The centre is the plain average of the vertices. It serves as the peak and the floor fan
    // centre.
    float cx = 0, cy = 0;
    for (const Point &p : outline) {
        cx += p.x;
        cy += p.y;
    }
    cx /= outline.size();
    cy /= outline.size();
    float top = z + thickness / 2, bottom = z - thickness / 2;
    Vec3 peak{cx, cy, top + ridge};
    Vec3 floor_centre{cx, cy, bottom};
    for (size_t i = 0; i < outline.size(); i++) {
        const Point &p = outline[i], &q = outline[(i + 1) % outline.size()];
        Vec3 pt{p.x, p.y, top}, qt{q.x, q.y, top};
        Vec3 pb{p.x, p.y, bottom}, qb{q.x, q.y, bottom};
        // The top is a fan of triangles rising to a peak ridge units above the top face. The
        // normal is flipped to face +z whatever the outline's winding.
        Vec3 nt = normalise(cross(qt - pt, peak - pt));
        if (nt.z < 0)
            nt = nt * -1;
        triangle(Vertex{pt, nt}, Vertex{qt, nt}, Vertex{peak, nt}, mat_top);
        Vec3 nb{0, 0, -1};
        triangle(Vertex{pb, nb}, Vertex{qb, nb}, Vertex{floor_centre, nb}, mat_edge);
        Vec3 ne = normalise(Vec3{q.y - p.y, -(q.x - p.x), 0});
        Vec3 mid{(p.x + q.x) / 2 - cx, (p.y + q.y) / 2 - cy, 0};
        // The side normal is turned to point away from the centre, so either winding of the
        // outline works.
        if (dot(ne, mid) < 0)
            ne = ne * -1;
        triangle(Vertex{pt, ne}, Vertex{qt, ne}, Vertex{qb, ne}, mat_edge);
        triangle(Vertex{pt, ne}, Vertex{qb, ne}, Vertex{pb, ne}, mat_edge);
    }
}

void Mesh::slab_pair(const std::vector<Point> &outline, float z, float thickness, float ridge, int mat_top,
                     int mat_edge)
{
    slab(outline, z, thickness, ridge, mat_top, mat_edge);
    std::vector<Point> mirror;
    // Mirroring x reverses the winding. Reading the outline backwards restores it.
    for (auto it = outline.rbegin(); it != outline.rend(); ++it)
        mirror.push_back(Point{-it->x, it->y});
    slab(mirror, z, thickness, ridge, mat_top, mat_edge);
}

namespace {

Vec3 turn(Vec3 p, const View &v)
{
    // Roll about y: the left wing (negative x) goes away from the viewer.
    float c = std::cos(v.roll), s = std::sin(v.roll);
    // A rotation by roll in the x-z plane. y is unchanged.
    return Vec3{p.x * c - p.z * s, p.y, p.x * s + p.z * c};
}

// Thin dark panel seams in model space, so they stay on the hull as it
// turns: rows of plates whose joints are staggered from row to row.
float panel_shade(Vec3 p, float depth)
{
    // depth is the material's panels value. 0 or less gives a hull with no seams.
    if (depth <= 0)
        return 1;
    const float row = 6, plate = 9, seam = 0.09f;
    // The +200 offset keeps the coordinates positive, so floor and the row parity behave the same
    // on both sides. Example: y = 13 gives v = 35.5, row 35 (odd), so that row's plates shift by
    // half a plate.
    float v = (p.y + 200) / row;
    float r = std::floor(v);
    float u = (std::fabs(p.x) + 200) / plate + 0.5f * (static_cast<int>(r) % 2);
    // A seam fills the first 9% of each row and about 6% of each plate.
    bool across = v - r < seam;
    bool along = u - std::floor(u) < seam * 0.7f;
    return across || along ? 1 - depth : 1;
}

Rgb shade(const Material &m, Vec3 model, Vec3 n, const View &v)
{
    // Fully emissive materials ignore lighting.
    if (m.emissive >= 1)
        return m.colour;
    Vec3 light = normalise(v.light);
    Vec3 eye{0, 0, 1};
    // The specular term uses the half-angle vector between light and eye.
    Vec3 half = normalise(light + eye);
    float diffuse = std::max(0.0f, dot(n, light));
    float fill = std::max(0.0f, dot(n, normalise(Vec3{0.6f, 0.3f, 0.4f}))) * 0.25f;
    float highlight = m.specular * std::pow(std::max(0.0f, dot(n, half)), m.shine);
    // The rim term grows as the surface turns edge-on to the eye, and it is tinted by view.rim.
    float rim = std::pow(1 - std::max(0.0f, dot(n, eye)), 3.0f) * 0.6f;
    float ambient = 0.18f;
    Rgb base = scale(m.colour, panel_shade(model, m.panels));
    Rgb lit = scale(base, ambient + 0.9f * diffuse + fill);
    lit = add(lit, Rgb{highlight, highlight, highlight * 0.95f});
    lit = add(lit, scale(v.rim, rim));
    return mix(lit, m.colour, m.emissive);
}

}  // namespace

Canvas render(const Mesh &mesh, const View &view, int w, int h, int ss)
{
    const int W = w * ss, H = h * ss;
    Canvas big(W, H);
    // Larger z is nearer the eye at +z, so the buffer starts at minus infinity.
    std::vector<float> depth(static_cast<size_t>(W) * H, -std::numeric_limits<float>::infinity());
    const float k = view.scale * ss;
    for (const Triangle &t : mesh.Triangles()) {
        Vec3 p[3], n[3];
        float sx[3], sy[3];
        for (int i = 0; i < 3; i++) {
            p[i] = turn(t.v[i].pos, view);
            n[i] = normalise(turn(t.v[i].normal, view));
            sx[i] = view.cx * ss + p[i].x * k;
            sy[i] = view.cy * ss + p[i].y * k;
        }
        // The signed area divides the edge functions, so the weights are positive inside for
        // either winding and no triangle is culled by orientation.
        float area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
        // Triangles seen edge-on cover no area and would divide by zero.
        if (std::fabs(area) < 1e-6f)
            continue;
        int x0 = std::max(0, static_cast<int>(std::floor(std::min({sx[0], sx[1], sx[2]}))));
        int x1 = std::min(W - 1, static_cast<int>(std::ceil(std::max({sx[0], sx[1], sx[2]}))));
        int y0 = std::max(0, static_cast<int>(std::floor(std::min({sy[0], sy[1], sy[2]}))));
        int y1 = std::min(H - 1, static_cast<int>(std::ceil(std::max({sy[0], sy[1], sy[2]}))));
        const Material &m = mesh.Materials()[t.material];
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++) {
                float fx = x + 0.5f, fy = y + 0.5f;
                float w0 = ((sx[1] - fx) * (sy[2] - fy) - (sx[2] - fx) * (sy[1] - fy)) / area;
                float w1 = ((sx[2] - fx) * (sy[0] - fy) - (sx[0] - fx) * (sy[2] - fy)) / area;
                float w2 = 1 - w0 - w1;
                if (w0 < 0 || w1 < 0 || w2 < 0)
                    continue;
                float z = w0 * p[0].z + w1 * p[1].z + w2 * p[2].z;
                size_t at = static_cast<size_t>(y) * W + x;
                // A tie in depth keeps the triangle drawn first.
                if (z <= depth[at])
                    continue;
                depth[at] = z;
                Vec3 normal = normalise(n[0] * w0 + n[1] * w1 + n[2] * w2);
                // Seen from behind (the far side of a thin plate): flip it.
                if (normal.z < 0)
                    normal = normal * -1;
                // The seam pattern is evaluated at the unrotated model position, so seams move
                // with the hull.
                Vec3 model = t.v[0].pos * w0 + t.v[1].pos * w1 + t.v[2].pos * w2;
                big.set(x, y, shade(m, model, normal, view));
            }
    }
    // Box-filtering ss by ss blocks turns the hard raster edges into coverage alpha.
    return big.shrink(ss);
}
