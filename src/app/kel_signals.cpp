#include "kel_signals.h"

#include <X11/Xlib.h>
#include <allegro.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <pthread.h>
#include <unistd.h>

namespace {

constexpr int end_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// The first end signal that came, 0 until one does. Written by the handler
// on whichever thread took the signal, so it must be lock-free.
std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free);

sigset_t ignored_at_start;

sigset_t end_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : end_signals)
        sigaddset(&set, signal);
    return set;
}

void mask_end_signals(int how)
{
    const sigset_t set = end_set();
    pthread_sigmask(how, &set, nullptr);
}

bool ignored(int signal)
{
    struct sigaction now;
    return sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

// Async-signal-safe: it only notes the signal for the main thread.
void note(int signal)
{
    int none = 0;
    caught.compare_exchange_strong(none, signal);
}

// Gives every end signal the action, but for those ignored at start. The
// handler holds the other end signals back while it runs: unblocked together,
// handlers that nest would run the last one first and let it decide.
void set_end_actions(void (*action)(int))
{
    struct sigaction chosen = {};
    chosen.sa_handler = action;
    chosen.sa_mask = end_set();
    chosen.sa_flags = SA_RESTART;  // a save under way carries on through the signal
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    for (int signal : end_signals)
        sigaction(signal, sigismember(&ignored_at_start, signal) ? &ignore : &chosen, nullptr);
}

// The default action of each end signal ends the process by it.
[[noreturn]] void die_by(int signal)
{
    struct sigaction fatal = {};
    fatal.sa_handler = SIG_DFL;
    sigaction(signal, &fatal, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    _exit(128 + signal);  // not reached
}

void die_by_caught()
{
    if (caught != 0)
        die_by(caught);
}

// Allegro gives back the display (video mode, grabs, the window), stops its
// threads and the sound, and puts back the signal dispositions it found. The
// signals are held meanwhile, so that a second one cannot cut it short, and
// noted again afterwards, so that one that comes later cannot overrule the
// first with the default action Allegro put back.
void shut_down_allegro()
{
    mask_end_signals(SIG_BLOCK);
    allegro_exit();
    set_end_actions(note);
}

// Registered after Allegro's own exit handler, so it runs before it: a
// signal that came before or during the last save ends the game by that
// signal, and so does one that comes after, while the process ends.
void end_at_exit()
{
    shut_down_allegro();
    mask_end_signals(SIG_UNBLOCK);  // one held back while Allegro shut down is noted now
    die_by_caught();
    set_end_actions(SIG_DFL);
    die_by_caught();  // noted between the look and the change
}

// Whether a save is under way, and whether the lost display has ended the
// game, which then writes no more. The display-lost handler takes it on
// whichever thread found the display gone, so it is lock-free as well.
enum class Save_state { no_save, saving, ending };
std::atomic<Save_state> save_state{Save_state::no_save};
static_assert(std::atomic<Save_state>::is_always_lock_free);

[[noreturn]] void stay()
{
    for (;;)
        pause();
}

void write_error(const char *text)
{
    for (size_t left = strlen(text); left > 0;) {
        const ssize_t n = write(STDERR_FILENO, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

// Xlib calls it, on whichever thread found the connection gone, and exits
// if it returns. It touches neither X nor Allegro, whose locks the thread
// may hold, and runs no exit handler: Allegro's would wait on those locks.
int lose_display(Display *)
{
    static std::atomic<bool> reported{false};
    if (reported.exchange(true))
        stay();  // another thread is ending the game
    write_error("The display was lost: the game ends.\n");
    constexpr timespec nap = {0, 1000000};
    for (Save_state idle = Save_state::no_save; !save_state.compare_exchange_weak(idle, Save_state::ending);
         idle = Save_state::no_save)
        nanosleep(&nap, nullptr);
    die_by_caught();
    _exit(1);
}

}  // namespace

void hold_end_signals()
{
    sigemptyset(&ignored_at_start);
    for (int signal : end_signals)
        if (ignored(signal))
            sigaddset(&ignored_at_start, signal);
    mask_end_signals(SIG_BLOCK);
}

void catch_end_signals()
{
    set_end_actions(note);
    XSetIOErrorHandler(lose_display);
    atexit(end_at_exit);
    mask_end_signals(SIG_UNBLOCK);
}

void end_on_signal()
{
    if (caught == 0)
        return;
    shut_down_allegro();
    die_by(caught);
}

void save_begins()
{
    Save_state idle = Save_state::no_save;
    if (!save_state.compare_exchange_strong(idle, Save_state::saving))
        stay();
}

void save_ends()
{
    save_state = Save_state::no_save;
}
