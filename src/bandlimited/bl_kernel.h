// The band-limited engine's inner loop: output frames as dot products of a
// coefficient row with the input frames under it, all channels at once.  A
// batch holds several outputs so that a kernel can keep their loads in
// flight; the sums are exact 64-bit integers (bl_coefs.h bounds them), so
// every kernel set gives the scalar reference's bits whatever its order.
#ifndef ZU_BL_KERNEL_H
#define ZU_BL_KERNEL_H

#include <cstdint>

namespace zu::bl {

inline constexpr int32_t kBatch = 8;

// Output i of a batch: acc[i * channels + c] = sum over j < taps of
// frames[i][j * channels + c] * rows[i][j].
struct Batch {
    const int32_t *frames[kBatch];
    const int32_t *rows[kBatch];
    int32_t count;
    int32_t taps;
    int32_t channels;
};

using DotFn = void (*)(const Batch &batch, int64_t *acc);

// The reference, and its one-output form the twins fall back on for channel
// counts they have no loop for.
void dot_scalar(const Batch &batch, int64_t *acc);
void dot_one_scalar(const int32_t *x, const int32_t *row, int32_t taps, int32_t channels, int64_t *acc);

void dot_sse2(const Batch &batch, int64_t *acc);
void dot_avx2(const Batch &batch, int64_t *acc);
void dot_neon(const Batch &batch, int64_t *acc);

}  // namespace zu::bl

#endif  // ZU_BL_KERNEL_H
