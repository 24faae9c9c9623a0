// AVX2 downsampling kernels: down by 2 (32 taps), 4 (30) and 6 (48), mono and stereo.
//
// Arithmetic, bit for bit that of the reference, as in the SSE2 kernels:
// vpmaddwd pairs and int32 lane sums cannot wrap (kRes2xDownWorst in
// res2x_coefs.h), then + 0x4000, arithmetic >> 15 and packssdw's saturation.
//
// Layout: the SSE2 layout twice as wide.  A vector holds 16 samples: 16 taps
// in mono; in stereo 8 frames, reordered per 128-bit half to L0 L1 R0 R1 L2
// L3 R2 R3 so that each pair stays in one channel.  The coefficient vectors
// match, zero-padded to whole vectors (30 taps become 32).  A pass computes
// 8 mono or 4 stereo outputs, folded into stream order before rounding.
#include <immintrin.h>

#include "res2x_coefs.h"
#include "res2x_fir.h"
#include "res2x_kernels_fast.h"

namespace {

template <int N, int C>
struct DownGrid {
    static constexpr int kTapsPerVector = 16 / C;
    static constexpr int kVectors = (N + kTapsPerVector - 1) / kTapsPerVector;
    static constexpr int kPaddedTaps = kVectors * kTapsPerVector;
    static constexpr int kPassOutputs = 8 / C;
    // A pass may start only where its last window, padding included, lies in
    // the buffer's data and is still an output of this call.
    static constexpr int kSlack = kPaddedTaps - N > 1 ? kPaddedTaps - N : 1;
};

template <int Count>
struct alignas(32) CoefVectors {
    int16_t v[Count][16];
};

// Mono: taps 16v .. 16v + 15.  Stereo: taps 8v .. 8v + 7 as c0 c1 c0 c1 c2 c3
// c2 c3 | c4 c5 c4 c5 c6 c7 c6 c7.
template <int N, int C>
constexpr CoefVectors<DownGrid<N, C>::kVectors> down_coef_vectors(const int16_t *coef)
{
    using G = DownGrid<N, C>;
    CoefVectors<G::kVectors> t{};
    for (int v = 0; v < G::kVectors; ++v) {
        for (int l = 0; l < 16; ++l) {
            const int tap = C == 1 ? 16 * v + l : 8 * v + (l / 4) * 2 + l % 2;
            t.v[v][l] = tap < N ? coef[tap] : int16_t{0};
        }
    }
    return t;
}

// Lane partial sums of the window that starts at x.  Mono: eight partial
// sums of the one output; stereo: L, R, L, R | L, R, L, R.
template <int N, int C>
[[gnu::always_inline]] inline __m256i down_window(const int16_t *x, const __m256i *cv)
{
    __m256i acc = _mm256_setzero_si256();
    #pragma GCC unroll 16
    for (int v = 0; v < DownGrid<N, C>::kVectors; ++v) {
        __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x + 16 * v));
        if constexpr (C == 2) {
            s = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xD8), 0xD8);
        }
        acc = _mm256_add_epi32(acc, _mm256_madd_epi16(s, cv[v]));
    }
    return acc;
}

// Both halves of a and b added: [a folded | b folded].
[[gnu::always_inline]] inline __m256i fold_halves(__m256i a, __m256i b)
{
    return _mm256_add_epi32(_mm256_permute2x128_si256(a, b, 0x20), _mm256_permute2x128_si256(a, b, 0x31));
}

// The 8 / C outputs whose windows start at x, x + F frames, ...
template <int F, int N, int C>
[[gnu::always_inline]] inline void down_pass(const int16_t *x, const __m256i *cv, int16_t *out)
{
    constexpr int kStep = F * C;
    __m256i w[8 / C];
    #pragma GCC unroll 8
    for (int i = 0; i < 8 / C; ++i) {
        w[i] = down_window<N, C>(x + i * kStep, cv);
    }
    __m256i sums;
    if constexpr (C == 1) {
        // Eight windows of eight lanes -> their eight sums, in order.
        const __m256i u0 = _mm256_hadd_epi32(_mm256_hadd_epi32(w[0], w[1]), _mm256_hadd_epi32(w[2], w[3]));
        const __m256i u1 = _mm256_hadd_epi32(_mm256_hadd_epi32(w[4], w[5]), _mm256_hadd_epi32(w[6], w[7]));
        sums = fold_halves(u0, u1);
    } else {
        // Four windows of L R pairs -> aL aR bL bR cL cR dL dR.
        const __m256i ab = fold_halves(w[0], w[1]);  // aL aR aL aR | bL bR bL bR
        const __m256i cd = fold_halves(w[2], w[3]);
        const __m256i z = _mm256_add_epi32(_mm256_unpacklo_epi64(ab, cd), _mm256_unpackhi_epi64(ab, cd));  // a c | b d
        sums = _mm256_permute4x64_epi64(z, _MM_SHUFFLE(3, 1, 2, 0));
    }
    const __m256i q = _mm256_srai_epi32(_mm256_add_epi32(sums, _mm256_set1_epi32(0x4000)), 15);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
                     _mm_packs_epi32(_mm256_castsi256_si128(q), _mm256_extracti128_si256(q, 1)));
}

// The vector pass that the shared walk runs while whole passes fit.
template <int F, int N, int C, const int16_t *Coef>
struct fir_down_avx2_pass {
    static constexpr CoefVectors<DownGrid<N, C>::kVectors> kCoef = down_coef_vectors<N, C>(Coef);
    static constexpr int kFrames = 0;
    static constexpr int kOutputs = DownGrid<N, C>::kPassOutputs;
    static constexpr int kReach = DownGrid<N, C>::kSlack;
    [[gnu::always_inline]] void operator()(const int16_t *x, int16_t *out) const
    {
        down_pass<F, N, C>(x, reinterpret_cast<const __m256i *>(kCoef.v), out);
    }
};

template <int F, int N, int C, const int16_t *Coef>
int32_t fir_down_avx2(RES_ResamplerState *st, const int16_t *in, int32_t frames, int16_t *out)
{
    return zu::fir_down_walk<F, N, C>(st, in, frames, out, Coef, fir_down_avx2_pass<F, N, C, Coef>{});
}

}  // namespace

extern "C" {

int32_t RES_ResamplerMono2X1Process_avx2(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_down_avx2<2, 32, 1, RES_coef2x1_mid>(st, in, n, out);
}

int32_t RES_ResamplerStereo2X1Process_avx2(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_down_avx2<2, 32, 2, RES_coef2x1_mid>(st, in, n, out);
}

int32_t RES_ResamplerMono4X1Process_avx2(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_down_avx2<4, 30, 1, RES_coef4x1>(st, in, n, out);
}

int32_t RES_ResamplerStereo4X1Process_avx2(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_down_avx2<4, 30, 2, RES_coef4x1>(st, in, n, out);
}

int32_t RES_ResamplerMono6X1Process_avx2(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_down_avx2<6, 48, 1, RES_coef6x1>(st, in, n, out);
}

int32_t RES_ResamplerStereo6X1Process_avx2(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_down_avx2<6, 48, 2, RES_coef6x1>(st, in, n, out);
}

}  // extern "C"
