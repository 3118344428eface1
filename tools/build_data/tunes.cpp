// General MIDI programs used are all in Debian's freepats set, so every part
// is heard through Allegro's DIGMID synthesizer.

#include "tunes.h"

#include <vector>

namespace {

// General MIDI programs and drum keys.
enum Program {
    // Values are zero-based General MIDI program numbers. They are passed to Song::instrument
    // together with a channel number, and later note and chord calls name that channel.
    tubular_bells = 14,
    distortion_guitar = 30,
    fretless_bass = 35,
    synth_bass = 38,
    timpani = 47,
    strings = 48,
    choir = 53,
    trumpet = 56,
    trombone = 57,
    french_horn = 60,
    brass = 61,
    square_lead = 80,
    new_age = 88,
    halo_pad = 94,
    sweep_pad = 95,
    crystal = 98,
};
// Values are key numbers on the General MIDI percussion map and are passed to Song::drum as the
// pitch of each hit.
enum Drum { kick = 36, snare = 38, low_tom = 41, hat = 42, mid_tom = 45, open_hat = 46, high_tom = 48, crash = 49 };

// Chords as root note and intervals.
struct Chord {
    int root;
    std::vector<int> shape;
};
// Each shape lists semitone offsets above Chord::root, so a shape's size sets how many notes
// voicing returns.
const std::vector<int> minor = {0, 3, 7}, major = {0, 4, 7}, maj7 = {0, 4, 7, 11}, min7 = {0, 3, 7, 10},
                       sus4 = {0, 5, 7};

// Adds the root and twelve semitones per octave_shift to each interval. For example, {57, minor}
// with shift -1 gives 45, 48, 52, and an empty shape gives an empty vector.
std::vector<int> voicing(const Chord &c, int octave_shift = 0)
{
    std::vector<int> out;
    for (int i : c.shape)
        out.push_back(c.root + i + 12 * octave_shift);
    return out;
}

}  // namespace

Song mission_tune()
{
    // The 24 bars run three times through the eight-bar cycle, and bar / 8 numbers the sections 0,
    // 1 and 2.
    const int bars = 24;
    const double bpm = 138;
    Song s(bpm, bars * 4);
    s.instrument(0, synth_bass, 105);
    s.instrument(1, distortion_guitar, 38, 40);
    s.instrument(2, square_lead, 85, 80);
    s.instrument(3, strings, 90, 64);
    s.instrument(4, brass, 32, 90);
    // A minor, eight bars: Am Am F F C C G E.
    const Chord cycle[8] = {{57, minor}, {57, minor}, {53, major}, {53, major},
                            {48, major}, {48, major}, {55, major}, {52, major}};
    for (int bar = 0; bar < bars; bar++) {
        const Chord &c = cycle[bar % 8];
        const int section = bar / 8;
        const double b0 = bar * 4.0;
        // Pumping eighth-note bass with octave kicks.
        int root = c.root - 24;
        // Offsets above the root per eighth note. For an A chord the root is 57 - 24 = 33, so the
        // bass plays 33, 33, 45, 33, 33, 45, 33, 40, with the on-beat eighths louder (124 against
        // 100).
        const int bass_oct[8] = {0, 0, 12, 0, 0, 12, 0, 7};
        for (int i = 0; i < 8; i++)
            s.note(0, b0 + i * 0.5, 0.42, root + bass_oct[i], i % 2 ? 100 : 124);
        // Strings hold the harmony in the opening section.
        if (section == 0)
            s.chord(3, b0, 3.9, voicing(c, 0), 70);
        // Power chords chug from the second section on.
        if (section >= 1)
            for (int i = 0; i < 8; i++)
                if (i != 3 && i != 7)
                    s.chord(1, b0 + i * 0.5, 0.4, {c.root - 12, c.root - 5, c.root}, i == 0 ? 88 : 80);
        // Brass stabs in the last section.
        if (section == 2) {
            s.chord(4, b0, 0.5, voicing(c, 0), 72);
            s.chord(4, b0 + 1.5, 0.5, voicing(c, 0), 68);
        }
        // Drums: kick, backbeat snare, eighth hats, a crash on each section.
        for (int i = 0; i < 8; i++)
            s.drum(b0 + i * 0.5, i % 2 ? hat : (i == 4 ? open_hat : hat), i % 2 ? 60 : 80);
        s.drum(b0, kick, 120);
        s.drum(b0 + 1.5, kick, 100);
        s.drum(b0 + 2, kick, 115);
        s.drum(b0 + 1, snare, 110);
        s.drum(b0 + 3, snare, 115);
        if (bar % 8 == 0)
            s.drum(b0, crash, 110);
        // The last bar of each cycle closes with four sixteenth-note toms filling beat 3, high to
        // low.
        if (bar % 8 == 7) {
            // A tom fill leads into the next section.
            const int fill[4] = {high_tom, high_tom, mid_tom, low_tom};
            for (int i = 0; i < 4; i++)
                s.drum(b0 + 3 + i * 0.25, fill[i], 100);
        }
    }
    // The lead sings in the second section and rises an octave in the third.
    s.line(2, 32,
           "A4e C5e E5q D5e C5e D5q | E5dq A5e G5q E5q | F5e E5e C5q A4q C5q | D5dq C5e A4h |"
           "G4e C5e E5q G5q E5q | F5e E5e D5e C5e D5h | B4e D5e G5q F5e E5e D5q | G#5h E5q B4q",
           100);
    s.line(2, 64,
           "A5q G5e A5e C6q B5e A5e | E5h rq E5e G5e | A5dq G5e F5q E5q | F5e G5e A5e C6e A5h |"
           "G5q E5e G5e C6q G5q | A5e G5e E5e D5e C5h | D5e G5e B5e D6e B5q G5q | E6h B5q G#5q",
           108);
    return s;
}

