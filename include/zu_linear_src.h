/*
 * Linear engine: converts between any two rates by linear interpolation
 * between neighbouring input frames, for 1 to 10 interleaved channels of
 * signed 16-bit samples (bit width 16) or signed 32-bit words (any other bit
 * width), with a speed adjustment of -100..+100 per mille.  When the adjusted
 * input rate equals the output rate, frames pass through untouched.
 *
 * Rates are accepted from 1 to 1952257 Hz (so that rate * 1100 fits in 32
 * bits).  Create refuses other rates and channel counts with a null slot;
 * UpdateChange ignores them.  Processing takes any frame count and needs an
 * output buffer of RES_LinearSRC_GetMaxOutputNum frames.  Blocks of any sizes
 * of at least one frame form one continuous stream.
 *
 * A null state: every call does nothing and returns 0, except the output
 * bound, which returns 0xFFFFFFFF.
 *
 * RES_Volume_ProcessFrame scales a buffer in place by a Q15 gain:
 * 2 * floor(sample * gain / 65536), saturated to the sample's range.
 */
#ifndef ZU_LINEAR_SRC_H
#define ZU_LINEAR_SRC_H

#include "zu_limits.h"
#include "zu_state.h"

/* A plain record of signed 32-bit words, in this order. */
struct RES_LinearSRC_State {
    int32_t s32BitWidth;    /* 16: 16-bit samples; otherwise 32-bit words */
    int32_t s32Channels;    /* 1..10, interleaved */
    int32_t s32Step;        /* input rate after the speed adjustment, Hz */
    int32_t s32InRate;      /* nominal input rate, Hz */
    int32_t s32OutRate;     /* Hz; one input-frame interval on the position scale */
    int32_t s32Pos;         /* next output frame's distance from the stored frame, >= 0 */
    int32_t bRefresh;       /* the adjustment switched between zero and non-zero */
    int32_t s32SpeedAdjust; /* per mille, -100..+100 */
    int32_t s32IvtSf;       /* Q30 reciprocal of s32OutRate */
    int32_t as32LastFrame[ZU_LINEAR_MAX_CHANNELS]; /* last input frame of an interpolating call */
};

ZU_BEGIN_DECLS

ZU_API void RES_LinearSRC_Create(RES_LinearSRC_State **ppstState, int32_t s32InRate, int32_t s32OutRate,
                                 int32_t s32BitWidth, int32_t s32Channels);
ZU_API void RES_LinearSRC_Destroy(RES_LinearSRC_State *pstState);
/* Frames that the next processing call of u32InFrames frames can write at most. */
ZU_API uint32_t RES_LinearSRC_GetMaxOutputNum(const RES_LinearSRC_State *pstState, uint32_t u32InFrames);
/* 1 if any of the four parameters differs from the state's, else 0. */
ZU_API int32_t RES_LinearSRC_CheckUpdate(const RES_LinearSRC_State *pstState, int32_t s32InRate,
                                         int32_t s32OutRate, int32_t s32BitWidth, int32_t s32Channels);
/* Changed parameters reset the engine as if new; unchanged ones do nothing. */
ZU_API void RES_LinearSRC_UpdateChange(RES_LinearSRC_State *pstState, int32_t s32InRate, int32_t s32OutRate,
                                       int32_t s32BitWidth, int32_t s32Channels);
/* 1 if a processing call would interpolate or has a hand-over pending. */
ZU_API int32_t RES_LinearSRC_CheckDoSRC(const RES_LinearSRC_State *pstState);
ZU_API void RES_LinearSRC_SetSpeedAdjust(RES_LinearSRC_State *pstState, int32_t s32SpeedAdjust);
/* Returns the output frames written; 0 for a null buffer or s32Frames <= 0. */
ZU_API int32_t RES_LinearSRC_ProcessFrame(RES_LinearSRC_State *pstState, const void *pInput, void *pOutput,
                                          int32_t s32Frames);

ZU_API void RES_Volume_ProcessFrame(void *pBuffer, int32_t s32Frames, int32_t s32BitWidth, int32_t s32Channels,
                                    int16_t s16Gain);

ZU_END_DECLS

#endif /* ZU_LINEAR_SRC_H */
