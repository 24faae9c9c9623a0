// libsamplerate's interface over the library, as its documentation states
// it: counts, time alignment, flush at end_of_input, ratio changes, the
// callback form, clone and reset, errors and the sample conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "compat_tone.h"
#include "float_rule.h"
#include "samplerate.h"

namespace {

// The sinc converters are listed apart because some tests make claims, such as rounding to 24
// bits, that are checked for them alone.
constexpr int kSinc[] = {SRC_SINC_BEST_QUALITY, SRC_SINC_MEDIUM_QUALITY, SRC_SINC_FASTEST};
constexpr int kAll[] = {SRC_SINC_BEST_QUALITY, SRC_SINC_MEDIUM_QUALITY, SRC_SINC_FASTEST, SRC_ZERO_ORDER_HOLD,
                        SRC_LINEAR};

// Lets unique_ptr own a state, so it is freed even when an ASSERT leaves the test early.
struct Deleter {
    void operator()(SRC_STATE *s) const { src_delete(s); }
};
using State = std::unique_ptr<SRC_STATE, Deleter>;

// Error starts at -1 so that a src_new that never writes it fails the check. EXPECT is used
// because ASSERT cannot return from a function with a result; after a failure the caller may hold
// a null state.
State make(int converter, int channels)
{
    int error = -1;
    State s(src_new(converter, channels, &error));
    EXPECT_NE(s, nullptr);
    EXPECT_EQ(error, 0);
    return s;
}

// The whole input through src_process in blocks of in_block frames into
// output room of out_block frames, end_of_input with the last block and
// after it until nothing more comes.
std::vector<float> convert(SRC_STATE *s, const std::vector<float> &in, int channels, double ratio, long in_block,
                           long out_block)
{
    const long frames = static_cast<long>(in.size()) / channels;
    std::vector<float> out;
    std::vector<float> room(static_cast<size_t>(out_block * channels));
    long pos = 0;
    // The bound ends the loop if a converter never reports that it is finished.
    for (int guard = 0; guard < 10000000; ++guard) {
        SRC_DATA d{};
        d.data_in = in.data() + pos * channels;
        // Shrinks to what is left, and to 0 once the input is used up, when the calls merely drain
        // the converter.
        d.input_frames = std::min(in_block, frames - pos);
        // Worked out anew for each call: it turns true with the block that reaches the last frame
        // and stays true through the draining calls.
        d.end_of_input = pos + d.input_frames == frames;
        d.data_out = room.data();
        d.output_frames = out_block;
        d.src_ratio = ratio;
        const int rc = src_process(s, &d);
        EXPECT_EQ(rc, 0) << src_strerror(rc);
        if (rc != 0) {
            break;
        }
        // Advances by the frames taken, not those offered. When the output room fills first, the
        // untaken frames are offered again in the next call.
        pos += d.input_frames_used;
        out.insert(out.end(), room.begin(), room.begin() + d.output_frames_gen * channels);
        // No output alone does not mean the end: at ratio 1/256 a block of 7 frames may well give
        // none. The end must also have been announced and the offered input fully taken.
        if (d.end_of_input && d.output_frames_gen == 0 && d.input_frames_used == d.input_frames) {
            break;
        }
    }
    return out;
}

// The 1e-9 absorbs rounding in the product: 441 frames at 48000/44100 must count as 480 whether
// the double lands just below or just above. One frame at 3.3333 gives 3 for the sinc converters
// and 4 for hold and linear.
long expected_frames(int converter, long n, double ratio)
{
    const double x = static_cast<double>(n) * ratio;
    if (converter == SRC_ZERO_ORDER_HOLD || converter == SRC_LINEAR) {
        return static_cast<long>(std::ceil(x - 1e-9));
    }
    return static_cast<long>(std::floor(x + 1e-9));
}

// Output counts: libsamplerate's floor(n * ratio) for the sinc converters,
// ceil(n * ratio) for the two that cover the input span frame by frame; the
// same output however the stream is cut, over libsamplerate's whole range.
TEST(Samplerate, CountsAndCuts)
{
    const double ratios[] = {48000.0 / 44100.0, 44100.0 / 48000.0, 2.0, 0.5, 1.0, 3.3333, 0.1, 1.0 / 256, 256.0};
    const long lengths[] = {1, 2, 441, 4410};
    for (int conv : kAll) {
        for (double r : ratios) {
            for (long n : lengths) {
                // Keeps the run time down: ratio 256 is run with 441 frames (112896 out) but not
                // with 4410.
                if (r * n > 200000) {
                    continue;
                }
                SCOPED_TRACE(testing::Message() << "converter " << conv << " ratio " << r << " frames " << n);
                const auto in = zt::tone(n, 2, 44100.0, 997.0, 0.5);
                State a = make(conv, 2);
                // The room exceeds the expected total by 64 frames, so the output is not cut by
                // lack of space and can serve as the reference.
                const auto whole = convert(a.get(), in, 2, r, n, static_cast<long>(n * r) + 64);
                EXPECT_EQ(static_cast<long>(whole.size()) / 2, expected_frames(conv, n, r));
                State b = make(conv, 2);
                // Blocks of 7 in and 5 out do not line up with each other, so the calls stop at
                // changing places in the stream, now for want of input and now for want of room.
                const auto cut = convert(b.get(), in, 2, r, 7, 5);
                ASSERT_EQ(cut.size(), whole.size());
                // An empty result is legitimate, for example one frame at ratio 0.1 through a sinc
                // converter, and then data() may be null, which memcmp must not be given.
                EXPECT_TRUE(whole.empty() ||
                            std::memcmp(cut.data(), whole.data(), whole.size() * sizeof(float)) == 0);
            }
        }
    }
}

// Floats are rounded to 24 bits by the stream's rule (ties to even,
// saturated, NaN as 0) and kept at 24 bits, by every sinc converter.
TEST(Samplerate, FloatsTakeTheStreamsRule)
{
    // Three runs: the raw floats, the same floats already rounded, and the rounded ones nudged by
    // one step in places. The first two must agree exactly and the third must differ; without the
    // third, a converter that kept fewer bits could pass.
    const auto x = zt::deciding_floats(2 * 6000);
    const auto r = zt::rounded_to_24_bits(x);
    for (int conv : kSinc) {
        SCOPED_TRACE(testing::Message() << "converter " << conv);
        State a = make(conv, 2);
        State b = make(conv, 2);
        State c = make(conv, 2);
        const auto out = convert(a.get(), x, 2, 48000.0 / 44100.0, 1024, 1000);
        // Vector equality compares floats with ==, so a NaN that reached the output would fail
        // here too, being unequal to itself.
        EXPECT_EQ(out, convert(b.get(), r, 2, 48000.0 / 44100.0, 1024, 1000));
        EXPECT_NE(out, convert(c.get(), zt::nudged(r), 2, 48000.0 / 44100.0, 1024, 1000));
    }
}

// Output frame k stands for input time k / ratio, with no leading delay:
// each channel measured against the exact tone at those times.
TEST(Samplerate, ToneLevelAndAlignment)
{
    struct Case {
        int converter;
        double ratio;
        double min_sinad_db;
    };
    const Case cases[] = {
        {SRC_SINC_BEST_QUALITY, 48000.0 / 44100.0, 125.0},
        {SRC_SINC_BEST_QUALITY, 44100.0 / 48000.0, 125.0},
        {SRC_SINC_MEDIUM_QUALITY, 48000.0 / 44100.0, 120.0},
        {SRC_SINC_MEDIUM_QUALITY, 0.5, 120.0},
        {SRC_SINC_FASTEST, 48000.0 / 44100.0, 105.0},
        {SRC_SINC_FASTEST, 3.3333, 105.0},
        {SRC_LINEAR, 48000.0 / 44100.0, 40.0},
    };
    const long n = 44100;
    const auto in = zt::tone(n, 2, 44100.0, 1000.0, 0.5);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "converter " << c.converter << " ratio " << c.ratio);
        State s = make(c.converter, 2);
        const auto out = convert(s.get(), in, 2, c.ratio, 1024, 1000);
        // At ratio 0.5, output frame 100 stands for input time 200. Phase is not fitted, so a
        // delay counts as error: one input frame late at 1000 Hz would already bring the figure
        // down to about 17 dB.
        const auto time = [&](long k) { return static_cast<double>(k) / c.ratio; };
        // 2000 input frames expressed in output frames, 1000 of them at ratio 0.5, left out at
        // both ends, where the filter reaches beyond the signal.
        const long skip = static_cast<long>(2000 * c.ratio);
        // Channel 1 carries 2000 Hz against channel 0's 1000 Hz, so swapped or mixed channels
        // would fail as well.
        for (int ch = 0; ch < 2; ++ch) {
            EXPECT_GE(zt::sinad_db(out, 2, ch, 44100.0, 1000.0, 0.5, time, skip), c.min_sinad_db)
                << "channel " << ch;
        }
    }
}

