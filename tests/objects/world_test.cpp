// A whole mission's world stepped in the mission loop's tick order, with
// scripted keys and a crude rectangle collision in place of the pixel masks.

#include "mission.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>

namespace {

// One tick's keys as World::tick reads them. The order of the fields matches the order of Script's
// arrays.
struct Keys {
    bool up, down, left, right, roll, swap, fire;
};

// Keys held for random stretches, from a generator of their own so that
// the game's draws are exactly those of a real mission.
class Script {
public:
    // Has its own generator so that drawing keys never consumes std::rand, which the game's draws
    // rely on.
    explicit Script(unsigned seed) : gen(seed) {}

    Keys next()
    {
        // For each of the seven keys, whenever its stretch has run out, it draws whether the key
        // is held and for how many ticks. A draw below the key's chance means held. Example: fire
        // draws 57 < 80, so it is held; with a length of 3 it stays held for this call and the
        // next two.
        for (int k = 0; k < 7; ++k) {
            if (left_ticks[k] == 0) {
                held[k] = std::uniform_int_distribution<>(0, 99)(gen) < chance[k];
                left_ticks[k] = std::uniform_int_distribution<>(1, 40)(gen);
            }
            // Counting down includes this call, so a length of n covers exactly n calls.
            --left_ticks[k];
        }
        return {held[0], held[1], held[2], held[3], held[4], held[5], held[6]};
    }

private:
    std::mt19937 gen;
    bool held[7] = {};
    int left_ticks[7] = {};
    // Percent of stretches a key is held: up, down, left, right, roll, swap, fire.
    const int chance[7] = {30, 30, 40, 40, 15, 20, 80};
};

// Half-open boxes, so touching edges do not count. With ax=0, aw=10 and bx=10, the test 10 < 10
// fails.
bool overlap(int ax, int ay, int aw, int ah, int bx, int by, int bw, int bh)
{
    return ax < bx + bw && bx < ax + aw && ay < by + bh && by < ay + ah;
}

constexpr int player_size = 60;
constexpr int bullet_w = 8, bullet_h = 16;

// Extends Mission with the loop's own state and with counters the tests check afterwards.
struct World : Mission {
    int duration_left = 0;
    int tick_number = 1;
    // Starts at 300 when more than two explosions are live. No new slow motion can start until it
    // has counted down to 0.
    int slow_motion = 0;
    // Makes a held swap key act once per press rather than once per tick.
    bool swap_latch = false;
    int noe;
    int enemy_fire_odds = 6;  // one in this many ticks an enemy may fire
    long fresh_exp_ticks = 0, slow_motions = 0, full_tables = 0, kills = 0;

    World(int weapons, int noe, int types) : Mission(weapons, noe, types), noe(noe) {}

    // Type 1 gets one explosion; every other type gets a second one 40 pixels to the right.
    void explode(int x, int y, int type)
    {
        start_exp(x, y);
        if (type != 1)
            start_exp(x + 40, y);
    }

    // Collision in the order of the real pass, with boxes for masks.
    void collide()
    {
        Player &p = *player;
        for (int e = 0; e < noe; ++e) {
            Enemy &en = enemy(e);
            for (auto &bp : bullets) {
                Bullet &b = *bp;
                if (en.Type() != 0 && Bullet::is_player_shot(b.Type()) &&
                    overlap(en.X(), en.Y(), en.W(), en.W(), b.X(), b.Y(), bullet_w, bullet_h)) {
                    // Position and type are copied before update_health, so the explosion uses the
                    // values the enemy had when it was hit.
                    const int x = en.X(), y = en.Y(), type = en.Type();
                    const int r = en.update_health(b.Damage());
                    // A positive result counts as a kill and is added to the score as is;
                    // otherwise only a spark is shown.
                    if (r > 0) {
                        explode(x, y, type);
                        p.update_score(r);
                        ++kills;
                    } else {
                        start_exp(b.X() - 15, b.Y() - 15, Exp::hit_spark);
                    }
                    b.destroy();
                }
                // Type 4 bullets hurt the player for 10 and are spent.
                if (b.Type() == 4 &&
                    overlap(p.X(), p.Y(), player_size, player_size, b.X(), b.Y(), bullet_w, bullet_h)) {
                    p.update_health(-10);
                    start_exp(b.X() - 15, b.Y() - 15, Exp::hit_spark);
                    b.destroy();
                }
            }
            // Ramming respawns the enemy, costs the player 20 and explodes at the old spot.
            if (en.Type() != 0 && overlap(en.X(), en.Y(), en.W(), en.W(), p.X(), p.Y(), player_size, player_size)) {
                const int x = en.X(), y = en.Y(), type = en.Type();
                en.spawn();
                p.update_health(-20);
                explode(x, y, type);
            }
        }
    }

