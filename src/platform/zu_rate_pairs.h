// The standard rates as an array, and the rate pairs of the public calls that
// the integer-ratio kernels serve: the public create and the tests read the
// engine of a pair from here.  Other pairs go to the polyphase create, which
// keeps the upward pairs its configuration table serves and hands the rest to
// the linear engine.
#ifndef ZU_RATE_PAIRS_H
#define ZU_RATE_PAIRS_H

#include <cstdint>

#include "zu_limits.h"

namespace zu {

#define ZU_RATE_ITEM_(rate) rate,
inline constexpr int32_t kStandardRates[ZU_STANDARD_RATE_COUNT] = {ZU_STANDARD_RATES(ZU_RATE_ITEM_)};
#undef ZU_RATE_ITEM_

constexpr bool is_standard_rate(int32_t rate)
{
    for (int32_t r : kStandardRates) {
        if (r == rate) {
            return true;
        }
    }
    return false;
}

struct RES_SRCFracEntry {
    int32_t s32InRate;
    int32_t s32OutRate;
    int32_t s32ProcIndex;
};

// Other integer ratios (24000 to 48000, say) go to the polyphase engine.
inline constexpr RES_SRCFracEntry kIntRatioPairs[] = {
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

// The kernel index the public create gives a pair: 0 (pass-through) for equal
// rates, the table's for its pairs, -1 for a pair of the other engines.
constexpr int32_t int_ratio_kernel(int32_t in, int32_t out)
{
    if (in == out) {
        return 0;
    }
    for (const RES_SRCFracEntry &e : kIntRatioPairs) {
        if (e.s32InRate == in && e.s32OutRate == out) {
            return e.s32ProcIndex;
        }
    }
    return -1;
}

}  // namespace zu

#endif  // ZU_RATE_PAIRS_H
