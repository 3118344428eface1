// The intro, the main menu and the briefing, driven tick by tick through
// Kel_app::menu, with the career updates and saves they make.
#include <gtest/gtest.h>

#include <allegro.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/inotify.h>
#include <unistd.h>

#include "app_driver.h"

using namespace kel_test;

namespace {

constexpr int intro_tune = 5;
constexpr int menu_tune = 2;
constexpr int mission_tune = 0;
constexpr int mission_over_tune = 4;
constexpr int grid_draws = 768;  // one rand() draw per glyph of the grid

// Counts the saves of data/kel.dat: each one creates a file and renames it
// over kel.dat. (The creations keep the kernel from merging two renames in a
// row into one event.)
class Save_counter {
public:
    Save_counter() : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        inotify_add_watch(fd, "data", IN_CREATE | IN_MOVED_TO);
    }
    ~Save_counter() { close(fd); }

    int count()
    {
        alignas(inotify_event) char buffer[4096];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) {
            for (char *p = buffer; p < buffer + n;) {
                auto *event = reinterpret_cast<inotify_event *>(p);
                if ((event->mask & IN_MOVED_TO) && event->len && std::string(event->name) == "kel.dat")
                    ++saves;
                p += sizeof(inotify_event) + event->len;
            }
        }
        return saves;
    }

private:
    int fd;
    int saves = 0;
};

using Keys = std::initializer_list<int>;
using Script = std::vector<std::vector<int>>;

// Each arrow pressed for one tick and released for the next.
Script taps(std::initializer_list<int> arrows)
{
    Script s;
    for (int k : arrows) {
        s.push_back({k});
        s.push_back({});
    }
    return s;
}

