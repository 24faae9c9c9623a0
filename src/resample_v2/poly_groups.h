// Groups of eight consecutive outputs of the polyphase walk, for the SIMD
// loops that compute one output per lane: the per-table layout of their
// coefficients (built once into static storage), the exactness check behind
// it, and the walk that takes groups where they fit and single outputs
// elsewhere.  Included by one ISA source per target, which supplies how the
// coefficients are packed (Pack) and how a group is computed (Kernel); each
// gets its own copy (anonymous namespace) and so its own storage.
//
// The phase walk of a table is a cycle of U phases.  A group starts at a
// cycle position on its grid (every position for U <= 64, else every
// eighth); output j of it reads from r0 + d_j, d_j <= j (the engine only
// upsamples), and lane j's window is its taps shifted by s_j = j - d_j <= S
// and padded with zeros: taps t = 0 .. 2M - 1 of lane j are w_j[s_j - S + t],
// w[i] = L[T - 1 - i] (i < T), R[i - T] (i >= T), M = ceil((2T + S) / 2), so
// lane j of tap t reads x[r0 - T - S + j + t]: one plain load for all lanes.
//
// Exact sums.  The 16-tap tables can take a two-wing sum past 2^31.  Each
// lane sums its taps in up to three parts (runs of tap pairs) that the
// layout checks to stay inside int32 for every input, so each part is exact
// (lane sums wrap, the final value fits); the kernels then round the sum of
// the parts without forming it (shift_of_parts).
#ifndef ZU_POLY_GROUPS_H
#define ZU_POLY_GROUPS_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "poly_fir.h"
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
    int32_t cycle;    // U
    int32_t rows;     // phases 0 .. rows - 1 cover the cycle
    int32_t stride;   // a group starts at every cycle position (1) or every eighth (8)
    int32_t groups;   // G
    int32_t shift;    // S
    int32_t m_steps;  // M
    int32_t split1;   // parts: steps [0, split1), [split1, split2), [split2, M)
    int32_t split2;
    const uint16_t *pos_of;     // cycle position of a phase, UINT16_MAX off the cycle
    const uint16_t *phase_at;   // phase at a cycle position
    const uint16_t *right_of;   // right-wing row of a phase
    const uint8_t *advance;     // read-position advance over a group
    const unsigned char *coef;  // G blocks of Pack::kGroupBytes(M), as the kernels read them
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
    bool fits() const { return 32768 * (pos + neg) <= INT32_MAX; }
};

// Builds the layout into `lay`; false if the table does not fit the scheme
// (then every output goes one at a time, still exact).
template <class Pack>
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
    const size_t group_bytes = Pack::group_bytes(M);
    auto *coef = static_cast<unsigned char *>(arena_take(static_cast<size_t>(G) * group_bytes));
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
        Pack::pack(coef + static_cast<size_t>(g) * group_bytes, lanes, M);
    }
    // Two parts where they do (m1 == m2), the first such from the middle out.
    int32_t split1 = 0;
    int32_t split2 = 0;
    for (int32_t k = 0; k < M && split1 == 0; ++k) {
        const int32_t m = k % 2 == 0 ? M / 2 - k / 2 : M / 2 + (k + 1) / 2;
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
    lay = Layout{tab, steps,  T,      U,      rows,         stride,    G,       S,
                 M,   split1, split2, pos_of, phase_at_out, right_out, advance, coef};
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
template <class Pack>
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
    const bool ok = build<Pack>(slot.lay, st->ps16CoefTab, st->pu32PhaseTab, st->s32Taps);
    if (!ok) {
        slot.lay.tab = st->ps16CoefTab;
        slot.lay.steps = st->pu32PhaseTab;
        slot.lay.taps = st->s32Taps;
    }
    slot.state.store(ok ? 2 : 3, std::memory_order_release);
    return nullptr;
}

