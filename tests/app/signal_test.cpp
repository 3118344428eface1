// The signals that ask the game to end (SIGHUP, SIGINT, SIGQUIT, SIGTERM):
// on every screen, and in a wait for a key's release, the game ends by that
// signal before it draws another frame, with Allegro shut down first outside
// the signal handler, and without saving. One started with a signal ignored
// keeps ignoring it. A save under way when a signal comes completes: the
// career file holds one whole career and no temporary file stays; one that
// fails is told before a display lost meanwhile may end the game. Each case
// runs the game in a forked child that builds its own application; this
// process never starts Allegro.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <allegro.h>
#include <allegro/internal/aintern.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app_driver.h"

using namespace kel_test;

namespace {

// Not a career the game writes (it writes one value a line), so any save shows.
const char seeded_career[] = "3 1 0 0 0 0 1";
const char temp_file[] = "data/kel.dat.tmp";
// The child notes here how Allegro was shut down.
const char shutdown_log[] = "shutdown.log";

bool handler_returned = false;  // in the child: the signal was sent and its handler has returned

// Allegro runs it as the first step of allegro_exit.
void note_shutdown()
{
    if (FILE *f = fopen(shutdown_log, "w")) {
        fputs(handler_returned ? "after the handler" : "inside the handler", f);
        fclose(f);
    }
}

std::string shutdown_seen()
{
    FILE *f = fopen(shutdown_log, "r");
    if (!f)
        return "<no shutdown>";
    char text[64] = {};
    const size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    return std::string(text, n);
}

bool temp_file_left()
{
    return std::filesystem::exists(std::filesystem::symlink_status(temp_file));
}

void fresh_files()
{
    write_career(seeded_career);
    std::remove(shutdown_log);
    std::remove(temp_file);
}

class End_signals : public testing::Test {
protected:
    void SetUp() override
    {
        enter_private_dir();
        fresh_files();
    }
};

// In the child: the signals as a terminal leaves them (a script's background
// job ignores SIGINT and SIGQUIT, nohup SIGHUP), and no core file.
void as_from_a_terminal()
{
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM})
        std::signal(signal, SIG_DFL);
    const rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
}

struct Signal_case {
    const char *name;
    Kel_screen screen;
    bool in_wait;  // sent in a wait for Escape's release, not after a frame
    int signal;
};

const Signal_case signal_cases[] = {
    {"intro", Kel_screen::intro, false, SIGINT},
    {"main menu", Kel_screen::menu, false, SIGTERM},
    {"briefing", Kel_screen::briefing, false, SIGQUIT},
    {"mission", Kel_screen::mission, false, SIGHUP},
    {"end-of-mission screen", Kel_screen::mission_over, false, SIGINT},
    {"wait for Escape's release in a mission", Kel_screen::mission, true, SIGTERM},
};

constexpr int kept_going = 3;
constexpr int hiscore_item = 2;  // the child's status when it ran on after the signal

// In the child: plays from the intro to the first mission (Down, Enter, Enter)
// and sends itself the signal on the third frame of the case's screen, or
// in the wait; any frame or wait after that ends the child with kept_going.
void play_until_signal(const Signal_case &c)
{
    as_from_a_terminal();
    app();
    _add_exit_func(note_shutdown, "signal test");
    Driver d;
    bool sent = false;
    auto send = [&] {
        sent = true;
        raise(c.signal);
        handler_returned = true;
    };
    std::map<Kel_screen, int> frames;
    d.on_frame = [&](Kel_screen screen) {
        if (sent)
            _exit(kept_going);
        const int n = ++frames[screen];
        if (screen == c.screen && !c.in_wait && n == 3)
            return send();
        if (screen == Kel_screen::menu)
            hold_keys(n == 1   ? std::initializer_list<int>{KEY_DOWN}
                      : n == 3 ? std::initializer_list<int>{KEY_ENTER}
                               : std::initializer_list<int>{});
        if (screen == Kel_screen::briefing && n == 3)
            hold_keys({KEY_ENTER});
        if (screen == Kel_screen::mission && c.in_wait)
            hold_keys({KEY_ESC});
    };
    d.on_wait = [&] {
        if (sent)
            _exit(kept_going);
        if (c.in_wait && key[KEY_ESC])
            return send();
        release_all_keys();
    };
    d.on_mission = [&](Kel_mission &m) {
        if (c.screen == Kel_screen::mission_over)
            m.player.update_health(-100);
    };
    hold_keys(c.screen == Kel_screen::intro ? std::initializer_list<int>{} : std::initializer_list<int>{KEY_ENTER});
    speed_counter = 1;
    app().menu();
}

