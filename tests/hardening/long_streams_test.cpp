// Ten minutes of audio through every engine in blocks of varied sizes: after
// every block the output frames so far stay within one frame of the input
// frames so far x out / in, shifted by the engine's fixed delay; no block
// exceeds its output bound; nothing is allocated after create.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host_alloc.h"
#include "zu_linear_src.h"
#include "zu_resample_v2.h"
#include "zu_resampler2x.h"

namespace {

constexpr int64_t kSeconds = 600;

// Block sizes: empty and single blocks (doubled where the engine takes only
// even counts), small ones and the largest, from a fixed LCG.
class Blocks {
public:
    // most has to be a multiple of unit and at least 50 units. Then the sizes returned are whole
    // units no larger than most, which is what the caller's input buffer holds.
    Blocks(uint32_t seed, int32_t unit, int32_t most) : s_(seed), unit_(unit), most_(most) {}
    int32_t next()
    {
        s_ = s_ * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so the lowest eight are
        // dropped.
        const uint32_t r = s_ >> 8;
        switch (r & 7) {
        case 0: return 0;
        case 1: return unit_;
        case 2: return most_;
        case 3: return unit_ * static_cast<int32_t>(r % 50 + 1);
        // Four of the eight choices land here. r >> 3 leaves out the bits that made the choice;
        // with unit 2 and most 2048 the remainder is 0..1023, giving even sizes from 2 to 2048.
        default: return unit_ * static_cast<int32_t>((r >> 3) % static_cast<uint32_t>(most_ / unit_) + 1);
        }
    }

private:
    uint32_t s_;
    int32_t unit_, most_;
};

// A continuous test signal: a sweep-free tone plus noise, any sample width.
class Signal {
public:
    int32_t next()
    {
        s_ = s_ * 22695477u + 1u;
        phase_ += 0.0123;
        // The noise reaches about 134 million either way, so the sum stays within about 1.33
        // billion and fits int32_t.
        return static_cast<int32_t>(std::sin(phase_) * 1.2e9) + static_cast<int32_t>(s_ >> 4) - (1 << 27);
    }

private:
    uint32_t s_ = 7;
    double phase_ = 0;
};

struct Case {
    std::string what;
    int32_t in_rate;
    int32_t channels;
    int32_t unit, most;  // accepted block sizes
    double ratio;        // output frames per input frame
    double delay;        // fixed offset of the output count, in output frames
    size_t sample;       // input sample bytes
    size_t out_sample;   // output sample bytes
    std::function<void *()> create;
    // (object, input, frames, output) -> frames written; bound(object, frames).
    std::function<int32_t(void *, const void *, int32_t, void *)> process;
    std::function<int64_t(void *, int32_t)> bound;
    std::function<void(void *)> release;
};

Case int_ratio(int32_t in, int32_t out, int32_t index)
{
    return {"integer-ratio " + std::to_string(in) + " -> " + std::to_string(out),
            in,
            1,
            1,
            2048,
            static_cast<double>(out) / in,
            0,
            2,
            2,
            [=] { return static_cast<void *>(RES_Resampler2X_Create(in, out, index, 1)); },
            [](void *p, const void *x, int32_t n, void *y) {
                return RES_Resampler2X_Process(static_cast<RES_ResamplerState *>(p),
                                               static_cast<const int16_t *>(x), n, static_cast<int16_t *>(y));
            },
            [](void *p, int32_t n) {
                return int64_t{RES_Resampler2X_GetMaxOutputNum(static_cast<RES_ResamplerState *>(p), n)};
            },
            [](void *p) { RES_Resampler2X_Free(static_cast<RES_ResamplerState *>(p)); }};
}

Case polyphase(int32_t in, int32_t out, int32_t ch, int32_t bits, int32_t wide)
{
    // Output samples are 16 bits wide for 16-bit input without the wide flag, and 4 bytes in the
    // other cases. The unit below is 2 because this engine refuses odd counts.
    const bool narrow = bits == 16 && wide == 0;
    return {"polyphase " + std::to_string(in) + " -> " + std::to_string(out) + ", " + std::to_string(bits) +
                " bits" + (wide != 0 ? " wide" : "") + " x" + std::to_string(ch),
            in,
            ch,
            2,
            2048,
            static_cast<double>(out) / in,
            0,
            bits == 16 ? 2u : 4u,
            narrow ? 2u : 4u,
            [=] { return static_cast<void *>(RES_NEW_ResamplerCreate(in, out, ch, bits, wide)); },
            [=](void *p, const void *x, int32_t n, void *y) {
                // The rates are those given to create, so the call has no new configuration to
                // switch to in mid-stream.
                return RES_NEW_ResamplerProcessFrame(static_cast<RES_ResamplerState *>(p), x, y, n, in, out, 1);
            },
            [](void *p, int32_t n) {
                return int64_t{RES_NEW_ResamplerGetMaxOutputNum(static_cast<RES_ResamplerState *>(p), n)};
            },
            [](void *p) { RES_NEW_ResamplerFree(static_cast<RES_ResamplerState *>(p)); }};
}

// With an adjustment set before the first block, that block re-seeds from its
// first frame: one input frame fewer is interpolated.
Case linear(int32_t in, int32_t out, int32_t ch, int32_t bits, int32_t adjust)
{
    // The truncation matters: 11025 * 940 / 1000 is 10363, not 10363.5. Over ten minutes that half
    // would add up to about 246 output frames, against a tolerance of one.
    const int32_t step = in * (1000 + adjust) / 1000;
    const size_t sz = bits == 16 ? 2 : 4;
    // For 8000 -> 16000 at adjustment 37 the step is 8296, so the delay is -16000 / 8296, about
    // -1.93 output frames.
    return {"linear " + std::to_string(in) + " -> " + std::to_string(out) + ", adjustment " +
                std::to_string(adjust),
            in,
            ch,
            1,
            5000,
            static_cast<double>(out) / step,
            adjust != 0 ? -static_cast<double>(out) / step : 0,
            sz,
            sz,
            [=] {
                RES_LinearSRC_State *st = nullptr;
                RES_LinearSRC_Create(&st, in, out, bits, ch);
                RES_LinearSRC_SetSpeedAdjust(st, adjust);
                return static_cast<void *>(st);
            },
            [](void *p, const void *x, int32_t n, void *y) {
                return RES_LinearSRC_ProcessFrame(static_cast<RES_LinearSRC_State *>(p), x, y, n);
            },
            [](void *p, int32_t n) {
                return int64_t{RES_LinearSRC_GetMaxOutputNum(static_cast<RES_LinearSRC_State *>(p),
                                                             static_cast<uint32_t>(n))};
            },
            [](void *p) { RES_LinearSRC_Destroy(static_cast<RES_LinearSRC_State *>(p)); }};
}

// Returns void because the ASSERT macros leave with a plain return; a failed one skips the release
// further down.
void stream(const Case &c)
{
    SCOPED_TRACE(c.what);
    const int live = zt::alloc_live();
    zt::alloc_reset();
    void *obj = c.create();
    ASSERT_NE(obj, nullptr);
    // Forgets what create requested. The test's own vectors are allocated and grown after this
    // point, so the final 0 relies on the counter not seeing std::vector memory.
    zt::alloc_reset();

    const int64_t total = kSeconds * c.in_rate;
    const size_t ch = static_cast<size_t>(c.channels);
    std::vector<uint8_t> in(static_cast<size_t>(c.most) * ch * c.sample);
    std::vector<uint8_t> out;
    // The input rate is the seed, so a failing case repeats with the same block sizes.
    Blocks blocks(static_cast<uint32_t>(c.in_rate), c.unit, c.most);
    Signal sig;
    int64_t consumed = 0;
    int64_t produced = 0;
    double worst = 0;
    while (consumed < total) {
        int32_t n = blocks.next();
        // Cuts the last block to end exactly at total. Where even counts are needed the rest is
        // even too, since 600 times the rate and all blocks before it are even.
        if (consumed + n > total) {
            n = static_cast<int32_t>(total - consumed);
        }
        for (size_t i = 0; i < static_cast<size_t>(n) * ch; ++i) {
            const int32_t w = sig.next();
            if (c.sample == 2) {
                const auto v = static_cast<int16_t>(w >> 16);
                std::memcpy(&in[2 * i], &v, 2);
            } else {
                std::memcpy(&in[4 * i], &w, 4);
            }
        }
        // Asked before the block runs, because processing moves the state the bound may depend on.
        // It also sizes the output to exactly the promised frames.
        const int64_t bound = c.bound(obj, n);
        out.resize(static_cast<size_t>(bound) * ch * c.out_sample);
        const int32_t got = c.process(obj, in.data(), n, out.data());
        ASSERT_GE(got, 0) << "after " << consumed << " frames";
        ASSERT_LE(got, bound) << "after " << consumed << " frames";
        consumed += n;
        produced += got;
        // Taken on running totals, so small errors add up and show. For 8000 -> 12000, 2048 frames
        // in should give 3072 out; a ratio wrong by one part in a million would be about 7 frames
        // off at the end.
        const double drift = static_cast<double>(produced) - (static_cast<double>(consumed) * c.ratio + c.delay);
        worst = std::max(worst, std::fabs(drift));
        ASSERT_LE(std::fabs(drift), 1.0) << produced << " frames out for " << consumed << " in";
    }
    EXPECT_EQ(zt::alloc_requests(), 0) << "allocation after create";
    c.release(obj);
    EXPECT_EQ(zt::alloc_live(), live);
    testing::Test::RecordProperty("worst_drift", std::to_string(worst));
}

class LongStream : public testing::TestWithParam<int> {};

std::vector<Case> cases()
{
    // The order matters: one index picks the row here and the name in kCaseNames. A new row needs
    // a name at the same position and a wider testing::Range.
    return {
        int_ratio(8000, 16000, 1),        int_ratio(16000, 8000, 2),        polyphase(8000, 12000, 1, 16, 0),
        polyphase(8000, 11025, 2, 24, 0), polyphase(8000, 12000, 1, 16, 1), linear(8000, 11025, 1, 16, 0),
        linear(8000, 16000, 2, 32, 37),   linear(11025, 8000, 1, 16, -60),
    };
}

// The vector is a temporary, but it lives until the full expression ends, so the reference stays
// valid throughout stream().
TEST_P(LongStream, TenMinutesStayOnRateWithoutAllocating) { stream(cases().at(static_cast<size_t>(GetParam()))); }

// GoogleTest needs these names to be unique and made of letters and digits.
constexpr const char *kCaseNames[] = {"IntRatioUp2",     "IntRatioDown2", "Polyphase16",  "Polyphase24Stereo",
                                      "PolyphaseWide16", "Linear",        "LinearFaster", "LinearSlower"};

INSTANTIATE_TEST_SUITE_P(Engines, LongStream, testing::Range(0, 8), [](const testing::TestParamInfo<int> &info) {
    return std::string(kCaseNames[info.param]);
});

}  // namespace
