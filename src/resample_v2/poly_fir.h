// The polyphase loop, written once over sample type, product, output form,
// taps and channels: the phase walk that every implementation shares, the
// output forms, and the plain per-tap sum of the reference loops.
#ifndef ZU_POLY_FIR_H
#define ZU_POLY_FIR_H

#include <cstdint>

#include "poly_room.h"
#include "zu_fixed.h"
#include "zu_isa.h"
#include "zu_state.h"

namespace zu {
inline namespace ZU_ISA_NS {

// Products of one tap.
struct Tap16 {
    using Sample = int16_t;
    static int32_t product(int16_t c, int16_t x) { return int32_t{c} * x; }
};
struct TapWide {
    using Sample = int32_t;
    static int32_t product(int16_t c, int32_t x) { return mul_hi_32x16(x, c); }
};

// Output forms of an exact sum.
struct EmitQ15 {  // 16-bit loops
    using Out = int16_t;
    static int16_t emit(int64_t acc) { return q15_round_sat(acc); }
};

// Wide mono: the N-bit result (acc + 2^(30-N)) >> (31-N) as an N-bit field in
// the low bits, upper bits clear (sign-extended for N = 16); a result below
// the range is the full 32-bit -2^(N-1), one above it 2^(N-1) - 1.
template <int N>
struct EmitMonoWide {
    using Out = int32_t;
    static int32_t emit(int64_t acc)
    {
        constexpr int kShift = 31 - N;
        const int64_t v = (acc + (int64_t{1} << (kShift - 1))) >> kShift;
        constexpr int64_t kMax = (int64_t{1} << (N - 1)) - 1;
        constexpr int64_t kMin = -(int64_t{1} << (N - 1));
        if (v > kMax) {
            return static_cast<int32_t>(kMax);
        }
        if (v < kMin) {
            return static_cast<int32_t>(kMin);
        }
        if constexpr (N == 16) {
            return static_cast<int32_t>(v);
        } else {
            return static_cast<int32_t>(static_cast<uint32_t>(v) & ((uint32_t{1} << N) - 1));
        }
    }
};

// Wide stereo, every N: a 24-bit result (acc + 0x40) >> 7, saturated, in the
// top 24 bits of the word.
struct EmitStereoWide {
    using Out = int32_t;
    static int32_t emit(int64_t acc) { return round_shift_sat(acc, 7, 24) * 256; }
};

// The walk's position between outputs: read position r (frame), phase and
// coefficient rows, taken from the object and left in it.
template <int T, int C>
struct PolyCursor {
    const int16_t *tab;
    const uint32_t *steps;
    const int16_t *left;
    const int16_t *right;
    uint32_t phase;
    int32_t r;
    int32_t end;  // outputs exist while r < end

    PolyCursor(const RES_ResamplerState *st, int32_t frames)
        : tab(st->ps16CoefTab), steps(st->pu32PhaseTab), left(st->ps16CoefPhase), right(st->ps16CoefMirror),
          phase(static_cast<uint32_t>(st->s32Phase)), r(-(T - 1) + st->s32InOffset / C), end(frames - (T - 1))
    {
    }

    // One output frame at r, then one phase step.  Dot computes the exact
    // sum of each channel at one position (x points at frame r).
    template <class Dot, class Emit>
    typename Emit::Out *one(const typename Dot::Sample *x0, typename Emit::Out *out)
    {
        int64_t acc[C];
        Dot::template sums<T, C>(left, right, x0 + r * C, acc);
        for (int c = 0; c < C; ++c) {
            *out++ = Emit::emit(acc[c]);
        }
        const uint32_t w = steps[phase];
        r += static_cast<int32_t>((w & 0xFFu) >> 1);
        right = tab + ((w >> 8) & 0xFFFu) * T;
        phase = w >> 20;
        left = tab + phase * T;
        return out;
    }

    void store(RES_ResamplerState *st) const
    {
        st->s32Phase = static_cast<int32_t>(phase);
        st->ps16CoefPhase = left;
        st->ps16CoefMirror = right;
        st->s32InOffset = C * (r - end);
    }
};

// One pass over a staged frame, shared by the reference and the SIMD loops:
// one output frame per phase step while outputs exist; only Dot differs
// between implementations.
template <class Dot, class Emit, int T, int C>
int32_t poly_walk(RES_ResamplerState *st, const typename Dot::Sample *x0, int32_t frames, typename Emit::Out *out)
{
    PolyCursor<T, C> at(st, frames);
    int32_t produced = 0;
    for (; at.r < at.end; ++produced) {
        out = at.template one<Dot, Emit>(x0, out);
    }
    at.store(st);
    return produced;
}

// The plain sum, one tap at a time in 64 bits.
template <class Tap>
struct DotRef {
    using Sample = typename Tap::Sample;
    template <int T, int C>
    static void sums(const int16_t *left, const int16_t *right, const Sample *x, int64_t *acc)
    {
        for (int c = 0; c < C; ++c) {
            int64_t sum = 0;
            for (int k = 0; k < T; ++k) {
                sum += Tap::product(left[k], x[(-1 - k) * C + c]);
                sum += Tap::product(right[k], x[k * C + c]);
            }
            acc[c] = sum;
        }
    }
};

// A loop that is the walk alone: it stages nothing, so needs no room.
template <class Dot, class Emit, int T, int C>
int32_t poly_walk_loop(RES_ResamplerState *st, const typename Dot::Sample *x0, int32_t frames,
                       typename Emit::Out *out, PolyRoom *)
{
    return poly_walk<Dot, Emit, T, C>(st, x0, frames, out);
}

template <class Tap, class Emit, int T, int C>
constexpr auto poly_loop_ref = poly_walk_loop<DotRef<Tap>, Emit, T, C>;

}  // namespace ZU_ISA_NS
}  // namespace zu

#endif  // ZU_POLY_FIR_H
