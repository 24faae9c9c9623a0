// AVX2 twin of the inner loop: vpmuldq takes the signed low words of four
// 64-bit lanes, so even and odd taps (mono) or the left and right samples of
// four taps (stereo) multiply as loaded and after one shuffle.
#include <immintrin.h>

#include "bl_kernel.h"

namespace zu::bl {

namespace {

// The high words of the 64-bit lanes into their low words: a shuffle, which
// runs beside the multiplies (a shift would compete with them).
__m256i high_words(__m256i v) { return _mm256_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 1, 1)); }

// A vector loaded once and used twice (as loaded and by high_words): left to
// itself the compiler folds the load into both uses, and the loops, which
// the load ports bound, then load everything twice.
__m256i loaded_once(const void *p)
{
    __m256i v = _mm256_loadu_si256(static_cast<const __m256i *>(p));
    asm("" : "+x"(v));
    return v;
}

// The tails stay in vectors: rows have an even number of taps, so after
// the wide steps at most four (mono) or two (stereo) remain, taken in
// 128-bit and 64-bit loads.
void mono(const int32_t *x, const int32_t *row, int32_t taps, int64_t *acc)
{
    __m256i even = _mm256_setzero_si256();
    __m256i odd = _mm256_setzero_si256();
    int32_t j = 0;
    for (; j + 8 <= taps; j += 8) {
        const __m256i xv = loaded_once(x + j);
        const __m256i cv = loaded_once(row + j);
        even = _mm256_add_epi64(even, _mm256_mul_epi32(xv, cv));
        odd = _mm256_add_epi64(odd, _mm256_mul_epi32(high_words(xv), high_words(cv)));
    }
    __m128i s = _mm_add_epi64(_mm256_castsi256_si128(even), _mm256_extracti128_si256(even, 1));
    s = _mm_add_epi64(s, _mm256_castsi256_si128(odd));
    s = _mm_add_epi64(s, _mm256_extracti128_si256(odd, 1));
    if (j + 4 <= taps) {
        const __m128i xv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x + j));
        const __m128i cv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + j));
        s = _mm_add_epi64(s, _mm_mul_epi32(xv, cv));
        s = _mm_add_epi64(s, _mm_mul_epi32(_mm_shuffle_epi32(xv, _MM_SHUFFLE(3, 3, 1, 1)),
                                           _mm_shuffle_epi32(cv, _MM_SHUFFLE(3, 3, 1, 1))));
        j += 4;
    }
    if (j + 2 <= taps) {
        // x0 x1 into lanes 0 and 2, so that one product takes both.
        const __m128i xv = _mm_cvtepu32_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(x + j)));
        const __m128i cv = _mm_cvtepu32_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(row + j)));
        s = _mm_add_epi64(s, _mm_mul_epi32(xv, cv));
        j += 2;
    }
    int64_t sum = _mm_cvtsi128_si64(s) + _mm_extract_epi64(s, 1);
    add_tail<1>(x, row, j, taps, &sum);
    acc[0] = sum;
}

void stereo(const int32_t *x, const int32_t *row, int32_t taps, int64_t *acc)
{
    __m256i left = _mm256_setzero_si256();
    __m256i right = _mm256_setzero_si256();
    int32_t j = 0;
    for (; j + 4 <= taps; j += 4) {
        const __m256i xv = loaded_once(x + 2 * j);
        const __m256i cv = _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i *>(row + j)));
        left = _mm256_add_epi64(left, _mm256_mul_epi32(xv, cv));
        right = _mm256_add_epi64(right, _mm256_mul_epi32(high_words(xv), cv));
    }
    // Left sums in the low lanes, right in the high: one store of both.
    const __m256i lo = _mm256_unpacklo_epi64(left, right);
    const __m256i hi = _mm256_unpackhi_epi64(left, right);
    const __m256i lr4 = _mm256_add_epi64(lo, hi);
    __m128i lr = _mm_add_epi64(_mm256_castsi256_si128(lr4), _mm256_extracti128_si256(lr4, 1));
    if (j + 2 <= taps) {
        const __m128i xv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x + 2 * j));
        const __m128i cv = _mm_cvtepu32_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(row + j)));
        const __m128i l = _mm_mul_epi32(xv, cv);
        const __m128i r = _mm_mul_epi32(_mm_shuffle_epi32(xv, _MM_SHUFFLE(3, 3, 1, 1)), cv);
        lr = _mm_add_epi64(lr, _mm_add_epi64(_mm_unpacklo_epi64(l, r), _mm_unpackhi_epi64(l, r)));
        j += 2;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(acc), lr);
    add_tail<2>(x, row, j, taps, acc);
}