TEST_F(End_signals, EndTheGameBySignalOnEveryScreen)
{
    for (const Signal_case &c : signal_cases) {
        SCOPED_TRACE(c.name);
        fresh_files();
        EXPECT_EXIT(play_until_signal(c), testing::KilledBySignal(c.signal), "");
        EXPECT_EQ(shutdown_seen(), "after the handler");
        EXPECT_EQ(career_bytes(), seeded_career) << "saved on the way out";
        EXPECT_FALSE(temp_file_left());
    }
}

// As nohup leaves SIGHUP, and a script's background job SIGINT and SIGQUIT.
TEST_F(End_signals, ASignalIgnoredAtStartStaysIgnored)
{
    EXPECT_EXIT(
        {
            as_from_a_terminal();
            std::signal(SIGINT, SIG_IGN);
            app();
            Driver d;
            int frames = 0;
            d.on_frame = [&](Kel_screen screen) {
                if (screen != Kel_screen::menu)
                    return;
                ++frames;
                if (frames == 2)
                    raise(SIGINT);
                hold_keys(frames == 4 ? std::initializer_list<int>{KEY_ESC} : std::initializer_list<int>{});
            };
            run_menu();
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(career_bytes(), "3\n1\n0\n0\n0\n0\n1") << "Escape's save";
}

// After a menu frame: a step down to "hiscore mode", or Enter there.
void toward_hiscore_mode(const Driver &d)
{
    hold_keys(d.menu->item == hiscore_item ? std::initializer_list<int>{KEY_ENTER}
              : key[KEY_DOWN]              ? std::initializer_list<int>{}
                                           : std::initializer_list<int>{KEY_DOWN});
}

// In the child: the hiscore mode again and again, each run lost at once
// with a higher score than the last, so that every run saves a new career.
[[noreturn]] void save_again_and_again()
{
    as_from_a_terminal();
    app();
    Driver d;
    int score = 10;
    d.on_frame = [&](Kel_screen screen) {
        if (screen == Kel_screen::menu)
            toward_hiscore_mode(d);
        if (screen == Kel_screen::mission_over)
            hold_keys({KEY_ESC});
    };
    d.on_mission = [&](Kel_mission &m) {
        m.player.set_score(++score);
        m.player.update_health(-100);
    };
    run_menu();
    _exit(kept_going);
}

// Signals come from another process at random moments, mostly in the
// middle of a save, which takes most of the child's time.
TEST_F(End_signals, ASaveUnderWayCompletesAndTheCareerStaysWhole)
{
    const int signals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};
    constexpr int rounds = 8;
    const std::regex whole_career("[1-9][0-9]*\n1\n0\n0\n0\n0\n1");
    std::mt19937 random(12345);
    for (int round = 0; round < rounds; ++round) {
        const int sig = signals[round % 4];
        SCOPED_TRACE(testing::Message() << "round " << round << ", signal " << sig);
        fresh_files();
        const pid_t pid = fork();
        if (pid == 0)
            save_again_and_again();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (career_bytes() == seeded_career && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 50000));
        kill(pid, sig);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "wait status " << status;
        const std::string career = career_bytes();
        EXPECT_TRUE(std::regex_match(career, whole_career)) << "career file: '" << career << "'";
        EXPECT_FALSE(temp_file_left());
    }
}

// In the child: the game from its main menu on; step runs after each menu
// frame with the frame's number, from 1.
[[noreturn]] void in_menu(const std::function<void(Driver &, int)> &step)
{
    as_from_a_terminal();
    app();
    Driver d;
    int frames = 0;
    d.on_frame = [&](Kel_screen screen) {
        if (screen == Kel_screen::menu)
            step(d, ++frames);
    };
    run_menu();
    _exit(kept_going);
}

// Held back on this thread, both signals wait, and they come in together
// when let in: the handler of the first must not be overtaken by the second's.
void send_together(int first, int second)
{
    sigset_t both;
    sigemptyset(&both);
    sigaddset(&both, first);
    sigaddset(&both, second);
    pthread_sigmask(SIG_BLOCK, &both, nullptr);
    pthread_kill(pthread_self(), first);
    pthread_kill(pthread_self(), second);
    pthread_sigmask(SIG_UNBLOCK, &both, nullptr);
}

