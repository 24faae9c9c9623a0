// Groups of eight consecutive outputs of the polyphase walk, for the SIMD
// loops that compute one output per lane: the walk that takes groups where
// the table's constant layout (poly_layout.h) has them and single outputs
// elsewhere.  Included by one ISA source per target, which supplies how a
// group is computed (Kernel).
#ifndef ZU_POLY_GROUPS_H
#define ZU_POLY_GROUPS_H

#include <cstddef>
#include <cstdint>

#include "poly_fir.h"
#include "poly_layout.h"

namespace zu {
namespace {

// One loop: groups where they fit, single outputs (Kernel::Dot) elsewhere.
// The state moves as in poly_walk.  Kernel supplies Dot and Emit (one
// output), Stage (what a call keeps to feed its groups, e.g. staged samples
// in a room of kRoomWords<T, C> words that the loop keeps in its frame, or
// in the PolyRoom the caller lends where Lent; the loops allocate nothing)
// and group<M, Halves>(), the
// eight outputs of a group.  Halves: the layout's parts are the two halves
// of the taps, known at compile time, so the taps unroll completely.
template <class Kernel, int T, int C, int M, bool Halves, bool Lent>
[[gnu::noinline]] int32_t walk_groups(RES_ResamplerState *st, const typename Kernel::Dot::Sample *x0,
                                      int32_t frames, typename Kernel::Emit::Out *out, const PolyLayout &lay,
                                      int32_t *room)
{
    PolyCursor<T, C> at(st, frames);
    int32_t produced = 0;
    typename Kernel::template Stage<T, C, Lent> stage;
    const int32_t S = lay.shift;
    const uint32_t U = static_cast<uint32_t>(lay.cycle);
    const uint32_t rows = static_cast<uint32_t>(lay.rows);
    // The grid's stride is 1 or kLanes: a mask and a shift, not a division
    // on the walk's critical path (the next group's coefficients hang on it).
    const uint32_t grid_mask = static_cast<uint32_t>(lay.stride) - 1;
    const int grid_shift = lay.stride == 1 ? 0 : kLanesLog2;
    const uint32_t groups = static_cast<uint32_t>(lay.groups);
    constexpr size_t kGroupValues = poly_group_values(M);
    while (at.r < at.end) {
        const int32_t r = at.r;
        const uint32_t phase = at.phase;
        const uint32_t pos = phase < rows ? lay.pos_of[phase] : UINT16_MAX;
        const uint32_t g = pos >> grid_shift;
        const int32_t first = r - T - S;  // lane 0's first tap
        // A group reads x[first] .. x[r + T + 7].
        if ((pos & grid_mask) == 0 && g < groups && r + T + kLanes <= frames && first >= -2 * T &&
            at.left == at.tab + phase * T && at.right == at.tab + lay.right_of[phase] * T) {
            // A run of groups while they fit: the cycle position carried
            // from group to group rather than found from the phase (the
            // lookups would be on the loop's critical path).
            uint32_t at_pos = pos;
            uint32_t at_g = g;
            int32_t r_run = r;
            do {
                Kernel::template group<T, C, M, Halves, Lent>(stage, room, x0, frames, r_run - T - S,
                                                              lay.coef + at_g * kGroupValues, lay, out);
                out += kLanes * C;
                produced += kLanes;
                r_run += lay.advance[at_g];
                at_pos += kLanes;
                if (at_pos >= U) {
                    // One subtraction unless the cycle is shorter than a group.
                    at_pos = U >= static_cast<uint32_t>(kLanes) ? at_pos - U : at_pos % U;
                }
                at_g = at_pos >> grid_shift;
            } while ((at_pos & grid_mask) == 0 && at_g < groups && r_run + T + kLanes <= frames && r_run < at.end);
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

// The single-output walk, out of line: inlined, its frame would add to
// that of the group walks' caller.
template <class Dot, class Emit, int T, int C>
[[gnu::noinline]] int32_t walk_singles(RES_ResamplerState *st, const typename Dot::Sample *x0, int32_t frames,
                                       typename Emit::Out *out)
{
    return poly_walk<Dot, Emit, T, C>(st, x0, frames, out);
}

// The group walk that the table's layout asks for (M and the split chosen
// here), staging in room.
template <class Kernel, int T, int C, bool Lent>
[[gnu::always_inline]] inline int32_t walk_layout(RES_ResamplerState *st, const typename Kernel::Dot::Sample *x0,
                                                  int32_t frames, typename Kernel::Emit::Out *out,
                                                  const PolyLayout &lay, int32_t *room)
{
    if (lay.split1 == lay.m_steps / 2 && lay.split2 == lay.split1) {
        switch (lay.m_steps - T) {
        case 0: return walk_groups<Kernel, T, C, T, true, Lent>(st, x0, frames, out, lay, room);
        case 1: return walk_groups<Kernel, T, C, T + 1, true, Lent>(st, x0, frames, out, lay, room);
        case 2: return walk_groups<Kernel, T, C, T + 2, true, Lent>(st, x0, frames, out, lay, room);
        case 3: return walk_groups<Kernel, T, C, T + 3, true, Lent>(st, x0, frames, out, lay, room);
        default: return walk_groups<Kernel, T, C, T + 4, true, Lent>(st, x0, frames, out, lay, room);
        }
    }
    switch (lay.m_steps - T) {
    case 0: return walk_groups<Kernel, T, C, T, false, Lent>(st, x0, frames, out, lay, room);
    case 1: return walk_groups<Kernel, T, C, T + 1, false, Lent>(st, x0, frames, out, lay, room);
    case 2: return walk_groups<Kernel, T, C, T + 2, false, Lent>(st, x0, frames, out, lay, room);
    case 3: return walk_groups<Kernel, T, C, T + 3, false, Lent>(st, x0, frames, out, lay, room);
    default: return walk_groups<Kernel, T, C, T + 4, false, Lent>(st, x0, frames, out, lay, room);
    }
}

// The loop of a Kernel: groups through the table's layout where it has one,
// else the single-output walk.  Lent: the groups stage in the caller's room;
// else in a room of the loop's own, of just the size it needs, in its frame
// (the engine's own process call).  Two loops, each with walks of its own
// (chunks as large as its room), rather than a choice inside one, so that
// the calls that lend a room never reach a frame with one.
template <class Kernel, int T, int C, bool Lent>
int32_t loop_groups(RES_ResamplerState *st, const typename Kernel::Dot::Sample *x0, int32_t frames,
                    typename Kernel::Emit::Out *out, PolyRoom *lent)
{
    using Dot = typename Kernel::Dot;
    using Emit = typename Kernel::Emit;
    const PolyLayout *lay = poly_layout_of(st->ps16CoefTab, st->pu32PhaseTab, st->s32Taps);
    if (lay == nullptr) {
        return walk_singles<Dot, Emit, T, C>(st, x0, frames, out);
    }
    if constexpr (Lent || Kernel::template kRoomWords<T, C> == 0) {
        return walk_layout<Kernel, T, C, Lent>(st, x0, frames, out, *lay, Lent ? lent->words : nullptr);
    } else {
        alignas(PolyRoom) int32_t room[Kernel::template kRoomWords<T, C>];
        return walk_layout<Kernel, T, C, false>(st, x0, frames, out, *lay, room);
    }
}

}  // namespace
}  // namespace zu

#endif  // ZU_POLY_GROUPS_H
