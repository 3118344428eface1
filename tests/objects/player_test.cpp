#include "kel_player.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Sideways keys of one tick, as the mission loop reads them.
struct Keys {
    bool left = false;
    bool right = false;
    bool roll = false;  // the roll modifier
};

constexpr Keys none{};
constexpr Keys left{true, false, false};
constexpr Keys right{false, true, false};
constexpr Keys both{true, true, false};
constexpr Keys roll_left{true, false, true};
constexpr Keys roll_right{false, true, true};

// One tick of the mission loop as far as the bank and roll machine goes:
// sideways moves or a roll start, then update_state and update_weapons last.
void tick(Player &p, Keys k)
{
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
        }
    }
    p.update_state();
    p.update_weapons();
}

// Runs the given keys, one entry per tick, then `idle` ticks without keys;
// returns the player state at the end of every tick.
std::vector<int> states(Player &p, const std::vector<Keys> &script, int idle = 0)
{
    std::vector<int> out;
    for (Keys k : script) {
        tick(p, k);
        out.push_back(p.State());
    }
    for (int i = 0; i < idle; ++i) {
        tick(p, none);
        out.push_back(p.State());
    }
    return out;
}

std::vector<Keys> held(Keys k, int ticks)
{
    return std::vector<Keys>(ticks, k);
}

std::vector<Keys> operator+(std::vector<Keys> a, const std::vector<Keys> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A timeline written as runs of (state, ticks).
std::vector<int> runs(std::initializer_list<std::pair<int, int>> parts)
{
    std::vector<int> out;
    for (auto [state, ticks] : parts)
        out.insert(out.end(), ticks, state);
    return out;
}

std::vector<int> tail(const std::vector<int> &v, std::size_t from)
{
    return {v.begin() + from, v.end()};
}

}  // namespace

TEST(PlayerShip, StartsCoolLevelAndUnharmed)
{
    Player p(3);
    EXPECT_EQ(p.X(), 350);
    EXPECT_EQ(p.Y(), 500);
    EXPECT_EQ(p.State(), 0);
    EXPECT_FALSE(p.Spinning());
    EXPECT_EQ(p.Weapon(), 1);
    EXPECT_EQ(p.Ammo(), 100);
    EXPECT_EQ(p.Delay(), 0);
    EXPECT_EQ(p.Health(), 100);
    EXPECT_FALSE(p.Overheated());
}

// Each move tests the position before it moves, so the ship stops just past
// its bound; the bounds are what keep it on screen, so test them all.
TEST(PlayerShip, MovementStopsJustPastEachBound)
{
    struct Case {
        const char *name;
        void (*move)(Player &);
        int (*coordinate)(const Player &);
        int stop;
    };
    const Case cases[] = {
        {"up", [](Player &p) { p.move_up(); }, [](const Player &p) { return p.Y(); }, -1},
        {"down", [](Player &p) { p.move_down(); }, [](const Player &p) { return p.Y(); }, 518},
        {"left", [](Player &p) { p.move_left(4); }, [](const Player &p) { return p.X(); }, -2},
        {"right", [](Player &p) { p.move_right(4); }, [](const Player &p) { return p.X(); }, 742},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Player p(1);
        for (int i = 0; i < 400; ++i)
            c.move(p);
        EXPECT_EQ(c.coordinate(p), c.stop);
    }
}

TEST(PlayerShip, VerticalMovesAreThreePixelsAndLeaveXAlone)
{
    Player p(1);
    p.move_up();
    EXPECT_EQ(p.Y(), 497);
    p.move_down();
    p.move_down();
    EXPECT_EQ(p.Y(), 503);
    EXPECT_EQ(p.X(), 350);
    EXPECT_EQ(p.State(), 0);
}

TEST(PlayerShip, RollStepsReachTheExtremes)
{
    Player p(1);
    for (int i = 0; i < 87; ++i)
        p.move_left(4);
    ASSERT_EQ(p.X(), 2);
    p.move_left(8);
    EXPECT_EQ(p.X(), -6);
    p.move_left(8);
    EXPECT_EQ(p.X(), -6);

    Player q(1);
    for (int i = 0; i < 97; ++i)
        q.move_right(4);
    ASSERT_EQ(q.X(), 738);
    q.move_right(8);
    EXPECT_EQ(q.X(), 746);
    q.move_right(8);
    EXPECT_EQ(q.X(), 746);
}

TEST(PlayerShip, SwitchStateWrapsTheRing)
{
    Player p(1);
    p.switch_state(-1);
    EXPECT_EQ(p.State(), 11);
    p.switch_state(+1);
    EXPECT_EQ(p.State(), 0);
    for (int i = 0; i < 12; ++i)
        p.switch_state(+1);
    EXPECT_EQ(p.State(), 0);
}

