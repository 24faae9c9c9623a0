// In-place Q15 gain on a buffer of interleaved samples.
//
// Arithmetic per sample s: p = floor(s * gain / 2^16), the upper word of the
// 32 x 16-bit product; the result 2 * p is saturated to the sample's range.
// Only -2^31 * -32768 (32-bit) and -32768 * -32768 (16-bit) reach saturation.
#include <cstddef>
#include <cstdint>

#include "zu_fixed.h"
#include "zu_linear_src.h"

namespace {

template <typename Sample>
Sample scale(Sample s, int16_t gain_q15);

template <>
int16_t scale(int16_t s, int16_t gain_q15)
{
    return zu::sat16(int64_t{zu::mul_hi_32x16(s, gain_q15)} * 2);
}

template <>
int32_t scale(int32_t s, int16_t gain_q15)
{
    return zu::sat32(int64_t{zu::mul_hi_32x16(s, gain_q15)} * 2);
}

template <typename Sample>
void scale_all(Sample *buf, size_t n, int16_t gain_q15)
{
    for (size_t i = 0; i < n; ++i) {
        buf[i] = scale(buf[i], gain_q15);
    }
}

}  // namespace

extern "C" void RES_Volume_ProcessFrame(void *pBuffer, int32_t s32Frames, int32_t s32BitWidth,
                                        int32_t s32Channels, int16_t s16Gain)
{
    // Both counts are tested on their own: a product of two negative counts
    // is no buffer size.
    if (pBuffer == nullptr || s32Frames <= 0 || s32Channels <= 0) {
        return;
    }
    const size_t n = static_cast<size_t>(int64_t{s32Frames} * s32Channels);
    if (s32BitWidth == 16) {
        scale_all(static_cast<int16_t *>(pBuffer), n, s16Gain);
    } else {
        scale_all(static_cast<int32_t *>(pBuffer), n, s16Gain);
    }
}
