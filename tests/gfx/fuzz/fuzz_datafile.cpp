// libFuzzer target for the data-file check: any input must end as a load
// that passes the object checks or as a refusal, never as a crash.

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

const std::vector<int> layouts[] = {
    std::vector<int>(18, DAT_BITMAP),
    std::vector<int>(12, DAT_BITMAP),
    std::vector<int>(16, DAT_BITMAP),
    {DAT_MIDI, DAT_SAMPLE, DAT_MIDI, DAT_SAMPLE, DAT_MIDI, DAT_MIDI},
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(16);
    const char *dir = getenv("TMPDIR");
    input_path = std::string(dir && *dir ? dir : "/tmp") + "/kel_fuzz_" + std::to_string(getpid()) + ".dat";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *f = fopen(input_path.c_str(), "wb");
    if (!f)
        abort();
    fwrite(data, 1, size, f);
    fclose(f);
    DATAFILE *dat = load_checked_datafile(input_path.c_str(), {});
    if (dat) {
        for (const auto &kinds : layouts)
            datafile_objects_ok(dat, kinds);
        unload_datafile(dat);
    }
    remove(input_path.c_str());
    return 0;
}
