/*
 * Tests the mission's AI object against exact positions and the exact order of std::rand draws:
 * player firing, enemy firing, the bullet and enemy movers, and the explosion counts. The helpers
 * turn the bullet table into (x, y, type) triples, so one comparison shows whether a call changed
 * any slot. place_straight finds a seed with seed_where and moves an enemy to a chosen spot. Each
 * test builds a fresh Mission, and tests that depend on random draws seed std::rand just before
 * the call they check.
 */
#include "kel_ai.h"
#include "mission.h"
#include "rand_reference.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

// Equality and the stream operator below let gtest compare bullets as values and print both sides
// when they differ.
struct Shot {
    int x, y, type;
    bool operator==(const Shot &o) const { return x == o.x && y == o.y && type == o.type; }
};

std::ostream &operator<<(std::ostream &os, const Shot &s)
{
    return os << "(" << s.x << ", " << s.y << ") type " << s.type;
}

Shot shot(const Bullet &b)
{
    return {b.X(), b.Y(), b.Type()};
}

// One entry per slot of m.bullets in slot order; a free slot shows as (0, 0) type 0.
std::vector<Shot> table(Mission &m)
{
    std::vector<Shot> out;
    for (auto &b : m.bullets)
        out.push_back(shot(*b));
    return out;
}

// Each slot gets type 4 at (i, 100 + i), so all entries differ and a shot written into any slot
// would change the table.
void fill_table(Mission &m)
{
    for (int i = 0; i < bullet_slots; ++i)
        m.bullet(i).start_bullet(i, 100 + i, 4);
}

// An enemy of the given type placed at exactly (x, y), found by seed:
// it enters at x and then descends straight to y.
void place_straight(Enemy &e, int types, int type, int x, int y, int speed_y)
{
    // The predicate sees the draws that placement uses for x, y and type; y0 is the entry height,
    // and requiring (y - y0) to be a multiple of speed_y lets whole steps land exactly on y. For
    // example, y 40 from y0 -60 is 25 steps of 4. The path is straight only for types with no
    // sideways speed, such as type 2 used here.
    const unsigned seed = seed_where(3, [&](const std::vector<int> &r) {
        const int y0 = r[1] % 100 - 100;
        return r[0] % 760 == x && r[2] % types + 1 == type && (y - y0) % speed_y == 0;
    });
    std::srand(seed);
    e.spawn();
    // The cap of 200 moves stops the loop if y is never reached.
    for (int i = 0; i < 200 && e.Y() < y; ++i)
        e.move();
}

}  // namespace

// The player is moved first, so the expected muzzles are built from its current position.
TEST(AiFire, MuzzlesAlternateFromXPlusFortyAlsoAcrossSwaps)
{
    Mission m(3, 1, 5);
    m.player->move_up();
    m.player->move_left(4);
    const int x = m.player->X(), y = m.player->Y();
    m.ai->fire();
    m.player->swap_weapons();
    m.ai->fire();
    m.player->swap_weapons();
    m.ai->fire();
    // Shots alternate between x + 40 and x + 13 whatever the weapon, and the alternation carries
    // on across swaps; slot 3 stays free, so each fire makes one shot.
    EXPECT_EQ(shot(m.bullet(0)), (Shot{x + 40, y, 1}));
    EXPECT_EQ(shot(m.bullet(1)), (Shot{x + 13, y, 2}));
    EXPECT_EQ(shot(m.bullet(2)), (Shot{x + 40, y, 3}));
    EXPECT_EQ(m.bullet(3).Type(), 0);
}

TEST(AiFire, ChargesTheWeaponsDelayAndHeat)
{
    // Each row holds the weapon, the delay it sets and its change to the full gauge of 100. Weapon
    // 3 sets no delay but costs 20.
    const int table[][3] = {{1, 5, -8}, {2, 10, -20}, {3, 0, -20}};
    for (auto [weapon, delay, heat] : table) {
        SCOPED_TRACE(weapon);
        Mission m(3, 1, 5);
        while (m.player->Weapon() != weapon)
            m.player->swap_weapons();
        m.ai->fire();
        EXPECT_EQ(m.player->Delay(), delay);
        EXPECT_EQ(m.player->Ammo(), 100 + heat);
        EXPECT_FALSE(m.player->Overheated());
    }
}

