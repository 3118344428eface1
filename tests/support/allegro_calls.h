// Sees the library calls the game makes, with their arguments, through a
// link-time seam: a program linked with kel_call_log has the linker's --wrap
// put a noting stand-in in front of each function below. The stand-in passes
// every call on to the real function unless a test asks otherwise, so with
// nothing asked the game runs as it does without the seam.
//
// Seen: play_midi, play_sample, set_gfx_mode, allegro_message, create_bitmap,
// load_datafile, install_int_ex, install_allegro (as the function its inline
// form calls), create_allegro_pmask (the mask kit), srand and time. Calls
// made inside Allegro's own shared library are not seen.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kel_test::calls {

struct Call {
    std::string name;
    std::vector<long> args;        // the integer arguments, in order
    std::string text;              // a file name or the message
    const void *object = nullptr;  // the MIDI, SAMPLE or BITMAP handed over, or the callback
};

// Noting is off until started; starting forgets what was noted before.
void start_noting();
void stop_noting();
const std::vector<Call> &noted();
std::vector<Call> noted(const std::string &name);

// One line per call, for example "set_gfx_mode(-1, 0, 0, 0, 0)" or
// "allegro_message(Oh dear.)"; the object is left out.
std::string describe(const Call &call);
std::vector<std::string> describe(const std::vector<Call> &calls);

// Writes the noted calls, described one per line, into the file when the
// process exits: a death test's child leaves them there for the test.
void write_at_exit(const std::string &path);
std::vector<std::string> read_lines(const std::string &path);

// Runs after each noted call, before the real function.
extern std::function<void(const Call &)> on_call;

// When not 0, the create_bitmap call of this number, counted from 1 since
// noting started, gives null and creates nothing.
extern int failing_create_bitmap;

// install_int_ex only keeps the callback in installed_timer and starts no
// timer: the test then raises the ticks itself.
extern bool timer_held;
extern void (*installed_timer)();

// When not 0, time() gives this value.
extern long fixed_time;

}  // namespace kel_test::calls
