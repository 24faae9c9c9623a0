// The sample conversions of the band-limited engine's input and of the
// stream's float path, a whole buffer at a time: the scalar reference (the
// element steps of sample_formats.h) and its twins by instruction set, every
// twin the reference's bits under any rounding mode.  An engine takes the
// set in use once, at create.
#ifndef ZU_STREAM_SAMPLE_KERNELS_H
#define ZU_STREAM_SAMPLE_KERNELS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zu_isa.h"

namespace zu::stream {

// n samples each, from src into a distinct dst (or in place where said).
struct SampleKernels {
    // int16 samples as 32-bit values.
    void (*s16_to_s24)(const int16_t *src, int32_t *dst, size_t n);
    // Left-justified words as their 24-bit samples (the low byte ignored).
    void (*words_to_s24)(const int32_t *src, int32_t *dst, size_t n);
    // Floats as left-justified words of their 24-bit samples (float_to_s24).
    void (*f32_to_words)(const float *src, int32_t *dst, size_t n);
    // In place: n left-justified words of buf as the floats of their 24-bit
    // samples (word_to_float).
    void (*words_to_f32)(void *buf, size_t n);
};

extern const SampleKernels *const kSampleKernels[kIsaCount];

namespace {

// A twin's walk over floats: kLanes at a time through its step, the last
// few through the same step from a padded copy (internal, so that no twin's
// copy is ever another's).
template <size_t kLanes, typename Step>
void walk_floats(const float *src, int32_t *dst, size_t n, Step step)
{
    size_t i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        step(src + i, dst + i);
    }
    if (i < n) {
        float f[kLanes] = {};
        int32_t v[kLanes];
        std::memcpy(f, src + i, (n - i) * sizeof(float));
        step(f, v);
        std::memcpy(dst + i, v, (n - i) * sizeof(int32_t));
    }
}

}  // namespace

}  // namespace zu::stream

#endif  // ZU_STREAM_SAMPLE_KERNELS_H
