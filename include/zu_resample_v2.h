/*
 * Polyphase engine: raises the rate between standard rates with a two-wing
 * polyphase FIR filter driven by constant tables, for 16-bit samples and for
 * 18-, 20- and 24-bit samples carried in the top bits of 32-bit words, with
 * interleaved or planar stereo input and reconfiguration on the fly.
 *
 * Create hands every stream its tables do not serve (input rate not below the
 * output rate, channels other than 1 and 2, other bit widths, more than 1280
 * phases, no fitting configuration) to the linear engine and returns a linear
 * wrapper; it returns null only when that fails too (bad rates or channel
 * counts, no memory).
 *
 * Processing takes 0..2048 frames a call, an even count, and needs an output
 * buffer of RES_NEW_ResamplerGetMaxOutputNum frames.  Output forms:
 *   16-bit object:      16-bit samples, stereo interleaved;
 *   wide mono:          one 32-bit word a sample, the N-bit result in the low
 *                       N bits (negative saturation as the full 32-bit -2^(N-1));
 *   wide stereo:        a 24-bit result in the top 24 bits of each word.
 * A linear wrapper forwards to RES_LinearSRC_ProcessFrame: no block limit.
 */
#ifndef ZU_RESAMPLE_V2_H
#define ZU_RESAMPLE_V2_H

#include "zu_state.h"

/* Error results of the polyphase calls (negative as signed values). */
#define RES_NEW_ERR_NULL_OBJECT ((int32_t)0x80000001u)  /* null object */
#define RES_NEW_ERR_NULL_BUFFER ((int32_t)0x80000002u)  /* null input or output */
#define RES_NEW_ERR_FRAMES      ((int32_t)0x80000003u)  /* frames above 2048, below 0, or odd */
#define RES_NEW_ERR_CHANNELS    ((int32_t)0x80000005u)  /* channel count not 1 or 2 */
#define RES_NEW_ERR_BIT_WIDTH   ((int32_t)0x80000006u)  /* bit width not 16, 18, 20 or 24 */
#define RES_NEW_ERR_BOUND       ((int32_t)0x80000008u)  /* output bound failed otherwise */

ZU_BEGIN_DECLS

ZU_API RES_ResamplerState *RES_NEW_ResamplerCreate(int32_t s32InRate, int32_t s32OutRate,
                                                   int32_t s32Channels, int32_t s32BitWidth,
                                                   int32_t bWide16);
/* 0 on success, -1 (object unchanged) when no configuration serves the pair. */
ZU_API int32_t RES_ResampleConfig(RES_ResamplerState *pstState, int32_t s32InRate, int32_t s32OutRate);
ZU_API void RES_NEW_ResampleFlush(RES_ResamplerState *pstState);
/* 0 if the object holds these parameters, 1 if any differs. */
ZU_API int32_t RES_NEW_ResamplerCheck(const RES_ResamplerState *pstState, int32_t s32InRate,
                                      int32_t s32OutRate, int32_t s32Channels, int32_t s32BitWidth);
ZU_API int32_t RES_NEW_ResamplerGetMaxOutputNum(const RES_ResamplerState *pstState, int32_t s32Frames);
ZU_API void RES_NEW_ResamplerFree(RES_ResamplerState *pstState);

/* Input: int16_t samples for bit width 16, int32_t words otherwise (and for a
 * linear wrapper, the linear engine's width).  bInterleaved 0 takes planar
 * stereo: all channel-0 samples, then all channel-1 samples. */
ZU_API int32_t RES_NEW_ResamplerProcessFrame(RES_ResamplerState *pstState, const void *pInput,
                                             void *pOutput, int32_t s32Frames, int32_t s32InRate,
                                             int32_t s32OutRate, int32_t bInterleaved);

ZU_END_DECLS

#endif /* ZU_RESAMPLE_V2_H */
