// zu-resample end to end, through its real command line on small generated
// files: each engine path and what the summary says of it, the length and
// alignment rule, 24-bit precision, gain, formats, the progress bar, every
// refusal, and that a failed run leaves no output file behind.
#include "cli_harness.h"

#include <thread>

#include "sine_fit.h"
#include "zu_linear_src.h"

namespace {

using Names = std::set<std::string>;
using zt::CliTest;

// One conversion run: rates in Hz, the input's encoding, and what the summary line must contain.
// The test builds the command line, the expected length and the expected sine frequency from the
// same row, so the fields must agree with one another.
struct Path {
    int32_t in, out, channels;
    int subtype;
    // Appended after the common arguments. The amplitude check recognises a gain only when these
    // are exactly two strings with --gain first, and it then assumes the -6 dB factor.
    std::vector<std::string> extra;  // more options
    // Repeated as a number because the expected length and frequency depend on it and `extra` is
    // not parsed. A row with --speed and 0 here would expect the wrong frame count.
    int32_t speed;                   // per mille, as in `extra`
    // Matched as a substring, so a row may give just the part that tells its engine apart from the
    // others.
    const char *says;                // engine and filter in the summary
    const char *precision;
};

// Rows cover mono, stereo and more channels, 16-bit and wider input, and speed and gain. A 24-bit
// input does not imply a 24-bit path: 48000 -> 44100 and the speed rows expect 16 bits, some with
// the reason in brackets. In the gain row, 10^(-6/20) = 0.50119, and times 32768 that is 16422.9,
// shown as Q15 16423.
const Path kPaths[] = {
    {44100,
     48000,
     1,
     SF_FORMAT_PCM_16,
     {},
     0,
     "polyphase, 8 taps per wing, RES_res_11_12_mid_filttab",
     "16-bit precision"},
    {8000, 48000, 2, SF_FORMAT_PCM_16, {}, 0, "integer-ratio, up by 6", "16-bit precision"},
    {48000, 8000, 1, SF_FORMAT_PCM_16, {}, 0, "integer-ratio, down by 6", "16-bit precision"},
    {32000, 8000, 2, SF_FORMAT_PCM_16, {}, 0, "integer-ratio, down by 4", "16-bit precision"},
    {22050, 44100, 2, SF_FORMAT_PCM_16, {}, 0, "integer-ratio, up by 2", "16-bit precision"},
    {48000, 44100, 2, SF_FORMAT_PCM_16, {}, 0, "linear, interpolation", "16-bit precision"},
    {7000, 9000, 1, SF_FORMAT_PCM_16, {}, 0, "linear, interpolation", "16-bit precision"},
    {64000,
     96000,
     2,
     SF_FORMAT_PCM_16,
     {},
     0,
     "polyphase, 16 taps per wing, RES_res_8_12_good_filttab",
     "16-bit precision"},
    {44100, 48000, 6, SF_FORMAT_PCM_16, {}, 0, "6 channels, linear, interpolation, 16-bit", "16-bit precision"},
    {96000, 44100, 10, SF_FORMAT_PCM_16, {}, 0, "10 channels, linear, interpolation, 16-bit", "16-bit precision"},
    {44100,
     48000,
     1,
     SF_FORMAT_PCM_24,
     {},
     0,
     "polyphase, 8 taps per wing, RES_res_11_12_mid_filttab",
     "24-bit precision"},
    {8000,
     48000,
     2,
     SF_FORMAT_PCM_24,
     {},
     0,
     "polyphase, 16 taps per wing, RES_res_8_48_good_filttab, 24-bit",
     "24-bit precision"},
    {32000, 48000, 2, SF_FORMAT_PCM_32, {}, 0, "polyphase, 16 taps per wing", "24-bit precision"},
    {48000,
     44100,
     1,
     SF_FORMAT_PCM_24,
     {},
     0,
     "linear, interpolation, 16-bit",
     "16-bit precision (the polyphase wide path does not serve 48000 -> 44100 Hz)"},
    {44100,
     44100,
     2,
     SF_FORMAT_PCM_16,
     {"--speed", "50"},
     50,
     "linear, interpolation, 16-bit, speed +50 per mille",
     "16-bit precision"},
    {48000,
     32000,
     1,
     SF_FORMAT_PCM_24,
     {"-s", "-100"},
     -100,
     "linear, interpolation, 16-bit, speed -100 per mille",
     "16-bit precision (the linear engine carries 16 bits)"},
    {16000, 48000, 1, SF_FORMAT_PCM_16, {"--gain", "-6"}, 0, "gain -6.0 dB (Q15 16423)", "16-bit precision"},
};

// Computes n * out / step in integers, rounded to nearest with halves going up; `step` is the
// input rate after any speed change. For 48000 -> 8000, 2 frames give (32000 + 48000) / 96000 = 0,
// and 3 frames give (48000 + 48000) / 96000 = 1.
int64_t expected_frames(int64_t n, int32_t out, int32_t step)
{
    return (2 * n * out + step) / (2 * int64_t{step});
}

// For each row, writes a sine, converts it, and checks the summary, the header and the length. It
// then fits a sine of the expected frequency to every channel, which catches a wrong rate, a shift
// or a lost channel that a frame count alone would miss.
TEST_F(CliTest, EachPathConvertsCompleteAndInPhaseAndSaysWhich)
{
    for (const Path &p : kPaths) {
        SCOPED_TRACE(testing::Message() << p.in << " -> " << p.out << ", " << p.channels << " ch, " << p.says);
        const int bits = p.subtype == SF_FORMAT_PCM_16 ? 16 : p.subtype == SF_FORMAT_PCM_24 ? 24 : 32;
        // A quarter of a second plus 3 frames, so that the length is no round multiple. At 48000
        // -> 8000 this is 12003 frames, or 2000.5 output frames, which must round up to 2001.
        const int64_t n = p.in / 4 + 3;
        // Fifty samples per period at the lower of the two rates, far below half of either rate,
        // so no path's filter should attenuate the tone. For 44100 -> 48000 it is 882 Hz.
        const double f = std::min(p.in, p.out) / 50.0;
        const zt::Sound in{p.in, p.channels, SF_FORMAT_WAV | p.subtype,
                           zt::sine_words(n, p.channels, f, p.in, 0.5, bits)};
        zt::write_sound(path("in.wav"), in);
        std::vector<std::string> args = {"in.wav", "out.wav", "--rate", std::to_string(p.out), "-Q", "exact"};
        args.insert(args.end(), p.extra.begin(), p.extra.end());
        const zt::RunResult r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // Playing faster consumes more input per output frame: 44100 Hz at +50 per mille steps
        // like 46305 Hz, so 11028 frames become 10503. The division is exact for the rows that set
        // a speed.
        const int32_t step = p.in * (1000 + p.speed) / 1000;
        const int64_t frames = expected_frames(n, p.out, step);
        // The whole report is one line; a second newline would mean an extra message on standard
        // output.
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
        EXPECT_NE(r.out.find("zu-resample: " + std::to_string(p.in) + " Hz -> " + std::to_string(p.out) + " Hz, "),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find(p.says), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(p.precision), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(": " + std::to_string(n) + " -> " + std::to_string(frames) + " frames, "),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("x real time\n"), std::string::npos) << r.out;

        const zt::Sound out = zt::read_sound(path("out.wav"));
        EXPECT_EQ(out.rate, p.out);
        EXPECT_EQ(out.channels, p.channels);
        EXPECT_EQ(out.format, in.format);
        ASSERT_EQ(out.frames(), frames);
        // The factor the tool reports for -6 dB, taken from its Q15 value so that the expectation
        // uses the coefficient really applied.
        const double gain = p.extra.size() == 2 && p.extra[0] == "--gain" ? 16423.0 / 32768 : 1.0;
        // Cycles per output frame. The tone has f / in cycles per input frame, and each output
        // frame advances step / out input frames. For 44100 -> 44100 at +50 per mille: 882 / 44100
        // * 1.05 = 0.021.
        const double nu = f / p.in * step / p.out;
        for (int c = 0; c < p.channels; ++c) {
            const zt::SineFit fit = zt::fit_sine(out.words, p.channels, c, nu);
            // Checked per channel, since an interleaving mistake can spoil one channel and leave
            // the others right.
            EXPECT_LT(std::abs(fit.delay), 0.51) << "channel " << c;
            EXPECT_NEAR(fit.amplitude, 0.5 * gain, 0.01) << "channel " << c;
        }
        // Every row reuses the same two names, so the listing must be the same after each;
        // anything else is a leftover of the run.
        EXPECT_EQ(listing(), (Names{"in.wav", "out.wav"}));
    }
}

// Sweeps lengths from nothing to a few thousand frames, where start-up and flushing of the filters
// matter most. An empty input must succeed with an empty output, and at 48000 -> 8000 even 1 or 2
// input frames round to an output of 0 frames.
TEST_F(CliTest, LengthIsRoundedOutputFramesForAnyInputLength)
{
    for (auto [in_rate, out_rate] :
         {std::pair{48000, 8000}, std::pair{44100, 48000}, std::pair{48000, 44100}, std::pair{8000, 32000}}) {
        for (int64_t n : {0, 1, 2, 3, 5, 7, 2041, 4093}) {
            zt::write_sound(path("in.wav"), {in_rate, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                             std::vector<int32_t>(static_cast<size_t>(2 * n), 1 << 24)});
            // No -Q is given, so this holds the default quality to the length rule too.
            const zt::RunResult r = run({"-q", "in.wav", "out.wav", "-r", std::to_string(out_rate)});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(zt::read_sound(path("out.wav")).frames(), expected_frames(n, out_rate, in_rate))
                << in_rate << " -> " << out_rate << ", n = " << n;
        }
    }
}

// Equal rates pass every bit of the input through at every quality, and
// the summary says so (exact cut 24-bit samples to 16 bits here once).
TEST_F(CliTest, EqualRatesPassTheSamplesThrough)
{
    // The width is varied because a path that narrows to 16 bits would still pass the 16-bit case
    // and fail only on the wider ones.
    for (int subtype : {SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_PCM_32}) {
        const int bits = zt::sample_bits(subtype);
        // The words must already fit the file's width: the output is compared with them and not
        // with a reread of in.wav, so low bits dropped while writing the input would look like a
        // fault of the tool.
        const zt::Sound in{48000, 2, SF_FORMAT_WAV | subtype, zt::sine_words(4001, 2, 1234.5, 48000, 0.9, bits)};
        zt::write_sound(path("in.wav"), in);
        for (const char *quality : {"exact", "low", "very-high"}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, " << quality);
            const zt::RunResult r = run({"in.wav", "out.wav", "--rate", "48000", "-Q", quality});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.out.find("pass-through, every input bit kept"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find(std::to_string(bits) + "-bit precision"), std::string::npos) << r.out;
            // Dither would change the lowest bits, so it has no place in a path that keeps the
            // samples.
            EXPECT_EQ(r.out.find("dithered"), std::string::npos) << r.out;
            // Compares complete words. The reader goes through doubles, which hold 32-bit integers
            // exactly, so even the last bit of a 32-bit file counts.
            EXPECT_EQ(zt::read_sound(path("out.wav")).words, in.words);
        }
    }
}

// --speed at each quality: the band-limited ones keep their engine and 24
// bits (a sine of 100 steps of 24 bits survives), exact runs the linear
// engine's adjustment at 16 bits and says so; the length follows the speed.
TEST_F(CliTest, SpeedRunsAtTheChosenQuality)
{
    // One 16-bit step is 256 steps of 24 bits, so rounding to 16 bits removes whatever stays below
    // 128 of them. A peak of 100 is under that limit, yet large enough to measure to a few percent
    // at 24 bits.
    const double amplitude = 100.0 / 8388608.0;
    const int64_t n = 22050;
    zt::write_sound(path("in.wav"),
                    {44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_24, zt::sine_words(n, 2, 441, 44100, amplitude, 24)});
    struct Case {
        const char *quality;
        int32_t speed;
        const char *says;
    };
    // The band-limited qualities get both small and extreme speeds, in both directions, while
    // exact is run at +10 per mille.
    for (const Case c :
         {Case{"exact", 10, "quality exact, 16-bit precision (the linear engine carries 16 bits)"},
          Case{"low", -100, "quality low, 24-bit precision"}, Case{"high", 10, "quality high, 24-bit precision"},
          Case{"very-high", 100, "quality very-high, 24-bit precision"}}) {
        SCOPED_TRACE(testing::Message() << c.quality << ", speed " << c.speed);
        const zt::RunResult r = run(
            {"in.wav", "out.wav", "-r", "48000", "-Q", c.quality, "-s", std::to_string(c.speed)});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        const zt::Sound out = zt::read_sound(path("out.wav"));
        // `num` already carries the factor 2 of the rounding, `den` does not, hence 2 * den below.
        // At +10 per mille: 22050 * 48000 * 1000 / 44541000 = 23762.38, so 23762 frames are
        // expected.
        const int64_t num = 2 * n * 48000 * 1000, den = 44100LL * (1000 + c.speed);
        EXPECT_EQ(out.frames(), (num + den) / (2 * den));
        // A speed-up raises the pitch as well as shortening the file: 441 Hz at +10 per mille is
        // fitted as 445.41 Hz.
        const double nu = 441.0 * (1000 + c.speed) / (1000.0 * 48000);
        const double level = zt::fit_sine(out.words, 2, 0, nu).amplitude / amplitude;
        // The comparison with zero can be exact because undithered 16-bit rounding makes every
        // sample 0. Noise added before the rounding would leave a small non-zero fit.
        if (std::string(c.quality) == "exact") {
            EXPECT_EQ(level, 0.0);  // below half a 16-bit step
        } else {
            // 3 percent of the amplitude is 3 steps of 24 bits, which leaves room for rounding and
            // passband ripple.
            EXPECT_NEAR(level, 1.0, 0.03);
        }
    }
}

// A sine of 100 steps of 24 bits is less than half a 16-bit step: the wide
// path keeps it, 16-bit precision rounds it away.
TEST_F(CliTest, TwentyFourBitInputKeepsTwentyFourBits)
{
    const double amplitude = 100.0 / 8388607.0;
    for (int channels : {1, 2}) {
        // The same input goes to one output rate that has a wide path and one that has not, so the
        // difference in the result comes from the path and not from the source file.
        for (auto [out_rate, wide] : {std::pair{48000, true}, std::pair{32000, false}}) {
            SCOPED_TRACE(testing::Message() << channels << " ch, 44100 -> " << out_rate);
            const double f = 441.0;
            zt::write_sound(path("in.wav"), {44100, channels, SF_FORMAT_WAV | SF_FORMAT_PCM_24,
                                             zt::sine_words(22050, channels, f, 44100, amplitude, 24)});
            const zt::RunResult r = run({"in.wav", "out.wav", "--rate", std::to_string(out_rate), "-Q", "exact"});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.out.find(wide ? "24-bit precision" : "16-bit precision"), std::string::npos) << r.out;
            const zt::Sound out = zt::read_sound(path("out.wav"));
            // Holds in both cases: the output keeps the 24-bit encoding of the input even where
            // the engine carried only 16 bits, so the format alone does not tell the precision.
            EXPECT_EQ(out.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
            for (int c = 0; c < channels; ++c) {
                const zt::SineFit fit = zt::fit_sine(out.words, channels, c, f / out_rate);
                if (wide) {
                    EXPECT_NEAR(fit.amplitude / amplitude, 1.0, 0.03);
                    EXPECT_LT(std::abs(fit.delay), 0.51);
                } else {
                    EXPECT_EQ(fit.amplitude, 0.0);
                }
            }
        }
    }
}

// --gain is the volume routine on the output, saturating: the same as
// scaling an unscaled run's output.
TEST_F(CliTest, GainIsTheVolumeRoutineOnTheOutput)
{
    // The pairs select which sample width the volume routine is expected to work on: 32-bit words
    // for the 24-bit file at 48000 Hz, 16-bit samples for the other two.
    for (auto [subtype, out_rate] : {std::pair{SF_FORMAT_PCM_16, 48000}, std::pair{SF_FORMAT_PCM_24, 48000},
                                     std::pair{SF_FORMAT_PCM_16, 8000}}) {
        // A full-scale square wave: the filters overshoot and saturate.
        std::vector<int32_t> square;
        // The level flips every 50 frames, a 441 Hz square wave lasting 0.2 s.
        for (int i = 0; i < 8820; ++i) {
            // The mask turns INT32_MAX into 0x7FFFFF00, the largest value a 24-bit file can hold.
            // INT32_MIN already has its low bits clear.
            square.push_back((i / 50) % 2 == 0 ? INT32_MAX & ~0xFF : INT32_MIN);
        }
        zt::write_sound(path("in.wav"), {44100, 1, SF_FORMAT_WAV | subtype, square});
        const std::string rate = std::to_string(out_rate);
        // The reference run has no gain option at all. The three runs must otherwise share their
        // options, as the expected samples are derived from this one's output.
        ASSERT_EQ(run({"in.wav", "plain.wav", "-q", "-Q", "exact", "-r", rate}).status, 0);
        // A gain of 0 dB is not the same as no gain: 1.0 would be 32768 in Q15, which does not fit
        // an int16_t, so the routine runs with 32767.
        ASSERT_EQ(run({"in.wav", "loud.wav", "-q", "-Q", "exact", "-r", rate, "--gain", "0"}).status, 0);
        // 10^(-6.0206/20) is one half, Q15 16384. The value is attached with an equals sign here,
        // so both spellings of the option are exercised.
        ASSERT_EQ(run({"in.wav", "half.wav", "-q", "-Q", "exact", "-r", rate, "--gain=-6.0206"}).status, 0);
        const zt::Sound plain = zt::read_sound(path("plain.wav"));
        for (auto [name, q15] : {std::pair{"loud.wav", 32767}, std::pair{"half.wav", 16384}}) {
            std::vector<int32_t> expected = plain.words;
            // The file is mono, so words and frames are the same number.
            const int32_t frames = static_cast<int32_t>(expected.size());
            if (out_rate == 48000 && subtype == SF_FORMAT_PCM_24) {
                RES_Volume_ProcessFrame(expected.data(), frames, 32, 1, static_cast<int16_t>(q15));
                for (int32_t &w : expected) {
                    // The scaled words have bits below the file's width, and clearing them rounds
                    // towards minus infinity: 0x12345678 becomes 0x12345600, and -1 becomes -256.
                    w &= ~0xFF;  // a 24-bit file
                }
            } else {
                std::vector<int16_t> s16;
                for (int32_t w : expected) {
                    // Loses nothing where the engine worked in 16 bits: the low half of each word
                    // is then zero.
                    s16.push_back(static_cast<int16_t>(w >> 16));
                }
                RES_Volume_ProcessFrame(s16.data(), frames, 16, 1, static_cast<int16_t>(q15));
                for (size_t i = 0; i < s16.size(); ++i) {
                    // Back to full-scale words for the comparison; -32768 * 65536 is -2147483648,
                    // which still fits an int.
                    expected[i] = s16[i] * 65536;
                }
            }
            EXPECT_EQ(zt::read_sound(path(name)).words, expected) << name << ", " << out_rate;
        }
    }
}

TEST_F(CliTest, OutputFormatFollowsTheExtensionElseTheInput)
{
    struct Case {
        const char *input;
        int input_format;
        const char *output;
        int output_format;
    };
    // The extension decides the container whatever its case, and a name without one takes the
    // input's container. The sample encoding is kept where the container can hold it; FLAC has no
    // float samples, so float input becomes 24-bit there.
    const Case cases[] = {
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, "out.FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "out.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, "out", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        {"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "out", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "out.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
    };
    for (const Case &c : cases) {
        std::vector<int32_t> tone = zt::sine_words(2205, 2, 441, 22050, 0.5);
        zt::write_sound(path(c.input), {22050, 2, c.input_format, tone});
        const zt::RunResult r = run({c.input, c.output, "-r", "44100"});
        ASSERT_EQ(r.status, 0) << r.err;
        const zt::Sound out = zt::read_sound(path(c.output));
        EXPECT_EQ(out.format, c.output_format) << c.input << " -> " << c.output;
        // Twice the 2205 input frames, for 22050 -> 44100.
        EXPECT_EQ(out.frames(), 4410);
        // Both files go before the next case, so that no case can read an output left by an
        // earlier one.
        unlink(path(c.input).c_str());
        unlink(path(c.output).c_str());
    }
}

TEST_F(CliTest, ProgressBarOnlyOnATerminalForLongInputs)
{
    // 6 s: long enough for a bar; 4 s: not.
    zt::write_sound(path("long.wav"), {8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, std::vector<int32_t>(48000, 0)});
    zt::write_sound(path("short.wav"),
                    {8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, std::vector<int32_t>(32000, 0)});
    // With this set, `err` holds what the tool wrote to the pseudo-terminal; without it, standard
    // error is a plain file.
    zt::RunOptions tty;
    tty.stderr_tty = true;
    const zt::RunResult bar = run({"long.wav", "out.wav", "-r", "16000"}, tty);
    EXPECT_EQ(bar.status, 0);
    EXPECT_NE(bar.err.find("100%"), std::string::npos) << bar.err;
    EXPECT_NE(bar.err.find("[####"), std::string::npos) << bar.err;
    EXPECT_NE(bar.out.find("zu-resample: 8000 Hz -> 16000 Hz"), std::string::npos);

    EXPECT_EQ(run({"short.wav", "out.wav", "-r", "16000"}, tty).err, "");
    // The same long input as the run that showed a bar, so the terminal is the only thing that
    // differs.
    EXPECT_EQ(run({"long.wav", "out.wav", "-r", "16000"}).err, "");  // not a terminal

    const zt::RunResult quiet = run({"--quiet", "long.wav", "out.wav", "-r", "16000"}, tty);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");

    // A stream of unknown length from a pipe: the frames and seconds so far, past five seconds.
    ASSERT_EQ(mkfifo(path("stream.wav").c_str(), 0644), 0);
    // Started without waiting: opening a FIFO blocks until its other end is opened, so waiting for
    // the writer before the reader exists would hang. Equal rates pass all 48000 frames through,
    // and -q keeps the writer out of the standard output file that both processes share.
    const pid_t writer = start({"long.wav", "stream.wav", "-r", "8000", "-q"}, {}, -1);
    zt::RunOptions piped = tty;
    // A full path, because the child opens its standard input before it changes to the scratch
    // directory.
    piped.stdin_path = path("stream.wav");
    const zt::RunResult streamed = run({"-", "out.wav", "-r", "16000"}, piped);
    // Collected only after the reader has drained the pipe. The reader sees the end of its input
    // when the writer closes its end.
    EXPECT_EQ(finish(writer).status, 0);
    EXPECT_EQ(streamed.status, 0) << streamed.err;
    EXPECT_NE(streamed.err.find("48000 frames, 6 s"), std::string::npos) << streamed.err;

    // Batch mode: files done, frames and speed on a terminal, whatever the lengths; nothing elsewhere.
    ASSERT_EQ(mkdir(path("batch").c_str(), 0755), 0);
    // The count is of input frames over both files, 48000 + 32000 = 80000. The short file would
    // show no bar on its own but is counted here.
    const zt::RunResult many = run({"long.wav", "short.wav", "-r", "16000", "-o", "batch", "-j", "1"}, tty);
    EXPECT_EQ(many.status, 0);
    EXPECT_NE(many.err.find("2 of 2 files, 80000 frames, "), std::string::npos) << many.err;
    EXPECT_NE(many.err.find("x real time"), std::string::npos) << many.err;
    EXPECT_EQ(run({"long.wav", "short.wav", "-r", "16000", "-o", "batch"}).err, "");
    EXPECT_EQ(run({"-q", "long.wav", "short.wav", "-r", "16000", "-o", "batch"}, tty).err, "");
}

TEST_F(CliTest, HelpAndVersion)
{
    const zt::RunResult help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(help.out.rfind("Usage: zu-resample [options] INPUT OUTPUT --rate HZ\n", 0), 0u);
    // Each quality with its figures, from the committed measurement.
    for (const char *q : {"exact ", "low ", "medium ", "high ", "very-high "}) {
        EXPECT_NE(help.out.find(std::string("  ") + q), std::string::npos) << q;
    }
    EXPECT_NE(help.out.find("the fixed engines of the host API"), std::string::npos);
    const zt::RunResult version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("zu-resample ", 0), 0u);

    // zu-tone prints its help, and writes no file named after an option.
    zt::RunOptions tone;
    tone.program = ZU_TONE_TOOL;
    const zt::RunResult tone_help = run({"--help"}, tone);
    EXPECT_EQ(tone_help.status, 0);
    EXPECT_EQ(tone_help.out.rfind("Usage: zu-tone OUTPUT [RATE [SECONDS [CHANNELS [BITS]]]]\n", 0), 0u);
    EXPECT_EQ(run({"--version"}, tone).out.rfind("zu-tone ", 0), 0u);
    // A misspelt option must be a usage error, not be taken for the OUTPUT name.
    const zt::RunResult typo = run({"--hlep"}, tone);
    EXPECT_EQ(typo.status, 2);
    EXPECT_NE(typo.err.find("Try 'zu-tone --help'."), std::string::npos) << typo.err;
    // Must come before the run that really creates tone.wav, as it shows that none of the
    // option-only runs wrote a file.
    EXPECT_EQ(listing(), (Names{}));
    // 8000 Hz for 1 second in 1 channel, hence the 8000 frames expected.
    ASSERT_EQ(run({"tone.wav", "8000", "1", "1"}, tone).status, 0);
    EXPECT_EQ(zt::read_sound(path("tone.wav")).frames(), 8000);
}

// Every refusal: a message naming the problem, a non-zero status, nothing on
// standard output, and the directory as it was (an OUTPUT already there
// keeps its contents).
TEST_F(CliTest, RefusalsNameTheProblemAndLeaveNoOutput)
{
    zt::write_sound(path("in.wav"),
                    {48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, zt::sine_words(4800, 2, 480, 48000, 0.5)});
    // One channel above the limit of 10 that quality exact states, so the boundary itself is
    // tested.
    zt::write_sound(path("eleven.wav"),
                    {48000, 11, SF_FORMAT_WAV | SF_FORMAT_PCM_16, std::vector<int32_t>(11 * 100)});
    zt::write_sound(path("sixteen.wav"),
                    {48000, 16, SF_FORMAT_WAV | SF_FORMAT_PCM_16, std::vector<int32_t>(16 * 100)});
    {
        // Each stream is a temporary that closes at the end of its statement, so the contents are
        // on disk before the tool starts.
        std::ofstream(path("noise.wav")) << "this is not a sound file, only words that pretend to be one\n";
        std::ofstream(path("empty.wav"));
        std::ofstream(path("old.wav")) << "an earlier output";
        std::ofstream(path("raw.pcm")) << std::string(4000, '\x11');
    }
    ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
    // The hard link and the symbolic link reach the input under other names, so a comparison of
    // path strings would not notice that writing to them overwrites it.
    ASSERT_EQ(link(path("in.wav").c_str(), path("hardlink.wav").c_str()), 0);
    ASSERT_EQ(symlink("in.wav", path("symlink.wav").c_str()), 0);
    const std::string input_before = zt::read_text(path("in.wav"));
    // Taken after all the set-up; a file added later would make every case fail.
    const Names before = listing();

    // Status 2 goes with a command line that has to be corrected, such as a missing --rate, and
    // status 1 with a request that cannot be carried out, such as an unreadable input.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char *message;
    };
    // Cases that name old.wav as OUTPUT also show that an existing file survives a refusal. The 46
    // Hz case sits just past a limit: 48000 / 1024 is 46.875, so 47 Hz would still be within the
    // ratio.
    const Case cases[] = {
        {{"eleven.wav", "old.wav", "-r", "44100", "-Q", "exact"},
         1,
         "the input has 11 channels; at most 10 are supported"},
        {{"sixteen.wav", "out.wav", "-r", "44100", "-Q", "exact"}, 1, "the input has 16 channels; at most 10"},
        {{"in.wav", "old.wav", "-r", "0"}, 2, "--rate: the output rate must be above 0 Hz, not 0"},
        {{"in.wav", "out.wav", "-r", "-44100"}, 2, "must be above 0 Hz"},
        {{"in.wav", "out.wav", "-r", "fast"}, 2, "--rate: 'fast' is not a rate in Hz"},
        {{"in.wav", "out.wav"}, 2, "missing --rate HZ"},
        {{"in.wav", "out.wav", "-r", "10000001"}, 1, "rates above 10000000 Hz are not supported"},
        {{"missing.wav", "out.wav", "-r", "44100"}, 1, "cannot read 'missing.wav'"},
        {{"noise.wav", "old.wav", "-r", "44100"}, 1, "cannot read 'noise.wav'"},
        {{"empty.wav", "out.wav", "-r", "44100"}, 1, "cannot read 'empty.wav'"},
        {{"folder", "out.wav", "-r", "44100"}, 1, "cannot read 'folder'"},
        {{"in.wav", "in.wav", "-r", "44100"}, 1, "'in.wav' is the input file itself"},
        {{"in.wav", "./in.wav", "-r", "44100"}, 1, "is the input file itself"},
        {{"in.wav", dir + "/../work/in.wav", "-r", "44100"}, 1, "is the input file itself"},
        {{"in.wav", "hardlink.wav", "-r", "44100"}, 1, "'hardlink.wav' is the input file itself"},
        {{"in.wav", "symlink.wav", "-r", "44100"}, 1, "'symlink.wav' is the input file itself"},
        {{"symlink.wav", "in.wav", "-r", "44100"}, 1, "'in.wav' is the input file itself"},
        {{"in.wav", "folder", "-r", "44100"}, 1, "'folder' is a directory"},
        {{"in.wav", "folder/", "-r", "44100"}, 1, "'folder/' is a directory"},
        {{"in.wav", "nowhere/out.wav", "-r", "44100"}, 1, "cannot create a file in 'nowhere'"},
        {{"in.wav", "out.wav", "-r", "44100", "--speed", "101"}, 2, "--speed: '101' is not a whole number"},
        {{"in.wav", "out.wav", "-r", "44100", "--speed", "-101"}, 2, "from -100 to 100"},
        {{"in.wav", "out.wav", "-r", "44100", "--gain", "6"}, 2, "--gain: 6 dB is above 0 dB"},
        {{"in.wav", "out.wav", "-r", "44100", "--gain", "soft"}, 2, "--gain: 'soft' is not a level in dB"},
        {{"in.wav", "out.wav", "-r", "44100", "--loud"}, 2, "unknown option '--loud'"},
        {{"in.wav", "out.wav", "extra.wav", "-r", "44100"}, 2, "unexpected argument 'extra.wav'"},
        {{"in.wav", "-r", "44100"}, 2, "missing OUTPUT"},
        {{"in.wav", "old.xyz", "-r", "44100"}, 2, "unknown extension '.xyz'; known: aif"},
        {{"in.wav", "out.wav", "-r", "46"},
         1,
         "48000 -> 46 Hz: quality high serves rates at most 1024 times apart; -Q exact serves 1 to 1952257 Hz"},
        {{"in.wav", "out.wav", "-r", "10001k", "-Q", "low"}, 1, "quality low serves 1 to 10000000 Hz"},
        {{"in.wav", "out.wav", "-r", "44100", "-e", "unsigned"},
         2,
         "--encoding unsigned: unsigned samples are 8-bit and the input's are 16-bit; add -b 8"},
        {{"in.wav", "out.flac", "-r", "44100", "-b", "8", "-e", "float"}, 2, "use -b 32"},
        {{"raw.pcm", "out.wav", "-r", "44100"},
         1,
         "cannot read 'raw.pcm': Format not recognised (a headerless file: describe it with --input-rate and "
         "--input-channels)"},
        {{"raw.pcm", "out.wav", "-r", "44100", "--input-rate", "8k"},
         2,
         "a headerless input needs --input-rate and --input-channels"},
        {{"raw.pcm", "out.wav", "-r", "44100", "--input-rate", "8k", "--input-channels", "1", "--input-bits", "24",
          "--input-encoding", "float"},
         2,
         "--input-encoding float: 24-bit float samples do not exist"},
        {{"raw.pcm", "out.wav", "-r", "44100", "--input-rate", "8k", "--input-channels", "0"},
         2,
         "--input-channels: '0' is not a channel count from 1 to 1024"},
    };
    for (const Case &c : cases) {
        const zt::RunResult r = run(c.args);
        // The command as typed, put into each failure message because all the cases share the same
        // checks.
        std::string line;
        for (const std::string &a : c.args) {
            line += a + " ";
        }
        EXPECT_EQ(r.status, c.status) << line << "\n" << r.err;
        EXPECT_EQ(r.err.rfind("zu-resample: ", 0), 0u) << line;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << line << "\n" << r.err;
        EXPECT_EQ(r.out, "") << line;
        EXPECT_EQ(listing(), before) << line;
        EXPECT_EQ(zt::read_text(path("old.wav")), "an earlier output") << line;
        // Matters most where OUTPUT is another name for the input: opening it for writing before
        // the check would already have truncated it.
        EXPECT_EQ(zt::read_text(path("in.wav")), input_before) << line;
    }
}

