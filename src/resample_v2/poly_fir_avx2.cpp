// AVX2 twins of the polyphase loops, bit for bit equal to the reference:
// eight consecutive outputs per step, one output per 32-bit lane, so that no
// lane sums are folded.
//
// Layout.  The phase walk of a table is a cycle of U phases; a group is eight
// consecutive outputs of it, and its coefficients are laid out once per table
// (static storage, built on first use, see layouts()) so that vpmaddwd meets
// them directly.  The samples are staged as overlapping pairs, P[i] =
// (x[i], x[i + 1]) per channel, so that lane j of step m reads P[r0 - T - S +
// j + 2m], one plain unaligned load for all eight lanes: r0 is the read
// position of the group's first output, output j reads from r0 + d_j (d_j <=
// j: the engine only upsamples), and lane j's window is its taps shifted by
// s_j = j - d_j <= S and padded with zeros, M = ceil((2T + S) / 2) steps.
//
// Exact sums.  The 16-tap tables can take a two-wing sum past 2^31.  Each
// lane sums its steps in up to three parts (runs of steps) whose
// coefficients the layout checks to keep each part inside int32 for every
// 16-bit input, so each part is exact (lane sums wrap, the final value
// fits).  The Q15 result of A + B + C is then formed without the wide sum:
//   (A + B + C + 0x4000) >> 15 = (A >> 15) + (B >> 15) + (C >> 15)
//       + (((A & 0x7FFF) + (B & 0x7FFF) + (C & 0x7FFF) + 0x4000) >> 15),
// and packssdw saturates it to 16 bits.  Outputs the groups cannot take (the
// block's first and last few, the 1:1 configuration's first output after a
// switch, phases off the group grid) go through the SSE2 sums one at a time.
#include <immintrin.h>

#include <atomic>
#include <cstddef>

#include "poly_fir.h"
#include "poly_fir_sse2.h"
#include "poly_loops.h"
#include "poly_object.h"

