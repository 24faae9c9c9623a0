// The polyphase object: what create builds or hands to the linear engine,
// its allocations and their failures, reconfiguration, flush, check, the
// output bound and free.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <vector>

#include "host_alloc.h"
#include "zu_linear_src.h"
#include "zu_platform.h"
#include "zu_resample_rom.h"
#include "zu_resample_v2.h"

namespace {

struct Poly {
    RES_ResamplerState *p;
    explicit Poly(RES_ResamplerState *s) : p(s) {}
    ~Poly() { RES_NEW_ResamplerFree(p); }
    Poly(const Poly &) = delete;
    Poly &operator=(const Poly &) = delete;
};

bool is_polyphase(const RES_ResamplerState *s) { return s != nullptr && s->bIntRatio == 0 && s->bLinear == 0; }
bool is_wrapper(const RES_ResamplerState *s) { return s != nullptr && s->bIntRatio == 0 && s->bLinear == 1; }

TEST(PolyCreate, HandsWhatItCannotServeToTheLinearEngine)
{
    const struct { int32_t in, out, channels, bits; } wrappers[] = {
        {48000, 48000, 1, 16},   // equal rates
        {48000, 44100, 2, 16},   // downward
        {44100, 48000, 3, 16},   // three channels
        {44100, 48000, 10, 32},  // bit width 32
        {11025, 192000, 1, 16},  // 2560 phases
        {8000, 96000, 2, 16},    // no fitting row
        {1, 1280, 1, 16},        // within the limits but no row
    };
    for (const auto &c : wrappers) {
        Poly h(RES_NEW_ResamplerCreate(c.in, c.out, c.channels, c.bits, 0));
        ASSERT_TRUE(is_wrapper(h.p)) << c.in << "->" << c.out;
        // The linear engine receives the create call's own arguments.
        EXPECT_EQ(RES_LinearSRC_CheckUpdate(h.p->pstLinear, c.in, c.out, c.bits, c.channels), 0);
    }
}

TEST(PolyCreate, RefusesWhatTheLinearEngineRefuses)
{
    const struct { int32_t in, out, channels; } refused[] = {
        {0, 48000, 1}, {-44100, 48000, 1}, {44100, 0, 2}, {44100, -48000, 2},
        {44100, 48000, 0}, {44100, 48000, 11}, {44100, 48000, -1},
    };
    for (const auto &c : refused) {
        zt::alloc_reset();
        const int live = zt::alloc_live();
        EXPECT_EQ(RES_NEW_ResamplerCreate(c.in, c.out, c.channels, 16, 0), nullptr) << c.in << "->" << c.out;
        EXPECT_EQ(zt::alloc_live(), live);
    }
}

TEST(PolyCreate, BuildsTheObjectFromItsRow)
{
    zt::alloc_reset();
    Poly h(RES_NEW_ResamplerCreate(44100, 48000, 2, 16, 0));
    ASSERT_TRUE(is_polyphase(h.p));
    const RES_ResamplerState *s = h.p;
    EXPECT_EQ(s->s32UpFactor, 160);
    EXPECT_EQ(s->s32DownFactor, 147);
    EXPECT_EQ(s->s32Taps, 8);
    EXPECT_EQ(s->s32HistLen, 32);
    EXPECT_EQ(s->pu32PhaseTab, RES_res_11_12_good_nextphasetab);
    EXPECT_EQ(s->ps16CoefTab, RES_res_11_12_mid_filttab);
    EXPECT_EQ(s->ps16CoefPhase, s->ps16CoefTab);
    EXPECT_EQ(s->ps16CoefMirror, s->ps16CoefTab + 159 * 8);
    EXPECT_EQ(s->s32Phase, 0);
    EXPECT_EQ(s->s32InOffset, 0);
    EXPECT_EQ(s->ps16In, s->ps16Buf + 32);
    EXPECT_EQ(s->pstLinear, nullptr);
    // Record, then the 16-bit buffer: room for a 16-tap history of this
    // channel count, so a reconfiguration to 16 taps still fits.
    const auto log = zt::alloc_log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].size, sizeof(RES_ResamplerState));
    EXPECT_EQ(log[1].size, (2u * 16 * 2 + 4096) * 2);
    for (int i = 0; i < s->s32HistLen + 4096; ++i) {
        ASSERT_EQ(s->ps16Buf[i], 0);
    }

    Poly mono(RES_NEW_ResamplerCreate(44100, 48000, 1, 16, 0));
    EXPECT_EQ(mono.p->s32HistLen, 16);

    Poly up(RES_NEW_ResamplerCreate(8000, 12000, 1, 16, 0));
    EXPECT_EQ(up.p->ps16CoefTab, RES_res_8_12_good_filttab);
    EXPECT_EQ(up.p->ps16CoefMirror, RES_res_8_12_good_filttab + 2 * 16);
}