// A write that fails half way (the file-size limit) ends the run with a
// message, and neither the output nor its temporary file stays.
TEST_F(CliTest, AFailedWriteLeavesNoOutput)
{
    // Two seconds of stereo at 16 bits. Converted to 96000 Hz this needs about 768000 bytes, well
    // over the limit below, so the failure comes part of the way through the output.
    zt::write_sound(path("in.wav"),
                    {48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, zt::sine_words(96000, 2, 480, 48000, 0.5)});
    {
        std::ofstream(path("old.wav")) << "an earlier output";
    }
    zt::RunOptions small;
    // Applies to the child only. The harness ignores SIGXFSZ there, so the write fails with an
    // error the tool can report instead of the signal killing it.
    small.file_size_limit = 64 * 1024;
    // Once with no earlier file and once with one, which must survive; that requires the new data
    // to go elsewhere until it is complete.
    for (const char *output : {"out.wav", "old.wav"}) {
        const zt::RunResult r = run({"in.wav", output, "-r", "96000"}, small);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("zu-resample: cannot "), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(listing(), (Names{"in.wav", "old.wav"}));
        EXPECT_EQ(zt::read_text(path("old.wav")), "an earlier output");
    }
}

// A run ended by a signal half way removes its temporary file.  The input is
// a pipe that the test holds open, so that the run is caught mid-stream.
TEST_F(CliTest, ASignalMidStreamLeavesNoOutput)
{
    // Ten seconds, about 160000 bytes. A third of it is some 53 kB, enough for the tool to read
    // the header and begin its output while the header still promises more.
    zt::write_sound(path("source.wav"),
                    {8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, std::vector<int32_t>(80000, 1 << 20)});
    const std::string bytes = zt::read_text(path("source.wav"));
    // Removed so that only the pipe is expected in the directory after each signal.
    unlink(path("source.wav").c_str());
    ASSERT_EQ(mkfifo(path("pipe.wav").c_str(), 0644), 0);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        // Uses start and not run, because the test has to feed the pipe and send the signal while
        // the tool is alive.
        const pid_t pid = start({"pipe.wav", "out.wav", "-r", "16000"}, {}, -1);
        // Blocks until the tool has opened the pipe for reading, so the write cannot happen
        // without a reader.
        const int fd = open(path("pipe.wav").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        // The header and a third of the samples; the rest never comes.
        ASSERT_EQ(write(fd, bytes.data(), bytes.size() / 3), static_cast<ssize_t>(bytes.size() / 3));
        // The signal must wait for the temporary file; sent earlier it would find nothing to
        // remove and the test would prove nothing. The loop gives up after 500 waits of 10 ms,
        // about 5 s.
        bool temp_seen = false;
        for (int i = 0; i < 500 && !temp_seen; ++i) {
            for (const std::string &n : listing()) {
                temp_seen = temp_seen || n.rfind(".out.wav.", 0) == 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(temp_seen);
        kill(pid, sig);
        const zt::RunResult r = finish(pid);
        // Closed only after the tool has ended. Closing it sooner would show the tool an end of
        // input, and it could stop for that reason and not for the signal.
        close(fd);
        // The process has to die from the signal itself, not exit with a status after cleaning up,
        // so that its parent can tell it was interrupted.
        EXPECT_EQ(r.signal, sig);
        EXPECT_EQ(listing(), (Names{"pipe.wav"})) << "signal " << sig;
    }
}

TEST_F(CliTest, OutputReplacesAnOldFileWithTheModeOfANewOne)
{
    zt::write_sound(path("in.wav"),
                    {16000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, zt::sine_words(1600, 1, 160, 16000, 0.5)});
    {
        std::ofstream(path("out.wav")) << "an earlier output";
    }
    // Tighter than the mode of a new file, so a tool that kept the old file's permissions would be
    // noticed.
    chmod(path("out.wav").c_str(), 0600);
    const zt::RunResult r = run({"in.wav", "out.wav", "-r", "8000"});
    ASSERT_EQ(r.status, 0) << r.err;
    // 1600 frames at half the rate give 800, which also shows that the old text was replaced by a
    // readable sound file.
    EXPECT_EQ(zt::read_sound(path("out.wav")).frames(), 800);
    struct stat st {};
    ASSERT_EQ(stat(path("out.wav").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);  // 0666 under the umask 022 the test sets
    EXPECT_EQ(listing(), (Names{"in.wav", "out.wav"}));
}

}  // namespace