Song menu_tune()
{
    const int bars = 12;
    Song s(72, bars * 4);
    s.instrument(0, halo_pad, 45);
    s.instrument(1, crystal, 41, 40);
    s.instrument(2, fretless_bass, 45);
    s.instrument(3, new_age, 42, 90);
    s.instrument(4, sweep_pad, 37, 64);
    // D lydian drifting: Dmaj7 E/D Bm7 Gmaj7 ...
    const Chord prog[bars] = {{62, maj7}, {62, maj7}, {64, major}, {64, major}, {59, min7}, {59, min7},
                              {55, maj7}, {55, maj7}, {62, maj7},  {64, major}, {55, maj7}, {57, sus4}};
    for (int bar = 0; bar < bars; bar++) {
        const Chord &c = prog[bar];
        const double b0 = bar * 4.0;
        s.chord(0, b0, 4, voicing(c, -1), 84);
        // Bars 2, 3 and 9 hold E major, but the bass stays on 62 - 24 = 38, a D pedal under them.
        // Other bars play the chord root two octaves down.
        s.note(2, b0, 3.8, (bar == 2 || bar == 3 || bar == 9 ? 62 : c.root) - 24, 96);
        // A slow arpeggio that twinkles over the pad.
        std::vector<int> tones = voicing(c, 0);
        const int order[8] = {0, 1, 2, 3, 2, 1, 3, 2};
        for (int i = 0; i < 8; i++) {
            // The modulo lets the one pattern serve both three- and four-note chords. For E major
            // (64, 68, 71), index 3 wraps to 0, giving 64, 68, 71, 64, 71, 68, 64, 71, each raised
            // an octave.
            int t = order[i] % static_cast<int>(tones.size());
            s.note(1, b0 + i * 0.5, 0.95, tones[t] + 12, 70 + (i == 0 ? 16 : 0));
        }
        // Every fourth bar starts an eight-beat pad, so it lasts until the next one begins. It
        // holds the fifth and the major third an octave up; for 62 that is 69 and 78.
        if (bar % 4 == 0)
            s.chord(4, b0, 8, {c.root + 7, c.root + 12 + 4}, 70);
    }
    // The melody starts at beat 16, bar 4, after the pad and arpeggio have run alone for four
    // bars.
    s.line(3, 16, "F#5h A5q E5q | D5w | C#5h E5q B4q | A4w | F#5h A5q C#6q | B5h A5h | G5h E5q F#5q | E5w", 92);
    return s;
}

