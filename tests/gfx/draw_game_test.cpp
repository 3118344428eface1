// The play-field frame and the end-of-mission frame, pixel by pixel on the
// real pictures.

#include "gfx_fixture.h"

#include <filesystem>
#include <functional>
#include <unistd.h>

namespace {

// Index into main_picture of the layer that shows through the background's mask pixels; unlike the
// background, it is compared at the screen point itself and never scrolled.
constexpr int base_layer = 2;
// Index into main_picture of the status panel, which the tests expect drawn with its top-left at
// (10, 510).
constexpr int panel = 0;

// Half-open screen rectangle: a point at x1 or y1 is outside, so a 10-wide rectangle from x0 = 0
// holds x 0 to 9.
struct Rect {
    int x0, y0, x1, y1;  // x1, y1 exclusive
    bool holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// The screen area a picture covers when its top-left is at (x, y). For example, a 40×30 picture at
// (350, 500) gives {350, 500, 390, 530}.
Rect picture_rect(BITMAP *b, int x, int y)
{
    return {x, y, x + b->w, y + b->h};
}

// Everything of the status panel's own drawing: score, bars, disc and icon.
bool status_drawing(int x, int y)
{
    // The score band, the area the two bars are drawn in, and the column holding the black disc
    // and weapon icon. Pixels here are drawn by the panel code rather than copied from the panel
    // picture, so panel checks skip them.
    const Rect parts[] = {{0, 520, 131, 545}, {30, 545, 131, 580}, {144, 529, 200, 600}};
    for (const Rect &r : parts)
        if (r.holds(x, y))
            return true;
    return false;
}

// A point where `over` placed at (ox, oy) and `under` placed at (ux, uy) both
// show a pixel, the pixels differ, and nothing else is drawn.
bool telling_point(
    BITMAP *under, int ux, int uy, BITMAP *over, int ox, int oy, Point &at,
    const std::function<bool(int, int)> &free = [](int, int) { return true; })
{
    // Walks over's pixels row by row and maps each one to the screen. under is read at the same
    // screen point relative to its own placement, so the two pictures may stand at different
    // places.
    for (int y = 0; y < over->h; y++)
        for (int x = 0; x < over->w; x++) {
            int sx = ox + x, sy = oy + y;
            // Points off the 800×600 screen, or ones the caller's filter rejects (for example
            // status drawing), cannot show the drawing order and are skipped.
            if (sx < 0 || sy < 0 || sx >= 800 || sy >= 600 || !free(sx, sy))
                continue;
            if (is_set(over, x, y) && is_set(under, sx - ux, sy - uy) &&
                getpixel(over, x, y) != getpixel(under, sx - ux, sy - uy)) {
                // The first such point in row order is returned through at. The buffer pixel there
                // tells which picture was drawn last.
                at = {sx, sy};
                return true;
            }
        }
    // The callers ASSERT on this, so a pair of pictures that never differ fails the test instead
    // of comparing two equal pixels.
    return false;
}

// Fixture for frames drawn by draw_game. It adds a model of the expected backdrop that the tests
// compare the buffer against pixel by pixel.
class Gfx_draw_game : public Gfx_test {
protected:
    // A screen pixel showing a background row: the background, else the base
    // layer beneath it, else the black of the cleared buffer.
    int composed(BITMAP *background, int row, int x, int y)
    {
        // The background is read at its scrolled row, but the base layer is read at the screen
        // point, so only the background moves with the scroll.
        if (is_set(background, x, row))
            return getpixel(background, x, row);
        if (is_set(main_picture(base_layer), x, y))
            return getpixel(main_picture(base_layer), x, y);
        // frame() clears the buffer with clear_bitmap before drawing, so a point neither layer
        // covers reads 0.
        return 0;
    }

    // What steps 1 to 3 leave at a screen pixel for a scroll position.
    int backdrop(BITMAP *background, int s, int x, int y)
    {
        // Screen row y shows background row y − s, wrapped into 0..599. For example, scroll 1 puts
        // row 599 at screen row 0 and row 0 at screen row 1, and scroll 599 puts row 1 at screen
        // row 0.
        return composed(background, y >= s ? y - s : y - s + 600, x, y);
    }

    // A copy of the frame last drawn.
    void keep_frame(BITMAP *into) { blit(buffer(), into, 0, 0, 0, 0, 800, 600); }