Script operator+(Script a, const Script &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void hold(const std::vector<int> &keys)
{
    release_all_keys();
    for (int k : keys)
        key[k] = 1;
}

// Kel_app::end exits with status 0, which would read as a pass: a run that
// quits while a test plays the menu fails instead.
bool playing = false;

void quit_while_playing()
{
    if (!playing)
        return;
    fprintf(stderr, "the game quit while the test played the menu\n");
    _exit(1);
}

class Menu : public testing::Test {
protected:
    void SetUp() override
    {
        static const bool guarded = atexit(quit_while_playing) == 0;
        (void)guarded;
        app();
        release_all_keys();
        speed_counter = 0;
        remove_career();
        saves.emplace();
        d.on_frame = [this](Kel_screen screen) {
            switch (screen) {
            case Kel_screen::menu:
                ++menu_frames;
                on_menu_frame(menu_frames);
                break;
            case Kel_screen::briefing:
                ++briefing_frames;
                on_briefing();
                break;
            case Kel_screen::mission: on_mission_frame(*d.mission); break;
            case Kel_screen::mission_over: on_end_screen(); break;
            case Kel_screen::intro: break;
            }
        };
        d.on_mission = [this](Kel_mission &m) {
            missions.push_back({m.duration, m.weapons, m.enemy_count, m.types, m.mission});
            on_mission_start(m);
        };
    }

    // Runs the menu from a career file with the intro skipped in its first
    // tick: script[i] is held in menu tick i + 2, and after_tick(n) runs
    // after the menu frame that follows tick n; the run ends after the last.
    void play(const std::string &career, const Script &script, std::function<void(int)> after_tick = {})
    {
        on_menu_frame = [=](int n) {
            if (after_tick)
                after_tick(n);
            if (n > static_cast<int>(script.size()))
                throw Leave_menu();
            hold(script[n - 1]);
        };
        menu_frames = 0;
        briefing_frames = 0;
        write_career(career);
        playing = true;
        run_menu();
        playing = false;
    }

    const Kel_menu &state() const { return *d.menu; }

    Driver d;
    std::optional<Save_counter> saves;
    int menu_frames = 0;
    int briefing_frames = 0;
    std::vector<std::vector<int>> missions;  // the parameters of every mission started
    std::function<void(int)> on_menu_frame;
    std::function<void()> on_briefing = [] { hold_keys({KEY_ENTER}); };
    std::function<void(Kel_mission &)> on_mission_start = [](Kel_mission &) {};
    std::function<void(Kel_mission &)> on_mission_frame = [](Kel_mission &) { hold_keys({KEY_ESC}); };
    std::function<void()> on_end_screen = [] { hold_keys({KEY_ENTER}); };
};

const std::string all_completed = "0 0 0 0 0 0 5";

struct Row {
    std::vector<int> keys;
    int item, mission;  // after the tick
};

TEST_F(Menu, ArrowLatchBothArrowsAndBounds)
{
    const std::vector<Row> rows = {
        {{KEY_DOWN}, 1, 0},
        {{KEY_DOWN}, 1, 0},          // held: acts once
        {{KEY_DOWN, KEY_UP}, 1, 0},  // pressed while one that acted is held
        {{}, 1, 0},
        {{KEY_RIGHT}, 1, 1},
        {{KEY_RIGHT, KEY_LEFT}, 1, 1},
        {{}, 1, 1},
        {{KEY_UP, KEY_DOWN}, 0, 1},  // together: only Up
        {{}, 0, 1},
        {{KEY_DOWN}, 1, 1},
        {{}, 1, 1},
        {{KEY_LEFT, KEY_RIGHT}, 1, 0},  // together: only Left
        {{}, 1, 0},
        {{KEY_LEFT}, 1, 0},  // the first mission is the bound
        {{}, 1, 0},
        {{KEY_UP}, 0, 0},
        {{}, 0, 0},
        {{KEY_UP}, 0, 0},  // the first item is the bound
        {{}, 0, 0},
        {{KEY_LEFT}, 0, 0},  // not on "select mission": nothing, and no latch
        {{KEY_LEFT, KEY_DOWN}, 1, 0},
        {{}, 1, 0},
        {{KEY_DOWN}, 2, 0},
        {{}, 2, 0},
        {{KEY_RIGHT}, 2, 0},
        {{KEY_RIGHT, KEY_DOWN}, 3, 0},
        {{}, 3, 0},
        {{KEY_DOWN}, 3, 0},  // the last item is the bound
    };
    Script script;
    for (const Row &r : rows)
        script.push_back(r.keys);
    play(all_completed, script, [&](int n) {
        if (n >= 2) {
            EXPECT_EQ(state().item, rows[n - 2].item) << "after tick " << n;
            EXPECT_EQ(state().mission, rows[n - 2].mission) << "after tick " << n;
        }
    });
    EXPECT_EQ(menu_frames, static_cast<int>(rows.size()) + 1);
}

TEST_F(Menu, MissionsSelectableUpToTheFirstNotCompleted)
{
    struct Case {
        int completed, last;
    };
    for (Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{4, 4}, Case{5, 4}, Case{9, 4}, Case{-1, 0}}) {
        SCOPED_TRACE(c.completed);
        menu_frames = 0;
        const Script script = taps({KEY_DOWN, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT});
        play("0 0 0 0 0 0 " + std::to_string(c.completed), script, [&](int n) {
            if (n == static_cast<int>(script.size()) + 1) {
                EXPECT_EQ(state().mission, c.last);
            }
        });
        EXPECT_EQ(app().Missions_completed(), c.completed);
    }
}

struct Enter_case {
    const char *name;
    Script before;
    std::vector<int> with_enter;  // arrows held with Enter
    int item, mission;            // after the Enter tick
    bool briefing;
};

TEST_F(Menu, EnterActsOnTheSelectionAsTheArrowsOfItsTickLeftIt)
{
    const Enter_case cases[] = {
        {"career info", {}, {}, 0, 0, false},
        {"down on career info", {}, {KEY_DOWN}, 1, 0, true},
        {"up on career info", {}, {KEY_UP}, 0, 0, false},
        {"down on quit game", taps({KEY_DOWN, KEY_DOWN, KEY_DOWN}), {KEY_DOWN}, 3, 0, false},
        {"left on the first mission", taps({KEY_DOWN}), {KEY_LEFT}, 1, 0, false},
        {"right on the last mission",
         taps({KEY_DOWN, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT}),
         {KEY_RIGHT},
         1,
         4,
         false},
        {"right to the next mission", taps({KEY_DOWN}), {KEY_RIGHT}, 1, 1, true},
    };
    on_briefing = [] { hold_keys({KEY_ESC}); };
    for (const Enter_case &c : cases) {
        SCOPED_TRACE(c.name);
        briefing_frames = 0;
        d.tunes.clear();
        std::vector<int> enter = c.with_enter;
        enter.push_back(KEY_ENTER);
        const Script script = c.before + Script{enter};
        int item = -1, mission = -1;
        play(all_completed, script, [&](int n) {
            if (n == static_cast<int>(script.size()) + 1) {
                item = state().item;
                mission = state().mission;
            }
        });
        EXPECT_EQ(item, c.item);
        EXPECT_EQ(mission, c.mission);
        EXPECT_EQ(briefing_frames > 0, c.briefing);
        EXPECT_TRUE(missions.empty());
        EXPECT_EQ(d.tunes.back(), menu_tune) << "the menu tune starts again after every Enter";
        EXPECT_EQ(std::count(d.tunes.begin(), d.tunes.end(), menu_tune), 2);
    }
}

