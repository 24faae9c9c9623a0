/*
 * Polyphase engine: raises the rate between standard rates with a two-wing
 * polyphase FIR filter driven by constant tables, for 16-bit samples and for
 * 18-, 20- and 24-bit samples carried in the top bits of 32-bit words, with
 * interleaved or planar stereo input and reconfiguration on the fly.
 *
 * Every stream its tables do not serve goes to the linear engine
 * (zu_linear_src.h) inside the same kind of object, a linear wrapper; the
 * calls below say what each does on one.  A host tells the two apart on the
 * record (zu_state.h): bLinear != 0 is a wrapper.
 *
 * Output forms:
 *   16-bit object:      16-bit samples, stereo interleaved;
 *   wide mono:          one 32-bit word a sample, the N-bit result in the low
 *                       N bits (negative saturation as the full 32-bit -2^(N-1));
 *   wide stereo:        a 24-bit result in the top 24 bits of each word.
 *
 * Threads: one object is used by one thread at a time; different objects may
 * be used from different threads at once.
 * Memory: create allocates two blocks (through zu_platform.h), free releases
 * them; no other call allocates.
 */
#ifndef ZU_RESAMPLE_V2_H
#define ZU_RESAMPLE_V2_H

#include "zu_limits.h"
#include "zu_state.h"

/* Error results of the polyphase calls (negative as signed values). */
#define RES_NEW_ERR_NULL_OBJECT ((int32_t)0x80000001u) /* null object */
#define RES_NEW_ERR_NULL_BUFFER ((int32_t)0x80000002u) /* null input or output */
#define RES_NEW_ERR_FRAMES      ((int32_t)0x80000003u) /* frames above 2048, below 0, or odd */
#define RES_NEW_ERR_CHANNELS    ((int32_t)0x80000005u) /* channel count not 1 or 2 */
#define RES_NEW_ERR_BIT_WIDTH   ((int32_t)0x80000006u) /* bit width not 16, 18, 20 or 24 */
#define RES_NEW_ERR_BOUND       ((int32_t)0x80000008u) /* output bound failed otherwise */

ZU_BEGIN_DECLS

/*
 * A converter from s32InRate to s32OutRate Hz for s32Channels channels of
 * s32BitWidth-bit samples; bWide16 non-zero sends 16-bit samples through the
 * 32-bit path (wide output forms).
 *
 * Checks, in this order; each failing one returns a linear wrapper made by
 * RES_LinearSRC_Create(in, out, bit width, channels), or null where that
 * refuses (rates outside 1..ZU_LINEAR_MAX_RATE, channels outside
 * 1..ZU_LINEAR_MAX_CHANNELS) or has no memory:
 *   a rate of 0 or below, input not below output, channels not 1 or 2, bit
 *   width not 16, 18, 20 or 24; more than 1280 phases or 255 input samples
 *   per output frame in the reduced ratio; no row of the configuration table
 *   for the pair; and no memory for the record.
 * Null, with nothing left allocated, when the record's buffer cannot be
 * allocated.
 *
 * The wrapper made for want of the record's memory converts the same pair,
 * but by linear interpolation: its delay is 1 input frame instead of about T
 * (T taps per wing, 8 or 16), up to about 90 output frames less at
 * 16000 -> 96000.  A host that needs the polyphase filter checks bLinear
 * after create and treats a wrapper where it expected none as a failure.
 */
ZU_API RES_ResamplerState *RES_NEW_ResamplerCreate(int32_t s32InRate, int32_t s32OutRate, int32_t s32Channels,
                                                   int32_t s32BitWidth, int32_t bWide16);

