// Start-up failures: a missing or bad data file or font, a back buffer that
// cannot be made, and a graphics mode that cannot be set, each end the
// process with status 1 and one message. Also the order in which the data
// files and fonts are opened, and the pictures the collision masks are made of.

#include "kel_gfx.h"

#include "allegro_calls.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/inotify.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

namespace calls = kel_test::calls;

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

    // Builds the Gfx in the prepared directory, the message on stderr; the
    // bitmap it asks for as the failing_bitmap-th is not made. The library
    // calls it makes are left in calls_log.
    void start(bool display, int failing_bitmap = 0) const
    {
        ASSERT_EQ(chdir(dir.c_str()), 0);
        dup2(2, 1);  // a headless message box prints on standard output
        install_allegro(SYSTEM_NONE, &errno, atexit);
        calls::write_at_exit(calls_log());
        calls::failing_create_bitmap = failing_bitmap;
        calls::start_noting();
        if (display)
            Gfx gfx;
        else
            Gfx gfx(Gfx::Offscreen{});
        fprintf(stderr, "started");
        exit(0);
    }

    std::string calls_log() const { return (dir / "calls.log").string(); }
    std::string masks_log() const { return (dir / "masks.log").string(); }

    // Builds the masks and notes, for each in the order made, the data-file
    // pictures whose pixels it was made of.
    void build_masks() const
    {
        ASSERT_EQ(chdir(dir.c_str()), 0);
        install_allegro(SYSTEM_NONE, &errno, atexit);
        Gfx gfx(Gfx::Offscreen{});
        calls::start_noting();
        gfx.create_masks();
        calls::stop_noting();
        std::ofstream log(masks_log());
        for (const calls::Call &c : calls::noted("create_allegro_pmask"))
            log << pictures_like(static_cast<const BITMAP *>(c.object)) << '\n';
        log.close();
        exit(0);
    }

    static bool same_pixels(const BITMAP *a, BITMAP *b)
    {
        if (a->w != b->w || a->h != b->h)
            return false;
        for (int y = 0; y < a->h; y++)
            for (int x = 0; x < a->w; x++)
                if (getpixel(const_cast<BITMAP *>(a), x, y) != getpixel(b, x, y))
                    return false;
        return true;
    }

    // "main.dat 7", or every picture alike joined by "|", or "none".
    static std::string pictures_like(const BITMAP *picture)
    {
        std::string found;
        for (const char *name : {"main.dat", "player.dat", "exp.dat"}) {
            DATAFILE *file = load_datafile((std::string("data/") + name).c_str());
            for (int i = 0; file && file[i].type != DAT_END; i++)
                if (file[i].type == DAT_BITMAP && same_pixels(picture, static_cast<BITMAP *>(file[i].dat)))
                    found += (found.empty() ? "" : "|") + std::string(name) + " " + std::to_string(i);
            unload_datafile(file);
        }
        return found.empty() ? "none" : found;
    }

    fs::path dir;
};

// The files of data/ in the order they are first opened, whoever opens them.
class Opened_files {
public:
    explicit Opened_files(const fs::path &dir) : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        inotify_add_watch(fd, dir.c_str(), IN_OPEN);
    }
    ~Opened_files() { close(fd); }

    std::vector<std::string> names()
    {
        alignas(inotify_event) char buffer[4096];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0)
            for (char *p = buffer; p < buffer + n;) {
                auto *event = reinterpret_cast<inotify_event *>(p);
                if (event->len && std::find(seen.begin(), seen.end(), event->name) == seen.end())
                    seen.push_back(event->name);
                p += sizeof(inotify_event) + event->len;
            }
        return seen;
    }

