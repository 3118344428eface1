// The mission loop, driven tick by tick through Kel_app::start_game.
#include <gtest/gtest.h>

#include <allegro.h>

#include <random>

#include "mission_run.h"

using namespace kel_test;

namespace {

// shot and explosion are sample numbers counted in the per-tick logs; enemy_shot is compared with
// Bullet::Type.
constexpr int shot = 1;
constexpr int explosion = 3;
constexpr int enemy_shot = 4;

// Fields follow Mission_parameters: duration, weapons, enemies, types, mission; three_weapons lets
// Q cycle through weapons 1 to 3.
constexpr Mission_parameters short_mission = {250, 1, 8, 1, 0};
constexpr Mission_parameters three_weapons = {250, 3, 8, 1, 0};

using Pace = std::vector<int>;
using Volumes = std::vector<std::pair<int, int>>;

class Mission : public testing::Test {
protected:
    // Clears the keys and the due-tick counter left by an earlier test, so each run starts from
    // play's own single due tick.
    void SetUp() override
    {
        app();
        release_all_keys();
        speed_counter = 0;
    }
};

// For the player's shots a bullet's Type is the weapon number, as FireCadencePerWeapon checks;
// enemy shots have Type enemy_shot.
int shots_in_flight(const Kel_mission &m, int type)
{
    int n = 0;
    for (const Bullet &b : m.bullets)
        n += b.Type() == type;
    return n;
}

// Counts every slot whose Type is nonzero, the player's shots and the enemies' alike.
int bullets_in_use(const Kel_mission &m)
{
    int n = 0;
    for (const Bullet &b : m.bullets)
        n += b.Type() != 0;
    return n;
}

// Hit sparks are left out: slow motion starts on more than two running explosions, and sparks
// never count towards it, as TwoExplosionsAndSparksStartNoSlowMotion checks.
int running_explosions(const Kel_mission &m)
{
    int n = 0;
    for (const Exp &e : m.exps)
        n += e.Present() && e.Frame() != Exp::hit_spark;
    return n;
}

// Frame 0 means the explosion started in the tick just run; such a start brings one explosion
// sample in the next tick.
bool explosion_started(const Kel_mission &m)
{
    for (const Exp &e : m.exps)
        if (e.Present() && e.Frame() == 0)
            return true;
    return false;
}

TEST_F(Mission, RunsExactlyItsDurationAndReturnsTheScore)
{
    for (int duration : {1, 2, 250}) {
        SCOPED_TRACE(duration);
        Mission_run run({duration, 1, 8, 1, 0});
        run.step = [&](int t, Kel_mission &m) {
            // m.tick already reads one ahead: after tick t it is t + 1.
            EXPECT_EQ(m.tick, t + 1);
            if (t == 0)
                m.player.update_score(7);
        };
        srand(11);
        EXPECT_EQ(run.play(), 7);
        EXPECT_EQ(run.ticks, duration);
        // The ending tick draws no frame: duration 250 gives 250 ticks and 249 mission frames.
        EXPECT_EQ(run.d.count_frames(Kel_screen::mission), duration - 1);
        // Two enemy-fire draws in each tick and nothing else draws.
        EXPECT_EQ(draws_since(11, 1000), 2 * duration);
        EXPECT_EQ(speed_counter, 1) << "the ending tick is not counted";
        // Only tune 0 starts: a completed mission opens no end screen and no tune 4, and the pace
        // is never set.
        EXPECT_EQ(run.d.tunes, std::vector<int>{0});
        EXPECT_TRUE(run.d.rates.empty());
        EXPECT_EQ(run.d.count_frames(Kel_screen::mission_over), 0);
    }
}

struct Health_case {
    int duration;
    int health_loss;  // after tick 10
    int result;
    int ticks;
    bool game_over;
};

TEST_F(Mission, HealthRunningOut)
{
    // Health changes after tick 10, so tick 11 sees it: a loss of 100 or more ends the run there
    // with 11 ticks. A lost story mission returns 0, the hiscore mode (duration 0) its score, and
    // in the last tick of duration 11 the mission counts as completed.
    const Health_case cases[] = {
        {250, 100, 0, 11, true},                            // exactly 0 ends a story mission with 0
        {250, 130, 0, 11, true},   {0, 100, 42, 11, true},  // the hiscore mode returns the score
        {250, 99, 42, 250, false},                          // health 1 goes on
        {11, 100, 42, 11, false},                           // out in the last tick: completed
    };
    for (const Health_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "duration " << c.duration << " loss " << c.health_loss);
        Mission_run run({c.duration, 1, 8, 1, 0});
        run.step = [&](int t, Kel_mission &m) {
            if (t == 0)
                m.player.update_score(42);
            if (t == 10)
                m.player.update_health(-c.health_loss);
        };
        int game_over_frames = 0;
        // Each end-screen frame checks the tune and that the pace and volume were restored exactly
        // once; Enter in the third frame closes it.
        run.on_game_over = [&] {
            if (game_over_frames == 0) {
                EXPECT_TRUE(screen_shows_end_screen(42, "game over")) << "the score, whatever the result";
            }
            EXPECT_EQ(run.d.tunes.back(), 4);
            EXPECT_EQ(run.d.rates, Pace{19886});
            EXPECT_EQ(run.d.volumes, (Volumes{{255, 255}}));
            if (++game_over_frames == 3)
                hold_keys({KEY_ENTER});
        };
        EXPECT_EQ(run.play(), c.result);
        EXPECT_EQ(run.ticks, c.ticks);
        EXPECT_EQ(game_over_frames, c.game_over ? 3 : 0);
        EXPECT_EQ(run.d.tunes, c.game_over ? (std::vector<int>{0, 4}) : std::vector<int>{0});
    }
}

