// SSE2 upsampling kernels: up by 2 (T = 16), 4 and 6 (T = 4), mono and stereo.
//
// Arithmetic, bit for bit that of the reference: pmaddwd forms two 16 x 16-bit
// products and their sum in a 32-bit lane, and the lanes add up in int32.
// Neither step can wrap: no coefficient is -32768, and no output's sum of
// coefficient magnitudes exceeds 61629, so every partial sum stays below
// 61629 * 32768 + 0x4000 < 2^31.  Then + 0x4000, arithmetic >> 15 and
// packssdw's signed saturation are exactly zu::q15_round_sat.
//
// Layout: vectorised over input frames, one accumulator pair per phase, each
// 32-bit lane one output sample.  A pass covers 8 / C input frames.  Mono:
// 8 samples loaded from window frame 2j hold, in their 32-bit lanes, the tap
// pair (2j, 2j + 1) of pass frames 0, 2, 4, 6, and loaded from frame 2j + 1
// that of frames 1, 3, 5, 7, so pmaddwd meets them directly with the pair
// broadcast.  Stereo: unpacking the 8 samples from frame 2j with the 8 from
// frame 2j + 1 keeps each pair in one channel: L0 R0 L1 R1, then L2 R2 L3 R3.
// The phase results are interleaved into stream order once per pass.
#include <emmintrin.h>

#include "res2x_coefs.h"
#include "res2x_fir.h"
#include "res2x_kernels_fast.h"

namespace {

template <int Count>
struct alignas(16) CoefVectors {
    int16_t v[Count][8];
};

// Vector (phase p, tap pair j) = the pair (2j, 2j + 1) of phase p, four times.
template <int F, int T>
constexpr CoefVectors<F * T> up_coef_vectors(const int16_t *coef)
{
    CoefVectors<F * T> t{};
    for (int p = 0; p < F; ++p) {
        for (int j = 0; j < T; ++j) {
            for (int l = 0; l < 4; ++l) {
                t.v[p * T + j][2 * l] = coef[p * 2 * T + 2 * j];
                t.v[p * T + j][2 * l + 1] = coef[p * 2 * T + 2 * j + 1];
            }
        }
    }
    return t;
}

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

// Phases P0 .. P0 + NP - 1 of the pass whose first window frame is x, as 8
// output samples per phase: mono, pass frames 0..7 in order; stereo, frames
// 0..3 as L R pairs.
template <int T, int C, int P0, int NP>
[[gnu::always_inline]] inline void up_phases(const int16_t *x, const __m128i *cv, __m128i *ph)
{
    // acc[p][h]: mono h = 0 even, h = 1 odd pass frames; stereo h = 0
    // frames 0, 1, h = 1 frames 2, 3.
    __m128i acc[NP][2];
    #pragma GCC unroll 16
    for (int p = 0; p < NP; ++p) {
        acc[p][0] = _mm_setzero_si128();
        acc[p][1] = _mm_setzero_si128();
    }
    #pragma GCC unroll 4
    for (int j = 0; j < T; ++j) {
        const __m128i a = load8(x + 2 * j * C);
        const __m128i b = load8(x + (2 * j + 1) * C);
        const __m128i s0 = C == 1 ? a : _mm_unpacklo_epi16(a, b);
        const __m128i s1 = C == 1 ? b : _mm_unpackhi_epi16(a, b);
        #pragma GCC unroll 16
        for (int p = 0; p < NP; ++p) {
            const __m128i c = cv[(P0 + p) * T + j];
            acc[p][0] = _mm_add_epi32(acc[p][0], _mm_madd_epi16(s0, c));
            acc[p][1] = _mm_add_epi32(acc[p][1], _mm_madd_epi16(s1, c));
        }
    }
    #pragma GCC unroll 16
    for (int p = 0; p < NP; ++p) {
        const __m128i r0 = q15_round(acc[p][0]);
        const __m128i r1 = q15_round(acc[p][1]);
        ph[P0 + p] = C == 1 ? _mm_packs_epi32(_mm_unpacklo_epi32(r0, r1), _mm_unpackhi_epi32(r0, r1))
                            : _mm_packs_epi32(r0, r1);
    }
}

// The 8 F output samples of the pass whose first window frame is x.  Up by 6
// sweeps the taps twice, three phases at a time, to keep its accumulators in
// registers.
template <int F, int T, int C>
[[gnu::always_inline]] inline void up_pass(const int16_t *x, const __m128i *cv, int16_t *out)
{
    __m128i ph[F];
    if constexpr (F == 6) {
        up_phases<T, C, 0, 3>(x, cv, ph);
        up_phases<T, C, 3, 3>(x, cv, ph);
    } else {
        up_phases<T, C, 0, F>(x, cv, ph);
    }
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

// The vector pass that the shared walk runs while whole passes fit.
template <int F, int T, int C, const int16_t *Coef>
struct fir_up_sse2_pass {
    static constexpr CoefVectors<F * T> kCoef = up_coef_vectors<F, T>(Coef);
    static constexpr int kFrames = 8 / C;
    static constexpr int kOutputs = 0;
    static constexpr int kReach = 0;
    [[gnu::always_inline]] void operator()(const int16_t *x, int16_t *out) const
    {
        up_pass<F, T, C>(x, reinterpret_cast<const __m128i *>(kCoef.v), out);
    }
};

template <int F, int T, int C, const int16_t *Coef>
int32_t fir_up_sse2(RES_ResamplerState *st, const int16_t *in, int32_t frames, int16_t *out)
{
    return zu::fir_up_walk<F, T, C>(st, in, frames, out, Coef, fir_up_sse2_pass<F, T, C, Coef>{});
}

}  // namespace

extern "C" {

int32_t RES_ResamplerMono1X2Process_sse2(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_up_sse2<2, 16, 1, RES_coef1x2>(st, in, n, out);
}

int32_t RES_ResamplerStereo1X2Process_sse2(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_up_sse2<2, 16, 2, RES_coef1x2>(st, in, n, out);
}

int32_t RES_ResamplerMono1X4Process_sse2(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_up_sse2<4, 4, 1, RES_coef1x4>(st, in, n, out);
}

int32_t RES_ResamplerStereo1X4Process_sse2(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_up_sse2<4, 4, 2, RES_coef1x4>(st, in, n, out);
}

int32_t RES_ResamplerMono1X6Process_sse2(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_up_sse2<6, 4, 1, RES_coef1x6>(st, in, n, out);
}

int32_t RES_ResamplerStereo1X6Process_sse2(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_up_sse2<6, 4, 2, RES_coef1x6>(st, in, n, out);
}

}  // extern "C"
