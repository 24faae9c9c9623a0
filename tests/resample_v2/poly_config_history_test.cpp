// Reconfiguration that changes the taps: the history keeps its newest frames
// newest, so a sine goes on without a jump at the switch; one that keeps the
// taps leaves every bit as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zu_resample_v2.h"

namespace {

struct Poly {
    RES_ResamplerState *p;
    explicit Poly(RES_ResamplerState *s) : p(s) {}
    ~Poly() { RES_NEW_ResamplerFree(p); }
    Poly(const Poly &) = delete;
    Poly &operator=(const Poly &) = delete;
};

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
