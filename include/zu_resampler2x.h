/*
 * Integer-ratio engine: 16-bit mono or interleaved stereo converted by a fixed
 * factor of 2, 4 or 6, up or down, with fixed FIR filters, or passed through.
 *
 * Kernel index: 0 pass-through, 1 up by 2, 2 down by 2, 3 up by 4, 4 down by 4,
 * 5 up by 6, 6 down by 6; 7 and 8 are empty slots.
 *
 * Threads: one object is used by one thread at a time; different objects may
 * be used from different threads at once.
 * Memory: create allocates two blocks (the record and its buffer), free
 * releases them; no other call allocates.
 */
#ifndef ZU_RESAMPLER2X_H
#define ZU_RESAMPLER2X_H

#include "zu_limits.h"
#include "zu_state.h"

ZU_BEGIN_DECLS

/* An integer-ratio kernel: (object, input, frames, output) -> output frames. */
typedef int32_t (*RES_KernelFn)(RES_ResamplerState *pstState, const int16_t *ps16Input, int32_t s32Frames,
                                int16_t *ps16Output);

/*
 * An object running kernel s32ProcIndex on s32Channels channels.  Checks, in
 * this order: channels 1 or 2, kernel index 0..8, else null with nothing
 * allocated; null when memory runs out, with nothing left allocated.  The
 * rates are not checked (any value, also 0 or negative): the kernel alone sets
 * the factor, and the rates feed only the two size queries.
 */
ZU_API RES_ResamplerState *RES_Resampler2X_Create(int32_t s32InRate, int32_t s32OutRate, int32_t s32ProcIndex,
                                                  int32_t s32Channels);

/*
 * Converts 0..ZU_MAX_BLOCK_FRAMES (2048) frames, any count, odd ones included,
 * and returns the output frames written: frames * F up by F; down by F, the
 * frames that fall on the decimation grid, which carries over from block to
 * block.  Blocks of any sizes form one continuous stream.  Gives 0, changing
 * nothing, for a count below 0 or above 2048, a null output, input or object
 * (tested in that order), and for every block on an empty kernel slot.
 */
ZU_API int32_t RES_Resampler2X_Process(RES_ResamplerState *pstState, const int16_t *ps16Input, int32_t s32Frames,
                                       int16_t *ps16Output);

/* Keeps the history and the decimation phase: a flushed stream continues
 * exactly as an unflushed one.  Null does nothing. */
ZU_API void RES_Resample2X_Flush(RES_ResamplerState *pstState);

/* Releases the object; null does nothing. */
ZU_API void RES_Resampler2X_Free(RES_ResamplerState *pstState);

/*
 * Output frames one call of s32InFrames frames writes at most:
 * trunc((channels + s32InFrames - 1) * out / in) + 1 over the create's rates,
 * saturated to the int32 range.  A bound only when those rates match the
 * kernel's factor.  0 for a null object or a zero rate.
 */
ZU_API int32_t RES_Resampler2X_GetMaxOutputNum(const RES_ResamplerState *pstState, int32_t s32InFrames);

/* Input frames for s32OutFrames output frames: trunc((channels + s32OutFrames
 * - 1) * in / out), saturated; 0 for a null object or a zero rate. */
ZU_API int32_t RES_Resampler2X_GetMinInputNum(const RES_ResamplerState *pstState, int32_t s32OutFrames);

ZU_END_DECLS

#endif /* ZU_RESAMPLER2X_H */
