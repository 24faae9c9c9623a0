// The scalar reference of the inner loop.
#include "bl_kernel.h"

namespace zu::bl {

namespace {

// A fixed channel count lets the compiler keep the sums in registers.
template <int32_t kChannels>
void dot_fixed(const int32_t *x, const int32_t *row, int32_t taps, int64_t *acc)
{
    int64_t sum[kChannels] = {};
    for (int32_t j = 0; j < taps; ++j, x += kChannels) {
        for (int32_t c = 0; c < kChannels; ++c) {
            // Widening one factor first makes the product 64-bit; two words near 2^30 would
            // overflow a 32-bit multiply.
            sum[c] += int64_t{x[c]} * row[j];
        }
    }
    for (int32_t c = 0; c < kChannels; ++c) {
        acc[c] = sum[c];
    }
}

}  // namespace

void dot_one_scalar(const int32_t *x, const int32_t *row, int32_t taps, int32_t channels, int64_t *acc)
{
    switch (channels) {
    case 1: dot_fixed<1>(x, row, taps, acc); return;
    case 2: dot_fixed<2>(x, row, taps, acc); return;
    default: break;
    }
    // Here the sums build up in acc itself, so it must start at zero; as in the fixed counts, old
    // contents are overwritten.
    for (int32_t c = 0; c < channels; ++c) {
        acc[c] = 0;
    }
    for (int32_t j = 0; j < taps; ++j, x += channels) {
        for (int32_t c = 0; c < channels; ++c) {
            acc[c] += int64_t{x[c]} * row[j];
        }
    }
}

void dot_scalar(const Batch &b, int64_t *acc)
{
    for (int32_t i = 0; i < b.count; ++i) {
        // With 6 channels, output 2 fills acc[12] to acc[17].
        dot_one_scalar(b.frames[i], b.rows[i], b.taps, b.channels, acc + i * b.channels);
    }
}

void combine_scalar(const int32_t *const cols[4], const int32_t w[4], int32_t count, int64_t gain, int32_t *row)
{
    for (int32_t j = 0; j < count; ++j) {
        // The SIMD twins finish their tails with this same function, so a change to its rounding
        // must be matched in their vector loops.
        row[j] = combine_one(cols, w, j, gain);
    }
}

void side_scalar(const int32_t *grid, int32_t grid_last, uint64_t a0, int64_t da, int32_t count, int64_t gain,
                 int32_t *row)
{
    uint64_t a = a0;
    // A negative da works through unsigned wraparound: -2^32 steps back one grid point. The step
    // after the last tap may wrap below zero, but that position is never read.
    for (int32_t j = 0; j < count; ++j, a += static_cast<uint64_t>(da)) {
        row[j] = interpolate_tap(grid, grid_last, a, gain);
    }
}

}  // namespace zu::bl