    // Counted just before each fire, so full_tables counts shots that find no free slot.
    bool table_full() const
    {
        for (auto &b : bullets)
            if (b->Type() == 0)
                return false;
        return true;
    }

    void tick(const Keys &k)
    {
        Player &p = *player;
        if (k.up)
            p.move_up();
        if (k.down)
            p.move_down();
        // The latch is set on the first tick the key is down and cleared on the first tick it is
        // up.
        if (k.swap && !swap_latch) {
            p.swap_weapons();
            swap_latch = true;
        }
        if (!k.swap)
            swap_latch = false;
        // A running roll blocks sideways moves, new rolls and firing; vertical moves and swapping
        // still work.
        if (!p.Spinning()) {
            if (k.roll) {
                if (k.left)
                    p.spin(0);
                if (k.right)
                    p.spin(1);
            } else {
                if (k.left)
                    p.move_left(4);
                if (k.right)
                    p.move_right(4);
                if (k.fire && p.Delay() == 0 && !p.Overheated()) {
                    full_tables += table_full();
                    ai->fire();
                }
            }
        }
        if (slow_motion == 0 && ai->no_exps() > 2) {
            slow_motion = 300;
            ++slow_motions;
        }
        if (slow_motion > 0)
            --slow_motion;
        fresh_exp_ticks += ai->no_frame0_exps() > 0;
        // Both draws happen every tick, whatever the outcome, so the game's use of rand() per tick
        // does not depend on whether an enemy fires. With the default odds of 6, about one tick in
        // six offers a shot.
        const int i = std::rand() % noe;
        const int chance = std::rand() % enemy_fire_odds;
        if (chance == 0 && enemy(i).fires()) {
            full_tables += table_full();
            ai->enemy_fire(&enemy(i));
        }
        ai->move_bullets();
        // Enemies stay still for the first 300 ticks.
        if (tick_number > 300)
            ai->move_enemys();
        ai->update_exps();
        collide();
        p.update_state();
        p.update_weapons();
        ++tick_number;
    }

