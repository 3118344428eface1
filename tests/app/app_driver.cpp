/*
 * Runs the real game under test: the game's test hooks and Gfx's sound observers are routed into
 * the live Driver, which records frames, timer rates, volumes, tunes and samples and calls a
 * test's own callbacks. app() builds one Kel_app for the whole run inside a private temporary
 * directory whose data folder links the shipped data but not the career file, so tests may write
 * and remove the career freely. The other helpers set Allegro's key array, replay rand sequences
 * and compare the screen with frames drawn here. A Driver must be alive whenever its hooks fire,
 * since they use `driver` unchecked.
 */
#include "app_driver.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <unistd.h>

#include "alfont.h"
#include "kel_gfx.h"

namespace fs = std::filesystem;

namespace kel_test {
namespace {

Driver *driver = nullptr;
std::string private_dir;
pid_t private_dir_owner = 0;  // a forked child leaves the directory alone

void no_timer(int) {}

// Closes Allegro's X connection before the test environment stops the X
// server, which would otherwise end the process with an X I/O error.
class Allegro_shutdown : public testing::EmptyTestEventListener {
    void OnEnvironmentsTearDownStart(const testing::UnitTest &) override { allegro_exit(); }
};

void remove_private_dir()
{
    if (getpid() != private_dir_owner)
        return;
    std::error_code ignored;
    fs::remove_all(private_dir, ignored);
}

// A loop that never lets the test go would hang the run: fail it instead.
constexpr size_t max_frames = 300000;
constexpr int max_waits = 10000000;

void frame_shown(Kel_screen screen)
{
    driver->frames.push_back(screen);
    if (driver->frames.size() > max_frames)
        throw std::runtime_error("the loop never ended");
    if (driver->on_frame)
        driver->on_frame(screen);
    // This takes the place of the timer that app() silences, so the game's loop sees
    // ticks_per_frame ticks pass for each frame shown.
    speed_counter += driver->ticks_per_frame;
}

void key_wait()
{
    if (++driver->waits > max_waits)
        throw std::runtime_error("the wait for a key's release never ended");
    if (driver->on_wait)
        driver->on_wait();
}

void timer_rate(int period)
{
    driver->rates.push_back(period);
}

void volume(int digi, int midi)
{
    driver->volumes.emplace_back(digi, midi);
}

void mission_set_up(Kel_mission &m)
{
    driver->mission = &m;
    if (driver->on_mission)
        driver->on_mission(m);
}

void menu_set_up(const Kel_menu &m)
{
    driver->menu = &m;
}

void saving()
{
    if (driver->on_save)
        driver->on_save();
}

void midi_played(int tune)
{
    driver->tunes.push_back(tune);
}

void digi_played(int sample)
{
    driver->samples.push_back(sample);
}

}  // namespace

void enter_private_dir()
{
    if (!private_dir.empty())
        return;
    char name[] = "/tmp/kel_app_test_XXXXXX";
    // mkdtemp fills in the XXXXXX in place; with no directory no test can run, so the process
    // aborts.
    if (!mkdtemp(name))
        abort();
    private_dir = name;
    private_dir_owner = getpid();
    // Runs at exit in every process, which is why remove_private_dir checks the owner's pid.
    atexit(remove_private_dir);
    const fs::path data = fs::path(private_dir) / "data";
    fs::create_directory(data);
    for (const auto &entry : fs::directory_iterator(KEL_DATA_DIR)) {
        const std::string file = entry.path().filename().string();
        // Skips any name starting with kel.dat, e.g. kel.dat itself, so the career file is created
        // in the private directory and never writes through a link to the shipped data; main.dat
        // and the rest are linked.
        if (file.rfind("kel.dat", 0) != 0)
            fs::create_symlink(entry.path(), data / file);
    }
    if (chdir(private_dir.c_str()) != 0)
        abort();
}

Kel_app &app()
{
    // Built once and never deleted; Allegro is shut down by the Allegro_shutdown listener instead.
    static Kel_app *the_app = [] {
        enter_private_dir();
        // Set before Kel_app is built, so a timer rate reported while no Driver exists reaches
        // no_timer and not the null driver.
        kel_test_hooks.timer_rate = no_timer;
        Kel_app *a = new Kel_app;
        testing::UnitTest::GetInstance()->listeners().Append(new Allegro_shutdown);
        // Let the new window's first X events (mapping, focus) pass before
        // tests write the key state.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Clears ticks and keys left over from start-up so the first test starts from none.
        speed_counter = 0;
        release_all_keys();
        return a;
    }();
    return *the_app;
}

std::string career_bytes()
{
    std::ifstream file("data/kel.dat", std::ios::binary);
    if (!file)
        return "<none>";
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void write_career(const std::string &bytes)
{
    std::ofstream file("data/kel.dat", std::ios::binary | std::ios::trunc);
    file << bytes;
}

void remove_career()
{
    std::remove("data/kel.dat");
}

void release_all_keys()
{
    for (int k = 0; k < KEY_MAX; ++k)
        key[k] = 0;
}

void hold_keys(std::initializer_list<int> keys)
{
    release_all_keys();
    for (int k : keys)
        key[k] = 1;
}

std::vector<int> rand_sequence(unsigned seed, int n)
{
    srand(seed);
    std::vector<int> values(n);
    for (int &v : values)
        v = rand();
    // Reseeding after the draws makes the game's next n draws exactly these values.
    srand(seed);
    return values;
}

int draws_since(unsigned seed, int n)
{
    // Consumes one draw and leaves the generator reseeded; e.g. after three game draws since
    // srand(seed), next equals values[3] and 3 is returned, or -1 when more than n were made.
    const int next = rand();
    const std::vector<int> values = rand_sequence(seed, n + 1);
    auto at = std::find(values.begin(), values.end(), next);
    return at == values.end() ? -1 : static_cast<int>(at - values.begin());
}

Driver::Driver()
{
    driver = this;
    // Brace order must follow the hook struct's member order.
    kel_test_hooks = {kel_test::frame_shown, key_wait, kel_test::timer_rate, kel_test::volume, mission_set_up,
                      menu_set_up,           saving};
    gfx_midi_observer = midi_played;
    gfx_digi_observer = digi_played;
}

Driver::~Driver()
{
    kel_test_hooks = {};
    // The timer hook stays silent between tests, as app() needs.
    kel_test_hooks.timer_rate = no_timer;
    gfx_midi_observer = nullptr;
    gfx_digi_observer = nullptr;
    driver = nullptr;
}

int Driver::count_frames(Kel_screen screen) const
{
    return static_cast<int>(std::count(frames.begin(), frames.end(), screen));
}

int Driver::count_samples(int sample) const
{
    return static_cast<int>(std::count(samples.begin(), samples.end(), sample));
}

namespace {

// Counts the pixels where the screen differs from the expected frame.
bool screen_matches(BITMAP *expected, int rows)
{
    int wrong = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < expected->w; ++x)
            if (getpixel(screen, x, y) != getpixel(expected, x, y) && wrong++ < 3)
                ADD_FAILURE() << "screen pixel (" << x << ", " << y << ")";
    return wrong == 0;
}

DATAFILE *main_data()
{
    static DATAFILE *data = load_datafile("data/main.dat");
    return data;
}

BITMAP *main_picture(int n)
{
    return static_cast<BITMAP *>(main_data()[n].dat);
}

}  // namespace

bool screen_shows_end_screen(int score, const std::string &title)
{
    static ALFONT_FONT *font = alfont_load_font("data/QUARVEN.TTF");
    BITMAP *expected = create_bitmap(800, 600);
    clear_bitmap(expected);
    alfont_set_font_size(font, 80);
    const int white = makecol(255, 255, 255);
    alfont_textout_centre_ex(expected, font, title.c_str(), 400, 240, white, -1);
    alfont_textout_centre_ex(expected, font, ("Score: " + std::to_string(score)).c_str(), 400, 330, white, -1);
    const bool same = screen_matches(expected, 600);
    destroy_bitmap(expected);
    return same;
}

bool screen_shows_background(int picture, int scroll, int rows)
{
    BITMAP *expected = create_bitmap(800, 600);
    // Scroll wraps the picture vertically: with scroll 100, its rows 0 to 499 land at y 100 to 599
    // and rows 500 to 599 at y 0 to 99.
    draw_sprite(expected, main_picture(2), 0, 0);
    masked_blit(main_picture(picture), expected, 0, 0, 0, scroll, 800, 600 - scroll);
    masked_blit(main_picture(picture), expected, 0, 600 - scroll, 0, 0, 800, scroll);
    const bool same = screen_matches(expected, rows);
    destroy_bitmap(expected);
    return same;
}

void run_menu()
{
    hold_keys({KEY_ENTER});
    // Holding Enter with one tick pending makes the menu act at once; it is left by a Leave_menu
    // exception, swallowed here.
    speed_counter = 1;
    try {
        app().menu();
    } catch (const Leave_menu &) {
    }
}

}  // namespace kel_test
