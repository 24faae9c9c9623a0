// AVX2 twin of the half-band: signed products of the low words of 64-bit
// lanes (_mm256_mul_epi32).  Mono takes four outputs per product (their
// inputs lie two frames apart, in the low words of one load), stereo two
// (two frames' pairs widened to 64-bit lanes), wider frames eight channels
// per two products and then four.
#include <immintrin.h>

#include "bl_halfband.h"

namespace zu::bl {

namespace {

__m256i load(const int32_t *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }
__m128i load4(const int32_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
// Reads exactly one stereo frame (8 bytes), so the stereo loop touches no word beyond the samples
// it sums.
__m128i load2(const int32_t *p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)); }

void store(int64_t *t, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(t), v); }

// Returns the outputs made, a multiple of four. halfband_walk hands the other 0 to 3 to
// halfband_scalar: a count of 7 gives 4 here and 3 there.
int32_t mono(const int32_t *x, int32_t count, const HalfBand &hb, int32_t shift, int32_t bits, int32_t *y)
{
    int32_t j = 0;
    for (; j + 4 <= count; j += 4) {
        const int32_t *centre = x + 2 * j;
        __m256i acc = _mm256_setzero_si256();
        for (int32_t i = 0; i < hb.m; ++i) {
            // With j = 0 and i = 0 the loads cover x[-1..6] and x[1..8]. Words 0, 2, 4 and 6 then
            // hold x[-1] + x[1] for output 0 up to x[5] + x[7] for output 3; the odd words are
            // summed as well but the product ignores them. The right-hand load ends one word past
            // the last sample used, so that word must be readable.
            const __m256i pair = _mm256_add_epi32(load(centre - 2 * i - 1), load(centre + 2 * i + 1));
            acc = _mm256_add_epi64(acc, _mm256_mul_epi32(pair, _mm256_set1_epi32(hb.coefs[i])));
        }
        alignas(32) int64_t t[4];
        store(t, acc);
        for (int32_t k = 0; k < 4; ++k) {
            // Lane k belongs to output j + k, whose centre lies 2k frames on; the centre tap and
            // the rounding come in only here.
            y[j + k] = halfband_out(t[k], centre[2 * k], shift, bits);
        }
    }
    return j;
}

// Works in pairs of outputs, so an odd count leaves one for halfband_scalar.
int32_t stereo(const int32_t *x, int32_t count, const HalfBand &hb, int32_t shift, int32_t bits, int32_t *y)
{
    int32_t j = 0;
    for (; j + 2 <= count; j += 2) {
        const int32_t *centre = x + 4 * j;
        __m256i acc = _mm256_setzero_si256();
        for (int32_t i = 0; i < hb.m; ++i) {
            // A distance in words, not frames: 2i + 1 frames of two channels.
            const int32_t d = 2 * (2 * i + 1);
            // Output j's frame pair, then output j + 1's two frames on.
            const __m128i a = _mm_add_epi32(load2(centre - d), load2(centre + d));
            const __m128i b = _mm_add_epi32(load2(centre + 4 - d), load2(centre + 4 + d));
            // Joined, the sums read left, right of output j, then left, right of output j + 1.
            // Widening puts each in the low word of its own lane, where the product looks for it.
            const __m256i pair = _mm256_cvtepi32_epi64(_mm_unpacklo_epi64(a, b));
            acc = _mm256_add_epi64(acc, _mm256_mul_epi32(pair, _mm256_set1_epi32(hb.coefs[i])));
        }
        alignas(32) int64_t t[4];
        store(t, acc);
        y[2 * j] = halfband_out(t[0], centre[0], shift, bits);
        y[2 * j + 1] = halfband_out(t[1], centre[1], shift, bits);
        // Output j + 1 is centred two stereo frames on, hence words 4 and 5.
        y[2 * j + 2] = halfband_out(t[2], centre[4], shift, bits);
        y[2 * j + 3] = halfband_out(t[3], centre[5], shift, bits);
    }
    return j;
}

// Finishes every output itself, with nothing left for halfband_scalar. Channels are split by
// width: 14 go as 8, then 4, then 2 through halfband_rest. A vector is loaded only where all its
// channels exist, so no load runs past the end of a frame.
void many(const int32_t *x, int32_t count, int32_t channels, const HalfBand &hb, int32_t shift, int32_t bits,
          int32_t *y)
{
    for (int32_t j = 0; j < count; ++j) {
        const int32_t *centre = x + int64_t{2} * j * channels;
        int32_t *out = y + int64_t{j} * channels;
        int32_t c = 0;
        for (; c + 8 <= channels; c += 8) {
            __m256i even = _mm256_setzero_si256();
            __m256i odd = _mm256_setzero_si256();
            for (int32_t i = 0; i < hb.m; ++i) {
                const int32_t d = (2 * i + 1) * channels;
                const __m256i pair = _mm256_add_epi32(load(centre + c - d), load(centre + c + d));
                const __m256i coef = _mm256_set1_epi32(hb.coefs[i]);
                even = _mm256_add_epi64(even, _mm256_mul_epi32(pair, coef));
                // A logical shift is enough for negative sums: it moves the odd channel's word
                // down intact, and the product takes the sign from that low word alone.
                odd = _mm256_add_epi64(odd, _mm256_mul_epi32(_mm256_srli_epi64(pair, 32), coef));
            }
            alignas(32) int64_t e[4];
            alignas(32) int64_t o[4];
            store(e, even);
            store(o, odd);
            // Lane k of e is channel c + 2k and lane k of o the one after it, so the results are
            // interleaved again on the way out.
            for (int32_t k = 0; k < 4; ++k) {
                out[c + 2 * k] = halfband_out(e[k], centre[c + 2 * k], shift, bits);
                out[c + 2 * k + 1] = halfband_out(o[k], centre[c + 2 * k + 1], shift, bits);
            }
        }
        // Runs at most once, as fewer than eight channels remain.
        for (; c + 4 <= channels; c += 4) {
            __m256i acc = _mm256_setzero_si256();
            for (int32_t i = 0; i < hb.m; ++i) {
                const int32_t d = (2 * i + 1) * channels;
                const __m256i pair = _mm256_cvtepi32_epi64(
                    _mm_add_epi32(load4(centre + c - d), load4(centre + c + d)));
                acc = _mm256_add_epi64(acc, _mm256_mul_epi32(pair, _mm256_set1_epi32(hb.coefs[i])));
            }
            alignas(32) int64_t t[4];
            store(t, acc);
            halfband_lanes<4>(t, centre + c, shift, bits, out + c);
        }
        halfband_rest(centre, c, channels, hb, shift, bits, out);
    }
}

}  // namespace

void halfband_avx2(const int32_t *x, int32_t count, int32_t channels, const HalfBand &hb, int32_t shift,
                   int32_t bits, int32_t *y)
{
    halfband_walk<mono, stereo, many>(x, count, channels, hb, shift, bits, y);
}

}  // namespace zu::bl
