// One gst-launch-1.0 pipeline from audiotestsrc into wavenc, through
// zuresample and through GStreamer's own audioresample: the file read back
// with libsndfile, the buffers' timestamps from fakesink.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "gst_env.h"
#include "sine_fit.h"

namespace {

// 50 buffers of 1001 frames make 50050 input frames. One buffer is worth 1001 * 48000 / 44100 =
// 1089.52 output frames, so buffer edges do not fall on whole output frames.
constexpr int kBuffers = 50;
constexpr int kPerBuffer = 1001;
constexpr int kInRate = 44100;
constexpr int kOutRate = 48000;
// Keep this a whole number: source() casts it to int for the pipeline, while the fits use the
// double.
constexpr double kFreq = 997;

std::string source()
{
    // The text ends in a link, so callers append the element's name directly.
    return "audiotestsrc num-buffers=" + std::to_string(kBuffers) +
           " samplesperbuffer=" + std::to_string(kPerBuffer) + " freq=" + std::to_string(static_cast<int>(kFreq)) +
           " ! audio/x-raw,format=S16LE,rate=" + std::to_string(kInRate) + ",channels=2 ! ";
}

// Runs gst-launch-1.0 with the pipeline; its exit status and output.
int launch(const std::string &options, const std::string &pipeline, std::string &output)
{
    // Standard error joins standard output, so a failed run's messages reach the test's failure
    // text.
    const std::string cmd = std::string(ZU_GST_LAUNCH) + " " + options + " " + pipeline + " 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr) {
        return -1;
    }
    char chunk[4096];
    size_t got;
    // Reading to the end comes before pclose, as a child blocked on a full pipe would never exit.
    while ((got = fread(chunk, 1, sizeof chunk, p)) > 0) {
        output.append(chunk, got);
    }
    // This is a wait status and not a bare exit code, so callers compare it with 0 alone.
    return pclose(p);
}

// The words are interleaved by channel. libsndfile scales integer reads to 32 bits, so a 16-bit
// sample lands in the upper half of its word.
struct Wav {
    int64_t frames = 0;
    int rate = 0;
    int channels = 0;
    std::vector<int32_t> words;
};

Wav run_to_wav(const std::string &element)
{
    const std::string path = std::string(ZU_GST_WORK_DIR) + "/pipeline-" + element + ".wav";
    // A file left by an earlier run must not stand in for the output of a launch that failed.
    std::remove(path.c_str());
    std::string output;
    const int status = launch("-q",
                              source() + element + " ! audio/x-raw,rate=" + std::to_string(kOutRate) +
                                  " ! wavenc ! filesink location=" + path,
                              output);
    EXPECT_EQ(status, 0) << output;
    Wav w;
    SF_INFO info{};
    SNDFILE *f = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    // A function that returns a value cannot use ASSERT, so it hands back an empty Wav, whose rate
    // of 0 then stops the caller at its own ASSERT.
    if (f == nullptr) {
        return w;
    }
    w.frames = info.frames;
    w.rate = info.samplerate;
    w.channels = info.channels;
    w.words.resize(static_cast<size_t>(info.frames * info.channels));
    EXPECT_EQ(sf_readf_int(f, w.words.data(), info.frames), info.frames);
    sf_close(f);
    return w;
}

struct Stamp {
    uint64_t pts;
    uint64_t duration;
};

uint64_t parse_time(const std::string &h, const std::string &m, const std::string &s, const std::string &ns)
{
    // The fraction is added as it stands, so it must have nine digits, as GStreamer prints it:
    // 0:00:01.022698412 gives 1022698412.
    return ((std::stoull(h) * 60 + std::stoull(m)) * 60 + std::stoull(s)) * 1000000000ull + std::stoull(ns);
}

// The timestamps fakesink saw, in order.
std::vector<Stamp> run_to_stamps(const std::string &element)
{
    std::string output;
    // fakesink describes each buffer in last-message when silent is false, and -v prints that
    // property's changes. With sync=false the run does not wait for the clock.
    const int status = launch("-v",
                              source() + element + " ! audio/x-raw,rate=" + std::to_string(kOutRate) +
                                  " ! fakesink silent=false sync=false",
                              output);
    EXPECT_EQ(status, 0) << output;
    // A buffer without a timestamp or duration does not match, so it would be missing from the
    // result and not appear as zero.
    const std::regex chain(
        R"(last-message = chain.*pts: (\d+):(\d+):(\d+)\.(\d+), duration: (\d+):(\d+):(\d+)\.(\d+))");
    std::vector<Stamp> stamps;
    for (std::sregex_iterator it(output.begin(), output.end(), chain), end; it != end; ++it) {
        const std::smatch &m = *it;
        stamps.push_back({parse_time(m[1], m[2], m[3], m[4]), parse_time(m[5], m[6], m[7], m[8])});
    }
    return stamps;
}

