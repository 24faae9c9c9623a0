// Which engine owns a RES_ResamplerState.  The flags are tested in this
// order: bIntRatio == 1, then bLinear != 0, else polyphase.
#ifndef ZU_HANDLE_KIND_H
#define ZU_HANDLE_KIND_H

#include "zu_state.h"

namespace zu {

inline bool is_int_ratio(const RES_ResamplerState &st) { return st.bIntRatio == 1; }
inline bool is_linear_wrapper(const RES_ResamplerState &st) { return !is_int_ratio(st) && st.bLinear != 0; }
inline bool is_polyphase(const RES_ResamplerState &st) { return !is_int_ratio(st) && st.bLinear == 0; }

}  // namespace zu

#endif  // ZU_HANDLE_KIND_H