// The two simple converters, value by value, whole and one frame at a time.
TEST(Samplerate, HoldAndLinearValues)
{
    struct Case {
        int converter;
        double ratio;
        std::vector<float> out;
    };
    const std::vector<float> in = {1, 2, 3, 4, 5};
    // At ratio 0.7 five frames give ceil(3.5) = 4 outputs, at input times 0, 1.43, 2.86 and 4.29.
    // Hold takes the frame at or before each time: 1, 2, 3, 5. Linear blends neighbours, but 4.29
    // lies past the last frame, at 4, so its value 5 is held.
    const Case cases[] = {
        {SRC_ZERO_ORDER_HOLD, 2.0, {1, 1, 2, 2, 3, 3, 4, 4, 5, 5}},
        {SRC_LINEAR, 2.0, {1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5, 5}},
        {SRC_ZERO_ORDER_HOLD, 0.7, {1, 2, 3, 5}},
        {SRC_LINEAR, 0.7, {1, 1 + 1 / 0.7f, 1 + 2 / 0.7f, 5}},
        {SRC_LINEAR, 1.0, {1, 2, 3, 4, 5}},
    };
    for (const Case &c : cases) {
        // The block size serves for both input and output; with 1, linear must carry the previous
        // frame from one call to the next.
        for (long block : {5L, 1L}) {
            SCOPED_TRACE(testing::Message()
                         << "converter " << c.converter << " ratio " << c.ratio << " block " << block);
            State s = make(c.converter, 1);
            const auto out = convert(s.get(), in, 1, c.ratio, block, block);
            ASSERT_EQ(out.size(), c.out.size());
            for (size_t i = 0; i < out.size(); ++i) {
                EXPECT_NEAR(out[i], c.out[i], 1e-5) << "frame " << i;
            }
        }
    }
}