namespace zu {
namespace {

constexpr int kLanes = 8;
constexpr int kMaxShift = kLanes - 1;  // S <= 7
constexpr int kMaxCycle = kPolyMaxPhases;
constexpr int kMaxSteps = kPolyMaxTaps + 4;  // M <= T + 4

// The coefficient layout of one (coefficient table, phase-step table, taps).
struct Layout {
    const int16_t *tab;
    const uint32_t *steps;
    int32_t taps;
    int32_t cycle;     // U
    int32_t rows;      // phases 0 .. rows - 1 cover the cycle
    int32_t stride;    // a group starts at every cycle position (1) or every eighth (8)
    int32_t groups;    // G
    int32_t shift;     // S
    int32_t m_steps;   // M
    int32_t split1;    // parts: steps [0, split1), [split1, split2), [split2, M)
    int32_t split2;
    const uint16_t *pos_of;    // cycle position of a phase, UINT16_MAX off the cycle
    const uint16_t *phase_at;  // phase at a cycle position
    const uint16_t *right_of;  // right-wing row of a phase
    const uint8_t *advance;    // read-position advance over a group
    const __m256i *coef;       // G blocks of M vectors
};

// Static storage for the layouts: the tables of every configuration need
// about 300 KB; a layout that does not fit is not built and its outputs go
// one at a time.
constexpr size_t kArenaBytes = size_t{512} * 1024;
alignas(32) unsigned char g_arena[kArenaBytes];
constinit std::atomic<size_t> g_arena_used{0};

void *arena_take(size_t bytes)
{
    bytes = (bytes + 31) & ~size_t{31};
    const size_t at = g_arena_used.fetch_add(bytes, std::memory_order_relaxed);
    if (at + bytes > kArenaBytes) {
        return nullptr;
    }
    return g_arena + at;
}

// Whether a lane sum over these coefficients is exact in int32 for every
// input: no term exceeds 32768 * |c| in magnitude, 16-bit x * c and wide
// floor(x * c / 2^16) alike, so |sum| <= 32768 * (P + N), P and N the
// magnitudes of the positive and negative coefficients.
struct Extent {
    int64_t pos = 0;
    int64_t neg = 0;
    void add(int32_t pair)
    {
        for (int e = 0; e < 2; ++e) {
            const int32_t c = static_cast<int16_t>(static_cast<uint32_t>(pair) >> (16 * e));
            (c > 0 ? pos : neg) += c > 0 ? c : -c;
        }
    }
    bool fits() const
    {
        return 32768 * (pos + neg) <= INT32_MAX;
    }
};

// Builds the layout into `lay`; false if the table does not fit the scheme
// (then every output goes one at a time, still exact).
bool build(Layout &lay, const int16_t *tab, const uint32_t *steps, int32_t T)
{
    uint16_t phase_at[kMaxCycle + kLanes];
    uint8_t adv[kMaxCycle];
    uint16_t right_of[kMaxCycle];
    int32_t U = 0;
    uint32_t phase = 0;
    do {
        if (U == kMaxCycle) {
            return false;
        }
        phase_at[U] = static_cast<uint16_t>(phase);
        const uint32_t w = steps[phase];
        adv[U] = static_cast<uint8_t>((w & 0xFFu) >> 1);
        const uint32_t next = w >> 20;
        if (next >= static_cast<uint32_t>(kMaxCycle)) {
            return false;
        }
        right_of[next] = static_cast<uint16_t>((w >> 8) & 0xFFFu);
        phase = next;
        ++U;
    } while (phase != 0);
    const int32_t stride = U <= 64 ? 1 : kLanes;
    const int32_t G = stride == 1 ? U : U / kLanes;
    if (G == 0) {
        return false;
    }
    // d_j of each group, the shift S and the steps M.
    int32_t S = 0;
    for (int32_t g = 0; g < G; ++g) {
        int32_t d = 0;
        for (int32_t j = 0; j < kLanes; ++j) {
            const int32_t s = j - d;
            if (s < 0 || s > kMaxShift) {
                return false;
            }
            S = s > S ? s : S;
            d += adv[(g * stride + j) % U];
        }
    }
    const int32_t M = (2 * T + S + 1) / 2;
    // The phases of the cycle need not be rows 0 .. U - 1 (the 1:1 table).
    int32_t rows = 0;
    for (int32_t c = 0; c < U; ++c) {
        rows = phase_at[c] + 1 > rows ? phase_at[c] + 1 : rows;
    }
    const size_t coef_bytes = static_cast<size_t>(G) * M * sizeof(__m256i);
    auto *coef = static_cast<__m256i *>(arena_take(coef_bytes));
    auto *tabs = static_cast<uint16_t *>(arena_take(sizeof(uint16_t) * static_cast<size_t>(U + 2 * rows)));
    auto *advance = static_cast<uint8_t *>(arena_take(static_cast<size_t>(G)));
    if (coef == nullptr || tabs == nullptr || advance == nullptr) {
        return false;
    }
    uint16_t *phase_at_out = tabs;
    uint16_t *pos_of = tabs + U;
    uint16_t *right_out = tabs + U + rows;
    for (int32_t p = 0; p < rows; ++p) {
        pos_of[p] = UINT16_MAX;  // not on the cycle
    }
    for (int32_t c = 0; c < U; ++c) {
        pos_of[phase_at[c]] = static_cast<uint16_t>(c);
        phase_at_out[c] = phase_at[c];
        right_out[phase_at[c]] = right_of[phase_at[c]];
    }
    // Coefficients of lane j, step m: the pair of window taps i = s_j - S + 2m
    // and i + 1, window w[i] = L[T - 1 - i] (i < T), R[i - T] (i >= T).
    // Splits [0, m1), [m1, m2), [m2, M) that keep every part of every lane
    // exact.  Lanes whose windows are shifted put the wing boundary at
    // different steps, so the middle part takes the steps around it.
    static_assert(kMaxSteps <= 24);
    bool split_ok[kMaxSteps + 1][kMaxSteps + 1];
    for (int32_t m1 = 0; m1 <= M; ++m1) {
        for (int32_t m2 = 0; m2 <= M; ++m2) {
            split_ok[m1][m2] = 0 < m1 && m1 <= m2 && m2 < M;
        }
    }
    for (int32_t g = 0; g < G; ++g) {
        int32_t lanes[kLanes][kMaxSteps] = {};
        int32_t d = 0;
        for (int32_t j = 0; j < kLanes; ++j) {
            const int32_t c = (g * stride + j) % U;
            const int16_t *L = tab + phase_at[c] * T;
            const int16_t *R = tab + right_of[phase_at[c]] * T;
            const int32_t s = j - d;
            for (int32_t m = 0; m < M; ++m) {
                int32_t pair = 0;
                for (int32_t e = 0; e < 2; ++e) {
                    const int32_t i = s - S + 2 * m + e;
                    const int32_t v = i < 0 || i >= 2 * T ? 0 : i < T ? L[T - 1 - i] : R[i - T];
                    pair |= static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(v)) << (16 * e));
                }
                lanes[j][m] = pair;
            }
            for (int32_t m1 = 1; m1 < M; ++m1) {
                for (int32_t m2 = m1; m2 < M; ++m2) {
                    Extent a, b, c3;
                    for (int32_t m = 0; m < M; ++m) {
                        (m < m1 ? a : m < m2 ? b : c3).add(lanes[j][m]);
                    }
                    split_ok[m1][m2] = split_ok[m1][m2] && a.fits() && b.fits() && c3.fits();
                }
            }
            d += adv[c];
        }
        advance[g] = static_cast<uint8_t>(d);
        for (int32_t m = 0; m < M; ++m) {
            coef[g * M + m] = _mm256_setr_epi32(lanes[0][m], lanes[1][m], lanes[2][m], lanes[3][m], lanes[4][m],
                                                lanes[5][m], lanes[6][m], lanes[7][m]);
        }
    }
    // Two parts where they do (m1 == m2), the first such from the middle out.
    int32_t split1 = 0;
    int32_t split2 = 0;
    for (int32_t m1 = 1; m1 < M && split1 == 0; ++m1) {
        const int32_t m = m1 % 2 == 0 ? M / 2 - m1 / 2 : M / 2 + m1 / 2;
        if (m > 0 && m < M && split_ok[m][m]) {
            split1 = split2 = m;
        }
    }
    for (int32_t m1 = 1; m1 < M && split1 == 0; ++m1) {
        for (int32_t m2 = m1 + 1; m2 < M && split1 == 0; ++m2) {
            if (split_ok[m1][m2]) {
                split1 = m1;
                split2 = m2;
            }
        }
    }
    if (split1 == 0) {
        return false;
    }
    lay = Layout{tab, steps, T, U, rows, stride, G, S, M, split1, split2, pos_of, phase_at_out, right_out, advance, coef};
    return true;
}

