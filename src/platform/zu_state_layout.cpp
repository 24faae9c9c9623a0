// Compile-time checks of the shared record's layout: callers on the target
// rely on it being a plain record of 32-bit words in the documented order.
#include <cstddef>

#include "zu_state.h"

static_assert(offsetof(RES_ResamplerState, s32UpFactor) == 0);
static_assert(offsetof(RES_ResamplerState, s32BitWidth) == 10 * sizeof(int32_t));
static_assert(offsetof(RES_ResamplerState, ps16Buf) == 11 * sizeof(int32_t) || sizeof(void *) != sizeof(int32_t));

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(RES_ResamplerState) == 23 * sizeof(int32_t), "on a 32-bit target the record is 23 words");
static_assert(offsetof(RES_ResamplerState, pu32PhaseTab) == 18 * sizeof(int32_t));
static_assert(offsetof(RES_ResamplerState, bIntRatio) == 21 * sizeof(int32_t));
static_assert(offsetof(RES_ResamplerState, pstLinear) == 22 * sizeof(int32_t));
#endif
