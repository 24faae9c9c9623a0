// NEON twins of the polyphase loops, bit for bit equal to the reference.
//
// Groups of eight consecutive outputs, one output per 32-bit lane
// (poly_layout.h has the layout, poly_groups.h the walk).  One vld2 of a
// step's coefficients gives eight lanes of each of its two taps, and lane j
// of tap t reads x[r0 - T - S + j + t]: one vld1 (vld2 in stereo, which also
// splits the channels) for all eight lanes, and vmlal per half.  The Q15 result of a
// lane's parts A + B + C is formed without the wide sum:
//   (A + B + C + 0x4000) >> 15 = (A >> 15) + (B >> 15) + (C >> 15)
//       + (((A & 0x7FFF) + (B & 0x7FFF) + (C & 0x7FFF) + 0x4000) >> 15),
// and vqmovn saturates it.  The wide loops take the same groups over the
// vqdmulh products below.  Outputs off the groups, one at a time:
//
// Arithmetic: each wing is summed on its own in int32 lanes and the two wing
// sums are added long into 64 bits before the reference's rounding and
// saturation.  Lane sums wrap modulo 2^32, so only the value of a whole wing
// has to fit: every row of every table has a magnitude sum below 65536 and no
// product exceeds 2^15 * |c| in magnitude, so one wing stays inside int32
// however the rows are paired.  (Two wings need not: the 16-tap tables reach
// 68306 x 32768, and the first output of the 1:1 table pairs row 0 with
// itself.)
//
// 16-bit: vmlal of 16 x 16-bit products.  Wide: vqdmulh of the word x by the
// coefficient widened to c * 2^15 gives the high word of 2 * x * c * 2^15,
// that is floor(x * c / 2^16) exactly; it cannot saturate, since c * 2^15 is
// never INT32_MIN.  Stereo frames are split into channels by vld2.  The left
// wing reads x[r - 1 - k]: it is loaded forward from x[r - T] and multiplied
// by the row reversed in registers.
#include <arm_neon.h>

#include "poly_fir.h"
#include "poly_groups.h"
#include "poly_loops.h"

namespace zu {
namespace {

// Eight coefficients, last first.
inline int16x8_t reversed(const int16_t *row)
{
    const int16x8_t v = vrev64q_s16(vld1q_s16(row));
    return vcombine_s16(vget_high_s16(v), vget_low_s16(v));
}

inline int32x2_t fold(int32x4_t v) { return vadd_s32(vget_low_s32(v), vget_high_s32(v)); }

// Both wing sums of one channel, added exactly.
inline void combine(int32x4_t l, int32x4_t r, int64_t *acc)
{
    vst1_s64(acc, vpaddl_s32(vpadd_s32(fold(l), fold(r))));
}

// The wing sums of two channels, added exactly: acc[0], acc[1].
inline void combine2(int32x4_t l0, int32x4_t l1, int32x4_t r0, int32x4_t r1, int64_t *acc)
{
    vst1q_s64(acc, vaddl_s32(vpadd_s32(fold(l0), fold(l1)), vpadd_s32(fold(r0), fold(r1))));
}

inline int32x4_t mac8(int32x4_t acc, int16x8_t x, int16x8_t c)
{
    acc = vmlal_s16(acc, vget_low_s16(x), vget_low_s16(c));
    return vmlal_s16(acc, vget_high_s16(x), vget_high_s16(c));
}

struct Dot16 {
    using Sample = int16_t;

