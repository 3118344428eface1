// The ways the run ends: Escape in the intro or the main menu and "quit game"
// save the career file and exit with status 0. Each runs in a forked child
// that builds its own application; this process never starts Allegro.
#include <gtest/gtest.h>

#include <allegro.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "app_driver.h"
#include "kel_gfx.h"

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
    EXPECT_EXIT(run_game({KEY_ENTER, KEY_ESC}, [] { key[KEY_ENTER] = 0; }, {}),
                testing::ExitedWithCode(0), "");
    EXPECT_EQ(career_bytes(), "0\n0\n0\n0\n0\n0\n0") << "saved though nothing changed";
    EXPECT_EQ(tunes(), "5 2 ");
}

TEST_F(Ending, EscapeInTheMenuSavesAndExits)
{
    write_career("1 2 3 4 5 6 2");
    EXPECT_EXIT(run_game({KEY_ENTER}, {}, [](int n) { hold_keys(n == 3 ? std::initializer_list<int>{KEY_ESC}
                                                                  : std::initializer_list<int>{}); }),
                testing::ExitedWithCode(0), "");
    EXPECT_EQ(career_bytes(), "1\n2\n3\n4\n5\n6\n2");
    EXPECT_EQ(tunes(), "5 2 ");
}

TEST_F(Ending, QuitGameSavesAndExits)
{
    const int script[] = {KEY_DOWN, 0, KEY_DOWN, 0, KEY_DOWN, 0, KEY_ENTER};
    EXPECT_EXIT(run_game({KEY_ENTER}, {}, [&](int n) {
        release_all_keys();
        if (n <= 7 && script[n - 1])
            key[script[n - 1]] = 1;
        if (n > 7)
            exit(3);  // "quit game" did not quit
    }), testing::ExitedWithCode(0), "");
    EXPECT_EQ(career_bytes(), "0\n0\n0\n0\n0\n0\n0");
    EXPECT_EQ(tunes(), "5 2 ") << "quitting starts no tune";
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
