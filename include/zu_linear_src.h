/*
 * Linear engine: converts between any two rates by linear interpolation
 * between neighbouring input frames, for 1 to ZU_LINEAR_MAX_CHANNELS (10)
 * interleaved channels of signed 16-bit samples (bit width 16) or signed
 * 32-bit words (any other bit width), with a speed adjustment of -100..+100
 * per mille.  When the adjusted input rate equals the output rate, frames
 * pass through untouched.  Rates: 1..ZU_LINEAR_MAX_RATE (1952257) Hz, so that
 * rate * 1100 fits in 32 bits.
 *
 * A null state: every call does nothing and returns 0, except the output
 * bound, which returns 0xFFFFFFFF.
 *
 * Threads: one state is used by one thread at a time; different states, and
 * RES_Volume_ProcessFrame on different buffers, from different threads at
 * once.
 * Memory: create allocates one block, destroy releases it; no other call
 * allocates.
 */
#ifndef ZU_LINEAR_SRC_H
#define ZU_LINEAR_SRC_H

#include "zu_limits.h"
#include "zu_state.h"

/* A plain record of signed 32-bit words, in this order. */
struct RES_LinearSRC_State {
    int32_t s32BitWidth;                           /* 16: 16-bit samples; otherwise 32-bit words */
    int32_t s32Channels;                           /* 1..10, interleaved */
    int32_t s32Step;                               /* input rate after the speed adjustment, Hz */
    int32_t s32InRate;                             /* nominal input rate, Hz */
    int32_t s32OutRate;                            /* Hz; one input-frame interval on the position scale */
    int32_t s32Pos;                                /* next output frame's distance from the stored frame, >= 0 */
    int32_t bRefresh;                              /* the adjustment switched between zero and non-zero */
    int32_t s32SpeedAdjust;                        /* per mille, -100..+100 */
    int32_t s32IvtSf;                              /* Q30 reciprocal of s32OutRate */
    int32_t as32LastFrame[ZU_LINEAR_MAX_CHANNELS]; /* last input frame of an interpolating call */
};

ZU_BEGIN_DECLS

/*
 * Writes a new state to *ppstState, or null: for rates outside
 * 1..ZU_LINEAR_MAX_RATE, channels outside 1..ZU_LINEAR_MAX_CHANNELS (nothing
 * allocated) or no memory.  A null ppstState: nothing.  A new state has a
 * silent stored frame and no speed adjustment; its output runs one input
 * frame behind its input.
 */
ZU_API void RES_LinearSRC_Create(RES_LinearSRC_State **ppstState, int32_t s32InRate, int32_t s32OutRate,
                                 int32_t s32BitWidth, int32_t s32Channels);
/* Releases the state; null does nothing. */
ZU_API void RES_LinearSRC_Destroy(RES_LinearSRC_State *pstState);

/* Frames that the next processing call of u32InFrames frames can write at
 * most, for the current speed adjustment (ask again after changing it):
 * floor(n * out / in) + 1, or ceil(n * out / step) + 1 while a negative
 * adjustment holds, saturated at 0xFFFFFFFE. */
ZU_API uint32_t RES_LinearSRC_GetMaxOutputNum(const RES_LinearSRC_State *pstState, uint32_t u32InFrames);

/* 1 if any of the four parameters differs from the state's, else 0. */
ZU_API int32_t RES_LinearSRC_CheckUpdate(const RES_LinearSRC_State *pstState, int32_t s32InRate,
                                         int32_t s32OutRate, int32_t s32BitWidth, int32_t s32Channels);

/* Parameters that differ reset the state as if created anew (stored frame
 * silent, speed adjustment 0, no hand-over pending); the same parameters, or
 * rates or channels that create would refuse, change nothing. */
ZU_API void RES_LinearSRC_UpdateChange(RES_LinearSRC_State *pstState, int32_t s32InRate, int32_t s32OutRate,
                                       int32_t s32BitWidth, int32_t s32Channels);

/* 1 if a processing call would interpolate or has a hand-over pending. */
ZU_API int32_t RES_LinearSRC_CheckDoSRC(const RES_LinearSRC_State *pstState);

/* Consumes the input s32SpeedAdjust / 1000 faster (negative: slower) from
 * the next call on: the step becomes trunc(in * (1000 + adjust) / 1000).
 * Ignored: values outside -100..100, the current value, and a value whose
 * step would be 0 (1 Hz input slowed).  A switch between 0 and non-zero
 * requests a hand-over, done by the next processing call. */
ZU_API void RES_LinearSRC_SetSpeedAdjust(RES_LinearSRC_State *pstState, int32_t s32SpeedAdjust);

/* Converts s32Frames frames, any count of 1 or more (blocks of any sizes form
 * one continuous stream), and returns the output frames written, at most the
 * bound asked just before.  0, changing nothing (a pending hand-over stays
 * pending), for a null state, input or output or s32Frames <= 0. */
ZU_API int32_t RES_LinearSRC_ProcessFrame(RES_LinearSRC_State *pstState, const void *pInput, void *pOutput,
                                          int32_t s32Frames);

/* Scales s32Frames * s32Channels samples in place by the Q15 gain:
 * 2 * floor(sample * gain / 65536), saturated to the sample's range (16-bit
 * samples for bit width 16, 32-bit words otherwise); a gain of 32767 is just
 * below unity, the routine cannot amplify.  A null buffer or a count of 0 or
 * below in either argument: nothing.  Keeps no state. */
ZU_API void RES_Volume_ProcessFrame(void *pBuffer, int32_t s32Frames, int32_t s32BitWidth, int32_t s32Channels,
                                    int16_t s16Gain);

ZU_END_DECLS

#endif /* ZU_LINEAR_SRC_H */
