// Measuring the band-limited engine on its output: whole-stream runs, tone
// fits and a windowed spectrum for image and alias levels.
#ifndef ZU_TEST_BL_MEASURE_H
#define ZU_TEST_BL_MEASURE_H

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "bl_engine.h"

namespace zt {

using zu::bl::Preset;

// Runs a whole stream through a new engine in blocks of `block` input frames
// and output room `room`, then feeds silence until `total` frames are out.
template <typename Sample>
std::vector<Sample> convert(zu::bl::Engine *e, const std::vector<Sample> &in, int32_t channels, int64_t total,
                            int32_t block = 4096, int32_t room = 4096)
{
    std::vector<Sample> out(static_cast<size_t>(total) * channels);
    std::vector<Sample> silence(static_cast<size_t>(block) * channels);
    const int64_t frames = static_cast<int64_t>(in.size()) / channels;
    int64_t pos = 0;
    int64_t made = 0;
    while (made < total) {
        const bool live = pos < frames;
        const int64_t left = live ? frames - pos : block;
        const auto n = static_cast<int32_t>(left < block ? left : block);
        const int64_t free_frames = total - made;
        const auto cap = static_cast<int32_t>(free_frames < room ? free_frames : room);
        int32_t used = 0;
        int32_t wrote = 0;
        zu::bl::process(e, live ? in.data() + pos * channels : silence.data(), n, out.data() + made * channels,
                        cap, &used, &wrote);
        if (live) {
            pos += used;
        }
        made += wrote;
    }
    return out;
}

inline int64_t round_length(int64_t n, int64_t in_rate, int64_t out_rate)
{
    return (2 * n * out_rate + in_rate) / (2 * in_rate);
}

// A mono tone of amplitude `amp` (fraction of full scale) at `hz`, as 24-bit
// words or 16-bit samples, rounded to nearest.
inline std::vector<int32_t> tone_s32(int64_t frames, double hz, double rate, double amp)
{
    std::vector<int32_t> v(static_cast<size_t>(frames));
    for (int64_t i = 0; i < frames; ++i) {
        v[static_cast<size_t>(i)] = static_cast<int32_t>(
                                        std::lround(amp * 8388607.0 *
                                                    std::sin(2 * M_PI * hz * static_cast<double>(i) / rate))) *
                                    256;
    }
    return v;
}

inline std::vector<int16_t> tone_s16(int64_t frames, double hz, double rate, double amp)
{
    std::vector<int16_t> v(static_cast<size_t>(frames));
    for (int64_t i = 0; i < frames; ++i) {
        v[static_cast<size_t>(i)] = static_cast<int16_t>(
            std::lround(amp * 32767.0 * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate)));
    }
    return v;
}

// Least-squares fit of a*cos + b*sin + dc at a known frequency.
struct ToneFit {
    double amp;
    double phase;     // radians, of sin(w i + phase)
    double residual;  // mean square of what the fit leaves
    double power;     // mean square of the fitted tone
};

inline ToneFit fit_tone(const std::vector<double> &x, double cycles_per_sample)
{
    const double w = 2 * M_PI * cycles_per_sample;
    double m[3][4] = {};
    for (size_t i = 0; i < x.size(); ++i) {
        const double f[3] = {std::cos(w * static_cast<double>(i)), std::sin(w * static_cast<double>(i)), 1.0};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                m[r][c] += f[r] * f[c];
            }
            m[r][3] += f[r] * x[i];
        }
    }
    for (int p = 0; p < 3; ++p) {  // Gauss-Jordan, the matrix is well conditioned
        for (int r = 0; r < 3; ++r) {
            if (r != p) {
                const double k = m[r][p] / m[p][p];
                for (int c = 0; c < 4; ++c) {
                    m[r][c] -= k * m[p][c];
                }
            }
        }
    }
    const double a = m[0][3] / m[0][0];
    const double b = m[1][3] / m[1][1];
    const double dc = m[2][3] / m[2][2];
    double res = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double e = x[i] - a * std::cos(w * static_cast<double>(i)) -
                         b * std::sin(w * static_cast<double>(i)) - dc;
        res += e * e;
    }
    const double amp = std::hypot(a, b);
    return ToneFit{amp, std::atan2(a, b), res / static_cast<double>(x.size()), amp * amp / 2};
}

// Amplitude spectrum (1.0 = a full-amplitude tone) of n = 2^k samples under a
// Kaiser window whose sidelobes lie below -200 dB; the main lobe spans
// +-kLobeBins bins.
constexpr int kLobeBins = 10;

inline std::vector<double> spectrum(const std::vector<double> &x)
{
    const size_t n = x.size();
    const double beta = 26.0;
    auto i0 = [](double v) {
        double s = 1, t = 1;
        for (int k = 1; k < 200; ++k) {
            t *= (v / 2) * (v / 2) / (static_cast<double>(k) * k);
            s += t;
        }
        return s;
    };
    std::vector<std::complex<double>> a(n);
    double wsum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double r = 2.0 * static_cast<double>(i) / static_cast<double>(n - 1) - 1.0;
        const double w = i0(beta * std::sqrt(std::fmax(0.0, 1 - r * r))) / i0(beta);
        wsum += w;
        a[i] = x[i] * w;
    }
    for (size_t i = 1, j = 0; i < n; ++i) {  // radix-2 FFT
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(a[i], a[j]);
        }
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> wl = std::polar(1.0, -2 * M_PI / static_cast<double>(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < len / 2; ++k, w *= wl) {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
    std::vector<double> mag(n / 2 + 1);
    for (size_t i = 0; i <= n / 2; ++i) {
        mag[i] = 2 * std::abs(a[i]) / wsum;
    }
    return mag;
}

inline double db(double v) { return 20 * std::log10(v > 1e-30 ? v : 1e-30); }

// Output samples from..from+n as fractions of full scale.
template <typename Sample>
std::vector<double> as_double(const std::vector<Sample> &v, int64_t from, int64_t n)
{
    const double scale = sizeof(Sample) == 2 ? 1.0 / 32767.0 : 1.0 / (8388607.0 * 256.0);
    std::vector<double> d(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        d[static_cast<size_t>(i)] = static_cast<double>(v[static_cast<size_t>(from + i)]) * scale;
    }
    return d;
}

}  // namespace zt

#endif  // ZU_TEST_BL_MEASURE_H
