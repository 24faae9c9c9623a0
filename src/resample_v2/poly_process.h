// Frame processing of the polyphase engine with a chosen loop table, so that
// tests can run the reference and the fast loops side by side.
#ifndef ZU_POLY_PROCESS_H
#define ZU_POLY_PROCESS_H

#include <cstdint>

#include "poly_loops.h"
#include "zu_state.h"

namespace zu {

int32_t poly_process(const PolyLoops &loops, RES_ResamplerState *st, const void *in, void *out, int32_t frames,
                     int32_t in_rate, int32_t out_rate, int32_t bInterleaved);
// The same for the loops of a lent set (kPolyLoopSetsLent), staging in room.
int32_t poly_process_in_room(const PolyLoops &loops, PolyRoom &room, RES_ResamplerState *st, const void *in,
                             void *out, int32_t frames, int32_t in_rate, int32_t out_rate, int32_t bInterleaved);

// Staging: planar stereo (bInterleaved 0) becomes interleaved; returns samples written.
int32_t RES_cvtShortShort(int16_t *dst, const int16_t *src, int32_t frames, int32_t bInterleaved,
                          int32_t channels);
// Wide staging: 16-bit samples times 65536, wider words unchanged.
int32_t RES_cvt2int(int32_t *dst, const void *src, int32_t frames, int32_t bits, int32_t bInterleaved,
                    int32_t channels);

}  // namespace zu

#endif  // ZU_POLY_PROCESS_H