    // Clearing first makes anything the game leaves undrawn read 0, which composed() expects for
    // points that both layers leave empty.
    void frame(int scroll = 0)
    {
        clear_bitmap(buffer());
        gfx->draw_game(scroll);
    }
};

TEST_F(Gfx_draw_game, BackgroundScrollsWithItsSeamAndShowsTheBaseLayerThroughMaskPixels)
{
    Mission m(gfx, 0);
    BITMAP *background = main_picture(15);
    ASSERT_EQ(background->w, 800);
    ASSERT_EQ(background->h, 600);
    // The player's ship at (350, 500), the panel at (10, 510) and the whole bottom-left status
    // corner are drawn over the backdrop. Their pixels are left out of the comparison.
    const Rect covered[] = {
        picture_rect(player_picture(0), 350, 500), picture_rect(main_picture(panel), 10, 510), {0, 510, 200, 600}};
    int through_to_base = 0, through_to_black = 0;
    // No scroll, a one-row shift that puts the seam at the top, and the largest shift before the
    // picture comes back to its start.
    for (int s : {0, 1, 599}) {
        frame(s);
        int wrong = 0;
        for (int y = 0; y < 600; y++)
            for (int x = 0; x < 800; x++) {
                bool hidden = false;
                for (const Rect &r : covered)
                    hidden = hidden || r.holds(x, y);
                if (hidden)
                    continue;
                int expected = backdrop(background, s, x, y);
                // Every mismatch is counted, but only the first five are reported, so one wrong
                // frame does not produce 480,000 failures.
                if (getpixel(buffer(), x, y) != expected && wrong++ < 5)
                    ADD_FAILURE() << "scroll " << s << ": pixel (" << x << ", " << y << ")";
                int row = y >= s ? y - s : y - s + 600;
                // Only background mask pixels are sorted. A point counts as black only when the
                // expected value is 0 and the base layer is empty there too.
                if (!is_set(background, x, row))
                    (expected == 0 && !is_set(main_picture(base_layer), x, y) ? through_to_black : through_to_base)++;
            }
        EXPECT_EQ(wrong, 0) << "scroll " << s;
    }
    // Only the black count is recorded, not required: as Gfx_holed_pictures notes, the built
    // pictures leave no such point, so that case is tested on the holed copy.
    EXPECT_GT(through_to_base, 0) << "the background has no mask pixel over the base layer";
    RecordProperty("pixels_showing_black", through_to_black);
}

TEST_F(Gfx_draw_game, SeamRowsLandWhereTheScrollPutsThem)
{
    Mission m(gfx, 0);
    BITMAP *background = main_picture(15);
    struct Case {
        int scroll, screen_row, picture_row;
    };
    // Each case is {scroll, screen row, picture row}, worked out with the wrap rule. For example,
    // {300, 299, 599}: 299 is below 300, so the row is 299 − 300 + 600 = 599; the next screen row
    // gives row 0.
    const Case cases[] = {{0, 0, 0},   {0, 499, 499},   {1, 0, 599},     {1, 1, 0},    {1, 499, 498},
                          {599, 0, 1}, {599, 498, 499}, {300, 299, 599}, {300, 300, 0}};
    for (const Case &c : cases) {
        frame(c.scroll);
        // The right-hand 200 columns are clear of the status corner at x below 200, and all these
        // rows lie above the ship at y 500.
        for (int x = 600; x < 800; x++) {
            ASSERT_EQ(getpixel(buffer(), x, c.screen_row), composed(background, c.picture_row, x, c.screen_row))
                << "scroll " << c.scroll << " row " << c.screen_row << " x " << x;
        }
    }
}

TEST_F(Gfx_draw_game, PassMissionChoosesTheBackgroundAndIgnoresOtherIndexes)
{
    Mission m(gfx, 0);
    Canvas first, other;
    // Background picture per mission index 0..4. Missions 0 and 4 share picture 15.
    const int pictures[] = {15, 16, 13, 1, 15};
    for (int mission = 0; mission < 5; mission++) {
        gfx->pass_mission(mission);
        frame(0);
        // A row well above the player and the panel.
        for (int x = 0; x < 800; x++)
            ASSERT_EQ(getpixel(buffer(), x, 100), backdrop(main_picture(pictures[mission]), 0, x, 100))
                << "mission " << mission << " x " << x;
    }
    // Scroll 7 brings the seam into view. Each bad index must leave the frame exactly as mission 1
    // drew it, so the earlier choice is kept.
    gfx->pass_mission(1);
    frame(7);
    keep_frame(first);
    for (int bad : {5, -1, 99}) {
        gfx->pass_mission(bad);
        frame(7);
        keep_frame(other);
        expect_same_bitmaps(first, other, 0, 0, 800, 600);
    }
}

TEST_F(Gfx_draw_game, FreeSlotsUnplacedEnemiesAndAbsentExplosionsDrawNothing)
{
    Mission m(gfx, 20);
    Canvas empty, with_hidden_objects;
    frame(0);
    keep_frame(empty);
    // Objects that exist but must not be drawn: enemies beyond the enemy
    // count, a freed shot, a removed explosion.
    m.enemies[25].spawn();
    m.bullets[4].start_bullet(100, 100, 2);
    m.bullets[4].destroy();
    m.exps[3].start(200, 200);
    m.exps[3].remove();
    frame(0);
    keep_frame(with_hidden_objects);
    // Spawning, firing then destroying, and starting then removing must all leave the whole
    // 800×600 frame equal to the empty one.
    expect_same_bitmaps(empty, with_hidden_objects, 0, 0, 800, 600);
}

TEST_F(Gfx_draw_game, EachObjectIsItsPictureAtItsPosition)
{
    Mission m(gfx, 3);
    // Bullet types 1 and 4 are expected as main pictures 3 and 6, that is type + 2, the same
    // mapping used further on.
    m.bullets[0].start_bullet(100, 50, 1);
    m.bullets[1].start_bullet(150, 50, 4);
    // An explosion's last argument picks its picture: frame n is exp_picture(n).
    m.exps[0].start(600, 100, 15);
    m.exps[1].start(650, 100, 7);
    m.exps[19].start(680, 300, 11);
    // Seeding rand first makes spawn() give the same type and position on each run. The enemy's
    // picture is main picture type + 6.
    srand(3);
    m.enemies[2].spawn();
    frame(0);
    struct Drawn {
        BITMAP *picture;
        int x, y;
    };
    const Enemy &e = m.enemies[2];
    const Drawn drawn[] = {{main_picture(3), 100, 50},  {main_picture(6), 150, 50},
                           {exp_picture(15), 600, 100}, {exp_picture(7), 650, 100},
                           {exp_picture(11), 680, 300}, {main_picture(e.Type() + 6), e.X(), e.Y()}};
    for (const Drawn &d : drawn)
        for (int y = 0; y < d.picture->h; y++)
            for (int x = 0; x < d.picture->w; x++)
                if (is_set(d.picture, x, y) && d.y + y >= 0) {
                    ASSERT_EQ(getpixel(buffer(), d.x + x, d.y + y), getpixel(d.picture, x, y))
                        << "picture at (" << d.x << ", " << d.y << ") pixel " << x << ", " << y;
                }
}

TEST_F(Gfx_draw_game, OfTwoBulletsTheHigherSlotIsOnTop)
{
    // Each pair is tried in both orders, so slot 7 must win because of its slot, not because of
    // its bullet type.
    for (auto types : {std::pair{1, 2}, std::pair{2, 1}, std::pair{3, 4}}) {
        Mission m(gfx, 0);
        m.bullets[3].start_bullet(100, 100, types.first);
        m.bullets[7].start_bullet(100, 100, types.second);
        BITMAP *under = main_picture(types.first + 2), *over = main_picture(types.second + 2);
        Point at;
        // Both bullets stand at (100, 100), so any point they both show and where they differ
        // decides which one is on top.
        ASSERT_TRUE(telling_point(under, 100, 100, over, 100, 100, at));
        frame();
        EXPECT_EQ(getpixel(buffer(), at.x, at.y), getpixel(over, at.x - 100, at.y - 100));
    }
}

// Two enemies at one place, slot 0 of a type other than 1 and slot 1 of type
// 1: the same draws place both, and an enemy of one type always is type 1.
void place_twins(Mission &m)
{
    // Tries seeds 2, 3, … until slot 0's spawn gives a type other than 1 at a height no more than
    // 30 rows above the screen. That way its picture differs from type 1's and is mostly visible.
    unsigned seed = 1;
    do {
        srand(++seed);
        m.enemies[0] = Enemy(5);
        m.enemies[0].spawn();
    } while (m.enemies[0].Type() == 1 || m.enemies[0].Y() < -30);
    // Reseeding with the same seed lets slot 1's spawn make the same draws as slot 0's, so both
    // stand at one place. The preceding comment explains why slot 1 is type 1.
    srand(seed);
    m.enemies[1] = Enemy(1);
    m.enemies[1].spawn();
}

TEST_F(Gfx_draw_game, EnemiesCoverShotsAndTheHigherEnemySlotIsOnTop)
{
    Mission m(gfx, 2);
    place_twins(m);
    const Enemy &e = m.enemies[0];
    ASSERT_EQ(e.X(), m.enemies[1].X());
    ASSERT_EQ(e.Y(), m.enemies[1].Y());
    Point at;
    // Slot 1 is type 1, drawn as main picture 7. At a point where it differs from slot 0's
    // picture, the buffer must show slot 1.
    ASSERT_TRUE(telling_point(main_picture(e.Type() + 6), e.X(), e.Y(), main_picture(7), e.X(), e.Y(), at));
    frame();
    EXPECT_EQ(getpixel(buffer(), at.x, at.y), getpixel(main_picture(7), at.x - e.X(), at.y - e.Y()));

    // From here the expected pixel is slot 0's picture, so after pass_noe(1) slot 1 is not
    // expected to be drawn over it.
    gfx->pass_noe(1);
    BITMAP *enemy = main_picture(e.Type() + 6);
    // The highest bullet slot, placed at the enemy's middle. Even the shot drawn last among the
    // bullets must stay under the enemy.
    int bx = e.X() + enemy->w / 2, by = e.Y() + enemy->h / 2;
    m.bullets[39].start_bullet(bx, by, 3);
    ASSERT_TRUE(telling_point(main_picture(5), bx, by, enemy, e.X(), e.Y(), at));
    frame();
    EXPECT_EQ(getpixel(buffer(), at.x, at.y), getpixel(enemy, at.x - e.X(), at.y - e.Y()));
}

TEST_F(Gfx_draw_game, ThePlayerCoversEnemies)
{
    Mission m(gfx, 1);
    BITMAP *ship = player_picture(0);
    Point at;
    for (int type = 1; type <= 5; type++) {
        BITMAP *enemy = main_picture(type + 6);
        // For each of the five types, enemy_meeting is asked for an enemy in slot 0 whose picture
        // has a telling point against the ship at (350, 500).
        ASSERT_TRUE(enemy_meeting(
            type, [&](const Enemy &e) { return telling_point(enemy, e.X(), e.Y(), ship, 350, 500, at); }, m.enemies[0]))
            << "type " << type;
        frame();
        EXPECT_EQ(getpixel(buffer(), at.x, at.y), getpixel(ship, at.x - 350, at.y - 500)) << "type " << type;
    }
}

TEST_F(Gfx_draw_game, ExplosionsCoverThePlayerAndTheHigherExplosionSlotIsOnTop)
{
    Mission m(gfx, 0);
    Point at;
    // An explosion placed 10 columns left of and 20 rows above the ship, overlapping it.
    m.exps[2].start(340, 480, 3);
    ASSERT_TRUE(telling_point(player_picture(0), 350, 500, exp_picture(3), 340, 480, at));
    frame();
    EXPECT_EQ(getpixel(buffer(), at.x, at.y), getpixel(exp_picture(3), at.x - 340, at.y - 480));

    // Both frame orders, so slot 5 must cover slot 2 whichever picture each shows.
    for (auto frames : {std::pair{3, 15}, std::pair{15, 3}}) {
        m.exps[2].start(300, 200, frames.first);
        m.exps[5].start(300, 200, frames.second);
        BITMAP *over = exp_picture(frames.second);
        ASSERT_TRUE(telling_point(exp_picture(frames.first), 300, 200, over, 300, 200, at));
        frame();
        EXPECT_EQ(getpixel(buffer(), at.x, at.y), getpixel(over, at.x - 300, at.y - 200));
    }
}

TEST_F(Gfx_draw_game, ThePanelCoversObjectsBeneathItButAtItsMaskPixels)
{
    Mission m(gfx, 0);
    BITMAP *panel_picture = main_picture(panel);
    // Explosions tiled over the whole panel.
    BITMAP *boom = exp_picture(0);
    int slot = 0;
    // Tiles frame-0 explosions from (10, 510) in steps of their own size, so tiles never overlap,
    // until the panel is covered or 20 slots are used.
    for (int y = 510; y < 510 + panel_picture->h && slot < 20; y += boom->h)
        for (int x = 10; x < 10 + panel_picture->w && slot < 20; x += boom->w)
            m.exps[slot++].start(x, y, 0);
    frame();
    int shown = 0, through = 0;
    // Rows are clipped at 600, as the panel may run past the screen's bottom.
    for (int y = 510; y < 510 + panel_picture->h && y < 600; y++)
        for (int x = 10; x < 10 + panel_picture->w; x++) {
            if (status_drawing(x, y))
                continue;
            // Opaque panel pixels must be the panel's own. Elsewhere, any explosion pixel under
            // the point must show through.
            if (is_set(panel_picture, x - 10, y - 510)) {
                ASSERT_EQ(getpixel(buffer(), x, y), getpixel(panel_picture, x - 10, y - 510)) << x << ", " << y;
                shown++;
            } else {
                for (int i = 0; i < slot; i++) {
                    const Exp &e = m.exps[i];
                    if (is_set(boom, x - e.X(), y - e.Y())) {
                        ASSERT_EQ(getpixel(buffer(), x, y), getpixel(boom, x - e.X(), y - e.Y())) << x << ", " << y;
                        through++;
                    }
                }
            }
        }
    EXPECT_GT(shown, 0);
    // Only recorded, since the built panel may have no mask pixel outside its own drawing. The
    // holed copy tests that case.
    RecordProperty("explosion_pixels_through_panel", through);
}

// The frame drawn at health 0 with an empty gauge has neither bar; every bar
// frame is that frame with the bar's leftmost columns laid over it.
TEST_F(Gfx_draw_game, BarsAreTheLeftmostColumnsOfTheirPictures)
{
    // Health and ammo also set the bar widths in columns. The two picture fields name the main
    // picture expected for each bar.
    struct Case {
        int health;
        int ammo;
        bool overheated;
        int health_picture;
        int heat_picture;
    };
    // Together the cases show the health bar using picture 12 at health 31 and above and 14 at
    // health 30 and below. The heat bar uses 17 unless the gun is overheated, then 14.
    const Case cases[] = {
        {100, 100, false, 12, 17}, {31, 100, false, 12, 17}, {30, 100, false, 14, 17},
        {10, 50, true, 14, 14},    {50, 0, true, 12, 14},    {31, 70, false, 12, 17},
    };
    Canvas bare;
    {
        Mission m(gfx, 0);
        // Health and the gauge are taken down by 100 from the values a fresh Mission starts with,
        // giving the frame with neither bar.
        m.player.update_health(-100);
        m.player.update_ammo(-100);
        frame();
        keep_frame(bare);
    }
    for (const Case &c : cases) {
        Mission m(gfx, 0);
        m.player.update_health(c.health - 100);
        // The overheated cases first drain the gauge and then raise it to c.ammo. The assertion
        // below checks that this route gives the wanted state.
        if (c.overheated)
            m.player.update_ammo(-100);
        // update_ammo takes a change, not a value, so subtracting the current ammo lands exactly
        // on c.ammo.
        m.player.update_ammo(c.ammo - m.player.Ammo());
        ASSERT_EQ(m.player.Overheated(), c.overheated);
        frame();
        struct Bar {
            BITMAP *picture;
            int y, width;
        };
        const Bar bars[] = {{main_picture(c.health_picture), 545, c.health},
                            {main_picture(c.heat_picture), 565, c.ammo}};
        for (const Bar &bar : bars)
            for (int y = bar.y; y < bar.y + 15; y++)
                for (int x = 30; x < 140; x++) {
                    int px = x - 30, py = y - bar.y;
                    // Only the first `width` columns of the bar picture show. For example, health
                    // 31 draws picture columns 0 to 30 at x 30 to 60; beyond that, and at mask
                    // pixels, the bare frame shows.
                    bool in_bar = px < bar.width && is_set(bar.picture, px, py);
                    int expected = in_bar ? getpixel(bar.picture, px, py) : getpixel(bare, x, y);
                    ASSERT_EQ(getpixel(buffer(), x, y), expected)
                        << "health " << c.health << " ammo " << c.ammo << " at " << x << ", " << y;
                }
    }
}

TEST_F(Gfx_draw_game, ScoreIsBlackAndRightAlignedAtX130)
{
    Canvas glyphs;
    // Zero, one digit, seven digits and a negative score, each right-aligned against the same
    // edge.
    for (int score : {0, 7, 1234567, -45}) {
        Mission m(gfx, 0);
        m.player.set_score(score);
        // The size is set to 80 before the frame, so draw_game must choose 20 itself. The last
        // check requires that it leaves 20 set.
        alfont_set_font_size(gfx->Text_font(), 80);  // as the end-of-mission screen leaves it
        frame();
        // The glyphs of the score as the text kit draws them there.
        std::string text = std::to_string(score);
        // Reference glyphs are drawn black on white with text_font at size 20, right-aligned at x
        // 130 on y 520. Any black pixel there marks a glyph.
        clear_to_color(glyphs, makecol(255, 255, 255));
        alfont_set_font_size(text_font, 20);
        alfont_textout_right_ex(glyphs, text_font, text.c_str(), 130, 520, makecol(0, 0, 0), -1);
        int glyph_pixels = 0, rightmost = 0;
        for (int y = 520; y < 540; y++)
            for (int x = 0; x < 140; x++)
                if (getpixel(glyphs, x, y) == makecol(0, 0, 0)) {
                    ASSERT_EQ(getpixel(buffer(), x, y), makecol(0, 0, 0)) << score << " at " << x << ", " << y;
                    glyph_pixels++;
                    rightmost = std::max(rightmost, x);
                }
        // Each score must cover more than 10 pixels, and its rightmost ink must fall in x 116 to
        // 129, just left of the alignment edge.
        EXPECT_GT(glyph_pixels, 10) << score;
        EXPECT_LE(rightmost, 129) << score;
        EXPECT_GT(rightmost, 115) << score;
        EXPECT_EQ(alfont_get_font_height(gfx->Text_font()), 20);
    }
}

TEST_F(Gfx_draw_game, ScoreChangesOnlyItsGlyphs)
{
    Canvas short_score, long_score, glyphs;
    Mission m(gfx, 0);
    m.player.set_score(5);
    frame();
    keep_frame(short_score);
    m.player.set_score(98765);
    frame();
    keep_frame(long_score);
    clear_to_color(glyphs, makecol(255, 255, 255));
    alfont_set_font_size(text_font, 20);
    alfont_textout_right_ex(glyphs, text_font, "5", 130, 520, makecol(0, 0, 0), -1);
    alfont_textout_right_ex(glyphs, text_font, "98765", 130, 520, makecol(0, 0, 0), -1);
    // Every pixel that differs between the frames for scores 5 and 98765 must belong to the glyphs
    // of one or the other.
    for (int y = 0; y < 600; y++)
        for (int x = 0; x < 800; x++)
            if (getpixel(short_score, x, y) != getpixel(long_score, x, y)) {
                ASSERT_EQ(getpixel(glyphs, x, y), makecol(0, 0, 0)) << x << ", " << y;
            }
}

// Allegro's own disc of radius 20 centred on (165, 550), pixel for pixel:
// inside it black but where the icon covers it, around it the panel and the
// backdrop as they are.
TEST_F(Gfx_draw_game, WeaponIconStandsOnABlackDisc)
{
    Mission m(gfx, 0);
    Canvas disc;
    clear_to_color(disc, makecol(255, 255, 255));
    // Reference disc drawn black on white, so in_disc() is exactly the set of pixels circlefill
    // fills.
    circlefill(disc, 165, 550, 20, makecol(0, 0, 0));
    auto in_disc = [&](int x, int y) { return getpixel(disc, x, y) == makecol(0, 0, 0); };
    BITMAP *panel_picture = main_picture(panel);
    // What the point would show without the disc and icon: the opaque panel, else the backdrop at
    // scroll 0 with background 15.
    auto beneath = [&](int x, int y) {
        return is_set(panel_picture, x - 10, y - 510) ? getpixel(panel_picture, x - 10, y - 510)
                                                      : backdrop(main_picture(15), 0, x, y);
    };
    // The edge must tell: pixels just inside and just outside it that would
    // not be black without the disc.
    int telling_inside = 0, telling_outside = 0;
    // A square slightly larger than the disc. An edge pixel has a neighbour on the other side of
    // the disc's border.
    for (int y = 526; y <= 574; y++)
        for (int x = 141; x <= 189; x++) {
            bool edge = in_disc(x, y) != in_disc(x + 1, y) || in_disc(x, y) != in_disc(x, y + 1) ||
                        in_disc(x, y) != in_disc(x - 1, y) || in_disc(x, y) != in_disc(x, y - 1);
            if (edge && beneath(x, y) != 0)
                (in_disc(x, y) ? telling_inside : telling_outside)++;
        }
    EXPECT_GT(telling_inside, 0);
    EXPECT_GT(telling_outside, 0);
    // The fresh player holds weapon 1, and each swap_weapons() moves to the next; the assertion
    // checks this. The icon is main picture weapon + 2, drawn at (163, 540).
    for (int weapon = 1; weapon <= 3; weapon++) {
        ASSERT_EQ(m.player.Weapon(), weapon);
        frame();
        BITMAP *icon = main_picture(weapon + 2);
        int disc_pixels = 0;
        for (int y = 525; y <= 575; y++)
            for (int x = 140; x <= 190; x++) {
                if (is_set(icon, x - 163, y - 540)) {
                    ASSERT_EQ(getpixel(buffer(), x, y), getpixel(icon, x - 163, y - 540)) << weapon;
                } else if (in_disc(x, y)) {
                    ASSERT_EQ(getpixel(buffer(), x, y), makecol(0, 0, 0)) << weapon << " at " << x << ", " << y;
                    disc_pixels++;
                } else {
                    ASSERT_EQ(getpixel(buffer(), x, y), beneath(x, y)) << weapon << " at " << x << ", " << y;
                }
            }
        // The disc covers about 1,257 pixels (radius 20). More than 900 must stay black beside the
        // icon.
        EXPECT_GT(disc_pixels, 900);
        m.player.swap_weapons();
    }
}

// The built base layer and panel have no mask pixel where it would show, so
// these run on a copy of main.dat whose base layer has a hole under a hole of
// the background and whose panel has a hole away from its own drawing.
class Gfx_holed_pictures : public Gfx_draw_game {
protected:
    // Screen rectangle of the panel's hole. In panel coordinates it is shifted by the panel's
    // place (10, 510).
    static constexpr Rect panel_hole{150, 510, 198, 526};

