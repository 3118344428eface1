// Looks at screenshots of the running game for the end-to-end tests: takes
// them, finds the pictures of a data file in a shot, counts pixels of one
// colour and compares regions of two shots. Shots are 24-bit BMP files of the
// 800 x 600 game area; every pixel is compared in the 16-bit colour the game
// draws in.

#include <allegro.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

// A colour reduced to the game's 5-6-5 bits, so shot and picture compare exactly.
using Colour = unsigned;

Colour colour_of(int r, int g, int b)
{
    return static_cast<Colour>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

struct Image {
    int w = 0;
    int h = 0;
    std::vector<Colour> pixels;

    Colour at(int x, int y) const { return pixels[static_cast<size_t>(y) * w + x]; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
};

struct Opaque_pixel {
    int x;
    int y;
    Colour colour;
};

// The pixels of a picture that are drawn: all but those in its mask colour.
struct Sprite {
    int w = 0;
    int h = 0;
    std::vector<Opaque_pixel> opaque;
    std::vector<Opaque_pixel> probes;  // a spread-out few of them, tested first
};

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "e2e_probe: %s\n", what.c_str());
    std::exit(2);
}

Image image_of(BITMAP *bmp)
{
    Image image;
    image.w = bmp->w;
    image.h = bmp->h;
    const int depth = bitmap_color_depth(bmp);
    image.pixels.reserve(static_cast<size_t>(bmp->w) * bmp->h);
    for (int y = 0; y < bmp->h; ++y)
        for (int x = 0; x < bmp->w; ++x) {
            const int p = getpixel(bmp, x, y);
            image.pixels.push_back(colour_of(getr_depth(depth, p), getg_depth(depth, p), getb_depth(depth, p)));
        }
    return image;
}

Image load_shot(const char *path)
{
    set_color_depth(24);
    BITMAP *bmp = load_bmp(path, nullptr);
    if (!bmp)
        fail(std::string("cannot load ") + path);
    Image image = image_of(bmp);
    destroy_bitmap(bmp);
    return image;
}

Sprite sprite_of(BITMAP *bmp)
{
    constexpr size_t probe_count = 24;
    Sprite sprite;
    sprite.w = bmp->w;
    sprite.h = bmp->h;
    const int depth = bitmap_color_depth(bmp);
    const int mask = bitmap_mask_color(bmp);
    sprite.opaque.reserve(static_cast<size_t>(bmp->w) * bmp->h);
    for (int y = 0; y < bmp->h; ++y)
        for (int x = 0; x < bmp->w; ++x) {
            const int p = getpixel(bmp, x, y);
            if (p != mask)
                sprite.opaque.push_back(
                    {x, y, colour_of(getr_depth(depth, p), getg_depth(depth, p), getb_depth(depth, p))});
        }
    const size_t step = std::max<size_t>(1, sprite.opaque.size() / probe_count);
    for (size_t i = step / 2; i < sprite.opaque.size(); i += step)
        sprite.probes.push_back(sprite.opaque[i]);
    return sprite;
}

// The pictures FIRST to LAST of a data file as the game loads them, in
// 16-bit colour; the other objects are left empty, since turning the
// full-screen pictures into pixel lists is most of a look's time.
std::vector<Sprite> load_sprites(const char *path, int first, int last)
{
    set_color_depth(16);
    DATAFILE *data = load_datafile(path);
    if (!data)
        fail(std::string("cannot load ") + path);
    std::vector<Sprite> sprites;
    for (DATAFILE *object = data; object->type != DAT_END; ++object) {
        const int n = static_cast<int>(object - data);
        const bool wanted = n >= first && n <= last && object->type == DAT_BITMAP;
        sprites.push_back(wanted ? sprite_of(static_cast<BITMAP *>(object->dat)) : Sprite{});
    }
    unload_datafile(data);
    if (first < 0 || last >= static_cast<int>(sprites.size()) || first > last)
        fail("object numbers out of range");
    return sprites;
}

