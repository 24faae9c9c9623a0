// The public calls: validate rates and channels, choose the engine by rate
// pair, and dispatch process and free by the record's engine flag.
#include "zu_resampler.h"

#include "zu_handle_kind.h"
#include "zu_rate_pairs.h"
#include "zu_resample_v2.h"
#include "zu_resampler2x.h"

namespace {

// Mono and stereo search tables of the same rows.
constexpr const auto &RES_SRCFracTable_Mono = zu::kIntRatioPairs;
constexpr const auto &RES_SRCFracTable_Stereo = zu::kIntRatioPairs;

}  // namespace

extern "C" {

RES_ResamplerState *ZU_Resampler_Create(int32_t s32InRate, int32_t s32OutRate, int32_t s32Channels)
{
    const bool channels_ok = s32Channels == 1 || s32Channels == 2;
    if (!zu::is_standard_rate(s32InRate) || !zu::is_standard_rate(s32OutRate) || !channels_ok) {
        return nullptr;
    }
    if (s32InRate == s32OutRate) {
        return RES_Resampler2X_Create(s32InRate, s32OutRate, 0, s32Channels);
    }
    const auto &pairs = s32Channels == 1 ? RES_SRCFracTable_Mono : RES_SRCFracTable_Stereo;
    for (const zu::RES_SRCFracEntry &e : pairs) {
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
    if (zu::is_int_ratio(*pstState)) {
        return RES_Resampler2X_Process(pstState, ps16Input, s32Frames, ps16Output);
    }
    // The object's own rates: the polyphase engine never reconfigures on this path.
    // A linear wrapper holds no rates and is forwarded before they are read.
    const int32_t in_rate = zu::is_linear_wrapper(*pstState) ? 0 : pstState->s32InRate;
    const int32_t out_rate = zu::is_linear_wrapper(*pstState) ? 0 : pstState->s32OutRate;
    return RES_NEW_ResamplerProcessFrame(pstState, ps16Input, ps16Output, s32Frames, in_rate, out_rate, 1);
}

void ZU_Resampler_Free(RES_ResamplerState *pstState)
{
    if (pstState == nullptr) {
        return;
    }
    if (zu::is_int_ratio(*pstState)) {
        RES_Resampler2X_Free(pstState);
    } else {
        RES_NEW_ResamplerFree(pstState);
    }
}

}  // extern "C"
