// How the run starts and the ways it ends: the entry point seeds the
// generator, the application starts the 60-a-second tick before it loads, and
// Escape in the intro or the main menu and "quit game" save the career file
// and exit with status 0. Each runs in a forked child that builds its own
// application; this process never starts Allegro.
#include <gtest/gtest.h>

#include <allegro.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "allegro_calls.h"
#include "app_driver.h"
#include "kel_gfx.h"

// The game's main function, renamed for the test.
int kel_entry_main();

using namespace kel_test;

namespace {

// The child notes the tunes it starts here, for the parent to read.
const char tune_log[] = "tunes.log";

void log_tune(int tune)
{
    if (FILE *f = fopen(tune_log, "a")) {
        fprintf(f, "%d ", tune);
        fclose(f);
    }
}

std::string tunes()
{
    std::ifstream f(tune_log);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class Ending : public testing::Test {
protected:
    void SetUp() override
    {
        enter_private_dir();
        remove_career();
        std::remove(tune_log);
    }
};

// In the child: the menu from the start, with the intro's first tick seeing
// the given keys; on_wait decides which keys a wait for release lets go.
void run_game(std::initializer_list<int> keys, std::function<void()> on_wait, std::function<void(int)> menu_tick)
{
    app();
    Driver d;
    gfx_midi_observer = log_tune;
    int frames = 0;
    d.on_frame = [&](Kel_screen screen) {
        if (screen == Kel_screen::menu && menu_tick)
            menu_tick(++frames);
    };
    if (on_wait)
        d.on_wait = on_wait;
    hold_keys(keys);
    speed_counter = 1;
    app().menu();
}

TEST_F(Ending, EscapeInTheIntroSavesAndExits)
{
    write_career("+5\n0007 x");
    EXPECT_EXIT(run_game({KEY_ESC}, {}, {}), testing::ExitedWithCode(0), "");
    EXPECT_EQ(career_bytes(), "5\n7\n0\n0\n0\n0\n0");
    EXPECT_EQ(tunes(), "5 ");
}

// Enter is tested first: the intro waits for it and returns, and the menu's
// first tick, the intro's last, quits on the Escape still held.
TEST_F(Ending, EnterWithEscapeInTheIntroQuitsFromTheMenu)
{
    EXPECT_EXIT(run_game({KEY_ENTER, KEY_ESC}, [] { key[KEY_ENTER] = 0; }, {}), testing::ExitedWithCode(0), "");
    EXPECT_EQ(career_bytes(), "0\n0\n0\n0\n0\n0\n0") << "saved though nothing changed";
    EXPECT_EQ(tunes(), "5 2 ");
}

TEST_F(Ending, EscapeInTheMenuSavesAndExits)
{
    write_career("1 2 3 4 5 6 2");
    EXPECT_EXIT(
        run_game({KEY_ENTER}, {},
                 [](int n) { hold_keys(n == 3 ? std::initializer_list<int>{KEY_ESC} : std::initializer_list<int>{}); }),
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(career_bytes(), "1\n2\n3\n4\n5\n6\n2");
    EXPECT_EQ(tunes(), "5 2 ");
}

TEST_F(Ending, QuitGameSavesAndExits)
{
    const int script[] = {KEY_DOWN, 0, KEY_DOWN, 0, KEY_DOWN, 0, KEY_ENTER};
    EXPECT_EXIT(run_game({KEY_ENTER}, {},
                         [&](int n) {
                             release_all_keys();
                             if (n <= 7 && script[n - 1])
                                 key[script[n - 1]] = 1;
                             if (n > 7)
                                 exit(3);  // "quit game" did not quit
                         }),
                testing::ExitedWithCode(0), "");
    EXPECT_EQ(career_bytes(), "0\n0\n0\n0\n0\n0\n0");
    EXPECT_EQ(tunes(), "5 2 ") << "quitting starts no tune";
}

// The generator is seeded from the clock before the application starts
// Allegro.
TEST(Start_up, TheEntrySeedsTheGeneratorWithTheClockFirst)
{
    EXPECT_EXIT(
        {
            calls::fixed_time = 1234567;
            calls::on_call = [](const calls::Call &c) {
                if (c.name != "install_allegro")
                    return;
                std::string seen = "calls:";
                for (const std::string &call : calls::describe(calls::noted()))
                    seen += " " + call;
                fprintf(stderr, "%s.\n", seen.c_str());
                _exit(0);
            };
            alarm(60);  // should the game run on instead
            calls::start_noting();
            kel_entry_main();
        },
        testing::ExitedWithCode(0), "calls: time\\(0\\) srand\\(1234567\\) install_allegro\\(0\\)\\.");
}

// The application with no timer running: the one it installs is only noted,
// and every data file it loads takes as long as the given ticks.
Kel_app *app_loading_in(int ticks_per_file)
{
    enter_private_dir();
    calls::timer_held = true;
    calls::on_call = [ticks_per_file](const calls::Call &c) {
        if (c.name == "load_datafile" && calls::installed_timer)
            for (int i = 0; i < ticks_per_file; ++i)
                calls::installed_timer();
    };
    calls::start_noting();
    Kel_app *a = new Kel_app;
    calls::stop_noting();
    calls::on_call = nullptr;
    return a;
}

TEST(Start_up, TheApplicationStartsSixtyTicksASecond)
{
    EXPECT_EXIT(
        {
            app_loading_in(0);
            std::string seen = "timers:";
            for (const calls::Call &c : calls::noted("install_int_ex"))
                seen += " " + calls::describe(c) +
                        (c.object == reinterpret_cast<const void *>(increment_speed_counter) ? " the tick" : "");
            fprintf(stderr, "%s.\n", seen.c_str());
            exit(0);
        },
        testing::ExitedWithCode(0), "timers: install_int_ex\\(19886\\) the tick\\.");
}

// Ticks that fall due while the data loads are run by the intro before its
// first frame: 300 of them leave 1001 frames of its 1300 ticks.
TEST(Start_up, TicksDueAfterLoadingAreTheIntrosFirst)
{
    EXPECT_EXIT(
        {
            Kel_app *a = app_loading_in(75);
            fprintf(stderr, "due %d\n", speed_counter.load());
            Driver d;
            int intro_frames = 0;
            d.on_frame = [&](Kel_screen screen) {
                if (screen == Kel_screen::intro)
                    ++intro_frames;
                if (screen == Kel_screen::menu) {
                    fprintf(stderr, "intro frames %d\n", intro_frames);
                    exit(0);
                }
            };
            a->menu();
        },
        testing::ExitedWithCode(0), "due 300\nintro frames 1001\n");
}

// Started with no display, the game says so and stops instead of crashing in
// the keyboard driver.
TEST(Start_up, WithoutADisplayExitsWithAMessage)
{
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            new Kel_app;
        },
        testing::ExitedWithCode(1), "Could not start Allegro");
}

}  // namespace
