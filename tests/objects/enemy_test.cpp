/*
 * Tests enemy placement, movement, hit points and scoring, with every expectation worked out from
 * the std::rand values a seed is known to produce. expected_placement turns those values into
 * position, type, speeds, width and the number of draws used. nth_seed_for_type picks seeds that
 * give a wanted type. Each test seeds std::rand, calls spawn, move or update_health, checks the
 * result, and checks that the next std::rand value comes right after the draws the call should
 * have taken.
 */
#include "kel_bullet.h"
#include "kel_enemy.h"
#include "rand_reference.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Where a placement must put an enemy, worked out from the draws it is due
// to take: x, y, type, then the type's speed draws.
struct Placement {
    // draws is how many values placement takes, so r[draws] is the next value std::rand should
    // return.
    int x, y, type, speed_x, speed_y, w, draws;
};

Placement expected_placement(const std::vector<int> &r, int types)
{
    // x is 0 to 759, y is -100 to -1 and type is 1 to types. For example, r = {1000, 250, 7}, with
    // types 5, gives x 240, y -50 and type 3.
    Placement p{r[0] % 760, r[1] % 100 - 100, r[2] % types + 1, 0, 0, 0, 3};
    switch (p.type) {
    // Only types 1 and 4 draw speeds: type 1 draws sideways (-1 to 1) and downward (3 or 4), and
    // type 4 draws sideways only; the other types have fixed speeds.
    case 1:
        p.speed_x = r[3] % 3 - 1;
        p.speed_y = r[4] % 2 + 3;
        p.w = 30;
        p.draws = 5;
        break;
    case 2:
        p.speed_y = 4;
        p.w = 100;
        break;
    case 3:
        p.speed_y = 6;
        p.w = 60;
        break;
    case 4:
        p.speed_x = r[3] % 3 - 1;
        p.speed_y = 5;
        p.w = 60;
        p.draws = 4;
        break;
    case 5:
        p.speed_y = 3;
        p.w = 100;
        break;
    }
    return p;
}

// The n-th seed (from 1 on) whose placement gives the enemy type.
unsigned nth_seed_for_type(int type, int types, int n)
{
    // Only three draws are needed, since type comes from the third. n counts the matches to skip,
    // so 0 returns the first matching seed; the loop does not end if no seed matches.
    for (unsigned seed = 1;; ++seed)
        if (draws_after(seed, 3)[2] % types + 1 == type && n-- == 0)
            return seed;
}

// The score for killing each type sits at that type's index, and index 0 is unused.
constexpr int kill_score[6] = {0, 1, 8, 5, 8, 12};

void expect_placed(const Enemy &e, const Placement &p)
{
    EXPECT_EQ(e.X(), p.x);
    EXPECT_EQ(e.Y(), p.y);
    EXPECT_EQ(e.Type(), p.type);
    EXPECT_EQ(e.W(), p.w);
}

int damage_of(int bullet_type)
{
    Bullet b;
    // The bullet is placed at y 300, on the screen, so it is in use when Damage is read.
    b.start_bullet(0, 300, bullet_type);
    return b.Damage();
}

}  // namespace

TEST(Enemy, StartsNotPlaced)
{
    Enemy e(5);
    EXPECT_EQ(e.Type(), 0);
}

TEST(Enemy, PlacementTakesItsDrawsInOrderForEveryType)
{
    for (int type = 1; type <= 5; ++type) {
        for (int n = 0; n < 20; ++n) {
            const unsigned seed = nth_seed_for_type(type, 5, n);
            SCOPED_TRACE(testing::Message() << "type " << type << " seed " << seed);
            const std::vector<int> r = draws_after(seed, 8);
            const Placement p = expected_placement(r, 5);
            Enemy e(5);
            std::srand(seed);
            e.spawn();
            expect_placed(e, p);
            // The next value being r[p.draws] shows that placement took exactly its own draws.
            EXPECT_EQ(std::rand(), r[p.draws]) << "number of draws";

            // Speeds show in the next move, which draws nothing.
            std::srand(seed);
            e.move();
            EXPECT_EQ(e.Y(), p.y + p.speed_y);
            EXPECT_EQ(e.X(), p.x + p.speed_x);
            EXPECT_EQ(std::rand(), r[0]);
        }
    }
}

TEST(Enemy, DriftingTypesDrawEverySidewaysSpeed)
{
    for (int type : {1, 4}) {
        std::set<int> seen;
        // 60 seeds of each drifting type are enough to see all three sideways speeds.
        for (int n = 0; n < 60; ++n) {
            const unsigned seed = nth_seed_for_type(type, 5, n);
            Enemy e(5);
            std::srand(seed);
            e.spawn();
            const int x = e.X();
            e.move();
            seen.insert(e.X() - x);
        }
        EXPECT_EQ(seen, (std::set<int>{-1, 0, 1})) << "type " << type;
    }
}

TEST(Enemy, FirstMoveOnlyPlaces)
{
    const unsigned seed = 99;
    const std::vector<int> r = draws_after(seed, 8);
    const Placement p = expected_placement(r, 3);
    Enemy e(3);
    std::srand(seed);
    // Enemy(3) limits types to 1 to 3; a move on an unplaced enemy only places it.
    e.move();
    expect_placed(e, p);
    EXPECT_EQ(std::rand(), r[p.draws]);
}