TEST_F(End_signals, OfTwoSignalsTheFirstDecides)
{
    const std::pair<int, int> pairs[] = {{SIGINT, SIGTERM}, {SIGINT, SIGQUIT}, {SIGHUP, SIGTERM}};
    for (const auto &[first, second] : pairs) {
        SCOPED_TRACE(testing::Message() << "signals " << first << " then " << second);
        EXPECT_EXIT(in_menu([first = first, second = second](Driver &, int frame) {
                        if (frame == 2)
                            send_together(first, second);
                    }),
                    testing::KilledBySignal(first), "");
        EXPECT_EQ(career_bytes(), seeded_career);
    }
}

const int all_end_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// Escape in the menu saves and exits; the signal comes as the save begins.
// The save completes, and the game still ends by the signal.
TEST_F(End_signals, ASignalDuringTheLastSaveEndsTheGameByIt)
{
    for (int signal : all_end_signals) {
        SCOPED_TRACE(testing::Message() << "signal " << signal);
        fresh_files();
        EXPECT_EXIT(in_menu([signal](Driver &d, int frame) {
                        d.on_save = [signal] { raise(signal); };
                        hold_keys(frame == 2 ? std::initializer_list<int>{KEY_ESC} : std::initializer_list<int>{});
                    }),
                    testing::KilledBySignal(signal), "");
        EXPECT_EQ(career_bytes(), "3\n1\n0\n0\n0\n0\n1");
        EXPECT_FALSE(temp_file_left());
    }
}

int shutdown_signal = 0;

void signal_in_shutdown()
{
    raise(shutdown_signal);
}

// After the last save, while Allegro shuts down (which puts back its own
// dispositions of some end signals, not of SIGHUP).
TEST_F(End_signals, ASignalWhileTheGameShutsDownEndsItByThatSignal)
{
    for (int signal : all_end_signals) {
        SCOPED_TRACE(testing::Message() << "signal " << signal);
        fresh_files();
        EXPECT_EXIT(in_menu([signal](Driver &, int frame) {
                        shutdown_signal = signal;
                        if (frame == 1)
                            _add_exit_func(signal_in_shutdown, "signal test");
                        hold_keys(frame == 2 ? std::initializer_list<int>{KEY_ESC} : std::initializer_list<int>{});
                    }),
                    testing::KilledBySignal(signal), "");
        EXPECT_EQ(career_bytes(), "3\n1\n0\n0\n0\n0\n1") << "Escape's save";
    }
}

// Allegro's system driver, as allegro_exit shuts it down, puts back the
// dispositions Allegro found for the signals it caught (the default ones
// here); the wrap sends a signal right after.
void (*system_exit)() = nullptr;
int signal_after_system_exit = 0;

void system_exit_then_signal()
{
    system_exit();
    raise(signal_after_system_exit);
}

// One signal as the last save begins, another once Allegro has put back its
// dispositions on the way out (the second is one Allegro catches): the first
// still decides.
TEST_F(End_signals, ASignalAfterAllegroShutDownDoesNotOverruleTheFirst)
{
    const std::pair<int, int> pairs[] = {{SIGHUP, SIGINT}, {SIGTERM, SIGQUIT}, {SIGQUIT, SIGTERM}};
    for (const auto &[first, second] : pairs) {
        SCOPED_TRACE(testing::Message() << "signals " << first << " then " << second);
        fresh_files();
        EXPECT_EXIT(in_menu([first = first, second = second](Driver &d, int frame) {
                        if (frame == 1) {
                            signal_after_system_exit = second;
                            system_exit = system_driver->exit;
                            system_driver->exit = system_exit_then_signal;
                        }
                        d.on_save = [first] { raise(first); };
                        hold_keys(frame == 2 ? std::initializer_list<int>{KEY_ESC} : std::initializer_list<int>{});
                    }),
                    testing::KilledBySignal(first), "");
        EXPECT_EQ(career_bytes(), "3\n1\n0\n0\n0\n0\n1") << "Escape's save";
    }
}

const char lost_line[] = "The display was lost: the game ends.\n";
const char save_failed_line[] = "Could not save the career in data/kel.dat: File too large\n";

// In the child: every later write of the career file fails (as root too).
void fail_saves()
{
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit tiny = {4, 4};
    setrlimit(RLIMIT_FSIZE, &tiny);
}

