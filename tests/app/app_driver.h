// Drives the game's screen loops from a test, tick by tick, with no timer.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "kel_game.h"

namespace kel_test {

// Moves the process into a private working directory whose data/ links to the
// built data files, so that the career file it writes is its own. Idempotent.
void enter_private_dir();

// The one application of the process, built on first use (after
// enter_private_dir) with its timer installation routed to the driver's hook,
// so no timer ever runs.
Kel_app &app();

// The bytes of data/kel.dat, or "<none>" when there is no such file.
std::string career_bytes();
void write_career(const std::string &bytes);
void remove_career();

// Sets the key state: every key up but the given ones.
void hold_keys(std::initializer_list<int> keys);
void release_all_keys();

// The values rand() gives after srand(seed); leaves the generator seeded
// with seed and unused.
std::vector<int> rand_sequence(unsigned seed, int n);

// How many rand() draws were made since srand(seed), judged by the next value,
// which this consumes. -1 when it is not among the first n.
int draws_since(unsigned seed, int n);

// Installs the hooks for its lifetime and records what the loops did.
// After every frame shown it calls on_frame and then makes ticks_per_frame
// more ticks due; on every spin of a wait for release it calls on_wait, which
// by default lets every key go.
class Driver {
public:
    Driver();
    ~Driver();
    Driver(const Driver &) = delete;
    Driver &operator=(const Driver &) = delete;

    std::function<void(Kel_screen)> on_frame;
    std::function<void()> on_wait = [] { release_all_keys(); };
    std::function<void(Kel_mission &)> on_mission;
    std::function<void()> on_save;  // as each save of the career file begins
    int ticks_per_frame = 1;

    Kel_mission *mission = nullptr;  // the running mission, once set up
    const Kel_menu *menu = nullptr;  // the main menu's state, once set up

    std::vector<Kel_screen> frames;            // every frame shown, in order
    std::vector<int> rates;                    // timer periods installed, in order
    std::vector<std::pair<int, int>> volumes;  // set_volume calls, in order
    std::vector<int> tunes;                    // Gfx::midi calls
    std::vector<int> samples;                  // Gfx::digi calls
    int waits = 0;                             // spins of waits for release

    int count_frames(Kel_screen screen) const;
    int count_samples(int sample) const;
};

// What the last frame put on the screen, compared with the pictures of the
// built data drawn by the test itself. Needs the application.
// The end-of-mission screen: the title and "Score: " with the score.
bool screen_shows_end_screen(int score, const std::string &title);
// The rows 0 to rows - 1 of a play field whose background is main.dat
// object `picture`, at the scroll position, with nothing drawn over them.
bool screen_shows_background(int picture, int scroll, int rows);

// Thrown by a test's step to leave Kel_app::menu, which never returns.
struct Leave_menu {};

// Runs the main menu with Enter held for the intro's first tick, so that the
// intro is skipped at once; returns when a step throws Leave_menu. Needs a
// Driver.
void run_menu();

}  // namespace kel_test