int64_t sum_lanes(__m256i v)
{
    const __m128i s = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    return _mm_cvtsi128_si64(s) + _mm_extract_epi64(s, 1);
}

// A group of kRows rows over the same frames: each frame vector loaded and
// shuffled once for all of them.
template <int32_t kRows>
void mono_group(const int32_t *x, const int32_t *const *rows, int32_t taps, int64_t *acc)
{
    __m256i even[kRows];
    __m256i odd[kRows];
#pragma GCC unroll 3
    for (int32_t k = 0; k < kRows; ++k) {
        even[k] = _mm256_setzero_si256();
        odd[k] = _mm256_setzero_si256();
    }
    int32_t j = 0;
    for (; j + 8 <= taps; j += 8) {
        const __m256i xv = loaded_once(x + j);
        const __m256i xo = high_words(xv);
#pragma GCC unroll 3
        for (int32_t k = 0; k < kRows; ++k) {
            const __m256i cv = loaded_once(rows[k] + j);
            even[k] = _mm256_add_epi64(even[k], _mm256_mul_epi32(xv, cv));
            odd[k] = _mm256_add_epi64(odd[k], _mm256_mul_epi32(xo, high_words(cv)));
        }
    }
#pragma GCC unroll 3
    for (int32_t k = 0; k < kRows; ++k) {
        acc[k] = sum_lanes(_mm256_add_epi64(even[k], odd[k]));
    }
    add_group_tails<1, kRows>(x, rows, j, taps, acc);
}

template <int32_t kRows>
void stereo_group(const int32_t *x, const int32_t *const *rows, int32_t taps, int64_t *acc)
{
    __m256i left[kRows];
    __m256i right[kRows];
#pragma GCC unroll 3
    for (int32_t k = 0; k < kRows; ++k) {
        left[k] = _mm256_setzero_si256();
        right[k] = _mm256_setzero_si256();
    }
    int32_t j = 0;
    for (; j + 4 <= taps; j += 4) {
        const __m256i xv = loaded_once(x + 2 * j);
        const __m256i xr = high_words(xv);
#pragma GCC unroll 3
        for (int32_t k = 0; k < kRows; ++k) {
            const __m256i cv = _mm256_cvtepu32_epi64(
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[k] + j)));
            left[k] = _mm256_add_epi64(left[k], _mm256_mul_epi32(xv, cv));
            right[k] = _mm256_add_epi64(right[k], _mm256_mul_epi32(xr, cv));
        }
    }
    // As stereo: left sums in the low lanes, right in the high, and the two
    // taps an even row can have left in one 128-bit step.
    const bool two_more = j + 2 <= taps;
    const __m128i xv2 = two_more ? _mm_loadu_si128(reinterpret_cast<const __m128i *>(x + 2 * j)) : __m128i{};
    const __m128i xr2 = _mm_shuffle_epi32(xv2, _MM_SHUFFLE(3, 3, 1, 1));
#pragma GCC unroll 3
    for (int32_t k = 0; k < kRows; ++k) {
        const __m256i lr4 = _mm256_add_epi64(_mm256_unpacklo_epi64(left[k], right[k]),
                                             _mm256_unpackhi_epi64(left[k], right[k]));
        __m128i lr = _mm_add_epi64(_mm256_castsi256_si128(lr4), _mm256_extracti128_si256(lr4, 1));
        if (two_more) {
            const __m128i cv = _mm_cvtepu32_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(rows[k] + j)));
            const __m128i l = _mm_mul_epi32(xv2, cv);
            const __m128i r = _mm_mul_epi32(xr2, cv);
            lr = _mm_add_epi64(lr, _mm_add_epi64(_mm_unpacklo_epi64(l, r), _mm_unpackhi_epi64(l, r)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(acc + 2 * k), lr);
    }
    add_group_tails<2, kRows>(x, rows, two_more ? j + 2 : j, taps, acc);
}

