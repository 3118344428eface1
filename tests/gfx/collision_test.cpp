// The collision pass and the explosion starts, on the real collision masks.

#include "gfx_fixture.h"

namespace {

class Gfx_collision : public Gfx_test {
protected:
    static BITMAP *enemy_picture(int type) { return main_picture(type + 6); }
    static BITMAP *bullet_picture(int type) { return main_picture(type + 2); }

    // A shot of the given type placed so that its first visible pixel lies on
    // the first visible pixel of a picture placed at (x, y).
    static void aim(Bullet &b, int type, BITMAP *target, int x, int y)
    {
        Point on = first_set_pixel(target), from = first_set_pixel(bullet_picture(type));
        b.start_bullet(x + on.x - from.x, y + on.y - from.y, type);
    }

    static void aim_at_enemy(Bullet &b, int type, const Enemy &e)
    {
        aim(b, type, enemy_picture(e.Type()), e.X(), e.Y());
    }

    // The seed after which a spawn gives this enemy type.
    static unsigned seed_for(int type, unsigned from = 1)
    {
        for (unsigned seed = from;; seed++) {
            srand(seed);
            Enemy e(5);
            e.spawn();
            if (e.Type() == type)
                return seed;
        }
    }

    // The enemy that `spawns` placements after srand(seed) give.
    static Enemy spawned(unsigned seed, int spawns)
    {
        srand(seed);
        Enemy e(5);
        for (int i = 0; i < spawns; i++)
            e.spawn();
        return e;
    }

    static void expect_explosion(const Exp &x, int ex, int ey, int frame, const char *what)
    {
        EXPECT_TRUE(x.Present()) << what;
        EXPECT_EQ(x.X(), ex) << what;
        EXPECT_EQ(x.Y(), ey) << what;
        EXPECT_EQ(x.Frame(), frame) << what;
    }

