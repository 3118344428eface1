// Music and sound effects headless: no sound is installed, so nothing plays,
// but the observers see every call and each sample call draws its pan.

#include "gfx_fixture.h"

namespace {

std::vector<int> tunes, samples;

class Gfx_sound : public Gfx_test {
protected:
    void SetUp() override
    {
        Gfx_test::SetUp();
        tunes.clear();
        samples.clear();
        gfx_midi_observer = [](int i) { tunes.push_back(i); };
        gfx_digi_observer = [](int i) { samples.push_back(i); };
    }
    void TearDown() override
    {
        gfx_midi_observer = nullptr;
        gfx_digi_observer = nullptr;
    }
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

TEST_F(Gfx_sound, WithoutObserversNothingIsCalled)
{
    gfx_midi_observer = nullptr;
    gfx_digi_observer = nullptr;
    gfx->midi(2);
    gfx->digi(3);
    EXPECT_TRUE(tunes.empty());
    EXPECT_TRUE(samples.empty());
}

}  // namespace
