// Start-up failures: a missing or bad data file or font, and a graphics mode
// that cannot be set, each end the process with status 1 and one message.

#include "kel_gfx.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char *const datafile_message = "Oh dear\\. You ruined the datafiles\\.";
const char *const font_message = "<_< What happened to the fonts, honey\\?";
const char *const data_files[] = {"main.dat", "player.dat", "exp.dat", "music.dat"};
const char *const fonts[] = {"QUARVEN.TTF", "tessarim.ttf"};

// A working directory whose data/ holds copies of the built data but for
// what a test leaves out or spoils.
class Gfx_start_up : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kel_start_up_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        fs::create_directory(dir / "data");
        for (const char *name : data_files)
            fs::copy_file(fs::path(KEL_DATA_DIR) / name, dir / "data" / name);
        for (const char *name : fonts)
            fs::copy_file(fs::path(KEL_DATA_DIR) / name, dir / "data" / name);
    }

    void TearDown() override { fs::remove_all(dir); }

    // A new directory for the next case of a table.
    void fresh()
    {
        TearDown();
        SetUp();
    }

    fs::path data(const char *name) const { return dir / "data" / name; }

    void cut(const char *name, uintmax_t size) const { fs::resize_file(data(name), size); }

    // Builds the Gfx in the prepared directory, the message on stderr.
    void start(bool display) const
    {
        ASSERT_EQ(chdir(dir.c_str()), 0);
        dup2(2, 1);  // a headless message box prints on standard output
        install_allegro(SYSTEM_NONE, &errno, atexit);
        if (display)
            Gfx gfx;
        else
            Gfx gfx(Gfx::Offscreen{});
        fprintf(stderr, "started");
        exit(0);
    }

    fs::path dir;
};

TEST_F(Gfx_start_up, StartsWithAllTheData)
{
    EXPECT_EXIT(start(false), ::testing::ExitedWithCode(0), "started");
}

TEST_F(Gfx_start_up, EachMissingDataFileIsTheDatafileFailure)
{
    for (const char *name : data_files) {
        fresh();
        fs::remove(data(name));
        EXPECT_EXIT(start(false), ::testing::ExitedWithCode(1), datafile_message) << name;
    }
}

TEST_F(Gfx_start_up, AMissingDataFileAndFontShowOnlyTheDatafileFailure)
{
    fs::remove(data("exp.dat"));
    fs::remove(data("QUARVEN.TTF"));
    EXPECT_EXIT(start(false), ::testing::ExitedWithCode(1), datafile_message);
}

TEST_F(Gfx_start_up, EachMissingFontIsTheFontFailure)
{
    for (const char *name : fonts) {
        fresh();
        fs::remove(data(name));
        EXPECT_EXIT(start(false), ::testing::ExitedWithCode(1), font_message) << name;
    }
}

TEST_F(Gfx_start_up, AFontFileThatIsNoFontIsTheFontFailure)
{
    fs::copy_file(data("player.dat"), data("tessarim.ttf"), fs::copy_options::overwrite_existing);
    EXPECT_EXIT(start(false), ::testing::ExitedWithCode(1), font_message);
}

// Lengths at which Allegro's own loader was seen to crash.
TEST_F(Gfx_start_up, ACutDataFileIsTheDatafileFailureNotACrash)
{
    for (const char *name : data_files) {
        uintmax_t full = fs::file_size(fs::path(KEL_DATA_DIR) / name);
        for (uintmax_t size : {uintmax_t(0), uintmax_t(4), uintmax_t(12), uintmax_t(50), uintmax_t(100), full / 2, full - 1}) {
            fresh();
            cut(name, size);
            EXPECT_EXIT(start(false), ::testing::ExitedWithCode(1), datafile_message) << name << " cut to " << size;
        }
    }
}

// Files that load well but are not what the game draws from.
TEST_F(Gfx_start_up, DataFilesWithTooFewOrOtherObjectsAreTheDatafileFailure)
{
    const std::pair<const char *, const char *> swaps[] = {
        {"player.dat", "main.dat"},   // 12 pictures where 18 are needed
        {"main.dat", "player.dat"},   // more than enough pictures: still loads
        {"exp.dat", "music.dat"},     // pictures where tunes and samples belong
        {"music.dat", "exp.dat"},     // tunes where pictures belong
    };
    for (auto [from, to] : swaps) {
        fresh();
        fs::copy_file(data(from), data(to), fs::copy_options::overwrite_existing);
        if (std::string(from) == "main.dat") {
            EXPECT_EXIT(start(false), ::testing::ExitedWithCode(0), "started") << from << " as " << to;
        } else {
            EXPECT_EXIT(start(false), ::testing::ExitedWithCode(1), datafile_message) << from << " as " << to;
        }
    }
}

// Headless, no graphics mode can be set: the real constructor then stops at
// once, before the data, with a message that names the mode.
TEST_F(Gfx_start_up, AGraphicsModeThatCannotBeSetIsAFailureOfItsOwn)
{
    fs::remove(data("main.dat"));
    EXPECT_EXIT(start(true), ::testing::ExitedWithCode(1), "800 x 600 16-bit graphics mode");
}

}  // namespace
