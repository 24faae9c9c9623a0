// NEON twin of the inner loop: vmlal_s32 accumulates signed 32 x 32-bit
// products into 64-bit lanes.
#include <arm_neon.h>

#include "bl_kernel.h"

namespace zu::bl {

namespace {

int64_t sum_lanes(int64x2_t v) { return vgetq_lane_s64(v, 0) + vgetq_lane_s64(v, 1); }

// Each step takes four taps, the low two products into lo and the high two into hi. The loop
// leaves j at the first tap not yet summed, so with 10 taps it stops at 8 and add_tail takes over
// taps 8 and 9.
void mono(const int32_t *x, const int32_t *row, int32_t taps, int64_t *acc)
{
    int64x2_t lo = vdupq_n_s64(0);
    int64x2_t hi = vdupq_n_s64(0);
    int32_t j = 0;
    for (; j + 4 <= taps; j += 4) {
        const int32x4_t xv = vld1q_s32(x + j);
        const int32x4_t cv = vld1q_s32(row + j);
        lo = vmlal_s32(lo, vget_low_s32(xv), vget_low_s32(cv));
        hi = vmlal_s32(hi, vget_high_s32(xv), vget_high_s32(cv));
    }
    int64_t s = sum_lanes(vaddq_s64(lo, hi));
    add_tail<1>(x, row, j, taps, &s);
    acc[0] = s;
}

// Frames are interleaved, so frame j starts at x + 2 * j. Each step multiplies frame j by tap lane
// 0 into a0 and frame j + 1 by tap lane 1 into a1. Both accumulators keep left in lane 0 and right
// in lane 1, so they are added lane by lane and never across.
void stereo(const int32_t *x, const int32_t *row, int32_t taps, int64_t *acc)
{
    int64x2_t a0 = vdupq_n_s64(0);  // left, right
    int64x2_t a1 = vdupq_n_s64(0);
    int32_t j = 0;
    for (; j + 2 <= taps; j += 2) {
        const int32x4_t xv = vld1q_s32(x + 2 * j);
        const int32x2_t cv = vld1_s32(row + j);
        a0 = vmlal_lane_s32(a0, vget_low_s32(xv), cv, 0);
        a1 = vmlal_lane_s32(a1, vget_high_s32(xv), cv, 1);
    }
    const int64x2_t a = vaddq_s64(a0, a1);
    int64_t lr[2] = {vgetq_lane_s64(a, 0), vgetq_lane_s64(a, 1)};
    add_tail<2>(x, row, j, taps, lr);
    acc[0] = lr[0];
    acc[1] = lr[1];
}

// A group of kRows rows over the same frames: each frame vector loaded once
// for all of them.
template <int32_t kRows>
void mono_group(const int32_t *x, const int32_t *const *rows, int32_t taps, int64_t *acc)
{
    // One pair of accumulators per row: the rows share the frame vector but their sums must stay
    // apart.
    int64x2_t lo[kRows];
    int64x2_t hi[kRows];
#pragma GCC unroll 3
    for (int32_t k = 0; k < kRows; ++k) {
        lo[k] = vdupq_n_s64(0);
        hi[k] = vdupq_n_s64(0);
    }
    int32_t j = 0;
    for (; j + 4 <= taps; j += 4) {
        const int32x4_t xv = vld1q_s32(x + j);
#pragma GCC unroll 3
        for (int32_t k = 0; k < kRows; ++k) {
            const int32x4_t cv = vld1q_s32(rows[k] + j);
            lo[k] = vmlal_s32(lo[k], vget_low_s32(xv), vget_low_s32(cv));
            hi[k] = vmlal_s32(hi[k], vget_high_s32(xv), vget_high_s32(cv));
        }
    }
#pragma GCC unroll 3
    for (int32_t k = 0; k < kRows; ++k) {
        // acc[k] has to be written before add_group_tails, which gets the same acc to finish the
        // taps from j on.
        acc[k] = sum_lanes(vaddq_s64(lo[k], hi[k]));
    }
    add_group_tails<1, kRows>(x, rows, j, taps, acc);
}

template <int32_t kRows>
void stereo_group(const int32_t *x, const int32_t *const *rows, int32_t taps, int64_t *acc)
{
    int64x2_t a0[kRows];
    int64x2_t a1[kRows];
#pragma GCC unroll 3
    for (int32_t k = 0; k < kRows; ++k) {
        a0[k] = vdupq_n_s64(0);
        a1[k] = vdupq_n_s64(0);
    }
    int32_t j = 0;
    for (; j + 2 <= taps; j += 2) {
        const int32x4_t xv = vld1q_s32(x + 2 * j);
#pragma GCC unroll 3
        for (int32_t k = 0; k < kRows; ++k) {
            const int32x2_t cv = vld1_s32(rows[k] + j);
            a0[k] = vmlal_lane_s32(a0[k], vget_low_s32(xv), cv, 0);
            a1[k] = vmlal_lane_s32(a1[k], vget_high_s32(xv), cv, 1);
        }
    }
#pragma GCC unroll 3
    for (int32_t k = 0; k < kRows; ++k) {
        // Row k owns acc[2 * k] (left) and acc[2 * k + 1] (right), the order the lanes already
        // have.
        vst1q_s64(acc + 2 * k, vaddq_s64(a0[k], a1[k]));
    }
    add_group_tails<2, kRows>(x, rows, j, taps, acc);
}

// Any other count across channels: four at a time, each pair of them times
// the tap, then two and one.
void many(const int32_t *x, const int32_t *row, int32_t taps, int32_t channels, int64_t *acc)
{
    // c is the first channel not yet summed: 7 channels go as 0 to 3, then 4 and 5, then 6. The
    // bound c + 4 <= channels keeps each four-wide load inside its frame.
    int32_t c = 0;
    for (; c + 4 <= channels; c += 4) {
        int64x2_t lo = vdupq_n_s64(0);
        int64x2_t hi = vdupq_n_s64(0);
        const int32_t *p = x + c;
        // p moves one whole frame per tap and each lane belongs to one channel, so all taps run
        // here and no tail is needed.
        for (int32_t j = 0; j < taps; ++j, p += channels) {
            const int32x4_t xv = vld1q_s32(p);
            lo = vmlal_n_s32(lo, vget_low_s32(xv), row[j]);
            hi = vmlal_n_s32(hi, vget_high_s32(xv), row[j]);
        }
        vst1q_s64(acc + c, lo);
        vst1q_s64(acc + c + 2, hi);
    }
    if (c + 2 <= channels) {
        int64x2_t sum = vdupq_n_s64(0);
        const int32_t *p = x + c;
        for (int32_t j = 0; j < taps; ++j, p += channels) {
            sum = vmlal_n_s32(sum, vld1_s32(p), row[j]);
        }
        vst1q_s64(acc + c, sum);
        c += 2;
    }
    if (c < channels) {
        acc[c] = dot_channel(x, row, taps, channels, c);
    }
}

}  // namespace

void dot_neon(const Batch &b, int64_t *acc)
{
    // mono and stereo have the same signature, as do the groups of equal size, so the compiler
    // would not notice two of them swapped in this list.
    dot_batch<mono, stereo, many, mono_group<2>, mono_group<3>, stereo_group<2>, stereo_group<3>>(b, acc);
}

// Four taps per step in two pairs of 64-bit lanes; vrshrq_n_s64 is the
// round to nearest, ties up, of the reference.
void combine_neon(const int32_t *const cols[4], const int32_t w[4], int32_t count, int64_t gain, int32_t *row)
{
    const int32x2_t gv = vdup_n_s32(static_cast<int32_t>(gain));  // below 2^31 unless unity
    // A gain of 2^31 does not fit a signed 32-bit lane, so unity must skip the multiply. Nothing
    // is lost: (v * 2^31 + 2^30) >> 31 is v again.
    const bool unity = gain == kUnitGain;
    int32_t j = 0;
    for (; j + 4 <= count; j += 4) {
        int64x2_t lo = vdupq_n_s64(0);
        int64x2_t hi = vdupq_n_s64(0);
        for (int k = 0; k < 4; ++k) {
            const int32x4_t c = vld1q_s32(cols[k] + j);
            const int32x2_t wk = vdup_n_s32(w[k]);
            lo = vmlal_s32(lo, vget_low_s32(c), wk);
            hi = vmlal_s32(hi, vget_high_s32(c), wk);
        }
        // The rounding shift adds 2^29 first, so a sum of 3 * 2^29 gives 2 and -3 * 2^29 gives -1.
        // vmovn_s64 keeps the low 32 bits without saturating, so the rounded tap has to fit an
        // int32_t.
        int32x2_t vlo = vmovn_s64(vrshrq_n_s64(lo, 30));
        int32x2_t vhi = vmovn_s64(vrshrq_n_s64(hi, 30));
        if (!unity) {
            // The gain applies to the tap already rounded, two roundings as in weigh followed by
            // scale_q31. Merging them into one could change the last bit. With a gain of 2^30, a
            // tap of 3 becomes (3 * 2^30 + 2^30) >> 31 = 2.
            vlo = vmovn_s64(vrshrq_n_s64(vmull_s32(vlo, gv), 31));
            vhi = vmovn_s64(vrshrq_n_s64(vmull_s32(vhi, gv), 31));
        }
        vst1q_s32(row + j, vcombine_s32(vlo, vhi));
    }
    for (; j < count; ++j) {
        row[j] = combine_one(cols, w, j, gain);
    }
}

}  // namespace zu::bl
