// NEON upsampling kernels: up by 2 (T = 16), 4 and 6 (T = 4), mono and stereo.
//
// Arithmetic, bit for bit that of the reference: vmlal_lane forms exact
// 16 x 16-bit products and adds them to 32-bit lanes.  Nothing wraps: no
// output's sum of coefficient magnitudes exceeds 61629, so every partial sum
// stays below 61629 * 32768 + 0x4000 < 2^31.  vqrshrn #15 adds 0x4000, shifts
// right arithmetically and saturates to 16 bits: exactly zu::q15_round_sat.
//
// Layout: vectorised over input frames, one accumulator per phase.  A d
// vector holds 4 samples (4 frames mono, 2 interleaved frames stereo, so both
// channels ride in the same lanes and share the coefficient); each tap loads
// the window shifted by one frame and multiplies it by one coefficient per
// phase.  The F phase results are interleaved on the way out.
#include <arm_neon.h>

#include "res2x_coefs.h"
#include "res2x_fir.h"
#include "res2x_kernels_fast.h"

namespace {

template <int F, int C>
struct UpGrid {
    // d vectors per phase and pass: keeps F x kVectors accumulators at 8.
    static constexpr int kVectors = F == 2 ? 4 : (F == 4 ? 2 : 1);
    static constexpr int kPassFrames = 4 * kVectors / C;
};

// Tap L of the coefficient quad cq: adds x shifted by L frames times the
// coefficient of each phase.
template <int C, int L, int F, int V>
[[gnu::always_inline]] inline void up_tap(int32x4_t (&acc)[F][V], const int16_t *x, const int16x4_t (&cq)[F])
{
    #pragma GCC unroll 16
    for (int v = 0; v < V; ++v) {
        const int16x4_t s = vld1_s16(x + L * C + 4 * v);
        #pragma GCC unroll 16
        for (int p = 0; p < F; ++p) {
            acc[p][v] = vmlal_lane_s16(acc[p][v], s, cq[p], L);
        }
    }
}

// Stores the F phase results of one d vector in stream order.
template <int F, int C>
[[gnu::always_inline]] inline void store_phases(const int16x4_t (&r)[F], int16_t *out)
{
    if constexpr (C == 1 && F == 2) {
        vst2_s16(out, (int16x4x2_t{{r[0], r[1]}}));
    } else if constexpr (C == 1 && F == 4) {
        vst4_s16(out, (int16x4x4_t{{r[0], r[1], r[2], r[3]}}));
    } else if constexpr (C == 1 && F == 6) {
        // Frame i is r0 r1 r2 r3 r4 r5 [i]: a 3-way interleave of
        // (r0, r3), (r1, r4), (r2, r5) zipped, two frames per store.
        const int16x4x2_t a = vzip_s16(r[0], r[3]);
        const int16x4x2_t b = vzip_s16(r[1], r[4]);
        const int16x4x2_t c = vzip_s16(r[2], r[5]);
        vst3_s16(out, (int16x4x3_t{{a.val[0], b.val[0], c.val[0]}}));
        vst3_s16(out + 12, (int16x4x3_t{{a.val[1], b.val[1], c.val[1]}}));
    } else {
        // Stereo: a result is two frames; frame i of the output is the
        // phases' frames i in order, zipped two phases at a time.
        int32x2x2_t z[F / 2];
        #pragma GCC unroll 16
        for (int q = 0; q < F / 2; ++q) {
            z[q] = vzip_s32(vreinterpret_s32_s16(r[2 * q]), vreinterpret_s32_s16(r[2 * q + 1]));
        }
        #pragma GCC unroll 16
        for (int i = 0; i < 2; ++i) {
            #pragma GCC unroll 16
            for (int q = 0; q < F / 2; ++q) {
                vst1_s16(out + (i * F + 2 * q) * 2, vreinterpret_s16_s32(z[q].val[i]));
            }
        }
    }
}

// The outputs of the pass whose first window frame is x.
template <int F, int T, int C>
[[gnu::always_inline]] inline void up_pass(const int16_t *x, const int16_t *coef, int16_t *out)
{
    constexpr int W = 2 * T;
    constexpr int V = UpGrid<F, C>::kVectors;
    int32x4_t acc[F][V];
    #pragma GCC unroll 16
    for (int p = 0; p < F; ++p) {
        #pragma GCC unroll 16
        for (int v = 0; v < V; ++v) {
            acc[p][v] = vdupq_n_s32(0);
        }
    }
    for (int j = 0; j < W; j += 4) {
        int16x4_t cq[F];
        #pragma GCC unroll 16
        for (int p = 0; p < F; ++p) {
            cq[p] = vld1_s16(coef + p * W + j);
        }
        const int16_t *xj = x + j * C;
        up_tap<C, 0>(acc, xj, cq);
        up_tap<C, 1>(acc, xj, cq);
        up_tap<C, 2>(acc, xj, cq);
        up_tap<C, 3>(acc, xj, cq);
    }
    #pragma GCC unroll 16
    for (int v = 0; v < V; ++v) {
        int16x4_t r[F];
        #pragma GCC unroll 16
        for (int p = 0; p < F; ++p) {
            r[p] = vqrshrn_n_s32(acc[p][v], 15);
        }
        store_phases<F, C>(r, out + 4 * F * v);
    }
}

// The vector pass that the shared walk runs while whole passes fit.
template <int F, int T, int C, const int16_t *Coef>
struct fir_up_neon_pass {
    static_assert((2 * T) % 4 == 0);
    static constexpr int kFrames = UpGrid<F, C>::kPassFrames;
    static constexpr int kOutputs = 0;
    static constexpr int kReach = 0;
    [[gnu::always_inline]] void operator()(const int16_t *x, int16_t *out) const
    {
        up_pass<F, T, C>(x, Coef, out);
    }
};

template <int F, int T, int C, const int16_t *Coef>
int32_t fir_up_neon(RES_ResamplerState *st, const int16_t *in, int32_t frames, int16_t *out)
{
    return zu::fir_up_walk<F, T, C>(st, in, frames, out, Coef, fir_up_neon_pass<F, T, C, Coef>{});
}

}  // namespace

extern "C" {

int32_t RES_ResamplerMono1X2Process_neon(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_up_neon<2, 16, 1, RES_coef1x2>(st, in, n, out);
}

int32_t RES_ResamplerStereo1X2Process_neon(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_up_neon<2, 16, 2, RES_coef1x2>(st, in, n, out);
}

int32_t RES_ResamplerMono1X4Process_neon(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_up_neon<4, 4, 1, RES_coef1x4>(st, in, n, out);
}

int32_t RES_ResamplerStereo1X4Process_neon(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_up_neon<4, 4, 2, RES_coef1x4>(st, in, n, out);
}

int32_t RES_ResamplerMono1X6Process_neon(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_up_neon<6, 4, 1, RES_coef1x6>(st, in, n, out);
}

int32_t RES_ResamplerStereo1X6Process_neon(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_up_neon<6, 4, 2, RES_coef1x6>(st, in, n, out);
}

}  // extern "C"
