// AVX2 upsampling kernels: up by 2 (T = 16), 4 and 6 (T = 4), mono and stereo.
//
// Arithmetic, bit for bit that of the reference, as in the SSE2 kernels:
// vpmaddwd pairs and int32 lane sums cannot wrap (kRes2xUpWorst in
// res2x_coefs.h), then + 0x4000, arithmetic >> 15 and packssdw's saturation.
//
// Layout: the SSE2 layout twice as wide, over 16 / C input frames a pass.
// vpunpck and vpackssdw work within 128-bit halves, so each half of a phase
// vector holds exactly what an SSE2 pass would: the first half the pass's
// first 8 / C frames, the second half the rest; each half is then stored in
// stream order by the SSE2 code (fir_up_sse2.h).
#include <immintrin.h>

#include "fir_up_sse2.h"
#include "res2x_coefs.h"
#include "res2x_fir.h"
#include "res2x_kernels_fast.h"

namespace {

template <int Count>
struct alignas(32) CoefVectors {
    int16_t v[Count][16];
};

// Vector (phase p, tap pair j) = the pair (2j, 2j + 1) of phase p, eight times.
template <int F, int T>
constexpr CoefVectors<F * T> up_coef_vectors(const int16_t *coef)
{
    CoefVectors<F * T> t{};
    for (int p = 0; p < F; ++p) {
        for (int j = 0; j < T; ++j) {
            for (int l = 0; l < 8; ++l) {
                t.v[p * T + j][2 * l] = coef[p * 2 * T + 2 * j];
                t.v[p * T + j][2 * l + 1] = coef[p * 2 * T + 2 * j + 1];
            }
        }
    }
    return t;
}

[[gnu::always_inline]] inline __m256i load16(const int16_t *p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

// Phases P0 .. P0 + NP - 1 of the pass whose first window frame is x, as 16
// output samples per phase (see above for their order).
template <int T, int C, int P0, int NP>
[[gnu::always_inline]] inline void up_phases(const int16_t *x, const __m256i *cv, __m256i *ph)
{
    __m256i acc[NP][2];
    #pragma GCC unroll 16
    for (int p = 0; p < NP; ++p) {
        acc[p][0] = _mm256_setzero_si256();
        acc[p][1] = _mm256_setzero_si256();
    }
    #pragma GCC unroll 4
    for (int j = 0; j < T; ++j) {
        const __m256i a = load16(x + 2 * j * C);
        const __m256i b = load16(x + (2 * j + 1) * C);
        const __m256i s0 = C == 1 ? a : _mm256_unpacklo_epi16(a, b);
        const __m256i s1 = C == 1 ? b : _mm256_unpackhi_epi16(a, b);
        #pragma GCC unroll 16
        for (int p = 0; p < NP; ++p) {
            const __m256i c = cv[(P0 + p) * T + j];
            acc[p][0] = _mm256_add_epi32(acc[p][0], _mm256_madd_epi16(s0, c));
            acc[p][1] = _mm256_add_epi32(acc[p][1], _mm256_madd_epi16(s1, c));
        }
    }
    const __m256i half = _mm256_set1_epi32(0x4000);
    #pragma GCC unroll 16
    for (int p = 0; p < NP; ++p) {
        const __m256i r0 = _mm256_srai_epi32(_mm256_add_epi32(acc[p][0], half), 15);
        const __m256i r1 = _mm256_srai_epi32(_mm256_add_epi32(acc[p][1], half), 15);
        ph[P0 + p] = C == 1 ? _mm256_packs_epi32(_mm256_unpacklo_epi32(r0, r1), _mm256_unpackhi_epi32(r0, r1))
                            : _mm256_packs_epi32(r0, r1);
    }
}

template <int F, int T, int C>
[[gnu::always_inline]] inline void up_pass(const int16_t *x, const __m256i *cv, int16_t *out)
{
    __m256i ph[F];
    if constexpr (F == 6) {
        up_phases<T, C, 0, 3>(x, cv, ph);
        up_phases<T, C, 3, 3>(x, cv, ph);
    } else {
        up_phases<T, C, 0, F>(x, cv, ph);
    }
    __m128i first[F];
    __m128i second[F];
    #pragma GCC unroll 16
    for (int p = 0; p < F; ++p) {
        first[p] = _mm256_castsi256_si128(ph[p]);
        second[p] = _mm256_extracti128_si256(ph[p], 1);
    }
    up_store<F, C>(first, out);
    up_store<F, C>(second, out + 8 * F);
}

// The vector pass that the shared walk runs while whole passes fit.
template <int F, int T, int C, const int16_t *Coef>
struct fir_up_avx2_pass {
    static constexpr CoefVectors<F * T> kCoef = up_coef_vectors<F, T>(Coef);
    static constexpr int kFrames = 16 / C;
    static constexpr int kOutputs = 0;
    static constexpr int kReach = 0;
    [[gnu::always_inline]] void operator()(const int16_t *x, int16_t *out) const
    {
        up_pass<F, T, C>(x, reinterpret_cast<const __m256i *>(kCoef.v), out);
    }
};

template <int F, int T, int C, const int16_t *Coef>
int32_t fir_up_avx2(RES_ResamplerState *st, const int16_t *in, int32_t frames, int16_t *out)
{
    return zu::fir_up_walk<F, T, C>(st, in, frames, out, Coef, fir_up_avx2_pass<F, T, C, Coef>{});
}

}  // namespace

extern "C" {

int32_t RES_ResamplerMono1X2Process_avx2(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_up_avx2<2, 16, 1, RES_coef1x2>(st, in, n, out);
}

int32_t RES_ResamplerStereo1X2Process_avx2(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_up_avx2<2, 16, 2, RES_coef1x2>(st, in, n, out);
}

int32_t RES_ResamplerMono1X4Process_avx2(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_up_avx2<4, 4, 1, RES_coef1x4>(st, in, n, out);
}

int32_t RES_ResamplerStereo1X4Process_avx2(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_up_avx2<4, 4, 2, RES_coef1x4>(st, in, n, out);
}

int32_t RES_ResamplerMono1X6Process_avx2(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_up_avx2<6, 4, 1, RES_coef1x6>(st, in, n, out);
}

int32_t RES_ResamplerStereo1X6Process_avx2(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_up_avx2<6, 4, 2, RES_coef1x6>(st, in, n, out);
}

}  // extern "C"