TEST(PolyCreate, WideObjectsTakeTheFixed32BitBuffer)
{
    const struct { int32_t channels, bits, wide; } cases[] = {
        {1, 16, 1}, {2, 16, 1}, {1, 18, 0}, {2, 20, 0}, {1, 24, 1}, {2, 24, 0},
    };
    for (const auto &c : cases) {
        zt::alloc_reset();
        Poly h(RES_NEW_ResamplerCreate(8000, 12000, c.channels, c.bits, c.wide));
        ASSERT_TRUE(is_polyphase(h.p));
        const auto log = zt::alloc_log();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[1].size, 16640u);
        EXPECT_EQ(h.p->ps32In, h.p->ps32Buf + h.p->s32HistLen);
        EXPECT_EQ(h.p->bWide16, c.wide);
        EXPECT_EQ(h.p->s32BitWidth, c.bits);
    }
}

TEST(PolyCreate, EachAllocationFailingLeaksNothing)
{
    const int live = zt::alloc_live();
    // Polyphase path: the record, then the buffer.  A missing record falls back
    // to a linear wrapper; a missing buffer gives null.
    const int total = zt::for_each_alloc_failure([&](int failing) {
        RES_ResamplerState *s = RES_NEW_ResamplerCreate(44100, 48000, 2, 24, 0);
        if (failing < 0) {
            EXPECT_TRUE(is_polyphase(s));
        } else if (failing == 0) {
            EXPECT_TRUE(s == nullptr || is_wrapper(s));
        } else {
            EXPECT_EQ(s, nullptr) << "allocation " << failing;
        }
        RES_NEW_ResamplerFree(s);
    });
    EXPECT_EQ(total, 2);
    // The record failing sends the stream to the linear engine, whose own two
    // allocations (state, wrapper) can fail in turn: then create gives null.
    for (int k = 1; k <= 2; ++k) {
        zt::alloc_reset();
        zt::alloc_fail_at(0);
        zt::alloc_fail_at(k);
        EXPECT_EQ(RES_NEW_ResamplerCreate(44100, 48000, 2, 16, 0), nullptr) << "record and request " << k;
    }
    zt::alloc_reset();
    // Linear fallback path: the linear state, then the wrapper.
    const int total_linear = zt::for_each_alloc_failure([&](int failing) {
        RES_ResamplerState *s = RES_NEW_ResamplerCreate(48000, 44100, 2, 16, 0);
        if (failing < 0) {
            EXPECT_TRUE(is_wrapper(s));
        } else {
            EXPECT_EQ(s, nullptr) << "allocation " << failing;
        }
        RES_NEW_ResamplerFree(s);
    });
    EXPECT_EQ(total_linear, 2);
    EXPECT_EQ(zt::alloc_live(), live);
    EXPECT_EQ(zt::alloc_errors(), 0);
}

