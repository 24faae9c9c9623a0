// NEON interpolation of the linear engine (linear_lanes.h has the kernels).
// floor(x * w / 2^32) is vqdmulh(x, w) >> 1: vqdmulh gives
// floor(2 x w / 2^32) and saturates only for x = w = INT32_MIN, while w >= 0.
#include <arm_neon.h>

#include "linear_lanes.h"

namespace zu {
namespace {

// Supplies the NEON form of the vector operations that the shared lane kernels are written over,
// and builds the engine's NEON kernel table from them. Samples are loaded or split into signed
// 32-bit lanes, multiplied by Q30 weights through mul_hi, summed by the kernels and narrowed with
// saturation in store. The operations hold no state.
struct Neon {
    using Reg = int32x4_t;
    static Reg set1(int32_t v) { return vdupq_n_s32(v); }
    static Reg set4(int32_t a, int32_t b, int32_t c, int32_t d)
    {
        return vsetq_lane_s32(d, vsetq_lane_s32(c, vsetq_lane_s32(b, vdupq_n_s32(a), 1), 2), 3);
    }
    static Reg load2x2(const int32_t *a, const int32_t *b) { return vcombine_s32(vld1_s32(a), vld1_s32(b)); }
    static Reg load2x2(const int16_t *a, const int16_t *b)
    {
        return vreinterpretq_s32_s16(vcombine_s16(vld1_s16(a), vld1_s16(b)));
    }
    static void unzip(Reg x, Reg y, Reg &even, Reg &odd)
    {
        // With x = (p0, c0, p1, c1) and y = (p2, c2, p3, c3), even gets the four previous samples
        // and odd the four current ones.
        const int32x4x2_t u = vuzpq_s32(x, y);
        even = u.val[0];
        odd = u.val[1];
    }
    static Reg lo64(Reg x, Reg y) { return vcombine_s32(vget_low_s32(x), vget_low_s32(y)); }
    static Reg hi64(Reg x, Reg y) { return vcombine_s32(vget_high_s32(x), vget_high_s32(y)); }
    // The left shift puts bit 15 in the sign position, so the arithmetic shift back sign-extends:
    // 0x0000FFFF becomes -1.
    static Reg low16(Reg x) { return vshrq_n_s32(vshlq_n_s32(x, 16), 16); }
    static Reg high16(Reg x) { return vshrq_n_s32(x, 16); }
    static Reg widen_lo16(Reg x) { return vmovl_s16(vget_low_s16(vreinterpretq_s16_s32(x))); }
    static Reg widen_hi16(Reg x) { return vmovl_s16(vget_high_s16(vreinterpretq_s16_s32(x))); }
    static Reg load(const int32_t *p) { return vld1q_s32(p); }
    static Reg load(const int16_t *p) { return vmovl_s16(vld1_s16(p)); }
    // A true lane reads as -1, so GroupLanes4::place advances the frame index by subtracting this
    // mask.
    static Reg at_least(Reg x, int32_t v) { return vreinterpretq_s32_u32(vcgeq_s32(x, vdupq_n_s32(v))); }
    static Reg and_(Reg a, Reg b) { return vandq_s32(a, b); }
    static void store_words(int32_t *dst, Reg v) { vst1q_s32(dst, v); }
    static Reg add(Reg a, Reg b) { return vaddq_s32(a, b); }
    static Reg sub(Reg a, Reg b) { return vsubq_s32(a, b); }
    static Reg mullo(Reg a, Reg b) { return vmulq_s32(a, b); }
    static Reg mul_hi(Reg x, Reg w) { return vshrq_n_s32(vqdmulhq_s32(x, w), 1); }
    static Reg twice_low(Reg w) { return vzipq_s32(w, w).val[0]; }
    static Reg twice_high(Reg w) { return vzipq_s32(w, w).val[1]; }
    // Saturation comes only at the narrowing; a 32767 sample at weight 2^30 gives acc 8191 and
    // stores 32764.
    static void store(int16_t *dst, Reg acc) { vst1_s16(dst, vqmovn_s32(vshlq_n_s32(acc, 2))); }
    static void store(int32_t *dst, Reg acc) { vst1q_s32(dst, vshll_n_s16(vqmovn_s32(vshrq_n_s32(acc, 14)), 16)); }
};

}  // namespace

const LinearKernels kLinearNeon = lanes_kernels<Neon>();

}  // namespace zu
