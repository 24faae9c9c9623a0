// The public calls: validate rates and channels, choose the engine by rate
// pair, and dispatch process and free by the record's engine flag.
#include "zu_resampler.h"

#include "zu_resample_v2.h"
#include "zu_resampler2x.h"

namespace {

struct RES_SRCFracEntry {
    int32_t s32InRate;
    int32_t s32OutRate;
    int32_t s32ProcIndex;
};

constexpr int32_t kSupportedRates[] = {8000,  11025, 12000, 16000, 22050,  24000, 32000,
                                       44100, 48000, 88200, 96000, 176400, 192000};

// Rate pairs served by the integer-ratio kernels; other integer ratios (24000
// to 48000, say) go to the polyphase engine.
constexpr RES_SRCFracEntry kPairs[] = {
    {8000, 16000, 1},   // up by 2
    {8000, 32000, 3},   // up by 4
    {8000, 48000, 5},   // up by 6
    {16000, 8000, 2},   // down by 2
    {16000, 32000, 1},  // up by 2
    {22050, 44100, 1},  // up by 2
    {32000, 8000, 4},   // down by 4
    {32000, 16000, 2},  // down by 2
    {44100, 22050, 2},  // down by 2
    {48000, 8000, 6},   // down by 6
};

// Mono and stereo search tables of the same rows.
constexpr const RES_SRCFracEntry (&RES_SRCFracTable_Mono)[10] = kPairs;
constexpr const RES_SRCFracEntry (&RES_SRCFracTable_Stereo)[10] = kPairs;

bool supported(int32_t rate)
{
    for (int32_t r : kSupportedRates) {
        if (r == rate) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" {

RES_ResamplerState *ZU_Resampler_Create(int32_t s32InRate, int32_t s32OutRate, int32_t s32Channels)
{
    if (!supported(s32InRate) || !supported(s32OutRate) || (s32Channels != 1 && s32Channels != 2)) {
        return nullptr;
    }
    if (s32InRate == s32OutRate) {
        return RES_Resampler2X_Create(s32InRate, s32OutRate, 0, s32Channels);
    }
    const auto &pairs = s32Channels == 1 ? RES_SRCFracTable_Mono : RES_SRCFracTable_Stereo;
    for (const RES_SRCFracEntry &e : pairs) {
        if (e.s32InRate == s32InRate && e.s32OutRate == s32OutRate) {
            return RES_Resampler2X_Create(s32InRate, s32OutRate, e.s32ProcIndex, s32Channels);
        }
    }
    return RES_NEW_ResamplerCreate(s32InRate, s32OutRate, s32Channels, 16, 0);
}

int32_t ZU_Resampler_Process(RES_ResamplerState *pstState, const int16_t *ps16Input, int32_t s32Frames,
                             int16_t *ps16Output)
{
    if (ps16Output == nullptr || ps16Input == nullptr || pstState == nullptr) {
        return 0;
    }
    if (pstState->bIntRatio == 1) {
        return RES_Resampler2X_Process(pstState, ps16Input, s32Frames, ps16Output);
    }
    // The object's own rates: the polyphase engine never reconfigures on this path.
    // A linear wrapper holds no rates and is forwarded before they are read.
    const int32_t in_rate = pstState->bLinear != 0 ? 0 : pstState->s32InRate;
    const int32_t out_rate = pstState->bLinear != 0 ? 0 : pstState->s32OutRate;
    return RES_NEW_ResamplerProcessFrame(pstState, ps16Input, ps16Output, s32Frames, in_rate, out_rate, 1);
}

void ZU_Resampler_Free(RES_ResamplerState *pstState)
{
    if (pstState == nullptr) {
        return;
    }
    if (pstState->bIntRatio == 1) {
        RES_Resampler2X_Free(pstState);
    } else {
        RES_NEW_ResamplerFree(pstState);
    }
}

}  // extern "C"
