// In-place Q15 gain on a buffer of interleaved samples, through the kernel
// set in use (volume_kernels.h has the arithmetic).
#include <cstddef>
#include <cstdint>

#include "volume_kernels.h"
#include "zu_linear_src.h"

namespace zu {
namespace {

void scale16(int16_t *buf, size_t n, int16_t gain_q15) { volume_tail(buf, 0, n, gain_q15); }
void scale32(int32_t *buf, size_t n, int16_t gain_q15) { volume_tail(buf, 0, n, gain_q15); }

}  // namespace

const VolumeKernels kVolumeScalar = {scale16, scale32};

constinit const VolumeKernels *const kVolumeSets[kIsaCount] = {
    &kVolumeScalar,               // scalar
    ZU_ON_X86_64(&kVolumeSse2),  // sse2
    ZU_ON_X86_64(&kVolumeAvx2),  // avx2
    ZU_ON_ARM(&kVolumeNeon),     // neon
};

}  // namespace zu

extern "C" void RES_Volume_ProcessFrame(void *pBuffer, int32_t s32Frames, int32_t s32BitWidth,
                                        int32_t s32Channels, int16_t s16Gain)
{
    // Both counts are tested on their own: a product of two negative counts
    // is no buffer size.
    if (pBuffer == nullptr || s32Frames <= 0 || s32Channels <= 0) {
        return;
    }
    const size_t n = static_cast<size_t>(int64_t{s32Frames} * s32Channels);
    const zu::VolumeKernels &k = zu::isa_pick(zu::kVolumeSets);
    if (s32BitWidth == 16) {
        k.s16(static_cast<int16_t *>(pBuffer), n, s16Gain);
    } else {
        k.s32(static_cast<int32_t *>(pBuffer), n, s16Gain);
    }
}