// Layout slots: 0 free, 1 being built, 2 ready, 3 refused.
struct Slot {
    std::atomic<int32_t> state;
    Layout lay;
};
constexpr int kSlots = 48;
constinit Slot g_slots[kSlots] = {};

// The layout of the object's tables, or nullptr while one is being built (by
// this call, then it is ready for the next) or if it cannot be built.
const Layout *layout_of(const RES_ResamplerState *st)
{
    bool building = false;
    int free_slot = -1;
    for (int i = 0; i < kSlots; ++i) {
        const int32_t s = g_slots[i].state.load(std::memory_order_acquire);
        if (s >= 2) {
            const Layout &l = g_slots[i].lay;
            if (l.tab == st->ps16CoefTab && l.steps == st->pu32PhaseTab && l.taps == st->s32Taps) {
                return s == 2 ? &l : nullptr;
            }
        } else if (s == 1) {
            building = true;
        } else if (free_slot < 0) {
            free_slot = i;
        }
    }
    if (building || free_slot < 0) {
        return nullptr;
    }
    int32_t expected = 0;
    Slot &slot = g_slots[free_slot];
    if (!slot.state.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
        return nullptr;
    }
    const bool ok = build(slot.lay, st->ps16CoefTab, st->pu32PhaseTab, st->s32Taps);
    if (!ok) {
        slot.lay.tab = st->ps16CoefTab;
        slot.lay.steps = st->pu32PhaseTab;
        slot.lay.taps = st->s32Taps;
    }
    slot.state.store(ok ? 2 : 3, std::memory_order_release);
    return nullptr;
}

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

