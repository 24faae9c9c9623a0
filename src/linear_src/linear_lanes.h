// The linear engine's kernels on four 32-bit lanes, written once over the
// vector operations of a set (V: linear_interp_sse2.cpp and
// linear_interp_neon.cpp define them), bit for bit the reference's.
//
// One and two channels: groups of four outputs from the group walk
// (linear_interp.h), the outputs in the lanes; both channels of a stereo
// output in adjacent lanes with its weight twice.  Three or more channels:
// the one-at-a-time walk, the channels of one output in the lanes (measured
// on AVX2 faster there than the group walk).
//
// V provides, on V::Reg of four int32 lanes:
//   set1, set4, load (four int32, or four int16 widened), add, sub;
//   load2x2(a, b)  64 bits from a, then 64 from b;
//   unzip(x, y, even, odd)  lanes 0, 2 of x then of y, and lanes 1, 3;
//   lo64(x, y) / hi64(x, y)  the low / high halves of x and y;
//   low16 / high16  the lower / upper 16 bits of each lane, signed;
//   widen_lo16 / widen_hi16  16-bit samples 0-3 / 4-7 as four lanes;
//   at_least(x, v)  all ones in lanes where x >= v, and_, store_words;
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

// Two adjacent 16-bit samples as one word (the earlier in the low half).
inline int32_t dword(const int16_t *p)
{
    int32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// N <= 4 samples as lanes (the rest zero), and N samples from the lanes
// (N < 4: three channels only).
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

// Channels C0 .. C - 1 of one output frame, four at a time; from four
// channels on, the last four end at channel C - 1 and overlap the ones
// before (the overlapped samples come out the same), so that every load and
// store is whole.
template <class V, int C0, int C, typename Prev, typename Sample>
void channel_lanes(const Prev *prev, const Sample *cur, typename V::Reg wc, typename V::Reg wp, Sample *dst)
{
    constexpr int N = C < kLanes4 ? C : kLanes4;
    constexpr int S = C0 + N <= C ? C0 : C - kLanes4;
    const typename V::Reg acc = V::add(V::mul_hi(load_n<V, N>(cur + S), wc),
                                       V::mul_hi(load_n<V, N>(prev + S), wp));
    store_n<V, N>(dst + S, acc);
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

    // The group's frames and positions in the lanes (a compiler left to
    // vectorize a loop over them at -O3 built the vectors element by
    // element).
    static bool place(const GroupSteps<kLanes4> &g, int32_t k, int32_t pos, int32_t out_rate, int32_t n,
                      int32_t *ks, int32_t *ps)
    {
        using Reg = typename V::Reg;
        const Reg p = V::add(V::set1(pos), V::load(g.r));
        const Reg over = V::at_least(p, out_rate);  // all ones where p >= out
        const Reg kv = V::sub(V::add(V::set1(k), V::load(g.q)), over);
        V::store_words(ks, kv);
        V::store_words(ps, V::sub(p, V::and_(over, V::set1(out_rate))));
        return ks[kLanes4 - 1] < n;
    }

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
        // Frames k - 1 and k of an output lie side by side: each output's
        // pair is one read, split into prev and cur in the registers.
        auto pair = [&](int j) { return in + (static_cast<size_t>(k[j]) - 1) * C; };
        Reg prev[2], cur[2];  // mono: [0] only
        if constexpr (C == 1 && sizeof(Sample) == 2) {
            const Reg pairs = V::set4(dword(pair(0)), dword(pair(1)), dword(pair(2)), dword(pair(3)));
            prev[0] = V::low16(pairs);
            cur[0] = V::high16(pairs);
        } else if constexpr (C == 1) {
            V::unzip(V::load2x2(pair(0), pair(1)), V::load2x2(pair(2), pair(3)), prev[0], cur[0]);
        } else if constexpr (sizeof(Sample) == 2) {
            Reg frames_prev, frames_cur;  // one stereo frame per lane
            V::unzip(V::load2x2(pair(0), pair(1)), V::load2x2(pair(2), pair(3)), frames_prev, frames_cur);
            prev[0] = V::widen_lo16(frames_prev);
            prev[1] = V::widen_hi16(frames_prev);
            cur[0] = V::widen_lo16(frames_cur);
            cur[1] = V::widen_hi16(frames_cur);
        } else {
            for (int h = 0; h < 2; ++h) {
                const Reg a = V::load(pair(2 * h));
                const Reg b = V::load(pair(2 * h + 1));
                prev[h] = V::lo64(a, b);
                cur[h] = V::hi64(a, b);
            }
        }
        if constexpr (C == 1) {
            V::store(dst, V::add(V::mul_hi(cur[0], wc), V::mul_hi(prev[0], wp)));
        } else {
            V::store(dst, V::add(V::mul_hi(cur[0], V::twice_low(wc)), V::mul_hi(prev[0], V::twice_low(wp))));
            V::store(dst + kLanes4,
                     V::add(V::mul_hi(cur[1], V::twice_high(wc)), V::mul_hi(prev[1], V::twice_high(wp))));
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
