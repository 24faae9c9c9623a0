// SSE2 twin of the inner loop.  SSE2 multiplies only unsigned 32-bit words
// into 64 bits; the signed product follows modulo 2^64 by subtracting
// (a < 0 ? b : 0) + (b < 0 ? a : 0) shifted up 32 bits.  Other channel
// counts use the reference.
#include <emmintrin.h>

#include "bl_kernel.h"

namespace zu::bl {

namespace {

// Signed products of the low words of each 64-bit lane.
__m128i mul_s32(__m128i a, __m128i b)
{
    const __m128i fix = _mm_add_epi32(_mm_and_si128(_mm_srai_epi32(a, 31), b), _mm_and_si128(_mm_srai_epi32(b, 31), a));
    return _mm_sub_epi64(_mm_mul_epu32(a, b), _mm_slli_epi64(fix, 32));
}

int64_t sum_lanes(__m128i v)
{
    alignas(16) int64_t t[2];
    _mm_store_si128(reinterpret_cast<__m128i *>(t), v);
    return t[0] + t[1];
}

void mono(const int32_t *x, const int32_t *row, int32_t taps, int64_t *acc)
{
    __m128i even = _mm_setzero_si128();
    __m128i odd = _mm_setzero_si128();
    int32_t j = 0;
    for (; j + 4 <= taps; j += 4) {
        const __m128i xv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x + j));
        const __m128i cv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + j));
        even = _mm_add_epi64(even, mul_s32(xv, cv));
        odd = _mm_add_epi64(odd, mul_s32(_mm_srli_epi64(xv, 32), _mm_srli_epi64(cv, 32)));
    }
    int64_t s = sum_lanes(_mm_add_epi64(even, odd));
    for (; j < taps; ++j) {
        s += int64_t{x[j]} * row[j];
    }
    acc[0] = s;
}

void stereo(const int32_t *x, const int32_t *row, int32_t taps, int64_t *acc)
{
    __m128i left = _mm_setzero_si128();
    __m128i right = _mm_setzero_si128();
    int32_t j = 0;
    for (; j + 2 <= taps; j += 2) {
        const __m128i xv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x + 2 * j));
        const __m128i c2 = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(row + j));
        const __m128i cv = _mm_unpacklo_epi32(c2, c2);  // c0 c0 c1 c1: c0 and c1 in the lanes' low words
        left = _mm_add_epi64(left, mul_s32(xv, cv));
        right = _mm_add_epi64(right, mul_s32(_mm_srli_epi64(xv, 32), cv));
    }
    int64_t l = sum_lanes(left);
    int64_t r = sum_lanes(right);
    for (; j < taps; ++j) {
        l += int64_t{x[2 * j]} * row[j];
        r += int64_t{x[2 * j + 1]} * row[j];
    }
    acc[0] = l;
    acc[1] = r;
}

}  // namespace

void dot_sse2(const Batch &b, int64_t *acc)
{
    for (int32_t i = 0; i < b.count; ++i) {
        int64_t *a = acc + i * b.channels;
        switch (b.channels) {
        case 1: mono(b.frames[i], b.rows[i], b.taps, a); break;
        case 2: stereo(b.frames[i], b.rows[i], b.taps, a); break;
        default: dot_one_scalar(b.frames[i], b.rows[i], b.taps, b.channels, a); break;
        }
    }
}

}  // namespace zu::bl