TEST(AiFire, AShotThatEmptiesTheGaugeOverheats)
{
    Mission m(2, 1, 5);
    m.player->swap_weapons();
    // The gauge drops to 20, so weapon 2's cost of 20 brings it to exactly 0; the test expects a
    // gauge of 0 to count as overheated.
    m.player->update_ammo(-80);
    ASSERT_FALSE(m.player->Overheated());
    m.ai->fire();
    EXPECT_EQ(m.player->Ammo(), 0);
    EXPECT_TRUE(m.player->Overheated());
}

TEST(AiFire, TestsNeitherDelayNorOverheating)
{
    // The gauge starts at 0, yet both shots are made and each still takes 8, giving -16. fire()
    // checks neither delay nor heat, so its caller must.
    Mission m(1, 1, 5);
    m.player->update_ammo(-100);
    m.ai->fire();
    m.ai->fire();
    EXPECT_EQ(m.bullet(1).Type(), 1);
    EXPECT_EQ(m.player->Ammo(), -16);
}

// The fire key held from a cool gauge, in the mission loop's order: a shot
// only when the delay has run out and the gun is not overheated, then the
// movers, then update_state and update_weapons.
TEST(AiFire, HeldFireOverheatsOnTheKnownShot)
{
    struct Case {
        int weapon, interval, overheating_shot;
    };
    // Each case gives the weapon, the ticks between shots and the shot on which the gun overheats;
    // weapon 3 fires on every tick.
    for (Case c : {Case{1, 5, 32}, Case{2, 10, 9}, Case{3, 1, 6}}) {
        SCOPED_TRACE(c.weapon);
        Mission m(3, 1, 5);
        while (m.player->Weapon() != c.weapon)
            m.player->swap_weapons();
        std::vector<int> shot_ticks;
        int ammo_before_next = 0;
        for (int tick = 1; tick < 1000; ++tick) {
            if (m.player->Delay() == 0 && !m.player->Overheated()) {
                // Once the overheating shot has been fired, this branch is reached again only
                // after the gun has cooled. The gauge is recorded at that point and the loop ends.
                if (shot_ticks.size() == static_cast<std::size_t>(c.overheating_shot)) {
                    ammo_before_next = m.player->Ammo();
                    break;
                }
                m.ai->fire();
                shot_ticks.push_back(tick);
                // The gun must overheat on exactly the expected shot, never earlier.
                ASSERT_EQ(m.player->Overheated(), shot_ticks.size() == static_cast<std::size_t>(c.overheating_shot))
                    << "shot " << shot_ticks.size();
            }
            // This is the same order as the mission loop: movers first, then the player's state
            // and weapons.
            m.ai->move_bullets();
            m.player->update_state();
            m.player->update_weapons();
        }
        ASSERT_EQ(shot_ticks.size(), static_cast<std::size_t>(c.overheating_shot));
        for (std::size_t i = 1; i < shot_ticks.size(); ++i)
            EXPECT_EQ(shot_ticks[i] - shot_ticks[i - 1], c.interval);
        // The gun fires again as soon as the gauge is back above 70.
        EXPECT_EQ(ammo_before_next, 71);
    }
}

TEST(AiFire, ShotsTakeTheLowestFreeSlots)
{
    Mission m(1, 1, 2);
    // Slots 0 and 2 are taken, so the player's shot must go to 1, the lowest free slot.
    m.bullet(0).start_bullet(1, 1, 4);
    m.bullet(2).start_bullet(2, 2, 4);
    m.ai->fire();
    EXPECT_EQ(m.bullet(1).Type(), 1);

    place_straight(m.enemy(0), 2, 2, 300, 40, 4);
    m.ai->enemy_fire(&m.enemy(0));
    // A type 2 enemy at (300, 40) is 100 wide. Its shots leave 10 either side of its centre at 350
    // and 50 below its top, so they go to free slots 3 and 4, skipping 2, which is left alone.
    EXPECT_EQ(shot(m.bullet(3)), (Shot{340, 90, 4}));
    EXPECT_EQ(shot(m.bullet(4)), (Shot{360, 90, 4}));
    EXPECT_EQ(m.bullet(5).Type(), 0);
    EXPECT_EQ(shot(m.bullet(2)), (Shot{2, 2, 4}));
}