    static void expect_same_place(const Enemy &a, const Enemy &b)
    {
        EXPECT_EQ(a.X(), b.X());
        EXPECT_EQ(a.Y(), b.Y());
        EXPECT_EQ(a.Type(), b.Type());
    }
};

// Shots stacked on one enemy: every hit that leaves it alive shows a hit
// spark, the killing hit leaves its explosions next and adds the kill score;
// the killed enemy is re-placed by one spawn.
TEST_F(Gfx_collision, HitsOnOneEnemyUntilItsKill)
{
    struct Case {
        int enemy_type, weapon, hits, kill_score;
        int first_slot = 0;  // the shots take this slot and the ones above it
    };
    const Case cases[] = {
        {1, 1, 1, 1},  {1, 2, 1, 1}, {2, 2, 4, 8},     {3, 2, 3, 5},     {4, 3, 3, 8},
        {5, 2, 4, 12}, {3, 1, 7, 5}, {1, 3, 1, 1, 39}, {4, 3, 3, 8, 37},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("enemy type " + std::to_string(c.enemy_type) + ", weapon " + std::to_string(c.weapon) +
                     ", from slot " + std::to_string(c.first_slot));
        Mission m(gfx, 1);
        unsigned seed = seed_for(c.enemy_type);
        Enemy after_kill = spawned(seed, 2);
        m.enemies[0] = spawned(seed, 1);
        const Enemy before = m.enemies[0];
        for (int b = c.first_slot; b < c.first_slot + c.hits; b++)
            aim_at_enemy(m.bullets[b], c.weapon, before);
        gfx->collision();

        for (int b = c.first_slot; b < c.first_slot + c.hits; b++) {
            EXPECT_EQ(m.bullets[b].Type(), 0) << "shot " << b << " freed";
        }
        Bullet shot;
        aim_at_enemy(shot, c.weapon, before);
        for (int b = 0; b + 1 < c.hits; b++)
            expect_explosion(m.exps[b], shot.X() - 15, shot.Y() - 15, 15, "hit spark");
        int first = c.hits - 1;
        expect_explosion(m.exps[first], before.X(), before.Y(), 0, "explosion");
        if (c.enemy_type == 1) {
            EXPECT_FALSE(m.exps[first + 1].Present());
        } else {
            expect_explosion(m.exps[first + 1], before.X() + 40, before.Y(), 0, "second explosion");
            EXPECT_FALSE(m.exps[first + 2].Present());
        }
        EXPECT_EQ(m.player.Score(), c.kill_score);
        EXPECT_EQ(m.player.Health(), 100);
        expect_same_place(m.enemies[0], after_kill);
    }
}

TEST_F(Gfx_collision, AHitThatLeavesExactlyZeroHitPointsIsNoKill)
{
    Mission m(gfx, 1);
    m.enemies[0] = spawned(seed_for(5), 1);  // 15 hit points
    const Enemy before = m.enemies[0];
    for (int b = 0; b < 3; b++)
        aim_at_enemy(m.bullets[b * 10], 2, before);  // 3 x 5
    gfx->collision();
    expect_same_place(m.enemies[0], before);
    EXPECT_EQ(m.player.Score(), 0);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(m.exps[i].Frame(), 15);
    EXPECT_FALSE(m.exps[3].Present());
}

TEST_F(Gfx_collision, AShotHitsOneEnemyAtMost)
{
    // Two enemies at one place, of a type other than 1 and of type 1.
    Mission m(gfx, 2);
    unsigned seed = seed_for(3);
    m.enemies[0] = spawned(seed, 1);
    srand(seed);
    m.enemies[1] = Enemy(1);
    m.enemies[1].spawn();
    const Enemy second = m.enemies[1];
    ASSERT_EQ(second.X(), m.enemies[0].X());
    aim_at_enemy(m.bullets[0], 1, m.enemies[0]);
    ASSERT_TRUE(pictures_overlap(bullet_picture(1), m.bullets[0].X(), m.bullets[0].Y(), enemy_picture(1), second.X(),
                                 second.Y()));
    gfx->collision();
    expect_same_place(m.enemies[1], second);
    EXPECT_EQ(m.player.Score(), 0);
    EXPECT_EQ(m.exps[0].Frame(), 15);
    EXPECT_FALSE(m.exps[1].Present());
}

TEST_F(Gfx_collision, LaterShotsMeetTheReplacedEnemy)
{
    // A seed whose first two placements are both of type 1: the second shot
    // waits where the killed enemy will reappear.
    unsigned seed = 1;
    while (spawned(seed, 1).Type() != 1 || spawned(seed, 2).Type() != 1)
        seed++;
    const Enemy first = spawned(seed, 1), second = spawned(seed, 2), third = spawned(seed, 3);
    {
        Mission m(gfx, 1);
        m.enemies[0] = spawned(seed, 1);
        aim_at_enemy(m.bullets[4], 1, first);
        aim_at_enemy(m.bullets[9], 1, second);
        gfx->collision();
        EXPECT_EQ(m.player.Score(), 2);
        EXPECT_EQ(m.bullets[9].Type(), 0);
        expect_explosion(m.exps[0], first.X(), first.Y(), 0, "first kill");
        expect_explosion(m.exps[1], second.X(), second.Y(), 0, "second kill");
        expect_same_place(m.enemies[0], third);
    }
    {
        // The later shot aimed at where the enemy was misses the new one.
        Mission m(gfx, 1);
        m.enemies[0] = spawned(seed, 1);
        aim_at_enemy(m.bullets[4], 1, first);
        aim_at_enemy(m.bullets[9], 2, first);
        ASSERT_FALSE(pictures_overlap(bullet_picture(2), m.bullets[9].X(), m.bullets[9].Y(), enemy_picture(1),
                                      second.X(), second.Y()));
        gfx->collision();
        EXPECT_EQ(m.player.Score(), 1);
        EXPECT_EQ(m.bullets[9].Type(), 2);
        EXPECT_FALSE(m.exps[1].Present());
        expect_same_place(m.enemies[0], second);
    }
}

TEST_F(Gfx_collision, ExplosionsTakeTheLowestFreeSlotsInTheOrderOfTheEvents)
{
    // A kill of a type 2 enemy by an early shot, then a surviving hit on
    // another enemy by a later shot, which must miss the killed enemy's
    // replacement.
    unsigned seed_a = seed_for(2), seed_b = seed_for(3);
    auto shot_at_b = [&] {
        Bullet shot;
        aim_at_enemy(shot, 1, spawned(seed_b, 1));
        return shot;
    };
    auto tangled = [&] {
        Enemy a = spawned(seed_a, 1), b = spawned(seed_b, 1), replacement = spawned(seed_b, 2);
        Bullet shot = shot_at_b();
        return pictures_overlap(enemy_picture(2), a.X(), a.Y(), enemy_picture(3), b.X(), b.Y()) ||
               pictures_overlap(bullet_picture(1), shot.X(), shot.Y(), enemy_picture(replacement.Type()),
                                replacement.X(), replacement.Y());
    };
    while (tangled())
        seed_b = seed_for(3, seed_b + 1);
    const Bullet shot_b = shot_at_b();

    Mission m(gfx, 2);
    m.enemies[0] = spawned(seed_a, 1);
    m.enemies[0].update_health(15);  // one hit point left
    const Enemy a = m.enemies[0];
    aim_at_enemy(m.bullets[5], 2, a);
    m.exps[3].start(1, 2, 4);  // a running explosion keeps its slot
    m.enemies[1] = spawned(seed_b, 1);
    m.bullets[9] = shot_b;
    gfx->collision();
    expect_explosion(m.exps[0], a.X(), a.Y(), 0, "explosion");
    expect_explosion(m.exps[1], a.X() + 40, a.Y(), 0, "second explosion");
    expect_explosion(m.exps[2], shot_b.X() - 15, shot_b.Y() - 15, 15, "hit spark");
    expect_explosion(m.exps[3], 1, 2, 4, "running explosion");
    EXPECT_FALSE(m.exps[4].Present());
    EXPECT_EQ(m.player.Score(), 8);
}

// Within an enemy's pass each bullet slot is tested against the enemy and
// then against the player before the next slot, and the enemy's ram comes
// before the next enemy's shots: the explosion slots show that order.
TEST_F(Gfx_collision, EventsComeEnemyByEnemyAndWithinOneSlotBySlot)
{
    Mission m(gfx, 2);
    ASSERT_TRUE(enemy_meeting(
        2, [](const Enemy &e) { return pictures_overlap(enemy_picture(2), e.X(), e.Y(), player_picture(0), 350, 500); },
        m.enemies[0]));
    const Enemy rammer = m.enemies[0];
    // A second enemy at its first place, away from the rammer and the ship.
    m.enemies[1] = spawned(seed_for(3), 1);
    const Enemy other = m.enemies[1];
    aim(m.bullets[2], 4, player_picture(0), 350, 500);
    aim_at_enemy(m.bullets[5], 1, rammer);  // 2 of its 16 hit points
    aim_at_enemy(m.bullets[9], 1, other);   // 2 of its 12
    ASSERT_FALSE(pictures_overlap(bullet_picture(1), m.bullets[9].X(), m.bullets[9].Y(), enemy_picture(2), rammer.X(),
                                  rammer.Y()));
    const Bullet enemy_shot = m.bullets[2], on_rammer = m.bullets[5], on_other = m.bullets[9];
    ASSERT_FALSE(enemy_shot.X() == on_rammer.X() && enemy_shot.Y() == on_rammer.Y()) << "two sparks alike";
    gfx->collision();
    expect_explosion(m.exps[0], enemy_shot.X() - 15, enemy_shot.Y() - 15, 15, "enemy shot, slot 2");
    expect_explosion(m.exps[1], on_rammer.X() - 15, on_rammer.Y() - 15, 15, "player shot, slot 5");
    expect_explosion(m.exps[2], rammer.X(), rammer.Y(), 0, "ram");
    expect_explosion(m.exps[3], rammer.X() + 40, rammer.Y(), 0, "ram, second explosion");
    expect_explosion(m.exps[4], on_other.X() - 15, on_other.Y() - 15, 15, "next enemy's shot, slot 9");
    EXPECT_FALSE(m.exps[5].Present());
    EXPECT_EQ(m.player.Health(), 70);
    EXPECT_EQ(m.player.Score(), 0);
}

TEST_F(Gfx_collision, AnEnemyShotCostsTenOnceHoweverManyEnemies)
{
    struct Case {
        int noe;
        bool placed;
        int slot = 6;
    };
    for (const Case &c : {Case{1, false}, Case{1, true}, Case{5, true}, Case{20, true}, Case{20, false},
                          Case{1, true, 39}, Case{3, false, 39}}) {
        SCOPED_TRACE("enemies " + std::to_string(c.noe) + (c.placed ? " placed" : " not placed") + ", slot " +
                     std::to_string(c.slot));
        Mission m(gfx, c.noe);
        srand(11);
        if (c.placed)
            for (int e = 0; e < c.noe; e++)
                m.enemies[e].spawn();  // all above the top, far from the ship
        aim(m.bullets[c.slot], 4, player_picture(0), 350, 500);
        const Bullet shot = m.bullets[c.slot];
        gfx->collision();
        EXPECT_EQ(m.player.Health(), 90);
        EXPECT_EQ(m.bullets[c.slot].Type(), 0);
        expect_explosion(m.exps[0], shot.X() - 15, shot.Y() - 15, 15, "hit spark");
        EXPECT_FALSE(m.exps[1].Present());
    }
}

TEST_F(Gfx_collision, WithNoEnemiesNothingIsTested)
{
    Mission m(gfx, 0);
    aim(m.bullets[0], 4, player_picture(0), 350, 500);
    gfx->collision();
    EXPECT_EQ(m.player.Health(), 100);
    EXPECT_EQ(m.bullets[0].Type(), 4);
    EXPECT_FALSE(m.exps[0].Present());
}

TEST_F(Gfx_collision, AnEnemyShotMeetsTheMaskOfThePlayersCurrentState)
{
    // Banked left (state 2) after two moves: a shot that only the level
    // ship's picture meets misses, one that only the banked picture meets hits.
    BITMAP *level = player_picture(0), *banked = player_picture(2), *shot = bullet_picture(4);
    int cases = 0;
    for (bool hits_banked : {false, true}) {
        Mission m(gfx, 1);
        m.player.move_left(4);
        m.player.move_left(4);
        ASSERT_EQ(m.player.State(), 2);
        int px = m.player.X(), py = m.player.Y();
        bool found = false;
        for (int y = py - shot->h; y < py + level->h && !found; y++)
            for (int x = px - shot->w; x < px + level->w && !found; x++)
                if (pictures_overlap(shot, x, y, level, px, py) != hits_banked &&
                    pictures_overlap(shot, x, y, banked, px, py) == hits_banked) {
                    m.bullets[0].start_bullet(x, y, 4);
                    found = true;
                }
        if (!found)
            continue;  // the two pictures do not differ that way
        cases++;
        gfx->collision();
        EXPECT_EQ(m.player.Health(), hits_banked ? 90 : 100);
        EXPECT_EQ(m.bullets[0].Type(), hits_banked ? 0 : 4);
    }
    EXPECT_GT(cases, 0) << "the level and the banked ship have the same shape";
}

TEST_F(Gfx_collision, RammingMeetsTheMaskOfThePlayersCurrentState)
{
    // Banked left (state 2): an enemy that only the level ship's picture
    // meets passes, one that only the banked picture meets rams.
    BITMAP *level = player_picture(0), *banked = player_picture(2);
    int cases = 0;
    for (bool hits_banked : {false, true}) {
        SCOPED_TRACE(hits_banked ? "meets the banked ship" : "meets the level ship");
        Mission m(gfx, 1);
        m.player.move_left(4);
        m.player.move_left(4);
        ASSERT_EQ(m.player.State(), 2);
        const int px = m.player.X(), py = m.player.Y();
        auto telling = [&](const Enemy &e) {
            BITMAP *enemy = enemy_picture(e.Type());
            if (e.X() + enemy->w <= px || e.X() >= px + level->w || e.Y() + enemy->h <= py || e.Y() >= py + level->h)
                return false;
            return pictures_overlap(enemy, e.X(), e.Y(), banked, px, py) == hits_banked &&
                   pictures_overlap(enemy, e.X(), e.Y(), level, px, py) != hits_banked;
        };
        bool found = false;
        for (int type = 1; type <= 5 && !found; type++)
            found = enemy_meeting(type, telling, m.enemies[0]);
        if (!found)
            continue;  // the two pictures do not differ that way
        cases++;
        const Enemy enemy = m.enemies[0];
        gfx->collision();
        EXPECT_EQ(m.player.Health(), hits_banked ? 80 : 100);
        EXPECT_EQ(m.exps[0].Present(), hits_banked);
        EXPECT_EQ(m.enemies[0].X() == enemy.X() && m.enemies[0].Y() == enemy.Y(), !hits_banked);
    }
    EXPECT_GT(cases, 0) << "the level and the banked ship have the same shape";
}

// Enemy shots fly through enemies: only the player's shots are tested
// against them.
TEST_F(Gfx_collision, EnemyShotsPassThroughEnemies)
{
    for (int type = 1; type <= 5; type++) {
        SCOPED_TRACE("enemy type " + std::to_string(type));
        Mission m(gfx, 1);
        m.enemies[0] = spawned(seed_for(type), 1);
        const Enemy enemy = m.enemies[0];
        aim_at_enemy(m.bullets[0], 4, enemy);
        const Bullet shot = m.bullets[0];
        gfx->collision();
        EXPECT_EQ(m.bullets[0].Type(), 4);
        EXPECT_EQ(m.bullets[0].X(), shot.X());
        EXPECT_EQ(m.bullets[0].Y(), shot.Y());
        expect_same_place(m.enemies[0], enemy);
        EXPECT_FALSE(m.exps[0].Present());
        EXPECT_EQ(m.player.Score(), 0);
        EXPECT_EQ(m.player.Health(), 100);
    }
}

TEST_F(Gfx_collision, RammingCostsTwentyLeavesExplosionsAndNoScore)
{
    for (int type = 1; type <= 5; type++) {
        SCOPED_TRACE("enemy type " + std::to_string(type));
        Mission m(gfx, 1);
        unsigned seed = 0;
        ASSERT_TRUE(enemy_meeting(
            type,
            [](const Enemy &e) {
                return pictures_overlap(main_picture(e.Type() + 6), e.X(), e.Y(), player_picture(0), 350, 500);
            },
            m.enemies[0], &seed));
        const Enemy rammer = m.enemies[0];
        const Enemy replacement = spawned(seed, 2);
        spawned(seed, 1);  // the generator back where the search left it
        gfx->collision();
        EXPECT_EQ(m.player.Health(), 80);
        EXPECT_EQ(m.player.Score(), 0);
        expect_explosion(m.exps[0], rammer.X(), rammer.Y(), 0, "explosion");
        if (type == 1) {
            EXPECT_FALSE(m.exps[1].Present());
        } else {
            expect_explosion(m.exps[1], rammer.X() + 40, rammer.Y(), 0, "second explosion");
        }
        expect_same_place(m.enemies[0], replacement);
        EXPECT_LT(m.enemies[0].Y(), 0);
    }
}

TEST_F(Gfx_collision, RammingRunsThePassToItsEndBelowZeroHealth)
{
    Mission m(gfx, 1);
    m.player.update_health(-90);
    ASSERT_TRUE(enemy_meeting(
        5, [](const Enemy &e) { return pictures_overlap(main_picture(11), e.X(), e.Y(), player_picture(0), 350, 500); },
        m.enemies[0]));
    aim(m.bullets[0], 4, player_picture(0), 350, 500);
    gfx->collision();
    EXPECT_EQ(m.player.Health(), -20);
}

TEST_F(Gfx_collision, AnEnemyNotPlacedIsNeverHitAndNeverRams)
{
    Mission m(gfx, 1);
    ASSERT_EQ(m.enemies[0].Type(), 0);
    // Shots everywhere an unplaced enemy could be taken to be.
    for (int b = 0; b < 10; b++)
        m.bullets[b].start_bullet(b * 40, 0, 1 + b % 3);
    m.bullets[10].start_bullet(350, 500, 2);
    gfx->collision();
    for (int b = 0; b < 11; b++)
        EXPECT_NE(m.bullets[b].Type(), 0);
    EXPECT_FALSE(m.exps[0].Present());
    EXPECT_EQ(m.player.Health(), 100);
    EXPECT_EQ(m.player.Score(), 0);
}

TEST_F(Gfx_collision, AFullExplosionTableTakesNothingAndThePassGoesOn)
{
    Mission m(gfx, 1);
    for (int i = 0; i < exp_slots; i++)
        m.exps[i].start(i, 2 * i, i % 15);
    m.enemies[0] = spawned(seed_for(2), 1);
    m.enemies[0].update_health(16);  // no hit point left
    aim_at_enemy(m.bullets[0], 1, m.enemies[0]);
    gfx->collision();
    EXPECT_EQ(m.player.Score(), 8);
    EXPECT_EQ(m.bullets[0].Type(), 0);
    for (int i = 0; i < exp_slots; i++) {
        EXPECT_EQ(m.exps[i].X(), i);
        EXPECT_EQ(m.exps[i].Y(), 2 * i);
        EXPECT_EQ(m.exps[i].Frame(), i % 15);
    }
}

TEST_F(Gfx_test, StartExpFillsTheLowestFreeSlot)
{
    Mission m(gfx, 0);
    m.exps[0].start(5, 5);
    m.exps[2].start(6, 6, 9);
    gfx->start_exp(10, 20);
    gfx->start_exp(30, 40, 15);
    gfx->start_exp(50, 60);
    const int expected[][3] = {{5, 5, 0}, {10, 20, 0}, {6, 6, 9}, {30, 40, 15}, {50, 60, 0}};
    for (int i = 0; i < 5; i++) {
        EXPECT_TRUE(m.exps[i].Present()) << i;
        EXPECT_EQ(m.exps[i].X(), expected[i][0]) << i;
        EXPECT_EQ(m.exps[i].Y(), expected[i][1]) << i;
        EXPECT_EQ(m.exps[i].Frame(), expected[i][2]) << i;
    }
    EXPECT_FALSE(m.exps[5].Present());
}

}  // namespace