// src_set_ratio steps: the input before the step goes out at the old ratio,
// the rest at the new, so the tone stays continuous and the total is the sum
// of both parts.
TEST(Samplerate, SetRatioSteps)
{
    const long n1 = 22050;
    const long n2 = 22050;
    const double r1 = 48000.0 / 44100.0;
    const double r2 = 1.05;
    const auto in = zt::tone(n1 + n2, 1, 44100.0, 440.0, 0.5);
    for (int conv : kSinc) {
        SCOPED_TRACE(testing::Message() << "converter " << conv);
        State s = make(conv, 1);
        std::vector<float> out(static_cast<size_t>(n1 * r1 + n2 * r2) + 100);
        SRC_DATA d{};
        d.data_in = in.data();
        d.input_frames = n1;
        d.data_out = out.data();
        d.output_frames = static_cast<long>(out.size());
        d.src_ratio = r1;
        ASSERT_EQ(src_process(s.get(), &d), 0);
        // The expected step position assumes that the first call took all of its input; leftover
        // frames would be converted at the new ratio.
        ASSERT_EQ(d.input_frames_used, n1);
        long got = d.output_frames_gen;
        // Without this call, a changed src_ratio would glide across the next call's output, as
        // RatioRampsAcrossTheCall checks, instead of stepping at once.
        ASSERT_EQ(src_set_ratio(s.get(), r2), 0);
        d.data_in = in.data() + n1;
        d.input_frames = n2;
        d.end_of_input = 1;
        d.data_out = out.data() + got;
        d.output_frames = static_cast<long>(out.size()) - got;
        d.src_ratio = r2;
        ASSERT_EQ(src_process(s.get(), &d), 0);
        got += d.output_frames_gen;
        // The floor is taken once, over the sum: 24000 + 23152.5 gives 47152 frames.
        EXPECT_EQ(got, static_cast<long>(std::floor(n1 * r1 + n2 * r2 + 1e-9)));
        out.resize(static_cast<size_t>(got));
        const double switch_out = n1 * r1;
        // Inverse of the two-part mapping: with the switch at output frame 24000, frame 24105
        // stands for input 22050 + 105 / 1.05 = 22150.
        const auto time = [&](long k) { return k < switch_out ? k / r1 : n1 + (k - switch_out) / r2; };
        EXPECT_GE(zt::sinad_db(out, 1, 0, 44100.0, 440.0, 0.5, time, 3000), 100.0);
    }
}

