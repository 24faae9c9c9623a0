// The integer-ratio object: create, process, flush, free and the size queries,
// with the kernel lists and the pass-through kernels.
#include <cstring>

#include "res2x_kernels.h"
#include "zu_handle_copy.h"
#include "zu_platform.h"

namespace {

// Runs a 16-bit integer-ratio resampler over one heap record that owns a single sample buffer,
// laid out as filter history followed by room for the incoming block. Create sizes that buffer
// from the taps table, and the process call picks a kernel by channel count and index. History and
// decimation phase live in the record between calls, so the blocks of one stream must be passed in
// order. The size queries use only the stored rates and channel count, never the kernel index.
constexpr int32_t kMaxProcIndex = 8;

const RES_KernelFn *kernel_list(int32_t channels)
{
    const zu::Res2xKernelSet &set = zu::isa_pick(zu::kRes2xKernelSets);
    switch (channels) {
    case 1: return set.mono;
    case 2: return set.stereo;
    default: return nullptr;
    }
}

// trunc(num * a / b) + add, in double as the queries are defined, saturated
// to int32 rather than converting an out-of-range double.
int32_t scaled_count(int32_t channels, int32_t n, int32_t a, int32_t b, int32_t add)
{
    // The sum is widened to 64 bits before the product is taken in double, so a count near
    // INT32_MAX cannot overflow. For example, 160 mono frames from 16000 to 48000 give 160 * 3 =
    // 480, and with add = 1 the result is 481; in stereo the sum is 161 and the result 484.
    const double q = static_cast<double>(int64_t{channels} + n - 1) * a / b;
    // Taking add off the limit keeps the final addition in range: with add = 1 the largest value
    // that passes truncates to 2147483645.
    if (q >= 2147483647.0 - add) {
        return INT32_MAX;
    }
    if (q <= -2147483648.0) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(q) + add;
}

}  // namespace