    template <int T, int C>
    static void sums(const int16_t *left, const int16_t *right, const int16_t *x, int64_t *acc)
    {
        static_assert(T % 8 == 0);
        if constexpr (C == 1) {
            int32x4_t l = vdupq_n_s32(0);
            int32x4_t r = vdupq_n_s32(0);
            for (int j = 0; j < T; j += 8) {
                l = mac8(l, vld1q_s16(x - T + j), reversed(left + T - 8 - j));
                r = mac8(r, vld1q_s16(x + j), vld1q_s16(right + j));
            }
            combine(l, r, acc);
        } else {
            int32x4_t l0 = vdupq_n_s32(0);
            int32x4_t l1 = vdupq_n_s32(0);
            int32x4_t r0 = vdupq_n_s32(0);
            int32x4_t r1 = vdupq_n_s32(0);
            for (int j = 0; j < T; j += 8) {
                const int16x8_t cl = reversed(left + T - 8 - j);
                const int16x8_t cr = vld1q_s16(right + j);
                const int16x8x2_t xl = vld2q_s16(x - 2 * (T - j));
                const int16x8x2_t xr = vld2q_s16(x + 2 * j);
                l0 = mac8(l0, xl.val[0], cl);
                l1 = mac8(l1, xl.val[1], cl);
                r0 = mac8(r0, xr.val[0], cr);
                r1 = mac8(r1, xr.val[1], cr);
            }
            combine2(l0, l1, r0, r1, acc);
        }
    }
};

// floor(x * c / 2^16) of four words and four coefficients given as c * 2^15.
inline int32x4_t mul_hi(int32x4_t x, int32x4_t c_q30) { return vqdmulhq_s32(x, c_q30); }
inline int32x4_t widen_lo(int16x8_t c) { return vshll_n_s16(vget_low_s16(c), 15); }
inline int32x4_t widen_hi(int16x8_t c) { return vshll_n_s16(vget_high_s16(c), 15); }

struct DotWide {
    using Sample = int32_t;

