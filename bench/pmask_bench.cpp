// The mask test against reading both pictures pixel by pixel, on the game's
// own sprites (the built main.dat and player.dat) in the three pairings the
// collision pass makes: a player shot on an enemy, an enemy shot on the
// player, and an enemy on the player (ramming). Each pairing runs over every
// pair of its pictures placed so that their rectangles overlap, split into
// the placements that hit and those that only share their rectangles (the
// per-pixel test then scans the whole shared area), and over placements
// apart. Each case is a pair of benchmarks, "game" and "reference".
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "game_pictures.h"
#include "kel_bullet.h"
#include "pmask.h"

namespace {

struct Sprite {
    BITMAP *picture;
    PMASK *mask;
};

// b's top-left corner relative to a's.
struct Placement {
    Sprite a, b;
    int dx, dy;
};

struct Pairing {
    std::vector<Sprite> a, b;
};

struct Cases {
    std::vector<Placement> hit, shared_rectangle_only, apart;
};

// Every second offset either way at which the rectangles overlap, thinned
// evenly to at most this many placements of each kind.
constexpr int offset_step = 2;
constexpr size_t most_placements = 512;

void thin(std::vector<Placement> &v)
{
    if (v.size() <= most_placements)
        return;
    std::vector<Placement> kept;
    for (size_t i = 0; i < most_placements; ++i)
        kept.push_back(v[i * v.size() / most_placements]);
    v = kept;
}

Cases cases_of(const Pairing &p)
{
    Cases c;
    for (const Sprite &a : p.a)
        for (const Sprite &b : p.b) {
            for (int dy = 1 - b.picture->h; dy < a.picture->h; dy += offset_step)
                for (int dx = 1 - b.picture->w; dx < a.picture->w; dx += offset_step) {
                    const Placement at{a, b, dx, dy};
                    (per_pixel_overlap(a.picture, b.picture, 0, 0, dx, dy) ? c.hit : c.shared_rectangle_only)
                        .push_back(at);
                }
            // Just clear of each side, as most pairs in a pass are.
            c.apart.push_back({a, b, a.picture->w, 0});
            c.apart.push_back({a, b, -b.picture->w, 0});
            c.apart.push_back({a, b, 0, a.picture->h});
            c.apart.push_back({a, b, 0, -b.picture->h});
        }
    thin(c.hit);
    thin(c.shared_rectangle_only);
    return c;
}

struct Game_cases {
    Game_pictures pictures;
    Cases shot_on_enemy, enemy_shot_on_player, ramming;
    std::vector<PMASK *> masks;  // each sprite's, shared by the pairings that use it

    Game_cases()
    {
        if (!pictures.loaded())
            return;
        install_pmask();
        Pairing shots, enemy_shot, rams;
        for (int t = 1; t <= enemy_types; ++t)
            shots.a.push_back(sprite(pictures.enemy(t)));
        for (int t = Bullet::first_player_shot; t <= Bullet::last_player_shot; ++t)
            shots.b.push_back(sprite(pictures.bullet(t)));
        for (int s = 0; s < player_states; ++s)
            enemy_shot.a.push_back(sprite(pictures.player(s)));
        enemy_shot.b.push_back(sprite(pictures.bullet(Bullet::enemy_shot)));
        rams.a = shots.a;
        rams.b = enemy_shot.a;
        shot_on_enemy = cases_of(shots);
        enemy_shot_on_player = cases_of(enemy_shot);
        ramming = cases_of(rams);
    }

    ~Game_cases()
    {
        for (PMASK *mask : masks)
            destroy_pmask(mask);
    }

    Sprite sprite(BITMAP *picture)
    {
        masks.push_back(create_allegro_pmask(picture));
        return {picture, masks.back()};
    }
};

Game_cases &game_cases()
{
    static Game_cases c;
    return c;
}

// Away from the screen's edges, as a mission's objects mostly are.
constexpr int ax = 300, ay = 200;

int by_mask(const std::vector<Placement> &v)
{
    int hits = 0;
    for (const Placement &p : v)
        hits += check_pmask_collision(p.a.mask, p.b.mask, ax, ay, ax + p.dx, ay + p.dy) != 0;
    return hits;
}

int by_pixels(const std::vector<Placement> &v)
{
    int hits = 0;
    for (const Placement &p : v)
        hits += per_pixel_overlap(p.a.picture, p.b.picture, ax, ay, ax + p.dx, ay + p.dy);
    return hits;
}

void BM_mask(benchmark::State &state, Cases Game_cases::*pairing, std::vector<Placement> Cases::*kind,
             int (*test)(const std::vector<Placement> &))
{
    Game_cases &c = game_cases();
    if (!c.pictures.loaded()) {
        state.SkipWithError("the game's data files are not in " KEL_DATA_DIR);
        return;
    }
    const std::vector<Placement> &placements = c.*pairing.*kind;
    if (by_mask(placements) != by_pixels(placements)) {
        state.SkipWithError("the masks and the pictures disagree");
        return;
    }
    int hits = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(hits = test(placements));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(placements.size()));
    state.counters["placements"] = double(placements.size());
    state.counters["hits"] = hits;
}

const bool registered = [] {
    struct Named_pairing {
        const char *name;
        Cases Game_cases::*pairing;
    };
    struct Named_kind {
        const char *name;
        std::vector<Placement> Cases::*kind;
    };
    const Named_pairing pairings[] = {{"shot_on_enemy", &Game_cases::shot_on_enemy},
                                      {"enemy_shot_on_player", &Game_cases::enemy_shot_on_player},
                                      {"ramming", &Game_cases::ramming}};
    const Named_kind kinds[] = {
        {"hit", &Cases::hit}, {"shared_rectangle_only", &Cases::shared_rectangle_only}, {"apart", &Cases::apart}};
    for (const Named_pairing &p : pairings)
        for (const Named_kind &k : kinds) {
            const std::string name = std::string("mask/") + p.name + "/" + k.name;
            benchmark::RegisterBenchmark((name + "/game").c_str(), BM_mask, p.pairing, k.kind, by_mask);
            benchmark::RegisterBenchmark((name + "/reference").c_str(), BM_mask, p.pairing, k.kind, by_pixels);
        }
    return true;
}();

}  // namespace