// Staged samples: overlapping pairs per channel and plane, kChunk groups'
// worth of frames at a time.
constexpr int32_t kChunk = 512;
constexpr int32_t kPairRoom = kChunk + 2 * kPolyMaxTaps + kLanes;

inline void store4(int32_t *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }

// 16-bit samples: one plane, the pairs (x[i], x[i + 1]).
struct Pairs16 {
    using Sample = int16_t;
    static constexpr int kPlanes = 1;

    template <int C>
    static void stage(const int16_t *x0, int32_t first, int32_t last, int32_t *const (&dst)[C][kPlanes])
    {
        int32_t i = first;
        if constexpr (C == 1) {
            for (; i + 8 <= last; i += 8) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x0 + i));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x0 + i + 1));
                store4(dst[0][0] + i, _mm_unpacklo_epi16(a, b));
                store4(dst[0][0] + i + 4, _mm_unpackhi_epi16(a, b));
            }
        } else {
            for (; i + 4 <= last; i += 4) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x0 + 2 * i));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x0 + 2 * i + 2));
                // L R pairs of frames i, i + 1, then i + 2, i + 3; then the channels apart.
                const __m128i lo = _mm_shuffle_epi32(_mm_unpacklo_epi16(a, b), _MM_SHUFFLE(3, 1, 2, 0));
                const __m128i hi = _mm_shuffle_epi32(_mm_unpackhi_epi16(a, b), _MM_SHUFFLE(3, 1, 2, 0));
                store4(dst[0][0] + i, _mm_unpacklo_epi64(lo, hi));
                store4(dst[1][0] + i, _mm_unpackhi_epi64(lo, hi));
            }
        }
        for (; i < last; ++i) {
            for (int c = 0; c < C; ++c) {
                const uint32_t lo = static_cast<uint16_t>(x0[i * C + c]);
                const uint32_t hi = static_cast<uint16_t>(x0[(i + 1) * C + c]);
                dst[c][0][i] = static_cast<int32_t>(lo | (hi << 16));
            }
        }
    }

    // The steps [from, to) of one lane set.
    static __m256i steps(__m256i acc, const int32_t *const (&p)[kPlanes], const __m256i *cv, int32_t from,
                         int32_t to)
    {
        for (int32_t m = from; m < to; ++m) {
            acc = _mm256_add_epi32(acc, _mm256_madd_epi16(load8(p[0] + 2 * m), cv[m]));
        }
        return acc;
    }
};

// 32-bit words x = xh * 2^16 + xl: plane 0 the pairs of the signed upper
// halves, plane 1 those of the unsigned lower halves, so that
//   floor(x * c / 2^16) = xh * c + floor(xl * c / 2^16)
// is one vpmaddwd and one vpmulhw corrected as in the SSE2 sums.
struct PairsWide {
    using Sample = int32_t;
    static constexpr int kPlanes = 2;

