// The signed 32 x 32 -> 64-bit product SSE2 lacks, for the band-limited
// engine's SSE2 twins.  SSE2 multiplies only unsigned 32-bit words into 64
// bits; the signed product follows modulo 2^64 by subtracting
// (a < 0 ? b : 0) + (b < 0 ? a : 0) shifted up 32 bits.
#ifndef ZU_BL_SSE2_MUL_H
#define ZU_BL_SSE2_MUL_H

#include <emmintrin.h>

namespace zu::bl {

namespace {

// Signed products of the low words of each 64-bit lane.
inline __m128i mul_s32(__m128i a, __m128i b)
{
    const __m128i fix = _mm_add_epi32(_mm_and_si128(_mm_srai_epi32(a, 31), b),
                                      _mm_and_si128(_mm_srai_epi32(b, 31), a));
    return _mm_sub_epi64(_mm_mul_epu32(a, b), _mm_slli_epi64(fix, 32));
}

}  // namespace

}  // namespace zu::bl

#endif  // ZU_BL_SSE2_MUL_H
