// SSE2 twin of the inner loop, on the signed products of bl_sse2_mul.h.
#include <emmintrin.h>

#include "bl_kernel.h"
#include "bl_sse2_mul.h"

namespace zu::bl {

namespace {

int64_t sum_lanes(__m128i v)
{
    // _mm_store_si128 requires a 16-byte aligned address, which a plain int64_t array does not
    // promise.
    alignas(16) int64_t t[2];
    _mm_store_si128(reinterpret_cast<__m128i *>(t), v);
    return t[0] + t[1];
}

// mul_s32 multiplies only the low word of each 64-bit lane, so a step of four taps needs two
// products: taps j and j + 2 go to even, taps j + 1 and j + 3, shifted down, go to odd. The taps
// past the last full four are left to add_tail.
void mono(const int32_t *x, const int32_t *row, int32_t taps, int64_t *acc)
{
    __m128i even = _mm_setzero_si128();
    __m128i odd = _mm_setzero_si128();
    int32_t j = 0;
    for (; j + 4 <= taps; j += 4) {
        const __m128i xv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x + j));
        const __m128i cv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + j));
        even = _mm_add_epi64(even, mul_s32(xv, cv));
        // A logical shift is enough even for negative samples, since mul_s32 takes the sign from
        // the low word and whatever is in the upper word drops out of its result.
        odd = _mm_add_epi64(odd, mul_s32(_mm_srli_epi64(xv, 32), _mm_srli_epi64(cv, 32)));
    }
    int64_t s = sum_lanes(_mm_add_epi64(even, odd));
    add_tail<1>(x, row, j, taps, &s);
    acc[0] = s;
}

void stereo(const int32_t *x, const int32_t *row, int32_t taps, int64_t *acc)
{
    __m128i left = _mm_setzero_si128();
    __m128i right = _mm_setzero_si128();
    int32_t j = 0;
    for (; j + 2 <= taps; j += 2) {
        const __m128i xv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x + 2 * j));
        // Loads just the two taps of this step; a 16-byte load could read past the end of the row.
        const __m128i c2 = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(row + j));
        const __m128i cv = _mm_unpacklo_epi32(c2, c2);  // c0 c0 c1 c1: c0 and c1 in the lanes' low words
        // xv holds L0 R0 L1 R1, so this adds L0 * c0 and L1 * c1. The shifted xv below gives R0 *
        // c0 and R1 * c1, so each accumulator holds a single channel and its two lanes are summed
        // at the end.
        left = _mm_add_epi64(left, mul_s32(xv, cv));
        right = _mm_add_epi64(right, mul_s32(_mm_srli_epi64(xv, 32), cv));
    }
    int64_t lr[2] = {sum_lanes(left), sum_lanes(right)};
    add_tail<2>(x, row, j, taps, lr);
    acc[0] = lr[0];
    acc[1] = lr[1];
}

// A group of kRows rows over the same frames: each frame vector loaded and
// shifted once for all of them.
template <int32_t kRows>
void mono_group(const int32_t *x, const int32_t *const *rows, int32_t taps, int64_t *acc)
{
    __m128i even[kRows];
    __m128i odd[kRows];
#pragma GCC unroll 3
    for (int32_t k = 0; k < kRows; ++k) {
        even[k] = _mm_setzero_si128();
        odd[k] = _mm_setzero_si128();
    }
    int32_t j = 0;
    for (; j + 4 <= taps; j += 4) {
        const __m128i xv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x + j));
        const __m128i xo = _mm_srli_epi64(xv, 32);
#pragma GCC unroll 3
        for (int32_t k = 0; k < kRows; ++k) {
            const __m128i cv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[k] + j));
            even[k] = _mm_add_epi64(even[k], mul_s32(xv, cv));
            odd[k] = _mm_add_epi64(odd[k], mul_s32(xo, _mm_srli_epi64(cv, 32)));
        }
    }
#pragma GCC unroll 3
    for (int32_t k = 0; k < kRows; ++k) {
        // The tails come after this store because they continue from the sums in acc.
        acc[k] = sum_lanes(_mm_add_epi64(even[k], odd[k]));
    }
    add_group_tails<1, kRows>(x, rows, j, taps, acc);
}

template <int32_t kRows>
void stereo_group(const int32_t *x, const int32_t *const *rows, int32_t taps, int64_t *acc)
{
    __m128i left[kRows];
    __m128i right[kRows];
#pragma GCC unroll 3
    for (int32_t k = 0; k < kRows; ++k) {
        left[k] = _mm_setzero_si128();
        right[k] = _mm_setzero_si128();
    }
    int32_t j = 0;
    for (; j + 2 <= taps; j += 2) {
        const __m128i xv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x + 2 * j));
        const __m128i xr = _mm_srli_epi64(xv, 32);
#pragma GCC unroll 3
        for (int32_t k = 0; k < kRows; ++k) {
            const __m128i c2 = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(rows[k] + j));
            const __m128i cv = _mm_unpacklo_epi32(c2, c2);
            left[k] = _mm_add_epi64(left[k], mul_s32(xv, cv));
            right[k] = _mm_add_epi64(right[k], mul_s32(xr, cv));
        }
    }