// A src_ratio that changes between calls moves across that call's output:
// before the call the old rate, after its output the new one, between them
// the mean half way, no click.
TEST(Samplerate, RatioRampsAcrossTheCall)
{
    const long n = 44100;
    const double r1 = 48000.0 / 44100.0;
    const double r2 = 1.05;
    const long ramp = 4000;
    const auto in = zt::tone(n, 1, 44100.0, 440.0, 0.5);
    for (int conv : kAll) {
        SCOPED_TRACE(testing::Message() << "converter " << conv);
        State s = make(conv, 1);
        std::vector<float> out(static_cast<size_t>(n * r1) + 1000);
        SRC_DATA d{};
        d.data_in = in.data();
        d.input_frames = n / 2;
        d.data_out = out.data();
        d.output_frames = static_cast<long>(out.size());
        d.src_ratio = r1;
        ASSERT_EQ(src_process(s.get(), &d), 0);
        long pos = d.input_frames_used;
        long got = d.output_frames_gen;
        // Marks the output frame where the ramp begins; the windows measured below are placed
        // relative to it.
        const long before = got;
        d.src_ratio = r2;
        // The room of the first call sets the length of the ramp. Far more input is offered than
        // 4000 output frames need, so the room is what ends that call; later calls run at r2
        // throughout.
        for (long room = ramp;; room = 1000) {
            d.data_in = in.data() + pos;
            d.input_frames = n - pos;
            d.end_of_input = 1;
            d.data_out = out.data() + got;
            d.output_frames = std::min(room, static_cast<long>(out.size()) - got);
            ASSERT_EQ(src_process(s.get(), &d), 0);
            pos += d.input_frames_used;
            got += d.output_frames_gen;
            if (d.output_frames_gen == 0 && pos == n) {
                break;
            }
        }
        out.resize(static_cast<size_t>(got));
        // Hold and linear distort a 440 Hz tone by their nature, so their floors are lower; a
        // wrong rate would still fall below them.
        const double sinad_floor = conv == SRC_ZERO_ORDER_HOLD ? 20.0 : conv == SRC_LINEAR ? 50.0 : 100.0;
        // The frequency per output frame is the input's divided by the ratio, here 440 / 48000.
        // Phase is fitted rather than predicted, since after the ramp it depends on the ramp's
        // exact course. Margins keep the filter's reach out of the windows.
        EXPECT_GE(zt::sinad_fit_db(out, 1, 0, 440.0 / 44100.0 / r1, 2000, before - 200), sinad_floor);
        EXPECT_GE(zt::sinad_fit_db(out, 1, 0, 440.0 / 44100.0 / r2, before + ramp + 500, got - 2000), sinad_floor);
        // Half way through, the mean of the two (a step would miss it by far).
        const double mid = 440.0 / 44100.0 / ((r1 + r2) / 2);
        // The rate still moves within these 600 frames, so a pure sine fits less closely and the
        // floor is at most 25 dB.
        EXPECT_GE(zt::sinad_fit_db(out, 1, 0, mid, before + ramp / 2 - 300, before + ramp / 2 + 300),
                  std::min(sinad_floor, 25.0));
        // The total lies between the two ratios' totals for the rest.
        EXPECT_GT(got, before + static_cast<long>((n - n / 2) * r2) - 50);
        // The remaining 22050 input frames would give about 23152 frames at r2 alone and 24000 at
        // r1 alone; the ramped total must fall between, give or take 50.
        EXPECT_LT(got, before + static_cast<long>((n - n / 2) * r1) + 50);
    }
}