size_t bytes_waiting(int pipe_end)
{
    int n = 0;
    ioctl(pipe_end, FIONREAD, &n);
    return static_cast<size_t>(n);
}

// In the child: Xlib's reaction to a lost connection, the game's handler, run
// on a thread of its own as on Allegro's; returns once it has said so.
void lose_display_on_another_thread()
{
    const XIOErrorHandler handler = XSetIOErrorHandler(nullptr);
    XSetIOErrorHandler(handler);
    const size_t before = bytes_waiting(STDERR_FILENO);
    std::thread([handler] { handler(nullptr); }).detach();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (bytes_waiting(STDERR_FILENO) < before + strlen(lost_line) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// In the child: fills the pipe on standard error, so that the next print
// waits until the parent reads.
void fill_stderr()
{
    const int flags = fcntl(STDERR_FILENO, F_GETFL);
    fcntl(STDERR_FILENO, F_SETFL, flags | O_NONBLOCK);
    const char filler[4096] = {};
    for (size_t size = sizeof filler; size > 0; size /= 2)
        while (write(STDERR_FILENO, filler, size) > 0) {
        }
    fcntl(STDERR_FILENO, F_SETFL, flags);
}

// Whether the process has ended or its main thread waits in a write to its
// standard error.
bool ended_or_printing(pid_t pid)
{
    siginfo_t info = {};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
        return true;
    std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    std::string fd;
    call >> number >> fd;
    return number == SYS_write && fd == "0x2";
}

// Everything the child writes on the pipe until it ends (at most a minute).
std::string read_to_the_end(int pipe_end, pid_t pid)
{
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char chunk[4096];
    for (;;) {
        pollfd ready = {pipe_end, POLLIN, 0};
        if (poll(&ready, 1, 100) == 0) {
            if (std::chrono::steady_clock::now() < deadline)
                continue;
            kill(pid, SIGKILL);
            ADD_FAILURE() << "the child did not end";
        }
        const ssize_t n = read(pipe_end, chunk, sizeof chunk);
        if (n <= 0)
            return text;
        text.append(chunk, static_cast<size_t>(n));
    }
}

// The display is lost while the last save is under way, and the save fails:
// the player is told before the lost display may end the game. The print
// is held up (standard error is a full pipe) until the child has either
// ended or is waiting to print; a save that counted as ended before its
// print would let the display's thread end the game meanwhile.
TEST_F(End_signals, AFailedSaveIsToldBeforeALostDisplayEndsTheGame)
{
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(err[1], STDERR_FILENO);
        close(err[0]);
        close(err[1]);
        in_menu([](Driver &d, int frame) {
            d.on_save = [] {
                fail_saves();
                lose_display_on_another_thread();
                fill_stderr();
            };
            hold_keys(frame == 2 ? std::initializer_list<int>{KEY_ESC} : std::initializer_list<int>{});
        });
    }
    close(err[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ended_or_printing(pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The display's thread looks every millisecond whether the save has ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string told = read_to_the_end(err[0], pid);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::string lines = told;
    lines.erase(std::remove(lines.begin(), lines.end(), '\0'), lines.end());  // the filler
    EXPECT_NE(lines.find(save_failed_line), std::string::npos) << "standard error: " << lines;
    EXPECT_NE(lines.find(lost_line), std::string::npos) << "standard error: " << lines;
    EXPECT_EQ(career_bytes(), seeded_career);
}

// The hiscore mode keeps a new best before its "game over" screen shows, so
// a signal there cannot lose it.
TEST_F(End_signals, AHiscoreWonIsKeptThroughASignalOnItsGameOverScreen)
{
    EXPECT_EXIT(
        {
            as_from_a_terminal();
            app();
            Driver d;
            d.on_frame = [&](Kel_screen screen) {
                if (screen == Kel_screen::menu)
                    toward_hiscore_mode(d);
                if (screen == Kel_screen::mission_over)
                    raise(SIGHUP);
            };
            d.on_mission = [](Kel_mission &m) {
                m.player.set_score(45);
                m.player.update_health(-100);
            };
            run_menu();
            _exit(kept_going);
        },
        testing::KilledBySignal(SIGHUP), "");
    EXPECT_EQ(career_bytes(), "45\n1\n0\n0\n0\n0\n1");
}

}  // namespace
