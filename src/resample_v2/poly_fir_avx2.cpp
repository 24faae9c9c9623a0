// AVX2 twins of the polyphase loops, bit for bit equal to the reference:
// groups of eight consecutive outputs, one output per 32-bit lane, so that no
// lane sums are folded (poly_groups.h has the layout and the walk).
//
// Each vpmaddwd step m takes taps 2m and 2m + 1 of every lane: the
// coefficients are packed as those pairs, and the samples are staged as
// overlapping pairs, P[i] = (x[i], x[i + 1]) per channel, so that lane j of
// step m reads P[r0 - T - S + j + 2m], one plain unaligned load.
//
// Exact sums.  The Q15 result of the parts A + B + C of a lane is formed
// without the wide sum:
//   (A + B + C + 0x4000) >> 15 = (A >> 15) + (B >> 15) + (C >> 15)
//       + (((A & 0x7FFF) + (B & 0x7FFF) + (C & 0x7FFF) + 0x4000) >> 15),
// and packssdw saturates it to 16 bits.  Outputs the groups cannot take (the
// block's first and last few, the 1:1 configuration's first output after a
// switch, phases off the group grid) go through the SSE2 sums one at a time.
#include <immintrin.h>

#include <cstddef>

#include "poly_fir.h"
#include "poly_fir_sse2.h"
#include "poly_groups.h"
#include "poly_loops.h"

namespace zu {
namespace {

inline __m256i load8(const int32_t *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }

// (A + B + C + 2^(K-1)) >> K per lane for parts A, B, C of an exact sum,
// without the wide sum (see above; K <= 15).
template <int K>
inline __m256i shift_of_parts(__m256i a, __m256i b, __m256i c)
{
    const __m256i low = _mm256_set1_epi32((1 << K) - 1);
    const __m256i lows = _mm256_add_epi32(_mm256_add_epi32(_mm256_and_si256(a, low), _mm256_and_si256(b, low)),
                                          _mm256_and_si256(c, low));
    const __m256i highs = _mm256_add_epi32(_mm256_add_epi32(_mm256_srai_epi32(a, K), _mm256_srai_epi32(b, K)),
                                           _mm256_srai_epi32(c, K));
    return _mm256_add_epi32(highs, _mm256_srai_epi32(_mm256_add_epi32(lows, _mm256_set1_epi32(1 << (K - 1))), K));
}

// Staged samples: overlapping pairs per channel and plane, a chunk of
// frames at a time, in a room lent by the caller or kept by the loop in its
// frame (poly_room.h, poly_groups.h).  A chunk's room also holds the pairs
// that its last groups read beyond it (2T + 7, and the odd steps'
// overread), carried to the front for the next chunk, so the larger the
// room the fewer pairs are carried per pair staged.  A loop's own room
// takes as much as the engine's own process call allows below 2 KB, where
// the loop keeps it in its frame (scripts/stack_usage.py), which is least
// for 16-bit stereo, whose group walk keeps the largest frame; a lent room
// (poly_room.h) is larger, for walks of their own (Lent), measured faster.
template <int CP, bool Lent>
constexpr int32_t kStageBytes = Lent      ? kPolyRoomBytes
                                : CP == 4 ? 1088
                                : CP == 2 ? 864
                                          : 1024;
static_assert(kStageBytes<4, false> <= kPolyRoomBytes && kStageBytes<2, false> <= kPolyRoomBytes &&
              kStageBytes<1, false> <= kPolyRoomBytes);
template <int CP, bool Lent>
constexpr int32_t kPairRoom = kStageBytes<CP, Lent> / (4 * CP);
template <int T, int CP, bool Lent>
constexpr int32_t kChunk = (kPairRoom<CP, Lent> - (2 * T + kLanes + 4)) / 8 * 8;
static_assert(kChunk<kPolyMaxTaps, 4, false> >= 16);

inline void store4(int32_t *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }
inline void store8(int32_t *p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v); }

// The pairs p + 2m .. p + 2m + 7 of step m: an odd step takes them from the
// loads of its neighbours, which per 128-bit half hold the pairs 2 before
// and 2 after (vpalignr), so the unrolled steps cost half the loads.
[[gnu::always_inline]] inline __m256i step_pairs(const int32_t *p, int32_t m)
{
    return m % 2 == 0 ? load8(p + 2 * m) : _mm256_alignr_epi8(load8(p + 2 * m + 2), load8(p + 2 * m - 2), 8);
}

// 16-bit samples: one plane, the pairs (x[i], x[i + 1]).
struct Pairs16 {
    using Sample = int16_t;
    static constexpr int kPlanes = 1;

