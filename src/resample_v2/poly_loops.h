// The filter loops of the polyphase engine, reached through one constant
// table per implementation.  A loop runs over a frame already staged behind
// the history, produces one output frame per phase step while the read
// position r < n - (T - 1), and leaves phase, coefficient rows and carry in
// the object; staging and the history move belong to the caller.
//
// Arithmetic, for every loop: each output sample of channel c is
//   acc = sum_k L[k] * x[r - 1 - k] + R[k] * x[r + k],  k = 0 .. T - 1,
// with L the left-wing row (the phase), R the right-wing (mirror) row.  The
// 16-bit loops take exact 16 x 16-bit products; the wide loops take
// floor(x * c / 2^16) of the 32-bit word x.  The sum is exact (64 bits): the
// 16-tap tables can take a 32-bit sum past 2^31 at full scale.  Rounding and
// saturation then act on the exact sum.
#ifndef ZU_POLY_LOOPS_H
#define ZU_POLY_LOOPS_H

#include <cstdint>

#include "poly_room.h"
#include "zu_isa.h"
#include "zu_state.h"

namespace zu {

// room: the staging room (poly_room.h) that the caller lends to the loops of
// the lent sets; the other loops take null and keep their own if they stage.
using PolyLoop16 = int32_t (*)(RES_ResamplerState *st, const int16_t *x0, int32_t frames, int16_t *out,
                               PolyRoom *room);
using PolyLoopWide = int32_t (*)(RES_ResamplerState *st, const int32_t *x0, int32_t frames, int32_t *out,
                                 PolyRoom *room);

// Index of a loop by taps per wing: [0] 8 taps, [1] 16 taps.
constexpr int poly_taps_slot(int32_t taps) { return taps == 16 ? 1 : 0; }
// Index of a mono wide loop by bit width 16, 18, 20, 24.
constexpr int poly_width_slot(int32_t bits) { return bits == 16 ? 0 : bits == 18 ? 1 : bits == 20 ? 2 : 3; }

struct PolyLoops {
    PolyLoop16 mono16[2];          // Q15 output, taps 8 / 16
    PolyLoop16 stereo16[2];        // Q15 output, interleaved
    PolyLoopWide mono_wide[4][2];  // N-bit result in the low N bits, by width then taps
    PolyLoopWide stereo_wide[2];   // 24-bit result in the top 24 bits
};

extern const PolyLoops kPolyLoopsRef;       // plain scalar reference
extern const PolyLoops kPolyLoopsSse2;      // x86-64
extern const PolyLoops kPolyLoopsAvx2;      // x86-64, run where offered
extern const PolyLoops kPolyLoopsAvx2Lent;  // the same, staging in a lent room
extern const PolyLoops kPolyLoopsNeon;      // ARM, run where offered

// By instruction set, nullptr where the target has none.
extern const PolyLoops *const kPolyLoopSets[kIsaCount];
// The same for a caller that lends every loop a room.
extern const PolyLoops *const kPolyLoopSetsLent[kIsaCount];

}  // namespace zu

#endif  // ZU_POLY_LOOPS_H