TEST(AiEnemyFire, ShotsLeaveEitherSideOfTheCentreAlsoAtNegativeX)
{
    // A type 4 enemy (60 wide) entering at x 0 and drifting left to -35.
    const unsigned seed = seed_where(
        4, [](const std::vector<int> &r) { return r[0] % 760 == 0 && r[2] % 4 + 1 == 4 && r[3] % 3 - 1 == -1; });
    Mission m(1, 1, 4);
    Enemy &e = m.enemy(0);
    std::srand(seed);
    e.spawn();
    for (int i = 0; i < 35; ++i)
        e.move();
    ASSERT_EQ(e.X(), -35);
    ASSERT_EQ(e.W(), 60);
    m.ai->enemy_fire(&e);
    // The centre is -35 + 30 = -5, so the shots leave at -15 and 5; a negative x is used as it is.
    EXPECT_EQ(shot(m.bullet(0)), (Shot{-15, e.Y() + 50, 4}));
    EXPECT_EQ(shot(m.bullet(1)), (Shot{5, e.Y() + 50, 4}));
    // Firing charges the player nothing.
    EXPECT_EQ(m.player->Delay(), 0);
    EXPECT_EQ(m.player->Ammo(), 100);
}

TEST(AiFullTable, PlayerShotIsLostButDelayHeatAndMuzzleStillApply)
{
    Mission m(2, 1, 5);
    // With every slot taken, the shot has nowhere to go.
    fill_table(m);
    const std::vector<Shot> before = table(m);
    m.ai->fire();
    EXPECT_EQ(table(m), before);
    // The lost shot still sets weapon 1's delay of 5 and takes 8 from the gauge.
    EXPECT_EQ(m.player->Delay(), 5);
    EXPECT_EQ(m.player->Ammo(), 92);

    // The lost shot used the x + 40 muzzle, so the next one leaves from x + 13.
    m.bullet(17).destroy();
    m.ai->fire();
    EXPECT_EQ(shot(m.bullet(17)), (Shot{m.player->X() + 13, m.player->Y(), 1}));
}

TEST(AiFullTable, EnemyShotsWithoutASlotAreDropped)
{
    Mission m(1, 1, 2);
    place_straight(m.enemy(0), 2, 2, 300, 40, 4);
    fill_table(m);
    const std::vector<Shot> before = table(m);
    // A full table takes no enemy shot and leaves every slot as it was.
    m.ai->enemy_fire(&m.enemy(0));
    EXPECT_EQ(table(m), before);

    // With one free slot the left shot takes it and the right one is dropped.
    m.bullet(39).destroy();
    // The expected table changes only in slot 39, the one freed.
    std::vector<Shot> expected = table(m);
    expected[39] = {340, 90, 4};
    m.ai->enemy_fire(&m.enemy(0));
    EXPECT_EQ(table(m), expected);
}

TEST(AiMovers, BulletsMoveInSlotOrderAndOnlyWhenInUse)
{
    Mission m(1, 1, 5);
    m.bullet(0).start_bullet(100, 300, 3);
    m.bullet(2).start_bullet(200, 300, 1);
    m.bullet(5).start_bullet(300, 300, 3);
    const unsigned seed = 77;
    // draws_after gives the values std::rand returns after srand(seed), in order; the test seeds
    // right before the move so that they match.
    const std::vector<int> r = draws_after(seed, 5);
    std::srand(seed);
    m.ai->move_bullets();
    // Slot 0 is type 3: it takes r[0] for its climb of 6 to 9 and r[1] for a sideways step of -1
    // to 1. The type 1 in slot 2 draws nothing and climbs 8; slot 5 then takes r[2] and r[3].
    EXPECT_EQ(shot(m.bullet(0)), (Shot{100 + r[1] % 3 - 1, 300 - (r[0] % 4 + 6), 3}));
    EXPECT_EQ(shot(m.bullet(2)), (Shot{200, 292, 1}));
    EXPECT_EQ(shot(m.bullet(5)), (Shot{300 + r[3] % 3 - 1, 300 - (r[2] % 4 + 6), 3}));
    // Exactly four values were drawn, and the free slot 1 was not moved.
    EXPECT_EQ(std::rand(), r[4]);
    EXPECT_EQ(shot(m.bullet(1)), (Shot{0, 0, 0}));
}