    // Pairs first .. last - 1, pair i at dst[c][0][i - first] (one split).
    template <int C>
    [[gnu::noinline]] static bool stage(const int16_t *x0, int32_t first, int32_t last,
                                        int32_t *const (&dst)[C][kPlanes], bool)
    {
        int32_t i = first;
        if constexpr (C == 1) {
            for (; i + 16 <= last; i += 16) {
                const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x0 + i));
                const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x0 + i + 1));
                const __m256i lo = _mm256_unpacklo_epi16(a, b);  // pairs 0-3 | 8-11
                const __m256i hi = _mm256_unpackhi_epi16(a, b);  // pairs 4-7 | 12-15
                store8(dst[0][0] + (i - first), _mm256_permute2x128_si256(lo, hi, 0x20));
                store8(dst[0][0] + (i - first) + 8, _mm256_permute2x128_si256(lo, hi, 0x31));
            }
            for (; i + 8 <= last; i += 8) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x0 + i));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x0 + i + 1));
                store4(dst[0][0] + (i - first), _mm_unpacklo_epi16(a, b));
                store4(dst[0][0] + (i - first) + 4, _mm_unpackhi_epi16(a, b));
            }
        } else {
            for (; i + 8 <= last; i += 8) {
                // Word j of a is frame i + j (L low, R high), of b frame
                // i + j + 1: the L pairs are a's low halves under b's, the
                // R pairs a's high halves under b's.
                const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x0 + 2 * i));
                const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x0 + 2 * i + 2));
                store8(dst[0][0] + (i - first), _mm256_blend_epi16(a, _mm256_slli_epi32(b, 16), 0xAA));
                store8(dst[1][0] + (i - first), _mm256_blend_epi16(_mm256_srli_epi32(a, 16), b, 0xAA));
            }
            for (; i + 4 <= last; i += 4) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x0 + 2 * i));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x0 + 2 * i + 2));
                store4(dst[0][0] + (i - first), _mm_blend_epi16(a, _mm_slli_epi32(b, 16), 0xAA));
                store4(dst[1][0] + (i - first), _mm_blend_epi16(_mm_srli_epi32(a, 16), b, 0xAA));
            }
        }
        for (; i < last; ++i) {
            for (int c = 0; c < C; ++c) {
                const uint32_t lo = static_cast<uint16_t>(x0[i * C + c]);
                const uint32_t hi = static_cast<uint16_t>(x0[(i + 1) * C + c]);
                dst[c][0][i - first] = static_cast<int32_t>(lo | (hi << 16));
            }
        }
        return true;
    }

    // The steps [from, to) of the lane sets of every channel, a channel at
    // a time, the coefficients as memory operands (measured faster than a
    // step at a time for both channels).  One split of the samples only.
    // Stereo takes the odd steps' pairs from their neighbours' loads; mono
    // measured slower so (it is not bound by its loads).
    template <bool Rounded, int C>
    [[gnu::always_inline]] static void steps(__m256i (&acc)[C], const int32_t *const (&p)[C][kPlanes],
                                             const __m256i *cv, int32_t from, int32_t to)
    {
        for (int ch = 0; ch < C; ++ch) {
            const int32_t *q = p[ch][0];
#pragma GCC unroll 24
            for (int32_t m = from; m < to; ++m) {
                const __m256i x = C == 1 ? load8(q + 2 * m) : step_pairs(q, m);
                acc[ch] = _mm256_add_epi32(acc[ch], _mm256_madd_epi16(x, cv[m]));
            }
        }
    }
};

// 32-bit words x = xh * 2^16 + xl: plane 0 the pairs of the upper halves,
// plane 1 those of the lower halves, so that floor(x * c / 2^16) is one
// vpmaddwd for xh * c and one vpmulhw for floor(xl * c / 2^16).  A chunk is
// staged in one of two splits:
//   rounded: xh = (x + 2^15) >> 16, xl the signed lower half, so
//            floor(xl * c / 2^16) is vpmulhw itself; xh fits 16 bits
//            unless x >= 2^31 - 2^15;
//   plain:   xh = x >> 16, xl the unsigned lower half, vpmulhw corrected by
//            c where the half's top bit is set (as in the SSE2 sums);
// the rounded one for stereo wherever no word of the chunk is that large
// (mono measured no faster with it: its groups are bound by the walk).
struct PairsWide {
    using Sample = int32_t;
    static constexpr int kPlanes = 2;
    static constexpr int32_t kRoundedBelow = INT32_MAX - 0x7FFF;  // 2^31 - 2^15

