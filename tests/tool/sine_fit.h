// Sine test signals and the measurement of where a sine sits in a converted
// stream: a weighted least-squares fit of a sine of known frequency.
#ifndef ZU_TEST_SINE_FIT_H
#define ZU_TEST_SINE_FIT_H

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace zt {

// Interleaved full-scale words: channel c carries amplitude * sin(2 pi f i / rate
// + c), so that channels cannot pass for one another, as `bits`-bit samples
// in the top bits of each word (what a file of that width reads as).
inline std::vector<int32_t> sine_words(int64_t frames, int channels, double f, double rate, double amplitude,
                                       int bits = 16)
{
    const double scale = static_cast<double>((int64_t{1} << (bits - 1)) - 1);
    std::vector<int32_t> v(static_cast<size_t>(frames * channels));
    for (int64_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            const double x = amplitude * std::sin(2 * std::numbers::pi * f * static_cast<double>(i) / rate + c);
            const int64_t sample = std::llround(x * scale);
            v[static_cast<size_t>(i * channels + c)] = static_cast<int32_t>(sample * (int64_t{1} << (32 - bits)));
        }
    }
    return v;
}

struct SineFit {
    double delay = 0;      // output frames by which the sine lags the expected one
    double amplitude = 0;  // relative to full scale
};

// Fits y_j = A sin(2 pi nu j + phase + c) to channel c of the interleaved
// words, over the middle 80 % of the frames with a Hann weighting; nu in
// cycles per output frame.  The delay is -phase / (2 pi nu).
inline SineFit fit_sine(const std::vector<int32_t> &y, int channels, int c, double nu)
{
    const size_t n = y.size() / static_cast<size_t>(channels);
    const size_t j0 = n / 10, j1 = n - n / 10;
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    for (size_t j = j0; j < j1; ++j) {
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(j - j0) /
                                              static_cast<double>(j1 - j0));
        const double arg = 2 * std::numbers::pi * nu * static_cast<double>(j) + c;
        const double s = std::sin(arg), k = std::cos(arg);
        const double v = y[j * static_cast<size_t>(channels) + static_cast<size_t>(c)] / 2147483648.0;
        ss += w * s * s;
        sc += w * s * k;
        cc += w * k * k;
        ys += w * v * s;
        yc += w * v * k;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;  // sine part
    const double b = (yc * ss - ys * sc) / det;  // cosine part
    SineFit fit;
    fit.amplitude = std::hypot(a, b);
    fit.delay = -std::atan2(b, a) / (2 * std::numbers::pi * nu);
    return fit;
}

}  // namespace zt

#endif  // ZU_TEST_SINE_FIT_H