TEST_F(Mission, TheEndScreenClosesWithEnterOrEscape)
{
    for (int closing : {KEY_ENTER, KEY_ESC}) {
        SCOPED_TRACE(closing);
        Mission_run run(short_mission);
        run.step = [&](int t, Kel_mission &m) {
            if (t == 3)
                m.player.update_health(-100);
        };
        int frames = 0;
        // Keys are rebuilt each frame: the closing key goes down in frame 2 only, and the Enter of
        // frame 10 only stops a screen that ignored it, leaving frames at 10 to fail the check.
        run.on_game_over = [&] {
            ++frames;
            release_all_keys();
            if (frames == 2)
                key[closing] = 1;
            if (frames == 10)
                key[KEY_ENTER] = 1;  // the screen did not close
        };
        EXPECT_EQ(run.play(), 0);
        EXPECT_EQ(frames, 2);
    }
}

// The end-of-mission screen opened with Enter still down draws nothing and
// returns once Enter and Escape are both up.
TEST_F(Mission, GameOverScreenOpenedWithEnterDownWaitsForBothKeys)
{
    Mission_run run(short_mission);
    run.step = [&](int t, Kel_mission &m) {
        // Enter is held into the tick that loses the health, so the end screen opens with Enter
        // already down.
        if (t == 3) {
            m.player.update_health(-100);
            hold_keys({KEY_ENTER});
        }
    };
    // Escape goes down at wait 5, Enter up at 10, Escape up at 15; the screen must keep waiting
    // through all of it and return at wait 15.
    run.d.on_wait = [&] {
        if (run.d.waits == 5)
            key[KEY_ESC] = 1;
        if (run.d.waits == 10)
            key[KEY_ENTER] = 0;
        if (run.d.waits == 15)
            key[KEY_ESC] = 0;
    };
    EXPECT_EQ(run.play(), 0);
    EXPECT_EQ(run.d.count_frames(Kel_screen::mission_over), 0);
    EXPECT_EQ(run.d.waits, 15);
}