    static void SetUpTestSuite()
    {
        namespace fs = std::filesystem;
        // Allegro is started without a system driver, only to load, edit and write the pictures,
        // and is shut down before the fixture's own set-up.
        ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, atexit), 0);
        set_color_depth(16);
        char pattern[] = "/tmp/kel_holed_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        fs::create_directory(dir / "data");
        // Every other data file is copied unchanged next to the holed main.dat.
        for (const char *name : {"player.dat", "exp.dat", "music.dat", "QUARVEN.TTF", "tessarim.ttf"})
            fs::copy_file(fs::path(KEL_DATA_DIR) / name, dir / "data" / name);
        DATAFILE *real = load_datafile(KEL_DATA_DIR "/main.dat");
        ASSERT_NE(real, nullptr);
        std::vector<BITMAP *> pictures;
        // The first 18 objects of main.dat, in order, are rewritten into the copy.
        for (int i = 0; i < 18; i++)
            pictures.push_back(static_cast<BITMAP *>(real[i].dat));
        BITMAP *background = pictures[15], *base = pictures[base_layer];
        // In a checkerboard of 8×8 cells, the base layer gets the mask colour where the background
        // is masked. This leaves points where both are empty and points where the base still
        // shows.
        for (int y = 0; y < 600; y++)
            for (int x = 0; x < 800; x++)
                if (is_mask(background, x, y) && (x / 8 + y / 8) % 2 == 0)
                    putpixel(base, x, y, bitmap_mask_color(base));
        BITMAP *panel_picture = pictures[panel];
        // rectfill includes its far corner, hence x1 − 11 = (x1 − 1) − 10. For example, screen x
        // 150 to 197 becomes panel x 140 to 187.
        rectfill(panel_picture, panel_hole.x0 - 10, panel_hole.y0 - 510, panel_hole.x1 - 11, panel_hole.y1 - 511,
                 bitmap_mask_color(panel_picture));
        ASSERT_TRUE(write_picture_datafile((dir / "data" / "main.dat").c_str(), pictures));
        unload_datafile(real);
        allegro_exit();

