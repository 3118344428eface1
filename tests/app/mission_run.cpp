/*
 * Drives one Kel_app::start_game call: step runs once the mission is set up and after each mission
 * frame, which first logs its tick, while end-screen frames go to on_game_over. The ending tick
 * draws no frame, so play logs it after start_game returns.
 */
#include "mission_run.h"

#include <algorithm>

namespace kel_test {

namespace {

// Copies the entries added since offset seen and moves seen to the end, so each call returns only
// the new ones.
template <typename T>
std::vector<T> since(const std::vector<T> &all, size_t &seen)
{
    std::vector<T> fresh(all.begin() + static_cast<long>(seen), all.end());
    seen = all.size();
    return fresh;
}

}  // namespace

int Mission_run::play()
{
    app();
    samples.assign(1, {});
    rates.assign(1, {});
    volumes.assign(1, {});
    d.on_mission = [this](Kel_mission &m) {
        if (step)
            step(0, m);
    };
    d.on_frame = [this](Kel_screen screen) {
        if (screen == Kel_screen::mission_over) {
            on_game_over();
            return;
        }
        log_tick();
        if (step)
            step(ticks, *d.mission);
    };
    speed_counter = 1;
    const int result = app().start_game(parameters.duration, parameters.weapons, parameters.enemies, parameters.types,
                                        parameters.mission);
    log_tick();
    release_all_keys();
    return result;
}

void Mission_run::log_tick()
{
    ++ticks;
    samples.push_back(since(d.samples, seen_samples));
    rates.push_back(since(d.rates, seen_rates));
    volumes.push_back(since(d.volumes, seen_volumes));
}

int Mission_run::samples_in(int tick, int sample) const
{
    const std::vector<int> &s = samples.at(tick);
    return static_cast<int>(std::count(s.begin(), s.end(), sample));
}

}  // namespace kel_test
