// zu-resample as an everyday converter, end to end on small generated files
// read back with libsndfile: float input, and what the output keeps.
#include "cli_harness.h"

#include "sine_fit.h"

namespace {

using zt::CliTest;

struct Major {
    int format;
    std::string extension;
};

// libsndfile's major formats with the extension it gives each.
std::vector<Major> majors()
{
    std::vector<Major> v;
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO fi{};
        fi.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &fi, sizeof fi) == 0 && fi.extension != nullptr) {
            v.push_back({fi.format, fi.extension});
        }
    }
    return v;
}

bool can_write(int format, int channels, int rate)
{
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = rate;
    return sf_format_check(&info) != 0;
}

bool lossy(int format)
{
    const int sub = format & SF_FORMAT_SUBMASK;
    return sub == SF_FORMAT_VORBIS || sub == SF_FORMAT_OPUS || sub == SF_FORMAT_MPEG_LAYER_III ||
           sub == SF_FORMAT_GSM610 || sub == SF_FORMAT_NMS_ADPCM_16 || (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
}

// A float sine at half scale, 44100 -> 48000, in every container that holds
// float samples, and from float WAV into every container the tool writes:
// the level comes out as it went in (the int reader of libsndfile turned
// such input into silence).
TEST_F(CliTest, FloatInputKeepsItsLevelInEveryContainer)
{
    const double f = 441.0;
    const std::vector<int32_t> tone = zt::sine_words(4410, 2, f, 44100, 0.5, 24);
    int float_containers = 0, outputs = 0;
    for (const Major &m : majors()) {
        if (m.format == SF_FORMAT_RAW || m.format == SF_FORMAT_SD2) {
            continue;  // headerless (tested with -t); written only through a named file
        }
        if (m.format != zt::major_of_extension(m.extension)) {
            continue;  // an extension that names an earlier format as well
        }
        SCOPED_TRACE(m.extension);
        for (bool float_container : {true, false}) {
            const int in_format = float_container ? m.format | SF_FORMAT_FLOAT : SF_FORMAT_WAV | SF_FORMAT_FLOAT;
            if (!can_write(in_format, 2, 44100)) {
                continue;
            }
            const std::string in = float_container ? "in." + m.extension : "in.wav";
            const std::string out = "out." + m.extension;
            zt::write_sound(path(in), {44100, 2, in_format, tone});
            const zt::RunResult r = run({in, out, "-r", "48000"});
            if (!float_container && r.status != 0 && r.err.find("cannot write 2 channels at 48000") != std::string::npos) {
                continue;  // a container for other rates or channel counts
            }
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            const zt::Sound o = zt::read_sound(path(out));
            EXPECT_EQ(o.format & SF_FORMAT_TYPEMASK, m.format);
            ASSERT_EQ(o.frames(), 4800);
            for (int c = 0; c < 2; ++c) {
                EXPECT_NEAR(zt::fit_sine(o.words, 2, c, f / 48000).amplitude, 0.5, lossy(o.format) ? 0.03 : 0.005)
                    << (float_container ? "float " : "float WAV to ") << m.extension << ", channel " << c;
            }
            (float_container ? float_containers : outputs) += 1;
            unlink(path(in).c_str());
            unlink(path(out).c_str());
        }
    }
    EXPECT_GE(float_containers, 5);
    EXPECT_GE(outputs, 10);
}

// Float samples beyond full scale clip there, and the run says how many.
TEST_F(CliTest, FloatInputBeyondFullScaleClipsWithACount)
{
    std::vector<int32_t> words = zt::sine_words(4410, 1, 441, 44100, 0.5, 24);
    zt::write_sound(path("in.wav"), {44100, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, words});
    // The same sine at 1.5 full scale, written as floats directly.
    std::vector<float> loud;
    int64_t beyond = 0;
    for (int32_t w : words) {
        loud.push_back(static_cast<float>(3.0 * w / 2147483648.0));
        beyond += std::abs(loud.back()) >= 1.0f ? 1 : 0;
    }
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE *sf = sf_open(path("loud.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(sf, nullptr);
    sf_writef_float(sf, loud.data(), static_cast<sf_count_t>(loud.size()));
    sf_close(sf);
    ASSERT_GT(beyond, 1000);

    const zt::RunResult r = run({"loud.wav", "out.wav", "-r", "44100"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string count = std::to_string(beyond) + " samples";
    EXPECT_NE(r.out.find(count + " clipped"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("warning: 'loud.wav': " + count), std::string::npos) << r.err;
    const zt::Sound o = zt::read_sound(path("out.wav"));
    ASSERT_EQ(o.words.size(), loud.size());
    for (size_t i = 0; i < loud.size(); ++i) {
        const double want = std::clamp(static_cast<double>(loud[i]), -1.0, 1.0);
        ASSERT_NEAR(o.words[i] / 2147483648.0, want, 1.0 / 32768) << i;
    }
}

}  // namespace
