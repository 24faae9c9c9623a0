// The band-limited engine's inner loop: output frames as dot products of a
// coefficient row with the input frames under it, all channels at once.
// A batch holds several outputs so that faster twins can interleave them;
// every twin gives the scalar reference's bits.
#ifndef ZU_BL_KERNEL_H
#define ZU_BL_KERNEL_H

#include <cstdint>

#include "zu_fixed.h"

namespace zu::bl {

inline constexpr int32_t kBatch = 8;

// Output frame i of a batch: sum over j < taps of frames[i][j * channels + c]
// * rows[i][j], rounded once by `shift` bits.
struct Batch {
    const int32_t *frames[kBatch];
    const int32_t *rows[kBatch];
    int32_t count;
    int32_t taps;
    int32_t channels;
    int32_t shift;
};

// The rounding of an output: 16-bit samples, or 24-bit samples in the top
// bits of a 32-bit word.
inline int16_t round_s16(int64_t acc, int32_t shift) { return static_cast<int16_t>(round_shift_sat(acc, shift, 16)); }
inline int32_t round_s24_word(int64_t acc, int32_t shift)
{
    return static_cast<int32_t>(static_cast<uint32_t>(round_shift_sat(acc, shift, 24)) << 8);
}

// Writes batch.count interleaved frames.
void convolve_scalar(const Batch &batch, int16_t *out);
void convolve_scalar(const Batch &batch, int32_t *out);

}  // namespace zu::bl

#endif  // ZU_BL_KERNEL_H
