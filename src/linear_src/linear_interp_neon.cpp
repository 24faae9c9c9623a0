// NEON interpolation of the linear engine (linear_lanes.h has the kernels).
// floor(x * w / 2^32) is vqdmulh(x, w) >> 1: vqdmulh gives
// floor(2 x w / 2^32) and saturates only for x = w = INT32_MIN, while w >= 0.
#include <arm_neon.h>

#include "linear_lanes.h"

namespace zu {
namespace {

struct Neon {
    using Reg = int32x4_t;
    static Reg set1(int32_t v) { return vdupq_n_s32(v); }
    static Reg set4(int32_t a, int32_t b, int32_t c, int32_t d)
    {
        const int32_t v[kLanes4] = {a, b, c, d};
        return vld1q_s32(v);
    }
    static Reg load(const int32_t *p) { return vld1q_s32(p); }
    static Reg load(const int16_t *p) { return vmovl_s16(vld1_s16(p)); }
    static Reg add(Reg a, Reg b) { return vaddq_s32(a, b); }
    static Reg sub(Reg a, Reg b) { return vsubq_s32(a, b); }
    static Reg mullo(Reg a, Reg b) { return vmulq_s32(a, b); }
    static Reg mul_hi(Reg x, Reg w) { return vshrq_n_s32(vqdmulhq_s32(x, w), 1); }
    static Reg twice_low(Reg w) { return vzipq_s32(w, w).val[0]; }
    static Reg twice_high(Reg w) { return vzipq_s32(w, w).val[1]; }
    static void store(int16_t *dst, Reg acc) { vst1_s16(dst, vqmovn_s32(vshlq_n_s32(acc, 2))); }
    static void store(int32_t *dst, Reg acc) { vst1q_s32(dst, vshll_n_s16(vqmovn_s32(vshrq_n_s32(acc, 14)), 16)); }
};

}  // namespace

const LinearKernels kLinearNeon = lanes_kernels<Neon>();

}  // namespace zu
