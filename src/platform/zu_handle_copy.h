// Deep copies of the converter objects, each made with exactly the
// allocations its create makes, so that the copy goes on as the original
// would.  Null, nothing left allocated, when the host refuses memory.
#ifndef ZU_HANDLE_COPY_H
#define ZU_HANDLE_COPY_H

#include "zu_linear_src.h"
#include "zu_state.h"

namespace zu {

RES_ResamplerState *copy_int_ratio(const RES_ResamplerState &st);
// A polyphase object or a linear wrapper.
RES_ResamplerState *copy_polyphase(const RES_ResamplerState &st);
RES_LinearSRC_State *copy_linear(const RES_LinearSRC_State &st);

}  // namespace zu

#endif  // ZU_HANDLE_COPY_H
