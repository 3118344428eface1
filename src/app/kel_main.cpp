#include <allegro.h>

#include <csignal>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

#include "kel_game.h"

namespace {

// A launcher may start the game with standard input, output or error closed.
// The X connection would then take that descriptor, and a line the game
// prints would go into the X stream and hang it: each one closed is opened
// on /dev/null first. Opening takes the lowest free descriptor, which in
// this order is the closed one.
void fill_closed_standard_streams()
{
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        if (fcntl(fd, F_GETFD) < 0)
            open("/dev/null", O_RDWR);
}

}  // namespace

int main()
{
    fill_closed_standard_streams();
    // Past a file-size limit a write then fails, as on a full disk, and the
    // save says so; the signal's default action would end the game silently.
    signal(SIGXFSZ, SIG_IGN);
    srand(time(0));
    Kel_app *app = new Kel_app;
    app->menu();
}
END_OF_MAIN()
