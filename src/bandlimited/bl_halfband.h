// The decimate-by-2 half-band's inner loop (the stages of a steep fall,
// bl_stages.h): a scalar reference and SSE2/AVX2/NEON twins.  Output j,
// channel c, of frames x (interleaved, x at the centre of output 0):
//   acc = x[2j] * 2^29 + sum over i < m of coefs[i] * (x[2j - 2i - 1] + x[2j + 2i + 1])
//   y[j] = (acc + 2^(shift - 1)) >> shift, saturated to `bits` bits
// The zero taps are skipped and each symmetric pair shares one product.
// Samples are within 28 bits, so a pair sum fits 32 bits, a product 61 and
// the sum 63: exact, so every twin gives the reference's bits in any order.
#ifndef ZU_BL_HALFBAND_H
#define ZU_BL_HALFBAND_H

#include <cstdint>

#include "bl_prototypes.h"
#include "zu_fixed.h"
#include "zu_isa.h"

namespace zu::bl {

// The centre tap, 1/2 in Q30.
inline constexpr int32_t kHalfBandCentreShift = 29;

using HalfBandFn = void (*)(const int32_t *x, int32_t count, int32_t channels, const HalfBand &hb, int32_t shift,
                            int32_t bits, int32_t *y);

void halfband_scalar(const int32_t *x, int32_t count, int32_t channels, const HalfBand &hb, int32_t shift,
                     int32_t bits, int32_t *y);
void halfband_sse2(const int32_t *x, int32_t count, int32_t channels, const HalfBand &hb, int32_t shift,
                   int32_t bits, int32_t *y);
void halfband_avx2(const int32_t *x, int32_t count, int32_t channels, const HalfBand &hb, int32_t shift,
                   int32_t bits, int32_t *y);
void halfband_neon(const int32_t *x, int32_t count, int32_t channels, const HalfBand &hb, int32_t shift,
                   int32_t bits, int32_t *y);

// By instruction set (zu_isa.h picks one, once per call).
struct HalfBandSet {
    HalfBandFn run;
};
extern const HalfBandSet *const kHalfBandSets[kIsaCount];

namespace {

// The pairs' sum of one sample whose centre is at x (the twins' tails).
inline int64_t halfband_pairs(const int32_t *x, int32_t channels, const HalfBand &hb)
{
    int64_t acc = 0;
    for (int32_t i = 0; i < hb.m; ++i) {
        const int32_t d = (2 * i + 1) * channels;
        acc += int64_t{hb.coefs[i]} * (x[-d] + x[d]);
    }
    return acc;
}

// The centre added and the one rounding.
inline int32_t halfband_out(int64_t pairs, int32_t centre, int32_t shift, int32_t bits)
{
    return round_shift_sat(pairs + (int64_t{centre} << kHalfBandCentreShift), shift, bits);
}

// Lane sums of consecutive samples (channels) rounded out, their centres
// at `centre`.
template <int32_t kLanes>
void halfband_lanes(const int64_t *sums, const int32_t *centre, int32_t shift, int32_t bits, int32_t *out)
{
    for (int32_t k = 0; k < kLanes; ++k) {
        out[k] = halfband_out(sums[k], centre[k], shift, bits);
    }
}

// The channels from c on of one output, one at a time: the twins' tails.
inline void halfband_rest(const int32_t *centre, int32_t c, int32_t channels, const HalfBand &hb, int32_t shift,
                          int32_t bits, int32_t *out)
{
    for (; c < channels; ++c) {
        out[c] = halfband_out(halfband_pairs(centre + c, channels, hb), centre[c], shift, bits);
    }
}

}  // namespace

// The walk every twin shares: its mono and stereo loops across outputs
// (each returns the outputs it made; null: none of its own), its loop
// across channels for wider frames, and the reference for what is left.
using HalfBandNarrowFn = int32_t (*)(const int32_t *x, int32_t count, const HalfBand &hb, int32_t shift,
                                     int32_t bits, int32_t *y);

template <HalfBandNarrowFn kMono, HalfBandNarrowFn kStereo, HalfBandFn kWide>
void halfband_walk(const int32_t *x, int32_t count, int32_t channels, const HalfBand &hb, int32_t shift,
                   int32_t bits, int32_t *y)
{
    int32_t done = 0;
    if (channels == 1) {
        done = kMono(x, count, hb, shift, bits, y);
    } else if (channels == 2 && kStereo != nullptr) {
        done = kStereo(x, count, hb, shift, bits, y);
    } else {
        kWide(x, count, channels, hb, shift, bits, y);
        return;
    }
    halfband_scalar(x + 2 * done * channels, count - done, channels, hb, shift, bits, y + done * channels);
}

}  // namespace zu::bl

#endif  // ZU_BL_HALFBAND_H
