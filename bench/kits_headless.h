#pragma once
// Allegro without a display, for benchmarks on memory bitmaps.
#include <allegro.h>

#include <cerrno>
#include <cstdlib>

inline void start_headless_allegro()
{
    static const bool started = [] {
        install_allegro(SYSTEM_NONE, &errno, atexit);
        set_color_depth(16);
        return true;
    }();
    (void)started;
}