    // Stages pairs first .. last - 1; whether in the rounded split (tried
    // first for stereo if `rounded`, staged again plainly if a word is too
    // large).
    template <int C>
    [[gnu::noinline]] static bool stage(const int32_t *x0, int32_t first, int32_t last,
                                        int32_t *const (&dst)[C][kPlanes], bool rounded)
    {
        if (C == 2 && rounded && split<C>(x0, first, last, dst, 0x8000)) {
            return true;
        }
        split<C>(x0, first, last, dst, 0);
        return false;
    }

    // The pairs of x + bias's upper halves and x's lower halves; whether
    // every word they take is below kRoundedBelow.
    template <int C>
    static bool split(const int32_t *x0, int32_t first, int32_t last, int32_t *const (&dst)[C][kPlanes],
                      int32_t bias)
    {
        int32_t *hi_out[C];
        int32_t *lo_out[C];
        for (int c = 0; c < C; ++c) {
            hi_out[c] = dst[c][0] - first;
            lo_out[c] = dst[c][1] - first;
        }
        const __m256i vbias = _mm256_set1_epi32(bias);
        __m256i vtop = _mm256_set1_epi32(INT32_MIN);
        int32_t i = first;
        constexpr int kStep = 8 / C;
        for (; i + kStep <= last; i += kStep) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x0 + i * C));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x0 + (i + 1) * C));
            vtop = _mm256_max_epi32(vtop, _mm256_max_epi32(a, b));
            __m256i hi = _mm256_blend_epi16(_mm256_srli_epi32(_mm256_add_epi32(a, vbias), 16),
                                            _mm256_add_epi32(b, vbias), 0xAA);
            __m256i lo = _mm256_blend_epi16(a, _mm256_slli_epi32(b, 16), 0xAA);
            if constexpr (C == 1) {
                store8(hi_out[0] + i, hi);
                store8(lo_out[0] + i, lo);
            } else {
                const __m256i apart = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
                hi = _mm256_permutevar8x32_epi32(hi, apart);
                lo = _mm256_permutevar8x32_epi32(lo, apart);
                store4(hi_out[0] + i, _mm256_castsi256_si128(hi));
                store4(hi_out[1] + i, _mm256_extracti128_si256(hi, 1));
                store4(lo_out[0] + i, _mm256_castsi256_si128(lo));
                store4(lo_out[1] + i, _mm256_extracti128_si256(lo, 1));
            }
        }
        // Whether a word is too large for the rounded split.
        bool large = _mm256_movemask_epi8(_mm256_cmpgt_epi32(vtop, _mm256_set1_epi32(kRoundedBelow - 1))) != 0;
        for (; i < last; ++i) {
            for (int c = 0; c < C; ++c) {
                const int32_t a = x0[i * C + c];
                const int32_t b = x0[(i + 1) * C + c];
                large = large || a >= kRoundedBelow || b >= kRoundedBelow;
                const auto ar = static_cast<uint32_t>(a) + static_cast<uint32_t>(bias);
                const auto br = static_cast<uint32_t>(b) + static_cast<uint32_t>(bias);
                hi_out[c][i] = static_cast<int32_t>((ar >> 16) | (br & 0xFFFF0000u));
                lo_out[c][i] = static_cast<int32_t>((static_cast<uint32_t>(a) & 0xFFFFu) |
                                                    (static_cast<uint32_t>(b) << 16));
            }
        }
        return !large;
    }

    // A step at a time for every channel, its coefficients loaded once.  In
    // the rounded split the low products of two steps are added in 16 bits
    // before they are widened: each is floor(xl * c / 2^16) with |xl| <=
    // 2^15 and |c| < 2^15 (no table coefficient is -2^15), so within
    // [-2^14, 2^14 - 1], and two of them fit; one widening vpmaddwd serves
    // both steps.
    template <bool Rounded, int C>
    [[gnu::always_inline]] static void steps(__m256i (&acc)[C], const int32_t *const (&p)[C][kPlanes],
                                             const __m256i *cv, int32_t from, int32_t to)
    {
        const __m256i ones = _mm256_set1_epi16(1);
        const auto low = [&](int ch, int32_t m, __m256i c) {
            const __m256i xl = C == 1 ? load8(p[ch][1] + 2 * m) : step_pairs(p[ch][1], m);
            __m256i lo = _mm256_mulhi_epi16(xl, c);
            if constexpr (!Rounded) {
                lo = _mm256_add_epi16(lo, _mm256_and_si256(c, _mm256_srai_epi16(xl, 15)));
            }
            return lo;
        };
        const auto high = [&](int ch, int32_t m, __m256i c) {
            const __m256i xh = C == 1 ? load8(p[ch][0] + 2 * m) : step_pairs(p[ch][0], m);
            acc[ch] = _mm256_add_epi32(acc[ch], _mm256_madd_epi16(xh, c));
        };
        int32_t m = from;
        if constexpr (Rounded) {
#pragma GCC unroll 12
            for (; m + 2 <= to; m += 2) {
                const __m256i c0 = cv[m];
                const __m256i c1 = cv[m + 1];
                for (int ch = 0; ch < C; ++ch) {
                    const __m256i lo = _mm256_add_epi16(low(ch, m, c0), low(ch, m + 1, c1));
                    high(ch, m, c0);
                    high(ch, m + 1, c1);
                    acc[ch] = _mm256_add_epi32(acc[ch], _mm256_madd_epi16(lo, ones));
                }
            }
        }
#pragma GCC unroll 24
        for (; m < to; ++m) {
            const __m256i c = cv[m];
            for (int ch = 0; ch < C; ++ch) {
                const __m256i lo = low(ch, m, c);
                high(ch, m, c);
                acc[ch] = _mm256_add_epi32(acc[ch], _mm256_madd_epi16(lo, ones));
            }
        }
    }
};

