/*
 * Runs every test against a private X server. Before the tests, SetUp forks an Xvfb child with a
 * pipe to it, reads the display number that Xvfb writes back, keeps it as ":N" in display and
 * exports it as DISPLAY. TearDown terminates and reaps the child. xvfb_display() exposes the
 * stored name to tests.
 */
#include "xvfb.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kel_test {
namespace {

// Empty until SetUp has read a display number.
std::string display;

class Xvfb_environment : public testing::Environment {
public:
    void SetUp() override
    {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child keeps only the write end.
            close(fds[0]);
            // A test process killed by a timeout takes its server with it.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            std::string fd = std::to_string(fds[1]);
            // -displayfd makes Xvfb choose a free display and write its number to this descriptor.
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x16", "-nolisten", "tcp",
                   "-noreset", static_cast<char *>(nullptr));
            // Reached only if exec fails.
            _exit(127);
        }
        // The parent drops its write end, so read sees end of file if Xvfb dies before writing.
        close(fds[1]);
        // Xvfb writes the display number once it accepts clients.
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        display = ":" + number;
        // The 1 overwrites any DISPLAY inherited from the caller.
        setenv("DISPLAY", display.c_str(), 1);
    }

    void TearDown() override
    {
        // Stays -1 unless SetUp forked.
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }

private:
    pid_t pid = -1;
};

}  // namespace

const std::string &xvfb_display()
{
    return display;
}

}  // namespace kel_test

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new kel_test::Xvfb_environment);
    return RUN_ALL_TESTS();
}
