#pragma once

// Position base of every game object: the top-left corner, in screen pixels,
// at which the object's picture is drawn and its collision mask is placed.
class Kel_object {
public:
    int X() const { return x; }
    int Y() const { return y; }

protected:
    int x = 0;
    int y = 0;
};