TEST(AiMovers, EnemiesArePlacedInSlotOrderEachWithAllItsDraws)
{
    const int noe = 6;
    Mission m(1, noe, 5);
    const unsigned seed = 2024;
    // An enemy's first move only places it, taking 5 draws for type 1, 4 for type 4 and 3 for the
    // rest; six enemies need at most 30 values, plus one for the check after them.
    const std::vector<int> r = draws_after(seed, 5 * noe + 1);
    std::srand(seed);
    m.ai->move_enemys();
    int at = 0;
    for (int i = 0; i < noe; ++i) {
        SCOPED_TRACE(i);
        const Enemy &e = m.enemy(i);
        const int type = r[at + 2] % 5 + 1;
        EXPECT_EQ(e.X(), r[at] % 760);
        EXPECT_EQ(e.Y(), r[at + 1] % 100 - 100);
        EXPECT_EQ(e.Type(), type);
        // This moves the cursor past this enemy's draws, so the next enemy's expectations read
        // from where the previous one stopped.
        at += type == 1 ? 5 : type == 4 ? 4 : 3;
    }
    EXPECT_EQ(std::rand(), r[at]);
}

TEST(AiMovers, OnlyTheMissionsEnemiesMove)
{
    Enemy spare(5);
    // Ai(n) moves only the first n enemies it was given: with 0 none moves, and with 2 the one in
    // slot 2 stays unplaced, with type 0.
    Ai none(0);
    none.pass_enemy(&spare, 0);
    none.move_enemys();
    EXPECT_EQ(spare.Type(), 0);

    Enemy first(5), second(5), third(5);
    Ai two(2);
    two.pass_enemy(&first, 0);
    two.pass_enemy(&second, 1);
    two.pass_enemy(&third, 2);
    two.move_enemys();
    EXPECT_NE(first.Type(), 0);
    EXPECT_NE(second.Type(), 0);
    EXPECT_EQ(third.Type(), 0);
}

TEST(AiExps, OnlyPresentSlotsAge)
{
    Mission m(1, 1, 5);
    // Slot 3 starts at frame 4 and ages by one; the hit spark in slot 7 is gone after one update,
    // and free slot 0 does not change.
    m.exp(3).start(10, 10, 4);
    m.exp(7).start(10, 10, Exp::hit_spark);
    m.ai->update_exps();
    EXPECT_EQ(m.exp(3).Frame(), 5);
    EXPECT_FALSE(m.exp(7).Present());
    EXPECT_EQ(m.exp(0).Frame(), 0);
    EXPECT_FALSE(m.exp(0).Present());
}

TEST(AiExps, CountsRunningAndFreshExplosionsButNoHitSparks)
{
    Mission m(1, 1, 5);
    m.exp(0).start(1, 1);
    m.exp(4).start(2, 2, Exp::hit_spark);
    m.exp(5).start(3, 3);
    m.exp(19).start(4, 4, 7);
    // Slots 0, 5 and 19 hold explosions, and the hit spark in slot 4 is not counted. Only slots 0
    // and 5 are at frame 0, and asking a second time gives the same 2, so counting changes
    // nothing.
    EXPECT_EQ(m.ai->no_exps(), 3);
    EXPECT_EQ(m.ai->no_frame0_exps(), 2);
    EXPECT_EQ(m.ai->no_frame0_exps(), 2);

    Mission sparks(1, 1, 5);
    // A table full of hit sparks counts as having no explosions at all.
    for (int i = 0; i < exp_slots; ++i)
        sparks.exp(i).start(i, i, Exp::hit_spark);
    EXPECT_EQ(sparks.ai->no_exps(), 0);
    EXPECT_EQ(sparks.ai->no_frame0_exps(), 0);
}

// The mission loop asks for fresh explosions before it ages them, so an
// explosion started by one tick's collision counts in the next tick only.
TEST(AiExps, FreshExplosionsCountInTheNextTickOnly)
{
    Mission m(1, 1, 5);
    std::vector<int> fresh;
    for (int tick = 1; tick <= 6; ++tick) {
        // The count is taken before aging. Explosions started late in tick 2 are still at frame 0
        // when tick 3 counts them, and are aged past 0 right after.
        fresh.push_back(m.ai->no_frame0_exps());
        m.ai->update_exps();
        if (tick == 2) {
            m.start_exp(50, 50);
            m.start_exp(90, 50);
        }
        if (tick == 4)
            m.start_exp(10, 10, Exp::hit_spark);
    }
    EXPECT_EQ(fresh, (std::vector<int>{0, 0, 2, 0, 0, 0}));
}
