// The collision pass of a mission as it is played, and of a mission in full
// swing where every test is made and nothing hits, each against the same
// pass testing the pictures pixel by pixel; and one play-field frame with
// the buffer copy and clear beside a plain copy of an 800 x 600 16-bit screen.

#include "kel_gfx.h"

#include <allegro.h>
#include <benchmark/benchmark.h>

#include <kel_ai.h>
#include <kel_bullet.h>
#include <kel_data_layout.h>
#include <kel_enemy.h>
#include <kel_exp.h>
#include <kel_player.h>
#include <kel_slots.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "game_pictures.h"

namespace {

// Everything a collision pass reads and changes. Gfx holds pointers into
// one live copy; a recorded state is copied into it, object by object so
// that the objects stay where Gfx looks for them, before each pass.
struct Mission_state {
    Player player{3};
    Bullet bullets[bullet_slots];
    std::vector<Enemy> enemies;
    Exp exps[exp_slots];

    explicit Mission_state(int types) : enemies(enemy_slots, Enemy(types)) {}
    Mission_state(const Mission_state &) = default;
    Mission_state &operator=(const Mission_state &) = delete;

    void restore(const Mission_state &from)
    {
        player = from.player;
        std::copy(std::begin(from.bullets), std::end(from.bullets), bullets);
        std::copy(from.enemies.begin(), from.enemies.end(), enemies.begin());
        std::copy(std::begin(from.exps), std::end(from.exps), exps);
    }
};

struct Bench_game {
    Gfx *gfx;
    Game_pictures pictures;
    Mission_state live{enemy_types};