// Output forms of eight lanes: the reference's rounding and saturation on
// the parts of each exact sum, stored in stream order.
struct Group16 {
    using Pairs = Pairs16;
    using Out = int16_t;
    static __m256i emit(__m256i a, __m256i b, __m256i c) { return shift_of_parts<15>(a, b, c); }
    static void store(int16_t *out, __m256i v)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
                         _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
    }
    static void store2(int16_t *out, __m256i l, __m256i r)
    {
        // Per half: L0..L3 R0..R3 as 16-bit, then interleaved.
        const __m256i order = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2,
                                               3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out),
                            _mm256_shuffle_epi8(_mm256_packs_epi32(l, r), order));
    }
};

inline void store_wide2(int32_t *out, __m256i l, __m256i r)
{
    const __m256i lo = _mm256_unpacklo_epi32(l, r);  // frames 0, 1 | 4, 5
    const __m256i hi = _mm256_unpackhi_epi32(l, r);  // frames 2, 3 | 6, 7
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 8), _mm256_permute2x128_si256(lo, hi, 0x31));
}

// EmitMonoWide<N>: the N-bit result in the low bits (sign-extended for 16),
// a result below the range the full 32-bit minimum.
template <int N>
struct GroupMonoWide {
    using Pairs = PairsWide;
    using Out = int32_t;
    static __m256i emit(__m256i a, __m256i b, __m256i c)
    {
        const __m256i v = shift_of_parts<31 - N>(a, b, c);
        const __m256i lo = _mm256_set1_epi32(-(1 << (N - 1)));
        const __m256i hi = _mm256_set1_epi32((1 << (N - 1)) - 1);
        if constexpr (N == 16) {
            return _mm256_max_epi32(_mm256_min_epi32(v, hi), lo);
        } else {
            const __m256i in = _mm256_and_si256(_mm256_min_epi32(v, hi), _mm256_set1_epi32((1 << N) - 1));
            return _mm256_blendv_epi8(in, lo, _mm256_cmpgt_epi32(lo, v));
        }
    }
    static void store(int32_t *out, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), v); }
    static void store2(int32_t *out, __m256i l, __m256i r) { store_wide2(out, l, r); }
};

// EmitStereoWide: a 24-bit result in the top 24 bits.
struct GroupStereoWide {
    using Pairs = PairsWide;
    using Out = int32_t;
    static __m256i emit(__m256i a, __m256i b, __m256i c)
    {
        const __m256i v = shift_of_parts<7>(a, b, c);
        const __m256i sat = _mm256_max_epi32(_mm256_min_epi32(v, _mm256_set1_epi32((1 << 23) - 1)),
                                             _mm256_set1_epi32(-(1 << 23)));
        return _mm256_slli_epi32(sat, 8);
    }
    static void store(int32_t *out, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), v); }
    static void store2(int32_t *out, __m256i l, __m256i r) { store_wide2(out, l, r); }
};