TEST(BankMachine, HoldingLeftBanksToTwoWithADipEverySeventhTick)
{
    Player p(1);
    std::vector<int> expected = {1};
    for (int t = 2; t <= 40; ++t)
        expected.push_back((t - 1) % 7 == 0 ? 1 : 2);
    EXPECT_EQ(states(p, held(left, 40)), expected);
}

TEST(BankMachine, HoldingRightBanksToTenWithADipEverySeventhTick)
{
    Player p(1);
    std::vector<int> expected = {11};
    for (int t = 2; t <= 40; ++t)
        expected.push_back((t - 1) % 7 == 0 ? 11 : 10);
    EXPECT_EQ(states(p, held(right, 40)), expected);
}

TEST(BankMachine, TwoTickHoldLevelsBackOnTheSameSide)
{
    {
        Player p(1);
        EXPECT_EQ(states(p, held(left, 2), 18), runs({{1, 1}, {2, 6}, {1, 7}, {0, 6}}));
    }
    {
        Player p(1);
        EXPECT_EQ(states(p, held(right, 2), 18), runs({{11, 1}, {10, 6}, {11, 7}, {0, 6}}));
    }
}

// From the tap's tick on: the tapped state for 6 ticks, then every state
// down (or up) the ring for 7 ticks, level from the 77th tick.
std::vector<int> long_way(int first, int dir, int ticks)
{
    std::vector<int> out(6, first);
    for (int s = first + dir; s != 0 && s != 12; s += dir)
        out.insert(out.end(), 7, s);
    out.resize(ticks, 0);
    return out;
}

TEST(BankMachine, OneTickTapLevelsTheLongWayInSeventySevenTicks)
{
    // Banked right at 10 after two ticks, a Left tap in tick 3.
    Player p(1);
    const std::vector<int> after_tap = tail(states(p, held(right, 2) + held(left, 1), 80), 2);
    EXPECT_EQ(after_tap, long_way(11, -1, 81));
    EXPECT_EQ(after_tap[75], 1);
    EXPECT_EQ(after_tap[76], 0);

    // The mirror: banked left at 2, a Right tap runs 1, 2, ..., 11, 0.
    Player q(1);
    const std::vector<int> mirrored = tail(states(q, held(left, 2) + held(right, 1), 80), 2);
    EXPECT_EQ(mirrored, long_way(1, +1, 81));
    EXPECT_EQ(mirrored[75], 11);
    EXPECT_EQ(mirrored[76], 0);
}

// A move at the bank limit does not step the state, yet it still turns the
// levelling its way: after a tap the other way has levelled the ship back to
// the limit, a tap at the limit levels it on the short side, not round the ring.
TEST(BankMachine, ATapAtTheBankLimitStillTurnsTheLevelling)
{
    struct Case {
        Keys bank, back;
        int limit, next;
    };
    for (Case c : {Case{left, right, 2, 1}, Case{right, left, 10, 11}}) {
        SCOPED_TRACE(c.limit);
        Player p(1);
        // Banked to the limit, a tap back, and the levelling step that
        // returns the ship to the limit 6 ticks later.
        const std::vector<int> before = states(p, held(c.bank, 2) + held(c.back, 1) + held(none, 6));
        ASSERT_EQ(before.back(), c.limit);
        EXPECT_EQ(states(p, held(c.bank, 1), 19), runs({{c.limit, 6}, {c.next, 7}, {0, 7}}));
    }
}

TEST(BankMachine, HoldingRightAfterALeftBankStepsOncePerTick)
{
    Player p(1);
    const std::vector<int> s = tail(states(p, held(left, 2) + held(right, 5)), 2);
    EXPECT_EQ(s, (std::vector<int>{1, 0, 11, 10, 10}));
}

TEST(BankMachine, BothKeysTogetherStayLevelAndInPlace)
{
    Player p(1);
    EXPECT_EQ(states(p, held(both, 30)), std::vector<int>(30, 0));
    EXPECT_EQ(p.X(), 350);
}

// Expected states of a roll of n steps in direction dir (+1 left, -1
// right) from state s: a step in ticks 1, 4, 7, ...
std::vector<int> roll_timeline(int s, int dir, int n)
{
    std::vector<int> out;
    const int ticks = 3 * n - 2;
    for (int t = 1; t <= ticks; ++t) {
        const int steps = (t - 1) / 3 + 1;
        out.push_back(((s + dir * steps) % 12 + 12) % 12);
    }
    return out;
}

TEST(Roll, FromLevelPassesAllTwelveStatesInThirtyFourTicks)
{
    struct Case {
        Keys keys;
        int dir;
        int end_x;
    };
    for (Case c : {Case{roll_right, -1, 622}, Case{roll_left, +1, 78}}) {
        SCOPED_TRACE(c.end_x);
        Player p(1);
        // The mission loop keeps offering the keys; a running roll ignores them.
        const std::vector<int> s = states(p, held(c.keys, 34));
        EXPECT_EQ(s, roll_timeline(0, c.dir, 12));
        EXPECT_FALSE(p.Spinning());
        EXPECT_EQ(p.X(), c.end_x);
        EXPECT_EQ(states(p, held(none, 1)), std::vector<int>{0});
    }
}

