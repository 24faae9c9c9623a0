// The volume routine's kernels by instruction set: in-place Q15 gain on n
// samples.  Arithmetic per sample s: p = floor(s * gain / 2^16), the upper
// word of the 32 x 16-bit product; the result 2 * p saturated to the
// sample's range.  Only -2^31 * -32768 (32-bit) and -32768 * -32768 (16-bit)
// reach saturation.
#ifndef ZU_VOLUME_KERNELS_H
#define ZU_VOLUME_KERNELS_H

#include <cstddef>
#include <cstdint>

#include "zu_fixed.h"
#include "zu_isa.h"

namespace zu {

struct VolumeKernels {
    void (*s16)(int16_t *buf, size_t n, int16_t gain_q15);
    void (*s32)(int32_t *buf, size_t n, int16_t gain_q15);
};

extern const VolumeKernels kVolumeScalar;
extern const VolumeKernels kVolumeSse2;  // x86-64
extern const VolumeKernels kVolumeAvx2;  // x86-64, run where offered
extern const VolumeKernels kVolumeNeon;  // ARM, run where offered

// By instruction set, nullptr where the target has none.
extern const VolumeKernels *const kVolumeSets[kIsaCount];

inline namespace ZU_ISA_NS {

// The reference, one sample; also the tail of the SIMD kernels.
inline int16_t volume_scale(int16_t s, int16_t gain_q15)
{
    return sat16(int64_t{mul_hi_32x16(s, gain_q15)} * 2);
}

inline int32_t volume_scale(int32_t s, int16_t gain_q15)
{
    return sat32(int64_t{mul_hi_32x16(s, gain_q15)} * 2);
}

template <typename Sample>
void volume_tail(Sample *buf, size_t from, size_t n, int16_t gain_q15)
{
    for (size_t i = from; i < n; ++i) {
        buf[i] = volume_scale(buf[i], gain_q15);
    }
}

}  // namespace ZU_ISA_NS
}  // namespace zu

#endif  // ZU_VOLUME_KERNELS_H