    template <int C>
    static void stage(const int32_t *x0, int32_t first, int32_t last, int32_t *const (&dst)[C][kPlanes])
    {
        int32_t i = first;
        constexpr int kStep = 8 / C;
        for (; i + kStep <= last; i += kStep) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x0 + i * C));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x0 + (i + 1) * C));
            __m256i hi = _mm256_blend_epi16(_mm256_srli_epi32(a, 16), b, 0xAA);
            __m256i lo = _mm256_blend_epi16(a, _mm256_slli_epi32(b, 16), 0xAA);
            if constexpr (C == 1) {
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst[0][0] + i), hi);
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst[0][1] + i), lo);
            } else {
                const __m256i apart = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
                hi = _mm256_permutevar8x32_epi32(hi, apart);
                lo = _mm256_permutevar8x32_epi32(lo, apart);
                store4(dst[0][0] + i, _mm256_castsi256_si128(hi));
                store4(dst[1][0] + i, _mm256_extracti128_si256(hi, 1));
                store4(dst[0][1] + i, _mm256_castsi256_si128(lo));
                store4(dst[1][1] + i, _mm256_extracti128_si256(lo, 1));
            }
        }
        for (; i < last; ++i) {
            for (int c = 0; c < C; ++c) {
                const auto a = static_cast<uint32_t>(x0[i * C + c]);
                const auto b = static_cast<uint32_t>(x0[(i + 1) * C + c]);
                dst[c][0][i] = static_cast<int32_t>((a >> 16) | (b & 0xFFFF0000u));
                dst[c][1][i] = static_cast<int32_t>((a & 0xFFFFu) | (b << 16));
            }
        }
    }

    static __m256i steps(__m256i acc, const int32_t *const (&p)[kPlanes], const __m256i *cv, int32_t from,
                         int32_t to)
    {
        const __m256i ones = _mm256_set1_epi16(1);
        for (int32_t m = from; m < to; ++m) {
            const __m256i c = cv[m];
            const __m256i xl = load8(p[1] + 2 * m);
            const __m256i lo = _mm256_add_epi16(_mm256_mulhi_epi16(xl, c), _mm256_and_si256(c, _mm256_srai_epi16(xl, 15)));
            acc = _mm256_add_epi32(acc, _mm256_madd_epi16(load8(p[0] + 2 * m), c));
            acc = _mm256_add_epi32(acc, _mm256_madd_epi16(lo, ones));
        }
        return acc;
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
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), _mm256_shuffle_epi8(_mm256_packs_epi32(l, r), order));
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