TEST(Enemy, TypesComeFromTheMissionsNumberOfTypes)
{
    for (int types = 1; types <= 5; ++types) {
        std::srand(1000 + types);
        Enemy e(types);
        std::set<int> seen;
        // Each spawn re-places the same enemy; across 300 spawns every type from 1 to types must
        // appear, with x and y inside their ranges.
        for (int i = 0; i < 300; ++i) {
            e.spawn();
            seen.insert(e.Type());
            ASSERT_GE(e.X(), 0);
            ASSERT_LE(e.X(), 759);
            ASSERT_GE(e.Y(), -100);
            ASSERT_LE(e.Y(), -1);
        }
        std::set<int> all;
        for (int t = 1; t <= types; ++t)
            all.insert(t);
        EXPECT_EQ(seen, all) << types << " types";
    }
}

TEST(Enemy, HitsNeededByTypeAndWeapon)
{
    // This is the hits each type needs from weapons 1 to 3, whose bullets deal 2, 5 and 4. Type 4
    // needs 5, 2 and 3, which fits 8 hit points that must drop below zero: four hits of 2 leave
    // exactly 0.
    const int hits[6][4] = {
        {}, {0, 1, 1, 1}, {0, 9, 4, 5}, {0, 7, 3, 4}, {0, 5, 2, 3}, {0, 8, 4, 4},
    };
    for (int type = 1; type <= 5; ++type) {
        for (int weapon = 1; weapon <= 3; ++weapon) {
            SCOPED_TRACE(testing::Message() << "type " << type << " weapon " << weapon);
            Enemy e(5);
            std::srand(nth_seed_for_type(type, 5, 0));
            e.spawn();
            int taken = 0, result = 0;
            // The cap of 100 hits stops the loop if the enemy never dies.
            while (result == 0 && taken < 100) {
                result = e.update_health(damage_of(weapon));
                ++taken;
            }
            EXPECT_EQ(taken, hits[type][weapon]);
            EXPECT_EQ(result, kill_score[type]);
        }
    }
}

TEST(Enemy, ZeroHitPointsStillAlive)
{
    Enemy e(5);
    std::srand(nth_seed_for_type(4, 5, 0));
    e.spawn();
    const int x = e.X(), y = e.Y();
    // Two hits of 4 bring a type 4 enemy to exactly 0, and it stays alive in place; one more point
    // kills it for a score of 8.
    EXPECT_EQ(e.update_health(4), 0);
    EXPECT_EQ(e.update_health(4), 0);  // 0 hit points left
    EXPECT_EQ(e.X(), x);
    EXPECT_EQ(e.Y(), y);
    EXPECT_EQ(e.update_health(1), 8);
}

TEST(Enemy, KillReplacesTheEnemyInsideUpdateHealth)
{
    for (int type = 1; type <= 5; ++type) {
        SCOPED_TRACE(type);
        Enemy e(5);
        std::srand(nth_seed_for_type(type, 5, 3));
        e.spawn();
        const unsigned seed = 555 + type;
        const std::vector<int> r = draws_after(seed, 8);
        const Placement p = expected_placement(r, 5);
        std::srand(seed);
        // Damage of 100 kills any type; the replacement is placed inside this call, using draws
        // from the new seed.
        const int score = e.update_health(100);
        EXPECT_EQ(score, kill_score[type]);
        expect_placed(e, p);
        EXPECT_EQ(std::rand(), r[p.draws]);
        // The new enemy has its full hit points again.
        EXPECT_EQ(e.update_health(0), 0);
    }
}

TEST(Enemy, SurvivingHitDrawsNothing)
{
    Enemy e(5);
    std::srand(nth_seed_for_type(2, 5, 0));
    e.spawn();
    // The first value after srand(7) is the one std::rand should still return if a surviving hit
    // draws nothing.
    std::srand(7);
    const int first = std::rand();
    std::srand(7);
    EXPECT_EQ(e.update_health(5), 0);
    EXPECT_EQ(std::rand(), first);
}

TEST(Enemy, DescendsUnboundedSidewaysAndReentersPastTheBottom)
{
    // A type 1 enemy entering near the left edge and drifting left.
    const unsigned seed = seed_where(
        5, [](const std::vector<int> &r) { return r[2] % 5 + 1 == 1 && r[0] % 760 < 10 && r[3] % 3 - 1 == -1; });
    const Placement p = expected_placement(draws_after(seed, 8), 5);
    Enemy e(5);
    std::srand(seed);
    e.spawn();
    int x = p.x, y = p.y;
    // The loop ends when the next step would pass 600, so every move it checks keeps the same
    // enemy.
    while (y + p.speed_y <= 600) {
        e.move();
        x += p.speed_x;
        y += p.speed_y;
        ASSERT_EQ(e.Y(), y);
        ASSERT_EQ(e.X(), x);
        ASSERT_EQ(e.Type(), 1);
    }
    // Sideways movement has no bound, so x is negative by now.
    EXPECT_LT(x, 0);

    const unsigned again = 31337;
    const std::vector<int> r = draws_after(again, 8);
    std::srand(again);
    // This move passes 600 and places a new enemy using draws from the new seed.
    e.move();
    expect_placed(e, expected_placement(r, 5));
}

TEST(Enemy, ExactlySixHundredStays)
{
    // Type 2 descends 4 a tick: pick an entry from which it hits 600 exactly.
    const unsigned seed = seed_where(
        3, [](const std::vector<int> &r) { return r[2] % 5 + 1 == 2 && (600 - (r[1] % 100 - 100)) % 4 == 0; });
    Enemy e(5);
    std::srand(seed);
    e.spawn();
    for (int i = 0; i < 200 && e.Y() < 600; ++i) {
        const int y = e.Y();
        e.move();
        ASSERT_GT(e.Y(), y) << "re-placed before reaching 600";
    }
    EXPECT_EQ(e.Y(), 600);
    EXPECT_EQ(e.Type(), 2);
    e.move();
    // 600 itself stays, and the next move re-places the enemy above the top.
    EXPECT_LT(e.Y(), 0);
}