// Enter in a briefing starts its mission with the row of that mission.
TEST_F(Menu, EachMissionStartsWithItsParameters)
{
    const Script enter = {{KEY_ENTER}, {}};
    Script script = taps({KEY_DOWN}) + enter;
    for (int mission = 1; mission < 5; ++mission)
        script = script + taps({KEY_RIGHT}) + enter;
    script = script + taps({KEY_DOWN}) + enter;
    play(all_completed, script);
    const std::vector<std::vector<int>> expected = {
        {3000, 1, 20, 1, 0}, {4000, 2, 8, 2, 1},  {4000, 2, 10, 3, 2},
        {5000, 3, 12, 4, 3}, {6000, 3, 14, 5, 4}, {0, 3, 14, 5, 0},  // the hiscore mode, no briefing
    };
    EXPECT_EQ(missions, expected);
    EXPECT_EQ(saves->count(), 0) << "abandoned missions change nothing";
}

enum class Ending { duration, health, escape };

struct Career_case {
    const char *name;
    const char *career;
    Script to_item;  // then Enter
    int score;
    Ending ending;
    const char *saved;  // the career file afterwards
    int saves;
    int end_screens;  // "game over" and "misson completed"
};

const Script mission_0 = taps({KEY_DOWN});
const Script mission_1 = taps({KEY_DOWN, KEY_RIGHT});
const Script hiscore = taps({KEY_DOWN, KEY_DOWN});

