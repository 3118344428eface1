// The tunes of music.dat played through Allegro's MIDI synthesizer (DIGMID)
// with the patch set that the build prepares. The sound card is ALSA's
// null device, so the mixer runs without hardware.

#include <allegro.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

const std::string run_dir = KEL_RUN_DIR;

class Music : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(install_allegro(SYSTEM_AUTODETECT, &errno, atexit), 0);
        ASSERT_EQ(install_timer(), 0);
        // The build's own allegro.cfg chooses DIGMID and names the patch set;
        // only the sound device is overridden, and nothing is written back.
        set_config_file((run_dir + "/allegro.cfg").c_str());
        const char device[] = "[sound]\nalsa_device = null\n";
        override_config_data(device, sizeof device - 1);
        // As the game asks: any drivers.
        sound_ok = install_sound(DIGI_AUTODETECT, MIDI_AUTODETECT, nullptr) == 0;
        music = load_datafile((run_dir + "/data/music.dat").c_str());
    }
    static void TearDownTestSuite()
    {
        stop_midi();
        if (music)
            unload_datafile(music);
        music = nullptr;
        // Close the X connection before the test environment stops the server.
        allegro_exit();
    }
    void SetUp() override
    {
        ASSERT_TRUE(sound_ok) << allegro_error;
        ASSERT_NE(music, nullptr);
    }

    static MIDI *tune(int i) { return static_cast<MIDI *>(music[i].dat); }

    static bool sound_ok;
    static DATAFILE *music;
};
bool Music::sound_ok = false;
DATAFILE *Music::music = nullptr;

TEST_F(Music, the_configuration_chooses_digmid_and_a_real_digital_driver)
{
    ASSERT_NE(midi_driver, nullptr);
    EXPECT_EQ(midi_driver->id, MIDI_DIGMID);
    ASSERT_NE(digi_driver, nullptr);
    EXPECT_NE(digi_driver->id, DIGI_NONE);
}

TEST_F(Music, every_tune_plays_and_its_position_advances)
{
    for (int i : {0, 2, 4, 5}) {
        ASSERT_EQ(music[i].type, DAT_MIDI) << i;
        // play_midi loads the tune's patches from the patch set; it fails
        // when DIGMID finds none.
        ASSERT_EQ(play_midi(tune(i), TRUE), 0) << "tune " << i;
        int start = midi_pos;
        for (int wait = 0; wait < 300 && midi_pos < start + 2; wait++)
            rest(10);
        EXPECT_GE(midi_pos, start + 2) << "tune " << i;
        stop_midi();
    }
}

TEST_F(Music, every_tune_lasts_at_least_thirty_seconds_before_it_loops)
{
    for (int i : {0, 2, 4, 5})
        EXPECT_GE(get_midi_length(tune(i)), 30) << "tune " << i;
}

}  // namespace
