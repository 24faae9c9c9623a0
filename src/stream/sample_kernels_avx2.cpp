// AVX2 twin of the buffer conversions: the rounding to nearest (ties to even)
// is the instruction's own, named in the instruction, so the rounding mode
// plays no part; clamped to the 24-bit range, NaN cleared.
#include <immintrin.h>

#include <cstring>

#include "sample_kernels.h"

namespace zu::stream {

namespace {

__m256i to_s24(__m256 x)
{
    const __m256 r = _mm256_round_ps(_mm256_mul_ps(x, _mm256_set1_ps(8388608.0f)),
                                     _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m256 d = _mm256_min_ps(_mm256_max_ps(r, _mm256_set1_ps(-8388608.0f)), _mm256_set1_ps(8388607.0f));
    const __m256i ordered = _mm256_castps_si256(_mm256_cmp_ps(x, x, _CMP_ORD_Q));
    return _mm256_and_si256(_mm256_cvttps_epi32(d), ordered);
}

void f32_to_words(const float *src, int32_t *dst, size_t n)
{
    walk_floats<8>(src, dst, n, [](const float *s, int32_t *d) {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(d), _mm256_slli_epi32(to_s24(_mm256_loadu_ps(s)), 8));
    });
}

void s16_to_s24(const int16_t *src, int32_t *dst, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + i), _mm256_cvtepi16_epi32(v));
    }
    for (; i < n; ++i) {
        dst[i] = src[i];
    }
}

void words_to_s24(const int32_t *src, int32_t *dst, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + i), _mm256_srai_epi32(v, 8));
    }
    for (; i < n; ++i) {
        dst[i] = src[i] >> 8;
    }
}

// Exact: a 24-bit value converts to float exactly, and 2^-23 is a power of two.
void words_to_f32(void *buf, size_t n)
{
    auto *p = static_cast<unsigned char *>(buf);
    const __m256 scale = _mm256_set1_ps(1.0f / 8388608.0f);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 4 * i));
        _mm256_storeu_ps(reinterpret_cast<float *>(p + 4 * i),
                         _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srai_epi32(w, 8)), scale));
    }
    for (; i < n; ++i) {
        int32_t w;
        std::memcpy(&w, p + 4 * i, 4);
        const float f = static_cast<float>(w >> 8) * (1.0f / 8388608.0f);
        std::memcpy(p + 4 * i, &f, 4);
    }
}

}  // namespace

extern const SampleKernels kSampleKernelsAvx2;
constinit const SampleKernels kSampleKernelsAvx2 = {s16_to_s24, words_to_s24, f32_to_words, words_to_f32};

}  // namespace zu::stream