// One loop: groups where they fit, single outputs (Kernel::Dot) elsewhere.
// The state moves as in poly_walk.  Kernel supplies Dot and Emit (one
// output), Stage (what a call keeps on the stack to feed its groups, e.g.
// staged samples; the loops allocate nothing) and group<M, Halves>(), the
// eight outputs of a group.  Halves: the layout's parts are the two halves
// of the taps, known at compile time, so the taps unroll completely.
template <class Kernel, int T, int C, int M, bool Halves>
int32_t walk_groups(RES_ResamplerState *st, const typename Kernel::Dot::Sample *x0, int32_t frames,
                    typename Kernel::Emit::Out *out, const Layout &lay)
{
    PolyCursor<T, C> at(st, frames);
    int32_t produced = 0;
    typename Kernel::template Stage<C> stage;
    const int32_t S = lay.shift;
    const uint32_t U = static_cast<uint32_t>(lay.cycle);
    const uint32_t rows = static_cast<uint32_t>(lay.rows);
    const size_t group_bytes = Kernel::Pack::group_bytes(M);
    while (at.r < at.end) {
        const int32_t r = at.r;
        const uint32_t phase = at.phase;
        const uint32_t pos = phase < rows ? lay.pos_of[phase] : UINT16_MAX;
        const uint32_t g = pos / static_cast<uint32_t>(lay.stride);
        const int32_t first = r - T - S;  // lane 0's first tap
        // A group reads x[first] .. x[r + T + 7].
        if (pos % static_cast<uint32_t>(lay.stride) == 0 && g < static_cast<uint32_t>(lay.groups) &&
            r + T + kLanes <= frames && first >= -2 * T && at.left == at.tab + phase * T &&
            at.right == at.tab + lay.right_of[phase] * T) {
            // A run of groups while they fit: the cycle position carried
            // from group to group rather than found from the phase (the
            // lookups would be on the loop's critical path).
            uint32_t at_pos = pos;
            uint32_t at_g = g;
            int32_t r_run = r;
            do {
                Kernel::template group<T, C, M, Halves>(stage, x0, frames, r_run - T - S,
                                                        lay.coef + at_g * group_bytes, lay, out);
                out += kLanes * C;
                produced += kLanes;
                r_run += lay.advance[at_g];
                at_pos += kLanes;
                at_pos = at_pos >= U ? at_pos % U : at_pos;
                at_g = at_pos / static_cast<uint32_t>(lay.stride);
            } while (at_pos % static_cast<uint32_t>(lay.stride) == 0 && at_g < static_cast<uint32_t>(lay.groups) &&
                     r_run + T + kLanes <= frames && r_run < at.end);
            at.r = r_run;
            at.phase = lay.phase_at[at_pos];
            at.left = at.tab + at.phase * T;
            at.right = at.tab + lay.right_of[at.phase] * T;
            continue;
        }
        out = at.template one<typename Kernel::Dot, typename Kernel::Emit>(x0, out);
        ++produced;
    }
    at.store(st);
    return produced;
}

// The loop of a Kernel: groups through the table's layout where it has one
// (M and the split chosen here), else the single-output walk.
template <class Kernel, int T, int C>
int32_t loop_groups(RES_ResamplerState *st, const typename Kernel::Dot::Sample *x0, int32_t frames,
                    typename Kernel::Emit::Out *out)
{
    using Dot = typename Kernel::Dot;
    using Emit = typename Kernel::Emit;
    const Layout *lay = layout_of<typename Kernel::Pack>(st);
    if (lay == nullptr) {
        return poly_walk<Dot, Emit, T, C>(st, x0, frames, out);
    }
    if (lay->split1 == lay->m_steps / 2 && lay->split2 == lay->split1) {
        switch (lay->m_steps - T) {
        case 0: return walk_groups<Kernel, T, C, T, true>(st, x0, frames, out, *lay);
        case 1: return walk_groups<Kernel, T, C, T + 1, true>(st, x0, frames, out, *lay);
        case 2: return walk_groups<Kernel, T, C, T + 2, true>(st, x0, frames, out, *lay);
        case 3: return walk_groups<Kernel, T, C, T + 3, true>(st, x0, frames, out, *lay);
        default: return walk_groups<Kernel, T, C, T + 4, true>(st, x0, frames, out, *lay);
        }
    }
    switch (lay->m_steps - T) {
    case 0: return walk_groups<Kernel, T, C, T, false>(st, x0, frames, out, *lay);
    case 1: return walk_groups<Kernel, T, C, T + 1, false>(st, x0, frames, out, *lay);
    case 2: return walk_groups<Kernel, T, C, T + 2, false>(st, x0, frames, out, *lay);
    case 3: return walk_groups<Kernel, T, C, T + 3, false>(st, x0, frames, out, *lay);
    default: return walk_groups<Kernel, T, C, T + 4, false>(st, x0, frames, out, *lay);
    }
}

}  // namespace
}  // namespace zu

#endif  // ZU_POLY_GROUPS_H
