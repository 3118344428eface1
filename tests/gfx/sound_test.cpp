// Music and sound effects of the real Gfx under a private X server: with no
// sound card, sound installs without drivers, so nothing is heard, but the
// observers see every call, the seam sees what reaches Allegro, with or
// without the observers, and each sample call draws its pan.

#include "kel_gfx.h"

#include "allegro_calls.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

namespace calls = kel_test::calls;

std::vector<int> tunes, samples;

class Gfx_sound : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(install_allegro(SYSTEM_AUTODETECT, &errno, atexit), 0);
        gfx = new Gfx;
        music = load_datafile("data/music.dat");
        ASSERT_NE(music, nullptr);
    }

    static void TearDownTestSuite()
    {
        unload_datafile(music);
        delete gfx;  // also ends Allegro, before the X server goes
        gfx = nullptr;
    }

    void SetUp() override
    {
        tunes.clear();
        samples.clear();
        gfx_midi_observer = [](int i) { tunes.push_back(i); };
        gfx_digi_observer = [](int i) { samples.push_back(i); };
        calls::start_noting();
    }

    void TearDown() override
    {
        calls::stop_noting();
        gfx_midi_observer = nullptr;
        gfx_digi_observer = nullptr;
    }

    static bool same_tune(const MIDI *a, const MIDI *b)
    {
        if (a->divisions != b->divisions)
            return false;
        for (int t = 0; t < MIDI_TRACKS; t++)
            if (a->track[t].len != b->track[t].len ||
                (a->track[t].len > 0 && memcmp(a->track[t].data, b->track[t].data, a->track[t].len) != 0))
                return false;
        return true;
    }

    static bool same_sample(const SAMPLE *a, const SAMPLE *b)
    {
        const unsigned long bytes = a->len * (a->stereo ? 2 : 1) * (a->bits / 8);
        return a->bits == b->bits && a->stereo == b->stereo && a->freq == b->freq && a->len == b->len &&
               memcmp(a->data, b->data, bytes) == 0;
    }

    // The music.dat objects whose contents equal what a call handed over.
    static std::vector<int> objects_like(const calls::Call &call)
    {
        std::vector<int> found;
        for (int i = 0; music[i].type != DAT_END; i++) {
            if (call.name == "play_midi" && music[i].type == DAT_MIDI &&
                same_tune(static_cast<const MIDI *>(call.object), static_cast<const MIDI *>(music[i].dat)))
                found.push_back(i);
            if (call.name == "play_sample" && music[i].type == DAT_SAMPLE &&
                same_sample(static_cast<const SAMPLE *>(call.object), static_cast<const SAMPLE *>(music[i].dat)))
                found.push_back(i);
        }
        return found;
    }

    inline static Gfx *gfx = nullptr;
    inline static DATAFILE *music = nullptr;
};

TEST_F(Gfx_sound, EverySampleCallDrawsOnePan)
{
    srand(77);
    gfx->digi(1);
    gfx->digi(3);
    gfx->digi(1);
    int next = rand();
    srand(77);
    for (int i = 0; i < 3; i++)
        rand();
    EXPECT_EQ(next, rand());
    EXPECT_EQ(samples, (std::vector<int>{1, 3, 1}));
}

TEST_F(Gfx_sound, TunesDrawNothing)
{
    srand(78);
    for (int tune : {5, 2, 0, 4})
        gfx->midi(tune);
    int next = rand();
    srand(78);
    EXPECT_EQ(next, rand());
    EXPECT_EQ(tunes, (std::vector<int>{5, 2, 0, 4}));
    EXPECT_TRUE(samples.empty());
}

// The observers only watch: without them (as in the game) the same objects
// reach Allegro and the sample still draws its one pan.
TEST_F(Gfx_sound, WithoutObserversTunesAndSamplesStillPlay)
{
    gfx_midi_observer = nullptr;
    gfx_digi_observer = nullptr;
    srand(80);
    const long pan = rand() % 256;
    const int next = rand();
    srand(80);
    gfx->midi(2);
    gfx->digi(3);
    EXPECT_EQ(next, rand()) << "one draw, for the pan";
    const std::vector<calls::Call> midi = calls::noted("play_midi");
    ASSERT_EQ(midi.size(), 1u);
    EXPECT_EQ(objects_like(midi[0]), std::vector<int>{2});
    EXPECT_EQ(midi[0].args, std::vector<long>{1}) << "looped";
    const std::vector<calls::Call> digi = calls::noted("play_sample");
    ASSERT_EQ(digi.size(), 1u);
    EXPECT_EQ(objects_like(digi[0]), std::vector<int>{3});
    EXPECT_EQ(digi[0].args, (std::vector<long>{200, pan, 1000, 0}));
}

TEST_F(Gfx_sound, EachTunePlaysItsObjectLooped)
{
    const int played[] = {5, 2, 0, 4, 2};
    for (int tune : played)
        gfx->midi(tune);
    const std::vector<calls::Call> midi = calls::noted("play_midi");
    ASSERT_EQ(midi.size(), std::size(played));
    for (size_t i = 0; i < midi.size(); i++) {
        SCOPED_TRACE(played[i]);
        EXPECT_EQ(objects_like(midi[i]), std::vector<int>{played[i]});
        EXPECT_EQ(midi[i].args, std::vector<long>{1}) << "looped";
    }
}

// Volume 200 of 255, the pan drawn for the call, the sample's own pitch, once.
TEST_F(Gfx_sound, EachSamplePlaysOnceAtVolume200AndItsOwnPitch)
{
    const int played[] = {1, 3, 3, 1};
    srand(79);
    std::vector<long> pans;
    for (size_t i = 0; i < std::size(played); i++)
        pans.push_back(rand() % 256);
    srand(79);
    for (int sample : played)
        gfx->digi(sample);
    const std::vector<calls::Call> digi = calls::noted("play_sample");
    ASSERT_EQ(digi.size(), std::size(played));
    for (size_t i = 0; i < digi.size(); i++) {
        SCOPED_TRACE(played[i]);
        EXPECT_EQ(objects_like(digi[i]), std::vector<int>{played[i]});
        EXPECT_EQ(digi[i].args, (std::vector<long>{200, pans[i], 1000, 0}));
    }
}

}  // namespace
