/*
 * zuresample's public interface: 16-bit mono or stereo (interleaved) streams
 * between the 13 standard rates of zu_limits.h (ZU_STANDARD_RATES): 8000,
 * 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000,
 * 176400 and 192000 Hz.
 *
 * Threads: one converter is used by one thread at a time; different
 * converters may be used from different threads at once.
 * Memory: create allocates (through zu_platform.h), process never does,
 * free releases everything create took.
 */
#ifndef ZU_RESAMPLER_H
#define ZU_RESAMPLER_H

#include "zu_limits.h"
#include "zu_state.h"

ZU_BEGIN_DECLS

/*
 * A converter from s32InRate to s32OutRate Hz for s32Channels (1 or 2).
 *
 * Checks, in this order: both rates standard and the channel count 1 or 2,
 * else null with nothing allocated.  Then the engine by rate pair: equal
 * rates and ten pairs of a factor of 2, 4 or 6 get the integer-ratio engine
 * (zu_resampler2x.h), every other pair the polyphase create
 * (zu_resample_v2.h, 16-bit), which keeps the upward pairs its tables serve
 * and hands the rest to the linear engine.  The README's table (printed by
 * zu-engine-table from the library) gives the engine and delay of each of
 * the 169 pairs.
 *
 * Null when memory runs out, with nothing left allocated.  One exception: on
 * a polyphase pair, when only the polyphase record cannot be allocated, the
 * result is a working linear converter (delay 1 input frame instead of about
 * 8 or 16) rather than null.  A host that needs the pair's own engine tells
 * them apart on the record (zu_state.h): bIntRatio == 1 integer-ratio, else
 * bLinear != 0 linear, else polyphase.
 */
ZU_API RES_ResamplerState *ZU_Resampler_Create(int32_t s32InRate, int32_t s32OutRate, int32_t s32Channels);

/*
 * Converts one block of s32Frames interleaved frames and returns the output
 * frames written to ps16Output.  Blocks of any sizes the engine takes form
 * one continuous stream; a refused call changes neither the converter nor
 * the output buffer.
 *
 * Checks, in this order: a null converter, input or output gives 0.  Then the
 * engine's own answer, which differs by engine:
 *   integer-ratio  0..ZU_MAX_BLOCK_FRAMES (2048) frames, odd counts included;
 *                  a count below 0 or above 2048 gives 0;
 *   polyphase      0..2048 frames, an even count; an odd count, below 0 or
 *                  above 2048 gives RES_NEW_ERR_FRAMES (negative);
 *   linear         any count of 1 or more is processed, with no upper limit;
 *                  0 or below gives 0.
 * A host that feeds fixed blocks of at most 2048 even frames meets none of
 * these refusals.  The call never reconfigures: the converter keeps its rates.
 *
 * Output buffer: ceil(s32Frames * out / in) + 1 frames suffice for every
 * engine and every block.
 */
ZU_API int32_t ZU_Resampler_Process(RES_ResamplerState *pstState, const int16_t *ps16Input, int32_t s32Frames,
                                    int16_t *ps16Output);

/* Releases a converter of any engine; null does nothing. */
ZU_API void ZU_Resampler_Free(RES_ResamplerState *pstState);

ZU_END_DECLS

#endif /* ZU_RESAMPLER_H */
