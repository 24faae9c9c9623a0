// SSE2 twin of the half-band, on the signed products of the low words of
// 64-bit lanes (bl_sse2_mul.h).  Mono takes two outputs per product (their
// inputs lie two frames apart, in the low words of one load), stereo one,
// and wider frames four channels per two.
#include <emmintrin.h>

#include "bl_halfband.h"
#include "bl_sse2_mul.h"

namespace zu::bl {

namespace {

__m128i load(const int32_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
__m128i load2(const int32_t *p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)); }

void store(int64_t *t, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(t), v); }

// Returns an even number of outputs; for an odd count halfband_walk has halfband_scalar make the
// last one.
int32_t mono(const int32_t *x, int32_t count, const HalfBand &hb, int32_t shift, int32_t bits, int32_t *y)
{
    int32_t j = 0;
    for (; j + 2 <= count; j += 2) {
        const int32_t *centre = x + 2 * j;
        __m128i acc = _mm_setzero_si128();
        for (int32_t i = 0; i < hb.m; ++i) {
            // With j = 0 and i = 0 the loads are x[-1..2] and x[1..4]: word 0 gives x[-1] + x[1]
            // for output 0 and word 2 gives x[1] + x[3] for output 1. Words 1 and 3 do not reach
            // the product. x[4] is read though unused, so one word past the last sample needed
            // must be readable.
            const __m128i pair = _mm_add_epi32(load(centre - 2 * i - 1), load(centre + 2 * i + 1));
            acc = _mm_add_epi64(acc, mul_s32(pair, _mm_set1_epi32(hb.coefs[i])));
        }
        alignas(16) int64_t t[2];
        store(t, acc);
        y[j] = halfband_out(t[0], centre[0], shift, bits);
        y[j + 1] = halfband_out(t[1], centre[2], shift, bits);
    }
    return j;
}

// Takes one output per pass and so has no remainder: it returns count, and the halfband_scalar
// call after it gets zero outputs.
int32_t stereo(const int32_t *x, int32_t count, const HalfBand &hb, int32_t shift, int32_t bits, int32_t *y)
{
    for (int32_t j = 0; j < count; ++j) {
        const int32_t *centre = x + 4 * j;
        __m128i acc = _mm_setzero_si128();
        for (int32_t i = 0; i < hb.m; ++i) {
            const int32_t d = 2 * (2 * i + 1);
            const __m128i pair = _mm_add_epi32(load2(centre - d), load2(centre + d));
            // The product reads words 0 and 2, but left and right arrive in words 0 and 1.
            // Unpacking the pair with itself gives left, left, right, right, which puts one
            // channel in each lane.
            acc = _mm_add_epi64(acc, mul_s32(_mm_unpacklo_epi32(pair, pair), _mm_set1_epi32(hb.coefs[i])));
        }
        alignas(16) int64_t t[2];
        store(t, acc);
        y[2 * j] = halfband_out(t[0], centre[0], shift, bits);
        y[2 * j + 1] = halfband_out(t[1], centre[1], shift, bits);
    }
    return count;
}

// Handles three channels or more. Six go as one vector of 4 and then 2 through halfband_rest;
// three go through halfband_rest alone.
void many(const int32_t *x, int32_t count, int32_t channels, const HalfBand &hb, int32_t shift, int32_t bits,
          int32_t *y)
{
    for (int32_t j = 0; j < count; ++j) {
        const int32_t *centre = x + int64_t{2} * j * channels;
        int32_t *out = y + int64_t{j} * channels;
        int32_t c = 0;
        for (; c + 4 <= channels; c += 4) {
            __m128i even = _mm_setzero_si128();
            __m128i odd = _mm_setzero_si128();
            for (int32_t i = 0; i < hb.m; ++i) {
                const int32_t d = (2 * i + 1) * channels;
                const __m128i pair = _mm_add_epi32(load(centre + c - d), load(centre + c + d));
                const __m128i coef = _mm_set1_epi32(hb.coefs[i]);
                even = _mm_add_epi64(even, mul_s32(pair, coef));
                // The shift brings channels c + 1 and c + 3 into the low words. The zeros it
                // leaves above do no harm, as the sign is taken from the low word.
                odd = _mm_add_epi64(odd, mul_s32(_mm_srli_epi64(pair, 32), coef));
            }
            alignas(16) int64_t t[4];
            // even holds channels 0 and 2 of the four, odd holds 1 and 3. The low halves give 0, 1
            // and the high halves 2, 3, so t is in channel order, as halfband_lanes expects.
            store(t, _mm_unpacklo_epi64(even, odd));
            store(t + 2, _mm_unpackhi_epi64(even, odd));
            halfband_lanes<4>(t, centre + c, shift, bits, out + c);
        }
        halfband_rest(centre, c, channels, hb, shift, bits, out);
    }
}

}  // namespace

void halfband_sse2(const int32_t *x, int32_t count, int32_t channels, const HalfBand &hb, int32_t shift,
                   int32_t bits, int32_t *y)
{
    halfband_walk<mono, stereo, many>(x, count, channels, hb, shift, bits, y);
}

}  // namespace zu::bl