// The AVX2 kernel of poly_groups.h over a sample form (Pairs), an output
// form (Group) and the SSE2 sums for single outputs.
template <class Group, class DotT, class EmitT>
struct Avx2Kernel {
    using Dot = DotT;
    using Emit = EmitT;
    using Pairs = typename Group::Pairs;
    static constexpr int P = Pairs::kPlanes;

    // The pairs, staged in chunks in the room: pair i at room[c][p][i -
    // from].  The room is the walk's argument, not the stage's member, so
    // that its address stays in a register across the restaging calls.
    template <int T, int C, bool Lent>
    using Room = int32_t[C][P][kPairRoom<C * P, Lent>];
    // The words of a loop's own room.
    template <int T, int C>
    static constexpr int32_t kRoomWords = sizeof(Room<T, C, false>) / sizeof(int32_t);

    template <int T, int C, bool Lent>
    struct Stage {
        int32_t from = 0;
        int32_t to = INT32_MIN;  // pairs from .. to - 1
        bool rounded = true;     // the split they are staged in (PairsWide)
    };

    // The emitted sums of every channel's lanes, in the layout's parts.
    template <bool Rounded, int C, int M, bool Halves>
    [[gnu::always_inline]] static void parts(const int32_t *const (&p)[C][P], const __m256i *cv,
                                             const PolyLayout &lay, __m256i (&v)[C])
    {
        __m256i a[C], b[C], d[C];
        for (int c = 0; c < C; ++c) {
            a[c] = b[c] = d[c] = _mm256_setzero_si256();
        }
        if constexpr (Halves) {
            Pairs::template steps<Rounded, C>(a, p, cv, 0, M / 2);
            Pairs::template steps<Rounded, C>(b, p, cv, M / 2, M);
        } else {
            Pairs::template steps<Rounded, C>(a, p, cv, 0, lay.split1);
            Pairs::template steps<Rounded, C>(b, p, cv, lay.split1, lay.split2);
            Pairs::template steps<Rounded, C>(d, p, cv, lay.split2, M);
        }
        for (int c = 0; c < C; ++c) {
            v[c] = Group::emit(a[c], b[c], d[c]);
        }
    }

    // Moves n pairs to the front of their room, eight at a time forward
    // (the source lies behind the destination).
    static void carry(int32_t *dst, const int32_t *src, int32_t n)
    {
        int32_t i = 0;
        for (; i + 8 <= n; i += 8) {
            store8(dst + i, load8(src + i));
        }
        for (; i < n; ++i) {
            dst[i] = src[i];
        }
    }

    // Stages the pairs that the groups from `first` on read, a chunk ahead:
    // the pairs already staged move to the front, the rest are staged
    // behind them in the same split (all again plainly if the new ones need
    // it), so that a small chunk stages each pair about once.
    template <int T, int C, bool Lent>
    [[gnu::noinline]] static void restage(Stage<T, C, Lent> &s, Room<T, C, Lent> &room,
                                          const typename Dot::Sample *x0, int32_t frames, int32_t first,
                                          int32_t need)
    {
        constexpr int32_t kAhead = kChunk<T, C * P, Lent> + 2 * T + kLanes;
        const int32_t kept = first >= s.from && first < s.to ? s.to - first : 0;
        int32_t to = first + kAhead < frames - 1 ? first + kAhead : frames - 1;
        // New pairs in whole vectors of the staging loops where the group's
        // reach allows: a scalar tail costs as much as the vectors.
        const int32_t whole = first + kept + (to - first - kept) / 8 * 8;
        to = whole >= need ? whole : to;
        int32_t *planes[C][P];
        int32_t *behind[C][P];
        for (int c = 0; c < C; ++c) {
            for (int k = 0; k < P; ++k) {
                planes[c][k] = room[c][k];
                behind[c][k] = room[c][k] + kept;
                if (kept > 0) {
                    carry(room[c][k], room[c][k] + (first - s.from), kept);
                }
            }
        }
        if (kept == 0) {
            s.rounded = Pairs::template stage<C>(x0, first, to, planes, true);
        } else if (!Pairs::template stage<C>(x0, first + kept, to, behind, s.rounded) && s.rounded) {
            s.rounded = Pairs::template stage<C>(x0, first, to, planes, false);
        }
        s.from = first;
        s.to = to;
    }

