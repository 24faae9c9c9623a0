// Calls that tests make the same way on a handle of any engine.
#ifndef ZU_TEST_ENGINE_CALLS_H
#define ZU_TEST_ENGINE_CALLS_H

#include <cstdint>

#include "zu_handle_kind.h"
#include "zu_resample_v2.h"

namespace zt {

// A block through a polyphase object or linear wrapper at the rates it holds,
// so that the call never reconfigures (a wrapper holds none and takes 0).
inline int32_t process_own_rates(RES_ResamplerState *s, const void *in, void *out, int32_t frames)
{
    const bool wrapper = zu::is_linear_wrapper(*s);
    return RES_NEW_ResamplerProcessFrame(s, in, out, frames, wrapper ? 0 : s->s32InRate,
                                         wrapper ? 0 : s->s32OutRate, 1);
}

}  // namespace zt

#endif  // ZU_TEST_ENGINE_CALLS_H