        char home[4096];
        ASSERT_NE(getcwd(home, sizeof home), nullptr);
        // The fixture's set-up runs with the working directory at the copy, whose data/ holds the
        // holed main.dat. The old directory is restored afterwards.
        ASSERT_EQ(chdir(dir.c_str()), 0);
        Gfx_test::SetUpTestSuite();
        ASSERT_EQ(chdir(home), 0);
    }

    static void TearDownTestSuite()
    {
        Gfx_test::TearDownTestSuite();
        std::filesystem::remove_all(dir);
    }

    inline static std::filesystem::path dir;
};

TEST_F(Gfx_holed_pictures, WhereBothLayersHoldTheMaskColourTheBufferStaysBlack)
{
    Mission m(gfx, 0);
    BITMAP *background = main_picture(15), *base = main_picture(base_layer);
    for (int s : {0, 1, 599}) {
        frame(s);
        int black = 0, base_shown = 0;
        // Rows above 500, clear of the ship and the panel.
        for (int y = 0; y < 500; y++)
            for (int x = 0; x < 800; x++) {
                int row = y >= s ? y - s : y - s + 600;
                // Only points where the scrolled background is masked are checked. There the base
                // shows if it is set, else the cleared buffer's 0.
                if (is_set(background, x, row))
                    continue;
                if (is_set(base, x, y)) {
                    ASSERT_EQ(getpixel(buffer(), x, y), getpixel(base, x, y)) << s << ": " << x << ", " << y;
                    base_shown++;
                } else {
                    ASSERT_EQ(getpixel(buffer(), x, y), 0) << s << ": " << x << ", " << y;
                    black++;
                }
            }
        EXPECT_GT(black, 0);
        EXPECT_GT(base_shown, 0);
    }
}