// Any other count across channels: eight at a time (the even channels in
// the lanes' low words, the odd ones shifted down, each times the tap
// broadcast), then four, two and one.
void many(const int32_t *x, const int32_t *row, int32_t taps, int32_t channels, int64_t *acc)
{
    int32_t c = 0;
    for (; c + 8 <= channels; c += 8) {
        __m256i even = _mm256_setzero_si256();
        __m256i odd = _mm256_setzero_si256();
        const int32_t *p = x + c;
        for (int32_t j = 0; j < taps; ++j, p += channels) {
            const __m256i xv = loaded_once(p);
            const __m256i cv = _mm256_set1_epi32(row[j]);
            even = _mm256_add_epi64(even, _mm256_mul_epi32(xv, cv));
            odd = _mm256_add_epi64(odd, _mm256_mul_epi32(high_words(xv), cv));
        }
        const __m256i lo = _mm256_unpacklo_epi64(even, odd);  // channels 0 1 | 4 5
        const __m256i hi = _mm256_unpackhi_epi64(even, odd);  // channels 2 3 | 6 7
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(acc + c), _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(acc + c + 4), _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    if (c + 4 <= channels) {
        __m256i sum = _mm256_setzero_si256();
        const int32_t *p = x + c;
        for (int32_t j = 0; j < taps; ++j, p += channels) {
            const __m256i xv = _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
            sum = _mm256_add_epi64(sum, _mm256_mul_epi32(xv, _mm256_set1_epi32(row[j])));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(acc + c), sum);
        c += 4;
    }
    if (c + 2 <= channels) {
        __m128i sum = _mm_setzero_si128();
        const int32_t *p = x + c;
        for (int32_t j = 0; j < taps; ++j, p += channels) {
            const __m128i xv = _mm_cvtepi32_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)));
            sum = _mm_add_epi64(sum, _mm_mul_epi32(xv, _mm_set1_epi32(row[j])));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(acc + c), sum);
        c += 2;
    }
    if (c < channels) {
        acc[c] = dot_channel(x, row, taps, channels, c);
    }
}

}  // namespace

void dot_avx2(const Batch &b, int64_t *acc)
{
    dot_batch<mono, stereo, many, mono_group<2>, mono_group<3>, stereo_group<2>, stereo_group<3>>(b, acc);
}

// Four taps per step, one in each 64-bit lane; the results are the low words
// of the lanes after a logical shift (the high words are dropped anyway).
void combine_avx2(const int32_t *const cols[4], const int32_t w[4], int32_t count, int64_t gain, int32_t *row)
{
    __m256i wv[4];
    for (int k = 0; k < 4; ++k) {
        wv[k] = _mm256_set1_epi64x(w[k]);
    }
    const __m256i half_q30 = _mm256_set1_epi64x(int64_t{1} << 29);
    const __m256i half_q31 = _mm256_set1_epi64x(int64_t{1} << 30);
    const __m256i gv = _mm256_set1_epi64x(gain);
    const __m256i low_words = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    const bool unity = gain == kUnitGain;
    int32_t j = 0;
    for (; j + 4 <= count; j += 4) {
        __m256i sum = half_q30;
        for (int k = 0; k < 4; ++k) {
            const __m256i c = _mm256_cvtepi32_epi64(
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(cols[k] + j)));
            sum = _mm256_add_epi64(sum, _mm256_mul_epi32(c, wv[k]));
        }
        __m256i v = _mm256_srli_epi64(sum, 30);
        if (!unity) {
            v = _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epi32(v, gv), half_q31), 31);
        }
        const __m256i packed = _mm256_permutevar8x32_epi32(v, low_words);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(row + j), _mm256_castsi256_si128(packed));
    }
    for (; j < count; ++j) {
        row[j] = combine_one(cols, w, j, gain);
    }
}

