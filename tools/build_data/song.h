#pragma once
// A General MIDI song written as notes on a beat grid and saved as a
// Standard MIDI File (format 1: a tempo track and one track per channel).

#include <string>
#include <vector>

class Song {
public:
    Song(double bpm, double length_in_beats);

    void instrument(int channel, int program, int volume = 100, int pan = 64);
    void note(int channel, double beat, double length, int pitch, int velocity);
    // A tune line in a small notation: space-separated "pitch+length" tokens
    // such as "A4e C#5q Bb3dq r h": pitch name and octave (C4 = 60) or r for a
    // rest; length s (1/4 beat), e (1/2), q (1), h (2), w (4), d before it
    // adds half. "|" is ignored (bar lines for the reader). Returns the beat
    // after the last note.
    double line(int channel, double beat, const std::string &tokens, int velocity, int transpose = 0,
                double legato = 0.95);
    void chord(int channel, double beat, double length, const std::vector<int> &pitches, int velocity);
    void drum(double beat, int key, int velocity);

    bool save(const std::string &path) const;

private:
    struct Event {
        int pulse;
        int order;  // note-offs before note-ons at the same pulse
        unsigned char bytes[3];
        int size;
    };
    int pulse(double beat) const;
    void add(double beat, int order, int b0, int b1, int b2, int size = 3);

    double bpm, length;
    std::vector<Event> events[16];
};

// MIDI note number of a name such as "C#4" or "Bb2" (C4 = 60); -1 if not a note.
int note_number(const std::string &name);
