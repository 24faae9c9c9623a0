// The last step before the file: full-scale words reduced to the output's
// sample width, rounded to nearest with TPDF dither when the conversion
// carries more bits than the output holds, and saturated there; a sample
// saturated here, not already at the conversion's own rails, is counted.
#ifndef ZR_REQUANTIZE_H
#define ZR_REQUANTIZE_H

#include <cstdint>
#include <span>

namespace zr {

class Requantizer {
public:
    // `bits`: the output's sample width (32 or more: nothing to do);
    // `precision`: the bits the conversion carries.
    Requantizer(int bits, int precision, bool dither, uint64_t seed = 0x5A17E5EEDULL)
        : shift_(bits < precision && bits < 32 ? 32 - bits : 0),
          rail_(static_cast<int32_t>(INT32_MAX - ((int64_t{1} << (32 - precision)) - 1))), dither_(dither),
          state_(seed)
    {
    }

    bool active() const { return shift_ > 0; }
    bool dithered() const { return active() && dither_; }
    int64_t clipped() const { return clipped_; }

    void apply(std::span<int32_t> words)
    {
        if (shift_ == 0) {
            return;
        }
        const int64_t step = int64_t{1} << shift_;
        const int64_t top = INT32_MAX - (step - 1);  // the largest value with the low bits clear
        for (int32_t &w : words) {
            // Triangular noise of +-1 step, the sum of two uniform steps.
            const int64_t noise = dither_ ? static_cast<int64_t>(next() % step) +
                                                static_cast<int64_t>(next() % step) - step + 1
                                          : 0;
            int64_t v = ((int64_t{w} + noise + step / 2) >> shift_) << shift_;
            if (v > top || v < INT32_MIN) {
                v = v > top ? top : INT32_MIN;
                clipped_ += w < rail_ && w != INT32_MIN ? 1 : 0;
            }
            w = static_cast<int32_t>(v);
        }
    }

private:
    // splitmix64: a fixed seed gives the same noise on every run.
    uint64_t next()
    {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    int shift_;
    int32_t rail_;  // the top of the conversion's precision
    bool dither_;
    uint64_t state_;
    int64_t clipped_ = 0;
};

}  // namespace zr

#endif  // ZR_REQUANTIZE_H