#pragma GCC unroll 3
    for (int32_t k = 0; k < kRows; ++k) {
        // Row k's pair sits at acc[2 * k], left before right, the layout add_group_tails<2, kRows>
        // is then handed.
        acc[2 * k] = sum_lanes(left[k]);
        acc[2 * k + 1] = sum_lanes(right[k]);
    }
    add_group_tails<2, kRows>(x, rows, j, taps, acc);
}

// Any other count across channels: four at a time (the even channels in the
// lanes' low words, the odd ones shifted down, each times the tap
// broadcast), then two and one.
void many(const int32_t *x, const int32_t *row, int32_t taps, int32_t channels, int64_t *acc)
{
    int32_t c = 0;
    for (; c + 4 <= channels; c += 4) {
        __m128i even = _mm_setzero_si128();
        __m128i odd = _mm_setzero_si128();
        const int32_t *p = x + c;
        for (int32_t j = 0; j < taps; ++j, p += channels) {
            const __m128i xv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const __m128i cv = _mm_set1_epi32(row[j]);
            even = _mm_add_epi64(even, mul_s32(xv, cv));
            odd = _mm_add_epi64(odd, mul_s32(_mm_srli_epi64(xv, 32), cv));
        }
        // even holds channels c and c + 2, odd holds c + 1 and c + 3. Interleaving their lanes
        // puts the four sums back in channel order.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(acc + c), _mm_unpacklo_epi64(even, odd));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(acc + c + 2), _mm_unpackhi_epi64(even, odd));
    }
    if (c + 2 <= channels) {
        __m128i sum = _mm_setzero_si128();
        const int32_t *p = x + c;
        for (int32_t j = 0; j < taps; ++j, p += channels) {
            // Reads two samples only: with 3 channels, a four-wide load at the last frame would
            // run one sample past the input.
            const __m128i xv = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
            // Doubling each sample puts channel c in the low word of lane 0 and c + 1 in that of
            // lane 1, so sum is stored without reordering.
            sum = _mm_add_epi64(sum, mul_s32(_mm_unpacklo_epi32(xv, xv), _mm_set1_epi32(row[j])));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(acc + c), sum);
        c += 2;
    }
    if (c < channels) {
        acc[c] = dot_channel(x, row, taps, channels, c);
    }
}

}  // namespace

void dot_sse2(const Batch &b, int64_t *acc)
{
    // The arguments are matched by position, and the mono and stereo loops share their signatures,
    // so a swap would still compile.
    dot_batch<mono, stereo, many, mono_group<2>, mono_group<3>, stereo_group<2>, stereo_group<3>>(b, acc);
}

// Four taps per step: the even taps in the lanes' low words, the odd ones
// shifted down; each result is the low word of its lane after a logical
// shift (mul_s32 reads only low words).
void combine_sse2(const int32_t *const cols[4], const int32_t w[4], int32_t count, int64_t gain, int32_t *row)
{
    __m128i wv[4];
    for (int k = 0; k < 4; ++k) {
        wv[k] = _mm_set1_epi32(w[k]);
    }
    const __m128i half_q30 = _mm_set1_epi64x(int64_t{1} << 29);
    const __m128i half_q31 = _mm_set1_epi64x(int64_t{1} << 30);
    const __m128i gv = _mm_set1_epi32(static_cast<int32_t>(gain));  // below 2^31 unless unity
    const __m128i low_mask = _mm_set1_epi64x(0xffffffff);
    // As a signed word a gain of 2^31 would read as -2^31 and flip every tap's sign, so unity
    // skips the multiply, which would leave the taps unchanged anyway.
    const bool unity = gain == kUnitGain;
    int32_t j = 0;
    for (; j + 4 <= count; j += 4) {
        // Starting from half of 2^30 builds the rounding into the sum, so only the shift is left
        // to do after the four products.
        __m128i even = half_q30;
        __m128i odd = half_q30;
        for (int k = 0; k < 4; ++k) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cols[k] + j));
            even = _mm_add_epi64(even, mul_s32(c, wv[k]));
            odd = _mm_add_epi64(odd, mul_s32(_mm_srli_epi64(c, 32), wv[k]));
        }
        // SSE2 has no arithmetic right shift of 64-bit lanes. The logical one yields the same low
        // word and differs only above it: a sum of -2^30 plus the half is -2^29, which shifts to
        // 0x3ffffffff, whose low word is -1 as it should be.
        even = _mm_srli_epi64(even, 30);
        odd = _mm_srli_epi64(odd, 30);
        if (!unity) {
            even = _mm_srli_epi64(_mm_add_epi64(mul_s32(even, gv), half_q31), 31);
            odd = _mm_srli_epi64(_mm_add_epi64(mul_s32(odd, gv), half_q31), 31);
        }
        // The mask removes what the logical shift left in even's upper word, such as the 3 above a
        // negative tap, which would otherwise be ORed into the odd tap. The left shift pushes out
        // odd's own upper word.
        const __m128i v = _mm_or_si128(_mm_and_si128(even, low_mask), _mm_slli_epi64(odd, 32));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(row + j), v);
    }
    // Finishes the last count % 4 taps one by one; a count of 10 leaves taps 8 and 9.
    for (; j < count; ++j) {
        row[j] = combine_one(cols, w, j, gain);
    }
}

}  // namespace zu::bl