namespace {

// floor(a * b / 2^30) of the lanes' signed low words, as the low word of the
// lane: exact wherever the result fits 32 bits (the high word is not used).
__m256i mul_q30_lo(__m256i a, __m256i b) { return _mm256_srli_epi64(_mm256_mul_epi32(a, b), 30); }

// floor(u / 6) of the lanes' unsigned low words (exact for every u < 2^32).
__m256i div6_lo(__m256i u) { return _mm256_srli_epi64(_mm256_mul_epu32(u, _mm256_set1_epi64x(0xaaaaaaab)), 34); }

}  // namespace

// Four taps per step, one in each 64-bit lane, as weights_at and weigh in
// bl_lagrange.h: every intermediate is a low word within 32 bits (b up to
// 2^31 as unsigned); past the wing the gather reads the last point and the
// tap is cleared.
void side_avx2(const int32_t *grid, int32_t grid_last, uint64_t a0, int64_t da, int32_t count, int64_t gain,
               int32_t *row)
{
    const __m256i q30 = _mm256_set1_epi64x(kQ30);
    const __m256i last = _mm256_set1_epi64x(grid_last);
    const __m256i gv = _mm256_set1_epi64x(gain);  // below 2^31 unless unity
    const bool unity = gain == kUnitGain;
    const __m256i half_q30 = _mm256_set1_epi64x(kQ30 >> 1);
    const __m256i half_q31 = _mm256_set1_epi64x(kQ30);
    const __m256i frac = _mm256_set1_epi64x(0xffffffff);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low_words = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    const auto d = static_cast<uint64_t>(da);
    __m256i a = _mm256_setr_epi64x(static_cast<int64_t>(a0), static_cast<int64_t>(a0 + d),
                                   static_cast<int64_t>(a0 + 2 * d), static_cast<int64_t>(a0 + 3 * d));
    const __m256i step = _mm256_set1_epi64x(static_cast<int64_t>(4 * d));
    int32_t j = 0;
    for (; j + 4 <= count; j += 4, a = _mm256_add_epi64(a, step)) {
        const __m256i n = _mm256_srli_epi64(a, 32);
        const __m256i x = _mm256_srli_epi64(_mm256_and_si256(a, frac), 2);
        const __m256i xm1 = _mm256_sub_epi64(x, q30);
        const __m256i xm2 = _mm256_sub_epi64(xm1, q30);
        const __m256i xp1 = _mm256_add_epi64(x, q30);
        const __m256i x_xm1 = mul_q30_lo(x, xm1);
        const __m256i xp1_x = mul_q30_lo(xp1, x);
        const __m256i wa = mul_q30_lo(x_xm1, xm2);
        const __m256i wb = mul_q30_lo(mul_q30_lo(xp1, xm1), xm2);
        const __m256i wc = _mm256_sub_epi32(zero, mul_q30_lo(xp1_x, xm2));
        const __m256i wd = _mm256_sub_epi32(zero, mul_q30_lo(xp1_x, xm1));
        const __m256i w[4] = {_mm256_sub_epi32(zero, div6_lo(wa)), _mm256_srli_epi32(wb, 1),
                              _mm256_srli_epi32(wc, 1), _mm256_sub_epi32(zero, div6_lo(wd))};
        const __m256i past = _mm256_cmpgt_epi64(n, last);
        const __m256i at = _mm256_blendv_epi8(n, last, past);
        __m256i sum = half_q30;
        for (int k = 0; k < 4; ++k) {
            const __m256i g = _mm256_cvtepi32_epi64(_mm256_i64gather_epi32(grid + k, at, 4));
            sum = _mm256_add_epi64(sum, _mm256_mul_epi32(g, w[k]));
        }
        const __m256i v = _mm256_srli_epi64(sum, 30);
        const __m256i scaled = unity ? v
                                     : _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epi32(v, gv), half_q31), 31);
        const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_andnot_si256(past, scaled), low_words);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(row + j), _mm256_castsi256_si128(packed));
    }
    const uint64_t done = a0 + static_cast<uint64_t>(j) * d;
    side_scalar(grid, grid_last, done, da, count - j, gain, row + j);
}

}  // namespace zu::bl
