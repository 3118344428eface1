// One play-field frame with the buffer copy and clear, and one collision pass
// over a busy mission, each beside a plain copy of an 800 x 600 16-bit screen.

#include "kel_gfx.h"

#include <allegro.h>
#include <benchmark/benchmark.h>

#include <kel_bullet.h>
#include <kel_enemy.h>
#include <kel_exp.h>
#include <kel_player.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

constexpr int enemy_count = 20;

// A mission in full swing: 20 enemies on the screen, all 40 shots in flight
// between them and no shot on a target, so every pass makes every test and
// changes nothing; 10 explosions running.
struct Busy_mission {
    Busy_mission() : player(3), enemies(40, Enemy(5))
    {
        static bool started = [] {
            install_allegro(SYSTEM_NONE, &errno, atexit);
            set_color_depth(16);
            if (chdir(KEL_DATA_DIR "/..") != 0)
                abort();
            return true;
        }();
        (void)started;
        gfx = new Gfx(Gfx::Offscreen{});
        gfx->create_masks();
        screen = create_bitmap(800, 600);
        srand(2006);
        player.set_score(12345);
        for (int e = 0; e < enemy_count; e++) {
            enemies[e].spawn();
            while (enemies[e].Y() < 40 + 20 * (e % 5))
                enemies[e].move();
        }
        for (int b = 0; b < 40; b++)
            bullets[b].start_bullet(20 * b, b < 30 ? 560 : 300, b < 30 ? 1 + b % 3 : 4);
        for (int x = 0; x < 10; x++)
            exps[x].start(70 * x, 250, x);
        gfx->pass_player(&player);
        gfx->pass_noe(enemy_count);
        for (int i = 0; i < 40; i++) {
            gfx->pass_bullet(&bullets[i], i);
            gfx->pass_enemy(&enemies[i], i);
        }
        for (int i = 0; i < 20; i++)
            gfx->pass_exp(&exps[i], i);
        gfx->pass_mission(2);
    }

    Gfx *gfx;
    Player player;
    Bullet bullets[40];
    std::vector<Enemy> enemies;
    Exp exps[20];
};

Busy_mission &mission()
{
    static Busy_mission m;
    return m;
}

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
    Busy_mission &m = mission();
    int scroll = 0;
    for (auto _ : state) {
        m.gfx->draw_game(scroll);
        m.gfx->draw_buffer();
        scroll = (scroll + 1) % 600;
    }
}
BENCHMARK(BM_draw_game_and_buffer);

void BM_collision_pass(benchmark::State &state)
{
    Busy_mission &m = mission();
    for (auto _ : state)
        m.gfx->collision();
    if (m.player.Health() != 100 || m.player.Score() != 12345)
        state.SkipWithError("the pass changed the mission: the set-up has a hit in it");
}
BENCHMARK(BM_collision_pass);

}  // namespace
