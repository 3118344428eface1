// Long runs of the hiscore mode with random keys: a replay gives the same
// game, and 100 000 ticks leave every object slot in range.
#include <gtest/gtest.h>

#include <allegro.h>

#include <random>
#include <tuple>

#include "mission_run.h"

using namespace kel_test;

namespace {

const int game_keys[] = {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_A, KEY_Q, KEY_S};

// Each game key is pressed with chance one in three (rng() % 3 == 0), drawn afresh on each call,
// so one key seed always yields the same key sequence.
void random_keys(std::mt19937 &rng)
{
    release_all_keys();
    for (int k : game_keys)
        key[k] = rng() % 3 == 0;
}

struct Moment {
    int tick, score, health, x, y, state, weapon, ammo;
    // Compares all eight fields through std::tie, so comparing two traces checks every recorded
    // value of every tick.
    bool operator==(const Moment &o) const
    {
        return std::tie(tick, score, health, x, y, state, weapon, ammo) ==
               std::tie(o.tick, o.score, o.health, o.x, o.y, o.state, o.weapon, o.ammo);
    }
};

struct Game {
    int result;
    std::vector<Moment> trace;  // after every tick
    int end_screens;
};

// The seed feeds srand for the game's own rand and key_seed feeds the key generator, so a replay
// needs both to match; ESC is held at tick 6000 to end the mission.
Game play(unsigned seed, unsigned key_seed)
{
    const int last_tick = 6000;
    Game g{};
    Mission_run run(hiscore_mode);
    std::mt19937 rng(key_seed);
    run.step = [&](int t, Kel_mission &m) {
        const Player &p = m.player;
        // The snapshot is taken before random_keys, so each Moment shows the state before the keys
        // chosen in this call act.
        g.trace.push_back({m.tick, p.Score(), p.Health(), p.X(), p.Y(), p.State(), p.Weapon(), p.Ammo()});
        random_keys(rng);
        if (t == last_tick)
            hold_keys({KEY_ESC});
    };
    // Seeding right before play means two plays with the same seed start the game's rand from the
    // same state.
    srand(seed);
    g.result = run.play();
    g.end_screens = run.d.count_frames(Kel_screen::mission_over);
    return g;
}

TEST(Replay, SameSeedAndKeysGiveTheSameGame)
{
    app();
    const Game first = play(17, 4);
    const Game second = play(17, 4);
    EXPECT_EQ(first.result, second.result);
    EXPECT_EQ(first.end_screens, second.end_screens);
    ASSERT_EQ(first.trace.size(), second.trace.size());
    EXPECT_TRUE(first.trace == second.trace);
    EXPECT_GT(first.trace.back().score, 0) << "the game should have seen some fighting";

    // Only the game seed changes (17 to 18) while the keys stay the same, so any difference in the
    // trace comes from the game's own randomness.
    const Game other = play(18, 4);
    EXPECT_FALSE(first.trace == other.trace) << "another seed, another game";
}

// An ASSERT failing here returns only from this helper, and the frame callback that called it goes
// on; the failure is still recorded against the test.
void expect_in_range(const Kel_mission &m)
{
    const Player &p = m.player;
    ASSERT_GE(p.State(), 0);
    ASSERT_LE(p.State(), 11);
    ASSERT_GE(p.Weapon(), 1);
    ASSERT_LE(p.Weapon(), m.weapons);
    ASSERT_GE(p.X(), -6);
    ASSERT_LE(p.X(), 746);
    ASSERT_GE(p.Y(), -1);
    ASSERT_LE(p.Y(), 518);
    ASSERT_LE(p.Ammo(), 100);
    ASSERT_GE(p.Delay(), 0);
    ASSERT_LE(p.Delay(), 10);
    for (const Bullet &b : m.bullets) {
        ASSERT_GE(b.Type(), 0);
        ASSERT_LE(b.Type(), 4);
        // A bullet slot of type 0 is unused and must stay at the origin.
        if (b.Type() == 0) {
            ASSERT_EQ(b.X(), 0);
            ASSERT_EQ(b.Y(), 0);
        } else {
            ASSERT_GE(b.Y(), 0);
            ASSERT_LE(b.Y(), 600);
        }
    }
    ASSERT_EQ(static_cast<int>(m.enemies.size()), m.enemy_count);
    for (const Enemy &e : m.enemies) {
        // Up to tick 301, empty enemy slots (type 0) are allowed; after it, every slot must hold a
        // live type.
        ASSERT_GE(e.Type(), m.tick > 301 ? 1 : 0);
        ASSERT_LE(e.Type(), m.types);
        if (e.Type() != 0) {
            ASSERT_GE(e.Y(), -100);
            ASSERT_LE(e.Y(), 600);
        }
    }
    for (const Exp &e : m.exps) {
        ASSERT_GE(e.Frame(), 0);
        ASSERT_LE(e.Frame(), Exp::hit_spark);
        if (!e.Present()) {
            ASSERT_EQ(e.Frame(), 0);
            ASSERT_EQ(e.X(), 0);
            ASSERT_EQ(e.Y(), 0);
        }
    }
    ASSERT_GE(m.slow_motion, 0);
    ASSERT_LE(m.slow_motion, 300);
}

// Several ticks run between two frames (a random number up to 8), as on a
// slow machine; the health is kept high so that one run lasts.
TEST(Soak, HundredThousandTicksOfTheHiscoreMode)
{
    const int ticks = 100000;
    app();
    Driver d;
    std::mt19937 rng(2026);
    int frames = 0, score = 0, slow_motions = 0, last_tick = 0;
    d.on_frame = [&](Kel_screen screen) {
        Kel_mission &m = *d.mission;
        // Any screen other than the mission means health ran out; ENTER is held to get past that
        // screen.
        if (screen != Kel_screen::mission) {
            ADD_FAILURE() << "health ran out after tick " << m.tick;
            hold_keys({KEY_ENTER});
            return;
        }
        expect_in_range(m);
        ++frames;
        last_tick = m.tick;
        score = m.player.Score();
        // Health is topped back up to 1000, so a single run can reach 100 000 ticks.
        if (m.player.Health() < 1000)
            m.player.update_health(1000);
        random_keys(rng);
        if (m.tick > ticks)
            hold_keys({KEY_ESC});
        // Draws between 1 and 8 ticks for the next frames, as on a slow machine.
        d.ticks_per_frame = 1 + static_cast<int>(rng() % 8);
    };
    d.on_wait = [] { release_all_keys(); };
    srand(2026);
    speed_counter = 1;
    EXPECT_EQ(app().start_game(hiscore_mode.duration, hiscore_mode.weapons, hiscore_mode.enemies, hiscore_mode.types,
                               hiscore_mode.mission),
              -1);
    for (int rate : d.rates)
        slow_motions += rate == slow_motion_rate;
    EXPECT_GT(last_tick, ticks);
    // An empty list of rates counts as normal, and the run must not end while still in slow
    // motion.
    EXPECT_EQ(d.rates.empty() ? normal_rate : d.rates.back(), normal_rate);
    EXPECT_GT(score, 0);
    RecordProperty("frames", frames);
    RecordProperty("score", score);
    RecordProperty("slow_motions", slow_motions);
    std::printf("%d ticks in %d frames, score %d, %d slow motions\n", last_tick, frames, score, slow_motions);
}

}  // namespace
