// Listens for one of the game's samples in a stretch of captured audio: the
// best normalised correlation of the sample (resampled to the capture's rate)
// with the capture's mono mix, 0 (not there) to 1 (there alone). The capture
// is Allegro's output: unsigned 16-bit stereo.

#include <allegro.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int decimation = 2;  // both signals at half the capture rate: quick enough

std::vector<float> sample_wave(const SAMPLE *s, int capture_rate)
{
    std::vector<float> raw(s->len);
    for (unsigned long i = 0; i < s->len; i++) {
        if (s->bits == 8)
            raw[i] = (static_cast<const unsigned char *>(s->data)[i] - 128) / 128.0f;
        else
            raw[i] = (static_cast<const unsigned short *>(s->data)[i] - 32768) / 32768.0f;
    }
    const double step = static_cast<double>(s->freq) * decimation / capture_rate;
    std::vector<float> out;
    for (double p = 0; p + 1 < raw.size(); p += step) {
        const size_t i = static_cast<size_t>(p);
        const double f = p - i;
        out.push_back(static_cast<float>(raw[i] * (1 - f) + raw[i + 1] * f));
    }
    return out;
}

std::vector<float> capture_mono(const char *path, long from, long to)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(from);
    std::vector<unsigned char> bytes(static_cast<size_t>(to - from));
    in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    const size_t frames = bytes.size() / 4;
    std::vector<float> out;
    for (size_t i = 0; i + decimation <= frames; i += decimation) {
        float sum = 0;
        for (int k = 0; k < decimation; k++) {
            const unsigned char *f = &bytes[(i + k) * 4];
            sum += (f[0] | f[1] << 8) - 32768 + (f[2] | f[3] << 8) - 32768;
        }
        out.push_back(sum / (2 * decimation * 32768.0f));
    }
    return out;
}

double best_correlation(const std::vector<float> &x, const std::vector<float> &t)
{
    double tt = 0;
    for (float v : t)
        tt += v * v;
    if (x.size() < t.size() || tt == 0)
        return 0;
    double xx = 0;
    for (size_t i = 0; i < t.size(); i++)
        xx += x[i] * x[i];
    double best = 0;
    for (size_t k = 0; k + t.size() <= x.size(); k++) {
        if (k > 0)
            xx += x[k + t.size() - 1] * x[k + t.size() - 1] - x[k - 1] * x[k - 1];
        if (xx <= 1e-9)
            continue;
        double xt = 0;
        for (size_t i = 0; i < t.size(); i++)
            xt += x[k + i] * t[i];
        best = std::max(best, std::fabs(xt) / std::sqrt(xx * tt));
    }
    return best;
}

// The loudest stretch of a wave, of the given length: a long sample with a
// quiet tail is known by its attack, where its energy lies.
std::vector<float> loudest_part(const std::vector<float> &wave, size_t length)
{
    if (length == 0 || length >= wave.size())
        return wave;
    double energy = 0, best = -1;
    size_t from = 0;
    for (size_t i = 0; i < wave.size(); i++) {
        energy += wave[i] * wave[i];
        if (i >= length)
            energy -= wave[i - length] * wave[i - length];
        if (i + 1 >= length && energy > best) {
            best = energy;
            from = i + 1 - length;
        }
    }
    return std::vector<float>(wave.begin() + from, wave.begin() + from + length);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 7 && argc != 8) {
        std::fputs("usage: e2e_hear CAPTURE RATE FROM TO DATAFILE OBJECT [MILLISECONDS]   best correlation, 0 to 1\n"
                   "  MILLISECONDS: listen for the loudest stretch of the sample of that length only\n",
                   stderr);
        return 2;
    }
    install_allegro(SYSTEM_NONE, &errno, atexit);
    DATAFILE *data = load_datafile(argv[5]);
    const int object = std::atoi(argv[6]);
    if (!data || data[object].type != DAT_SAMPLE) {
        std::fprintf(stderr, "no sample %d in %s\n", object, argv[5]);
        return 1;
    }
    const int rate = std::atoi(argv[2]);
    const size_t part = argc == 8 ? static_cast<size_t>(std::atol(argv[7])) * rate / decimation / 1000 : 0;
    const std::vector<float> wave = loudest_part(sample_wave(static_cast<SAMPLE *>(data[object].dat), rate), part);
    const std::vector<float> heard = capture_mono(argv[1], std::atol(argv[3]), std::atol(argv[4]));
    std::printf("%.3f\n", best_correlation(heard, wave));
    return 0;
}
