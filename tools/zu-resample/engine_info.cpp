/*
 * Turns the state of a live converter into an EngineInfo that can be printed. describe() looks at
 * the state's flags and hands it to the integer-ratio, linear or polyphase reading, which fill the
 * same set of fields; summary() then joins some of them into a line of text. The states are taken
 * by const reference and the results own their strings, so an EngineInfo stays valid after the
 * converter is freed.
 */
#include "engine_info.h"

#include <iterator>

#include "filter_names.h"
#include "text.h"
#include "zu_resample_rom.h"

namespace zr {

namespace {

// The integer-ratio kernels by kernel index: the factor's filter and its design.
struct Kernel {
    const char *filter;
    const char *table;
    const char *family;
    int factor;  // > 0 up, < 0 down, 0 pass-through
};

// The position of a row is its meaning: integer_ratio() indexes this array with s32ProcIndex, so
// the rows must stay in the order of those indices.
constexpr Kernel kKernels[] = {
    {"pass-through", "", "", 0},
    {"up by 2", "RES_coef1x2", "cutoff 0.93, 80 dB", 2},
    {"down by 2", "RES_coef2x1_mid", "cutoff 0.985, 70 dB", -2},
    {"up by 4", "RES_coef1x4", "cutoff 1.0, 60 dB", 4},
    {"down by 4", "RES_coef4x1", "cutoff 1.0, 60 dB", -4},
    {"up by 6", "RES_coef1x6", "cutoff 1.0, 60 dB", 6},
    {"down by 6", "RES_coef6x1", "cutoff 1.0, 60 dB", -6},
};

EngineInfo integer_ratio(const RES_ResamplerState &st)
{
    EngineInfo info;
    info.kind = EngineKind::integer_ratio;
    const int32_t index = st.s32ProcIndex;
    if (index < 0 || index >= static_cast<int32_t>(std::size(kKernels))) {
        info.filter = "no kernel";
        return info;
    }
    const Kernel &k = kKernels[index];
    const int32_t t = st.s32Taps;
    info.filter = k.filter;
    info.table = k.table;
    info.family = k.family;
    // Pass-through leaves taps at 0, which the engine table prints as a dash.
    if (k.factor != 0) {
        info.taps = 2 * t;
    }
    return info;
}

EngineInfo polyphase(const RES_ResamplerState &st)
{
    EngineInfo info;
    info.kind = EngineKind::polyphase;
    info.taps = st.s32Taps;
    info.filter = cat(std::to_string(st.s32Taps), " taps per wing");
    const char *name = coef_table_name(st.ps16CoefTab);
    info.table = name != nullptr ? name : "unnamed table";
    info.family = st.s32Taps == ZU_RES_GOOD_TAPS ? "good: cutoff 0.93, 80 dB" : "mid: cutoff 0.985, 70 dB";
    return info;
}

}  // namespace

const char *engine_name(EngineKind kind)
{
    switch (kind) {
    case EngineKind::integer_ratio: return "integer-ratio";
    case EngineKind::polyphase: return "polyphase";
    case EngineKind::linear: return "linear";
    }
    return "unknown";
}

EngineInfo describe(const RES_ResamplerState &state)
{
    // The integer-ratio flag is tested first, so it wins over a linear object; bLinear counts only
    // together with a non-null pstLinear, as the pointer is dereferenced.
    if (state.bIntRatio == 1) {
        return integer_ratio(state);
    }
    if (state.bLinear != 0 && state.pstLinear != nullptr) {
        return describe(*state.pstLinear);
    }
    return polyphase(state);
}

EngineInfo describe(const RES_LinearSRC_State &state)
{
    EngineInfo info;
    info.kind = EngineKind::linear;
    const bool pass = state.s32Step == state.s32OutRate;
    info.filter = pass ? "pass-through" : "linear interpolation";
    return info;
}

std::string summary(const EngineInfo &info)
{
    std::string s = cat(engine_name(info.kind), " engine, ", info.filter);
    if (!info.table.empty()) {
        s += cat(", ", info.table);
    }
    return s;
}

}  // namespace zr
