// The band-limited engine's inner loop: output frames as dot products of a
// coefficient row with the input frames under it, all channels at once.  A
// batch holds several outputs so that a kernel can keep their loads in
// flight; the sums are exact 64-bit integers (bl_coefs.h bounds them), so
// every kernel set gives the scalar reference's bits whatever its order.
#ifndef ZU_BL_KERNEL_H
#define ZU_BL_KERNEL_H

#include <cstdint>

#include "bl_lagrange.h"

namespace zu::bl {

inline constexpr int32_t kBatch = 8;

// Output i of a batch: acc[i * channels + c] = sum over j < taps of
// frames[i][j * channels + c] * rows[i][j].  Where the entries come in
// groups of `group` (2 or 3) that share their frames (the bank's rows
// around one instant), a twin may load the frames once for the group; the
// sums are the same.
struct Batch {
    const int32_t *frames[kBatch];
    const int32_t *rows[kBatch];
    int32_t count;
    int32_t taps;
    int32_t channels;
    int32_t group = 1;
};

using DotFn = void (*)(const Batch &batch, int64_t *acc);

// The reference, and its form for one output.
void dot_scalar(const Batch &batch, int64_t *acc);
void dot_one_scalar(const int32_t *x, const int32_t *row, int32_t taps, int32_t channels, int64_t *acc);

namespace {

// The taps from j on of one output of kChannels channels, added to sum: the
// twins' tails (internal, so no twin's copy is ever another's).
template <int32_t kChannels>
void add_tail(const int32_t *x, const int32_t *row, int32_t j, int32_t taps, int64_t *sum)
{
    for (; j < taps; ++j) {
        for (int32_t c = 0; c < kChannels; ++c) {
            sum[c] += int64_t{x[j * kChannels + c]} * row[j];
        }
    }
}

// The taps from j on of each row of a group over shared frames, added to
// its sums: the twins' group tails.
template <int32_t kChannels, int32_t kRows>
void add_group_tails(const int32_t *x, const int32_t *const *rows, int32_t j, int32_t taps, int64_t *acc)
{
    for (int32_t k = 0; k < kRows; ++k) {
        add_tail<kChannels>(x, rows[k], j, taps, acc + k * kChannels);
    }
}

}  // namespace

// The walk every twin shares: its own loops of one output (the sums into
// acc[0 .. channels)), mono and stereo across taps, and any other count
// across channels, where a frame is at least as wide as the taps a vector
// would take; and the rows of a group over the frames they share, mono and
// stereo (the sums of row k into acc[k * channels .. (k + 1) * channels)).
using DotOneFn = void (*)(const int32_t *x, const int32_t *row, int32_t taps, int64_t *acc);
using DotManyFn = void (*)(const int32_t *x, const int32_t *row, int32_t taps, int32_t channels, int64_t *acc);
using DotGroupFn = void (*)(const int32_t *x, const int32_t *const *rows, int32_t taps, int64_t *acc);

template <DotOneFn kMono, DotOneFn kStereo, DotManyFn kMany, DotGroupFn kMono2, DotGroupFn kMono3,
          DotGroupFn kStereo2, DotGroupFn kStereo3>
void dot_batch(const Batch &b, int64_t *acc)
{
    if (b.group > 1 && b.channels <= 2) {
        const bool mono = b.channels == 1;
        const DotGroupFn fn = b.group == 2 ? (mono ? kMono2 : kStereo2) : (mono ? kMono3 : kStereo3);
        for (int32_t i = 0; i < b.count; i += b.group) {
            fn(b.frames[i], b.rows + i, b.taps, acc + i * b.channels);
        }
        return;
    }
    for (int32_t i = 0; i < b.count; ++i) {
        int64_t *a = acc + i * b.channels;
        switch (b.channels) {
        case 1: kMono(b.frames[i], b.rows[i], b.taps, a); break;
        case 2: kStereo(b.frames[i], b.rows[i], b.taps, a); break;
        default: kMany(b.frames[i], b.rows[i], b.taps, b.channels, a); break;
        }
    }
}

namespace {

// Channel c of one output on its own: the twins' last odd channel.
inline int64_t dot_channel(const int32_t *x, const int32_t *row, int32_t taps, int32_t channels, int32_t c)
{
    int64_t sum = 0;
    for (int32_t j = 0; j < taps; ++j) {
        sum += int64_t{x[j * channels + c]} * row[j];
    }
    return sum;
}

}  // namespace

void dot_sse2(const Batch &batch, int64_t *acc);
void dot_avx2(const Batch &batch, int64_t *acc);
void dot_neon(const Batch &batch, int64_t *acc);

// The row maker's inner loop where a row's taps lie a whole number of grid
// points apart (bl_coefs.h): the 4-point interpolation with one set of
// weights over four columns of grid points, rounded to Q30 (to nearest, ties
// up), then times the Q31 gain rounded to nearest unless the gain is 1:
//   v = (w[0] * c[0][j] + .. + w[3] * c[3][j] + 2^29) >> 30
//   row[j] = gain == 2^31 ? v : (v * gain + 2^30) >> 31
// The weights are within +-1.1 and the points within +-1 in Q30, the gain
// at most 1 in Q31, so every step is exact in 64 bits and both results fit
// 32.
using CombineFn = void (*)(const int32_t *const cols[4], const int32_t w[4], int32_t count, int64_t gain,
                           int32_t *row);

void combine_scalar(const int32_t *const cols[4], const int32_t w[4], int32_t count, int64_t gain, int32_t *row);
void combine_sse2(const int32_t *const cols[4], const int32_t w[4], int32_t count, int64_t gain, int32_t *row);
void combine_avx2(const int32_t *const cols[4], const int32_t w[4], int32_t count, int64_t gain, int32_t *row);
void combine_neon(const int32_t *const cols[4], const int32_t w[4], int32_t count, int64_t gain, int32_t *row);

namespace {

// One tap of combine: the twins' tails.
inline int32_t combine_one(const int32_t *const cols[4], const int32_t w[4], int32_t j, int64_t gain)
{
    const int64_t sum = int64_t{w[0]} * cols[0][j] + int64_t{w[1]} * cols[1][j] + int64_t{w[2]} * cols[2][j] +
                        int64_t{w[3]} * cols[3][j];
    const int32_t v = static_cast<int32_t>(round_q60_to_q30(sum));
    return gain == kUnitGain ? v : scale_q31(v, gain);
}

}  // namespace

// The row maker's inner loop for any other step: one side of a row, the
// taps at a0 + j * da grid points (Q32, all of them >= 0), each the
// prototype interpolated there (bl_lagrange.h interpolate_tap).  Only AVX2
// (with its gathers) has a twin; the other sets use the reference.
using SideFn = void (*)(const int32_t *grid, int32_t grid_last, uint64_t a0, int64_t da, int32_t count,
                        int64_t gain, int32_t *row);

void side_scalar(const int32_t *grid, int32_t grid_last, uint64_t a0, int64_t da, int32_t count, int64_t gain,
                 int32_t *row);
void side_avx2(const int32_t *grid, int32_t grid_last, uint64_t a0, int64_t da, int32_t count, int64_t gain,
               int32_t *row);

}  // namespace zu::bl

#endif  // ZU_BL_KERNEL_H
