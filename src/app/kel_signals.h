#pragma once

// The signals that ask the game to end (SIGHUP, SIGINT, SIGQUIT, SIGTERM)
// end it by that same signal, with Allegro shut down first from the main
// thread, between two frames, so that the display is given back as Allegro
// found it. Allegro's own handlers shut it down from inside the signal,
// under the feet of the main thread, which crashed when it was drawing.
// Nothing is saved on the way out: the career stays as the last save left it.

// Before install_allegro: holds the signals back until catch_end_signals
// (one that comes meanwhile waits), and notes those the game was started
// with ignored, as by nohup or a script's background job: they stay ignored.
void hold_end_signals();

// Right after install_allegro: our handler in place of Allegro's, which only
// notes the signal, then the signals let in. From here on exit() also ends
// by a signal that came and was not yet acted on.
void catch_end_signals();

// Where the main thread may shut Allegro down (after a frame, while waiting
// for a key): ends the process by the signal that came, if one did.
void end_on_signal();
