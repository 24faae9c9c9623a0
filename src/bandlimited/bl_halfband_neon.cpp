// NEON twin of the half-band: vmlal_s32 accumulates signed 32 x 32-bit
// products into 64-bit lanes.  Mono takes four outputs per two products
// (vld2 parts the frames two apart from their neighbours), stereo one,
// wider frames four channels per two products.
#include <arm_neon.h>

#include "bl_halfband.h"

namespace zu::bl {

namespace {

// Makes outputs in fours and returns how many; the 0 to 3 left over go to halfband_scalar through
// halfband_walk.
int32_t mono(const int32_t *x, int32_t count, const HalfBand &hb, int32_t shift, int32_t bits, int32_t *y)
{
    int32_t j = 0;
    for (; j + 4 <= count; j += 4) {
        const int32_t *centre = x + 2 * j;
        int64x2_t lo = vdupq_n_s64(0);
        int64x2_t hi = vdupq_n_s64(0);
        for (int32_t i = 0; i < hb.m; ++i) {
            // val[0] keeps words 0, 2, 4 and 6 of the eight read. With j = 0 and i = 1 these are
            // x[-3], x[-1], x[1], x[3] on the left and x[3], x[5], x[7], x[9] on the right, one
            // pair per output. The right-hand read also takes in x[10], which no output here uses,
            // so one word past the last sample needed must be readable.
            const int32x4_t pair = vaddq_s32(vld2q_s32(centre - 2 * i - 1).val[0],
                                             vld2q_s32(centre + 2 * i + 1).val[0]);
            const int32x2_t coef = vdup_n_s32(hb.coefs[i]);
            lo = vmlal_s32(lo, vget_low_s32(pair), coef);
            hi = vmlal_s32(hi, vget_high_s32(pair), coef);
        }
        // lo holds outputs j and j + 1, hi holds j + 2 and j + 3, so t runs in output order.
        const int64_t t[4] = {vgetq_lane_s64(lo, 0), vgetq_lane_s64(lo, 1), vgetq_lane_s64(hi, 0),
                              vgetq_lane_s64(hi, 1)};
        for (int32_t k = 0; k < 4; ++k) {
            y[j + k] = halfband_out(t[k], centre[2 * k], shift, bits);
        }
    }
    return j;
}

// Also serves stereo, which has no loop of its own here: with two channels the first loop is
// skipped and the second does the whole frame. Seven channels go as 4, 2 and 1.
void many(const int32_t *x, int32_t count, int32_t channels, const HalfBand &hb, int32_t shift, int32_t bits,
          int32_t *y)
{
    for (int32_t j = 0; j < count; ++j) {
        // The offset is formed in 64 bits, so a long run of wide frames cannot overflow an int32_t
        // product.
        const int32_t *centre = x + int64_t{2} * j * channels;
        int32_t *out = y + int64_t{j} * channels;
        int32_t c = 0;
        for (; c + 4 <= channels; c += 4) {
            int64x2_t lo = vdupq_n_s64(0);
            int64x2_t hi = vdupq_n_s64(0);
            for (int32_t i = 0; i < hb.m; ++i) {
                // Samples of one channel lie `channels` words apart, so the taps 2i + 1 frames
                // away are this many words from the centre.
                const int32_t d = (2 * i + 1) * channels;
                const int32x4_t pair = vaddq_s32(vld1q_s32(centre + c - d), vld1q_s32(centre + c + d));
                const int32x2_t coef = vdup_n_s32(hb.coefs[i]);
                lo = vmlal_s32(lo, vget_low_s32(pair), coef);
                hi = vmlal_s32(hi, vget_high_s32(pair), coef);
            }
            const int64_t t[4] = {vgetq_lane_s64(lo, 0), vgetq_lane_s64(lo, 1), vgetq_lane_s64(hi, 0),
                                  vgetq_lane_s64(hi, 1)};
            halfband_lanes<4>(t, centre + c, shift, bits, out + c);
        }
        // At most one pass, since no more than three channels remain; the 64-bit loads stay inside
        // the frame. An odd last channel falls to halfband_rest.
        for (; c + 2 <= channels; c += 2) {
            int64x2_t acc = vdupq_n_s64(0);
            for (int32_t i = 0; i < hb.m; ++i) {
                const int32_t d = (2 * i + 1) * channels;
                const int32x2_t pair = vadd_s32(vld1_s32(centre + c - d), vld1_s32(centre + c + d));
                acc = vmlal_s32(acc, pair, vdup_n_s32(hb.coefs[i]));
            }
            out[c] = halfband_out(vgetq_lane_s64(acc, 0), centre[c], shift, bits);
            out[c + 1] = halfband_out(vgetq_lane_s64(acc, 1), centre[c + 1], shift, bits);
        }
        halfband_rest(centre, c, channels, hb, shift, bits, out);
    }
}

}  // namespace

void halfband_neon(const int32_t *x, int32_t count, int32_t channels, const HalfBand &hb, int32_t shift,
                   int32_t bits, int32_t *y)
{
    // The null stereo entry makes halfband_walk send two channels to many, which completes all
    // outputs, so halfband_scalar follows only the mono loop.
    halfband_walk<mono, nullptr, many>(x, count, channels, hb, shift, bits, y);
}

}  // namespace zu::bl