TEST_F(Mission, EscapeAbandonsBeforeAnythingElseOfItsTick)
{
    for (Mission_parameters p : {short_mission, hiscore_mode}) {
        SCOPED_TRACE(p.duration);
        Mission_run run(p);
        int x = 0, y = 0, weapon = 0;
        // After tick 4 every key that could move, fire or swap is held with Escape; tick 5 must
        // abandon before any of them acts.
        run.step = [&](int t, Kel_mission &m) {
            if (t == 4) {
                x = m.player.X();
                y = m.player.Y();
                weapon = m.player.Weapon();
                hold_keys({KEY_ESC, KEY_UP, KEY_LEFT, KEY_S, KEY_Q});
            }
        };
        // While the run waits for Escape to be let go, the ship's position, weapon and bullets
        // must stay as tick 4 left them; the keys go up at wait 3.
        run.d.on_wait = [&] {
            const Kel_mission &m = *run.d.mission;
            EXPECT_EQ(m.player.X(), x);
            EXPECT_EQ(m.player.Y(), y);
            EXPECT_EQ(m.player.Weapon(), weapon);
            EXPECT_EQ(bullets_in_use(m), 0);
            if (run.d.waits == 3)
                release_all_keys();
        };
        srand(5);
        EXPECT_EQ(run.play(), -1);
        EXPECT_EQ(run.ticks, 5);
        EXPECT_EQ(run.d.count_frames(Kel_screen::mission), 4) << "no frame while Escape is held";
        EXPECT_EQ(run.d.waits, 3);
        // Ticks 1 to 4 make two draws each, 8 in all, so tick 5 drew nothing.
        EXPECT_EQ(draws_since(5, 100), 8) << "tick 5 made no enemy-fire draws";
        EXPECT_TRUE(run.samples[5].empty());
        EXPECT_EQ(speed_counter, 1);
    }
}

TEST_F(Mission, WeaponSwapActsOncePerPress)
{
    // q_held[t] is the Q state of tick t + 1, since step sets the next tick's keys. The weapon
    // changes only in a tick where Q goes down: ticks 1, 5, 9 and 11, with 3 wrapping to 1 in tick
    // 9.
    const bool q_held[] = {true, true, true, false, true, true, false, false, true, false, true};
    const int weapon_after[] = {2, 2, 2, 2, 3, 3, 3, 3, 1, 1, 2};
    const int ticks = sizeof q_held;
    Mission_run run(three_weapons);
    run.step = [&](int t, Kel_mission &m) {
        if (t > 0) {
            EXPECT_EQ(m.player.Weapon(), weapon_after[t - 1]) << "after tick " << t;
        }
        if (t < ticks)
            hold_keys(q_held[t] ? std::initializer_list<int>{KEY_Q} : std::initializer_list<int>{});
        else
            hold_keys({KEY_ESC});
    };
    EXPECT_EQ(run.play(), -1);
}

