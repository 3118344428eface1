// A private X server for a test process.
//
// Programs linked with kel_xvfb_env get their own main(): before the first
// test it starts `Xvfb -displayfd` on a free display at 800x600+ in 16-bit
// depth and points DISPLAY at it; after the last test it stops the server.
// Allegro's X11 drivers, the timer and sound (with no sound card: no drivers)
// then work as on a desktop.
#pragma once

#include <string>

namespace kel_test {

// The display the environment started, for example ":7"; empty before it is up.
const std::string &xvfb_display();

}  // namespace kel_test
