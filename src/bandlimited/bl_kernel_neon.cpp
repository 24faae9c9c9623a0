// NEON twin of the inner loop: vmlal_s32 accumulates signed 32 x 32-bit
// products into 64-bit lanes.  Other channel counts use the reference.
#include <arm_neon.h>

#include "bl_kernel.h"

namespace zu::bl {

namespace {

int64_t sum_lanes(int64x2_t v) { return vgetq_lane_s64(v, 0) + vgetq_lane_s64(v, 1); }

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
    for (; j < taps; ++j) {
        s += int64_t{x[j]} * row[j];
    }
    acc[0] = s;
}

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
    int64_t l = vgetq_lane_s64(a, 0);
    int64_t r = vgetq_lane_s64(a, 1);
    for (; j < taps; ++j) {
        l += int64_t{x[2 * j]} * row[j];
        r += int64_t{x[2 * j + 1]} * row[j];
    }
    acc[0] = l;
    acc[1] = r;
}

}  // namespace

void dot_neon(const Batch &b, int64_t *acc)
{
    for (int32_t i = 0; i < b.count; ++i) {
        int64_t *a = acc + i * b.channels;
        switch (b.channels) {
        case 1: mono(b.frames[i], b.rows[i], b.taps, a); break;
        case 2: stereo(b.frames[i], b.rows[i], b.taps, a); break;
        default: dot_one_scalar(b.frames[i], b.rows[i], b.taps, b.channels, a); break;
        }
    }
}

}  // namespace zu::bl
