// Listens for one of the game's samples in a stretch of captured audio and
// prints how clearly it is heard: 0 (not there) to 1 (there alone).
//
// The measure is the best normalised correlation of the sample's opening with
// either channel of the capture, both whitened by a first difference. The
// whitening matters: the tunes and the explosion's own rumble live low, where
// unrelated sound correlates with anything, while the opening's crackle and
// zap are broad and correlate only with themselves. Each channel is heard
// alone because a sample is panned at random and the mix on the other side
// would only drown it. The capture is Allegro's output: unsigned 16-bit stereo.

#include <allegro.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

constexpr int decimation = 2;    // both signals at half the capture rate: quick enough
constexpr int opening_ms = 100;  // where the samples' broad attack lies
constexpr int channels = 2;
constexpr int frame_bytes = 4;  // 16-bit stereo

using Wave = std::vector<float>;

Wave sample_wave(const SAMPLE *s, int capture_rate)
{
    Wave raw(s->len);
    for (unsigned long i = 0; i < s->len; i++) {
        if (s->bits == 8)
            raw[i] = (static_cast<const unsigned char *>(s->data)[i] - 128) / 128.0f;
        else
            raw[i] = (static_cast<const unsigned short *>(s->data)[i] - 32768) / 32768.0f;
    }
    const double step = static_cast<double>(s->freq) * decimation / capture_rate;
    Wave out;
    for (double p = 0; p + 1 < raw.size(); p += step) {
        const size_t i = static_cast<size_t>(p);
        const double f = p - i;
        out.push_back(static_cast<float>(raw[i] * (1 - f) + raw[i + 1] * f));
    }
    return out;
}

Wave capture_channel(const std::vector<unsigned char> &bytes, int channel)
{
    const size_t frames = bytes.size() / frame_bytes;
    Wave out;
    for (size_t i = 0; i + decimation <= frames; i += decimation) {
        float sum = 0;
        for (int k = 0; k < decimation; k++) {
            const unsigned char *s = &bytes[(i + k) * frame_bytes + channel * 2];
            sum += (s[0] | s[1] << 8) - 32768;
        }
        out.push_back(sum / (decimation * 32768.0f));
    }
    return out;
}

std::vector<unsigned char> capture_bytes(const char *path, long from, long to)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(from);
    std::vector<unsigned char> bytes(static_cast<size_t>(to > from ? to - from : 0));
    in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

Wave whitened(const Wave &w)
{
    Wave out;
    for (size_t i = 1; i < w.size(); i++)
        out.push_back(w[i] - w[i - 1]);
    return out;
}

double best_correlation(const Wave &x, const Wave &t)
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
        float xt = 0;
        for (size_t i = 0; i < t.size(); i++)
            xt += x[k + i] * t[i];
        best = std::max(best, std::fabs(xt) / std::sqrt(xx * tt));
    }
    return best;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 7) {
        std::fputs("usage: e2e_hear CAPTURE RATE FROM TO DATAFILE OBJECT   how clearly the sample is heard, 0 to 1\n",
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
    Wave opening = sample_wave(static_cast<SAMPLE *>(data[object].dat), rate);
    opening.resize(std::min(opening.size(), static_cast<size_t>(opening_ms) * rate / decimation / 1000));
    const Wave attack = whitened(opening);
    const std::vector<unsigned char> bytes = capture_bytes(argv[1], std::atol(argv[3]), std::atol(argv[4]));
    double heard = 0;
    for (int channel = 0; channel < channels; channel++)
        heard = std::max(heard, best_correlation(whitened(capture_channel(bytes, channel)), attack));
    std::printf("%.3f\n", heard);
    return 0;
}
