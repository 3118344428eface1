/*
 * Collects timed MIDI channel messages and writes them as a Standard MIDI File through libsmf.
 * Every note, drum, chord, line and instrument call ends in add, which turns beats into pulses and
 * files the event under its channel. save then sorts each channel's events by pulse and order. It
 * writes a tempo track, then one track per non-empty channel, and ends every track at the song
 * length.
 */
#include "song.h"

#include <smf.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

// 192 pulses per quarter note, so beat 1.5 becomes pulse 288.
constexpr int k_ppqn = 192;
constexpr int k_drum_channel = 9;

}  // namespace

Song::Song(double bpm_, double length_in_beats) : bpm(bpm_), length(length_in_beats) {}

int Song::pulse(double beat) const
{
    return static_cast<int>(std::lround(beat * k_ppqn));
}

void Song::add(double beat, int order, int b0, int b1, int b2, int size)
{
    Event e{pulse(beat),
            order,
            {static_cast<unsigned char>(b0), static_cast<unsigned char>(b1), static_cast<unsigned char>(b2)},
            size};
    // The channel comes from the low nibble of the status byte, so 0x93 lands in events[3].
    events[b0 & 0x0f].push_back(e);
}

void Song::instrument(int channel, int program, int volume, int pan)
{
    // Program change carries one data byte, hence size 2; controllers 7 and 10 are volume and pan,
    // all placed at pulse 0 with order 0 so they precede notes there.
    add(0, 0, 0xc0 | channel, program, 0, 2);
    add(0, 0, 0xb0 | channel, 7, volume);
    add(0, 0, 0xb0 | channel, 10, pan);
}

void Song::note(int channel, double beat, double len, int pitch, int velocity)
{
    // Out-of-range pitches and notes starting at or after the end are dropped, and ends are
    // clipped to the loop point.
    if (pitch < 0 || pitch > 127 || beat >= length)
        return;
    double end = std::min(beat + len, length);
    // Velocity is kept at least 1 because a note-on with velocity 0 means note-off; order 2 here
    // against 1 for the off lets a repeated pitch stop before it restarts.
    add(beat, 2, 0x90 | channel, pitch, std::clamp(velocity, 1, 127));
    add(end, 1, 0x80 | channel, pitch, 0);
}

void Song::chord(int channel, double beat, double len, const std::vector<int> &pitches, int velocity)
{
    for (int p : pitches)
        note(channel, beat, len, p, velocity);
}

void Song::drum(double beat, int key, int velocity)
{
    note(k_drum_channel, beat, 0.25, key, velocity);
}

int note_number(const std::string &name)
{
    static const int base[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (name.empty() || name[0] < 'A' || name[0] > 'G')
        return -1;
    // Example: "C#4" gives 0 + 1 + 12 * 5 = 61, and "Bb2" gives 11 - 1 + 36 = 46.
    int n = base[name[0] - 'A'];
    size_t i = 1;
    while (i < name.size() && (name[i] == '#' || name[i] == 'b'))
        n += name[i++] == '#' ? 1 : -1;
    if (i >= name.size())
        return -1;
    int octave = std::stoi(name.substr(i));
    return n + 12 * (octave + 1);
}

double Song::line(int channel, double beat, const std::string &tokens, int velocity, int transpose, double legato)
{
    std::istringstream in(tokens);
    std::string t;
    while (in >> t) {
        if (t == "|")
            continue;
        // Split off the length letters at the end.
        size_t cut = t.size();
        // For "C#5dq" this strips "dq", leaving pitch "C#5" and 1 * 1.5 = 1.5 beats.
        while (cut > 0 && std::string("sehqwd").find(t[cut - 1]) != std::string::npos)
            cut--;
        std::string pitch = t.substr(0, cut), len = t.substr(cut);
        double beats = 0;
        bool dotted = false;
        for (char c : len) {
            switch (c) {
            case 'd': dotted = true; break;
            case 's': beats = 0.25; break;
            case 'e': beats = 0.5; break;
            case 'q': beats = 1; break;
            case 'h': beats = 2; break;
            case 'w': beats = 4; break;
            }
        }
        if (dotted)
            beats *= 1.5;
        if (pitch != "r")
            note(channel, beat, beats * legato, note_number(pitch) + transpose, velocity);
        beat += beats;
    }
    return beat;
}

bool Song::save(const std::string &path) const
{
    smf_t *smf = smf_new();
    if (!smf || smf_set_ppqn(smf, k_ppqn) != 0)
        return false;
    const int end = pulse(length);
    smf_track_t *tempo = smf_track_new();
    smf_add_track(smf, tempo);
    // Microseconds per quarter note: 120 bpm gives 500000, packed big-endian into the set-tempo
    // meta event.
    int us = static_cast<int>(std::lround(60000000.0 / bpm));
    unsigned char set_tempo[] = {0xff,
                                 0x51,
                                 0x03,
                                 static_cast<unsigned char>(us >> 16),
                                 static_cast<unsigned char>(us >> 8),
                                 static_cast<unsigned char>(us)};
    smf_track_add_event_pulses(tempo, smf_event_new_from_pointer(set_tempo, sizeof set_tempo), 0);
    bool ok = smf_track_add_eot_pulses(tempo, end) == 0;
    for (const std::vector<Event> &channel : events) {
        if (channel.empty())
            continue;
        // The sort works on a copy so save stays const, and stable sorting keeps ties in insertion
        // order.
        std::vector<Event> sorted = channel;
        std::stable_sort(sorted.begin(), sorted.end(), [](const Event &a, const Event &b) {
            return a.pulse != b.pulse ? a.pulse < b.pulse : a.order < b.order;
        });
        smf_track_t *track = smf_track_new();
        smf_add_track(smf, track);
        for (const Event &e : sorted) {
            smf_event_t *ev = smf_event_new_from_pointer(const_cast<unsigned char *>(e.bytes), e.size);
            smf_track_add_event_pulses(track, ev, e.pulse);
        }
        // Every track ends at the loop point, so the tune repeats in time.
        ok = ok && smf_track_add_eot_pulses(track, end) == 0;
    }
    ok = ok && smf_save(smf, path.c_str()) == 0;
    smf_delete(smf);
    return ok;
}
