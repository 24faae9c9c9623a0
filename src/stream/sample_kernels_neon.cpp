// NEON twin of the buffer conversions.  32-bit ARM has no rounding to
// nearest from float to integer, so, as the SSE2 twin, a float is clamped to
// the 24-bit range, truncated (exact there) and moved by its exact fraction:
// away from zero past a half, and at a half when the truncated value is odd.
// (32-bit NEON reads subnormals as zero: they round to 0 all the same.)
#include <arm_neon.h>

#include <cstring>

#include "sample_kernels.h"

namespace zu::stream {

namespace {

int32x4_t to_s24(float32x4_t x)
{
    const float32x4_t d = vminq_f32(vmaxq_f32(vmulq_n_f32(x, 8388608.0f), vdupq_n_f32(-8388608.0f)),
                                    vdupq_n_f32(8388607.0f));
    const int32x4_t t = vcvtq_s32_f32(d);
    const float32x4_t frac = vsubq_f32(d, vcvtq_f32_s32(t));
    const float32x4_t half = vdupq_n_f32(0.5f);
    const float32x4_t neg_half = vdupq_n_f32(-0.5f);
    const uint32x4_t odd = vtstq_s32(t, vdupq_n_s32(1));
    const uint32x4_t up = vorrq_u32(vcgtq_f32(frac, half), vandq_u32(vceqq_f32(frac, half), odd));
    const uint32x4_t down = vorrq_u32(vcltq_f32(frac, neg_half), vandq_u32(vceqq_f32(frac, neg_half), odd));
    const int32x4_t r = vaddq_s32(vsubq_s32(t, vreinterpretq_s32_u32(up)), vreinterpretq_s32_u32(down));
    return vandq_s32(r, vreinterpretq_s32_u32(vceqq_f32(x, x)));
}

void f32_to_words(const float *src, int32_t *dst, size_t n)
{
    walk_floats<4>(src, dst, n, [](const float *s, int32_t *d) {
        float32x4_t x;
        std::memcpy(&x, s, sizeof x);
        vst1q_s32(d, vshlq_n_s32(to_s24(x), 8));
    });
}

void s16_to_s24(const int16_t *src, int32_t *dst, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const int16x8_t v = vld1q_s16(src + i);
        vst1q_s32(dst + i, vmovl_s16(vget_low_s16(v)));
        vst1q_s32(dst + i + 4, vmovl_s16(vget_high_s16(v)));
    }
    for (; i < n; ++i) {
        dst[i] = src[i];
    }
}

void words_to_s24(const int32_t *src, int32_t *dst, size_t n)
{
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        vst1q_s32(dst + i, vshrq_n_s32(vld1q_s32(src + i), 8));
    }
    for (; i < n; ++i) {
        dst[i] = src[i] >> 8;
    }
}

// Exact: a 24-bit value converts to float exactly, and 2^-23 is a power of two.
void words_to_f32(void *buf, size_t n)
{
    auto *p = static_cast<unsigned char *>(buf);
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        int32x4_t w;
        std::memcpy(&w, p + 4 * i, sizeof w);
        const float32x4_t f = vmulq_n_f32(vcvtq_f32_s32(vshrq_n_s32(w, 8)), 1.0f / 8388608.0f);
        std::memcpy(p + 4 * i, &f, sizeof f);
    }
    for (; i < n; ++i) {
        int32_t w;
        std::memcpy(&w, p + 4 * i, 4);
        const float f = static_cast<float>(w >> 8) * (1.0f / 8388608.0f);
        std::memcpy(p + 4 * i, &f, 4);
    }
}

}  // namespace

extern const SampleKernels kSampleKernelsNeon;
constinit const SampleKernels kSampleKernelsNeon = {s16_to_s24, words_to_s24, f32_to_words, words_to_f32};

}  // namespace zu::stream
