// SSE2 twin of the buffer conversions.  SSE2 has no rounding to nearest that
// ignores the rounding mode, so a float is clamped to the 24-bit range,
// truncated (exact there) and moved by its exact fraction: away from zero
// past a half, and at a half when the truncated value is odd (ties to even).
#include <emmintrin.h>

#include <cstring>

#include "sample_kernels.h"

namespace zu::stream {

namespace {

// Four floats as 24-bit samples; NaN gives 0.
__m128i to_s24(__m128 x)
{
    const __m128 d = _mm_min_ps(_mm_max_ps(_mm_mul_ps(x, _mm_set1_ps(8388608.0f)), _mm_set1_ps(-8388608.0f)),
                                _mm_set1_ps(8388607.0f));
    const __m128i t = _mm_cvttps_epi32(d);
    const __m128 frac = _mm_sub_ps(d, _mm_cvtepi32_ps(t));
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 neg_half = _mm_set1_ps(-0.5f);
    const __m128 odd = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(t, _mm_set1_epi32(1)), _mm_set1_epi32(1)));
    const __m128 up = _mm_or_ps(_mm_cmpgt_ps(frac, half), _mm_and_ps(_mm_cmpeq_ps(frac, half), odd));
    const __m128 down = _mm_or_ps(_mm_cmplt_ps(frac, neg_half), _mm_and_ps(_mm_cmpeq_ps(frac, neg_half), odd));
    const __m128i r = _mm_add_epi32(_mm_sub_epi32(t, _mm_castps_si128(up)), _mm_castps_si128(down));
    return _mm_and_si128(r, _mm_castps_si128(_mm_cmpord_ps(x, x)));
}

void f32_to_words(const float *src, int32_t *dst, size_t n)
{
    walk_floats<4>(src, dst, n, [](const float *s, int32_t *d) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm_slli_epi32(to_s24(_mm_loadu_ps(s)), 8));
    });
}

void s16_to_s24(const int16_t *src, int32_t *dst, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
        // Each sample into the top half of a word, then shifted down with its sign.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i + 4), _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16));
    }
    for (; i < n; ++i) {
        dst[i] = src[i];
    }
}

void words_to_s24(const int32_t *src, int32_t *dst, size_t n)
{
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), _mm_srai_epi32(v, 8));
    }
    for (; i < n; ++i) {
        dst[i] = src[i] >> 8;
    }
}

// Exact: a 24-bit value converts to float exactly, and 2^-23 is a power of two.
void words_to_f32(void *buf, size_t n)
{
    auto *p = static_cast<unsigned char *>(buf);
    const __m128 scale = _mm_set1_ps(1.0f / 8388608.0f);
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 4 * i));
        _mm_storeu_ps(reinterpret_cast<float *>(p + 4 * i),
                      _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(w, 8)), scale));
    }
    for (; i < n; ++i) {
        int32_t w;
        std::memcpy(&w, p + 4 * i, 4);
        const float f = static_cast<float>(w >> 8) * (1.0f / 8388608.0f);
        std::memcpy(p + 4 * i, &f, 4);
    }
}

}  // namespace

extern const SampleKernels kSampleKernelsSse2;
constinit const SampleKernels kSampleKernelsSse2 = {s16_to_s24, words_to_s24, f32_to_words, words_to_f32};

}  // namespace zu::stream
