// NEON downsampling kernels: down by 2 (32 taps), 4 (30) and 6 (48), mono and stereo.
//
// Arithmetic, bit for bit that of the reference: vmlal forms exact 16 x 16-bit
// products and adds them to 32-bit lanes.  Nothing wraps: no table's sum of
// coefficient magnitudes exceeds 55844, so every partial sum stays below
// 55844 * 32768 + 0x4000 < 2^31.  vqrshrn #15 adds 0x4000, shifts right
// arithmetically and saturates to 16 bits: exactly zu::q15_round_sat.
//
// Layout: vectorised over the taps of one window, 4 taps per d vector; vld2
// splits 4 stereo frames into their channels, which then share the
// coefficient vector.  The table is padded with zeros to a whole vector (30
// taps become 32).  A pass computes 4 / C outputs, 4 samples.
#include <arm_neon.h>

#include "res2x_coefs.h"
#include "res2x_fir.h"
#include "res2x_kernels_fast.h"

namespace {

template <int N, int C>
struct DownGrid {
    static constexpr int kVectors = (N + 3) / 4;
    static constexpr int kPaddedTaps = 4 * kVectors;
    static constexpr int kPassOutputs = 4 / C;
    // A pass may start only where its last window, padding included, lies in
    // the buffer's data and is still an output of this call.
    static constexpr int kSlack = kPaddedTaps - N > 1 ? kPaddedTaps - N : 1;
};

template <int Count>
struct PaddedCoefs {
    int16_t v[Count];
};

template <int N>
constexpr PaddedCoefs<4 * ((N + 3) / 4)> padded_coefs(const int16_t *coef)
{
    PaddedCoefs<4 * ((N + 3) / 4)> t{};
    for (int k = 0; k < N; ++k) {
        t.v[k] = coef[k];
    }
    return t;
}

// Sum of the four lanes of a and of b: {sum a, sum b}.
[[gnu::always_inline]] inline int32x2_t fold2(int32x4_t a, int32x4_t b)
{
    return vpadd_s32(vadd_s32(vget_low_s32(a), vget_high_s32(a)), vadd_s32(vget_low_s32(b), vget_high_s32(b)));
}

// Mono: the sums of the two windows at x and x + step.
template <int N>
[[gnu::always_inline]] inline int32x2_t down_windows_mono(const int16_t *x, int step, const int16_t *cv)
{
    int32x4_t a = vdupq_n_s32(0);
    int32x4_t b = vdupq_n_s32(0);
    #pragma GCC unroll 16
    for (int v = 0; v < DownGrid<N, 1>::kVectors; ++v) {
        const int16x4_t c = vld1_s16(cv + 4 * v);
        a = vmlal_s16(a, vld1_s16(x + 4 * v), c);
        b = vmlal_s16(b, vld1_s16(x + step + 4 * v), c);
    }
    return fold2(a, b);
}

// Stereo: L and R of the window at x.
template <int N>
[[gnu::always_inline]] inline int32x2_t down_window_stereo(const int16_t *x, const int16_t *cv)
{
    int32x4_t l = vdupq_n_s32(0);
    int32x4_t r = vdupq_n_s32(0);
    #pragma GCC unroll 16
    for (int v = 0; v < DownGrid<N, 2>::kVectors; ++v) {
        const int16x4_t c = vld1_s16(cv + 4 * v);
        const int16x4x2_t s = vld2_s16(x + 8 * v);
        l = vmlal_s16(l, s.val[0], c);
        r = vmlal_s16(r, s.val[1], c);
    }
    return fold2(l, r);
}

// The 4 / C outputs whose windows start at x, x + F frames, ...
template <int F, int N, int C>
[[gnu::always_inline]] inline void down_pass(const int16_t *x, const int16_t *cv, int16_t *out)
{
    int32x4_t acc;
    if constexpr (C == 1) {
        acc = vcombine_s32(down_windows_mono<N>(x, F, cv), down_windows_mono<N>(x + 2 * F, F, cv));
    } else {
        acc = vcombine_s32(down_window_stereo<N>(x, cv), down_window_stereo<N>(x + 2 * F, cv));
    }
    vst1_s16(out, vqrshrn_n_s32(acc, 15));
}

// The vector pass that the shared walk runs while whole passes fit.
template <int F, int N, int C, const int16_t *Coef>
struct fir_down_neon_pass {
    static constexpr auto kCoef = padded_coefs<N>(Coef);
    static constexpr int kFrames = 0;
    static constexpr int kOutputs = DownGrid<N, C>::kPassOutputs;
    static constexpr int kReach = DownGrid<N, C>::kSlack;
    [[gnu::always_inline]] void operator()(const int16_t *x, int16_t *out) const
    {
        down_pass<F, N, C>(x, kCoef.v, out);
    }
};

template <int F, int N, int C, const int16_t *Coef>
int32_t fir_down_neon(RES_ResamplerState *st, const int16_t *in, int32_t frames, int16_t *out)
{
    return zu::fir_down_walk<F, N, C>(st, in, frames, out, Coef, fir_down_neon_pass<F, N, C, Coef>{});
}

}  // namespace

extern "C" {

int32_t RES_ResamplerMono2X1Process_neon(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_down_neon<2, 32, 1, RES_coef2x1_mid>(st, in, n, out);
}

int32_t RES_ResamplerStereo2X1Process_neon(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_down_neon<2, 32, 2, RES_coef2x1_mid>(st, in, n, out);
}

int32_t RES_ResamplerMono4X1Process_neon(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_down_neon<4, 30, 1, RES_coef4x1>(st, in, n, out);
}

int32_t RES_ResamplerStereo4X1Process_neon(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_down_neon<4, 30, 2, RES_coef4x1>(st, in, n, out);
}

int32_t RES_ResamplerMono6X1Process_neon(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_down_neon<6, 48, 1, RES_coef6x1>(st, in, n, out);
}

int32_t RES_ResamplerStereo6X1Process_neon(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_down_neon<6, 48, 2, RES_coef6x1>(st, in, n, out);
}

}  // extern "C"
