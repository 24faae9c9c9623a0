// The SSE2 sums of one output of the polyphase loops, bit for bit those of
// the reference.  Shared by the SSE2 loops and, for the outputs they do one
// at a time, the AVX2 ones: each source gets its own copy (anonymous namespace).
//
// Arithmetic: each wing is summed on its own in int32 lanes and the two wing
// sums are added in 64 bits before the reference's rounding and saturation.
// Lane sums wrap modulo 2^32, so only the value of a whole wing has to fit:
// every row of every table has a magnitude sum below 65536 and no product
// exceeds 2^15 * |c| in magnitude, so one wing stays inside int32 however
// the rows are paired.  (Two wings need not: the 16-tap tables reach 68306 x
// 32768, and the first output of the 1:1 table pairs row 0 with itself.)
//
// 16-bit: pmaddwd of 8 samples by 8 coefficients.  Wide: the exact
// floor(x * c / 2^16) from the halves of x, x = xh * 2^16 + xl with xh
// signed and xl unsigned: xh * c is an integer, so
//   floor(x * c / 2^16) = xh * c + floor(xl * c / 2^16).
// pmulhw takes xl as signed (xl - 2^16 when bit 15 is set), one c too low in
// that case, and the second term lies in [-32767, 32766] so it is exact in
// 16 bits once corrected.  The left wing reads x[r - 1 - k]: it is loaded
// forward from x[r - T] and multiplied by the row reversed in registers.
#ifndef ZU_POLY_FIR_SSE2_H
#define ZU_POLY_FIR_SSE2_H

#include <emmintrin.h>

#include <cstdint>

namespace zu {
namespace {

inline __m128i load(const void *p) { return _mm_loadu_si128(static_cast<const __m128i *>(p)); }

// Eight coefficients, last first.
inline __m128i reversed(const int16_t *row)
{
    const __m128i v = _mm_shuffle_epi32(load(row), _MM_SHUFFLE(0, 1, 2, 3));
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1));
}

// Pairs (c0 c1 c0 c1 c2 c3 c2 c3) and (c4 c5 c4 c5 c6 c7 c6 c7) of eight
// coefficients, for samples arranged as pairs of one channel.
inline __m128i pairs_lo(__m128i c) { return _mm_unpacklo_epi32(c, c); }
inline __m128i pairs_hi(__m128i c) { return _mm_unpackhi_epi32(c, c); }

// The lanes of a wing added: [a, b] of two wing sums as exact 64-bit values.
inline int64_t combine(__m128i l, __m128i r)
{
    __m128i t = _mm_add_epi32(_mm_unpacklo_epi32(l, r), _mm_unpackhi_epi32(l, r));  // l0+l2 r0+r2 l1+l3 r1+r3
    t = _mm_add_epi32(t, _mm_srli_si128(t, 8));
    return int64_t{_mm_cvtsi128_si32(t)} + _mm_cvtsi128_si32(_mm_srli_si128(t, 4));
}

// Wing sums of two channels whose lanes alternate (ch0, ch1, ch0, ch1).
inline void combine2(__m128i l, __m128i r, int64_t *acc)
{
    const __m128i lw = _mm_add_epi32(l, _mm_srli_si128(l, 8));  // l ch0, l ch1
    const __m128i rw = _mm_add_epi32(r, _mm_srli_si128(r, 8));
    acc[0] = int64_t{_mm_cvtsi128_si32(lw)} + _mm_cvtsi128_si32(rw);
    acc[1] = int64_t{_mm_cvtsi128_si32(_mm_srli_si128(lw, 4))} + _mm_cvtsi128_si32(_mm_srli_si128(rw, 4));
}

// Interleaved 16-bit stereo (L0 R0 L1 R1 L2 R2 L3 R3) as (L0 L1 R0 R1 L2 L3 R2 R3).
inline __m128i pair_channels16(__m128i v)
{
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 1, 2, 0)), _MM_SHUFFLE(3, 1, 2, 0));
}

struct Dot16 {
    using Sample = int16_t;

