// SSE2 downsampling kernels: down by 2 (32 taps), 4 (30) and 6 (48), mono and stereo.
//
// Arithmetic, bit for bit that of the reference: pmaddwd forms two 16 x 16-bit
// products and their sum in a 32-bit lane, and the lanes add up in int32.
// Nothing wraps: no coefficient is -32768 and no table's sum of magnitudes
// exceeds 55844, so every partial sum stays below 55844 * 32768 + 0x4000 <
// 2^31.  Then + 0x4000, arithmetic >> 15 and packssdw's signed saturation are
// exactly zu::q15_round_sat.
//
// Layout: vectorised over the taps of one window.  A vector holds 8 samples:
// 8 taps in mono; in stereo 4 frames, which pshuflw/pshufhw reorder to
// L0 L1 R0 R1 L2 L3 R2 R3 so that each pmaddwd pair stays in one channel.
// The coefficient vectors are laid out to match and padded with zeros to a
// whole vector (30 taps become 32).  A pass computes 8 / C outputs, 8 samples;
// their lane sums are folded into stream order before rounding.
#include <emmintrin.h>

#include "res2x_coefs.h"
#include "res2x_fir.h"
#include "res2x_kernels_fast.h"

namespace {

template <int N, int C>
struct DownGrid {
    static constexpr int kTapsPerVector = 8 / C;
    static constexpr int kVectors = (N + kTapsPerVector - 1) / kTapsPerVector;
    static constexpr int kPaddedTaps = kVectors * kTapsPerVector;
    static constexpr int kPassOutputs = 8 / C;
    // A pass may start only where its last window, padding included, lies in
    // the buffer's data and is still an output of this call.
    static constexpr int kSlack = kPaddedTaps - N > 1 ? kPaddedTaps - N : 1;
};

template <int Count>
struct alignas(16) CoefVectors {
    int16_t v[Count][8];
};

// Mono: taps 8v .. 8v + 7.  Stereo: taps 4v .. 4v + 3 as c0 c1 c0 c1 c2 c3 c2 c3.
template <int N, int C>
constexpr CoefVectors<DownGrid<N, C>::kVectors> down_coef_vectors(const int16_t *coef)
{
    using G = DownGrid<N, C>;
    CoefVectors<G::kVectors> t{};
    for (int v = 0; v < G::kVectors; ++v) {
        for (int l = 0; l < 8; ++l) {
            const int tap = C == 1 ? 8 * v + l : 4 * v + (l / 4) * 2 + l % 2;
            t.v[v][l] = tap < N ? coef[tap] : int16_t{0};
        }
    }
    return t;
}

[[gnu::always_inline]] inline __m128i q15_round(__m128i acc)
{
    return _mm_srai_epi32(_mm_add_epi32(acc, _mm_set1_epi32(0x4000)), 15);
}

// Lane partial sums of the window that starts at x.  Mono: four partial sums
// of the one output; stereo: L, R, L, R.
template <int N, int C>
[[gnu::always_inline]] inline __m128i down_window(const int16_t *x, const __m128i *cv)
{
    __m128i acc = _mm_setzero_si128();
    #pragma GCC unroll 16
    for (int v = 0; v < DownGrid<N, C>::kVectors; ++v) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x + 8 * v));
        if constexpr (C == 2) {
            s = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xD8), 0xD8);
        }
        acc = _mm_add_epi32(acc, _mm_madd_epi16(s, cv[v]));
    }
    return acc;
}

// Four mono windows' lane sums -> their four outputs, in order.
[[gnu::always_inline]] inline __m128i fold_mono(__m128i a, __m128i b, __m128i c, __m128i d)
{
    const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
    const __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
    return _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
}

// Two stereo windows' lane sums -> L, R of the first, L, R of the second.
[[gnu::always_inline]] inline __m128i fold_stereo(__m128i a, __m128i b)
{
    return _mm_add_epi32(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
}

// The 8 / C outputs whose windows start at x, x + F frames, ...
template <int F, int N, int C>
[[gnu::always_inline]] inline void down_pass(const int16_t *x, const __m128i *cv, int16_t *out)
{
    constexpr int kStep = F * C;
    __m128i lo;
    __m128i hi;
    if constexpr (C == 1) {
        lo = fold_mono(down_window<N, C>(x, cv), down_window<N, C>(x + kStep, cv),
                       down_window<N, C>(x + 2 * kStep, cv), down_window<N, C>(x + 3 * kStep, cv));
        hi = fold_mono(down_window<N, C>(x + 4 * kStep, cv), down_window<N, C>(x + 5 * kStep, cv),
                       down_window<N, C>(x + 6 * kStep, cv), down_window<N, C>(x + 7 * kStep, cv));
    } else {
        lo = fold_stereo(down_window<N, C>(x, cv), down_window<N, C>(x + kStep, cv));
        hi = fold_stereo(down_window<N, C>(x + 2 * kStep, cv), down_window<N, C>(x + 3 * kStep, cv));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_packs_epi32(q15_round(lo), q15_round(hi)));
}

// The vector pass that the shared walk runs while whole passes fit.
template <int F, int N, int C, const int16_t *Coef>
struct fir_down_sse2_pass {
    static constexpr CoefVectors<DownGrid<N, C>::kVectors> kCoef = down_coef_vectors<N, C>(Coef);
    static constexpr int kFrames = 0;
    static constexpr int kOutputs = DownGrid<N, C>::kPassOutputs;
    static constexpr int kReach = DownGrid<N, C>::kSlack;
    [[gnu::always_inline]] void operator()(const int16_t *x, int16_t *out) const
    {
        down_pass<F, N, C>(x, reinterpret_cast<const __m128i *>(kCoef.v), out);
    }
};

template <int F, int N, int C, const int16_t *Coef>
int32_t fir_down_sse2(RES_ResamplerState *st, const int16_t *in, int32_t frames, int16_t *out)
{
    return zu::fir_down_walk<F, N, C>(st, in, frames, out, Coef, fir_down_sse2_pass<F, N, C, Coef>{});
}

}  // namespace

extern "C" {

int32_t RES_ResamplerMono2X1Process_sse2(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_down_sse2<2, 32, 1, RES_coef2x1_mid>(st, in, n, out);
}

int32_t RES_ResamplerStereo2X1Process_sse2(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_down_sse2<2, 32, 2, RES_coef2x1_mid>(st, in, n, out);
}

int32_t RES_ResamplerMono4X1Process_sse2(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_down_sse2<4, 30, 1, RES_coef4x1>(st, in, n, out);
}

int32_t RES_ResamplerStereo4X1Process_sse2(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_down_sse2<4, 30, 2, RES_coef4x1>(st, in, n, out);
}

int32_t RES_ResamplerMono6X1Process_sse2(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_down_sse2<6, 48, 1, RES_coef6x1>(st, in, n, out);
}

int32_t RES_ResamplerStereo6X1Process_sse2(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_down_sse2<6, 48, 2, RES_coef6x1>(st, in, n, out);
}

}  // extern "C"