TEST_F(Gfx_holed_pictures, ObjectsShowThroughTheHoleOfThePanel)
{
    Mission m(gfx, 0);
    BITMAP *boom = exp_picture(7);
    // The explosion's middle on the middle of the hole.
    int ex = (panel_hole.x0 + panel_hole.x1) / 2 - boom->w / 2, ey = (panel_hole.y0 + panel_hole.y1) / 2 - boom->h / 2;
    m.exps[0].start(ex, ey, 7);
    frame();
    int through = 0;
    for (int y = panel_hole.y0; y < panel_hole.y1; y++)
        for (int x = panel_hole.x0; x < panel_hole.x1; x++) {
            bool shown = is_set(boom, x - ex, y - ey);
            // Through the hole, explosion pixels show, and where the explosion is masked the
            // backdrop shows.
            int expected = shown ? getpixel(boom, x - ex, y - ey) : backdrop(main_picture(15), 0, x, y);
            ASSERT_EQ(getpixel(buffer(), x, y), expected) << x << ", " << y;
            through += shown;
        }
    EXPECT_GT(through, 0);
}

class Gfx_game_over : public Gfx_test {};

TEST_F(Gfx_game_over, TitleAndScoreLineCentredInWhiteOnBlack)
{
    struct Case {
        int score;
        const char *title;
        const char *score_line;
    };
    // The empty title checks that the score line is still drawn alone.
    const Case cases[] = {{125, "game over", "Score: 125"}, {0, "misson completed", "Score: 0"}, {-3, "", "Score: -3"}};
    for (const Case &c : cases) {
        Canvas expected;
        // The expected frame puts the title centred at (400, 240) and the score line at (400, 330)
        // on a fresh Canvas, in white at size 80.
        alfont_set_font_size(text_font, 80);
        alfont_textout_centre_ex(expected, text_font, c.title, 400, 240, makecol(255, 255, 255), -1);
        alfont_textout_centre_ex(expected, text_font, c.score_line, 400, 330, makecol(255, 255, 255), -1);
        clear_bitmap(buffer());
        gfx->draw_game_over(c.score, c.title);
        expect_same_bitmaps(expected, buffer(), 0, 0, 800, 600);
        EXPECT_EQ(alfont_get_font_height(gfx->Text_font()), 80);
    }
}

