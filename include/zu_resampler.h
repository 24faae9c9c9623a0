/*
 * zuresample's public interface: 16-bit mono or stereo (interleaved) streams
 * between 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000,
 * 88200, 96000, 176400 and 192000 Hz.
 *
 * Create chooses the engine by rate pair (integer-ratio for equal rates and
 * the fixed factor pairs, polyphase otherwise, which itself hands what its
 * tables do not serve to the linear engine) and returns null for other rates
 * or channel counts, or when memory runs out.  Process converts one block and
 * returns the output frames written, 0 for a null argument, or the engine's
 * refusal (0 or a negative RES_NEW_ERR_* code, see zu_resample_v2.h): at most
 * 2048 frames a call, an even count on the polyphase engine.  An output
 * buffer of ceil(frames * out / in) + 1 frames always suffices.
 */
#ifndef ZU_RESAMPLER_H
#define ZU_RESAMPLER_H

#include "zu_state.h"

ZU_BEGIN_DECLS

ZU_API RES_ResamplerState *ZU_Resampler_Create(int32_t s32InRate, int32_t s32OutRate, int32_t s32Channels);
ZU_API int32_t ZU_Resampler_Process(RES_ResamplerState *pstState, const int16_t *ps16Input,
                                    int32_t s32Frames, int16_t *ps16Output);
ZU_API void ZU_Resampler_Free(RES_ResamplerState *pstState);

ZU_END_DECLS

#endif /* ZU_RESAMPLER_H */
