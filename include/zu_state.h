/*
 * RES_ResamplerState: the converter object shared by the integer-ratio and
 * polyphase engines and by linear wrappers.  Callers treat it as a handle
 * whose fields they may read but never write; the engines own them.  On a
 * 32-bit target the record is 23 words.
 *
 * Which engine a handle has (the public create and the polyphase create can
 * both hand back a linear wrapper): the flags, tested in this order,
 * bIntRatio == 1 integer-ratio (zu_resampler2x.h), then bLinear != 0 a linear
 * wrapper (its state in pstLinear, zu_linear_src.h), else polyphase
 * (zu_resample_v2.h).
 */
#ifndef ZU_STATE_H
#define ZU_STATE_H

#include "zu_defs.h"

typedef struct RES_LinearSRC_State RES_LinearSRC_State;

typedef struct RES_ResamplerState {
    int32_t s32UpFactor;            /* polyphase: phases in use, out / gcd */
    int32_t s32DownFactor;          /* polyphase: in / gcd */
    int32_t s32InRate;              /* Hz */
    int32_t s32OutRate;             /* Hz */
    int32_t s32ProcIndex;           /* integer-ratio: kernel index 0..8 */
    int32_t s32Channels;            /* 1 or 2, interleaved */
    int32_t s32Taps;                /* coefficient pairs per phase / taps per wing */
    int32_t s32HistLen;             /* history samples: 2 * s32Taps * s32Channels */
    int32_t s32Phase;               /* polyphase phase; integer-ratio decimation phase */
    int32_t s32InOffset;            /* polyphase read-position carry, in samples */
    int32_t s32BitWidth;            /* polyphase: 16, 18, 20 or 24 */
    int16_t *ps16Buf;               /* 16-bit work buffer (owned) */
    int16_t *ps16In;                /* ps16Buf + s32HistLen */
    int32_t *ps32Buf;               /* 32-bit work buffer (owned) */
    int32_t *ps32In;                /* ps32Buf + s32HistLen */
    const int16_t *ps16CoefMirror;  /* right-wing coefficient row */
    const int16_t *ps16CoefPhase;   /* left-wing coefficient row */
    const int16_t *ps16CoefTab;     /* selected coefficient table */
    const uint32_t *pu32PhaseTab;   /* selected phase-step table */
    int32_t bWide16;                /* 16-bit samples go through the 32-bit path */
    int32_t bLinear;                /* wraps a linear converter */
    int32_t bIntRatio;              /* belongs to the integer-ratio engine */
    RES_LinearSRC_State *pstLinear; /* wrapped linear state (owned) */
} RES_ResamplerState;

#endif /* ZU_STATE_H */
