// SSE2 pieces of the integer-ratio interpolators shared by the SSE2 kernels
// and the AVX2 ones, which store each 128-bit half of their passes through
// them.  Each source gets its own copy (anonymous namespace).
#ifndef ZU_FIR_UP_SSE2_H
#define ZU_FIR_UP_SSE2_H

#include <emmintrin.h>

#include <cstdint>

namespace {

[[gnu::always_inline]] inline __m128i load8(const int16_t *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

[[gnu::always_inline]] inline void store8(int16_t *p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
}

[[gnu::always_inline]] inline __m128i q15_round(__m128i acc)
{
    return _mm_srai_epi32(_mm_add_epi32(acc, _mm_set1_epi32(0x4000)), 15);
}

[[gnu::always_inline]] inline __m128i pick_lo_hi(__m128i a, __m128i b)  // a's low 64 bits, b's high
{
    return _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(a), _mm_castsi128_pd(b), 0b10));
}

// Stores M vectors of four 32-bit elements interleaved: element i of
// vector m goes to slot i * M + m.
template <int M>
[[gnu::always_inline]] inline void store_interleaved32(const __m128i (&v)[M], int16_t *out)
{
    if constexpr (M == 1) {
        store8(out, v[0]);
    } else if constexpr (M == 2) {
        store8(out, _mm_unpacklo_epi32(v[0], v[1]));
        store8(out + 8, _mm_unpackhi_epi32(v[0], v[1]));
    } else if constexpr (M == 3) {
        const __m128 ab_lo = _mm_castsi128_ps(_mm_unpacklo_epi32(v[0], v[1]));  // a0 b0 a1 b1
        const __m128 ab_hi = _mm_castsi128_ps(_mm_unpackhi_epi32(v[0], v[1]));  // a2 b2 a3 b3
        const __m128 bc_lo = _mm_castsi128_ps(_mm_unpacklo_epi32(v[1], v[2]));  // b0 c0 b1 c1
        const __m128 bc_hi = _mm_castsi128_ps(_mm_unpackhi_epi32(v[1], v[2]));  // b2 c2 b3 c3
        const __m128 ca_lo = _mm_castsi128_ps(_mm_unpacklo_epi32(v[2], v[0]));  // c0 a0 c1 a1
        const __m128 ca_hi = _mm_castsi128_ps(_mm_unpackhi_epi32(v[2], v[0]));  // c2 a2 c3 a3
        store8(out, _mm_castps_si128(_mm_shuffle_ps(ab_lo, ca_lo, _MM_SHUFFLE(3, 0, 1, 0))));      // a0 b0 c0 a1
        store8(out + 8, _mm_castps_si128(_mm_shuffle_ps(bc_lo, ab_hi, _MM_SHUFFLE(1, 0, 3, 2))));  // b1 c1 a2 b2
        store8(out + 16, _mm_castps_si128(_mm_shuffle_ps(ca_hi, bc_hi, _MM_SHUFFLE(3, 2, 3, 0)))); // c2 a3 b3 c3
    } else if constexpr (M == 4) {
        const __m128i ab_lo = _mm_unpacklo_epi32(v[0], v[1]);
        const __m128i ab_hi = _mm_unpackhi_epi32(v[0], v[1]);
        const __m128i cd_lo = _mm_unpacklo_epi32(v[2], v[3]);
        const __m128i cd_hi = _mm_unpackhi_epi32(v[2], v[3]);
        store8(out, _mm_unpacklo_epi64(ab_lo, cd_lo));
        store8(out + 8, _mm_unpackhi_epi64(ab_lo, cd_lo));
        store8(out + 16, _mm_unpacklo_epi64(ab_hi, cd_hi));
        store8(out + 24, _mm_unpackhi_epi64(ab_hi, cd_hi));
    } else {
        static_assert(M == 6);
        // Pairs of vectors zipped into 64-bit elements, then a 3-way
        // interleave of those, two elements per step.
        #pragma GCC unroll 16
        for (int h = 0; h < 2; ++h) {
            const __m128i a = h == 0 ? _mm_unpacklo_epi32(v[0], v[1]) : _mm_unpackhi_epi32(v[0], v[1]);
            const __m128i b = h == 0 ? _mm_unpacklo_epi32(v[2], v[3]) : _mm_unpackhi_epi32(v[2], v[3]);
            const __m128i c = h == 0 ? _mm_unpacklo_epi32(v[4], v[5]) : _mm_unpackhi_epi32(v[4], v[5]);
            store8(out + 24 * h, _mm_unpacklo_epi64(a, b));
            store8(out + 24 * h + 8, pick_lo_hi(c, a));
            store8(out + 24 * h + 16, _mm_unpackhi_epi64(b, c));
        }
    }
}

// The 8 F output samples of 8 / C input frames in stream order, from their
// 8 output samples per phase: mono, frames 0..7 in order; stereo, frames
// 0..3 as L R pairs.
template <int F, int C>
[[gnu::always_inline]] inline void up_store(const __m128i (&ph)[F], int16_t *out)
{
    if constexpr (C == 1) {
        // Phase pairs zipped into 32-bit elements, frames 0..3 and 4..7.
        __m128i lo[F / 2];
        __m128i hi[F / 2];
        #pragma GCC unroll 16
        for (int q = 0; q < F / 2; ++q) {
            lo[q] = _mm_unpacklo_epi16(ph[2 * q], ph[2 * q + 1]);
            hi[q] = _mm_unpackhi_epi16(ph[2 * q], ph[2 * q + 1]);
        }
        store_interleaved32<F / 2>(lo, out);
        store_interleaved32<F / 2>(hi, out + 4 * F);
    } else {
        store_interleaved32<F>(ph, out);
    }
}

}  // namespace

#endif  // ZU_FIR_UP_SSE2_H