TEST(GstPipeline, WavencThroughZuresampleBesideAudioresample)
{
    if (ZU_GST_SANITIZED) {
        GTEST_SKIP() << "an instrumented plugin does not load into gst-launch-1.0";
    }
    zg::use_build_registry(true);
    const int64_t n = int64_t{kBuffers} * kPerBuffer;
    // Adding half the divisor rounds to nearest: 50050 * 48000 / 44100 is 54476.19, so 54476
    // frames are expected.
    const int64_t expected = (2 * n * kOutRate + kInRate) / (2 * kInRate);

    const Wav zu = run_to_wav("zuresample");
    const Wav peer = run_to_wav("audioresample");
    ASSERT_EQ(zu.rate, kOutRate);
    ASSERT_EQ(zu.channels, 2);
    EXPECT_EQ(zu.frames, expected);
    EXPECT_LE(std::abs(peer.frames - zu.frames), 1) << "audioresample gave " << peer.frames;

    // Both put the tone where the source did: audiotestsrc's frame i holds
    // phase 2 pi f (i + 1) / rate, one input frame ahead.
    const double lead = static_cast<double>(kOutRate) / kInRate;
    // The frequency is in cycles per output frame, so the delay comes back in output frames. The
    // lead is 48000 / 44100 = 1.088 frames, so a delay near -1.088 is on time.
    const zt::SineFit zu_fit = zt::fit_sine(zu.words, 2, 0, kFreq / kOutRate);
    const zt::SineFit peer_fit = zt::fit_sine(peer.words, 2, 0, kFreq / kOutRate);
    EXPECT_LE(std::abs(zu_fit.delay + lead), 0.52) << "audioresample: " << peer_fit.delay + lead;
    EXPECT_LE(std::abs(zu_fit.delay - peer_fit.delay), 1.0) << "audioresample: " << peer_fit.delay + lead;

    const std::vector<Stamp> zs = run_to_stamps("zuresample");
    const std::vector<Stamp> ps = run_to_stamps("audioresample");
    ASSERT_FALSE(zs.empty());
    ASSERT_FALSE(ps.empty());
    EXPECT_EQ(zs.front().pts, ps.front().pts);
    for (size_t i = 1; i < zs.size(); ++i) {
        // There is no tolerance here: rounding each duration on its own would open gaps of a
        // nanosecond between buffers.
        EXPECT_EQ(zs[i].pts, zs[i - 1].pts + zs[i - 1].duration) << "buffer " << i;
    }
    const uint64_t zu_end = zs.back().pts + zs.back().duration;
    const uint64_t peer_end = ps.back().pts + ps.back().duration;
    // One output frame is 20833.3 ns, taken up to 20834.
    const uint64_t frame_ns = 1000000000ull / kOutRate + 1;
    EXPECT_NEAR(static_cast<double>(zu_end), static_cast<double>(expected) * 1e9 / kOutRate, 1.0);
    // The times are unsigned, so the smaller is taken from the larger to keep the difference from
    // wrapping.
    EXPECT_LE(zu_end > peer_end ? zu_end - peer_end : peer_end - zu_end, frame_ns);
}

}  // namespace

namespace {

// decodebin on a 24-bit FLAC hands on S24_32 (flacdec's own format): the
// element takes it without audioconvert, and the tone comes out at its level
// with its 24 bits (a sine of 100 steps of 24 bits, below half a 16-bit step).
TEST(GstPipeline, DecodebinOnATwentyFourBitFlac)
{
    if (ZU_GST_SANITIZED) {
        GTEST_SKIP() << "an instrumented plugin does not load into gst-launch-1.0";
    }
    zg::use_build_registry(true);
    const std::string in = std::string(ZU_GST_WORK_DIR) + "/pipeline-24bit.flac";
    const std::string out = std::string(ZU_GST_WORK_DIR) + "/pipeline-24bit.wav";
    // Full scale is 2^23 = 8388608 steps of 24 bits and a 16-bit step is 256 of them, so plain
    // rounding to 16 bits would turn this tone into silence.
    const double amplitude = 100.0 / 8388608.0;
    {
        SF_INFO info{};
        info.samplerate = kInRate;
        info.channels = 2;
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
        SNDFILE *f = sf_open(in.c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
        const std::vector<int32_t> tone = zt::sine_words(kInRate, 2, kFreq, kInRate, amplitude, 24);
        ASSERT_EQ(sf_writef_int(f, tone.data(), kInRate), kInRate);
        // Closing finishes the FLAC file, so it has to happen before the pipeline reads it.
        sf_close(f);
    }
    std::remove(out.c_str());
    std::string output;
    // The caps after zuresample pin S24_32LE. audioconvert comes later, to widen the samples to
    // S32LE for the WAV file.
    const int status = launch("-q",
                              "filesrc location=" + in +
                                  " ! decodebin ! zuresample ! audio/x-raw,rate=" + std::to_string(kOutRate) +
                                  ",format=S24_32LE ! audioconvert ! audio/x-raw,format=S32LE"
                                  " ! wavenc ! filesink location=" +
                                  out,
                              output);
    ASSERT_EQ(status, 0) << output;
    SF_INFO info{};
    SNDFILE *f = sf_open(out.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    std::vector<int32_t> words(static_cast<size_t>(info.frames * info.channels));
    EXPECT_EQ(sf_readf_int(f, words.data(), info.frames), info.frames);
    sf_close(f);
    EXPECT_EQ(info.samplerate, kOutRate);
    // The input is kInRate frames, exactly one second, so the output is kOutRate frames.
    EXPECT_EQ(info.frames, kOutRate);
    // The ratio to the source level may be off by 3%, which is 3 of the tone's 100 steps.
    EXPECT_NEAR(zt::fit_sine(words, 2, 0, kFreq / kOutRate).amplitude / amplitude, 1.0, 0.03);
}

}  // namespace
