/*
 * Synthesizes mono effects at 22050 Hz from closed formulas. Fixed-seed Prng noise makes each
 * sound come out the same on every run. Each sound is normalised to its own peak, and save_wav
 * writes it as 16-bit PCM WAV through libsndfile.
 */
#include "samples.h"

#include "prng.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int k_rate = 22050;
constexpr double k_two_pi = 2 * M_PI;

// Scales the samples so the largest magnitude equals peak. An all-silent sound is left as it is.
void normalise(Sound &s, float peak)
{
    float top = 0;
    for (float v : s.samples)
        top = std::max(top, std::fabs(v));
    if (top > 0)
        for (float &v : s.samples)
            v *= peak / top;
}

}  // namespace

// A bright zap: a square-ish tone that sweeps down fast, with a touch of noise.
Sound laser_shot()
{
    Sound s{k_rate, {}};
    const double length = 0.16;
    // 0.16 s at 22050 Hz gives 3528 samples.
    const int n = static_cast<int>(length * k_rate);
    Prng prng(0x1A5E);
    double phase = 0, phase2 = 0;
    for (int i = 0; i < n; i++) {
        double t = static_cast<double>(i) / k_rate;
        // The pitch falls from 2160 Hz at t = 0 to about 366 Hz by the end, where e^-2.88 is about
        // 0.056.
        double f = 1900 * std::exp(-t * 18) + 260;
        // Phase is accumulated per sample rather than computed as sin(2 pi f t), so the sweeping
        // frequency never makes the waveform jump.
        phase += k_two_pi * f / k_rate;
        phase2 += k_two_pi * f * 1.5 / k_rate;
        // tanh(3 sin) flattens the sine toward a square wave, and a quieter tone at 1.5 times the
        // pitch is added on top.
        double tone = std::tanh(3 * std::sin(phase)) * 0.7 + 0.3 * std::sin(phase2);
        double noise = prng.range(-1, 1) * std::exp(-t * 60);
        // A 2 ms linear ramp in place of a hard start, to avoid a click at the onset.
        double attack = std::min(1.0, t / 0.002);
        double env = attack * std::exp(-t * 20);
        s.samples.push_back(static_cast<float>((tone * 0.85 + noise * 0.3) * env));
    }
    normalise(s, 0.25f);
    return s;
}

// A deep boom: a falling sub tone under low-passed noise with a long tail.
Sound explosion()
{
    Sound s{k_rate, {}};
    const double length = 1.4;
    // 1.4 s gives 30870 samples.
    const int n = static_cast<int>(length * k_rate);
    Prng prng(0xB00B5);
    double low = 0, lower = 0, phase = 0;
    for (int i = 0; i < n; i++) {
        double t = static_cast<double>(i) / k_rate;
        double white = prng.range(-1, 1);
        // Two one-pole low-passes whose cut-off closes as the blast dies.
        double cut = 0.02 + 0.25 * std::exp(-t * 5);
        // The cut-off runs from 0.27 at t = 0 toward 0.02, so the noise grows darker as it decays.
        low += (white - low) * cut;
        lower += (low - lower) * cut;
        // The thump falls from 122 Hz toward 32 Hz.
        double f = 90 * std::exp(-t * 2.5) + 32;
        phase += k_two_pi * f / k_rate;
        double thump = std::sin(phase) * std::exp(-t * 4);
        double crackle = white * std::exp(-t * 30) * 0.35;
        double attack = std::min(1.0, t / 0.004);
        // The envelope is a fast decay for the blast plus a slower quarter-weight decay for the
        // tail.
        double env = attack * (0.75 * std::exp(-t * 3.2) + 0.25 * std::exp(-t * 1.2));
        s.samples.push_back(static_cast<float>((lower * 3.2 + thump * 0.9 + crackle) * env));
    }
    normalise(s, 0.35f);
    return s;
}

bool save_wav(const Sound &sound, const std::string &path)
{
    SF_INFO info{};
    info.samplerate = sound.rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        return false;
    sf_count_t n = static_cast<sf_count_t>(sound.samples.size());
    // libsndfile converts the floats to 16-bit PCM. Success needs every frame written and a clean
    // close.
    bool ok = sf_write_float(f, sound.samples.data(), n) == n;
    return sf_close(f) == 0 && ok;
}
