#pragma once

// The ways the game is ended from outside: an end signal, or the loss of
// the X display.
//
// The signals that ask the game to end (SIGHUP, SIGINT, SIGQUIT, SIGTERM)
// end it by that same signal, with Allegro shut down first from the main
// thread, between two frames, so that the display is given back as Allegro
// found it. Allegro's own handlers shut it down from inside the signal,
// under the feet of the main thread, which crashed when it was drawing.
// When several come, the first the game receives decides: two sent a moment
// apart are both pending when a thread next takes a signal, and the system
// hands over the lower-numbered first. Nothing is saved on the way out:
// the career stays as the last save left it.
//
// A lost display (the X server killed or gone) ends the game at once with
// status 1, or by an end signal if one came before it ended, after a line on
// standard error. Xlib's own reaction, exit() on whichever thread noticed,
// shut Allegro down under the main thread or hung inside Allegro's shutdown.
// A save under way is finished first, so the career file is whole.

// Before install_allegro: holds the signals back until catch_end_signals
// (one that comes meanwhile waits), and notes those the game was started
// with ignored, as by nohup or a script's background job: they stay ignored.
void hold_end_signals();

// Right after install_allegro: our handler in place of Allegro's, which only
// notes the signal, then the signals let in, and the loss of the display
// caught. From here on exit() also ends by a signal that came and was not
// yet acted on, or that comes while the game shuts down.
void catch_end_signals();

// Where the main thread may shut Allegro down (after a frame, while waiting
// for a key): ends the process by the signal that came, if one did.
void end_on_signal();

// Around every write of the career file: a display lost meanwhile ends the
// game only once the save is done. A save asked for after the display was
// lost never starts: the game is ending on another thread.
void save_begins();
void save_ends();