TEST(PolyBound, WorkedValuesAndRefusals)
{
    Poly mono(RES_NEW_ResamplerCreate(8000, 12000, 1, 16, 0));
    Poly stereo(RES_NEW_ResamplerCreate(8000, 12000, 2, 16, 0));
    EXPECT_EQ(RES_NEW_ResamplerGetMaxOutputNum(mono.p, 2048), 3073);
    EXPECT_EQ(RES_NEW_ResamplerGetMaxOutputNum(stereo.p, 2048), 3074);
    EXPECT_EQ(RES_NEW_ResamplerGetMaxOutputNum(mono.p, 0), 1);
    for (int32_t bad : {2047, 2050, -2, 1, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(RES_NEW_ResamplerGetMaxOutputNum(mono.p, bad), RES_NEW_ERR_FRAMES) << bad;
    }
    EXPECT_EQ(RES_NEW_ResamplerGetMaxOutputNum(nullptr, 2), RES_NEW_ERR_NULL_OBJECT);
    // A linear wrapper answers with the linear engine's bound, with no test of frames.
    Poly lin(RES_NEW_ResamplerCreate(44100, 48000, 3, 16, 0));
    EXPECT_EQ(RES_NEW_ResamplerGetMaxOutputNum(lin.p, 1024), 1115);
    EXPECT_EQ(RES_NEW_ResamplerGetMaxOutputNum(lin.p, 1023),
              static_cast<int32_t>(RES_LinearSRC_GetMaxOutputNum(lin.p->pstLinear, 1023)));
    // Bounds past INT32_MAX saturate there instead of reading as an error code.
    Poly wide(RES_NEW_ResamplerCreate(8000, 192000, 1, 16, 0));
    ASSERT_EQ(wide.p->bLinear, 1);
    EXPECT_EQ(RES_NEW_ResamplerGetMaxOutputNum(wide.p, INT32_MAX), INT32_MAX);
    EXPECT_EQ(RES_NEW_ResamplerGetMaxOutputNum(wide.p, -1), INT32_MAX);
}

TEST(PolyCheck, ComparesRatesChannelsAndWidthButNotWide16)
{
    Poly h(RES_NEW_ResamplerCreate(8000, 12000, 2, 16, 1));
    EXPECT_EQ(RES_NEW_ResamplerCheck(h.p, 8000, 12000, 2, 16), 0);
    EXPECT_EQ(RES_NEW_ResamplerCheck(h.p, 8000, 12000, 2, 24), 1);
    EXPECT_EQ(RES_NEW_ResamplerCheck(h.p, 8000, 12000, 1, 16), 1);
    EXPECT_EQ(RES_NEW_ResamplerCheck(h.p, 8000, 16000, 2, 16), 1);
    EXPECT_EQ(RES_NEW_ResamplerCheck(h.p, 11025, 12000, 2, 16), 1);
    EXPECT_EQ(RES_NEW_ResamplerCheck(nullptr, 8000, 12000, 2, 16), RES_NEW_ERR_NULL_OBJECT);
    // A wrapper forwards with bit width and channels in the linear engine's order.
    Poly lin(RES_NEW_ResamplerCreate(48000, 8000, 2, 24, 0));
    EXPECT_EQ(RES_NEW_ResamplerCheck(lin.p, 48000, 8000, 2, 24), 0);
    EXPECT_EQ(RES_NEW_ResamplerCheck(lin.p, 48000, 8000, 24, 2), 1);
}

TEST(PolyFlush, ZeroesHistoryAndRoomAndResetsThePhase)
{
    for (int32_t bits : {16, 24}) {
        Poly h(RES_NEW_ResamplerCreate(44100, 48000, 2, bits, 0));
        std::vector<int32_t> in32(4096, 0x12345600);
        std::vector<int16_t> in16(4096, 1234);
        std::vector<int32_t> out(8192);
        const void *in = bits == 16 ? static_cast<const void *>(in16.data()) : in32.data();
        ASSERT_GT(RES_NEW_ResamplerProcessFrame(h.p, in, out.data(), 2048, 44100, 48000, 1), 0);
        EXPECT_NE(h.p->s32Phase, 0);
        RES_NEW_ResampleFlush(h.p);
        EXPECT_EQ(h.p->s32Phase, 0);
        EXPECT_EQ(h.p->ps16CoefPhase, h.p->ps16CoefTab);
        EXPECT_EQ(h.p->ps16CoefMirror, h.p->ps16CoefTab + 159 * 8);
        for (int i = 0; i < h.p->s32HistLen + 4096; ++i) {
            ASSERT_EQ(bits == 16 ? h.p->ps16Buf[i] : h.p->ps32Buf[i], 0) << i;
        }
    }
    RES_NEW_ResampleFlush(nullptr);
    Poly lin(RES_NEW_ResamplerCreate(48000, 8000, 1, 16, 0));
    const RES_LinearSRC_State before = *lin.p->pstLinear;
    RES_NEW_ResampleFlush(lin.p);
    EXPECT_EQ(std::memcmp(&before, lin.p->pstLinear, sizeof before), 0);
}

TEST(PolyConfig, MovesToANewRowAndInputPosition)
{
    Poly h(RES_NEW_ResamplerCreate(32000, 48000, 1, 24, 0));
    ASSERT_EQ(h.p->s32Taps, 16);
    ASSERT_EQ(h.p->s32HistLen, 32);
    ASSERT_EQ(RES_ResampleConfig(h.p, 44100, 48000), 0);
    EXPECT_EQ(h.p->s32Taps, 8);
    EXPECT_EQ(h.p->s32HistLen, 16);
    EXPECT_EQ(h.p->ps32In, h.p->ps32Buf + 16);
    EXPECT_EQ(h.p->ps16CoefTab, RES_res_44_48_mid_filttab);
    EXPECT_EQ(h.p->pu32PhaseTab, RES_res_44_48_mid_nextphasetab);
    EXPECT_EQ(h.p->s32UpFactor, 160);
    EXPECT_EQ(h.p->s32DownFactor, 147);
    EXPECT_EQ(h.p->s32InRate, 44100);
    // Reconfiguration takes rows create would not: 32000 -> 48000 takes row 0.
    ASSERT_EQ(RES_ResampleConfig(h.p, 32000, 48000), 0);
    EXPECT_EQ(h.p->ps16CoefTab, RES_res_32_48_mid_filttab);
    EXPECT_EQ(h.p->s32Taps, 8);
    // Equal rates: the 1:1 row.
    ASSERT_EQ(RES_ResampleConfig(h.p, 48000, 48000), 0);
    EXPECT_EQ(h.p->s32UpFactor, 1);
    EXPECT_EQ(h.p->ps16CoefTab, RES_res_48_48_good_filttab);
}

TEST(PolyConfig, FailuresChangeNothing)
{
    Poly h(RES_NEW_ResamplerCreate(44100, 48000, 2, 16, 0));
    const RES_ResamplerState before = *h.p;
    const struct { int32_t in, out; } bad[] = {
        {48000, 8000}, {8000, 96000}, {11025, 192000}, {0, 48000}, {44100, 0}, {-8000, 12000},
        {INT32_MIN, INT32_MAX}, {1, INT32_MAX},
    };
    for (const auto &c : bad) {
        EXPECT_EQ(RES_ResampleConfig(h.p, c.in, c.out), -1) << c.in << "->" << c.out;
        EXPECT_EQ(std::memcmp(&before, h.p, sizeof before), 0);
    }
    EXPECT_EQ(RES_ResampleConfig(nullptr, 8000, 12000), -1);
    Poly lin(RES_NEW_ResamplerCreate(48000, 8000, 1, 16, 0));
    EXPECT_EQ(RES_ResampleConfig(lin.p, 8000, 12000), -1);
    EXPECT_EQ(lin.p->bLinear, 1);
}

TEST(PolyFree, ReleasesBufferOrLinearStateThenTheRecord)
{
    const int live = zt::alloc_live();
    for (auto [in, out, ch, bits] : {std::tuple{44100, 48000, 2, 16}, std::tuple{44100, 48000, 1, 20},
                                     std::tuple{48000, 44100, 2, 16}}) {
        RES_ResamplerState *s = RES_NEW_ResamplerCreate(in, out, ch, bits, 0);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(zt::alloc_live(), live + 2);
        RES_NEW_ResamplerFree(s);
        EXPECT_EQ(zt::alloc_live(), live);
    }
    RES_NEW_ResamplerFree(nullptr);
    EXPECT_EQ(zt::alloc_errors(), 0);
}

// Reconfiguration that changes the taps: the history keeps its newest frames
// newest, so a sine goes on without a jump at the switch; one that keeps the
// taps leaves every bit as it was.
struct Switch {
    int32_t in1, in2, out, channels, bits;
};

// A 16000-amplitude 50 Hz sine fed at in1, then (from `first` frames on) at
// in2 with its phase going on; returns the largest step between neighbouring
// outputs of one channel over the 32 outputs after the switch, in 16-bit
// units.
int32_t largest_step_after_switch(const Switch &sw, int32_t first)
{
    Poly h(RES_NEW_ResamplerCreate(sw.in1, sw.out, sw.channels, sw.bits, 0));
    EXPECT_EQ(h.p->bLinear, 0);
    const bool wide = sw.bits != 16;
    const size_t ch = static_cast<size_t>(sw.channels);
    double t = 0;  // seconds
    std::vector<int32_t> out;  // channel 0, in 16-bit units
    size_t at_switch = 0;
    auto feed = [&](int32_t rate, int32_t frames) {
        std::vector<int16_t> in16(static_cast<size_t>(frames) * ch);
        std::vector<int32_t> in32(in16.size());
        for (int32_t i = 0; i < frames; ++i) {
            const double v = std::lround(16000.0 * std::sin(2 * M_PI * 50.0 * t));
            for (size_t c = 0; c < ch; ++c) {
                in16[static_cast<size_t>(i) * ch + c] = static_cast<int16_t>(v);
                in32[static_cast<size_t>(i) * ch + c] = static_cast<int32_t>(v) * 65536;
            }
            t += 1.0 / rate;
        }
        std::vector<int16_t> o16(4 * in16.size() + 16);
        std::vector<int32_t> o32(o16.size());
        const int32_t n = RES_NEW_ResamplerProcessFrame(h.p, wide ? static_cast<void *>(in32.data()) : in16.data(),
                                                        wide ? static_cast<void *>(o32.data()) : o16.data(), frames,
                                                        rate, sw.out, 1);
        ASSERT_GE(n, 0);
        for (int32_t k = 0; k < n; ++k) {
            const size_t i = static_cast<size_t>(k) * ch;
            if (!wide) {
                out.push_back(o16[i]);
            } else if (ch == 1) {
                // The 24-bit field in the low bits, sign-extended.
                out.push_back(static_cast<int32_t>(static_cast<uint32_t>(o32[i]) << 8) >> 16);
            } else {
                out.push_back(o32[i] >> 16);
            }
        }
    };
    for (int32_t done = 0; done < first;) {
        const int32_t n = std::min(2048, first - done);
        feed(sw.in1, n);
        done += n;
    }
    at_switch = out.size();
    feed(sw.in2, 512);
    int32_t largest = 0;
    for (size_t k = at_switch; k < at_switch + 32 && k < out.size(); ++k) {
        largest = std::max(largest, std::abs(out[k] - out[k - 1]));
    }
    return largest;
}

TEST(PolyConfigHistory, ASineGoesOnWhenTheTapsChange)
{
    // 8 to 16 taps.  (The other way the 8 newest 16000 Hz frames, read as
    // 44100 Hz history, squeeze 0.5 ms of the sine into 0.18 ms: a step of
    // about 2500 that no layout of the history avoids.)
    const Switch kSwitches[] = {
        {44100, 16000, 48000, 1, 16},
        {44100, 16000, 48000, 2, 16},
        {44100, 16000, 48000, 1, 24},
        {44100, 16000, 48000, 2, 24},
    };
    for (const Switch &sw : kSwitches) {
        // Where in the sine's period the switch falls.
        for (int32_t first = 1000; first < 3000; first += 126) {
            EXPECT_LT(largest_step_after_switch(sw, first), 1600)
                << sw.in1 << " -> " << sw.in2 << " x" << sw.channels << " " << sw.bits << " bits, after " << first;
        }
    }
}

// Same taps (44100 and 32000 to 48000, 8 each): the buffer and its position
// stay, so the output is what the unmended engine gave.
TEST(PolyConfigHistory, KeepingTheTapsMovesNoSample)
{
    for (int32_t bits : {16, 24}) {
        for (int32_t channels : {1, 2}) {
            Poly h(RES_NEW_ResamplerCreate(44100, 48000, channels, bits, 0));
            std::vector<int32_t> in32(2 * 300, 0x12345600);
            std::vector<int16_t> in16(2 * 300, 12345);
            std::vector<int32_t> o32(2 * 400);
            void *in = bits == 16 ? static_cast<void *>(in16.data()) : in32.data();
            ASSERT_GT(RES_NEW_ResamplerProcessFrame(h.p, in, o32.data(), 300, 44100, 48000, 1), 0);
            const size_t bytes = bits == 16 ? sizeof(int16_t) : sizeof(int32_t);
            const void *buf = bits == 16 ? static_cast<const void *>(h.p->ps16Buf) : h.p->ps32Buf;
            const std::vector<unsigned char> before(static_cast<const unsigned char *>(buf),
                                                    static_cast<const unsigned char *>(buf) + 64 * bytes);
            ASSERT_EQ(RES_ResampleConfig(h.p, 32000, 48000), 0);
            EXPECT_EQ(h.p->s32HistLen, 16 * channels);
            EXPECT_EQ(std::memcmp(before.data(), buf, before.size()), 0);
        }
    }
}

// Growing puts silence before the old history; shrinking keeps its newest part.
TEST(PolyConfigHistory, TheNewestFramesStayNewest)
{
    Poly h(RES_NEW_ResamplerCreate(44100, 48000, 2, 16, 0));  // 8 taps: 32 history samples
    for (int16_t i = 0; i < 32; ++i) {
        h.p->ps16Buf[i] = static_cast<int16_t>(i + 1);
    }
    ASSERT_EQ(RES_ResampleConfig(h.p, 16000, 48000), 0);  // 16 taps: 64
    ASSERT_EQ(h.p->s32HistLen, 64);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(h.p->ps16Buf[i], i < 32 ? 0 : i - 31) << i;
    }
    ASSERT_EQ(RES_ResampleConfig(h.p, 44100, 48000), 0);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(h.p->ps16Buf[i], i + 1) << i;
    }
}

}  // namespace