TEST_F(Mission, ArrowsMoveTheShip)
{
    struct Case {
        std::vector<int> keys;
        int x, y;  // after one tick, from (350, 500)
    };
    // Vertical steps are 3 pixels and horizontal ones 4; Up and Down together cancel.
    const Case cases[] = {
        {{KEY_UP}, 350, 497},   {{KEY_DOWN}, 350, 503},  {{KEY_UP, KEY_DOWN}, 350, 500},
        {{KEY_LEFT}, 346, 500}, {{KEY_RIGHT}, 354, 500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        Mission_run run(short_mission);
        run.step = [&](int t, Kel_mission &m) {
            if (t == 0) {
                release_all_keys();
                for (int k : c.keys)
                    key[k] = 1;
            }
            if (t == 1) {
                EXPECT_EQ(m.player.X(), c.x);
                EXPECT_EQ(m.player.Y(), c.y);
                hold_keys({KEY_ESC});
            }
        };
        EXPECT_EQ(run.play(), -1);
    }
}

TEST_F(Mission, BothArrowsWithTheRollModifierRollRightOnce)
{
    Mission_run run(short_mission);
    run.step = [&](int t, Kel_mission &m) {
        // A with both arrows starts one roll to the right: its first step is +8, from 350 to 358.
        if (t == 0)
            hold_keys({KEY_A, KEY_LEFT, KEY_RIGHT, KEY_S});
        if (t == 1) {
            EXPECT_TRUE(m.player.Spinning());
            EXPECT_EQ(m.player.X(), 358) << "the roll's first step went right";
            EXPECT_EQ(m.player.State(), 11);
            EXPECT_EQ(bullets_in_use(m), 0) << "S does not fire with A down";
            hold_keys({KEY_ESC});
        }
    };
    EXPECT_EQ(run.play(), -1);
    EXPECT_EQ(run.samples_in(1, shot), 0);
}

TEST_F(Mission, BothArrowsWithoutTheModifierMoveLeftThenRight)
{
    Mission_run run(short_mission);
    run.step = [&](int t, Kel_mission &m) {
        if (t == 0)
            hold_keys({KEY_LEFT, KEY_RIGHT});
        if (t == 1) {
            EXPECT_FALSE(m.player.Spinning());
            EXPECT_EQ(m.player.X(), 350);
            EXPECT_EQ(m.player.State(), 0);
            hold_keys({KEY_ESC});
        }
    };
    EXPECT_EQ(run.play(), -1);
}

// A roll from level lasts 34 ticks; meanwhile Left, Right, A and S do
// nothing, while Up, Down and Q still act.
TEST_F(Mission, WhileRollingOnlyUpDownAndSwapAct)
{
    const int roll_ticks = 34;
    Mission_run run(three_weapons);
    std::mt19937 keys(3);
    // Keys set in step t apply to tick t + 1: the roll starts in tick 1, Up is first held in tick
    // 2, hence Y = 500 - 3 * (t - 1), and Q down in ticks 10 and 11 gives weapon 2 from tick 10
    // on.
    run.step = [&](int t, Kel_mission &m) {
        if (t == 0) {
            hold_keys({KEY_A, KEY_LEFT});
            return;
        }
        if (t <= roll_ticks) {
            EXPECT_EQ(m.player.X(), 350 - 8 * t) << "after tick " << t;
            EXPECT_EQ(m.player.Y(), 500 - 3 * (t - 1));
            EXPECT_EQ(m.player.Spinning(), t < roll_ticks);
            EXPECT_EQ(m.player.Weapon(), t < 10 ? 1 : 2);
            EXPECT_EQ(bullets_in_use(m), 0);
        }
        // Left, Right and A are set at random during the roll to show that none of them changes
        // its path; S is held throughout and must never fire.
        if (t < roll_ticks) {
            hold_keys({KEY_UP, KEY_S});
            const int extra[] = {KEY_LEFT, KEY_RIGHT, KEY_A};
            for (int k : extra)
                key[k] = keys() % 2;
            key[KEY_Q] = t == 9 || t == 10;  // one press, held for two ticks
        } else if (t == roll_ticks) {
            // Tick 34 ends the roll; S held into tick 35 fires in that first tick after it.
            hold_keys({KEY_S});
        } else {
            EXPECT_EQ(bullets_in_use(m), 1) << "the first tick after the roll fires";
            hold_keys({KEY_ESC});
        }
    };
    EXPECT_EQ(run.play(), -1);
    for (int t = 1; t <= roll_ticks; ++t)
        EXPECT_EQ(run.samples_in(t, shot), 0) << "tick " << t;
    EXPECT_EQ(run.samples_in(roll_ticks + 1, shot), 1);
}

// overheating_shot is the 1-based shot after which Overheated() first reads true; weapon 2, for
// example, fires in ticks 5, 15, ..., 85 and overheats on its ninth.
struct Cadence {
    int weapon;
    int spacing;  // ticks from one shot to the next while S is held
    int overheating_shot;
};

TEST_F(Mission, FireCadencePerWeapon)
{
    const Cadence cadences[] = {{1, 5, 32}, {2, 10, 9}, {3, 1, 6}};
    const int first_fire_tick = 5;
    const int last_tick = 290;  // before any enemy can fire
    for (const Cadence &c : cadences) {
        SCOPED_TRACE(c.weapon);
        Mission_run run({2000, 3, 8, 1, 0});
        std::vector<bool> overheated(1, false);
        run.step = [&](int t, Kel_mission &m) {
            if (t > 0)
                overheated.push_back(m.player.Overheated());
            if (t + 1 >= first_fire_tick) {
                hold_keys({KEY_S});
                // In a tick that made a sample, every bullet in flight is of this weapon's type.
                if (t > 0 && !run.samples[t].empty()) {
                    EXPECT_EQ(shots_in_flight(m, c.weapon), bullets_in_use(m));
                }
            } else {
                // Q in tick 1 gives weapon 2; a second press in tick 3, after tick 2 with Q up,
                // gives weapon 3.
                const bool swap = (t == 0 && c.weapon >= 2) || (t == 2 && c.weapon == 3);
                hold_keys(swap ? std::initializer_list<int>{KEY_Q} : std::initializer_list<int>{});
            }
            if (t == last_tick)
                hold_keys({KEY_ESC});
        };
        run.play();

        std::vector<int> shot_ticks;
        for (int t = 1; t <= last_tick; ++t) {
            ASSERT_LE(run.samples_in(t, shot), 1);
            if (run.samples_in(t, shot))
                shot_ticks.push_back(t);
        }
        // One shot past the overheating one is needed to find when firing resumes.
        ASSERT_GT(shot_ticks.size(), static_cast<size_t>(c.overheating_shot));
        for (int i = 0; i < c.overheating_shot; ++i) {
            EXPECT_EQ(shot_ticks[i], first_fire_tick + i * c.spacing) << "shot " << i + 1;
            EXPECT_EQ(overheated[shot_ticks[i]], i + 1 == c.overheating_shot) << "shot " << i + 1;
        }
        // The gun fires again in the first tick after the one that cooled it.
        int cooled = shot_ticks[c.overheating_shot - 1];
        while (overheated[cooled])
            ++cooled;
        EXPECT_EQ(shot_ticks[c.overheating_shot], cooled + 1);
    }
}

TEST_F(Mission, EnemiesStayOutForThreeHundredTicks)
{
    Mission_run run({2000, 1, 20, 5, 0});
    // Checks ticks 1 to 301: no shot sample in any of them; through tick 300 no enemy is placed
    // and none fires, though the enemy-fire pick is still drawn twice per tick, 600 draws in 300
    // ticks; tick 301 places every enemy.
    run.step = [&](int t, Kel_mission &m) {
        if (t == 0 || t > 301) {
            if (t > 301)
                hold_keys({KEY_ESC});
            return;
        }
        EXPECT_FALSE(run.samples_in(t, shot)) << "tick " << t;
        if (t <= 300) {
            for (const Enemy &e : m.enemies)
                ASSERT_EQ(e.Type(), 0) << "after tick " << t;
            ASSERT_EQ(shots_in_flight(m, enemy_shot), 0);
        }
        if (t == 300) {
            EXPECT_EQ(draws_since(21, 700), 600) << "both enemy-fire draws in every tick";
        }
        if (t == 301) {
            for (const Enemy &e : m.enemies)
                EXPECT_NE(e.Type(), 0) << "all placed in tick 301";
        }
    };
    srand(21);
    EXPECT_EQ(run.play(), -1);
}

// Seeds the generator so that the two draws after the skipped ones, the
// enemy-fire pick of the next tick, satisfy the test.
unsigned seed_for(const std::function<bool(int pick, int chance)> &wanted, int skipped = 0)
{
    // Replays the draws that come before the pick, so the tested pair is exactly what the
    // mission's next tick will read.
    for (unsigned seed = 1; seed < 100000; ++seed) {
        srand(seed);
        for (int i = 0; i < skipped; ++i)
            rand();
        const int pick = rand();
        const int chance = rand();
        if (wanted(pick, chance)) {
            // Reseeding rewinds the generator so the next tick repeats these draws; this holds
            // only if that tick makes exactly as many draws before the pick as were skipped here.
            srand(seed);
            return seed;
        }
    }
    ADD_FAILURE() << "no seed found";
    return 0;
}

// One tick per row: the pick lands on an enemy of the type, and the chance
// comes up or not.
TEST_F(Mission, OnlyEnemiesOfTypesTwoToFourFire)
{
    struct Pick {
        int type;
        bool chance;
        bool fires;
    };
    const Pick picks[] = {
        {2, true, true}, {3, true, true}, {4, true, true}, {1, true, false}, {5, true, false}, {3, false, false},
    };
    const int count = std::size(picks);
    const int noe = 20;
    const int first = 301;  // every enemy is placed in this tick
    Mission_run run({2000, 1, noe, 5, 0});
    int left_x = 0, shot_y = 0;
    run.step = [&](int t, Kel_mission &m) {
        if (t < first)
            return;
        const int row = t - first;  // the pick of tick t + 1
        // Only row 0 has fired so far, a pair of enemy shots; the left one must sit at the spot
        // computed for it.
        if (row == 1) {
            EXPECT_EQ(shots_in_flight(m, enemy_shot), 2);
            bool left = false;
            for (const Bullet &b : m.bullets)
                left |= b.Type() == enemy_shot && b.X() == left_x && b.Y() == shot_y;
            EXPECT_TRUE(left) << "the left shot starts 10 left of the enemy's centre";
        }
        if (row == count) {
            hold_keys({KEY_ESC});
            return;
        }
        // The seed search here skips no draws, so no explosion sample may come before the pick.
        ASSERT_FALSE(explosion_started(m)) << "an explosion sample would draw first";
        const Pick &p = picks[row];
        seed_for([&](int pick, int chance) {
            // The pick chooses enemy pick % noe and the chance comes up on chance % 6 == 0; row 0
            // also wants an enemy not above y -50, so that its shot can be checked in row 1.
            const Enemy &e = m.enemies[pick % noe];
            if ((chance % 6 == 0) != p.chance || e.Type() != p.type || (row == 0 && e.Y() < -50))
                return false;
            // The enemy's centre less 10: X 200 with W 40 gives 210.
            left_x = e.X() + e.W() / 2 - 10;
            shot_y = e.Y() + 50 + 8;  // the shot's first move follows in the same tick
            return true;
        });
    };
    srand(31);
    EXPECT_EQ(run.play(), -1);
    // Row r's pick is drawn in tick first + 1 + r, and a firing enemy plays the shot sample in
    // that tick.
    for (int row = 0; row < count; ++row)
        EXPECT_EQ(run.samples_in(first + 1 + row, shot), picks[row].fires ? 1 : 0) << "type " << picks[row].type;
}

void start_explosions(Kel_mission &m, int count, int sparks = 0)
{
    // Fills consecutive slots from the first one not present: count explosions along y 100 at x
    // 100, 150, ..., then sparks along y 300 with the hit_spark frame.
    int slot = 0;
    while (m.exps[slot].Present())
        ++slot;
    for (int i = 0; i < count; ++i)
        m.exps[slot++].start(100 + 50 * i, 100);
    for (int i = 0; i < sparks; ++i)
        m.exps[slot++].start(100 + 50 * i, 300, Exp::hit_spark);
}

// Three explosions running start slow motion; it lasts 300 ticks counting the
// one that started it, and another can start in the tick after it ended.
TEST_F(Mission, SlowMotionLastsThreeHundredTicks)
{
    Mission_run run({2000, 1, 8, 1, 0});
    // Explosions started after tick 3 run in tick 4, which changes the pace and volume. Counting
    // tick 4 as the first of 300, tick 303 restores them, so the three explosions started after
    // tick 302 can start slow motion again only in tick 304.
    run.step = [&](int t, Kel_mission &m) {
        if (t == 3 || t == 302)
            start_explosions(m, 3);
        if (t == 310)
            hold_keys({KEY_ESC});
    };
    EXPECT_EQ(run.play(), -1);
    for (int t = 1; t <= 310; ++t) {
        SCOPED_TRACE(t);
        if (t == 4 || t == 304) {
            EXPECT_EQ(run.rates[t], Pace{39772});
            EXPECT_EQ(run.volumes[t], (Volumes{{0, 100}}));
        } else if (t == 303) {
            EXPECT_EQ(run.rates[t], Pace{19886});
            EXPECT_EQ(run.volumes[t], (Volumes{{255, 255}}));
        } else {
            EXPECT_TRUE(run.rates[t].empty());
            EXPECT_TRUE(run.volumes[t].empty());
        }
    }
    EXPECT_EQ(run.rates[311], Pace{19886}) << "Escape during slow motion restores the pace";
    EXPECT_EQ(run.volumes[311], (Volumes{{255, 255}}));
}

TEST_F(Mission, TwoExplosionsAndSparksStartNoSlowMotion)
{
    Mission_run run(short_mission);
    // Two explosions are not enough, and the three sparks add nothing.
    run.step = [&](int t, Kel_mission &m) {
        if (t == 3)
            start_explosions(m, 2, 3);
        if (t == 20)
            hold_keys({KEY_ESC});
    };
    EXPECT_EQ(run.play(), -1);
    EXPECT_TRUE(run.d.rates.empty());
    EXPECT_TRUE(run.d.volumes.empty());
}

TEST_F(Mission, EveryEndingDuringSlowMotionRestoresThePace)
{
    struct Ending_case {
        const char *name;
        int duration;
        int health_loss;  // after tick 10
        Pace rates;
        Volumes volumes;
    };
    // Duration 20 ends in tick 20 during slow motion and restores the pace once; the health ending
    // restores it in its last tick and the end screen sets the same pace again, hence two 19886.
    const Ending_case cases[] = {
        {"duration", 20, 0, {39772, 19886}, {{0, 100}, {255, 255}}},
        {"health", 250, 100, {39772, 19886, 19886}, {{0, 100}, {255, 255}, {255, 255}}},
    };
    for (const Ending_case &c : cases) {
        SCOPED_TRACE(c.name);
        Mission_run run({c.duration, 1, 8, 1, 0});
        run.step = [&](int t, Kel_mission &m) {
            if (t == 3)
                start_explosions(m, 3);
            if (t == 10)
                m.player.update_health(-c.health_loss);
        };
        run.play();
        EXPECT_EQ(run.d.rates, c.rates);
        EXPECT_EQ(run.d.volumes, c.volumes);
    }
}

TEST_F(Mission, OneExplosionSampleAfterATickThatStartedExplosions)
{
    Mission_run run(short_mission);
    run.step = [&](int t, Kel_mission &m) {
        // Three starts with one sample each at most: two explosions and a spark after tick 5 sound
        // once in tick 6, one explosion after tick 8 sounds in tick 9, and sparks alone after tick
        // 12 never sound.
        if (t == 5)
            start_explosions(m, 2, 1);
        if (t == 8)
            start_explosions(m, 1);
        if (t == 12)
            start_explosions(m, 0, 2);
        if (t == 20)
            hold_keys({KEY_ESC});
    };
    EXPECT_EQ(run.play(), -1);
    for (int t = 1; t <= 20; ++t)
        EXPECT_EQ(run.samples_in(t, explosion), t == 6 || t == 9) << "tick " << t;
}

// The explosion sample draws its pan before the enemy-fire pick is drawn.
TEST_F(Mission, TheExplosionSoundComesBeforeTheEnemyFire)
{
    const int noe = 20;
    Mission_run run({2000, 1, noe, 5, 0});
    run.step = [&](int t, Kel_mission &m) {
        if (t == 305) {
            start_explosions(m, 1);
            // The pick comes after one skipped draw, the explosion sample's pan, and must fall on
            // an enemy that fires with the chance up.
            seed_for([&](int pick, int chance) { return chance % 6 == 0 && m.enemies[pick % noe].fires(); }, 1);
        }
        if (t == 306)
            hold_keys({KEY_ESC});
    };
    srand(32);
    EXPECT_EQ(run.play(), -1);
    EXPECT_EQ(run.samples[306], (std::vector<int>{explosion, shot}));
}

// Each mission's play field starts at scroll position 0 and moves a pixel a
// tick, whatever the mission before left.
TEST_F(Mission, TheScrollStartsAtZeroInEveryMission)
{
    const int mission_0_background = 15;
    // Two runs, the longer first, so a scroll position the first left behind would show in the
    // second's first three ticks.
    for (int last_tick : {37, 5}) {
        SCOPED_TRACE(last_tick);
        Mission_run run(short_mission);
        run.step = [&](int t, Kel_mission &) {
            if (t >= 1 && t <= 3) {
                EXPECT_TRUE(screen_shows_background(mission_0_background, t, 300)) << "after tick " << t;
            }
            if (t == last_tick)
                hold_keys({KEY_ESC});
        };
        EXPECT_EQ(run.play(), -1);
    }
}

// A real fight: the sound and slow motion follow the explosions that the
// collision pass starts, tick by tick.
TEST_F(Mission, ExplosionSoundAndSlowMotionFollowTheFight)
{
    Mission_run run(hiscore_mode);
    std::mt19937 keys(8);
    std::vector<bool> started(1, false);
    std::vector<int> running(1, 0);
    const int last_tick = 4000;
    // Health is topped up whenever it falls below 50 so the fight lasts to tick 4000; Q in ticks 1
    // and 3 selects weapon 3, and Left or Right is pressed at random.
    run.step = [&](int t, Kel_mission &m) {
        if (t > 0) {
            started.push_back(explosion_started(m));
            running.push_back(running_explosions(m));
        }
        if (m.player.Health() < 50)
            m.player.update_health(100);
        hold_keys({KEY_S});
        key[KEY_Q] = t == 0 || t == 2;  // weapon 3
        key[keys() % 2 ? KEY_LEFT : KEY_RIGHT] = keys() % 4 == 0;
        if (t == last_tick)
            hold_keys({KEY_ESC});
    };
    srand(8);
    EXPECT_EQ(run.play(), -1);

    // left models the slow-motion countdown: it is set to 300 when none runs and more than two
    // explosions ran after the previous tick, and falls in that same tick, so a start in tick 4
    // restores the pace in tick 303.
    int sounds = 0, slow_motions = 0, left = 0;
    for (int t = 1; t <= last_tick; ++t) {
        SCOPED_TRACE(t);
        // An explosion sample plays in exactly the ticks that follow one that started an
        // explosion.
        EXPECT_EQ(run.samples_in(t, explosion), started[t - 1] ? 1 : 0);
        sounds += started[t - 1];
        Pace expected;
        if (left == 0 && running[t - 1] > 2) {
            left = 300;
            expected.push_back(39772);
            ++slow_motions;
        }
        if (left > 0 && --left == 0)
            expected.push_back(19886);
        EXPECT_EQ(run.rates[t], expected);
    }
    EXPECT_GT(sounds, 10) << "the fight should have destroyed enemies";
    EXPECT_GT(slow_motions, 0) << "the fight should have started slow motion";
}

}  // namespace
