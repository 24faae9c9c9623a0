// The reference polyphase loop, written once over sample type, product,
// output form, taps and channels.
#ifndef ZU_POLY_FIR_H
#define ZU_POLY_FIR_H

#include <cstdint>

#include "zu_fixed.h"
#include "zu_state.h"

namespace zu {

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

template <class Tap, class Emit, int T, int C>
int32_t poly_loop_ref(RES_ResamplerState *st, const typename Tap::Sample *x0, int32_t frames,
                      typename Emit::Out *out)
{
    const int16_t *const tab = st->ps16CoefTab;
    const uint32_t *const steps = st->pu32PhaseTab;
    const int16_t *left = st->ps16CoefPhase;
    const int16_t *right = st->ps16CoefMirror;
    uint32_t phase = static_cast<uint32_t>(st->s32Phase);
    int32_t r = -(T - 1) + st->s32InOffset / C;
    const int32_t end = frames - (T - 1);
    int32_t produced = 0;
    while (r < end) {
        const typename Tap::Sample *x = x0 + r * C;
        for (int c = 0; c < C; ++c) {
            int64_t acc = 0;
            for (int k = 0; k < T; ++k) {
                acc += Tap::product(left[k], x[(-1 - k) * C + c]);
                acc += Tap::product(right[k], x[k * C + c]);
            }
            *out++ = Emit::emit(acc);
        }
        ++produced;
        const uint32_t w = steps[phase];
        r += static_cast<int32_t>((w & 0xFFu) >> 1);
        right = tab + ((w >> 8) & 0xFFFu) * T;
        phase = w >> 20;
        left = tab + phase * T;
    }
    st->s32Phase = static_cast<int32_t>(phase);
    st->ps16CoefPhase = left;
    st->ps16CoefMirror = right;
    st->s32InOffset = C * (r - end);
    return produced;
}

}  // namespace zu

#endif  // ZU_POLY_FIR_H
