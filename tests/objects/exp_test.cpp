/*
 * Tests one explosion slot. A normal explosion shows frames 0 to 14, one per update, and is freed
 * by the next update. A hit spark starts at frame 15 and is freed by its first update. A free slot
 * reads as not present, with frame and position zero.
 */
#include "kel_exp.h"

#include <gtest/gtest.h>

TEST(Exp, StartsAsAFreeSlot)
{
    Exp e;
    EXPECT_FALSE(e.Present());
    EXPECT_EQ(e.Frame(), 0);
    EXPECT_EQ(e.X(), 0);
    EXPECT_EQ(e.Y(), 0);
}

TEST(Exp, ExplosionShowsFramesZeroToFourteenOnePerUpdate)
{
    Exp e;
    e.start(120, 340);
    EXPECT_TRUE(e.Present());
    EXPECT_EQ(e.Frame(), 0);
    EXPECT_EQ(e.X(), 120);
    EXPECT_EQ(e.Y(), 340);
    // Fourteen updates reach frame 14, and the fifteenth frees the slot.
    for (int update = 1; update <= 14; ++update) {
        e.update();
        ASSERT_TRUE(e.Present()) << "update " << update;
        ASSERT_EQ(e.Frame(), update);
    }
    e.update();
    EXPECT_FALSE(e.Present());
    EXPECT_EQ(e.Frame(), 0);
    EXPECT_EQ(e.X(), 0);
    EXPECT_EQ(e.Y(), 0);
}

TEST(Exp, HitSparkLastsOneUpdate)
{
    Exp e;
    // A negative x is stored as given.
    e.start(-15, 585, Exp::hit_spark);
    EXPECT_TRUE(e.Present());
    EXPECT_EQ(e.Frame(), 15);
    EXPECT_EQ(e.X(), -15);
    e.update();
    EXPECT_FALSE(e.Present());
    EXPECT_EQ(e.Frame(), 0);
}

TEST(Exp, RemoveFreesTheSlotAtOnce)
{
    Exp e;
    e.start(10, 20, 7);
    e.remove();
    EXPECT_FALSE(e.Present());
    EXPECT_EQ(e.Frame(), 0);
    EXPECT_EQ(e.X(), 0);
    EXPECT_EQ(e.Y(), 0);
}

TEST(Exp, RestartTakesTheNewPlaceAndFrame)
{
    Exp e;
    e.start(10, 20);
    e.update();
    // Restarting mid-run starts again from frame 0 at the new place.
    e.start(30, 40);
    EXPECT_EQ(e.Frame(), 0);
    EXPECT_EQ(e.X(), 30);
    EXPECT_EQ(e.Y(), 40);
}
