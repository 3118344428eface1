// Music files that pass the data-file check are safe to play: every tune
// and sample of each one is started, as the game starts them, with a real
// digital driver (ALSA's null device) and DIGMID, on the built music file,
// its compressed variants and a corpus of spoilt copies of it, and each one
// is played until its position has moved.

#include "kel_data_layout.h"
#include "kel_datafile_check.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

using music_file::samples;
using music_file::tunes;  // intro, menu, mission, end screen

Bytes read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string &path, const Bytes &bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

// MIDI messages the player has sent on.
volatile int midi_messages = 0;
void count_message(int, int, int)
{
    midi_messages = midi_messages + 1;
}

// Whether `happened` comes true within a deadline long enough for a player's
// first run on a heavily loaded machine (it comes within 20 ms on an idle one).
template <typename Happened>
bool comes_in_time(Happened happened)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!happened()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        rest(1);
    }
    return true;
}

class Gfx_datafile_players : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(install_allegro(SYSTEM_AUTODETECT, &errno, atexit), 0);
        ASSERT_EQ(install_timer(), 0);
        set_config_file(KEL_RUN_DIR "/allegro.cfg");
        const char device[] = "[sound]\nalsa_device = null\n";
        override_config_data(device, sizeof device - 1);
        sound_ok = install_sound(DIGI_AUTODETECT, MIDI_AUTODETECT, nullptr) == 0;
        midi_msg_callback = count_message;
    }
    static void TearDownTestSuite() { allegro_exit(); }

    void SetUp() override
    {
        ASSERT_TRUE(sound_ok) << allegro_error;
        ASSERT_NE(digi_driver->id, DIGI_NONE) << "no real digital driver";
        char pattern[] = "/tmp/kel_players_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { rmdir(dir.c_str()); }

    // Loads the file through the check and, if it passes, plays it all: each
    // tune until the player has counted its first beat (play_midi sets the
    // position to 0), then each sample until its voice has moved. Where each
    // tune must be heard, also until the player has sent on its first
    // messages. Tells whether the file passed.
    bool play_if_accepted(const Bytes &bytes, bool every_tune_heard = false)
    {
        std::string path = dir + "/music.dat";
        write_file(path, bytes);
        DATAFILE *music = load_checked_datafile(path.c_str(), music_kinds);
        std::remove(path.c_str());
        if (!music)
            return false;
        for (int i : tunes) {
            int before = midi_messages;
            EXPECT_EQ(play_midi(static_cast<MIDI *>(music[i].dat), TRUE), 0) << "tune " << i;
            EXPECT_TRUE(comes_in_time([] { return midi_pos > 0; })) << "the MIDI player never ran on tune " << i;
            if (every_tune_heard) {
                EXPECT_TRUE(comes_in_time([before] { return midi_messages > before; }))
                    << "the MIDI player sent nothing on tune " << i;
            }
        }
        stop_midi();
        for (int i : samples)
            EXPECT_TRUE(plays(static_cast<SAMPLE *>(music[i].dat))) << "sample " << i << " never played";
        for (int i : samples)
            stop_sample(static_cast<SAMPLE *>(music[i].dat));
        unload_datafile(music);
        return true;
    }

    // Whether the sample's voice is seen playing just after the start, and
    // then moving on or ending. A short sample may have ended by the first
    // look on a loaded machine (it looks like one never started): then it is
    // started again, a few times at most.
    static bool plays(SAMPLE *sample)
    {
        for (int start = 0; start < 5; start++) {
            const int voice = play_sample(sample, 200, 128, 1000, 0);
            if (voice < 0)
                return false;
            if (voice_get_position(voice) >= 0)
                return comes_in_time([voice] { return voice_get_position(voice) != 0; });
        }
        return false;
    }

    static bool sound_ok;
    std::string dir;
};
bool Gfx_datafile_players::sound_ok = false;

TEST_F(Gfx_datafile_players, TheBuiltAndCompressedMusicPlays)
{
    for (const char *file :
         {KEL_DATA_DIR "/music.dat", KEL_DAT_VARIANTS_DIR "/music_c1.dat", KEL_DAT_VARIANTS_DIR "/music_c2.dat"}) {
        Bytes bytes = read_file(file);
        ASSERT_FALSE(bytes.empty()) << file;
        EXPECT_TRUE(play_if_accepted(bytes, true)) << file;
        if (HasFailure())
            break;  // each further file would wait out its deadlines too
    }
}

// Bits flipped in the tunes' bodies (division, track lengths, events) and
// anywhere in the file: whatever passes the check is played.
TEST_F(Gfx_datafile_players, SpoiltMusicThatPassesPlays)
{
    Bytes seed = read_file(KEL_DATA_DIR "/music.dat");
    ASSERT_FALSE(seed.empty());
    // The tunes are small beside the samples: find their bodies by their kind.
    std::vector<size_t> tune_bytes;
    for (size_t at = 0; at + 12 < seed.size(); at++)
        if (seed[at] == 'M' && seed[at + 1] == 'I' && seed[at + 2] == 'D' && seed[at + 3] == 'I') {
            size_t size = (size_t(seed[at + 4]) << 24) | (seed[at + 5] << 16) | (seed[at + 6] << 8) | seed[at + 7];
            for (size_t b = at + 12; b < at + 12 + size && b < seed.size(); b++)
                tune_bytes.push_back(b);
        }
    ASSERT_FALSE(tune_bytes.empty());
    std::mt19937 random(20261215);
    int played = 0, runs = 0;
    for (int i = 0; i < 160 && !HasFailure(); i++, runs++) {
        Bytes variant = seed;
        int bits = 1 + i % 3;
        for (int b = 0; b < bits; b++) {
            size_t at = i % 4 == 3 ? random() % seed.size() : tune_bytes[random() % tune_bytes.size()];
            variant[at] ^= 1 << (random() % 8);
        }
        played += play_if_accepted(variant);
    }
    RecordProperty("variants", runs);
    RecordProperty("played", played);
    std::printf("%d spoilt music files, %d passed the check and were played\n", runs, played);
    EXPECT_GT(played, 0);
}

}  // namespace
