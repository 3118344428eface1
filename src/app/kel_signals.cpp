#include "kel_signals.h"

#include <allegro.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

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

// Allegro gives back the display (video mode, grabs, the window), stops its
// threads and the sound, and puts back the signal dispositions it found. The
// signals are held meanwhile, so that a second one cannot cut it short.
void shut_down_allegro()
{
    mask_end_signals(SIG_BLOCK);
    allegro_exit();
}

// Registered after Allegro's own exit handler, so it runs before it: a
// signal that came during the last save ends the game by that signal, and
// one that comes while Allegro shuts down takes its default action at once.
void end_at_exit()
{
    shut_down_allegro();
    if (caught != 0)
        die_by(caught);
    mask_end_signals(SIG_UNBLOCK);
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
    struct sigaction catcher = {};
    catcher.sa_handler = note;
    catcher.sa_flags = SA_RESTART;  // a save under way carries on through the signal
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    for (int signal : end_signals)
        sigaction(signal, sigismember(&ignored_at_start, signal) ? &ignore : &catcher, nullptr);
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
