// The fighter and the five enemy ships, built as small 3D models and
// rendered from above. The fighter points up the screen, the enemies down.

#include "mesh.h"
#include "pictures.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float k_degree = static_cast<float>(M_PI) / 180;

Material metal(Rgb c, float panels = 0.15f)
{
    return Material{c, 0.55f, 22, 0, panels};
}
Material glass(Rgb c)
{
    return Material{c, 1.2f, 60, 0.25f, 0};
}
Material light_source(Rgb c)
{
    return Material{c, 0, 1, 1, 0};
}

Canvas finish(Canvas c)
{
    c.outline(0.35f);
    return c;
}

// The player's fighter: a slim fuselage with a bubble canopy, broad swept
// wings with a cannon along each, canted twin fins and two engines. White
// on top, gunmetal with an orange stripe beneath, so a roll shows. Model
// x = 0 is image column 29, so the cannon barrels at x = +-13.5 sit over
// the muzzles at ship x + 13 and x + 40 (the shots are 5 pixels wide).
Mesh fighter_model()
{
    Mesh m;
    int hull = m.material(metal(rgb8(214, 220, 230), 0.18f));
    int belly = m.material(metal(rgb8(62, 66, 78), 0.3f));
    int trim = m.material(metal(rgb8(36, 96, 210), 0.05f));
    int stripe = m.material(metal(rgb8(235, 120, 30), 0));
    int canopy = m.material(glass(rgb8(50, 150, 235)));
    int gun = m.material(metal(rgb8(120, 126, 138), 0));
    int flame = m.material(light_source(rgb8(140, 230, 255)));

    m.loft({{-38, 0.4f, 0.4f},
            {-33, 2.0f, 1.8f},
            {-24, 4.2f, 3.4f},
            {-10, 5.6f, 4.3f},
            {6, 6.6f, 4.6f},
            {24, 6.4f, 4.2f},
            {33, 5.2f, 3.6f}},
           18, hull, belly);
    m.loft({{-27, 0.4f, 0.4f, 0, 2.6f},
            {-22, 2.5f, 2.3f, 0, 3.2f},
            {-14, 3.2f, 2.8f, 0, 3.6f},
            {-6, 2.6f, 2.1f, 0, 3.3f},
            {-1, 0.5f, 0.5f, 0, 3.0f}},
           14, canopy);
    // Air intakes along the fuselage.
    m.loft_pair({{-12, 0.5f, 0.5f, 6.5f, -0.5f},
                 {-8, 2.4f, 2.6f, 6.8f, -0.5f},
                 {14, 2.6f, 2.8f, 6.8f, -0.5f},
                 {22, 1.2f, 1.6f, 6.5f, -0.5f}},
                10, hull, belly);
    // Broad swept wings.
    std::vector<Point> wing = {{5, -7}, {12, -4}, {29, 16}, {29, 24}, {21, 25}, {5, 23}};
    m.slab_pair(wing, -0.5f, 2.2f, 1.4f, hull, belly);
    std::vector<Point> band = {{18, 6}, {21, 7.5f}, {28.5f, 17}, {28.5f, 21}};
    m.slab_pair(band, 1.3f, 0.5f, 0.2f, trim, trim);
    std::vector<Point> under = {{9, 10}, {12, 10}, {24, 24}, {21, 24.5f}};
    m.slab_pair(under, -1.9f, 0.5f, -0.2f, stripe, stripe);
    // Cannons: a housing on the wing and a barrel reaching to the nose.
    m.loft_pair({{-39, 0.9f, 0.9f, 13.5f, 0.8f},
                 {-37, 1.1f, 1.1f, 13.5f, 0.8f},
                 {-12, 1.3f, 1.3f, 13.5f, 0.8f},
                 {-9, 2.4f, 2.4f, 13.5f, 0.8f},
                 {12, 2.5f, 2.3f, 13.5f, 0.8f},
                 {17, 1.0f, 1.0f, 13.5f, 0.8f}},
                10, gun);
    // Engines and their glow.
    m.loft_pair({{20, 2.8f, 2.8f, 4.2f, -0.3f}, {35, 3.3f, 3.2f, 4.2f, -0.3f}, {38, 3.0f, 2.9f, 4.2f, -0.3f}}, 12,
                belly);
    m.loft_pair({{38, 2.5f, 2.4f, 4.2f, -0.3f}, {39.5f, 0.4f, 0.4f, 4.2f, -0.3f}}, 10, flame);
    // Twin fins, canted outward.
    for (float side : {-1.0f, 1.0f}) {
        Vec3 a{side * 5, 17, 3}, b{side * 5, 31, 3}, c{side * 8.5f, 33, 10}, d{side * 8.5f, 25, 10};
        m.facet(a, b, c, trim);
        m.facet(a, c, d, trim);
    }
    return m;
}

}  // namespace