    Bench_game()
    {
        start_headless_allegro();
        if (chdir(KEL_DATA_DIR "/..") != 0)
            abort();
        gfx = new Gfx(Gfx::Offscreen{});
        gfx->create_masks();
        screen = create_bitmap(800, 600);
        gfx->pass_player(&live.player);
        static_assert(bullet_slots == enemy_slots, "one loop hands over both");
        for (int i = 0; i < bullet_slots; i++) {
            gfx->pass_bullet(&live.bullets[i], i);
            gfx->pass_enemy(&live.enemies[i], i);
        }
        for (int i = 0; i < exp_slots; i++)
            gfx->pass_exp(&live.exps[i], i);
        gfx->pass_mission(0);
    }
};

Bench_game &game()
{
    static Bench_game g;
    return g;
}

// ---- The states -------------------------------------------------------------

struct Case {
    int noe;
    std::vector<Mission_state> states;
};

// The hiscore mode (14 enemies of all five types, three weapons) played by a
// pilot who holds fire, sweeps the screen from side to side, climbs now and
// then, rolls and changes weapon: the ticks run in the mission loop's order,
// and the state before each collision pass from the enemies' first move on
// is kept. Health is topped up so that the mission runs on.
constexpr int recorded_enemies = 14;
constexpr int first_recorded_tick = 301;
constexpr int recorded_ticks = 1800;
constexpr unsigned mission_seed = 2006;

Case recorded_mission(Bench_game &g)
{
    Mission_state &m = g.live;
    m.restore(Mission_state(enemy_types));
    Ai ai(recorded_enemies);
    ai.pass_player(&m.player);
    for (int i = 0; i < bullet_slots; i++)
        ai.pass_bullet(&m.bullets[i], i);
    for (int i = 0; i < recorded_enemies; i++)
        ai.pass_enemy(&m.enemies[i], i);
    for (int i = 0; i < exp_slots; i++)
        ai.pass_exp(&m.exps[i], i);
    g.gfx->pass_noe(recorded_enemies);

    Case c{recorded_enemies, {}};
    srand(mission_seed);
    bool going_right = true;
    for (int tick = 1; tick < first_recorded_tick + recorded_ticks; ++tick) {
        Player &p = m.player;
        const int phase = tick % 400;
        if (phase < 60)
            p.move_up();
        if (phase >= 200 && phase < 260)
            p.move_down();
        if (tick % 250 == 0)
            p.swap_weapons();
        if (!p.Spinning()) {
            if (p.X() >= 700)
                going_right = false;
            if (p.X() <= 40)
                going_right = true;
            if (tick % 150 == 0) {
                p.spin(going_right ? 1 : 0);
            } else {
                if (going_right)
                    p.move_right(4);
                else
                    p.move_left(4);
                if (p.Delay() == 0 && !p.Overheated()) {
                    ai.fire();
                    g.gfx->digi(music_file::shot_sample);
                }
            }
        }
        if (ai.no_frame0_exps() > 0)
            g.gfx->digi(music_file::explosion_sample);
        Enemy &e = m.enemies[rand() % recorded_enemies];
        if (rand() % 6 == 0 && e.fires()) {
            ai.enemy_fire(&e);
            g.gfx->digi(music_file::shot_sample);
        }
        ai.move_bullets();
        if (tick > 300)
            ai.move_enemys();
        ai.update_exps();
        if (tick >= first_recorded_tick)
            c.states.push_back(m);
        g.gfx->collision();
        p.update_state();
        p.update_weapons();
        if (p.Health() <= 30)
            p.update_health(100 - p.Health());
    }
    return c;
}

// 20 enemies on the screen, all 40 shots in flight between them and no shot
// on a target, so every pass makes every test and changes nothing; 10
// explosions running.
constexpr int busy_enemies = 20;
constexpr int player_shot_kinds = Bullet::last_player_shot - Bullet::first_player_shot + 1;

Case busy_mission(Bench_game &)
{
    Mission_state m(enemy_types);
    srand(mission_seed);
    m.player.set_score(12345);
    for (int e = 0; e < busy_enemies; e++) {
        m.enemies[e].spawn();
        while (m.enemies[e].Y() < 40 + 20 * (e % 5))
            m.enemies[e].move();
    }
    for (int b = 0; b < bullet_slots; b++)
        m.bullets[b].start_bullet(20 * b, b < 30 ? 560 : 300,
                                  b < 30 ? Bullet::first_player_shot + b % player_shot_kinds : Bullet::enemy_shot);
    for (int x = 0; x < 10; x++)
        m.exps[x].start(70 * x, 250, x);
    return {busy_enemies, {m}};
}

// ---- The per-pixel pass -----------------------------------------------------

void start_exp(Mission_state &m, int x, int y, int frame)
{
    for (Exp &slot : m.exps)
        if (!slot.Present()) {
            slot.start(x, y, frame);
            return;
        }
}

// Gfx::collision's order and rules, testing the pictures instead of masks.
void per_pixel_collision(Mission_state &m, int noe, const Game_pictures &pics)
{
    Player &p = m.player;
    for (int e = 0; e < noe; e++) {
        Enemy &enemy = m.enemies[e];
        for (Bullet &bullet : m.bullets) {
            const int shot = bullet.Type();
            if (enemy.Type() != Enemy::not_placed && Bullet::is_player_shot(shot) &&
                per_pixel_overlap(pics.enemy(enemy.Type()), pics.bullet(shot), enemy.X(), enemy.Y(), bullet.X(),
                                  bullet.Y())) {
                const int x = enemy.X(), y = enemy.Y(), type = enemy.Type();
                const int score = enemy.update_health(bullet.Damage());
                if (score > 0) {
                    start_exp(m, x, y, 0);
                    if (type != 1)
                        start_exp(m, x + 40, y, 0);
                    p.update_score(score);
                } else {
                    start_exp(m, bullet.X() - 15, bullet.Y() - 15, Exp::hit_spark);
                }
                bullet.destroy();
            }
            if (bullet.Type() == Bullet::enemy_shot &&
                per_pixel_overlap(pics.player(p.State()), pics.bullet(Bullet::enemy_shot), p.X(), p.Y(), bullet.X(),
                                  bullet.Y())) {
                p.update_health(-10);
                start_exp(m, bullet.X() - 15, bullet.Y() - 15, Exp::hit_spark);
                bullet.destroy();
            }
        }
        if (enemy.Type() != Enemy::not_placed &&
            per_pixel_overlap(pics.enemy(enemy.Type()), pics.player(p.State()), enemy.X(), enemy.Y(), p.X(), p.Y())) {
            const int x = enemy.X(), y = enemy.Y(), type = enemy.Type();
            enemy.spawn();
            p.update_health(-20);
            start_exp(m, x, y, 0);
            if (type != 1)
                start_exp(m, x + 40, y, 0);
        }
    }
}

// ---- The pairs --------------------------------------------------------------

using Pass = void (*)(Bench_game &, int noe);

void by_masks(Bench_game &g, int)
{
    g.gfx->collision();
}
void no_pass(Bench_game &, int) {}
void by_pixels(Bench_game &g, int noe)
{
    per_pixel_collision(g.live, noe, g.pictures);
}

// Every value a pass can change.
std::vector<int> outcome(const Mission_state &m)
{
    std::vector<int> v = {m.player.Health(), m.player.Score()};
    for (const Bullet &b : m.bullets)
        v.insert(v.end(), {b.Type(), b.X(), b.Y()});
    for (const Enemy &e : m.enemies)
        v.insert(v.end(), {e.Type(), e.X(), e.Y()});
    for (const Exp &x : m.exps)
        v.insert(v.end(), {x.Present(), x.X(), x.Y(), x.Frame()});
    return v;
}

// Runs one pass on state k; a respawn's draws are the same whichever pass runs.
void run(Bench_game &g, const Case &c, size_t k, Pass pass)
{
    g.live.restore(c.states[k]);
    srand(unsigned(k));
    pass(g, c.noe);
}

bool passes_agree(Bench_game &g, const Case &c)
{
    for (size_t k = 0; k < c.states.size(); ++k) {
        run(g, c, k, by_masks);
        const std::vector<int> masks = outcome(g.live);
        run(g, c, k, by_pixels);
        if (outcome(g.live) != masks)
            return false;
    }
    return true;
}

// One iteration is a pass over every state of the case, each after copying
// the state in; "baseline" does the copying alone, for bench/pair_ratios.py
// to take off both. Timed by processor time, which other processes on a
// loaded machine do not add to.
void BM_collision(benchmark::State &state, Case (*make)(Bench_game &), Pass pass)
{
    Bench_game &g = game();
    if (!g.pictures.loaded()) {
        state.SkipWithError("the game's data files are not in " KEL_DATA_DIR);
        return;
    }
    const Case c = make(g);
    g.gfx->pass_noe(c.noe);
    if (!passes_agree(g, c)) {
        state.SkipWithError("the per-pixel pass and Gfx::collision disagree");
        return;
    }
    // What the case holds: shots in flight, and what the passes do to them and to the player.
    long shots = 0, hits = 0, health_lost = 0;
    for (size_t k = 0; k < c.states.size(); ++k) {
        const Mission_state &before = c.states[k];
        run(g, c, k, by_masks);
        for (int b = 0; b < bullet_slots; ++b) {
            shots += before.bullets[b].Type() != Bullet::free_slot;
            hits += before.bullets[b].Type() != Bullet::free_slot && g.live.bullets[b].Type() == Bullet::free_slot;
        }
        health_lost += before.player.Health() - g.live.player.Health();
    }
    for (auto _ : state)
        for (size_t k = 0; k < c.states.size(); ++k)
            run(g, c, k, pass);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(c.states.size()));
    state.counters["passes"] = double(c.states.size());
    state.counters["shots_per_pass"] = double(shots) / double(c.states.size());
    state.counters["shots_hit_per_pass"] = double(hits) / double(c.states.size());
    state.counters["health_lost_per_pass"] = double(health_lost) / double(c.states.size());
}