/*
 * Reconfigures a polyphase object to a new pair: 0 on success, -1 with the
 * object unchanged for a null object, a linear wrapper, a rate of 0 or below,
 * a reduced ratio beyond the limits, or no row for the pair (this call also
 * takes the table's first rows that create skips: 32000 -> 48000 gets 8
 * taps here, 16 from create).  Kept: channels, bit width, bWide16 and the
 * buffer, whose samples serve as the new configuration's history (after a
 * change to more taps its oldest part is from earlier use of the buffer).
 * Reset: tables, taps, rates, phase and read position.  No allocation.
 */
ZU_API int32_t RES_ResampleConfig(RES_ResamplerState *pstState, int32_t s32InRate, int32_t s32OutRate);

/* Restarts the stream: phase and read position reset, history silent; the
 * configuration stays.  A null object or a linear wrapper: nothing. */
ZU_API void RES_NEW_ResampleFlush(RES_ResamplerState *pstState);

/* 0 if the object holds these four parameters, 1 if any differs; a linear
 * wrapper answers RES_LinearSRC_CheckUpdate.  RES_NEW_ERR_NULL_OBJECT for null. */
ZU_API int32_t RES_NEW_ResamplerCheck(const RES_ResamplerState *pstState, int32_t s32InRate, int32_t s32OutRate,
                                      int32_t s32Channels, int32_t s32BitWidth);

/*
 * Output frames one call of s32Frames frames writes at most, for the
 * object's current configuration: floor(out * (s32Frames + channels - 1) /
 * in) + 1.  Checks, in this order: null object RES_NEW_ERR_NULL_OBJECT; a
 * linear wrapper answers the linear bound for any count, saturated at
 * INT32_MAX (never an error code); s32Frames odd, below 0 or above
 * ZU_MAX_BLOCK_FRAMES RES_NEW_ERR_FRAMES.
 *
 * A process call that carries other rates reconfigures before it converts,
 * and then writes up to the new pair's bound, which can be far larger (2231
 * frames for 2048 stereo frames at 44100 -> 48000, 12288 written by the same
 * block once the call switches to 8000 -> 48000).  To
 * change rates safely, call RES_ResampleConfig with the new pair first and
 * ask the bound after it (a refused change keeps the old configuration, and
 * the bound stays right), or size the buffer for the new pair by the formula
 * above.
 */
ZU_API int32_t RES_NEW_ResamplerGetMaxOutputNum(const RES_ResamplerState *pstState, int32_t s32Frames);

/* Releases the object or wrapper; null does nothing. */
ZU_API void RES_NEW_ResamplerFree(RES_ResamplerState *pstState);

/*
 * Converts one block and returns the output frames written.  Input: int16_t
 * samples for bit width 16, int32_t words otherwise.  bInterleaved 0 takes
 * planar stereo (all channel-0 samples, then all channel-1 samples), any
 * other value interleaved; mono ignores it.
 *
 * Checks, in this order, each returning without changing anything:
 *   null object                       RES_NEW_ERR_NULL_OBJECT;
 *   a linear wrapper: null input or output RES_NEW_ERR_NULL_BUFFER, else the
 *   result of RES_LinearSRC_ProcessFrame (any count of 1 or more; 0 for 0 or
 *   below; rates and bInterleaved unused);
 *   null input                        RES_NEW_ERR_NULL_BUFFER;
 *   s32Frames odd, below 0 or above ZU_MAX_BLOCK_FRAMES  RES_NEW_ERR_FRAMES;
 *   null output                       RES_NEW_ERR_NULL_BUFFER.
 * Then, when s32InRate and s32OutRate differ from the object's, the call
 * reconfigures as RES_ResampleConfig does; a pair it cannot serve leaves the
 * old configuration, which converts this block (see the bound above for the
 * output size across such a change).
 */
ZU_API int32_t RES_NEW_ResamplerProcessFrame(RES_ResamplerState *pstState, const void *pInput, void *pOutput,
                                             int32_t s32Frames, int32_t s32InRate, int32_t s32OutRate,
                                             int32_t bInterleaved);

ZU_END_DECLS

#endif /* ZU_RESAMPLE_V2_H */