Canvas fighter(int state)
{
    static const Mesh model = fighter_model();
    // State s is a roll of s x 30 degrees to the left: 1 and 2 bank left,
    // 11 and 10 bank right, 6 flies upside down.
    View v;
    v.roll = state * 30 * k_degree;
    v.cx = 29;
    v.cy = 40;
    return finish(render(model, v, 60, 80));
}

namespace {

// Enemies face down the screen: their noses are at +y. The Zorvath build
// in dark metal with red and bronze, and their lights burn orange.

// Type 1: a small sentinel drone, a glossy core between forward claws.
Mesh drone_model()
{
    Mesh m;
    int shell = m.material(metal(rgb8(70, 66, 78), 0));
    int red = m.material(metal(rgb8(170, 30, 36), 0));
    int claw = m.material(metal(rgb8(150, 120, 80), 0));
    int eye = m.material(light_source(rgb8(255, 110, 40)));
    m.loft({{-10, 0.5f, 0.5f}, {-8, 6, 5}, {-3, 8.5f, 6.5f}, {3, 8.5f, 6.5f}, {8, 6, 4.5f}, {10, 0.5f, 0.5f}}, 18,
           shell);
    m.loft({{-6, 0.5f, 0.5f, 0, 4}, {-3, 5, 3, 0, 5}, {3, 5, 3, 0, 5}, {6, 0.5f, 0.5f, 0, 4}}, 14, red);
    std::vector<Point> blade = {{6, -7}, {13, -10}, {15, -2}, {13, 9}, {10, 13}, {9, 6}, {6, 3}};
    m.slab_pair(blade, 0, 2, 1.2f, claw, shell);
    m.loft({{5, 0.5f, 0.5f, 0, 3.5f}, {7, 3, 2, 0, 3.5f}, {9.5f, 2.2f, 1.6f, 0, 2.5f}, {10.5f, 0.5f, 0.5f, 0, 2}}, 12,
           eye);
    return m;
}

// Type 2: a heavy gunship, crimson fuselage and armoured wings, twin cannons.
Mesh gunship_model()
{
    Mesh m;
    int hull = m.material(metal(rgb8(160, 34, 38), 0.12f));
    int armour = m.material(metal(rgb8(92, 86, 90), 0.2f));
    int bronze = m.material(metal(rgb8(200, 150, 70), 0));
    int dark = m.material(metal(rgb8(45, 44, 50), 0));
    int glow = m.material(light_source(rgb8(255, 130, 40)));
    int canopy = m.material(glass(rgb8(255, 170, 60)));
    m.loft({{-33, 4, 3}, {-26, 10, 6}, {-8, 13, 8}, {8, 11, 7}, {18, 7, 5}, {25, 0.5f, 0.5f}}, 20, hull, dark);
    std::vector<Point> wing = {{8, -20}, {30, -14}, {49, -4}, {49, 6}, {34, 8}, {12, 12}};
    m.slab_pair(wing, 0, 4, 2.5f, armour, dark);
    std::vector<Point> edge = {{30, -14}, {49, -4}, {49, 0}, {29, -9}};
    m.slab_pair(edge, 2.4f, 1, 0.3f, bronze, bronze);
    std::vector<Point> plate = {{14, -12}, {26, -9}, {24, 4}, {14, 6}};
    m.slab_pair(plate, 2.5f, 1, 0.6f, hull, hull);
    // Twin cannons at the centre +- 10, muzzles 50 pixels below the top.
    m.loft_pair({{-4, 2.8f, 2.8f, 10, 2}, {10, 2.8f, 2.8f, 10, 2}, {11, 1.7f, 1.7f, 10, 2}, {16, 1.7f, 1.7f, 10, 2}},
                10, dark);
    m.loft_pair({{-27, 4.5f, 4.5f, 20, 0}, {-12, 5, 5, 20, 0}, {2, 3.5f, 3.5f, 20, 0}}, 12, armour, dark);
    m.loft_pair({{-28.5f, 0.5f, 0.5f, 20, 0}, {-27, 3.6f, 3.6f, 20, 0}}, 10, glow);
    m.loft({{2, 0.5f, 0.5f, 0, 7}, {6, 4, 3, 0, 7}, {13, 3.5f, 2.5f, 0, 6}, {17, 0.5f, 0.5f, 0, 5}}, 12, canopy);
    return m;
}

// Type 3: a fast raider with forward-swept wings and a forked nose.
Mesh raider_model()
{
    Mesh m;
    int hull = m.material(metal(rgb8(78, 130, 66), 0.1f));
    int dark = m.material(metal(rgb8(36, 46, 40), 0.15f));
    int prong = m.material(metal(rgb8(170, 176, 160), 0));
    int glow = m.material(light_source(rgb8(210, 255, 90)));
    m.loft({{-26, 3, 2}, {-18, 7, 5}, {-2, 8, 5.5f}, {8, 5, 4}, {14, 0.5f, 0.5f}}, 16, hull, dark);
    std::vector<Point> wing = {{6, -20}, {29, -26}, {26, -12}, {14, 10}, {6, 8}};
    m.slab_pair(wing, -0.5f, 2.5f, 1.5f, dark, dark);
    std::vector<Point> stripe = {{20, -21}, {27.5f, -23.5f}, {26, -16}, {19, -13}};
    m.slab_pair(stripe, 1.2f, 0.6f, 0.2f, hull, hull);
    // Forked nose: two prongs that fire from the centre +- 10.
    std::vector<Point> fork = {{7, -6}, {13, -4}, {11.5f, 24}, {10, 27}, {8.5f, 24}};
    m.slab_pair(fork, 0.5f, 3, 1.5f, prong, dark);
    m.loft_pair({{-27, 0.5f, 0.5f, 5, 0}, {-25.5f, 2.5f, 2.5f, 5, 0}}, 10, glow);
    m.loft({{-12, 0.5f, 0.5f, 0, 4}, {-6, 3, 2.5f, 0, 5}, {2, 2.5f, 2, 0, 4.5f}, {6, 0.5f, 0.5f, 0, 4}}, 10,
           m.material(glass(rgb8(190, 255, 120))));
    return m;
}

// Type 4: an interceptor, a violet pod inside a bronze crescent wing.
Mesh interceptor_model()
{
    Mesh m;
    int hull = m.material(metal(rgb8(112, 62, 160), 0));
    int ring = m.material(metal(rgb8(200, 165, 90), 0.1f));
    int dark = m.material(metal(rgb8(46, 36, 60), 0));
    int glow = m.material(light_source(rgb8(255, 120, 60)));
    m.loft({{-17, 1, 1}, {-13, 9, 5}, {-4, 13, 7}, {5, 12, 6.5f}, {12, 8, 4.5f}, {16, 0.5f, 0.5f}}, 22, hull, dark);
    // The crescent: its middle behind the pod, its horns reaching forward
    // and thinning to points.
    const int steps = 24;
    std::vector<Point> arc;
    std::vector<float> taper;
    for (int i = 0; i <= steps; i++) {
        float a = (-125 + 250.0f * i / steps) * k_degree;
        arc.push_back(Point{std::sin(a) * 24.5f, -std::cos(a) * 20 - 2});
        float end = std::min(i, steps - i) / 4.0f;
        taper.push_back(std::min(1.0f, 0.25f + end));
    }
    m.sweep(arc, 0, 4.5f, 2.5f, taper, 12, ring, dark);
    // Struts from the pod to the wing.
    m.slab_pair({{8, -6}, {23, -9}, {23, -5}, {8, -2}}, 0.5f, 2, 0.5f, dark, dark);
    // Cannons at the centre +- 10, muzzles 20 below the middle.
    m.loft_pair({{0, 2.3f, 2.3f, 10, 1}, {18, 1.9f, 1.9f, 10, 1}, {20, 1.2f, 1.2f, 10, 1}}, 10, dark);
    m.loft({{-3, 0.5f, 0.5f, 0, 7}, {0, 4, 4, 0, 7.5f}, {4, 3, 3, 0, 6.5f}, {6, 0.5f, 0.5f, 0, 6}}, 12, glow);
    return m;
}

// Type 5: a carrier, a broad armoured hull with a lit flight deck, side
// sponsons, four engines at the stern and a glowing hangar at the bow.
Mesh carrier_model()
{
    Mesh m;
    int hull = m.material(metal(rgb8(96, 100, 110), 0.18f));
    int red = m.material(metal(rgb8(150, 36, 34), 0.1f));
    int dark = m.material(metal(rgb8(34, 34, 40), 0));
    int deck = m.material(metal(rgb8(52, 54, 60), 0.3f));
    int glow = m.material(light_source(rgb8(255, 150, 60)));
    int lamp = m.material(light_source(rgb8(255, 200, 120)));
    m.loft({{-36, 12, 6}, {-28, 18, 8}, {-6, 21, 9}, {16, 18, 8}, {30, 11, 6}, {36, 3, 2}}, 24, hull, dark);
    std::vector<Point> sponson = {{16, -26}, {38, -18}, {48, -2}, {46, 14}, {36, 24}, {18, 24}};
    m.slab_pair(sponson, 0, 7, 3, red, dark);
    std::vector<Point> armour = {{38, -18}, {48, -2}, {46, 2}, {36, -12}};
    m.slab_pair(armour, 3.2f, 1, 0.4f, hull, hull);
    m.slab({{-7, -30}, {7, -30}, {8, 26}, {-8, 26}}, 9, 1.5f, 0, deck, dark);
    for (int i = 0; i < 6; i++) {
        float y = -24 + i * 9.0f;
        m.slab_pair({{5.5f, y}, {7, y}, {7, y + 1.5f}, {5.5f, y + 1.5f}}, 10, 0.5f, 0, lamp, lamp);
    }
    // The bridge, offset to one side of the deck.
    m.loft({{-22, 0.5f, 0.5f, 12, 9}, {-20, 4, 4, 12, 10}, {-12, 4, 4, 12, 10}, {-10, 0.5f, 0.5f, 12, 9}}, 12, hull,
           dark);
    // Turrets on the sponsons.
    m.loft_pair({{-4, 0.5f, 0.5f, 32, 4}, {-2, 3.5f, 3.5f, 32, 5}, {3, 3.5f, 3.5f, 32, 5}, {5, 0.5f, 0.5f, 32, 4}}, 12,
                hull, dark);
    m.loft_pair({{2, 1, 1, 32, 6}, {12, 1, 1, 32, 6}}, 8, dark);
    // The hangar mouth, lit from inside.
    m.slab({{-9, 27}, {9, 27}, {6, 33}, {-6, 33}}, 5, 2, 0, glow, dark);
    for (float x : {-26.0f, -10.0f, 10.0f, 26.0f}) {
        m.loft({{-40, 5, 5, x, 1}, {-30, 5.5f, 5.5f, x, 1}, {-20, 4, 4, x, 1}}, 12, hull, dark);
        m.loft({{-41, 0.5f, 0.5f, x, 1}, {-40, 4, 4, x, 1}}, 10, glow);
    }
    return m;
}

Canvas enemy(const Mesh &m, int w, int h)
{
    View v;
    v.cx = w / 2.0f;
    v.cy = h / 2.0f;
    return finish(render(m, v, w, h));
}

}  // namespace

Canvas drone()
{
    return enemy(drone_model(), 30, 30);
}
Canvas gunship()
{
    return enemy(gunship_model(), 100, 70);
}
Canvas raider()
{
    return enemy(raider_model(), 60, 56);
}
Canvas interceptor()
{
    return enemy(interceptor_model(), 60, 60);
}
Canvas carrier()
{
    return enemy(carrier_model(), 100, 80);
}