private:
    int fd;
    std::vector<std::string> seen;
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
        for (uintmax_t size :
             {uintmax_t(0), uintmax_t(4), uintmax_t(12), uintmax_t(50), uintmax_t(100), full / 2, full - 1}) {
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
        {"player.dat", "main.dat"},  // 12 pictures where 18 are needed
        {"main.dat", "player.dat"},  // more than enough pictures: still loads
        {"exp.dat", "music.dat"},    // pictures where tunes and samples belong
        {"music.dat", "exp.dat"},    // tunes where pictures belong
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

// All four data files are opened before any is tested, then both fonts; a
// failure goes back to text mode before its message and opens nothing more.
TEST_F(Gfx_start_up, OpensTheDataInOrderAndAFailureSwitchesToTextModeBeforeItsMessage)
{
    struct Case {
        const char *what;
        const char *missing;  // in data/, or null
        int failing_bitmap;   // 1 the back buffer, 2 the menu background
        std::vector<std::string> opened;
        const char *message;  // null: starts
    };
    const std::vector<std::string> everything = {"main.dat",  "player.dat",  "exp.dat",
                                                 "music.dat", "QUARVEN.TTF", "tessarim.ttf"};
    const Case cases[] = {
        {"all there", nullptr, 0, everything, nullptr},
        {"no back buffer", nullptr, 1, {}, "Could not create buffer - check your stuff"},
        {"no menu background", nullptr, 2, {}, "Could not create buffer - check your stuff"},
        {"no main.dat", "main.dat", 0, {"player.dat", "exp.dat", "music.dat"}, "Oh dear. You ruined the datafiles."},
        {"no music.dat", "music.dat", 0, {"main.dat", "player.dat", "exp.dat"}, "Oh dear. You ruined the datafiles."},
        {"no QUARVEN.TTF",
         "QUARVEN.TTF",
         0,
         {"main.dat", "player.dat", "exp.dat", "music.dat", "tessarim.ttf"},
         "<_< What happened to the fonts, honey?"},
        {"no tessarim.ttf",
         "tessarim.ttf",
         0,
         {"main.dat", "player.dat", "exp.dat", "music.dat", "QUARVEN.TTF"},
         "<_< What happened to the fonts, honey?"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        if (c.missing)
            fs::remove(data(c.missing));
        Opened_files opened(dir / "data");
        EXPECT_EXIT(start(false, c.failing_bitmap), ::testing::ExitedWithCode(c.message ? 1 : 0), "");
        EXPECT_EQ(opened.names(), c.opened);

        // The two bitmaps are both asked for before the first is tested.
        std::vector<std::string> expected = {"create_bitmap(800, 600)", "create_bitmap(800, 600)"};
        if (c.message) {
            expected.push_back("set_gfx_mode(-1, 0, 0, 0, 0)");
            expected.push_back(std::string("allegro_message(") + c.message + ")");
        }
        std::vector<std::string> seen;
        for (const std::string &line : calls::read_lines(calls_log()))
            if (line.rfind("create_bitmap", 0) == 0 || line.rfind("set_gfx_mode", 0) == 0 ||
                line.rfind("allegro_message", 0) == 0)
                seen.push_back(line);
        EXPECT_EQ(seen, expected);
        if (c.message) {
            EXPECT_EQ(calls::read_lines(calls_log()).back(), expected.back()) << "nothing after the message";
        }
    }
}

// Enemy types 1 to 5, bullet types 1 to 4 and player states 0 to 11, each
// mask made of the picture the screens draw for it.
TEST_F(Gfx_start_up, MasksAreMadeOfTheirOwnPictures)
{
    EXPECT_EXIT(build_masks(), ::testing::ExitedWithCode(0), "");
    std::vector<std::string> expected;
    for (int type = 1; type <= 5; type++)
        expected.push_back("main.dat " + std::to_string(type + 6));
    for (int type = 1; type <= 4; type++)
        expected.push_back("main.dat " + std::to_string(type + 2));
    for (int state = 0; state < 12; state++)
        expected.push_back("player.dat " + std::to_string(state));
    EXPECT_EQ(calls::read_lines(masks_log()), expected);
}

// Headless, no graphics mode can be set: the real constructor then stops at
// once, before the data, with a message that names the mode.
TEST_F(Gfx_start_up, AGraphicsModeThatCannotBeSetIsAFailureOfItsOwn)
{
    fs::remove(data("main.dat"));
    EXPECT_EXIT(start(true), ::testing::ExitedWithCode(1), "800 x 600 16-bit graphics mode");
}

}  // namespace