// A data file's object N, or a picture that "picture" wrote, at position N;
// the picture loads far quicker than the whole data file.
std::vector<Sprite> load_tile_picture(const std::string &path, int n)
{
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".bmp") != 0)
        return load_sprites(path.c_str(), n, n);
    set_color_depth(16);
    BITMAP *bmp = load_bmp(path.c_str(), nullptr);
    if (!bmp)
        fail("cannot load " + path);
    std::vector<Sprite> sprites(static_cast<size_t>(n) + 1);
    sprites[static_cast<size_t>(n)] = sprite_of(bmp);
    destroy_bitmap(bmp);
    return sprites;
}

struct Match {
    int matched = 0;
    int visible = 0;
};

struct Region {
    int x, y, w, h;
    bool holds(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

constexpr Region whole_shot{0, 0, 800, 600};

// Only the picture's pixels that fall in the region count.
Match match_at(const Image &shot, const Sprite &sprite, int px, int py, Region region = whole_shot)
{
    Match m;
    for (const Opaque_pixel &p : sprite.opaque) {
        const int x = px + p.x;
        const int y = py + p.y;
        if (!shot.inside(x, y) || !region.holds(x, y))
            continue;
        ++m.visible;
        m.matched += shot.at(x, y) == p.colour;
    }
    return m;
}

// A cheap first look: most of the visible probe pixels must already match.
bool probes_match(const Image &shot, const Sprite &sprite, int px, int py)
{
    int visible = 0;
    int wrong = 0;
    for (const Opaque_pixel &p : sprite.probes) {
        const int x = px + p.x;
        const int y = py + p.y;
        if (!shot.inside(x, y))
            continue;
        ++visible;
        wrong += shot.at(x, y) != p.colour;
    }
    return visible > 0 && wrong * 4 <= visible;
}

// Enough of the picture shows, and nearly all of what shows is exact: other
// objects may cover a little of it and the screen edge may cut it.
bool is_shown(const Sprite &sprite, const Match &m)
{
    const int needed = std::max<int>(12, static_cast<int>(sprite.opaque.size() / 4));
    return m.visible >= needed && m.matched * 100 >= m.visible * 85;
}

struct Found {
    int object;
    int x;
    int y;
    int w;
    int h;
    Match match;
};

int overlap(int a0, int a1, int b0, int b1)
{
    return std::max(0, std::min(a1, b1) - std::max(a0, b0));
}

// Places overlapping a better place by more than half are the same sighting.
bool is_new(const Found &f, const std::vector<Found> &kept)
{
    for (const Found &k : kept) {
        const long area =
            static_cast<long>(overlap(f.x, f.x + f.w, k.x, k.x + k.w)) * overlap(f.y, f.y + f.h, k.y, k.y + k.h);
        if (area * 2 > static_cast<long>(std::min(f.w * f.h, k.w * k.h)))
            return false;
    }
    return true;
}

std::vector<Found> find_all(const Image &shot, const std::vector<Sprite> &sprites, int first, int last)
{
    std::vector<Found> candidates;
    for (int n = first; n <= last; ++n) {
        const Sprite &s = sprites[static_cast<size_t>(n)];
        if (s.opaque.empty())
            continue;
        for (int y = 1 - s.h; y < shot.h; ++y)
            for (int x = 1 - s.w; x < shot.w; ++x) {
                if (!probes_match(shot, s, x, y))
                    continue;
                const Match m = match_at(shot, s, x, y);
                if (is_shown(s, m))
                    candidates.push_back({n, x, y, s.w, s.h, m});
            }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Found &a, const Found &b) { return a.match.matched > b.match.matched; });
    std::vector<Found> kept;
    for (const Found &f : candidates)
        if (is_new(f, kept))
            kept.push_back(f);
    return kept;
}

// The scroll position at which a full-screen picture, wrapped around at the
// bottom edge (screen row y shows picture row y - s, or y - s + 600), fits the
// shot best: the intro's scrolling layer and a mission's background.
struct Tiling {
    int scroll = -1;
    Match match;
};

Tiling best_tiling(const Image &shot, const Sprite &s)
{
    Tiling best;
    for (int scroll = 0; scroll < s.h; ++scroll) {
        Match m;
        int wrong = 0;
        const int give_up = static_cast<int>(s.opaque.size()) - best.match.matched;
        for (const Opaque_pixel &p : s.opaque) {
            const int y = (p.y + scroll) % s.h;
            ++m.visible;
            if (shot.at(p.x, y) == p.colour)
                ++m.matched;
            else if (++wrong > give_up)
                break;
        }
        if (m.matched > best.match.matched)
            best = {scroll, {m.matched, static_cast<int>(s.opaque.size())}};
    }
    return best;
}

int number(const char *text)
{
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno || end == text || *end)
        fail(std::string("not a number: ") + text);
    return static_cast<int>(value);
}

