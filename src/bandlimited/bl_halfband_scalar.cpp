// The scalar reference of the half-band, and the sets by instruction set.
#include "bl_halfband.h"

namespace zu::bl {

// Also finishes the outputs that the twins' mono and stereo loops leave, so a count of 0 is normal
// and writes nothing.
void halfband_scalar(const int32_t *x, int32_t count, int32_t channels, const HalfBand &hb, int32_t shift,
                     int32_t bits, int32_t *y)
{
    for (int32_t j = 0; j < count; ++j) {
        const int32_t *centre = x + int64_t{2} * j * channels;
        for (int32_t c = 0; c < channels; ++c) {
            y[c] = halfband_out(halfband_pairs(centre + c, channels, hb), centre[c], shift, bits);
        }
        y += channels;
    }
}

namespace {

constexpr HalfBandSet kScalar = {halfband_scalar};
#if defined(__x86_64__)
constexpr HalfBandSet kSse2 = {halfband_sse2};
constexpr HalfBandSet kAvx2 = {halfband_avx2};
#endif
#if defined(__arm__) || defined(__aarch64__)
constexpr HalfBandSet kNeon = {halfband_neon};
#endif

}  // namespace

// Indexed by instruction set, so the entries must keep the order of the indices in zu_isa.h. The
// macros must drop their argument on other targets, where kSse2, kAvx2 or kNeon is not declared.
constinit const HalfBandSet *const kHalfBandSets[kIsaCount] = {
    &kScalar,              // scalar
    ZU_ON_X86_64(&kSse2),  // sse2
    ZU_ON_X86_64(&kAvx2),  // avx2
    ZU_ON_ARM(&kNeon),     // neon
};

}  // namespace zu::bl
