#pragma once

#include "kel_object.h"

// One explosion slot: frames 0 to 14 of an explosion, or frame 15, the hit
// spark, which lasts a single tick.
class Exp : public Kel_object {
public:
    static constexpr int last_frame = 14;
    static constexpr int hit_spark = 15;

    Exp() = default;

    void start(int x, int y) { start(x, y, 0); }
    void start(int x, int y, int frame)
    {
        this->x = x;
        this->y = y;
        this->frame = frame;
        present = true;
    }
    void update()
    {
        if (++frame > last_frame)
            remove();
    }
    void remove()
    {
        x = y = frame = 0;
        present = false;
    }

    int Frame() const { return frame; }
    bool Present() const { return present; }

private:
    int frame = 0;
    bool present = false;
};