Region region_of(char **argv)
{
    return {number(argv[0]), number(argv[1]), number(argv[2]), number(argv[3])};
}

template <class Test>
int count_in(const Image &shot, Region r, Test test)
{
    int n = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x)
            n += shot.inside(x, y) && test(x, y);
    return n;
}

double wall_clock()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// One channel of an X pixel, widened to 8 bits so that the 5-6-5 reduction
// gives back the channel's own bits.
int channel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;
    const int shift = __builtin_ctzl(mask);
    const unsigned long top = mask >> shift;
    return static_cast<int>(((pixel & mask) >> shift) * 255 / top);
}

// The game area of the screen, straight from the X server: far quicker than
// an outside screenshot tool on a loaded machine, and the grab is known to
// have happened between the two times printed.
int grab(const char *path, int x0, int y0)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        fail("cannot open the display");
    const double before = wall_clock();
    XImage *image = XGetImage(display, DefaultRootWindow(display), x0, y0, 800, 600, AllPlanes, ZPixmap);
    const double after = wall_clock();
    if (!image)
        fail("cannot read the screen");
    BITMAP *bmp = create_bitmap_ex(24, 800, 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            putpixel(
                bmp, x, y,
                makecol24(channel(p, image->red_mask), channel(p, image->green_mask), channel(p, image->blue_mask)));
        }
    XDestroyImage(image);
    XCloseDisplay(display);
    if (save_bmp(path, bmp, nullptr) != 0)
        fail(std::string("cannot write ") + path);
    destroy_bitmap(bmp);
    std::printf("%.6f %.6f\n", before, after);
    return 0;
}

[[noreturn]] void usage()
{
    std::fputs(
        "usage:\n"
        "  e2e_probe grab SHOT X Y                   the 800 x 600 area at X, Y of the screen into SHOT;\n"
        "                                            prints the times just before and after the grab\n"
        "  e2e_probe find SHOT DATAFILE FIRST LAST   every sighting of objects FIRST..LAST: 'object x y'\n"
        "  e2e_probe at SHOT DATAFILE N X Y [RX RY RW RH]\n"
        "                                            'matched visible' pixels of object N drawn at X, Y\n"
        "                                            (in the region, if one is given)\n"
        "  e2e_probe picture DATAFILE N OUT          object N of the data file as a picture OUT (.bmp),\n"
        "                                            which tile takes in place of the data file\n"
        "  e2e_probe tile SHOT DATAFILE N [SHOT...]  'scroll matched pixels' of full-screen object N wrapped\n"
        "                                            (a line for each shot)\n"
        "  e2e_probe count SHOT X Y W H R G B        pixels of colour R, G, B in the region\n"
        "  e2e_probe nonblack SHOT X Y W H           pixels that are not black in the region\n"
        "  e2e_probe diff SHOT SHOT X Y W H          pixels that differ between the shots in the region\n"
        "  e2e_probe diff_under SHOT SHOT DATAFILE N X Y\n"
        "                                            pixels that differ between the shots where object N\n"
        "                                            drawn at X, Y is not transparent\n",
        stderr);
    std::exit(2);
}

