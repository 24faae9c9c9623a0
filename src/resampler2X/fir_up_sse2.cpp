// SSE2 upsampling kernels: up by 2 (T = 16), 4 and 6 (T = 4), mono and stereo.
//
// Arithmetic, bit for bit that of the reference: pmaddwd forms two 16 x 16-bit
// products and their sum in a 32-bit lane, and the lanes add up in int32.
// Neither step can wrap: no coefficient is -32768, and no output's sum of
// coefficient magnitudes exceeds 61629, so every partial sum stays below
// 61629 * 32768 + 0x4000 < 2^31.  Then + 0x4000, arithmetic >> 15 and
// packssdw's signed saturation are exactly zu::q15_round_sat.
//
// Layout: each 32-bit lane of an accumulator is one output sample, four
// consecutive samples of the output stream per vector, so results are stored
// in stream order with no interleaving.  A pass covers 8 / C input frames
// (8 samples), that is 8 F output samples in 2 F vectors.  For the tap pair
// (2j, 2j + 1), unpacking the 8 samples from window frame 2j with the 8 from
// frame 2j + 1 gives, in 32-bit element e, the sample pair of pass frame
// e / C, channel e % C; each accumulator picks its four elements with one
// pshufd and meets a coefficient vector laid out for its four phases.
#include <emmintrin.h>

#include <utility>

#include "res2x_coefs.h"
#include "res2x_fir.h"
#include "res2x_kernels_fast.h"

namespace {

template <int F, int C>
struct UpGrid {
    static constexpr int kPassFrames = 8 / C;
    static constexpr int kVectors = 2 * F;  // output vectors per pass

    // Output sample o of a pass: its phase and its 32-bit sample-pair element.
    static constexpr int phase(int o) { return (o / C) % F; }
    static constexpr int element(int o) { return (o / (F * C)) * C + o % C; }

    // Vector v reads the low (0) or high (1) unpack; its pshufd selector.
    static constexpr int half(int v) { return (4 * v) / (4 * F); }
    static constexpr int selector(int v)
    {
        int imm = 0;
        for (int l = 0; l < 4; ++l) {
            imm |= (element(4 * v + l) - 4 * half(v)) << (2 * l);
        }
        return imm;
    }

    // Every vector's four elements lie in the half it reads.
    static constexpr bool well_formed()
    {
        for (int o = 0; o < 8 * F; ++o) {
            const int e = element(o) - 4 * half(o / 4);
            if (e < 0 || e > 3) {
                return false;
            }
        }
        return true;
    }
};

template <int Count>
struct alignas(16) CoefVectors {
    int16_t v[Count][8];
};

// Coefficient vector (output vector v, tap pair j): lane l holds the pair
// (2j, 2j + 1) of the phase of output 4 v + l.
template <int F, int T, int C>
constexpr CoefVectors<2 * F * T> up_coef_vectors(const int16_t *coef)
{
    using G = UpGrid<F, C>;
    CoefVectors<2 * F * T> t{};
    for (int v = 0; v < G::kVectors; ++v) {
        for (int j = 0; j < T; ++j) {
            for (int l = 0; l < 4; ++l) {
                const int p = G::phase(4 * v + l);
                t.v[v * T + j][2 * l] = coef[p * 2 * T + 2 * j];
                t.v[v * T + j][2 * l + 1] = coef[p * 2 * T + 2 * j + 1];
            }
        }
    }
    return t;
}

inline __m128i load8(const int16_t *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

inline __m128i q15_round(__m128i acc)
{
    return _mm_srai_epi32(_mm_add_epi32(acc, _mm_set1_epi32(0x4000)), 15);
}

// The 8 F output samples of the pass whose first window frame is x.
template <int F, int T, int C, int... V>
inline void up_pass(const int16_t *x, const __m128i *cv, int16_t *out, std::integer_sequence<int, V...>)
{
    using G = UpGrid<F, C>;
    __m128i acc[G::kVectors];
    ((acc[V] = _mm_setzero_si128()), ...);
    for (int j = 0; j < T; ++j) {
        const __m128i a = load8(x + 2 * j * C);
        const __m128i b = load8(x + (2 * j + 1) * C);
        const __m128i pairs[2] = {_mm_unpacklo_epi16(a, b), _mm_unpackhi_epi16(a, b)};
        ((acc[V] = _mm_add_epi32(
              acc[V], _mm_madd_epi16(_mm_shuffle_epi32(pairs[G::half(V)], G::selector(V)), cv[V * T + j]))),
         ...);
    }
    for (int v = 0; v < G::kVectors; v += 2) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * v),
                         _mm_packs_epi32(q15_round(acc[v]), q15_round(acc[v + 1])));
    }
}

template <int F, int T, int C, const int16_t *Coef>
int32_t fir_up_sse2(RES_ResamplerState *st, const int16_t *in, int32_t frames, int16_t *out)
{
    using G = UpGrid<F, C>;
    static_assert(G::well_formed());
    static constexpr CoefVectors<2 * F * T> kCoef = up_coef_vectors<F, T, C>(Coef);
    const auto *cv = reinterpret_cast<const __m128i *>(kCoef.v);

    zu::res2x_stage(st, in, frames);
    const int16_t *x = st->ps16Buf;
    int32_t k = 0;
    for (; k + G::kPassFrames <= frames; k += G::kPassFrames) {
        up_pass<F, T, C>(x + k * C, cv, out, std::make_integer_sequence<int, G::kVectors>{});
        out += 8 * F;
    }
    for (; k < frames; ++k) {
        out = zu::fir_up_frame<F, T, C>(Coef, x, k, out);
    }
    zu::res2x_keep_history(st, frames);
    return F * frames;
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