// One loop: groups where they fit, single outputs (the SSE2 sums) elsewhere.
// The state moves as in poly_walk.  The pairs are staged in chunks of
// kChunk frames on the stack: the loops run on the caller's thread and
// allocate nothing.
template <class Group, class Dot, class Emit, int T, int C, int M>
int32_t walk_groups(RES_ResamplerState *st, const typename Dot::Sample *x0, int32_t frames, typename Emit::Out *out,
                    const Layout &lay)
{
    using Pairs = typename Group::Pairs;
    constexpr int P = Pairs::kPlanes;
    const int16_t *const tab = st->ps16CoefTab;
    const uint32_t *const steps = st->pu32PhaseTab;
    const int16_t *left = st->ps16CoefPhase;
    const int16_t *right = st->ps16CoefMirror;
    uint32_t phase = static_cast<uint32_t>(st->s32Phase);
    int32_t r = -(T - 1) + st->s32InOffset / C;
    const int32_t end = frames - (T - 1);
    int32_t produced = 0;
    alignas(32) int32_t room[C][P][kPairRoom];
    int32_t *planes[C][P] = {};  // pair i at planes[c][p][i], i in [staged_from, staged_to)
    int32_t staged_to = INT32_MIN;  // pairs staged for frames below this
    const int32_t S = lay.shift;
    const uint32_t U = static_cast<uint32_t>(lay.cycle);
    const uint32_t rows = static_cast<uint32_t>(lay.rows);
    while (r < end) {
        const uint32_t pos = phase < rows ? lay.pos_of[phase] : UINT16_MAX;
        const uint32_t g = pos / static_cast<uint32_t>(lay.stride);
        const int32_t first = r - T - S;  // lane 0's first pair
        if (pos % static_cast<uint32_t>(lay.stride) == 0 && g < static_cast<uint32_t>(lay.groups) &&
            r + T + kLanes <= frames && first >= -2 * T && left == tab + phase * T &&
            right == tab + lay.right_of[phase] * T) {
            // The group reads pairs first .. r + T + 6.
            if (r + T + kLanes - 1 > staged_to) {
                const int32_t to = first + kChunk + 2 * T + kLanes < frames - 1 ? first + kChunk + 2 * T + kLanes
                                                                               : frames - 1;
                for (int c = 0; c < C; ++c) {
                    for (int p = 0; p < P; ++p) {
                        planes[c][p] = room[c][p] - first;
                    }
                }
                Pairs::template stage<C>(x0, first, to, planes);
                staged_to = to;
            }
            const __m256i *cv = lay.coef + g * M;
            const __m256i z = _mm256_setzero_si256();
            __m256i v[C];
            for (int c = 0; c < C; ++c) {
                const int32_t *p[P];
                for (int k = 0; k < P; ++k) {
                    p[k] = planes[c][k] + first;
                }
                v[c] = Group::emit(Pairs::steps(z, p, cv, 0, lay.split1), Pairs::steps(z, p, cv, lay.split1, lay.split2),
                                   Pairs::steps(z, p, cv, lay.split2, M));
            }
            if constexpr (C == 1) {
                Group::store(out, v[0]);
            } else {
                Group::store2(out, v[0], v[1]);
            }
            out += kLanes * C;
            produced += kLanes;
            r += lay.advance[g];
            uint32_t next = pos + kLanes;
            next = next >= U ? next % U : next;
            phase = lay.phase_at[next];
            left = tab + phase * T;
            right = tab + lay.right_of[phase] * T;
            continue;
        }
        int64_t acc[C];
        Dot::template sums<T, C>(left, right, x0 + r * C, acc);
        for (int c = 0; c < C; ++c) {
            *out++ = Emit::emit(acc[c]);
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

template <class Group, class Dot, class Emit, int T, int C>
int32_t loop(RES_ResamplerState *st, const typename Dot::Sample *x0, int32_t frames, typename Emit::Out *out)
{
    const Layout *lay = layout_of(st);
    if (lay == nullptr) {
        return poly_walk<Dot, Emit, T, C>(st, x0, frames, out);
    }
    switch (lay->m_steps - T) {
    case 0: return walk_groups<Group, Dot, Emit, T, C, T>(st, x0, frames, out, *lay);
    case 1: return walk_groups<Group, Dot, Emit, T, C, T + 1>(st, x0, frames, out, *lay);
    case 2: return walk_groups<Group, Dot, Emit, T, C, T + 2>(st, x0, frames, out, *lay);
    case 3: return walk_groups<Group, Dot, Emit, T, C, T + 3>(st, x0, frames, out, *lay);
    default: return walk_groups<Group, Dot, Emit, T, C, T + 4>(st, x0, frames, out, *lay);
    }
}

template <int N, int T>
constexpr PolyLoopWide kMonoWide = loop<GroupMonoWide<N>, DotWide, EmitMonoWide<N>, T, 1>;

}  // namespace

const PolyLoops kPolyLoopsAvx2 = {
    {loop<Group16, Dot16, EmitQ15, 8, 1>, loop<Group16, Dot16, EmitQ15, 16, 1>},
    {loop<Group16, Dot16, EmitQ15, 8, 2>, loop<Group16, Dot16, EmitQ15, 16, 2>},
    {
        {kMonoWide<16, 8>, kMonoWide<16, 16>},
        {kMonoWide<18, 8>, kMonoWide<18, 16>},
        {kMonoWide<20, 8>, kMonoWide<20, 16>},
        {kMonoWide<24, 8>, kMonoWide<24, 16>},
    },
    {loop<GroupStereoWide, DotWide, EmitStereoWide, 8, 2>, loop<GroupStereoWide, DotWide, EmitStereoWide, 16, 2>},
};

}  // namespace zu
