// What serves a pair of the public calls: the engine, its filter and its
// table, read from a converter, for the README's engine table.
#ifndef ZR_ENGINE_INFO_H
#define ZR_ENGINE_INFO_H

#include <string>

#include "zu_linear_src.h"
#include "zu_state.h"

namespace zr {

enum class EngineKind { integer_ratio, polyphase, linear };

struct EngineInfo {
    EngineKind kind = EngineKind::linear;
    std::string filter;  // "up by 2", "down by 6", "pass-through", "16 taps per wing", "linear interpolation"
    int taps = 0;        // integer-ratio: taps per output; polyphase: taps per wing; linear: 0
    std::string table;   // coefficient table, empty for none
    std::string family;  // filter design: cutoff and stop-band attenuation
};

const char *engine_name(EngineKind kind);

// A handle from ZU_Resampler_Create or RES_NEW_ResamplerCreate.
EngineInfo describe(const RES_ResamplerState &state);
EngineInfo describe(const RES_LinearSRC_State &state);

// "polyphase engine, 8 taps per wing, RES_res_11_12_mid_filttab" and the like.
std::string summary(const EngineInfo &info);

}  // namespace zr

#endif  // ZR_ENGINE_INFO_H