extern "C" {

// Half the history length in frames, by kernel index; create doubles it. Index 4 holds 15, so its
// history is 30 frames, which is 60 samples in stereo.
const int32_t RES_resampler_nwing[zu::kRes2xListSize] = {0, 16, 16, 4, 15, 4, 24, 0, 0};

const RES_KernelFn RES_resample_mono_proc_list[zu::kRes2xListSize] = {
    RES_ResamplerMono1X1Process,  // 0: pass-through
    RES_ResamplerMono1X2Process,  // 1: up by 2
    RES_ResamplerMono2X1Process,  // 2: down by 2
    RES_ResamplerMono1X4Process,  // 3: up by 4
    RES_ResamplerMono4X1Process,  // 4: down by 4
    RES_ResamplerMono1X6Process,  // 5: up by 6
    RES_ResamplerMono6X1Process,  // 6: down by 6
    nullptr,                      // 7: empty
    nullptr,                      // 8: empty
};

const RES_KernelFn RES_resample_stero_proc_list[zu::kRes2xListSize] = {
    RES_ResamplerStereo1X1Process,  // 0: pass-through
    RES_ResamplerStereo1X2Process,  // 1: up by 2
    RES_ResamplerStereo2X1Process,  // 2: down by 2
    RES_ResamplerStereo1X4Process,  // 3: up by 4
    RES_ResamplerStereo4X1Process,  // 4: down by 4
    RES_ResamplerStereo1X6Process,  // 5: up by 6
    RES_ResamplerStereo6X1Process,  // 6: down by 6
    nullptr,                        // 7: empty
    nullptr,                        // 8: empty
};

// Pass-through keeps no history and leaves the state untouched; input and output must not overlap,
// as memcpy requires.
int32_t RES_ResamplerMono1X1Process(RES_ResamplerState *, const int16_t *in, int32_t n, int16_t *out)
{
    std::memcpy(out, in, sizeof(int16_t) * static_cast<size_t>(n));
    return n;
}

int32_t RES_ResamplerStereo1X1Process(RES_ResamplerState *, const int16_t *in, int32_t n, int16_t *out)
{
    std::memcpy(out, in, sizeof(int16_t) * 2 * static_cast<size_t>(n));
    return n;
}

RES_ResamplerState *RES_Resampler2X_Create(int32_t s32InRate, int32_t s32OutRate, int32_t s32ProcIndex,
                                           int32_t s32Channels)
{
    if (s32Channels != 1 && s32Channels != 2) {
        return nullptr;
    }
    // Indexes 7 and 8 are accepted here although their slots are empty; processing such an object
    // returns 0.
    if (s32ProcIndex < 0 || s32ProcIndex > kMaxProcIndex) {
        return nullptr;
    }
    const int32_t taps = RES_resampler_nwing[s32ProcIndex];
    auto *st = static_cast<RES_ResamplerState *>(ZU_MALLOC(RES_MODULE_ID, sizeof(RES_ResamplerState)));
    if (st == nullptr) {
        return nullptr;
    }
    *st = RES_ResamplerState{};  // a host may read every field
    const int32_t hist = 2 * taps * s32Channels;
    // The buffer starts zeroed, so the first outputs are filtered against silence.
    st->ps16Buf = static_cast<int16_t *>(ZU_CALLOC(
        RES_MODULE_ID, static_cast<uint32_t>(hist + s32Channels * zu::kRes2xRoomFrames), sizeof(int16_t)));
    if (st->ps16Buf == nullptr) {
        ZU_FREE(RES_MODULE_ID, st);
        return nullptr;
    }
    st->ps16In = st->ps16Buf + hist;
    st->s32InRate = s32InRate;
    st->s32OutRate = s32OutRate;
    st->s32Channels = s32Channels;
    st->s32Taps = taps;
    st->s32HistLen = hist;
    st->s32ProcIndex = s32ProcIndex;
    st->s32Phase = 0;
    st->bIntRatio = 1;
    RES_Resample2X_Flush(st);
    return st;
}

int32_t RES_Resampler2X_Process(RES_ResamplerState *pstState, const int16_t *ps16Input, int32_t s32Frames,
                                int16_t *ps16Output)
{
    // The frame limit of 2048 keeps the staged block inside the 8192 frames of room behind the
    // history. Zero frames is not refused and goes on to the kernel.
    if (s32Frames > zu::kRes2xMaxFrames || s32Frames < 0 || ps16Output == nullptr || ps16Input == nullptr ||
        pstState == nullptr) {
        return 0;
    }
    if (pstState->s32ProcIndex < 0 || pstState->s32ProcIndex > kMaxProcIndex) {
        return 0;
    }
    const RES_KernelFn *list = kernel_list(pstState->s32Channels);
    if (list == nullptr || list[pstState->s32ProcIndex] == nullptr) {
        return 0;
    }
    return list[pstState->s32ProcIndex](pstState, ps16Input, s32Frames, ps16Output);
}

void RES_Resample2X_Flush(RES_ResamplerState *pstState)
{
    // The history and the decimation phase stay: a flushed stream continues
    // exactly as an unflushed one.
    if (pstState != nullptr) {
        pstState->ps16In = pstState->ps16Buf + pstState->s32HistLen;
    }
}

void RES_Resampler2X_Free(RES_ResamplerState *pstState)
{
    if (pstState == nullptr) {
        return;
    }
    // The buffer goes first, because its pointer is read from the record.
    if (pstState->ps16Buf != nullptr) {
        ZU_FREE(RES_MODULE_ID, pstState->ps16Buf);
    }
    ZU_FREE(RES_MODULE_ID, pstState);
}

int32_t RES_Resampler2X_GetMaxOutputNum(const RES_ResamplerState *pstState, int32_t s32InFrames)
{
    // Either rate may be the divisor in one of the two queries, so a zero rate gives 0 in both.
    if (pstState == nullptr || pstState->s32InRate == 0 || pstState->s32OutRate == 0) {
        return 0;
    }
    return scaled_count(pstState->s32Channels, s32InFrames, pstState->s32OutRate, pstState->s32InRate, 1);
}

int32_t RES_Resampler2X_GetMinInputNum(const RES_ResamplerState *pstState, int32_t s32OutFrames)
{
    if (pstState == nullptr || pstState->s32InRate == 0 || pstState->s32OutRate == 0) {
        return 0;
    }
    return scaled_count(pstState->s32Channels, s32OutFrames, pstState->s32InRate, pstState->s32OutRate, 0);
}

}  // extern "C"

// The copy carries the history and phase but owns its own buffer, so both objects can continue the
// stream independently and be freed separately.
RES_ResamplerState *zu::copy_int_ratio(const RES_ResamplerState &from)
{
    auto *st = static_cast<RES_ResamplerState *>(ZU_MALLOC(RES_MODULE_ID, sizeof(RES_ResamplerState)));
    if (st == nullptr) {
        return nullptr;
    }
    *st = from;
    // Must match the size create allocates, since the whole buffer is copied.
    const auto samples = static_cast<uint32_t>(from.s32HistLen + from.s32Channels * kRes2xRoomFrames);
    st->ps16Buf = static_cast<int16_t *>(ZU_CALLOC(RES_MODULE_ID, samples, sizeof(int16_t)));
    if (st->ps16Buf == nullptr) {
        ZU_FREE(RES_MODULE_ID, st);
        return nullptr;
    }
    std::memcpy(st->ps16Buf, from.ps16Buf, sizeof(int16_t) * samples);
    // The assigned pointer still refers to the source's buffer, so it is rebuilt at the same
    // offset in the new one.
    st->ps16In = st->ps16Buf + (from.ps16In - from.ps16Buf);
    return st;
}
