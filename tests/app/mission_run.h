// One call of Kel_app::start_game driven tick by tick, with what happened in
// each tick logged.
#pragma once

#include <allegro.h>

#include <functional>
#include <utility>
#include <vector>

#include "app_driver.h"

namespace kel_test {

struct Mission_parameters {
    int duration, weapons, enemies, types, mission;
};

constexpr Mission_parameters hiscore_mode = {0, 3, 14, 5, 0};

class Mission_run {
public:
    explicit Mission_run(Mission_parameters p) : parameters(p) {}

    // Called once the mission is set up (tick 0) and after every tick that
    // did not end it, with that tick's number; sets the keys of the next tick.
    std::function<void(int tick, Kel_mission &m)> step;
    // Called on every frame of the end-of-mission screen; holds Enter unless
    // replaced.
    std::function<void()> on_game_over = [] { hold_keys({KEY_ENTER}); };

    // Runs the mission with one tick due; returns its result.
    int play();

    Driver d;
    int ticks = 0;  // ticks run, the ending one included
    // By tick number (index 0 unused): what each tick did.
    std::vector<std::vector<int>> samples;
    std::vector<std::vector<int>> rates;
    std::vector<std::vector<std::pair<int, int>>> volumes;

    int samples_in(int tick, int sample) const;

private:
    void log_tick();

    Mission_parameters parameters;
    size_t seen_samples = 0, seen_rates = 0, seen_volumes = 0;
};

}  // namespace kel_test
