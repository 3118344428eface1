/*
 * Logs the game's library calls through linker wrappers. Each __wrap_ function hands its name,
 * integer arguments, text and object to note() and then calls the matching __real_ function.
 * Entries go into one process-wide log, and only between start_noting and stop_noting. The on_call
 * hook runs on each new entry. failing_create_bitmap, timer_held and fixed_time let a test change
 * what create_bitmap, install_int_ex and time return. write_at_exit dumps the log into a file when
 * the process ends, so a forked child can pass it back.
 */
#include "allegro_calls.h"

#include <allegro.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

struct PMASK;

namespace kel_test::calls {

std::function<void(const Call &)> on_call;
int failing_create_bitmap = 0;
bool timer_held = false;
void (*installed_timer)() = nullptr;
long fixed_time = 0;

namespace {

// Off by default, so calls made before start_noting, such as during static setup, leave no trace.
bool noting = false;

// Never destroyed: write_noted reads it at exit.
std::vector<Call> &log()
{
    static auto *calls = new std::vector<Call>;
    return *calls;
}
std::string exit_path;

// Returns before logging when noting is off, so on_call is silent too. The hook receives the entry
// just stored in the log, not a copy.
void note(const char *name, std::vector<long> args, std::string text = "", const void *object = nullptr)
{
    if (!noting)
        return;
    log().push_back({name, std::move(args), std::move(text), object});
    if (on_call)
        on_call(log().back());
}

// Runs from atexit and truncates the file at exit_path, writing one described call per line.
void write_noted()
{
    std::ofstream file(exit_path);
    for (const std::string &line : describe(log()))
        file << line << '\n';
}

}  // namespace

void start_noting()
{
    // Clearing first means noted() and the create_bitmap count in __wrap_create_bitmap start from
    // this moment.
    log().clear();
    noting = true;
}

void stop_noting()
{
    noting = false;
}

const std::vector<Call> &noted()
{
    return log();
}

// Returns copies filtered by exact name, in call order. An unknown name gives an empty vector.
std::vector<Call> noted(const std::string &name)
{
    std::vector<Call> some;
    for (const Call &c : log())
        if (c.name == name)
            some.push_back(c);
    return some;
}

// The text comes before the integers, and the separator is empty until the first item. For
// example, {"play_sample", {255, 128, 1000, 0}} becomes "play_sample(255, 128, 1000, 0)", and an
// empty call becomes "name()".
std::string describe(const Call &call)
{
    std::ostringstream line;
    line << call.name << '(';
    const char *comma = "";
    if (!call.text.empty()) {
        line << call.text;
        comma = ", ";
    }
    for (long a : call.args) {
        line << comma << a;
        comma = ", ";
    }
    line << ')';
    return line.str();
}

std::vector<std::string> describe(const std::vector<Call> &calls)
{
    std::vector<std::string> lines;
    for (const Call &c : calls)
        lines.push_back(describe(c));
    return lines;
}

void write_at_exit(const std::string &path)
{
    // The handler is registered only while no path is set yet. Later calls just redirect the
    // output file rather than adding a second handler.
    if (exit_path.empty())
        atexit(write_noted);
    exit_path = path;
}

std::vector<std::string> read_lines(const std::string &path)
{
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace kel_test::calls

using namespace kel_test::calls;

extern "C" {

// The linker resolves each __real_ name to the unwrapped library function.
int __real_play_midi(MIDI *midi, int loop);
int __real_play_sample(const SAMPLE *spl, int vol, int pan, int freq, int loop);
int __real_set_gfx_mode(int card, int w, int h, int v_w, int v_h);
void __real_allegro_message(const char *msg, ...);
BITMAP *__real_create_bitmap(int width, int height);
DATAFILE *__real_load_datafile(const char *filename);
int __real_install_int_ex(void (*proc)(), long speed);
int __real__install_allegro_version_check(int system_id, int *errno_ptr, int (*atexit_ptr)(void (*)()), int version);
PMASK *__real_create_allegro_pmask(BITMAP *bmp);
void __real_srand(unsigned seed);
time_t __real_time(time_t *t);

int __wrap_play_midi(MIDI *midi, int loop)
{
    note("play_midi", {loop}, "", midi);
    return __real_play_midi(midi, loop);
}

int __wrap_play_sample(const SAMPLE *spl, int vol, int pan, int freq, int loop)
{
    note("play_sample", {vol, pan, freq, loop}, "", spl);
    return __real_play_sample(spl, vol, pan, freq, loop);
}

int __wrap_set_gfx_mode(int card, int w, int h, int v_w, int v_h)
{
    note("set_gfx_mode", {card, w, h, v_w, v_h});
    return __real_set_gfx_mode(card, w, h, v_w, v_h);
}

void __wrap_allegro_message(const char *msg, ...)
{
    char text[4096];
    va_list args;
    va_start(args, msg);
    // The message is formatted once here, truncated to 4095 characters. It is passed on through
    // "%s" so that any percent signs in the result are not read as format directives a second
    // time.
    vsnprintf(text, sizeof text, msg, args);
    va_end(args);
    note("allegro_message", {}, text);
    __real_allegro_message("%s", text);
}

BITMAP *__wrap_create_bitmap(int width, int height)
{
    note("create_bitmap", {width, height});
    // The count is read from the log after this call was noted, so the Nth noted call fails. Calls
    // made while noting is off are never counted.
    if (failing_create_bitmap != 0 && noted("create_bitmap").size() == static_cast<size_t>(failing_create_bitmap))
        return nullptr;
    return __real_create_bitmap(width, height);
}

DATAFILE *__wrap_load_datafile(const char *filename)
{
    note("load_datafile", {}, filename);
    return __real_load_datafile(filename);
}

int __wrap_install_int_ex(void (*proc)(), long speed)
{
    note("install_int_ex", {speed}, "", reinterpret_cast<const void *>(proc));
    // The callback is kept even when the real timer is installed, so a test can also call it by
    // hand.
    installed_timer = proc;
    // When held, it reports success without starting a timer.
    return timer_held ? 0 : __real_install_int_ex(proc, speed);
}

// What install_allegro, an inline function, calls.
int __wrap__install_allegro_version_check(int system_id, int *errno_ptr, int (*atexit_ptr)(void (*)()), int version)
{
    note("install_allegro", {system_id});
    return __real__install_allegro_version_check(system_id, errno_ptr, atexit_ptr, version);
}

PMASK *__wrap_create_allegro_pmask(BITMAP *bmp)
{
    note("create_allegro_pmask", {}, "", bmp);
    return __real_create_allegro_pmask(bmp);
}

void __wrap_srand(unsigned seed)
{
    note("srand", {static_cast<long>(seed)});
    __real_srand(seed);
}

time_t __wrap_time(time_t *t)
{
    // Only whether a pointer was passed is recorded, as 1 or 0.
    note("time", {t ? 1 : 0});
    // A fixed_time of 0 means the real clock.
    if (fixed_time == 0)
        return __real_time(t);
    if (t)
        *t = fixed_time;
    return fixed_time;
}

}  // extern "C"