TEST_F(Gfx_test, DrawBufferShowsTheFrameAndLeavesABlackBuffer)
{
    Canvas shown;
    // screen is swapped for a canvas so that draw_buffer's output can be read. It is put back at
    // the end.
    BITMAP *before = screen;
    screen = shown;
    gfx->draw_game_over(42, "game over");
    Canvas frame;
    blit(buffer(), frame, 0, 0, 0, 0, 800, 600);
    // After the copy the buffer must be black, so a second draw_buffer with nothing drawn shows a
    // black screen.
    gfx->draw_buffer();
    expect_same_bitmaps(frame, shown, 0, 0, 800, 600);
    Canvas black;
    expect_same_bitmaps(black, buffer(), 0, 0, 800, 600);
    gfx->draw_buffer();
    expect_same_bitmaps(black, shown, 0, 0, 800, 600);
    screen = before;
}

// A Gfx made where bitmaps of the screen's size were drawn on and
// released just before, so that its own two bitmaps are likely to be given
// that memory: the menu's first frame stands on menu_background before any
// grid has been drawn into it, and the first frame on the back buffer.
// (Under AddressSanitizer a new block's first bytes come filled instead.)
class Gfx_made_on_used_memory : public Gfx_test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, atexit), 0);
        set_color_depth(16);
        // The first block this large is mapped afresh; after its release
        // blocks of its size come from the heap.
        destroy_bitmap(create_bitmap(800, 600));
        // Three screen-sized bitmaps, so that both of the Gfx's own bitmaps can land on used
        // memory.
        BITMAP *used[] = {create_bitmap(800, 600), create_bitmap(800, 600), create_bitmap(800, 600)};
        // Kept, so that the released blocks stay in the heap rather than
        // being handed back to the system.
        static BITMAP *fence = create_bitmap(200, 200);
        (void)fence;
        for (BITMAP *b : used) {
            // Filled white, so memory left over from them reads non-black if a new bitmap is not
            // cleared.
            clear_to_color(b, makecol(255, 255, 255));
            destroy_bitmap(b);
        }
        // Allegro is shut down and started again by the fixture, which builds the Gfx on that
        // released memory.
        allegro_exit();
        Gfx_test::SetUpTestSuite();
    }

    void SetUp() override {}  // the bitmaps as the constructor left them
};

TEST_F(Gfx_made_on_used_memory, BothBitmapsStartBlack)
{
    Canvas black;
    {
        SCOPED_TRACE("menu_background");
        // A fresh Canvas is compared as the black reference, and both bitmaps must match it over
        // the whole screen.
        expect_same_bitmaps(black, gfx->Menu_background(), 0, 0, 800, 600);
    }
    SCOPED_TRACE("buffer");
    expect_same_bitmaps(black, buffer(), 0, 0, 800, 600);
}

}  // namespace