TEST_F(Menu, MissionResultsGoIntoTheCareer)
{
    const Career_case cases[] = {
        {"first completion with a best, saved together", "0 0 0 0 0 0 0", mission_0, 50, Ending::duration,
         "0\n50\n0\n0\n0\n0\n1", 1, 1},
        {"a better best of a completed mission", "0 10 0 0 0 0 3", mission_0, 50, Ending::duration,
         "0\n50\n0\n0\n0\n0\n3", 1, 1},
        {"first completion below the best", "0 0 100 0 0 0 1", mission_1, 50, Ending::duration, "0\n0\n100\n0\n0\n0\n2",
         1, 1},
        {"duration without a score", "0 0 0 0 0 0 0", mission_0, 0, Ending::duration, "0 0 0 0 0 0 0", 0, 0},
        {"health out", "0 0 0 0 0 0 0", mission_0, 30, Ending::health, "0 0 0 0 0 0 0", 0, 1},
        {"abandoned", "0 0 0 0 0 0 0", mission_0, 30, Ending::escape, "0 0 0 0 0 0 0", 0, 0},
        {"abandoned below a negative best", "0 -5 0 0 0 0 0", mission_0, 30, Ending::escape, "0\n-1\n0\n0\n0\n0\n0", 1,
         0},
        {"a result equal to the best", "0 50 0 0 0 0 3", mission_0, 50, Ending::duration, "0 50 0 0 0 0 3", 0, 1},
        {"a negative count of completions is never raised", "0 0 0 0 0 0 -1", mission_0, 50, Ending::duration,
         "0\n50\n0\n0\n0\n0\n-1", 1, 1},
        {"hiscore mode best", "10 0 0 0 0 0 0", hiscore, 77, Ending::health, "77\n0\n0\n0\n0\n0\n0", 1, 1},
        {"hiscore mode equal to the best", "77 0 0 0 0 0 0", hiscore, 77, Ending::health, "77 0 0 0 0 0 0", 0, 1},
        {"hiscore mode below the best", "80 0 0 0 0 0 0", hiscore, 77, Ending::health, "80 0 0 0 0 0 0", 0, 1},
        {"hiscore mode abandoned", "0 0 0 0 0 0 0", hiscore, 77, Ending::escape, "0 0 0 0 0 0 0", 0, 0},
        {"hiscore mode abandoned below a negative best", "-3 0 0 0 0 0 0", hiscore, 77, Ending::escape,
         "-1\n0\n0\n0\n0\n0\n0", 1, 0},
    };
    for (const Career_case &c : cases) {
        SCOPED_TRACE(c.name);
        saves->count();
        const int saves_before = saves->count();
        d.tunes.clear();
        std::string bytes_at_end_screen;
        on_mission_start = [&](Kel_mission &m) {
            m.player.update_score(c.score);
            if (c.ending == Ending::health)
                m.player.update_health(-100);
            else
                m.player.update_health(1000000);  // lives through the whole mission
        };
        on_mission_frame = [&](Kel_mission &m) {
            if (c.ending == Ending::escape)
                hold_keys({KEY_ESC});
            else
                speed_counter = m.duration - m.tick;  // the rest of the mission at once
        };
        on_end_screen = [&] {
            bytes_at_end_screen = career_bytes();
            const char *title = c.ending == Ending::health ? "game over" : "misson completed";
            EXPECT_TRUE(screen_shows_end_screen(c.score, title)) << title;
            hold_keys({KEY_ENTER});
        };
        play(c.career, c.to_item + Script{{KEY_ENTER}, {}});
        const int end_screens = static_cast<int>(std::count(d.tunes.begin(), d.tunes.end(), mission_over_tune));
        EXPECT_EQ(career_bytes(), c.saved);
        EXPECT_EQ(saves->count() - saves_before, c.saves);
        EXPECT_EQ(end_screens, c.end_screens);
        EXPECT_EQ(d.tunes.back(), menu_tune);
        if (c.end_screens > 0) {
            EXPECT_EQ(bytes_at_end_screen, c.saved) << "saved before the end screen shows";
        }
    }
}

// While the end-of-mission screen shows, ticks pile up; the menu runs them
// all, renewing the grid every tenth, before it draws again.
TEST_F(Menu, TicksThatPiledUpRunInABurst)
{
    on_mission_start = [](Kel_mission &m) { m.player.update_health(-100); };
    int end_frames = 0;
    int countdown = 0;
    const unsigned seed = 77;
    on_end_screen = [&] {
        if (++end_frames == 25) {
            countdown = state().grid_countdown;
            srand(seed);
            hold_keys({KEY_ENTER});
        }
    };
    int burst_ticks = 0;
    play("0 0 0 0 0 0 0", hiscore + Script{{KEY_ENTER}}, [&](int n) {
        if (n == static_cast<int>(hiscore.size()) + 2) {
            EXPECT_EQ(speed_counter, 0);
            burst_ticks = 1 + 25;  // the menu tick that opened the mission, and one per frame shown
            const int renewals = countdown < burst_ticks ? (burst_ticks - 1 - countdown) / 10 + 1 : 0;
            EXPECT_EQ(draws_since(seed, 10 * grid_draws), renewals * grid_draws);
        }
    });
    EXPECT_EQ(d.frames.back(), Kel_screen::menu);
    EXPECT_EQ(d.frames[d.frames.size() - 2], Kel_screen::mission_over) << "no menu frame in the burst";
    EXPECT_GT(burst_ticks, 0);
}

TEST_F(Menu, TheGridIsRenewedInTheFirstTickAndEveryTenthAfter)
{
    const unsigned seed = 4;
    const Script idle(24);
    srand(seed);
    play(all_completed, idle, [&](int n) {
        EXPECT_EQ(draws_since(seed, 2 * grid_draws), n % 10 == 1 ? grid_draws : 0) << "tick " << n;
        srand(seed);
    });
    EXPECT_EQ(menu_frames, 25);
}