const bool registered = [] {
    struct Named_case {
        const char *name;
        Case (*make)(Bench_game &);
    };
    const Named_case cases[] = {{"recorded_mission", recorded_mission}, {"busy_no_hit", busy_mission}};
    for (const Named_case &c : cases) {
        const std::string name = std::string("collision/") + c.name;
        benchmark::RegisterBenchmark((name + "/game").c_str(), BM_collision, c.make, by_masks)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((name + "/reference").c_str(), BM_collision, c.make, by_pixels)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((name + "/baseline").c_str(), BM_collision, c.make, no_pass)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

void BM_screen_memcpy(benchmark::State &state)
{
    std::vector<char> from(800 * 600 * 2, 1), to(800 * 600 * 2);
    for (auto _ : state) {
        memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_screen_memcpy);

void BM_draw_game_and_buffer(benchmark::State &state)
{
    Bench_game &g = game();
    const Case c = busy_mission(g);
    g.live.restore(c.states[0]);
    g.gfx->pass_noe(c.noe);
    int scroll = 0;
    for (auto _ : state) {
        g.gfx->draw_game(scroll);
        g.gfx->draw_buffer();
        scroll = (scroll + 1) % 600;
    }
}
BENCHMARK(BM_draw_game_and_buffer);

}  // namespace
