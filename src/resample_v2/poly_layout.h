// The group layout of one (coefficient table, phase-step table): what the
// SIMD loops of poly_groups.h read to compute eight consecutive outputs of
// the phase walk at once, one output per 32-bit lane.  The layouts are
// constant data written by tools/gen_polyphase_layouts (the committed
// src/resample_rom/poly_layouts.cpp), so a table needs no work before its
// first output and the library keeps no storage of its own for them.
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
// generator checked to stay inside int32 for every input, so each part is
// exact (lane sums wrap, the final value fits); the kernels then round the
// sum of the parts without forming it.  No coefficient of a table with a
// layout is -2^15 (the generator refuses one), which the AVX2 wide loops
// rely on.
#ifndef ZU_POLY_LAYOUT_H
#define ZU_POLY_LAYOUT_H

#include <cstdint>

#include "poly_object.h"

namespace zu {

constexpr int kLanes = 8;
constexpr int kLanesLog2 = 3;
static_assert(1 << kLanesLog2 == kLanes);
constexpr int kMaxShift = kLanes - 1;        // S <= 7
constexpr int kMaxSteps = kPolyMaxTaps + 4;  // M <= T + 4

struct PolyLayout {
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
    const uint16_t *pos_of;    // cycle position of a phase, UINT16_MAX off the cycle
    const uint16_t *phase_at;  // phase at a cycle position
    const uint16_t *right_of;  // right-wing row of a phase
    const uint8_t *advance;    // read-position advance over a group
    // G blocks of M steps; step m of a block holds, for lanes 0 .. 7, the
    // coefficients of window taps 2m and 2m + 1 side by side (16 values,
    // 32-byte aligned): one vpmaddwd operand, or one vld2 of two taps.
    const int16_t *coef;
};

// Values per group block.
constexpr int32_t poly_group_values(int32_t m_steps) { return m_steps * kLanes * 2; }

extern const PolyLayout kPolyLayouts[];
extern const int kPolyLayoutCount;

// The layout of the object's tables, nullptr if they have none (their
// outputs then go one at a time, still exact).
inline const PolyLayout *poly_layout_of(const int16_t *tab, const uint32_t *steps, int32_t taps)
{
    for (int i = 0; i < kPolyLayoutCount; ++i) {
        const PolyLayout &l = kPolyLayouts[i];
        if (l.tab == tab && l.steps == steps && l.taps == taps) {
            return &l;
        }
    }
    return nullptr;
}

}  // namespace zu

#endif  // ZU_POLY_LAYOUT_H
