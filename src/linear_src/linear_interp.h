// The interpolation of the linear engine, written once over sample type,
// channel count and the arithmetic of one output frame (Emit), so that each
// kernel set instantiates it with its own (linear_src_process.cpp has the
// reference set and the dispatch).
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
#ifndef ZU_LINEAR_INTERP_H
#define ZU_LINEAR_INTERP_H

#include <cstddef>
#include <cstdint>

#include "zu_fixed.h"
#include "zu_isa.h"
#include "zu_linear_src.h"

namespace zu {

// One interpolating kernel: frames written over input frames first..n-1.
using LinearInterp16 = size_t (*)(RES_LinearSRC_State &st, const int16_t *in, int32_t first, int32_t n,
                                  int16_t *out);
using LinearInterp32 = size_t (*)(RES_LinearSRC_State &st, const int32_t *in, int32_t first, int32_t n,
                                  int32_t *out);

constexpr int kLinearMaxChannels = 10;

// A kernel set: by channel count 1..10, then one for any count (a record
// whose count is out of range keeps the behaviour it always had).
struct LinearKernels {
    LinearInterp16 s16[kLinearMaxChannels + 1];
    LinearInterp32 s32[kLinearMaxChannels + 1];
};

extern const LinearKernels kLinearScalar;
extern const LinearKernels kLinearSse2;  // x86-64
extern const LinearKernels kLinearAvx2;  // x86-64, run where offered
extern const LinearKernels kLinearNeon;  // ARM, run where offered

// By instruction set, nullptr where the target has none.
extern const LinearKernels *const kLinearSets[kIsaCount];

inline namespace ZU_ISA_NS {

// The output sample of one channel from acc = hi(cur * wc) + hi(prev * wp).
template <typename Sample>
struct SampleForm;

template <>
struct SampleForm<int16_t> {
    static int16_t from_acc(int32_t acc_quarter) { return sat16(int64_t{acc_quarter} * 4); }
};

template <>
struct SampleForm<int32_t> {
    static int32_t from_acc(int32_t acc_quarter)
    {
        const int32_t upper = sat16(acc_quarter >> 14);
        return upper * 65536;
    }
};

// The reference arithmetic of one output frame, one channel at a time.
struct EmitLinearRef {
    template <int C, typename Prev, typename Sample>
    static void frame(const Prev *prev, const Sample *cur, int32_t wc_q30, int32_t wp_q30, size_t ch, Sample *dst)
    {
        for (size_t c = 0; c < ch; ++c) {
            const int32_t acc_quarter = mul_hi_32x32(cur[c], wc_q30) + mul_hi_32x32(prev[c], wp_q30);
            dst[c] = SampleForm<Sample>::from_acc(acc_quarter);
        }
    }
};

// Emits the outputs of the interval from prev to cur from position pos on,
// one at a time, and leaves pos reduced for the next interval.
template <class Emit, int C, typename Prev, typename Sample>
inline Sample *run_interval(const Prev *prev, const Sample *cur, int32_t &pos, int32_t out_rate, int32_t step,
                            int32_t inv_q30, size_t ch, Sample *dst)
{
    while (pos < out_rate) {
        const int32_t wc_q30 = pos * inv_q30;
        const int32_t wp_q30 = (out_rate - pos) * inv_q30;
        Emit::template frame<C>(prev, cur, wc_q30, wp_q30, ch, dst);
        dst += ch;
        pos += step;
    }
    pos -= out_rate;
    return dst;
}

template <typename Sample>
inline void keep_last_frame(RES_LinearSRC_State &st, const Sample *in, int32_t n, size_t ch)
{
    const Sample *last = in + (static_cast<size_t>(n) - 1) * ch;
    for (size_t c = 0; c < ch; ++c) {
        st.as32LastFrame[c] = last[c];
    }
}

// Interpolates over input frames first..n-1 (first <= n) and returns the
// frames written.  C: the channel count, or 0 for st.s32Channels.
template <class Emit, typename Sample, int C>
size_t interpolate(RES_LinearSRC_State &st, const Sample *in, int32_t first, int32_t n, Sample *out)
{
    const size_t ch = C > 0 ? static_cast<size_t>(C) : static_cast<size_t>(st.s32Channels);
    const int32_t out_rate = st.s32OutRate;
    const int32_t step = st.s32Step;
    const int32_t inv_q30 = st.s32IvtSf;
    int32_t pos = st.s32Pos;
    Sample *dst = out;

    if (first < n) {
        // prev is the stored frame (32-bit slots) in the first interval and
        // an input frame afterwards.
        const size_t k0 = static_cast<size_t>(first);
        dst = run_interval<Emit, C>(static_cast<const int32_t *>(st.as32LastFrame), in + k0 * ch, pos, out_rate,
                                    step, inv_q30, ch, dst);
        for (size_t k = k0 + 1; k < static_cast<size_t>(n); ++k) {
            dst = run_interval<Emit, C>(in + (k - 1) * ch, in + k * ch, pos, out_rate, step, inv_q30, ch, dst);
        }
        keep_last_frame(st, in, n, ch);
    }
    st.s32Pos = pos;
    return static_cast<size_t>(dst - out) / ch;
}

// The walk for groups of K outputs.  Output j after one at (frame k,
// position p) lies at p + j * step units past frame k's interval start, that
// is q_j = floor((p + j * step) / out) intervals on at remainder r: with
// j * step = Q_j * out + R_j and p, R_j < out, q_j = Q_j + (p + R_j >= out).
// These are the intervals and positions the one-at-a-time walk reaches, so
// the outputs are the same bits.
template <int K>
struct GroupSteps {
    alignas(32) int32_t q[K];  // Q_j
    alignas(32) int32_t r[K];  // R_j
    int32_t q_next, r_next;    // of K * step: the first output of the next group
};

template <int K>
inline GroupSteps<K> group_steps(int32_t step, int32_t out_rate)
{
    GroupSteps<K> g{};
    for (int j = 0; j < K; ++j) {
        const int64_t span = int64_t{step} * j;
        g.q[j] = static_cast<int32_t>(span / out_rate);
        g.r[j] = static_cast<int32_t>(span % out_rate);
    }
    const int64_t span = int64_t{step} * K;
    g.q_next = static_cast<int32_t>(span / out_rate);
    g.r_next = static_cast<int32_t>(span % out_rate);
    return g;
}

// The frames and positions of one group: Group::kOutputs outputs, the first
// at frame k, position p < out.
struct GroupLanes {
    const int32_t *k;  // frame index of each output (prev = k - 1)
    const int32_t *p;  // position of each output
    int32_t n;         // input frames of the call
};

// As interpolate, with the outputs from input frame first + 1 on computed in
// groups: Group::place(g, k, pos, out_rate, n, ks, ps) gives the frames and
// positions of the Group::kOutputs outputs from (k, pos) as GroupSteps has
// them, false where the last lies past the call's n frames, and
// Group::emit<C>(in, lanes, out_rate, inv_q30, dst) computes them; the
// first interval (from the stored frame) and the outputs of the last,
// incomplete group go one at a time through Emit.
template <class Group, class Emit, typename Sample, int C>
size_t interpolate_grouped(RES_LinearSRC_State &st, const Sample *in, int32_t first, int32_t n, Sample *out)
{
    static_assert(C > 0, "a grouped kernel knows its channel count");
    constexpr int K = Group::kOutputs;
    constexpr size_t ch = C;
    const int32_t out_rate = st.s32OutRate;
    const int32_t step = st.s32Step;
    const int32_t inv_q30 = st.s32IvtSf;
    int32_t pos = st.s32Pos;
    Sample *dst = out;
    if (first < n) {
        dst = run_interval<Emit, C>(static_cast<const int32_t *>(st.as32LastFrame),
                                    in + static_cast<size_t>(first) * ch, pos, out_rate, step, inv_q30, ch, dst);
        int32_t k = first + 1;
        // Intervals without an output (step > out).
        while (k < n && pos >= out_rate) {
            pos -= out_rate;
            ++k;
        }
        const GroupSteps<K> g = group_steps<K>(step, out_rate);
        // Frame indices of a group reach past n by up to two groups' worth
        // of intervals; a call of nearly 2^31 frames goes one at a time.
        if (k < n && int64_t{n} + 2 * int64_t{g.q_next} + 3 <= INT32_MAX) {
            alignas(32) int32_t ks[K];
            alignas(32) int32_t ps[K];
            while (Group::place(g, k, pos, out_rate, n, ks, ps)) {
                Group::template emit<C>(in, GroupLanes{ks, ps, n}, out_rate, inv_q30, dst);
                dst += static_cast<size_t>(K) * ch;
                pos += g.r_next;
                k += g.q_next;
                if (pos >= out_rate) {
                    pos -= out_rate;
                    ++k;
                }
            }
            if (k > n) {
                // The next output lies past interval n, where the call's
                // position is counted from (it stays below step).
                pos += (k - n) * out_rate;
                k = n;
            }
        }
        for (; k < n; ++k) {
            const Sample *cur = in + static_cast<size_t>(k) * ch;
            dst = run_interval<Emit, C>(cur - ch, cur, pos, out_rate, step, inv_q30, ch, dst);
        }
        keep_last_frame(st, in, n, ch);
    }
    st.s32Pos = pos;
    return static_cast<size_t>(dst - out) / ch;
}

// A set's table for one Emit: the kernels by channel count.
template <class Emit>
constexpr LinearKernels linear_kernels()
{
    return LinearKernels{
        {interpolate<Emit, int16_t, 1>, interpolate<Emit, int16_t, 2>, interpolate<Emit, int16_t, 3>,
         interpolate<Emit, int16_t, 4>, interpolate<Emit, int16_t, 5>, interpolate<Emit, int16_t, 6>,
         interpolate<Emit, int16_t, 7>, interpolate<Emit, int16_t, 8>, interpolate<Emit, int16_t, 9>,
         interpolate<Emit, int16_t, 10>, interpolate<Emit, int16_t, 0>},
        {interpolate<Emit, int32_t, 1>, interpolate<Emit, int32_t, 2>, interpolate<Emit, int32_t, 3>,
         interpolate<Emit, int32_t, 4>, interpolate<Emit, int32_t, 5>, interpolate<Emit, int32_t, 6>,
         interpolate<Emit, int32_t, 7>, interpolate<Emit, int32_t, 8>, interpolate<Emit, int32_t, 9>,
         interpolate<Emit, int32_t, 10>, interpolate<Emit, int32_t, 0>},
    };
}

}  // namespace ZU_ISA_NS
}  // namespace zu

#endif  // ZU_LINEAR_INTERP_H
