// Frame processing of the polyphase engine: the checks and their error codes,
// reconfiguration on a rate change, forwarding of linear wrappers, staging of
// 16-bit and wide input (planar stereo made interleaved), the loops, and the
// history move.
#include <cstring>

#include "poly_loops.h"
#include "poly_object.h"
#include "poly_process.h"
#include "zu_linear_src.h"
#include "zu_resample_v2.h"

namespace zu {

int32_t RES_cvtShortShort(int16_t *dst, const int16_t *src, int32_t frames, int32_t bInterleaved, int32_t channels)
{
    if (channels == 2 && bInterleaved == 0) {
        for (int32_t i = 0; i < frames; ++i) {
            dst[2 * i] = src[i];
            dst[2 * i + 1] = src[frames + i];
        }
        return 2 * frames;
    }
    const int32_t samples = channels == 2 ? 2 * frames : frames;
    std::memcpy(dst, src, sizeof(int16_t) * static_cast<size_t>(samples));
    return samples;
}

namespace {

// A sample shifted left by `shift` bits (16: a 16-bit sample to the top
// half of the word; 0: a wide word as it is), as a shift so that the copy
// vectorizes on every target.
template <int Shift, class Source>
int32_t widened(Source v)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(v)) << Shift);
}

template <int Shift, class Source>
int32_t widen(int32_t *dst, const Source *src, int32_t frames, int32_t bInterleaved, int32_t channels)
{
    if (channels == 2 && bInterleaved == 0) {
        for (int32_t i = 0; i < frames; ++i) {
            dst[2 * i] = widened<Shift>(src[i]);
            dst[2 * i + 1] = widened<Shift>(src[frames + i]);
        }
        return 2 * frames;
    }
    const int32_t samples = channels == 2 ? 2 * frames : frames;
    if constexpr (Shift == 0) {
        std::memcpy(dst, src, sizeof(int32_t) * static_cast<size_t>(samples));
    } else {
        for (int32_t i = 0; i < samples; ++i) {
            dst[i] = widened<Shift>(src[i]);
        }
    }
    return samples;
}

// The buffer holds the old history followed by the new frames, and its last s32HistLen samples
// become the next history. With 8 taps in stereo that is 32 samples; after 4 frames they move from
// index 8 to 0, overlapping themselves, hence memmove. Zero frames leave the history as it was.
template <class Sample>
void keep_history(Sample *buf, int32_t frames, const RES_ResamplerState *st)
{
    std::memmove(buf, buf + static_cast<size_t>(frames) * st->s32Channels,
                 sizeof(Sample) * static_cast<size_t>(st->s32HistLen));
}

// The staging, the loop and the history move of each path, inlined into the
// entries so that the loop's indirect call sits in the entry that picks the
// loop set (scripts/stack_usage.py follows it to that set's loops only).
[[gnu::always_inline]] inline int32_t run16(const PolyLoops &loops, RES_ResamplerState *st, const int16_t *in,
                                            int32_t frames, int16_t *out, int32_t bInterleaved, PolyRoom *room)
{
    RES_cvtShortShort(st->ps16In, in, frames, bInterleaved, st->s32Channels);
    const int slot = poly_taps_slot(st->s32Taps);
    const PolyLoop16 loop = st->s32Channels == 1 ? loops.mono16[slot] : loops.stereo16[slot];
    const int32_t produced = loop(st, st->ps16In, frames, out, room);
    keep_history(st->ps16Buf, frames, st);
    return produced;
}

}  // namespace

int32_t RES_cvt2int(int32_t *dst, const void *src, int32_t frames, int32_t bits, int32_t bInterleaved,
                    int32_t channels)
{
    // 16-bit samples go to the top half of the word; wide words are stored as they are.
    if (bits == 16) {
        return widen<16>(dst, static_cast<const int16_t *>(src), frames, bInterleaved, channels);
    }
    return widen<0>(dst, static_cast<const int32_t *>(src), frames, bInterleaved, channels);
}