// The callback form gives the same frames as src_process.
TEST(Samplerate, CallbackMatchesProcess)
{
    // State of the callback between calls. The stream is mono, so pos counts both frames and
    // samples.
    struct Source {
        const std::vector<float> *in;
        long pos;
        long block;
    };
    // Captures nothing, so it converts to the plain function pointer the C interface takes; its
    // state comes through data instead.
    const auto pull = [](void *data, float **frames) -> long {
        auto *src = static_cast<Source *>(data);
        // 9000 frames come as 27 blocks of 333 and one of 9. After that the result is 0, which
        // tells the converter that the input has ended.
        const long n = std::min(src->block, static_cast<long>(src->in->size()) - src->pos);
        *frames = const_cast<float *>(src->in->data()) + src->pos;
        src->pos += n;
        return n;
    };
    const auto in = zt::tone(9000, 1, 44100.0, 997.0, 0.5);
    const double ratio = 48000.0 / 44100.0;
    for (int conv : kAll) {
        SCOPED_TRACE(testing::Message() << "converter " << conv);
        State p = make(conv, 1);
        const auto want = convert(p.get(), in, 1, ratio, 9000, 20000);
        // Declared before the state that keeps its address, so it is destroyed after it.
        Source src{&in, 0, 333};
        int error = -1;
        State c(src_callback_new(pull, conv, 1, &error, &src));
        ASSERT_NE(c, nullptr);
        std::vector<float> got;
        std::vector<float> room(500);
        long n = 0;
        while ((n = src_callback_read(c.get(), ratio, 500, room.data())) > 0) {
            got.insert(got.end(), room.begin(), room.begin() + n);
        }
        // A read returns 0 both at the end and on an error, so the loop alone cannot tell whether
        // the stream finished properly.
        EXPECT_EQ(src_error(c.get()), 0);
        ASSERT_EQ(got.size(), want.size());
        EXPECT_EQ(std::memcmp(got.data(), want.data(), want.size() * sizeof(float)), 0);
        // The modes do not mix.
        SRC_DATA d{};
        d.src_ratio = 1.0;
        EXPECT_EQ(src_process(c.get(), &d), 18);
        // The return value is a frame count, so a refused read shows as 0 and the code has to be
        // fetched with src_error.
        EXPECT_EQ(src_callback_read(p.get(), 1.0, 10, room.data()), 0);
        EXPECT_EQ(src_error(p.get()), 18);
    }
}

// Reset gives a fresh converter's output; a clone continues as the original
// would, before input and mid-stream.
TEST(Samplerate, ResetAndClone)
{
    const auto in = zt::tone(6000, 2, 44100.0, 997.0, 0.5);
    const double ratio = 44100.0 / 48000.0;
    for (int conv : kAll) {
        SCOPED_TRACE(testing::Message() << "converter " << conv);
        State fresh = make(conv, 2);
        const auto want = convert(fresh.get(), in, 2, ratio, 512, 512);
        State s = make(conv, 2);
        // Runs another tone at another ratio to its end, so the reset has history, a ratio and a
        // finished stream to clear.
        convert(s.get(), zt::tone(3000, 2, 44100.0, 5000.0, 0.9), 2, 2.0, 100, 100);
        ASSERT_EQ(src_reset(s.get()), 0);
        const auto again = convert(s.get(), in, 2, ratio, 512, 512);
        ASSERT_EQ(again.size(), want.size());
        EXPECT_EQ(std::memcmp(again.data(), want.data(), want.size() * sizeof(float)), 0);

        int error = -1;
        State before(src_clone(s.get(), &error));
        src_reset(s.get());
        // Taken after the reset, before new input, so this clone must behave like a fresh
        // converter and reproduce want.
        State early(src_clone(s.get(), &error));
        ASSERT_NE(early, nullptr);
        EXPECT_EQ(src_get_channels(early.get()), 2);
        const auto from_clone = convert(early.get(), in, 2, ratio, 512, 512);
        EXPECT_EQ(from_clone, want);

        // Half the input, then the clone and the original take the rest.
        State orig = make(conv, 2);
        std::vector<float> room(20000);
        SRC_DATA d{};
        d.data_in = in.data();
        d.input_frames = 3000;
        d.data_out = room.data();
        d.output_frames = 10000;
        d.src_ratio = ratio;
        ASSERT_EQ(src_process(orig.get(), &d), 0);
        State mid(src_clone(orig.get(), &error));
        ASSERT_NE(mid, nullptr);
        EXPECT_EQ(error, 0);
        // The original first, in other blocks: the clone must share nothing
        // with it and keep no trace of how it was cut.
        const std::vector<float> rest(in.begin() + 6000, in.end());
        const auto from_orig = convert(orig.get(), rest, 2, ratio, 100, 100);
        // Frees the original before the clone runs, so that a buffer still shared between them
        // would be a dangling one.
        orig.reset();
        const auto from_mid = convert(mid.get(), rest, 2, ratio, 512, 333);
        // Two empty outputs would compare equal and prove nothing.
        EXPECT_FALSE(from_orig.empty());
        EXPECT_EQ(from_mid, from_orig);
    }
}