    template <int T, int C>
    static void sums(const int16_t *left, const int16_t *right, const int16_t *x, int64_t *acc)
    {
        static_assert(T % 8 == 0);
        __m128i l = _mm_setzero_si128();
        __m128i r = _mm_setzero_si128();
        if constexpr (C == 1) {
            for (int j = 0; j < T; j += 8) {
                l = _mm_add_epi32(l, _mm_madd_epi16(load(x - T + j), reversed(left + T - 8 - j)));
                r = _mm_add_epi32(r, _mm_madd_epi16(load(x + j), load(right + j)));
            }
            acc[0] = combine(l, r);
        } else {
            for (int j = 0; j < T; j += 8) {
                const __m128i cl = reversed(left + T - 8 - j);
                const __m128i cr = load(right + j);
                const int16_t *xl = x - 2 * (T - j);
                const int16_t *xr = x + 2 * j;
                l = _mm_add_epi32(l, _mm_madd_epi16(pair_channels16(load(xl)), pairs_lo(cl)));
                l = _mm_add_epi32(l, _mm_madd_epi16(pair_channels16(load(xl + 8)), pairs_hi(cl)));
                r = _mm_add_epi32(r, _mm_madd_epi16(pair_channels16(load(xr)), pairs_lo(cr)));
                r = _mm_add_epi32(r, _mm_madd_epi16(pair_channels16(load(xr + 8)), pairs_hi(cr)));
            }
            combine2(l, r, acc);
        }
    }
};

// Sum of floor(x * c / 2^16) over eight words (two vectors of four) and
// eight coefficients, as four int32 lanes of pair sums.
inline __m128i wide8(__m128i x0, __m128i x1, __m128i c)
{
    const __m128i hi = _mm_packs_epi32(_mm_srai_epi32(x0, 16), _mm_srai_epi32(x1, 16));
    const __m128i lo_s = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(x0, 16), 16),
                                         _mm_srai_epi32(_mm_slli_epi32(x1, 16), 16));
    // floor(xl * c / 2^16) for the unsigned low half.
    const __m128i lo_term = _mm_add_epi16(_mm_mulhi_epi16(lo_s, c), _mm_and_si128(c, _mm_srai_epi16(lo_s, 15)));
    return _mm_add_epi32(_mm_madd_epi16(hi, c), _mm_madd_epi16(lo_term, _mm_set1_epi16(1)));
}

// Interleaved wide stereo (L0 R0 L1 R1) as (L0 L1 R0 R1).
inline __m128i pair_channels32(__m128i v) { return _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 1, 2, 0)); }

struct DotWide {
    using Sample = int32_t;

    template <int T, int C>
    static void sums(const int16_t *left, const int16_t *right, const int32_t *x, int64_t *acc)
    {
        static_assert(T % 8 == 0);
        __m128i l = _mm_setzero_si128();
        __m128i r = _mm_setzero_si128();
        if constexpr (C == 1) {
            for (int j = 0; j < T; j += 8) {
                const int32_t *xl = x - T + j;
                const int32_t *xr = x + j;
                l = _mm_add_epi32(l, wide8(load(xl), load(xl + 4), reversed(left + T - 8 - j)));
                r = _mm_add_epi32(r, wide8(load(xr), load(xr + 4), load(right + j)));
            }
            acc[0] = combine(l, r);
        } else {
            for (int j = 0; j < T; j += 8) {
                const __m128i cl = reversed(left + T - 8 - j);
                const __m128i cr = load(right + j);
                const int32_t *xl = x - 2 * (T - j);
                const int32_t *xr = x + 2 * j;
                l = _mm_add_epi32(l, wide8(pair_channels32(load(xl)), pair_channels32(load(xl + 4)), pairs_lo(cl)));
                l = _mm_add_epi32(l, wide8(pair_channels32(load(xl + 8)), pair_channels32(load(xl + 12)), pairs_hi(cl)));
                r = _mm_add_epi32(r, wide8(pair_channels32(load(xr)), pair_channels32(load(xr + 4)), pairs_lo(cr)));
                r = _mm_add_epi32(r, wide8(pair_channels32(load(xr + 8)), pair_channels32(load(xr + 12)), pairs_hi(cr)));
            }
            combine2(l, r, acc);
        }
    }
};

}  // namespace
}  // namespace zu

#endif  // ZU_POLY_FIR_SSE2_H