Song victory_tune()
{
    const int bars = 10;
    Song s(66, bars * 4);
    s.instrument(0, brass, 40);
    s.instrument(1, strings, 52);
    s.instrument(2, trumpet, 60, 70);
    s.instrument(3, timpani, 44);
    s.instrument(4, trombone, 56, 50);
    const Chord prog[bars] = {{60, major}, {55, major}, {57, minor}, {53, major}, {60, major},
                              {55, major}, {57, minor}, {53, major}, {55, sus4},  {60, major}};
    for (int bar = 0; bar < bars; bar++) {
        const Chord &c = prog[bar];
        const double b0 = bar * 4.0;
        s.chord(1, b0, 4, voicing(c, 0), 70);
        s.chord(0, b0, 1.9, voicing(c, -1), 80);
        s.chord(0, b0 + 2, 1.9, voicing(c, -1), 74);
        s.note(4, b0, 3.9, c.root - 24, 80);
        // Timpani: a rolled swell into each bar's downbeat.
        s.note(3, b0, 1, c.root - 24 + (c.root % 2 ? 0 : 12), 110);
        // The swell is played only in odd bars, so it leads into the downbeat of each even bar.
        if (bar % 2 == 1)
            for (int i = 0; i < 6; i++)
                s.note(3, b0 + 3 + i / 6.0, 0.15, c.root - 24, 60 + i * 8);
    }
    s.line(2, 0,
           "C5h E5q G5q | G5h F5q E5q | E5h D5q C5q | C5h A4h | G4q C5q E5q G5q |"
           "B5h A5q G5q | A5q G5q E5q C5q | F5h E5q D5q | D5h G5h | C6w",
           100);
    return s;
}

Song intro_tune()
{
    const int bars = 20;
    Song s(96, bars * 4);
    s.instrument(0, strings, 65);
    s.instrument(1, french_horn, 68, 60);
    s.instrument(2, timpani, 60);
    s.instrument(3, choir, 36, 70);
    s.instrument(4, brass, 30, 80);
    s.instrument(5, tubular_bells, 48, 40);
    const Chord prog[bars] = {{50, minor}, {50, minor}, {46, major}, {46, major}, {43, minor}, {43, minor}, {45, major},
                              {45, major}, {50, minor}, {50, minor}, {46, major}, {48, major}, {43, minor}, {45, major},
                              {50, minor}, {50, minor}, {53, major}, {48, major}, {50, minor}, {45, major}};
    for (int bar = 0; bar < bars; bar++) {
        const Chord &c = prog[bar];
        const double b0 = bar * 4.0;
        // Marching string ostinato: root, root, fifth, root in eighths.
        const int steps[8] = {0, 0, 12, 0, 7, 0, 12, 7};
        for (int i = 0; i < 8; i++)
            s.note(0, b0 + i * 0.5, 0.45, c.root + steps[i], i % 4 == 0 ? 110 : 88);
        // Timpani strike an octave below the root on beats 0, 2 and 3.5.
        s.note(2, b0, 0.9, c.root - 12, 96);
        s.note(2, b0 + 2, 0.9, c.root - 12, 100);
        s.note(2, b0 + 3.5, 0.4, c.root - 12, 90);
        // Choir enters at bar 4 an octave up, brass adds stabs on even bars from bar 8, and every
        // fourth bar gets a crash and a bell two octaves above the root.
        if (bar >= 4)
            s.chord(3, b0, 4, voicing(c, 1), 70);
        if (bar >= 8 && bar % 2 == 0)
            s.chord(4, b0, 1.5, voicing(c, 0), 76);
        if (bar % 4 == 0) {
            s.drum(b0, crash, 105);
            s.note(5, b0, 3, c.root + 24, 80);
        }
        s.drum(b0, low_tom, 110);
        s.drum(b0 + 1.5, low_tom, 90);
        s.drum(b0 + 2, mid_tom, 100);
    }
    s.line(1, 0,
           "D4h A4h | G4dq F4e E4q D4q | F4h Bb4h | A4dq G4e F4q D4q | G4h Bb4q D5q | C5dq Bb4e A4h |"
           "A4h C#5h | E5w",
           105);
    // The first horn line covers bars 0 to 7. This twelve-bar line starts at beat 32, bar 8, so it
    // ends with the song at bar 20.
    s.line(1, 32,
           "D5h F5q A5q | G5dq F5e E5q D5q | F5h D5q Bb4q | C5h E5h | Bb4h G4q Bb4q | A4dq G4e E4q C#4q |"
           "D4w | rw | F5h A5q F5q | G5h E5h | D5h F5q D5q | C#5w",
           112);
    return s;
}
