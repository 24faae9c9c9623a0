// The two FIR kernel families of the integer-ratio engine, written once as
// templates over factor, taps and channel count.  Both follow the kernel
// contract: copy the block behind the history, filter over the contiguous
// buffer, move the last history frames to the front, return output frames.
#ifndef ZU_RES2X_FIR_H
#define ZU_RES2X_FIR_H

#include <cstdint>
#include <cstring>

#include "zu_fixed.h"
#include "zu_isa.h"
#include "zu_state.h"

namespace zu {
inline namespace ZU_ISA_NS {

inline void res2x_stage(RES_ResamplerState *st, const int16_t *in, int32_t frames)
{
    std::memcpy(st->ps16In, in, sizeof(int16_t) * static_cast<size_t>(frames) * st->s32Channels);
}

inline void res2x_keep_history(RES_ResamplerState *st, int32_t frames)
{
    std::memmove(st->ps16Buf, st->ps16Buf + static_cast<size_t>(frames) * st->s32Channels,
                 sizeof(int16_t) * static_cast<size_t>(st->s32HistLen));
}

// One output sample of channel c: sum over j < W of coef[j] * x[j*C + c].
template <int W, int C>
inline int32_t fir_dot(const int16_t *coef, const int16_t *x, int c)
{
    int32_t acc = 0;
    for (int j = 0; j < W; ++j) {
        acc += int32_t{coef[j]} * x[j * C + c];
    }
    return acc;
}

// The F output frames of input frame k (window frames k .. k + 2T - 1);
// returns the output position behind them.  Also the tail of the fast kernels.
template <int F, int T, int C>
inline int16_t *fir_up_frame(const int16_t *coef, const int16_t *x, int32_t k, int16_t *out)
{
    constexpr int W = 2 * T;
    for (int p = 0; p < F; ++p) {
        for (int c = 0; c < C; ++c) {
            *out++ = q15_round_sat(fir_dot<W, C>(coef + p * W, x + k * C, c));
        }
    }
    return out;
}

// One decimator output frame, window frames s .. s + N - 1.
template <int N, int C>
inline int16_t *fir_down_frame(const int16_t *coef, const int16_t *x, int32_t s, int16_t *out)
{
    for (int c = 0; c < C; ++c) {
        *out++ = q15_round_sat(fir_dot<N, C>(coef, x + s * C, c));
    }
    return out;
}

// A vector pass for the walks below; the reference has none.  A fast kernel
// passes one that handles kFrames input frames (interpolators) or kOutputs
// outputs whose windows reach kReach frames past the pass's last window
// start (decimators), and the walk does the rest one frame at a time.
struct NoPass {
    static constexpr int kFrames = 0;
    static constexpr int kOutputs = 0;
    static constexpr int kReach = 0;
    void operator()(const int16_t *, int16_t *) const {}
};

// Interpolator: every input frame k yields F output frames, phase p computed
// from window frames k .. k + 2T - 1 (the window's newest frame is input
// frame k - 1, so frame k first counts in the outputs of frame k + 1).
template <int F, int T, int C, class Pass = NoPass>
int32_t fir_up_walk(RES_ResamplerState *st, const int16_t *in, int32_t frames, int16_t *out,
                   const int16_t *coef, Pass pass = {})
{
    res2x_stage(st, in, frames);
    const int16_t *x = st->ps16Buf;
    int32_t k = 0;
    if constexpr (Pass::kFrames > 0) {
        for (; k + Pass::kFrames <= frames; k += Pass::kFrames) {
            pass(x + k * C, out);
            out += Pass::kFrames * F * C;
        }
    }
    for (; k < frames; ++k) {
        out = fir_up_frame<F, T, C>(coef, x, k, out);
    }
    res2x_keep_history(st, frames);
    return F * frames;
}

// Decimator: an N-tap filter evaluated at every F-th window start.  The grid
// is carried across calls in s32Phase (the offset of the next window start
// from this call's first buffer frame), so blocks of any sizes give the
// outputs of one long block.
template <int F, int N, int C, class Pass = NoPass>
int32_t fir_down_walk(RES_ResamplerState *st, const int16_t *in, int32_t frames, int16_t *out,
                     const int16_t *coef, Pass pass = {})
{
    res2x_stage(st, in, frames);
    const int16_t *x = st->ps16Buf;
    int32_t start = st->s32Phase;
    int32_t written = 0;
    if constexpr (Pass::kOutputs > 0) {
        for (; start + (Pass::kOutputs - 1) * F + Pass::kReach <= frames;
             start += Pass::kOutputs * F, written += Pass::kOutputs) {
            pass(x + start * C, out);
            out += Pass::kOutputs * C;
        }
    }
    for (; start < frames; start += F, ++written) {
        out = fir_down_frame<N, C>(coef, x, start, out);
    }
    st->s32Phase = start - frames;
    res2x_keep_history(st, frames);
    return written;
}

}  // namespace ZU_ISA_NS
}  // namespace zu

#endif  // ZU_RES2X_FIR_H