    // A digest of everything, to compare two runs.
    std::uint64_t digest() const
    {
        // Each value is mixed in by xor and then multiplied, so the result depends on the order of
        // the values as well as the values themselves.
        std::uint64_t h = 1469598103934665603ull;
        auto mix = [&h](long v) { h = (h ^ static_cast<std::uint64_t>(v)) * 1099511628211ull; };
        const Player &p = *player;
        for (long v : {p.X(), p.Y(), p.State(), p.Weapon(), p.Ammo(), p.Delay(), p.Health(), p.Score()})
            mix(v);
        for (auto &b : bullets)
            for (long v : {b->X(), b->Y(), b->Type()})
                mix(v);
        for (auto &e : enemies)
            for (long v : {e->X(), e->Y(), e->Type(), e->W()})
                mix(v);
        for (auto &e : exps)
            for (long v : {e->X(), e->Y(), e->Frame(), static_cast<int>(e->Present())})
                mix(v);
        return h;
    }
};

// Indexed by enemy type, valid only for 0 to 5; check_invariants asserts that range before calling
// it.
int width_of(int type)
{
    const int w[] = {0, 30, 100, 60, 60, 100};
    return w[type];
}

// Each ASSERT_ leaves only this function, so run() checks HasFatalFailure afterwards to stop the
// loop.
void check_invariants(World &w)
{
    const Player &p = *w.player;
    ASSERT_GE(p.State(), 0);
    ASSERT_LE(p.State(), 11);
    // The same limits at which the player tests see movement stop.
    ASSERT_GE(p.X(), -6);
    ASSERT_LE(p.X(), 746);
    ASSERT_GE(p.Y(), -1);
    ASSERT_LE(p.Y(), 518);
    ASSERT_GE(p.Weapon(), 1);
    ASSERT_LE(p.Weapon(), 3);
    ASSERT_GE(p.Delay(), 0);
    ASSERT_LE(p.Ammo(), 100);
    // While overheated the gauge stays at or below 70. Once cool it is above 0, because reaching 0
    // overheats.
    if (p.Overheated())
        ASSERT_LE(p.Ammo(), 70);
    else
        ASSERT_GT(p.Ammo(), 0);

    for (auto &b : w.bullets) {
        ASSERT_GE(b->Type(), 0);
        ASSERT_LE(b->Type(), 4);
        // A free bullet slot holds zero coordinates.
        if (b->Type() == 0) {
            ASSERT_EQ(b->X(), 0);
            ASSERT_EQ(b->Y(), 0);
        } else {
            ASSERT_GE(b->Y(), 0);
            ASSERT_LE(b->Y(), 600);
        }
    }
    for (auto &e : w.enemies) {
        // tick_number has already been incremented, so this demands live enemies once tick 301,
        // the first that moves them, has run.
        ASSERT_GE(e->Type(), w.tick_number > 301 ? 1 : 0);
        ASSERT_LE(e->Type(), 5);
        if (e->Type() != 0) {
            ASSERT_EQ(e->W(), width_of(e->Type()));
            ASSERT_GE(e->Y(), -100);
            ASSERT_LE(e->Y(), 600);
        }
    }
    for (auto &e : w.exps) {
        ASSERT_GE(e->Frame(), 0);
        ASSERT_LE(e->Frame(), 15);
        if (!e->Present()) {
            ASSERT_EQ(e->Frame(), 0);
            ASSERT_EQ(e->X(), 0);
            ASSERT_EQ(e->Y(), 0);
        }
    }
}

constexpr int ticks = 20000;

// The game's std::rand and the key script are seeded with the same number, so one seed fixes a
// whole run. The loop stops at the first broken invariant and names its tick, counted from 1.
std::uint64_t run(unsigned seed, World &w)
{
    std::srand(seed);
    Script script(seed);
    for (int t = 0; t < ticks; ++t) {
        w.tick(script.next());
        check_invariants(w);
        if (testing::Test::HasFatalFailure()) {
            ADD_FAILURE() << "in tick " << t + 1;
            break;
        }
    }
    return w.digest();
}

}  // namespace

TEST(World, ThousandsOfTicksKeepEveryObjectInRange)
{
    World w(3, 20, 5);
    run(12345, w);
    // The run must have exercised the rules it checks.
    EXPECT_GT(w.kills, 0);
    // Health below 100 shows that hits on the player were actually exercised.
    EXPECT_LT(w.player->Health(), 100);
    EXPECT_GT(w.fresh_exp_ticks, 0);
    EXPECT_GT(w.slow_motions, 0);
}

// Enemies firing in every tick keep the bullet table full most of the time:
// shots without a slot are dropped and nothing else goes wrong.
TEST(World, StormOfEnemyShotsFillsTheBulletTable)
{
    World w(3, 20, 4);
    // Odds of 1 make the chance draw 0 in every tick, so an enemy fires whenever fires() allows
    // it.
    w.enemy_fire_odds = 1;
    run(99, w);
    EXPECT_GT(w.full_tables, 1000);
}

TEST(World, SameSeedReplaysTheSameGame)
{
    World a(3, 20, 5), b(3, 20, 5), c(3, 20, 5);
    const std::uint64_t first = run(777, a);
    const std::uint64_t again = run(777, b);
    // A neighbouring seed should change the digest, showing the seed actually steers the run.
    const std::uint64_t other = run(778, c);
    EXPECT_EQ(first, again);
    EXPECT_EQ(a.player->Score(), b.player->Score());
    EXPECT_NE(first, other);
}

TEST(World, SmallMissionWithOneEnemyTypeAndOneWeapon)
{
    // With one enemy type, every respawn must yield type 1, and with one weapon swapping never
    // changes it.
    World w(1, 8, 1);
    run(4, w);
    for (auto &e : w.enemies)
        EXPECT_EQ(e->Type(), 1);
    EXPECT_EQ(w.player->Weapon(), 1);
}
