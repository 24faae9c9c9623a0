// Streams under the uses that once broke them: each row reproduces one
// sequence of calls (reset after a rate change, a change before any input,
// trims, hand-overs, steep ratios, refused allocations) on the real engines
// and measures one figure of the output against what a sound stream gives.
#include <cmath>
#include <functional>

#include "host_alloc.h"
#include "stream_driver.h"
#include "zu_resample_v2.h"
#include "zu_resampler.h"

namespace {

using zt::Driver;
using zt::Tone;

constexpr int32_t kLow = ZU_STREAM_QUALITY_LOW;
constexpr int32_t kVeryHigh = ZU_STREAM_QUALITY_VERY_HIGH;
constexpr int32_t kS16 = ZU_STREAM_S16;
constexpr int32_t kAligned = ZU_STREAM_ALIGNED;
constexpr int32_t kLatency = ZU_STREAM_LATENCY;

zt::Samples run_fresh(const zu_stream_config &c, const zt::Samples &in)
{
    Driver d(c);
    EXPECT_NE(d.st, nullptr);
    d.feed(in, 1000);
    d.drain();
    return d.out;
}

// Frames whose samples differ, and the difference in length.
double mismatch(const zt::Samples &a, const zt::Samples &b)
{
    const size_t n = std::min(a.bytes.size(), b.bytes.size()) / a.width();
    double diff = std::fabs(static_cast<double>(a.frames() - b.frames()));
    for (size_t i = 0; i < n; ++i) {
        diff += a.at(i) != b.at(i) ? 1 : 0;
    }
    return diff;
}

// Reset after an in-place rate change: the relative error of the latency
// total against a fresh stream at the rates in force (in percent), plus the
// calls an aligned stream then spends without progress.
double reset_keeps_ratio(int32_t quality)
{
    const zt::Samples in = zt::random_input(kS16, 1, 200000, 3);
    double err = 0;
    for (int32_t mode : {kLatency, kAligned}) {
        Driver d(zt::quality_config(44100, 48000, 1, kS16, mode, quality));
        d.feed(in.slice(0, 5000), 1000);
        EXPECT_EQ(zu_stream_set_rates(d.st, 44100, 46000), ZU_STREAM_OK);
        d.feed(in.slice(5000, 5000), 1000);
        EXPECT_EQ(zu_stream_reset(d.st), ZU_STREAM_OK);
        d.out.bytes.clear();
        const int64_t taken = d.feed(in, 1000);
        d.drain();
        const zt::Samples fresh = run_fresh(zt::quality_config(44100, 46000, 1, kS16, mode, quality), in);
        err += 100.0 * std::fabs(static_cast<double>(d.frames() - fresh.frames())) / fresh.frames();
        err += static_cast<double>(in.frames() - taken) + static_cast<double>(d.stalls);
    }
    return err;
}

// A rate change before any input is the stream created at those rates:
// frames that differ from the fresh stream's.
double change_before_input_is_create(int32_t quality, int32_t in1, int32_t out1, int32_t in2, int32_t out2,
                                     int32_t mode)
{
    const zt::Samples in = zt::random_input(kS16, 1, 6000, 5);
    Driver d(zt::quality_config(in1, out1, 1, kS16, mode, quality));
    EXPECT_EQ(zu_stream_set_rates(d.st, in2, out2), ZU_STREAM_OK);
    int64_t n1 = 0, d1 = 0, n2 = 0, d2 = 0;
    zu_stream_delay(d.st, &n1, &d1, nullptr);
    d.feed(in, 1000);
    d.drain();
    const zu_stream_config fc = zt::quality_config(in2, out2, 1, kS16, mode, quality);
    zu_stream *f = zu_stream_create(&fc, nullptr);
    zu_stream_delay(f, &n2, &d2, nullptr);
    zu_stream_free(f);
    return mismatch(d.out, run_fresh(fc, in)) + (n1 != n2 || d1 != d2 ? 1 : 0);
}

// Aligned frames per input frame under a drift trim, against the exact
// round(n * out / in * (1 + ppm / 10^6)): the frames missing or extra.
double drift_total(int32_t quality, int32_t in_rate, int32_t out_rate, int32_t ppm, int64_t frames)
{
    Driver d(zt::quality_config(in_rate, out_rate, 1, kS16, kAligned, quality));
    EXPECT_EQ(zu_stream_set_drift(d.st, ppm), ZU_STREAM_OK);
    Tone tone{100, 0.5};
    const int64_t taken = d.feed(tone.frames(in_rate, 1, kS16, frames), 500);
    d.drain();
    // round(n * out * (10^6 + ppm) / (in * 10^6)), halves up.
    const int64_t den = 1000000 * int64_t{in_rate};
    const int64_t want = (2 * frames * out_rate * (1000000 + ppm) + den) / (2 * den);
    return std::fabs(static_cast<double>(d.frames() - want)) + static_cast<double>(frames - taken);
}

// The worst error of an aligned F32 40 Hz sine across a hand-over, against
// the ideal sine at each output's time: k / o1 seconds before the change,
// and from the time the old engine would have given next on at the new
// ratio (the first and last stretch, where the filter meets the silence
// around the stream, left out).
double hand_over_timeline(int32_t quality)
{
    const int32_t r0 = 48000, o1 = 44100, o2 = 22050;
    Driver d(zt::quality_config(r0, o1, 1, ZU_STREAM_F32, kAligned, quality));
    Tone tone{40, 0.5};
    d.feed(tone.frames(r0, 1, ZU_STREAM_F32, 20000), 1000);
    const auto e = static_cast<double>(d.frames());
    EXPECT_EQ(zu_stream_set_rates(d.st, r0, o2), ZU_STREAM_OK);
    d.feed(tone.frames(r0, 1, ZU_STREAM_F32, 20000), 1000);
    d.drain();
    double worst = 0;
    for (int64_t k = 500; k + 2000 < d.frames(); ++k) {
        const double t = k < e ? k / static_cast<double>(o1) : e / o1 + (k - e) / o2;
        worst = std::max(
            worst, std::fabs(zt::unit_value(d.out, static_cast<size_t>(k)) - 0.5 * std::sin(2 * M_PI * 40 * t)));
    }
    return worst;
}

// The smallest peak over any period of a 400 Hz tone near a hand-over
// (48000 -> 8000, then 11025 -> 8000), relative to the tone's amplitude.
double hand_over_keeps_sound()
{
    Driver d(zt::quality_config(48000, 8000, 1, kS16, kLatency, kLow));
    Tone tone{400, 0.5};
    d.feed(tone.frames(48000, 1, kS16, 12000), 1000);
    const int64_t at = d.frames();
    EXPECT_EQ(zu_stream_set_rates(d.st, 11025, 8000), ZU_STREAM_OK);
    d.feed(tone.frames(11025, 1, kS16, 11025), 1000);
    d.drain();
    double least = 1;
    for (int64_t k = at - 500; k + 20 < at + 1500; ++k) {
        double peak = 0;
        for (int64_t j = k; j < k + 20; ++j) {
            peak = std::max(peak, std::fabs(zt::unit_value(d.out, static_cast<size_t>(j))));
        }
        least = std::min(least, peak / 0.5);
    }
    return least;
}

// Output held inside at a change goes out once: the aligned total with 300
// frames of room against the total with room for every block.
double held_output_once()
{
    const zt::Samples in = zt::random_input(kS16, 1, 16000, 9);
    int64_t totals[2] = {};
    for (int32_t room : {300, 0}) {
        Driver d(zt::quality_config(30011, 44100, 1, kS16, kAligned, ZU_STREAM_QUALITY_HIGH));
        d.feed(in.slice(0, 8000), 1000, room);
        EXPECT_EQ(zu_stream_set_rates(d.st, 44100, 44100), ZU_STREAM_OK);
        d.feed(in.slice(8000, 8000), 1000, room);
        d.drain();
        totals[room == 0 ? 1 : 0] = d.frames();
    }
    return std::fabs(static_cast<double>(totals[0] - totals[1]));
}

// Aligned totals over several rate changes: frames off the rounded sum of
// the segments' exact shares (12000 each).
double totals_over_changes(int32_t quality, bool trims)
{
    const int32_t in0 = trims ? 48000 : 44100;
    Driver d(zt::quality_config(in0, 48000, 1, kS16, kAligned, quality));
    const zt::Samples in = zt::random_input(kS16, 1, 40000, 11);
    if (trims) {
        d.feed(in.slice(0, 12000), 777);
        EXPECT_EQ(zu_stream_set_drift(d.st, 100000), ZU_STREAM_OK);
        d.feed(in.slice(12000, 12000), 777);
        EXPECT_EQ(zu_stream_set_drift(d.st, -100000), ZU_STREAM_OK);
        d.feed(in.slice(24000, 12000), 777);
    } else {
        d.feed(in.slice(0, 11025), 777);
        EXPECT_EQ(zu_stream_set_rates(d.st, 16000, 48000), ZU_STREAM_OK);
        d.feed(in.slice(11025, 4000), 777);
        EXPECT_EQ(zu_stream_set_rates(d.st, 44100, 48000), ZU_STREAM_OK);
        d.feed(in.slice(15025, 11025), 777);
    }
    d.drain();
    return std::fabs(static_cast<double>(d.frames() - 36000));
}

// Aligned total across a hand-over to a new engine: frames off the rounded
// sum of the two segments' exact shares.
double totals_across_hand_over(int32_t quality, int32_t in1, int32_t out1, int32_t in2, int32_t out2)
{
    Driver d(zt::quality_config(in1, out1, 2, ZU_STREAM_S32, kAligned, quality));
    d.feed(zt::random_input(ZU_STREAM_S32, 2, 7001, 19), 640);
    EXPECT_EQ(zu_stream_set_rates(d.st, in2, out2), ZU_STREAM_OK);
    d.feed(zt::random_input(ZU_STREAM_S32, 2, 5003, 21), 640);
    d.drain();
    const double exact = 7001.0 * out1 / in1 + 5003.0 * out2 / in2;
    return std::fabs(static_cast<double>(d.frames()) - std::floor(exact + 0.5));
}

// Largest step of channel 0 in the 64 outputs after a rate change, as a
// multiple of the continuous sine's largest step.
double click_at_change(int32_t quality, int32_t in1, int32_t in2, int32_t out, int32_t channels, int32_t format,
                       int32_t out2 = 0)
{
    out2 = out2 == 0 ? out : out2;
    Driver d(zt::quality_config(in1, out, channels, format, kLatency, quality));
    Tone tone{800, 0.5};
    d.feed(tone.frames(in1, channels, format, in1 / 2), 1000);
    const int64_t at = d.frames();
    EXPECT_EQ(zu_stream_set_rates(d.st, in2, out2), ZU_STREAM_OK);
    d.feed(tone.frames(in2, channels, format, in2 / 2), 1000);
    d.drain();
    int64_t num = 0, den = 1;
    zu_stream_delay(d.st, &num, &den, nullptr);
    const auto value = [&](int64_t k) { return zt::unit_value(d.out, static_cast<size_t>(k * channels)); };
    double step = 0;
    for (int64_t k = at; k < at + 64 + num / den + 1 && k < d.frames(); ++k) {
        step = std::max(step, std::fabs(value(k) - value(k - 1)));
    }
    const double continuous = 0.5 * 2 * std::sin(M_PI * 800.0 / std::min(out, out2));
    return step / continuous;
}

// Steep down-conversion in aligned mode: 0 when created and the total is
// round(n * out / in), else the create's code or the frames off.
double steep_down(int32_t quality, int32_t in_rate, int32_t out_rate)
{
    Driver d(zt::quality_config(in_rate, out_rate, 1, kS16, kAligned, quality));
    if (d.st == nullptr) {
        return std::fabs(static_cast<double>(d.error)) + 1000;
    }
    const int64_t n = in_rate / 2;
    d.feed(zt::random_input(kS16, 1, n, 13), 4096);
    d.drain();
    return std::fabs(static_cast<double>(d.frames() - zt::expected_frames(n, in_rate, out_rate)));
}

// Under a refused allocation at each index: runs that report anything but
// ZU_STREAM_E_NOMEM, or succeed on another engine than the unfailed run.
double refusal_codes(int32_t quality, int32_t format, bool rate_change)
{
    const zu_stream_config c = zt::quality_config(44100, 48000, 1, format, kAligned, quality);
    int32_t kind = 0;
    int wrong = 0;
    const zt::Samples in = zt::random_input(format, 1, 3000, 15);
    zt::for_each_alloc_failure([&](int k) {
        int32_t err = 0;
        zu_stream *st = nullptr;
        if (rate_change) {
            zt::alloc_reset();
            st = zu_stream_create(&c, &err);
            zt::run_stream(st, in, {}, {});
            zu_stream_reset(st);
            zt::alloc_reset();
            zt::alloc_fail_at(k);
            err = zu_stream_set_rates(st, 44100, 22050);
        } else {
            st = zu_stream_create(&c, &err);
        }
        if (k < 0) {
            kind = zu_stream_engine(st);
        } else if (err != ZU_STREAM_OK ? err != ZU_STREAM_E_NOMEM : zu_stream_engine(st) != kind) {
            ++wrong;
        }
        zu_stream_free(st);
    });
    return wrong;
}

// The largest single allocation that create and a hand-over make, in MB.
double largest_buffer_mb(int32_t quality, int32_t in_rate, int32_t out_rate, int32_t channels)
{
    zt::alloc_reset();
    Driver d(zt::quality_config(in_rate, out_rate, channels, ZU_STREAM_S32, kLatency, quality));
    d.feed(zt::random_input(ZU_STREAM_S32, channels, 4, 17), 2);
    EXPECT_EQ(zu_stream_set_rates(d.st, in_rate, out_rate / 2), ZU_STREAM_OK);
    double largest = 0;
    for (const zt::AllocRequest &r : zt::alloc_log()) {
        largest = std::max(largest, static_cast<double>(r.count) * r.size / 1e6);
    }
    return largest;
}

// Fields of integer-ratio, polyphase and linear-wrapper handles that differ
// between two creates under different allocator garbage (pointers left out).
double handle_fields_left_uninitialised()
{
    struct Made {
        int32_t in, out, channels, bits;
        bool public_call;
    };
    const Made kinds[] = {{8000, 16000, 2, 16, true},
                          {44100, 48000, 1, 16, false},
                          {44100, 48000, 2, 24, false},
                          {7000, 48000, 1, 16, false}};
    double differ = 0;
    for (const Made &m : kinds) {
        RES_ResamplerState got[2];
        for (int i = 0; i < 2; ++i) {
            zt::alloc_garbage(i == 0 ? 0x00 : 0xFF);
            RES_ResamplerState *h = m.public_call ? ZU_Resampler_Create(m.in, m.out, m.channels)
                                                  : RES_NEW_ResamplerCreate(m.in, m.out, m.channels, m.bits, 0);
            EXPECT_NE(h, nullptr);
            got[i] = *h;
            if (m.public_call) {
                ZU_Resampler_Free(h);
            } else {
                RES_NEW_ResamplerFree(h);
            }
        }
        zt::alloc_garbage(0xA5);
        const int32_t RES_ResamplerState::*fields[] = {
            &RES_ResamplerState::s32UpFactor, &RES_ResamplerState::s32DownFactor, &RES_ResamplerState::s32InRate,
            &RES_ResamplerState::s32OutRate,  &RES_ResamplerState::s32ProcIndex,  &RES_ResamplerState::s32Channels,
            &RES_ResamplerState::s32Taps,     &RES_ResamplerState::s32HistLen,    &RES_ResamplerState::s32Phase,
            &RES_ResamplerState::s32InOffset, &RES_ResamplerState::s32BitWidth,   &RES_ResamplerState::bWide16,
            &RES_ResamplerState::bLinear,     &RES_ResamplerState::bIntRatio};
        for (auto f : fields) {
            differ += got[0].*f != got[1].*f ? 1 : 0;
        }
        differ += (got[0].ps32Buf == nullptr) != (got[1].ps32Buf == nullptr) ? 1 : 0;
        differ += (got[0].pstLinear == nullptr) != (got[1].pstLinear == nullptr) ? 1 : 0;
        differ += (got[0].ps16CoefTab == nullptr) != (got[1].ps16CoefTab == nullptr) ? 1 : 0;
    }
    return differ;
}

struct Row {
    const char *what;
    std::function<double()> figure;
    double at_most;  // the figure of a sound stream is at most this
    double at_least = -1;
};

void check(const Row &r)
{
    const double f = r.figure();
    std::printf("  %-72s %.4g\n", r.what, f);
    EXPECT_LE(f, r.at_most) << r.what;
    EXPECT_GE(f, r.at_least) << r.what;
}

TEST(StreamFaults, EachSequenceGivesWhatASoundStreamGives)
{
    const Row rows[] = {
        {"reset keeps the ratio in force, medium", [] { return reset_keeps_ratio(ZU_STREAM_QUALITY_MEDIUM); },
         0.01},
        {"rate change before input, very_high 48000->48000 to 48000->44100",
         [] { return change_before_input_is_create(kVeryHigh, 48000, 48000, 48000, 44100, kLatency); }, 0},
        {"rate change before input, high 48000->48000 to 48000->32000",
         [] {
             return change_before_input_is_create(ZU_STREAM_QUALITY_HIGH, 48000, 48000, 48000, 32000, kLatency);
         },
         0},
        {"rate change before input, low 48000->44100 to 8000->48000",
         [] { return change_before_input_is_create(kLow, 48000, 44100, 8000, 48000, kLatency); }, 0},
        {"drift trim in aligned mode, low 1000->768000 +250 ppm",
         [] { return drift_total(kLow, 1000, 768000, 250, 4000); }, 0},
        {"drift trim in aligned mode, high 44100->48000 -37 ppm",
         [] { return drift_total(ZU_STREAM_QUALITY_HIGH, 44100, 48000, -37, 200000); }, 0},
        {"hand-over keeps the time line, low", [] { return hand_over_timeline(kLow); }, 0.003},
        {"hand-over keeps the time line, very_high", [] { return hand_over_timeline(kVeryHigh); }, 0.003},
        {"hand-over keeps the sound, low 48000->8000 to 11025->8000", [] { return hand_over_keeps_sound(); }, 2,
         0.8},
        {"no click at a change, exact 16000->48000 to 44100->48000 stereo S32",
         [] { return click_at_change(ZU_STREAM_QUALITY_EXACT, 16000, 44100, 48000, 2, ZU_STREAM_S32); }, 2},
        {"totals across a hand-over, very_high 48000->44100 to 48000->22050",
         [] { return totals_across_hand_over(kVeryHigh, 48000, 44100, 48000, 22050); }, 0},
        {"totals across a hand-over, exact 44100->48000 to 8000->22050",
         [] { return totals_across_hand_over(ZU_STREAM_QUALITY_EXACT, 44100, 48000, 8000, 22050); }, 0},
        {"no click at a change of taps, exact 22050->44100 to 22050->48000 stereo S16",
         [] { return click_at_change(ZU_STREAM_QUALITY_EXACT, 22050, 22050, 44100, 2, kS16, 48000); }, 2},
        {"no click at a change of taps, exact 22050->44100 to 22050->48000 stereo S32",
         [] { return click_at_change(ZU_STREAM_QUALITY_EXACT, 22050, 22050, 44100, 2, ZU_STREAM_S32, 48000); }, 2},
        {"held output emitted once, high 30011->44100 to 44100->44100", [] { return held_output_once(); }, 0},
        {"totals over two rate changes, low", [] { return totals_over_changes(kLow, false); }, 0},
        {"totals over two rate changes, very_high", [] { return totals_over_changes(kVeryHigh, false); }, 0},
        {"totals over two trims, very_high", [] { return totals_over_changes(kVeryHigh, true); }, 0},
        {"steep down-conversion aligned, very_high 192000->8000",
         [] { return steep_down(kVeryHigh, 192000, 8000); }, 0},
        {"steep down-conversion aligned, low 768000->1000", [] { return steep_down(kLow, 768000, 1000); }, 0},
        {"refusal codes at create, high", [] { return refusal_codes(ZU_STREAM_QUALITY_HIGH, kS16, false); }, 0},
        {"refusal codes at a rate change, low", [] { return refusal_codes(kLow, kS16, true); }, 0},
        {"refusal codes at create, exact S32 polyphase",
         [] { return refusal_codes(ZU_STREAM_QUALITY_EXACT, ZU_STREAM_S32, false); }, 0},
        {"refusal codes at a rate change, exact S32",
         [] { return refusal_codes(ZU_STREAM_QUALITY_EXACT, ZU_STREAM_S32, true); }, 0},
        {"handle fields left to the allocator's leftovers", [] { return handle_fields_left_uninitialised(); }, 0},
        {"largest buffer, low 1000->768000 at 32 channels (MB)",
         [] { return largest_buffer_mb(kLow, 1000, 768000, 32); }, 8},
    };
    for (const Row &r : rows) {
        check(r);
    }
}

}  // namespace
