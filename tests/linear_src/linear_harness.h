// Test harness for the linear engine: an owning handle and a processing call
// that checks the output bound promised just before it.
#ifndef ZU_TEST_LINEAR_HARNESS_H
#define ZU_TEST_LINEAR_HARNESS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "zu_linear_src.h"

namespace zt {

struct LinearDestroy {
    void operator()(RES_LinearSRC_State *st) const { RES_LinearSRC_Destroy(st); }
};
using Linear = std::unique_ptr<RES_LinearSRC_State, LinearDestroy>;

inline Linear make_linear(int32_t in, int32_t out, int32_t bit_width, int32_t channels)
{
    RES_LinearSRC_State *st = nullptr;
    RES_LinearSRC_Create(&st, in, out, bit_width, channels);
    return Linear(st);
}

inline bool same_record(const RES_LinearSRC_State &a, const RES_LinearSRC_State &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

template <typename Sample>
constexpr Sample kCanary = static_cast<Sample>(0x5AA55AA5);
constexpr size_t kCanarySamples = 64;

// One processing call of frames = in.size() / channels into a buffer of the
// bound that RES_LinearSRC_GetMaxOutputNum gives for it, plus a canary tail
// of a quarter of that (so that an overrun shows as a failure, not a crash).
// Fails the test if the call returns more than the bound or writes anything
// past the frames it reports.  Returns the output samples.
template <typename Sample>
std::vector<Sample> process(RES_LinearSRC_State *st, const std::vector<Sample> &in)
{
    const size_t ch = static_cast<size_t>(st->s32Channels);
    const auto frames = static_cast<int32_t>(in.size() / ch);
    const uint32_t bound = RES_LinearSRC_GetMaxOutputNum(st, static_cast<uint32_t>(frames));
    std::vector<Sample> out(size_t{bound} * ch * 5 / 4 + kCanarySamples, kCanary<Sample>);
    const int32_t got = RES_LinearSRC_ProcessFrame(st, in.data(), out.data(), frames);
    EXPECT_GE(got, 0);
    EXPECT_LE(static_cast<uint32_t>(got), bound) << "more frames than promised for " << frames << " in";
    const size_t used = static_cast<size_t>(got < 0 ? 0 : got) * ch;
    for (size_t i = used; i < out.size(); ++i) {
        if (out[i] != kCanary<Sample>) {
            ADD_FAILURE() << "sample " << i << " written past the " << got << " frames reported";
            break;
        }
    }
    out.resize(used);
    return out;
}

}  // namespace zt

#endif  // ZU_TEST_LINEAR_HARNESS_H