    template <int T, int C>
    static void sums(const int16_t *left, const int16_t *right, const int32_t *x, int64_t *acc)
    {
        static_assert(T % 8 == 0);
        if constexpr (C == 1) {
            int32x4_t l = vdupq_n_s32(0);
            int32x4_t r = vdupq_n_s32(0);
            for (int j = 0; j < T; j += 8) {
                const int16x8_t cl = reversed(left + T - 8 - j);
                const int16x8_t cr = vld1q_s16(right + j);
                const int32_t *xl = x - T + j;
                const int32_t *xr = x + j;
                l = vaddq_s32(l, mul_hi(vld1q_s32(xl), widen_lo(cl)));
                l = vaddq_s32(l, mul_hi(vld1q_s32(xl + 4), widen_hi(cl)));
                r = vaddq_s32(r, mul_hi(vld1q_s32(xr), widen_lo(cr)));
                r = vaddq_s32(r, mul_hi(vld1q_s32(xr + 4), widen_hi(cr)));
            }
            combine(l, r, acc);
        } else {
            int32x4_t l0 = vdupq_n_s32(0);
            int32x4_t l1 = vdupq_n_s32(0);
            int32x4_t r0 = vdupq_n_s32(0);
            int32x4_t r1 = vdupq_n_s32(0);
            for (int j = 0; j < T; j += 8) {
                const int16x8_t cl = reversed(left + T - 8 - j);
                const int16x8_t cr = vld1q_s16(right + j);
                const int32x4_t cl_lo = widen_lo(cl), cl_hi = widen_hi(cl);
                const int32x4_t cr_lo = widen_lo(cr), cr_hi = widen_hi(cr);
                const int32_t *xl = x - 2 * (T - j);
                const int32_t *xr = x + 2 * j;
                const int32x4x2_t xl0 = vld2q_s32(xl);  // frames 0..3 of the eight
                const int32x4x2_t xl1 = vld2q_s32(xl + 8);
                const int32x4x2_t xr0 = vld2q_s32(xr);
                const int32x4x2_t xr1 = vld2q_s32(xr + 8);
                l0 = vaddq_s32(vaddq_s32(l0, mul_hi(xl0.val[0], cl_lo)), mul_hi(xl1.val[0], cl_hi));
                l1 = vaddq_s32(vaddq_s32(l1, mul_hi(xl0.val[1], cl_lo)), mul_hi(xl1.val[1], cl_hi));
                r0 = vaddq_s32(vaddq_s32(r0, mul_hi(xr0.val[0], cr_lo)), mul_hi(xr1.val[0], cr_hi));
                r1 = vaddq_s32(vaddq_s32(r1, mul_hi(xr0.val[1], cr_lo)), mul_hi(xr1.val[1], cr_hi));
            }
            combine2(l0, l1, r0, r1, acc);
        }
    }
};

// Running (sum of parts + 2^(K-1)) >> K of four lanes: the parts' upper
// and lower bits apart, so the wide sum is never formed.
template <int K>
struct Parts {
    int32x4_t highs = vdupq_n_s32(0);
    int32x4_t lows = vdupq_n_s32(0);
    void add(int32x4_t part)
    {
        highs = vaddq_s32(highs, vshrq_n_s32(part, K));
        lows = vaddq_s32(lows, vandq_s32(part, vdupq_n_s32((1 << K) - 1)));
    }
    int32x4_t value() const
    {
        return vaddq_s32(highs, vshrq_n_s32(vaddq_s32(lows, vdupq_n_s32(1 << (K - 1))), K));
    }
};

// Steps [from, to) of a group (taps 2m and 2m + 1 of step m), every
// channel, into parts[c][half]: Load gives the eight lanes of a channel at
// tap t, Mac adds their products.  One vld2 splits a step's coefficients
// into its two taps.
template <int C, class Sample, class Load, class Mac, class P>
inline void group_steps(const Sample *x, const int16_t *cv, int32_t from, int32_t to, P (&parts)[C][2], Load load,
                        Mac mac)
{
    int32x4_t acc[C][2];
    for (int c = 0; c < C; ++c) {
        acc[c][0] = vdupq_n_s32(0);
        acc[c][1] = vdupq_n_s32(0);
    }
#pragma GCC unroll 4
    for (int32_t m = from; m < to; ++m) {
        const int16x8x2_t k = vld2q_s16(cv + m * 2 * kLanes);
        for (int c = 0; c < C; ++c) {
            mac(acc[c], load(x, 2 * m, c), k.val[0]);
            mac(acc[c], load(x, 2 * m + 1, c), k.val[1]);
        }
    }
    for (int c = 0; c < C; ++c) {
        parts[c][0].add(acc[c][0]);
        parts[c][1].add(acc[c][1]);
    }
}

// The parts of a group's eight lanes, over the layout's split.
template <int C, int M, bool Halves, class Sample, class Load, class Mac, class P>
inline void group_parts(const Sample *x, const int16_t *cv, const PolyLayout &lay, P (&parts)[C][2], Load load,
                        Mac mac)
{
    if constexpr (Halves) {
        group_steps<C>(x, cv, 0, M / 2, parts, load, mac);
        group_steps<C>(x, cv, M / 2, M, parts, load, mac);
    } else {
        group_steps<C>(x, cv, 0, lay.split1, parts, load, mac);
        group_steps<C>(x, cv, lay.split1, lay.split2, parts, load, mac);
        group_steps<C>(x, cv, lay.split2, M, parts, load, mac);
    }
}

// 16-bit samples: lanes of one channel at tap t are x[t .. t + 7] of it.
struct Samples16 {
    template <int C>
    struct Lanes {
        int16x8_t operator()(const int16_t *x, int32_t t, int c) const
        {
            if constexpr (C == 1) {
                return vld1q_s16(x + t);
            } else {
                return vld2q_s16(x + 2 * t).val[c];
            }
        }
    };
    struct Mac {
        void operator()(int32x4_t (&acc)[2], int16x8_t v, int16x8_t k) const
        {
            acc[0] = vmlal_s16(acc[0], vget_low_s16(v), vget_low_s16(k));
            acc[1] = vmlal_s16(acc[1], vget_high_s16(v), vget_high_s16(k));
        }
    };
};

// Wide samples: floor(x * c / 2^16) as vqdmulh of x by c * 2^15.
struct SamplesWide {
    template <int C>
    struct Lanes {
        int32x4x2_t operator()(const int32_t *x, int32_t t, int c) const
        {
            if constexpr (C == 1) {
                return {{vld1q_s32(x + t), vld1q_s32(x + t + 4)}};
            } else {
                return {{vld2q_s32(x + 2 * t).val[c], vld2q_s32(x + 2 * t + 8).val[c]}};
            }
        }
    };
    struct Mac {
        void operator()(int32x4_t (&acc)[2], int32x4x2_t v, int16x8_t k) const
        {
            acc[0] = vaddq_s32(acc[0], mul_hi(v.val[0], widen_lo(k)));
            acc[1] = vaddq_s32(acc[1], mul_hi(v.val[1], widen_hi(k)));
        }
    };
};

// Output forms of eight lanes from their parts: the reference's rounding and
// saturation, stored in stream order.
struct Group16 {
    using Samples = Samples16;
    using Out = int16_t;
    static constexpr int kShift = 15;
    template <int C>
    static void store(int16_t *out, const Parts<kShift> (&p)[C][2])
    {
        if constexpr (C == 1) {
            vst1q_s16(out, vcombine_s16(vqmovn_s32(p[0][0].value()), vqmovn_s32(p[0][1].value())));
        } else {
            int16x8x2_t lr;
            for (int c = 0; c < 2; ++c) {
                lr.val[c] = vcombine_s16(vqmovn_s32(p[c][0].value()), vqmovn_s32(p[c][1].value()));
            }
            vst2q_s16(out, lr);
        }
    }
};

template <class Form>
struct GroupWide {
    using Samples = SamplesWide;
    using Out = int32_t;
    static constexpr int kShift = Form::kShift;
    template <int C>
    static void store(int32_t *out, const Parts<kShift> (&p)[C][2])
    {
        if constexpr (C == 1) {
            vst1q_s32(out, Form::form(p[0][0].value()));
            vst1q_s32(out + 4, Form::form(p[0][1].value()));
        } else {
            for (int h = 0; h < 2; ++h) {
                int32x4x2_t lr;
                lr.val[0] = Form::form(p[0][h].value());
                lr.val[1] = Form::form(p[1][h].value());
                vst2q_s32(out + 8 * h, lr);
            }
        }
    }
};

// EmitMonoWide<N>: the N-bit result in the low bits (sign-extended for 16),
// a result below the range the full 32-bit minimum.
template <int N>
struct FormMonoWide {
    static constexpr int kShift = 31 - N;
    static int32x4_t form(int32x4_t v)
    {
        const int32x4_t lo = vdupq_n_s32(-(1 << (N - 1)));
        const int32x4_t hi = vdupq_n_s32((1 << (N - 1)) - 1);
        if constexpr (N == 16) {
            return vmaxq_s32(vminq_s32(v, hi), lo);
        } else {
            const int32x4_t in = vandq_s32(vminq_s32(v, hi), vdupq_n_s32((1 << N) - 1));
            return vbslq_s32(vcltq_s32(v, lo), lo, in);
        }
    }
};

// EmitStereoWide: a 24-bit result in the top 24 bits.
struct FormStereoWide {
    static constexpr int kShift = 7;
    static int32x4_t form(int32x4_t v)
    {
        return vshlq_n_s32(vmaxq_s32(vminq_s32(v, vdupq_n_s32((1 << 23) - 1)), vdupq_n_s32(-(1 << 23))), 8);
    }
};

// The NEON kernel of poly_groups.h: no staging, the samples are read in place.
template <class Group, class DotT, class EmitT>
struct NeonKernel {
    using Dot = DotT;
    using Emit = EmitT;
    template <int T, int C>
    static constexpr int32_t kRoomWords = 0;