TEST_F(Menu, SkippingTheIntroLeavesItsTickToTheMenu)
{
    const unsigned seed = 3;
    srand(seed);
    play("", {}, [&](int n) {
        EXPECT_EQ(n, 1);
        EXPECT_EQ(draws_since(seed, 2 * grid_draws), grid_draws) << "one menu tick, the grid painted";
    });
    EXPECT_EQ(d.count_frames(Kel_screen::intro), 0);
    EXPECT_EQ(d.tunes, (std::vector<int>{intro_tune, menu_tune}));
}

TEST_F(Menu, TheIntroRunsThirteenHundredTicks)
{
    struct Case {
        int due_at_start, per_frame, frames;
    };
    // The last frame shows a tick count of 1300 or more.
    for (Case c : {Case{1, 1, 1300}, Case{300, 1, 1001}, Case{1, 10, 131}}) {
        SCOPED_TRACE(c.due_at_start);
        d.frames.clear();
        d.tunes.clear();
        d.ticks_per_frame = c.per_frame;
        on_menu_frame = [](int) { throw Leave_menu(); };
        speed_counter = c.due_at_start;
        try {
            app().menu();
        } catch (const Leave_menu &) {
        }
        EXPECT_EQ(d.count_frames(Kel_screen::intro), c.frames);
        EXPECT_EQ(d.tunes, (std::vector<int>{intro_tune, menu_tune}));
    }
}

TEST_F(Menu, BriefingEscapeGoesBackAndEnterWinsOverEscape)
{
    int briefing = 0;
    on_briefing = [&] {
        ++briefing;
        hold_keys(briefing == 1 ? Keys{KEY_ESC} : Keys{KEY_ESC, KEY_ENTER});
    };
    play(all_completed, mission_0 + Script{{KEY_ENTER}, {}, {KEY_ENTER}, {}});
    EXPECT_EQ(missions.size(), 1u) << "the second briefing starts its mission";
    EXPECT_EQ(d.tunes, (std::vector<int>{intro_tune, menu_tune, menu_tune, mission_tune, menu_tune}));
}

// Escape held as the briefing opens: its first tick paints the grid before
// it sees the key, and no briefing frame is drawn.
TEST_F(Menu, BriefingEscapeInItsFirstTickComesAfterTheGrid)
{
    const unsigned seed = 10;
    int menu_countdown = -1;
    int waits = 0;
    play(all_completed, mission_0 + Script{{KEY_ENTER}, {}}, [&](int n) {
        if (n == static_cast<int>(mission_0.size()) + 1) {
            menu_countdown = state().grid_countdown;
            srand(seed);
            d.on_wait = [&] {
                hold_keys(++waits == 1 ? Keys{KEY_ESC} : Keys{});  // Enter let go, Escape down
            };
        }
        if (n == static_cast<int>(mission_0.size()) + 2) {
            const int menu_grid = menu_countdown == 0 ? grid_draws : 0;
            EXPECT_EQ(draws_since(seed, 3 * grid_draws), grid_draws + menu_grid);
        }
    });
    EXPECT_EQ(briefing_frames, 0);
    EXPECT_EQ(waits, 2);
    EXPECT_TRUE(missions.empty());
}

// Each briefing paints the grid in its first tick and every tenth after,
// with its own countdown; the menu's countdown goes on from where it stood.
TEST_F(Menu, BriefingPaintsItsOwnGrid)
{
    const unsigned seed = 9;
    int menu_countdown = -1;
    on_briefing = [&] {
        EXPECT_EQ(draws_since(seed, 2 * grid_draws), briefing_frames % 10 == 1 ? grid_draws : 0)
            << "briefing tick " << briefing_frames;
        srand(seed);
        if (briefing_frames == 12)
            hold_keys({KEY_ESC});
    };
    const Script script = mission_0 + Script{{KEY_ENTER}, {}};
    play(all_completed, script, [&](int n) {
        if (n == static_cast<int>(mission_0.size()) + 1) {
            menu_countdown = state().grid_countdown;
            srand(seed);
        }
        if (n == static_cast<int>(mission_0.size()) + 2) {
            EXPECT_EQ(state().grid_countdown, menu_countdown == 0 ? 9 : menu_countdown - 1);
        }
    });
    EXPECT_EQ(briefing_frames, 12);
}

}  // namespace
