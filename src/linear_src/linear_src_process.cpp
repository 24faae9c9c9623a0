// Frame processing of the linear engine: pass-through, interpolation and the
// hand-over that a switch of the speed adjustment requests.
//
// Position scale: one input-frame interval is out = s32OutRate units long and
// output frames lie step = s32Step units apart.  s32Pos is the next output
// frame's distance from the earlier frame of the current interval; a call
// starts in the interval from the stored frame to input frame 0.
//
// Arithmetic of one output sample at position p, 0 <= p < out, inv = s32IvtSf:
//   weights   wc = p * inv, wp = (out - p) * inv, Q30, as signed 32-bit
//             products.  Both are at most out * inv, which is at most 2^30 for
//             a computed reciprocal floor(2^30 / out) and below 2^31 for every
//             table entry (checked where the table is defined).
//   sum       acc = hi(cur * wc) + hi(prev * wp), hi = floor(x * w / 2^32), so
//             acc is about a quarter of the sample; each term lies in
//             [-2^30, 2^30), so the 32-bit sum cannot wrap.
//   16-bit    4 * acc saturated to 16 bits.
//   32-bit    acc >> 14 (floor) saturated to 16 bits, stored in the upper half.
// Position: p < out before each advance, so p + step < out + step < 2^23 for
// rates up to 1952257 Hz and steps up to 1.1 times that; no 32-bit wrap.
#include <cstddef>
#include <cstring>

#include "zu_fixed.h"
#include "zu_linear_src.h"

namespace {

template <typename Sample>
struct SampleForm;

template <>
struct SampleForm<int16_t> {
    static int16_t from_acc(int32_t acc_quarter)
    {
        return zu::sat16(int64_t{acc_quarter} * 4);
    }
};

template <>
struct SampleForm<int32_t> {
    static int32_t from_acc(int32_t acc_quarter)
    {
        const int32_t upper = zu::sat16(acc_quarter >> 14);
        return upper * 65536;
    }
};

// A frame count as the int32 result; only a call of about 2^31 frames could
// write more.
int32_t frames_result(size_t frames)
{
    return frames > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(frames);
}

// Interpolates over input frames first..n-1 (first <= n) and returns the
// frames written.
template <typename Sample>
size_t interpolate(RES_LinearSRC_State &st, const Sample *in, int32_t first, int32_t n, Sample *out)
{
    const size_t ch = static_cast<size_t>(st.s32Channels);
    const int32_t out_rate = st.s32OutRate;
    const int32_t step = st.s32Step;
    const int32_t inv_q30 = st.s32IvtSf;
    int32_t pos = st.s32Pos;
    Sample *dst = out;

    // prev is the stored frame (32-bit slots) in the first interval and an
    // input frame afterwards.
    auto run_interval = [&](const auto *prev, const Sample *cur) {
        while (pos < out_rate) {
            const int32_t wc_q30 = pos * inv_q30;
            const int32_t wp_q30 = (out_rate - pos) * inv_q30;
            for (size_t c = 0; c < ch; ++c) {
                const int32_t acc_quarter =
                    zu::mul_hi_32x32(cur[c], wc_q30) + zu::mul_hi_32x32(prev[c], wp_q30);
                dst[c] = SampleForm<Sample>::from_acc(acc_quarter);
            }
            dst += ch;
            pos += step;
        }
        pos -= out_rate;
    };

    if (first < n) {
        const size_t k0 = static_cast<size_t>(first);
        run_interval(static_cast<const int32_t *>(st.as32LastFrame), in + k0 * ch);
        for (size_t k = k0 + 1; k < static_cast<size_t>(n); ++k) {
            run_interval(in + (k - 1) * ch, in + k * ch);
        }
        const Sample *last = in + (static_cast<size_t>(n) - 1) * ch;
        for (size_t c = 0; c < ch; ++c) {
            st.as32LastFrame[c] = last[c];
        }
    }
    st.s32Pos = pos;
    return static_cast<size_t>(dst - out) / ch;
}

template <typename Sample>
int32_t process(RES_LinearSRC_State &st, const Sample *in, Sample *out, int32_t n)
{
    const size_t ch = static_cast<size_t>(st.s32Channels);
    const size_t samples = static_cast<size_t>(n) * ch;
    const bool interpolating = st.s32Step != st.s32OutRate;

    if (st.bRefresh != 0) {
        st.bRefresh = 0;
        if (!interpolating) {
            // Back to pass-through: the stored frame is the last input frame
            // of the interpolation, which only its next interval would emit.
            for (size_t c = 0; c < ch; ++c) {
                out[c] = static_cast<Sample>(st.as32LastFrame[c]);
            }
            std::memcpy(out + ch, in, samples * sizeof(Sample));
            return frames_result(static_cast<size_t>(n) + 1);
        }
        // Interpolation starts (or goes on at a new step) from input frame 0;
        // the stored frame may be stale, as the pass-through never updates it.
        for (size_t c = 0; c < ch; ++c) {
            st.as32LastFrame[c] = in[c];
        }
        return frames_result(interpolate(st, in, 1, n, out));
    }
    if (!interpolating) {
        std::memcpy(out, in, samples * sizeof(Sample));
        return n;
    }
    return frames_result(interpolate(st, in, 0, n, out));
}

}  // namespace

extern "C" int32_t RES_LinearSRC_ProcessFrame(RES_LinearSRC_State *pstState, const void *pInput, void *pOutput,
                                              int32_t s32Frames)
{
    if (pstState == nullptr || pInput == nullptr || pOutput == nullptr || s32Frames <= 0) {
        return 0;
    }
    if (pstState->s32BitWidth == 16) {
        return process(*pstState, static_cast<const int16_t *>(pInput), static_cast<int16_t *>(pOutput), s32Frames);
    }
    return process(*pstState, static_cast<const int32_t *>(pInput), static_cast<int32_t *>(pOutput), s32Frames);
}