namespace {

[[gnu::always_inline]] inline int32_t mono_wide(const PolyLoops &loops, RES_ResamplerState *st, const void *in,
                                                int32_t frames, int32_t *out, PolyRoom *room)
{
    RES_cvt2int(st->ps32In, in, frames, st->s32BitWidth, 1, 1);
    const PolyLoopWide loop = loops.mono_wide[poly_width_slot(st->s32BitWidth)][poly_taps_slot(st->s32Taps)];
    const int32_t produced = loop(st, st->ps32In, frames, out, room);
    keep_history(st->ps32Buf, frames, st);
    return produced;
}

[[gnu::always_inline]] inline int32_t stereo_wide(const PolyLoops &loops, RES_ResamplerState *st, const void *in,
                                                  int32_t frames, int32_t *out, int32_t bInterleaved,
                                                  PolyRoom *room)
{
    RES_cvt2int(st->ps32In, in, frames, st->s32BitWidth, bInterleaved, 2);
    const int32_t produced = loops.stereo_wide[poly_taps_slot(st->s32Taps)](st, st->ps32In, frames, out, room);
    keep_history(st->ps32Buf, frames, st);
    return produced;
}

// Inlined into the exported call: a call of its own, with one more argument
// than the exported call has registers for, would add its frame.
[[gnu::always_inline]] inline int32_t process(const PolyLoops &loops, RES_ResamplerState *st, const void *in,
                                              void *out, int32_t frames, int32_t in_rate, int32_t out_rate,
                                              int32_t bInterleaved, PolyRoom *room)
{
    if (st == nullptr) {
        return RES_NEW_ERR_NULL_OBJECT;
    }
    if (zu::is_linear_wrapper(*st)) {
        if (in == nullptr || out == nullptr) {
            return RES_NEW_ERR_NULL_BUFFER;
        }
        return RES_LinearSRC_ProcessFrame(st->pstLinear, in, out, frames);
    }
    if (in == nullptr) {
        return RES_NEW_ERR_NULL_BUFFER;
    }
    if (frames < 0 || frames > kPolyMaxFrames || (frames & 1) != 0) {
        return RES_NEW_ERR_FRAMES;
    }
    if (out == nullptr) {
        return RES_NEW_ERR_NULL_BUFFER;
    }
    if (in_rate != st->s32InRate || out_rate != st->s32OutRate) {
        // On failure the object keeps its configuration; the next call tries again.
        (void)RES_ResampleConfig(st, in_rate, out_rate);
    }
    const int32_t bound = RES_NEW_ResamplerGetMaxOutputNum(st, frames);
    if (bound < 0) {
        return bound == RES_NEW_ERR_NULL_OBJECT || bound == RES_NEW_ERR_FRAMES ? bound : RES_NEW_ERR_BOUND;
    }
    if (st->s32Channels != 1 && st->s32Channels != 2) {
        return RES_NEW_ERR_CHANNELS;
    }
    if (!poly_bit_width_ok(st->s32BitWidth)) {
        return RES_NEW_ERR_BIT_WIDTH;
    }
    if (!poly_uses_wide_buffer(st)) {
        return run16(loops, st, static_cast<const int16_t *>(in), frames, static_cast<int16_t *>(out),
                     bInterleaved, room);
    }
    if (st->s32Channels == 1) {
        return mono_wide(loops, st, in, frames, static_cast<int32_t *>(out), room);
    }
    return stereo_wide(loops, st, in, frames, static_cast<int32_t *>(out), bInterleaved, room);
}

}  // namespace

int32_t poly_process(const PolyLoops &loops, RES_ResamplerState *st, const void *in, void *out, int32_t frames,
                     int32_t in_rate, int32_t out_rate, int32_t bInterleaved)
{
    return process(loops, st, in, out, frames, in_rate, out_rate, bInterleaved, nullptr);
}

int32_t poly_process_in_room(const PolyLoops &loops, PolyRoom &room, RES_ResamplerState *st, const void *in,
                             void *out, int32_t frames, int32_t in_rate, int32_t out_rate, int32_t bInterleaved)
{
    return process(loops, st, in, out, frames, in_rate, out_rate, bInterleaved, &room);
}

int32_t poly_process_lent(RES_ResamplerState *st, const void *in, void *out, int32_t frames, PolyRoom &room)
{
    if (st == nullptr) {
        return RES_NEW_ERR_NULL_OBJECT;
    }
    return process(isa_pick(kPolyLoopSetsLent), st, in, out, frames, st->s32InRate, st->s32OutRate, 1, &room);
}

}  // namespace zu

extern "C" int32_t RES_NEW_ResamplerProcessFrame(RES_ResamplerState *pstState, const void *pInput, void *pOutput,
                                                 int32_t s32Frames, int32_t s32InRate, int32_t s32OutRate,
                                                 int32_t bInterleaved)
{
    return zu::process(zu::isa_pick(zu::kPolyLoopSets), pstState, pInput, pOutput, s32Frames, s32InRate,
                       s32OutRate, bInterleaved, nullptr);
}
