// The linear engine's kernels on four 32-bit lanes, written once over the
// vector operations of a set (V: linear_interp_sse2.cpp and
// linear_interp_neon.cpp define them), bit for bit the reference's.
//
// One and two channels: groups of four outputs from the group walk
// (linear_interp.h), the outputs in the lanes; both channels of a stereo
// output in adjacent lanes with its weight twice.  Three or more channels:
// the one-at-a-time walk, the channels of one output in the lanes.
//
// V provides, on V::Reg of four int32 lanes:
//   set1, set4, load (four int32, or four int16 widened), add, sub;
//   mullo(a, b)   the low words of a * b (the weights: no wrap, see
//                 linear_interp.h);
//   mul_hi(x, w)  floor(x * w / 2^32) for 0 <= w < 2^31;
//   twice_low / twice_high   lanes (0, 0, 1, 1) / (2, 2, 3, 3);
//   store(int16_t *, acc)    four samples sat16(4 * acc);
//   store(int32_t *, acc)    four samples sat16(acc >> 14) * 2^16.
#ifndef ZU_LINEAR_LANES_H
#define ZU_LINEAR_LANES_H

#include <cstring>

#include "linear_interp.h"

namespace zu {
namespace {

constexpr int kLanes4 = 4;

// N <= 4 samples as lanes (the rest zero), and N samples from the lanes.
template <class V, int N, typename T>
typename V::Reg load_n(const T *p)
{
    if constexpr (N == kLanes4) {
        return V::load(p);
    } else {
        // Lane by lane: a vector load of a copy just written would wait for
        // the narrower stores.
        return V::set4(p[0], N > 1 ? p[1] : 0, N > 2 ? p[2] : 0, 0);
    }
}

template <class V, int N, typename T>
void store_n(T *dst, typename V::Reg acc)
{
    if constexpr (N == kLanes4) {
        V::store(dst, acc);
    } else {
        T part[kLanes4];
        V::store(part, acc);
        std::memcpy(dst, part, sizeof(T) * N);
    }
}

// Channels C0 .. C - 1 of one output frame, four at a time.
template <class V, int C0, int C, typename Prev, typename Sample>
void channel_lanes(const Prev *prev, const Sample *cur, typename V::Reg wc, typename V::Reg wp, Sample *dst)
{
    constexpr int N = C - C0 < kLanes4 ? C - C0 : kLanes4;
    const typename V::Reg acc = V::add(V::mul_hi(load_n<V, N>(cur + C0), wc),
                                       V::mul_hi(load_n<V, N>(prev + C0), wp));
    store_n<V, N>(dst + C0, acc);
    if constexpr (C0 + N < C) {
        channel_lanes<V, C0 + N, C>(prev, cur, wc, wp, dst);
    }
}

template <class V>
struct EmitLanes {
    template <int C, typename Prev, typename Sample>
    static void frame(const Prev *prev, const Sample *cur, int32_t wc_q30, int32_t wp_q30, size_t ch, Sample *dst)
    {
        if constexpr (C < 3) {
            EmitLinearRef::frame<C>(prev, cur, wc_q30, wp_q30, ch, dst);
        } else {
            channel_lanes<V, 0, C>(prev, cur, V::set1(wc_q30), V::set1(wp_q30), dst);
        }
    }
};

template <class V>
struct GroupLanes4 {
    static constexpr int kOutputs = kLanes4;

    template <int C, typename Sample>
    static void emit(const Sample *in, GroupLanes lanes, int32_t out_rate, int32_t inv_q30, Sample *dst)
    {
        static_assert(C == 1 || C == 2);
        using Reg = typename V::Reg;
        const Reg pos = V::load(lanes.p);
        const Reg inv = V::set1(inv_q30);
        const Reg wc = V::mullo(pos, inv);
        const Reg wp = V::mullo(V::sub(V::set1(out_rate), pos), inv);
        const int32_t *k = lanes.k;
        if constexpr (C == 1) {
            const Reg cur = V::set4(in[k[0]], in[k[1]], in[k[2]], in[k[3]]);
            const Reg prev = V::set4(in[k[0] - 1], in[k[1] - 1], in[k[2] - 1], in[k[3] - 1]);
            V::store(dst, V::add(V::mul_hi(cur, wc), V::mul_hi(prev, wp)));
        } else {
            auto two = [&](int j, Reg wc2, Reg wp2, Sample *d) {
                const Sample *a = in + static_cast<size_t>(k[j]) * 2;
                const Sample *b = in + static_cast<size_t>(k[j + 1]) * 2;
                const Reg cur = V::set4(a[0], a[1], b[0], b[1]);
                const Reg prev = V::set4(a[-2], a[-1], b[-2], b[-1]);
                V::store(d, V::add(V::mul_hi(cur, wc2), V::mul_hi(prev, wp2)));
            };
            two(0, V::twice_low(wc), V::twice_low(wp), dst);
            two(2, V::twice_high(wc), V::twice_high(wp), dst + kLanes4);
        }
    }
};

// A set's table: grouped kernels for one and two channels, the channels in
// the lanes for more.
template <class V>
constexpr LinearKernels lanes_kernels()
{
    LinearKernels k = linear_kernels<EmitLanes<V>>();
    k.s16[0] = interpolate_grouped<GroupLanes4<V>, EmitLanes<V>, int16_t, 1>;
    k.s32[0] = interpolate_grouped<GroupLanes4<V>, EmitLanes<V>, int32_t, 1>;
    k.s16[1] = interpolate_grouped<GroupLanes4<V>, EmitLanes<V>, int16_t, 2>;
    k.s32[1] = interpolate_grouped<GroupLanes4<V>, EmitLanes<V>, int32_t, 2>;
    return k;
}

}  // namespace
}  // namespace zu

#endif  // ZU_LINEAR_LANES_H
