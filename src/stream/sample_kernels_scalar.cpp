// The scalar reference of the buffer conversions, and the table of the sets.
#include <cstring>

#include "sample_formats.h"
#include "sample_kernels.h"

namespace zu::stream {

namespace {

void s16_to_s24(const int16_t *src, int32_t *dst, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        dst[i] = src[i];
    }
}

void words_to_s24(const int32_t *src, int32_t *dst, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        dst[i] = src[i] >> 8;
    }
}

// Read by bytes: the caller's floats may share their buffer with the words.
float float_at(const float *src, size_t i)
{
    float f;
    std::memcpy(&f, src + i, sizeof f);
    return f;
}

void f32_to_words(const float *src, int32_t *dst, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        dst[i] = s24_to_word(float_to_s24(float_at(src, i)));
    }
}

void words_to_f32(void *buf, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        store_float(buf, i, word_to_float(load_word(buf, i)));
    }
}

constexpr SampleKernels kScalar = {s16_to_s24, words_to_s24, f32_to_words, words_to_f32};

}  // namespace

#if defined(__x86_64__)
extern const SampleKernels kSampleKernelsSse2;
extern const SampleKernels kSampleKernelsAvx2;
#endif
#if defined(__arm__) || defined(__aarch64__)
extern const SampleKernels kSampleKernelsNeon;
#endif

constinit const SampleKernels *const kSampleKernels[kIsaCount] = {
    &kScalar,                           // scalar
    ZU_ON_X86_64(&kSampleKernelsSse2),  // sse2
    ZU_ON_X86_64(&kSampleKernelsAvx2),  // avx2
    ZU_ON_ARM(&kSampleKernelsNeon),     // neon
};

}  // namespace zu::stream
