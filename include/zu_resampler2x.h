/*
 * Integer-ratio engine: 16-bit mono or interleaved stereo converted by a fixed
 * factor of 2, 4 or 6, up or down, with fixed FIR filters, or passed through.
 *
 * Kernel index: 0 pass-through, 1 up by 2, 2 down by 2, 3 up by 4, 4 down by 4,
 * 5 up by 6, 6 down by 6; 7 and 8 are empty slots.
 *
 * Process accepts 0..2048 frames a call and returns the output frames written,
 * 0 for a refused call.  Blocks of any sizes form one continuous stream.
 * Size queries return 0 for a null object or a zero rate.
 */
#ifndef ZU_RESAMPLER2X_H
#define ZU_RESAMPLER2X_H

#include "zu_state.h"

ZU_BEGIN_DECLS

/* An integer-ratio kernel: (object, input, frames, output) -> output frames. */
typedef int32_t (*RES_KernelFn)(RES_ResamplerState *pstState, const int16_t *ps16Input,
                                int32_t s32Frames, int16_t *ps16Output);

ZU_API RES_ResamplerState *RES_Resampler2X_Create(int32_t s32InRate, int32_t s32OutRate,
                                                  int32_t s32ProcIndex, int32_t s32Channels);
ZU_API int32_t RES_Resampler2X_Process(RES_ResamplerState *pstState, const int16_t *ps16Input,
                                       int32_t s32Frames, int16_t *ps16Output);
ZU_API void RES_Resample2X_Flush(RES_ResamplerState *pstState);
ZU_API void RES_Resampler2X_Free(RES_ResamplerState *pstState);
ZU_API int32_t RES_Resampler2X_GetMaxOutputNum(const RES_ResamplerState *pstState, int32_t s32InFrames);
ZU_API int32_t RES_Resampler2X_GetMinInputNum(const RES_ResamplerState *pstState, int32_t s32OutFrames);

ZU_END_DECLS

#endif /* ZU_RESAMPLER2X_H */
