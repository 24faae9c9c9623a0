// Internal pieces of the polyphase engine shared by its object calls and its
// frame processing.
#ifndef ZU_POLY_OBJECT_H
#define ZU_POLY_OBJECT_H

#include <cstdint>

#include "poly_room.h"
#include "res_config_table.h"
#include "zu_handle_kind.h"
#include "zu_limits.h"
#include "zu_state.h"

namespace zu {

constexpr int32_t kPolyMaxFrames = ZU_MAX_BLOCK_FRAMES;
constexpr int32_t kPolyMaxPhases = 1280;
constexpr int32_t kPolyMaxStepsPerFrame = 255;  // ceil(D / U) * channels
constexpr int32_t kPolyInputRoom = 4096;        // samples of one input frame
constexpr int32_t kPolyMaxTaps = 16;
// The 32-bit buffer holds the largest history (2 * 16 * 2) and input: 16640 bytes.
constexpr int32_t kPolyWideBufWords = 2 * kPolyMaxTaps * 2 + kPolyInputRoom;

// Which work buffer an object has: fixed at creation by bit width and bWide16.
inline bool poly_uses_wide_buffer(const RES_ResamplerState *st)
{
    return !(st->s32BitWidth == 16 && st->bWide16 == 0);
}

inline bool poly_bit_width_ok(int32_t bits) { return bits == 16 || bits == 18 || bits == 20 || bits == 24; }

// The configuration row the create call runs a request on, or nullptr where
// it hands the request to its linear wrapper for a reason other than memory:
// the stream layer asks, so that a wrapper made for want of memory is
// reported as such rather than run in the engine's place.
const RES_ResampleInfo *poly_serving_row(int32_t in, int32_t out, int32_t channels, int32_t bit_width);

// RES_NEW_ResamplerProcessFrame at the object's own rates on interleaved
// frames, staging in the caller's room rather than in a room of its own
// frame: for callers whose own frames leave the walk less than its room.
int32_t poly_process_lent(RES_ResamplerState *st, const void *in, void *out, int32_t frames, PolyRoom &room);

}  // namespace zu

#endif  // ZU_POLY_OBJECT_H
