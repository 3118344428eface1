// libFuzzer target for the data-file check: any input must end as a load
// that passes the object checks or as a refusal, never as a crash.
//
// With KEL_FUZZ_PLAY=1 (under an X server, for the timer) an input that
// passes as a music file is also played as the game plays it: each tune
// through DIGMID and each sample through a real digital driver, ALSA's
// null device. KEL_FUZZ_CONFIG names the allegro.cfg that points DIGMID at
// its patches.

#include "kel_data_layout.h"
#include "kel_datafile_check.h"

#include <allegro.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string input_path;
bool play = false;
long inputs = 0, played = 0;

void report()
{
    std::fprintf(stderr, "data-file fuzz: %ld inputs, %ld played as music\n", inputs, played);
}

const std::vector<int> *const layouts[] = {&main_kinds, &player_kinds, &exp_kinds, &music_kinds};

void start_players()
{
    if (install_allegro(SYSTEM_AUTODETECT, &errno, atexit) != 0 || install_timer() != 0)
        abort();
    if (const char *config = getenv("KEL_FUZZ_CONFIG"))
        set_config_file(config);
    const char device[] = "[sound]\nalsa_device = null\n";
    override_config_data(device, sizeof device - 1);
    if (install_sound(DIGI_AUTODETECT, MIDI_AUTODETECT, nullptr) != 0 || !digi_driver || digi_driver->id == DIGI_NONE)
        abort();
}

// Each tune and sample once, with time for the players to run on them.
void play_music(DATAFILE *music)
{
    for (int tune : music_file::tunes) {
        play_midi(static_cast<MIDI *>(music[tune].dat), TRUE);
        rest(25);
    }
    stop_midi();
    for (int sample : music_file::samples)
        play_sample(static_cast<SAMPLE *>(music[sample].dat), 200, 128, 1000, 0);
    rest(10);
    for (int sample : music_file::samples)
        stop_sample(static_cast<SAMPLE *>(music[sample].dat));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char *mode = getenv("KEL_FUZZ_PLAY");
    play = mode && std::string(mode) == "1";
    if (play)
        start_players();
    else
        install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(16);
    atexit(report);
    const char *dir = getenv("TMPDIR");
    input_path = std::string(dir && *dir ? dir : "/tmp") + "/kel_fuzz_" + std::to_string(getpid()) + ".dat";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    inputs++;
    FILE *f = fopen(input_path.c_str(), "wb");
    if (!f)
        abort();
    fwrite(data, 1, size, f);
    fclose(f);
    DATAFILE *dat = load_checked_datafile(input_path.c_str(), {});
    if (dat) {
        for (const std::vector<int> *kinds : layouts)
            datafile_objects_ok(dat, *kinds);
        if (play && datafile_objects_ok(dat, music_kinds)) {
            play_music(dat);
            played++;
        }
        unload_datafile(dat);
    }
    remove(input_path.c_str());
    return 0;
}
