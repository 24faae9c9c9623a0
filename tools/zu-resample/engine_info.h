// What serves a stream: the engine, its filter and its delay, read from a
// converter right after it was created.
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
    // Input frames from an input instant to the output frame that shows it:
    // output frame j of the stream stands for input time j * in / out - delay.
    double delay_in = 0;
};

const char *engine_name(EngineKind kind);

// A handle from ZU_Resampler_Create or RES_NEW_ResamplerCreate, before its first block.
EngineInfo describe(const RES_ResamplerState &state);
// A linear state before its first block (its delay depends on a pending refresh).
EngineInfo describe(const RES_LinearSRC_State &state);

// "polyphase engine, 8 taps per wing, RES_res_11_12_mid_filttab" and the like.
std::string summary(const EngineInfo &info);

}  // namespace zr

#endif  // ZR_ENGINE_INFO_H