int run(int argc, char **argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "grab" && argc == 5)
        return grab(argv[2], number(argv[3]), number(argv[4]));
    if (command == "find" && argc == 6) {
        const Image shot = load_shot(argv[2]);
        const int first = number(argv[4]);
        const int last = number(argv[5]);
        const std::vector<Sprite> sprites = load_sprites(argv[3], first, last);
        for (const Found &f : find_all(shot, sprites, first, last))
            std::printf("%d %d %d\n", f.object, f.x, f.y);
        return 0;
    }
    if (command == "at" && (argc == 7 || argc == 11)) {
        const Image shot = load_shot(argv[2]);
        const int n = number(argv[4]);
        const std::vector<Sprite> sprites = load_sprites(argv[3], n, n);
        const Region region = argc == 11 ? region_of(argv + 7) : whole_shot;
        const Match m = match_at(shot, sprites[static_cast<size_t>(n)], number(argv[5]), number(argv[6]), region);
        std::printf("%d %d\n", m.matched, m.visible);
        return 0;
    }
    if (command == "picture" && argc == 5) {
        const int n = number(argv[3]);
        set_color_depth(16);
        DATAFILE *data = load_datafile(argv[2]);
        if (!data)
            fail(std::string("cannot load ") + argv[2]);
        int count = 0;
        while (data[count].type != DAT_END)
            ++count;
        if (n < 0 || n >= count || data[n].type != DAT_BITMAP)
            fail("not a picture");
        if (save_bmp(argv[4], static_cast<BITMAP *>(data[n].dat), nullptr) != 0)
            fail(std::string("cannot write ") + argv[4]);
        unload_datafile(data);
        return 0;
    }
    if (command == "tile" && argc >= 5) {
        const int n = number(argv[4]);
        const std::vector<Sprite> sprites = load_tile_picture(argv[3], n);
        const Sprite &s = sprites[static_cast<size_t>(n)];
        for (int i = 2; i < argc; i = i == 2 ? 5 : i + 1) {
            const Image shot = load_shot(argv[i]);
            if (s.w != shot.w || s.h != shot.h || s.opaque.empty())
                fail("the picture is not a full-screen one");
            const Tiling t = best_tiling(shot, s);
            std::printf("%d %d %d\n", t.scroll, t.match.matched, t.match.visible);
        }
        return 0;
    }
    if (command == "count" && argc == 10) {
        const Image shot = load_shot(argv[2]);
        const Colour c = colour_of(number(argv[7]), number(argv[8]), number(argv[9]));
        std::printf("%d\n", count_in(shot, region_of(argv + 3), [&](int x, int y) { return shot.at(x, y) == c; }));
        return 0;
    }
    if (command == "nonblack" && argc == 7) {
        const Image shot = load_shot(argv[2]);
        std::printf("%d\n", count_in(shot, region_of(argv + 3), [&](int x, int y) { return shot.at(x, y) != 0; }));
        return 0;
    }
    if (command == "diff" && argc == 8) {
        const Image a = load_shot(argv[2]);
        const Image b = load_shot(argv[3]);
        if (a.w != b.w || a.h != b.h)
            fail("the shots differ in size");
        std::printf("%d\n", count_in(a, region_of(argv + 4), [&](int x, int y) { return a.at(x, y) != b.at(x, y); }));
        return 0;
    }
    if (command == "diff_under" && argc == 8) {
        const Image a = load_shot(argv[2]);
        const Image b = load_shot(argv[3]);
        const int n = number(argv[5]);
        const std::vector<Sprite> sprites = load_sprites(argv[4], n, n);
        if (a.w != b.w || a.h != b.h)
            fail("the shots differ in size");
        const int px = number(argv[6]), py = number(argv[7]);
        int differ = 0;
        for (const Opaque_pixel &p : sprites[static_cast<size_t>(n)].opaque) {
            const int x = px + p.x, y = py + p.y;
            differ += a.inside(x, y) && a.at(x, y) != b.at(x, y);
        }
        std::printf("%d\n", differ);
        return 0;
    }
    usage();
}

}  // namespace

int main(int argc, char **argv)
{
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
        fail("cannot start Allegro");
    return run(argc, argv);
}
