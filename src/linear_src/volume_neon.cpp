// NEON volume kernels.  16-bit: vmull gives s * g exactly, >> 16 is p, and
// vqmovn saturates 2p (|2p| < 2^16 fits the 32-bit lane).  32-bit: vqdmulh of
// s by g * 2^15 is floor(s * g / 2^16) exactly (g * 2^15 is never INT32_MIN,
// so it cannot saturate), and vqadd saturates 2p.
#include <arm_neon.h>

#include "volume_kernels.h"

namespace zu {
namespace {

void volume16(int16_t *buf, size_t n, int16_t gain_q15)
{
    const int16x4_t g = vdup_n_s16(gain_q15);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const int16x8_t s = vld1q_s16(buf + i);
        const int32x4_t lo = vshrq_n_s32(vmull_s16(vget_low_s16(s), g), 16);
        const int32x4_t hi = vshrq_n_s32(vmull_s16(vget_high_s16(s), g), 16);
        vst1q_s16(buf + i, vcombine_s16(vqmovn_s32(vaddq_s32(lo, lo)), vqmovn_s32(vaddq_s32(hi, hi))));
    }
    volume_tail(buf, i, n, gain_q15);
}

void volume32(int32_t *buf, size_t n, int16_t gain_q15)
{
    const int32x4_t g = vdupq_n_s32(int32_t{gain_q15} * 32768);
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const int32x4_t p = vqdmulhq_s32(vld1q_s32(buf + i), g);
        vst1q_s32(buf + i, vqaddq_s32(p, p));
    }
    volume_tail(buf, i, n, gain_q15);
}

}  // namespace

const VolumeKernels kVolumeNeon = {volume16, volume32};

}  // namespace zu
