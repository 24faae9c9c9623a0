// Tones for the drop-in libraries' tests: a sine, and the SINAD of an output
// against the exact tone at the times the output frames stand for, so that
// a delay or a wrong time mapping shows as plainly as noise does.
#ifndef ZU_COMPAT_TONE_H
#define ZU_COMPAT_TONE_H

#include <cmath>
#include <functional>
#include <vector>

namespace zt {

inline constexpr double kPi = 3.14159265358979323846;

// channels interleaved; channel c at freq * (c + 1) Hz, amplitude amp.
inline std::vector<float> tone(long frames, int channels, double rate, double freq, double amp)
{
    std::vector<float> v(static_cast<size_t>(frames * channels));
    for (long i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            v[static_cast<size_t>(i * channels + c)] = static_cast<float>(
                amp * std::sin(2.0 * kPi * freq * (c + 1) * static_cast<double>(i) / rate));
        }
    }
    return v;
}

// SINAD in dB of channel c of out against amp * sin(2 pi f (c + 1) time(k) / rate),
// over the output frames [skip, frames - skip).
inline double sinad_db(const std::vector<float> &out, int channels, int c, double rate, double freq, double amp,
                       const std::function<double(long)> &time, long skip)
{
    const long frames = static_cast<long>(out.size()) / channels;
    double sig = 0.0;
    double err = 0.0;
    for (long k = skip; k < frames - skip; ++k) {
        const double ref = amp * std::sin(2.0 * kPi * freq * (c + 1) * time(k) / rate);
        const double e = out[static_cast<size_t>(k * channels + c)] - ref;
        sig += ref * ref;
        err += e * e;
    }
    return err == 0.0 ? 300.0 : 10.0 * std::log10(sig / err);
}

// SINAD in dB of channel c over output frames [from, to) against the best
// sine of cycles_per_frame (phase, level and offset fitted), so that only a
// wrong rate, a click or noise counts.
inline double sinad_fit_db(const std::vector<float> &out, int channels, int c, double cycles_per_frame, long from,
                           long to)
{
    const double w = 2.0 * kPi * cycles_per_frame;
    // Normal equations of x ~ a sin + b cos + d.
    double m[3][4] = {};
    for (long k = from; k < to; ++k) {
        const double basis[3] = {std::sin(w * k), std::cos(w * k), 1.0};
        const double x = out[static_cast<size_t>(k * channels + c)];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                m[i][j] += basis[i] * basis[j];
            }
            m[i][3] += basis[i] * x;
        }
    }
    for (int i = 0; i < 3; ++i) {
        for (int r = 0; r < 3; ++r) {
            if (r != i) {
                const double f = m[r][i] / m[i][i];
                for (int j = 0; j < 4; ++j) {
                    m[r][j] -= f * m[i][j];
                }
            }
        }
    }
    const double a = m[0][3] / m[0][0];
    const double b = m[1][3] / m[1][1];
    const double d = m[2][3] / m[2][2];
    double sig = 0.0;
    double err = 0.0;
    for (long k = from; k < to; ++k) {
        const double model = a * std::sin(w * k) + b * std::cos(w * k) + d;
        const double e = out[static_cast<size_t>(k * channels + c)] - model;
        sig += model * model;
        err += e * e;
    }
    return err == 0.0 ? 300.0 : 10.0 * std::log10(sig / err);
}

}  // namespace zt

#endif  // ZU_COMPAT_TONE_H