// src_simple is one src_process call with end_of_input set.
TEST(Samplerate, SimpleIsOneCall)
{
    const auto in = zt::tone(4410, 1, 44100.0, 1000.0, 0.5);
    for (int conv : kAll) {
        std::vector<float> out(5000);
        SRC_DATA d{};
        d.data_in = in.data();
        d.input_frames = 4410;
        d.data_out = out.data();
        d.output_frames = 5000;
        d.src_ratio = 48000.0 / 44100.0;
        ASSERT_EQ(src_simple(&d, conv, 1), 0);
        State s = make(conv, 1);
        // convert goes on calling until nothing more comes, so equal lengths show that the single
        // call has already flushed the tail; the 4800 frames fit in its room of 5000.
        const auto want = convert(s.get(), in, 1, d.src_ratio, 4410, 5000);
        ASSERT_EQ(d.output_frames_gen, static_cast<long>(want.size())) << "converter " << conv;
        out.resize(want.size());
        EXPECT_EQ(out, want) << "converter " << conv;
    }
}

// Codes are written as libsamplerate's numbers, since callers may compare against them: 2 null
// state, 3 null SRC_DATA, 4 null buffer, 6 ratio, 10 converter, 11 channel count, 16 overlap, 17
// missing callback.
TEST(Samplerate, Errors)
{
    int error = 0;
    EXPECT_EQ(src_new(5, 1, &error), nullptr);
    EXPECT_EQ(error, 10);
    EXPECT_EQ(src_new(-1, 1, &error), nullptr);
    EXPECT_EQ(error, 10);
    for (int channels : {0, -3, 33}) {
        EXPECT_EQ(src_new(SRC_LINEAR, channels, &error), nullptr);
        EXPECT_EQ(error, 11);
    }
    EXPECT_EQ(src_callback_new(nullptr, SRC_LINEAR, 1, &error, nullptr), nullptr);
    EXPECT_EQ(error, 17);

    float buf[64] = {};
    struct Case {
        const char *what;
        const float *in;
        long in_frames;
        float *out;
        long out_frames;
        double ratio;
        int error;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // In the cases that share buf, output at buf + 32 is clear of the input. In the overlap case
    // input covers floats 0 to 7 and output 4 to 11, so 4 to 7 belong to both.
    const Case cases[] = {
        {"ratio above 256", buf, 4, buf + 32, 4, 256.5, 6},
        {"ratio below 1/256", buf, 4, buf + 32, 4, 1.0 / 257, 6},
        {"ratio 0", buf, 4, buf + 32, 4, 0.0, 6},
        {"ratio NaN", buf, 4, buf + 32, 4, nan, 6},
        {"null input", nullptr, 4, buf + 32, 4, 1.0, 4},
        {"null output", buf, 4, nullptr, 4, 1.0, 4},
        {"overlap", buf, 8, buf + 4, 8, 1.0, 16},
    };
    for (int conv : kAll) {
        for (const Case &c : cases) {
            // A new state for each case, so the code src_error returns cannot be left over from an
            // earlier one.
            State s = make(conv, 1);
            SRC_DATA d{};
            d.data_in = c.in;
            d.input_frames = c.in_frames;
            d.data_out = c.out;
            d.output_frames = c.out_frames;
            d.src_ratio = c.ratio;
            EXPECT_EQ(src_process(s.get(), &d), c.error) << c.what << ", converter " << conv;
            EXPECT_EQ(src_error(s.get()), c.error) << c.what;
            EXPECT_EQ(d.output_frames_gen, 0) << c.what;
            EXPECT_NE(src_strerror(c.error), nullptr);
        }
        State s = make(conv, 1);
        EXPECT_EQ(src_process(s.get(), nullptr), 3);
        EXPECT_EQ(src_set_ratio(s.get(), 1000.0), 6);
    }
    // With both arguments null the state is checked first: 2, not the 3 that a valid state gives
    // above.
    EXPECT_EQ(src_process(nullptr, nullptr), 2);
    EXPECT_EQ(src_reset(nullptr), 2);
    EXPECT_EQ(src_set_ratio(nullptr, 1.0), 2);
    // A positive result would read as a channel count, so the error code comes back negated.
    EXPECT_EQ(src_get_channels(nullptr), -2);
    EXPECT_EQ(src_delete(nullptr), nullptr);
    EXPECT_EQ(src_strerror(25), nullptr);
    EXPECT_STREQ(src_strerror(0), "No error.");
    // Both limits are themselves valid, while 256.5 and 1/257 above are refused.
    EXPECT_EQ(src_is_valid_ratio(256.0), 1);
    EXPECT_EQ(src_is_valid_ratio(1.0 / 256), 1);
    EXPECT_EQ(src_is_valid_ratio(-1.0), 0);
    for (int conv : kAll) {
        EXPECT_NE(src_get_name(conv), nullptr);
        EXPECT_NE(src_get_description(conv), nullptr);
    }
    EXPECT_EQ(src_get_name(5), nullptr);
    EXPECT_NE(std::strstr(src_get_version(), "zuresample"), nullptr);
}

// After the last input is out, further calls give nothing until a reset.
TEST(Samplerate, NothingAfterTheEnd)
{
    const auto in = zt::tone(1000, 1, 44100.0, 1000.0, 0.5);
    for (int conv : kAll) {
        State s = make(conv, 1);
        convert(s.get(), in, 1, 1.5, 1000, 4000);
        std::vector<float> out(4000);
        SRC_DATA d{};
        d.data_in = in.data();
        d.input_frames = 1000;
        d.data_out = out.data();
        d.output_frames = 4000;
        d.src_ratio = 1.5;
        // Offering input after the end is not an error: the call succeeds and yields no frames,
        // even though end_of_input is not set this time.
        EXPECT_EQ(src_process(s.get(), &d), 0);
        EXPECT_EQ(d.output_frames_gen, 0) << "converter " << conv;
    }
}

TEST(Samplerate, SampleConversions)
{
    const float f[] = {1.0f, -1.0f, 0.5f, 2.0f, -2.0f, 1.5f / 32768, 2.5f / 32768, std::nanf("")};
    // 1.0 would scale to 32768 and saturates to 32767, while -1.0 fits exactly. 1.5 and 2.5 steps
    // both become 2, as ties go to the even neighbour, and NaN becomes 0.
    const short want_s[] = {32767, -32768, 16384, 32767, -32768, 2, 2, 0};
    short s[8];
    src_float_to_short_array(f, s, 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(s[i], want_s[i]) << i;
    }
    // The same inputs at 2^31 scale: 1.5 / 32768 is exactly 98304, so no tie arises here. The
    // minimum is written as a difference because 2147483648 does not fit an int literal.
    const int want_i[] = {2147483647, -2147483647 - 1, 1073741824, 2147483647, -2147483647 - 1, 98304, 163840, 0};
    int iv[8];
    src_float_to_int_array(f, iv, 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(iv[i], want_i[i]) << i;
    }
    const short sh[] = {-32768, 32767, 1};
    float g[3];
    src_short_to_float_array(sh, g, 3);
    EXPECT_EQ(g[0], -1.0f);
    EXPECT_EQ(g[1], 32767.0f / 32768);
    EXPECT_EQ(g[2], 1.0f / 32768);
    const int in32[] = {-2147483647 - 1, 1 << 30};
    src_int_to_float_array(in32, g, 2);
    EXPECT_EQ(g[0], -1.0f);
    EXPECT_EQ(g[1], 0.5f);
    // In place, widening: shorts at the start of a float buffer.
    float buf[4];
    short *as_short = reinterpret_cast<short *>(buf);
    const short vals[] = {100, -200, 300, -400};
    std::memcpy(as_short, vals, sizeof vals);
    // Four shorts fill the first 8 bytes and the first float covers shorts 0 and 1. A plain
    // front-to-back loop would destroy -200 before reading it, so the conversion has to work from
    // the end or read ahead.
    src_short_to_float_array(as_short, buf, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(buf[i], vals[i] / 32768.0f) << i;
    }
}

}  // namespace
