// The scalar reference of the inner loop.
#include "bl_kernel.h"

namespace zu::bl {

namespace {

// One output frame into acc[0 .. channels); a fixed channel count lets the
// compiler keep the sums in registers.
template <int32_t kChannels>
void dot_fixed(const int32_t *x, const int32_t *row, int32_t taps, int64_t *acc)
{
    int64_t sum[kChannels] = {};
    for (int32_t j = 0; j < taps; ++j, x += kChannels) {
        for (int32_t c = 0; c < kChannels; ++c) {
            sum[c] += int64_t{x[c]} * row[j];
        }
    }
    for (int32_t c = 0; c < kChannels; ++c) {
        acc[c] = sum[c];
    }
}

void dot_any(const int32_t *x, const int32_t *row, int32_t taps, int32_t channels, int64_t *acc)
{
    for (int32_t c = 0; c < channels; ++c) {
        acc[c] = 0;
    }
    for (int32_t j = 0; j < taps; ++j, x += channels) {
        for (int32_t c = 0; c < channels; ++c) {
            acc[c] += int64_t{x[c]} * row[j];
        }
    }
}

template <typename Sample>
void convolve(const Batch &b, Sample *out)
{
    int64_t acc[32];
    for (int32_t i = 0; i < b.count; ++i, out += b.channels) {
        switch (b.channels) {
        case 1: dot_fixed<1>(b.frames[i], b.rows[i], b.taps, acc); break;
        case 2: dot_fixed<2>(b.frames[i], b.rows[i], b.taps, acc); break;
        default: dot_any(b.frames[i], b.rows[i], b.taps, b.channels, acc); break;
        }
        for (int32_t c = 0; c < b.channels; ++c) {
            if constexpr (sizeof(Sample) == 2) {
                out[c] = round_s16(acc[c], b.shift);
            } else {
                out[c] = round_s24_word(acc[c], b.shift);
            }
        }
    }
}

}  // namespace

void convolve_scalar(const Batch &batch, int16_t *out) { convolve(batch, out); }
void convolve_scalar(const Batch &batch, int32_t *out) { convolve(batch, out); }

}  // namespace zu::bl