TEST(Roll, IsStillRunningOnItsLastTickButOne)
{
    Player p(1);
    states(p, held(roll_right, 33));
    EXPECT_TRUE(p.Spinning());
    EXPECT_EQ(p.State(), 1);
}

TEST(Roll, FromALeftBankAtStateTwo)
{
    struct Case {
        Keys keys;
        int dir;
        int steps;
        int pixels;
    };
    for (Case c : {Case{roll_left, +1, 10, -224}, Case{roll_right, -1, 2, 32}}) {
        SCOPED_TRACE(c.pixels);
        Player p(1);
        states(p, held(left, 2));
        ASSERT_EQ(p.State(), 2);
        const int x0 = p.X();
        const int ticks = 3 * c.steps - 2;
        EXPECT_EQ(states(p, held(c.keys, ticks)), roll_timeline(2, c.dir, c.steps));
        EXPECT_FALSE(p.Spinning());
        EXPECT_EQ(p.X() - x0, c.pixels);
    }
}

TEST(Roll, AtASideBoundTheStatesGoOnAndThePositionStops)
{
    Player p(1);
    states(p, held(left, 100), 100);
    ASSERT_EQ(p.X(), -2);
    ASSERT_EQ(p.State(), 0);
    EXPECT_EQ(states(p, held(roll_left, 34)), roll_timeline(0, +1, 12));
    EXPECT_EQ(p.X(), -2);
    EXPECT_FALSE(p.Spinning());
}

TEST(Roll, SidewaysMovesDuringARollOnlyMove)
{
    Player p(1);
    p.spin(1);
    p.update_state();  // state 11
    p.move_left(4);
    p.move_left(4);
    EXPECT_EQ(p.State(), 11);
    EXPECT_EQ(p.X(), 350 + 8 - 8);
}

TEST(Weapons, SwapCyclesThroughTheMissionsWeapons)
{
    const std::vector<std::vector<int>> expected = {
        {1, 1, 1, 1},
        {2, 1, 2, 1},
        {2, 3, 1, 2},
    };
    for (int weapons = 1; weapons <= 3; ++weapons) {
        Player p(weapons);
        std::vector<int> seen;
        for (int i = 0; i < 4; ++i) {
            p.swap_weapons();
            seen.push_back(p.Weapon());
        }
        EXPECT_EQ(seen, expected[weapons - 1]) << weapons << " weapons";
    }
}

TEST(Weapons, GaugeRecoversByOneAndNeverAboveCool)
{
    Player p(1);
    p.update_weapons();
    EXPECT_EQ(p.Ammo(), 100);
    p.update_ammo(-5);
    EXPECT_EQ(p.Ammo(), 95);
    for (int i = 0; i < 4; ++i)
        p.update_weapons();
    EXPECT_EQ(p.Ammo(), 99);
    p.update_weapons();
    p.update_weapons();
    EXPECT_EQ(p.Ammo(), 100);
}

TEST(Weapons, DelayCountsDownToZeroAndStops)
{
    Player p(1);
    p.set_delay(3);
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i) {
        p.update_weapons();
        seen.push_back(p.Delay());
    }
    EXPECT_EQ(seen, (std::vector<int>{2, 1, 0, 0, 0}));
}

TEST(Weapons, GaugeAtExactlyZeroOverheatsUntilItPassesSeventy)
{
    Player p(1);
    p.update_ammo(-99);
    EXPECT_FALSE(p.Overheated());
    p.update_ammo(-1);
    EXPECT_EQ(p.Ammo(), 0);
    ASSERT_TRUE(p.Overheated());
    for (int call = 1; call <= 70; ++call) {
        p.update_weapons();
        ASSERT_TRUE(p.Overheated()) << "call " << call;
    }
    EXPECT_EQ(p.Ammo(), 70);
    p.update_weapons();
    EXPECT_EQ(p.Ammo(), 71);
    EXPECT_FALSE(p.Overheated());
}

TEST(Weapons, GaugeMayFallBelowZeroAndAddingNeverClearsTheFlag)
{
    Player p(1);
    p.update_ammo(-120);
    EXPECT_EQ(p.Ammo(), -20);
    EXPECT_TRUE(p.Overheated());
    p.update_ammo(+100);
    EXPECT_EQ(p.Ammo(), 80);
    EXPECT_TRUE(p.Overheated());
    p.update_weapons();
    EXPECT_FALSE(p.Overheated());
}

TEST(PlayerShip, HealthAndScoreAreUnbounded)
{
    Player p(1);
    p.update_health(-20);
    p.update_health(-90);
    EXPECT_EQ(p.Health(), -10);
    p.set_score(0);
    p.update_score(12);
    p.update_score(8);
    EXPECT_EQ(p.Score(), 20);
    p.set_score(-3);
    EXPECT_EQ(p.Score(), -3);
}
