/*
 * Tests a single bullet slot: its free state, straight flight and expiry for types 1, 2 and 4, the
 * random wander of type 3 against the std::rand reference, damage by type, and freeing. A slot
 * counts as free when type, x and y are all zero. A move that leaves y outside 0 to 600 frees it,
 * while x is never checked.
 */
#include "kel_bullet.h"
#include "rand_reference.h"

#include <gtest/gtest.h>

TEST(Bullet, StartsAsAFreeSlot)
{
    Bullet b;
    EXPECT_EQ(b.Type(), 0);
    EXPECT_EQ(b.X(), 0);
    EXPECT_EQ(b.Y(), 0);
}

TEST(Bullet, StraightShotsFlyAndExpireByType)
{
    struct Case {
        int type;
        int start_y;
        // A case with 0 here expects the first move to free the shot.
        int moves_in_use;  // moves after which the shot is still in use
        int last_y;
    };
    const Case cases[] = {
        {1, 500, 62, 4},    // the 63rd move would take it to -4
        {2, 500, 50, 0},    // exactly 0 stays
        {4, 100, 62, 596},  // 604 is off the screen
        {4, 592, 1, 600},   // exactly 600 stays
        {4, 593, 0, 593},   // 601 is off the screen
        {4, -9, 0, -9},     // still above the top after its first move
        {1, 7, 0, 7},       // -1 is off the screen
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " from y " << c.start_y);
        Bullet b;
        b.start_bullet(123, c.start_y, c.type);
        // Types 1 and 2 climb 8 and 10 a move, and type 4 falls 8; y from 0 to 600 inclusive stays
        // in use, so type 4 from 592 keeps 600 but 593 reaches 601 and is freed.
        const int step = c.type == 1 ? -8 : c.type == 2 ? -10 : 8;
        for (int m = 1; m <= c.moves_in_use; ++m) {
            b.move();
            ASSERT_EQ(b.Type(), c.type) << "move " << m;
            ASSERT_EQ(b.Y(), c.start_y + m * step);
            ASSERT_EQ(b.X(), 123);
        }
        EXPECT_EQ(b.Y(), c.last_y);
        b.move();
        EXPECT_EQ(b.Type(), 0);
        EXPECT_EQ(b.X(), 0);
        EXPECT_EQ(b.Y(), 0);
    }
}

TEST(Bullet, OnlyWeaponThreeDrawsTwiceVerticalFirst)
{
    const unsigned seed = 17;
    for (int type = 1; type <= 4; ++type) {
        SCOPED_TRACE(type);
        Bullet b;
        b.start_bullet(400, 300, type);
        // The reference is taken afresh for each type, since std::rand is reseeded before every
        // move.
        const std::vector<int> r = draws_after(seed, 4);
        std::srand(seed);
        b.move();
        // Type 3 draws its climb of 6 to 9 first, then its sideways step of -1 to 1; the other
        // types leave the sequence untouched.
        if (type == 3) {
            EXPECT_EQ(b.Y(), 300 - (r[0] % 4 + 6));
            EXPECT_EQ(b.X(), 400 + r[1] % 3 - 1);
            EXPECT_EQ(std::rand(), r[2]);
        } else {
            EXPECT_EQ(std::rand(), r[0]);
        }
    }
}

TEST(Bullet, WeaponThreeFollowsItsDrawsUntilItLeavesTheTop)
{
    const unsigned seed = 4242;
    const std::vector<int> r = draws_after(seed, 400);
    int x = 200, y = 500, i = 0;
    Bullet b;
    b.start_bullet(x, y, 3);
    std::srand(seed);
    while (true) {
        // This mirrors the bullet's own order: vertical draw, then sideways draw, then the check
        // against the top.
        y -= r[i++] % 4 + 6;
        x += r[i++] % 3 - 1;
        b.move();
        if (y < 0)
            break;
        ASSERT_EQ(b.Type(), 3);
        ASSERT_EQ(b.Y(), y);
        ASSERT_EQ(b.X(), x);
    }
    EXPECT_EQ(b.Type(), 0);
    EXPECT_EQ(std::rand(), r[i]);
}

TEST(Bullet, XIsNeverTested)
{
    Bullet b;
    // An x far off either side of the screen does not free the shot.
    b.start_bullet(-500, 300, 1);
    b.move();
    EXPECT_EQ(b.Type(), 1);
    EXPECT_EQ(b.X(), -500);
    b.start_bullet(5000, 300, 4);
    b.move();
    EXPECT_EQ(b.Type(), 4);
}

TEST(Bullet, DamageByType)
{
    // The damage for each type sits at that type's index, and index 0 is unused.
    const int damage[] = {0, 2, 5, 4, 4};
    for (int type = 1; type <= 4; ++type) {
        Bullet b;
        b.start_bullet(0, 300, type);
        EXPECT_EQ(b.Damage(), damage[type]) << "type " << type;
    }
}

TEST(Bullet, DestroyFreesTheSlot)
{
    Bullet b;
    b.start_bullet(10, 20, 2);
    b.destroy();
    EXPECT_EQ(b.Type(), 0);
    EXPECT_EQ(b.X(), 0);
    EXPECT_EQ(b.Y(), 0);
}