    template <int T, int C, int M, bool Halves, bool Lent>
    static void group(Stage<T, C, Lent> &s, int32_t *words, const typename Dot::Sample *x0, int32_t frames,
                      int32_t first, const int16_t *coef, const PolyLayout &lay, typename Emit::Out *out)
    {
        Room<T, C, Lent> &room = *reinterpret_cast<Room<T, C, Lent> *>(words);
        int32_t *planes[C][P];
        for (int c = 0; c < C; ++c) {
            for (int k = 0; k < P; ++k) {
                planes[c][k] = room[c][k];
            }
        }
        // The group reads pairs first .. r + T + 6, r = first + T + S.
        const int32_t need = first + 2 * T + lay.shift + kLanes - 1;
        if (need > s.to) {
            restage(s, room, x0, frames, first, need);
        }
        const auto *cv = reinterpret_cast<const __m256i *>(coef);
        const int32_t *p[C][P];
        for (int c = 0; c < C; ++c) {
            for (int k = 0; k < P; ++k) {
                p[c][k] = planes[c][k] + (first - s.from);
            }
        }
        if constexpr (P == 1) {
            sums<true, C, M, Halves>(p, cv, lay, out);
        } else if constexpr (C == 1) {
            sums<false, C, M, Halves>(p, cv, lay, out);
        } else if (s.rounded) {
            sums_apart<true, C, M, Halves>(p, cv, lay, out);
        } else {
            sums_apart<false, C, M, Halves>(p, cv, lay, out);
        }
    }

    // The group's outputs, stored.
    template <bool Rounded, int C, int M, bool Halves>
    [[gnu::always_inline]] static void sums(const int32_t *const (&p)[C][P], const __m256i *cv,
                                            const PolyLayout &lay, typename Emit::Out *out)
    {
        __m256i v[C];
        parts<Rounded, C, M, Halves>(p, cv, lay, v);
        if constexpr (C == 1) {
            Group::store(out, v[0]);
        } else {
            Group::store2(out, v[0], v[1]);
        }
    }

    // The same out of line, for a choice between two splits: inlined side by
    // side, the loads common to both are hoisted above the choice and spill.
    template <bool Rounded, int C, int M, bool Halves>
    [[gnu::noinline]] static void sums_apart(const int32_t *const (&p)[C][P], const __m256i *cv,
                                             const PolyLayout &lay, typename Emit::Out *out)
    {
        sums<Rounded, C, M, Halves>(p, cv, lay, out);
    }
};

template <class Group, class Dot, class Emit, int T, int C, bool Lent>
constexpr auto kLoop = loop_groups<Avx2Kernel<Group, Dot, Emit>, T, C, Lent>;

template <int N, int T, bool Lent>
constexpr PolyLoopWide kMonoWide = kLoop<GroupMonoWide<N>, DotWide, EmitMonoWide<N>, T, 1, Lent>;

// The loops that stage in a room of their own or in a lent one.
template <bool Lent>
constexpr PolyLoops kLoops = {
    {kLoop<Group16, Dot16, EmitQ15, 8, 1, Lent>, kLoop<Group16, Dot16, EmitQ15, 16, 1, Lent>},
    {kLoop<Group16, Dot16, EmitQ15, 8, 2, Lent>, kLoop<Group16, Dot16, EmitQ15, 16, 2, Lent>},
    {
        {kMonoWide<16, 8, Lent>, kMonoWide<16, 16, Lent>},
        {kMonoWide<18, 8, Lent>, kMonoWide<18, 16, Lent>},
        {kMonoWide<20, 8, Lent>, kMonoWide<20, 16, Lent>},
        {kMonoWide<24, 8, Lent>, kMonoWide<24, 16, Lent>},
    },
    {kLoop<GroupStereoWide, DotWide, EmitStereoWide, 8, 2, Lent>,
     kLoop<GroupStereoWide, DotWide, EmitStereoWide, 16, 2, Lent>},
};

}  // namespace

const PolyLoops kPolyLoopsAvx2 = kLoops<false>;
const PolyLoops kPolyLoopsAvx2Lent = kLoops<true>;

}  // namespace zu