    template <int T, int C, bool Lent>
    struct Stage {
    };

    template <int T, int C, int M, bool Halves, bool Lent>
    static void group(Stage<T, C, Lent> &, int32_t *, const typename Dot::Sample *x0, int32_t, int32_t first,
                      const int16_t *coef, const PolyLayout &lay, typename Emit::Out *out)
    {
        using Samples = typename Group::Samples;
        Parts<Group::kShift> parts[C][2];
        group_parts<C, M, Halves>(x0 + first * C, coef, lay, parts, typename Samples::template Lanes<C>{},
                                  typename Samples::Mac{});
        Group::template store<C>(out, parts);
    }
};

// No room to lend: the lent set is this one.
template <class Group, class Dot, class Emit, int T, int C>
constexpr auto kLoop = loop_groups<NeonKernel<Group, Dot, Emit>, T, C, false>;

template <int N, int T>
constexpr PolyLoopWide kMonoWide = kLoop<GroupWide<FormMonoWide<N>>, DotWide, EmitMonoWide<N>, T, 1>;

}  // namespace

const PolyLoops kPolyLoopsNeon = {
    {kLoop<Group16, Dot16, EmitQ15, 8, 1>, kLoop<Group16, Dot16, EmitQ15, 16, 1>},
    {kLoop<Group16, Dot16, EmitQ15, 8, 2>, kLoop<Group16, Dot16, EmitQ15, 16, 2>},
    {
        {kMonoWide<16, 8>, kMonoWide<16, 16>},
        {kMonoWide<18, 8>, kMonoWide<18, 16>},
        {kMonoWide<20, 8>, kMonoWide<20, 16>},
        {kMonoWide<24, 8>, kMonoWide<24, 16>},
    },
    {kLoop<GroupWide<FormStereoWide>, DotWide, EmitStereoWide, 8, 2>,
     kLoop<GroupWide<FormStereoWide>, DotWide, EmitStereoWide, 16, 2>},
};

}  // namespace zu
