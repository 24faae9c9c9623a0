// zu-resample as an everyday converter, end to end on small generated files
// read back with libsndfile: float input, the output's format and sample
// width, dither, the kinds of path, what a file keeps (tags, channel map),
// truncated and clipping input, channels and rates, and several files.
#include "cli_harness.h"

#include <atomic>
#include <thread>

#include "sine_fit.h"

namespace {

using zt::CliTest;

// Runs the converter as a user would and judges it by exit status, messages and the files it
// leaves. A test writes its inputs into the fixture's directory, passes bare names to run(), and
// reads the result back through path(). Expected values come from arithmetic on the input, such as
// frames times output rate over input rate, or from a sine fitted to the output. The directory is
// shared within a test, so loops that reuse a name often delete the files first, since a leftover
// could pass for a new result. The helpers here decide which formats can be tried and how much
// error a codec may add.
bool can_write(int format, int channels, int rate)
{
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = rate;
    // The answer comes from the format, channel count and rate alone; no file is opened.
    return sf_format_check(&info) != 0;
}

// Picks out codecs that change the samples, so that callers can loosen their tolerances. MPEG is
// also matched by container, whatever its subformat.
bool lossy(int format)
{
    const int sub = format & SF_FORMAT_SUBMASK;
    return sub == SF_FORMAT_VORBIS || sub == SF_FORMAT_OPUS || sub == SF_FORMAT_MPEG_LAYER_III ||
           sub == SF_FORMAT_GSM610 || sub == SF_FORMAT_NMS_ADPCM_16 ||
           (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
}

// A float sine at half scale, 44100 -> 48000, in every container that holds
// float samples, and from float WAV into every container the tool writes:
// the level comes out as it went in (the int reader of libsndfile turned
// such input into silence).
TEST_F(CliTest, FloatInputKeepsItsLevelInEveryContainer)
{
    // 441 Hz at 44100 Hz has a period of 100 frames, and 4410 input frames become 4410 * 48000 /
    // 44100 = 4800 output frames.
    const double f = 441.0;
    const std::vector<int32_t> tone = zt::sine_words(4410, 2, f, 44100, 0.5, 24);
    int float_containers = 0, outputs = 0;
    for (const zt::Major &m : zt::majors()) {
        if (m.format == SF_FORMAT_RAW || m.format == SF_FORMAT_SD2) {
            continue;  // headerless (tested with -t); written only through a named file
        }
        if (m.format != zt::major_of_extension(m.extension)) {
            continue;  // an extension that names an earlier format as well
        }
        SCOPED_TRACE(m.extension);
        for (bool float_container : {true, false}) {
            // The first pass stores floats in the container itself, so input and output share it;
            // the second always reads float WAV and tests the container only as an output.
            const int in_format = float_container ? m.format | SF_FORMAT_FLOAT : SF_FORMAT_WAV | SF_FORMAT_FLOAT;
            if (!can_write(in_format, 2, 44100)) {
                continue;
            }
            const std::string in = float_container ? "in." + m.extension : "in.wav";
            const std::string out = "out." + m.extension;
            zt::write_sound(path(in), {44100, 2, in_format, tone});
            const zt::RunResult r = run({in, out, "-r", "48000"});
            // Only the second pass may be refused, and only with this message. In the first pass
            // the container has just accepted two channels at 44100 Hz, so a failure there counts
            // as an error.
            if (!float_container && r.status != 0 &&
                r.err.find("cannot write 2 channels at 48000") != std::string::npos) {
                continue;  // a container for other rates or channel counts
            }
            ASSERT_EQ(r.status, 0) << r.err;
            // Half scale leaves ample headroom, so a clipping warning here would mean the level
            // was misread.
            EXPECT_EQ(r.err, "");
            const zt::Sound o = zt::read_sound(path(out));
            EXPECT_EQ(o.format & SF_FORMAT_TYPEMASK, m.format);
            ASSERT_EQ(o.frames(), 4800);
            for (int c = 0; c < 2; ++c) {
                // The fit takes its frequency in cycles per output frame, hence the division by
                // the new rate. Codecs get six times the tolerance.
                EXPECT_NEAR(zt::fit_sine(o.words, 2, c, f / 48000).amplitude, 0.5, lossy(o.format) ? 0.03 : 0.005)
                    << (float_container ? "float " : "float WAV to ") << m.extension << ", channel " << c;
            }
            (float_container ? float_containers : outputs) += 1;
            // Both names come back in the next pass where the container is WAV, so nothing may be
            // left behind.
            unlink(path(in).c_str());
            unlink(path(out).c_str());
        }
    }
    // The loop skips whatever libsndfile cannot write, so these floors keep the test from passing
    // with hardly anything checked.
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
        // A word divided by 2^31 lies within half scale; the factor 3 lifts the peak to 1.5.
        loud.push_back(static_cast<float>(3.0 * w / 2147483648.0));
        // The expected count is taken from the floats actually written, on both sides of zero. A
        // sine peaking at 1.5 exceeds 1 for about 53 percent of its samples, roughly 2360 of 4410,
        // so the check for more than 1000 below has room.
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

    // Equal rates keep input and output frames matched one to one, which allows the
    // sample-by-sample comparison below.
    const zt::RunResult r = run({"loud.wav", "out.wav", "-r", "44100"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string count = std::to_string(beyond) + " samples";
    // The same count must appear in the summary on standard output and in the warning on standard
    // error.
    EXPECT_NE(r.out.find(count + " clipped"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("warning: 'loud.wav': " + count), std::string::npos) << r.err;
    const zt::Sound o = zt::read_sound(path("out.wav"));
    ASSERT_EQ(o.words.size(), loud.size());
    for (size_t i = 0; i < loud.size(); ++i) {
        const double want = std::clamp(static_cast<double>(loud[i]), -1.0, 1.0);
        // One 16-bit step is allowed, because the largest positive word falls just short of 1.0.
        ASSERT_NEAR(o.words[i] / 2147483648.0, want, 1.0 / 32768) << i;
    }
}

// Builds a readable command line for failure messages; the trailing space does no harm there.
std::string joined(const std::vector<std::string> &args)
{
    std::string line;
    for (const std::string &a : args) {
        line += a + " ";
    }
    return line;
}

// The output's format: named by the extension or -t through libsndfile's
// list, the input's where nothing names one, and the sample encoding from
// -b and -e, else the input's.
TEST_F(CliTest, FormatAndSampleWidthFromTheNameAndOptions)
{
    struct Case {
        const char *input;
        int input_format;
        std::vector<std::string> args;  // after the input
        const char *output;
        int format;  // 0: read back as raw 16-bit stereo
    };
    const Case cases[] = {
        {"in.wav",
         SF_FORMAT_WAV | SF_FORMAT_PCM_24,
         {"out.wav", "-b", "16"},
         "out.wav",
         SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"in.wav",
         SF_FORMAT_WAV | SF_FORMAT_PCM_16,
         {"out.wav", "-b", "24"},
         "out.wav",
         SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        {"in.wav",
         SF_FORMAT_WAV | SF_FORMAT_PCM_16,
         {"out.wav", "-b", "8"},
         "out.wav",
         SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
        {"in.wav",
         SF_FORMAT_WAV | SF_FORMAT_PCM_16,
         {"out.aiff", "-b", "8"},
         "out.aiff",
         SF_FORMAT_AIFF | SF_FORMAT_PCM_S8},
        {"in.wav",
         SF_FORMAT_WAV | SF_FORMAT_PCM_16,
         {"out.wav", "-e", "unsigned", "-b", "8"},
         "out.wav",
         SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
        {"in.wav",
         SF_FORMAT_WAV | SF_FORMAT_PCM_16,
         {"out.wav", "-e", "float"},
         "out.wav",
         SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"in.wav",
         SF_FORMAT_WAV | SF_FORMAT_PCM_24,
         {"out.caf", "-b", "32"},
         "out.caf",
         SF_FORMAT_CAF | SF_FORMAT_PCM_32},
        {"in.wav",
         SF_FORMAT_WAV | SF_FORMAT_FLOAT,
         {"out.wav", "-e", "signed"},
         "out.wav",
         SF_FORMAT_WAV | SF_FORMAT_PCM_32},
        {"in.wav",
         SF_FORMAT_WAV | SF_FORMAT_PCM_24,
         {"out.flac", "-b", "16"},
         "out.flac",
         SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, {"out.ogg"}, "out.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, {"out.oga"}, "out.oga", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, {"out.opus"}, "out.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, {"out.aif"}, "out.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
        {"in.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, {"out.wav"}, "out.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16},
        {"in.wav",
         SF_FORMAT_WAV | SF_FORMAT_PCM_16,
         {"out.snd", "-t", "au"},
         "out.snd",
         SF_FORMAT_AU | SF_FORMAT_PCM_16},
        {"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, {"out"}, "out", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, {"out.pcm", "-t", "raw"}, "out.pcm", 0},
        // A codec does not travel into another container.
        {"in.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, {"out.wav"}, "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"in.ogg",
         SF_FORMAT_OGG | SF_FORMAT_VORBIS,
         {"out.flac", "-b", "24"},
         "out.flac",
         SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
    };
    const std::vector<int32_t> tone = zt::sine_words(4800, 2, 480, 48000, 0.5, 24);
    for (const Case &c : cases) {
        std::vector<std::string> args = {c.input};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"-r", "48k"});
        SCOPED_TRACE(joined(args));
        zt::write_sound(path(c.input), {48000, 2, c.input_format, tone});
        const zt::RunResult r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        zt::Sound out;
        if (c.format == 0) {
            SF_INFO info{};
            info.samplerate = 48000;
            info.channels = 2;
            info.format = SF_FORMAT_RAW | SF_FORMAT_PCM_16;
            SNDFILE *f = sf_open(path(c.output).c_str(), SFM_READ, &info);
            ASSERT_NE(f, nullptr);
            out.channels = 2;
            out.words.resize(static_cast<size_t>(2 * info.frames));
            sf_readf_int(f, out.words.data(), info.frames);
            sf_close(f);
        } else {
            out = zt::read_sound(path(c.output));
            EXPECT_EQ(out.format, c.format);
        }
        const bool lossy_out = c.format != 0 && (lossy(c.format) || lossy(c.input_format));
        if (!lossy_out) {
            // Codecs add their own delay; the others are aligned to the frame.
            ASSERT_EQ(out.frames(), 4800);
        }
        const int bits = c.format == 0 ? 16 : zt::sample_bits(c.format);
        for (int ch = 0; ch < 2; ++ch) {
            const zt::SineFit fit = zt::fit_sine(out.words, 2, ch, 0.01);
            EXPECT_NEAR(fit.amplitude, 0.5, lossy_out ? 0.03 : 0.01);
            if (!lossy_out) {
                EXPECT_LT(std::abs(fit.delay), 0.51);
            }
        }
        // Dithered exactly where the output holds fewer bits than the conversion carries.
        const size_t at = r.out.find("-bit precision");
        ASSERT_NE(at, std::string::npos) << r.out;
        const int precision = std::stoi(r.out.substr(at - 2, 2));
        EXPECT_EQ(r.out.find("dithered to ") != std::string::npos, bits < precision) << r.out;
        for (const std::string &name : listing()) {
            unlink(path(name).c_str());
        }
    }
}

// TPDF dither from 24-bit precision to 16 bits: the error against the 24-bit
// result has the power of rounding plus the triangular noise (1/4 of a
// 16-bit step squared), none of it correlated with the signal, and two runs
// write the same file; --no-dither rounds (1/12).
TEST_F(CliTest, DitherNoiseLevelAndDeterminism)
{
    zt::write_sound(path("in.wav"),
                    {44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_24, zt::sine_words(44100, 2, 997, 44100, 0.3, 24)});
    // With no -b the output keeps the input's 24 bits, and this file serves as the reference for
    // the 16-bit results.
    ASSERT_EQ(run({"in.wav", "wide.wav", "-r", "48000", "-q"}).status, 0);
    const zt::RunResult a = run({"in.wav", "a.wav", "-r", "48000", "-b", "16"});
    const zt::RunResult b = run({"in.wav", "b.wav", "-r", "48000", "-b", "16"});
    const zt::RunResult plain = run({"in.wav", "plain.wav", "-r", "48000", "-b", "16", "--no-dither"});
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(plain.status, 0) << plain.err;
    const zt::Sound wide = zt::read_sound(path("wide.wav"));
    // If the pair runs at 16 bits, narrowing to 16 removes nothing and there is no dither noise to
    // measure, so the test is skipped.
    if (a.out.find("24-bit precision") == std::string::npos) {
        GTEST_SKIP() << "no 24-bit path for this pair: " << a.out;
    }
    EXPECT_NE(a.out.find("dithered to 16 bits"), std::string::npos) << a.out;
    EXPECT_NE(plain.out.find("rounded to 16 bits"), std::string::npos) << plain.out;
    // The files are compared byte for byte, so the noise sequence must repeat from run to run.
    EXPECT_EQ(zt::read_text(path("a.wav")), zt::read_text(path("b.wav")));
    // Powers are in 16-bit steps squared. Rounding alone gives 1/12; triangular noise adds 2/12,
    // making 3/12 = 0.25.
    for (auto [name, power] : {std::pair{"a.wav", 0.25}, std::pair{"plain.wav", 1.0 / 12}}) {
        const zt::Sound s = zt::read_sound(path(name));
        ASSERT_EQ(s.words.size(), wide.words.size());
        double mean = 0, p = 0;
        for (size_t i = 0; i < s.words.size(); ++i) {
            // Words are left-justified in 32 bits, so a 16-bit step is 65536. Converting to double
            // before the subtraction keeps a large difference from overflowing.
            const double e = (s.words[i] - static_cast<double>(wide.words[i])) / 65536.0;
            mean += e;
            p += e * e;
        }
        mean /= static_cast<double>(s.words.size());
        p /= static_cast<double>(s.words.size());
        // A mean near zero rules out a constant offset; plain truncation would shift it by about
        // half a step.
        EXPECT_NEAR(mean, 0.0, 0.01) << name;
        EXPECT_NEAR(p, power, 0.02) << name;
    }
}

// Where the output goes: a symlink's target (the link stays), a FIFO and a
// character device in place, standard output; an existing file nobody may
// write is refused and kept.
TEST_F(CliTest, OutputPathKinds)
{
    const zt::Sound in{16000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, zt::sine_words(1600, 1, 160, 16000, 0.5)};
    zt::write_sound(path("in.wav"), in);
    ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink("sub/target.wav", path("link.wav").c_str()), 0);  // dangling at first
    // The first pass creates the target through the dangling link; the second replaces a target
    // that already exists. 1600 frames at 16000 Hz become 800 at 8000 Hz.
    for (int pass = 0; pass < 2; ++pass) {
        const zt::RunResult r = run({"in.wav", "link.wav", "-r", "8k"});
        ASSERT_EQ(r.status, 0) << r.err;
        struct stat st {};
        // lstat looks at the link itself, so the check fails if the output was put in the link's
        // place.
        ASSERT_EQ(lstat(path("link.wav").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(zt::read_sound(path("sub/target.wav")).frames(), 800);
    }

    ASSERT_EQ(mkfifo(path("pipe.wav").c_str(), 0644), 0);
    std::string through_fifo;
    // Opening a FIFO for writing waits for a reader, so the read has to run on a second thread
    // while the tool writes.
    std::thread reader([&] { through_fifo = zt::read_text(path("pipe.wav")); });
    const zt::RunResult f = run({"in.wav", "pipe.wav", "-r", "8k"});
    // Joined before the assertion: a failing ASSERT returns from the test, and destroying a thread
    // that is still joinable ends the process. The join also makes the string ready to use.
    reader.join();
    ASSERT_EQ(f.status, 0) << f.err;
    {
        // The received bytes go into an ordinary file because read_sound takes a path. The stream
        // is a temporary, closed and flushed at the end of the statement.
        std::ofstream(path("from-fifo.wav"), std::ios::binary) << through_fifo;
    }
    EXPECT_EQ(zt::read_sound(path("from-fifo.wav")).frames(), 800);

    EXPECT_EQ(run({"in.wav", "/dev/null", "-r", "8k"}).status, 0);

    // A dash has no extension to name the format, so -t supplies it.
    const zt::RunResult out = run({"in.wav", "-", "-r", "8k", "-t", "wav"});
    ASSERT_EQ(out.status, 0) << out.err;
    // rfind with position 0 matches only at the start, so the summary must be the first thing on
    // standard error.
    EXPECT_EQ(out.err.rfind("zu-resample: 16000 Hz -> 8000 Hz", 0), 0u) << out.err;  // the summary moves to stderr
    EXPECT_EQ(zt::read_sound(stdout_path()).frames(), 800);

    {
        std::ofstream(path("kept.wav")) << "an earlier output";
    }
    chmod(path("kept.wav").c_str(), 0444);
    const zt::RunResult ro = run({"in.wav", "kept.wav", "-r", "8k"});
    EXPECT_EQ(ro.status, 1);
    EXPECT_NE(ro.err.find("'kept.wav' is read-only; it is not replaced"), std::string::npos) << ro.err;
    EXPECT_EQ(zt::read_text(path("kept.wav")), "an earlier output");
    // An exact listing also catches temporary files left by the successful runs or by the refused
    // one.
    EXPECT_EQ(listing(),
              (std::set<std::string>{"in.wav", "sub", "link.wav", "pipe.wav", "from-fifo.wav", "kept.wav"}));
}

// Standard input, from a file and from a pipe (spooled where the format
// seeks, FLAC among them), to standard output or a file.
TEST_F(CliTest, StandardInputAndOutput)
{
    const zt::Sound in{22050, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, zt::sine_words(2205, 2, 441, 22050, 0.5)};
    zt::write_sound(path("in.flac"), in);
    zt::write_sound(path("in.wav"), {22050, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, in.words});
    zt::RunOptions from_file;
    from_file.stdin_path = path("in.flac");
    const zt::RunResult r = run({"-", "out.wav", "-r", "44.1k", "-Q", "exact"}, from_file);
    ASSERT_EQ(r.status, 0) << r.err;
    // The reference is converted by file name from the same samples stored as WAV. Equal words
    // show that neither the input's container nor standard input changes the result.
    ASSERT_EQ(run({"in.wav", "ref.wav", "-r", "44.1k", "-Q", "exact", "-q"}).status, 0);
    EXPECT_EQ(zt::read_sound(path("out.wav")).words, zt::read_sound(path("ref.wav")).words);

    for (const char *source : {"in.flac", "in.wav"}) {
        ASSERT_EQ(mkfifo(path("feed").c_str(), 0644), 0);
        zt::RunOptions from_pipe;
        from_pipe.stdin_path = path("feed");
        // The tool has to be running before the FIFO is written, because opening it for writing
        // waits for the reading end.
        const pid_t pid = start({"-", "-", "-r", "44.1k", "-Q", "exact", "-t", "flac"}, from_pipe, -1);
        {
            // The temporary stream closes at the end of the statement, which gives the tool its
            // end of input; waiting for the process comes only after that.
            std::ofstream(path("feed"), std::ios::binary) << zt::read_text(path(source));
        }
        const zt::RunResult p = finish(pid);
        ASSERT_EQ(p.status, 0) << p.err;
        const zt::Sound back = zt::read_sound(stdout_path());
        EXPECT_EQ(back.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16) << source;
        EXPECT_EQ(back.words, zt::read_sound(path("ref.wav")).words) << source;
        // mkfifo fails on an existing name, so the FIFO is removed before the next source.
        unlink(path("feed").c_str());
    }
}

// From a pipe into a pipe, WAV (with an open-ended header) and FLAC start at
// once: much of the output arrives while the input is still half unwritten.
// What arrives is a whole file: every frame, the tags and the channel map
// in WAV, and the same samples as a run between files.  CAF, which seeks
// back, is spooled and arrives whole at the end.
TEST_F(CliTest, PipesStreamFromTheFirstBlock)
{
    std::vector<int32_t> tone = zt::sine_words(96000, 6, 480, 48000, 0.4);
    uint32_t seed = 3;
    for (int32_t &w : tone) {
        seed = seed * 1664525 + 1013904223;
        w = (w + static_cast<int32_t>(seed >> 10) - (1 << 21)) & ~0xFFFF;
    }
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 6;
    info.format = SF_FORMAT_WAVEX | SF_FORMAT_PCM_16;
    SNDFILE *f = sf_open(path("source.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    sf_set_string(f, SF_STR_TITLE, "A title");
    sf_set_string(f, SF_STR_ARTIST, "An artist");
    int map[6] = {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT,     SF_CHANNEL_MAP_CENTER,
                  SF_CHANNEL_MAP_LFE,  SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT};
    ASSERT_EQ(sf_command(f, SFC_SET_CHANNEL_MAP_INFO, map, sizeof map), SF_TRUE);
    ASSERT_EQ(sf_writef_int(f, tone.data(), 96000), 96000);
    sf_close(f);
    const std::string source = zt::read_text(path("source.wav"));

    struct Case {
        const char *output;
        std::vector<std::string> extra;
        bool streams;
    };
    for (const Case &c :
         {Case{"out.wav", {}, true}, Case{"out.wav", {"-b", "24"}, true}, Case{"out.wav", {"-e", "float"}, true},
          Case{"out.flac", {}, true}, Case{"out.caf", {}, false}}) {
        SCOPED_TRACE(testing::Message() << c.output << " " << joined(c.extra));
        std::vector<std::string> args = {"in.wav", c.output, "-r", "44100", "-Q", "low"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const std::string ref = "ref" + std::string(c.output).substr(3);
        std::vector<std::string> ref_args = {"source.wav", ref, "-r", "44100", "-Q", "low", "-q"};
        ref_args.insert(ref_args.end(), c.extra.begin(), c.extra.end());
        ASSERT_EQ(run(ref_args).status, 0);
        ASSERT_EQ(mkfifo(path("in.wav").c_str(), 0644), 0);
        ASSERT_EQ(mkfifo(path(c.output).c_str(), 0644), 0);
        const pid_t pid = start(args, {}, -1);
        const int in = open(path("in.wav").c_str(), O_WRONLY);
        ASSERT_GE(in, 0);
        std::atomic<size_t> arrived{0};
        std::string got;
        std::thread reader([&] {
            const int out = open(path(c.output).c_str(), O_RDONLY);
            char buf[65536];
            for (ssize_t n; (n = read(out, buf, sizeof buf)) > 0;) {
                got.append(buf, static_cast<size_t>(n));
                arrived += static_cast<size_t>(n);
            }
            close(out);
        });
        const size_t half = source.size() / 2;
        ASSERT_EQ(write(in, source.data(), half), static_cast<ssize_t>(half));
        // Until a quarter of the output has arrived, or for ten seconds (two for the spool).
        const size_t quarter = zt::read_text(path(ref)).size() / 4;
        for (int i = 0; i < (c.streams ? 1000 : 200) && arrived < quarter; ++i) {
            usleep(10000);
        }
        EXPECT_EQ(arrived >= quarter, c.streams) << arrived << " bytes before the input's second half";
        ASSERT_EQ(write(in, source.data() + half, source.size() - half),
                  static_cast<ssize_t>(source.size() - half));
        close(in);
        reader.join();
        const zt::RunResult r = finish(pid);
        ASSERT_EQ(r.status, 0) << r.err;
        {
            std::ofstream(path("got"), std::ios::binary) << got;
        }
        const zt::Sound back = zt::read_sound(path("got"));
        ASSERT_EQ(back.frames(), 88200);
        EXPECT_EQ(back.words, zt::read_sound(path(ref)).words);
        SF_INFO gi{};
        SNDFILE *g = sf_open(path("got").c_str(), SFM_READ, &gi);
        ASSERT_NE(g, nullptr);
        if (std::string(c.output) == "out.wav") {
            const char *title = sf_get_string(g, SF_STR_TITLE);
            EXPECT_STREQ(title != nullptr ? title : "", "A title");
            int back_map[6] = {};
            ASSERT_EQ(sf_command(g, SFC_GET_CHANNEL_MAP_INFO, back_map, sizeof back_map), SF_TRUE);
            EXPECT_TRUE(std::equal(std::begin(map), std::end(map), std::begin(back_map)));
        }
        sf_close(g);
        for (const std::string &name : listing()) {
            if (name != "source.wav" && !name.starts_with("ref")) {
                unlink(path(name).c_str());
            }
        }
    }
}

// Tags and the channel map survive where the output format holds them.
TEST_F(CliTest, TagsAndChannelMapSurvive)
{
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 6;
    info.format = SF_FORMAT_WAVEX | SF_FORMAT_PCM_16;
    SNDFILE *f = sf_open(path("in.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    const std::pair<int, const char *> tags[] = {
        {SF_STR_TITLE, "A title"}, {SF_STR_ARTIST, "An artist"}, {SF_STR_COMMENT, "A comment, with commas"}};
    // Tags and the channel map are set before the first samples are written, so that they can go
    // into the file's header.
    for (auto [t, text] : tags) {
        sf_set_string(f, t, text);
    }
    int map[6] = {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT,     SF_CHANNEL_MAP_CENTER,
                  SF_CHANNEL_MAP_LFE,  SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT};
    ASSERT_EQ(sf_command(f, SFC_SET_CHANNEL_MAP_INFO, map, sizeof map), SF_TRUE);
    // Silence is enough, since this test checks only what accompanies the samples.
    const std::vector<int16_t> silence(6 * 4800);
    sf_writef_short(f, silence.data(), 4800);
    sf_close(f);

    struct Case {
        const char *output;
        bool holds_map;
    };
    // The flag is an exact expectation: FLAC and Ogg rows fail if libsndfile does report a map for
    // them.
    for (const Case c : {Case{"out.wav", true}, Case{"out.aiff", true}, Case{"out.caf", true},
                         Case{"out.rf64", true}, Case{"out.flac", false}, Case{"out.ogg", false}}) {
        const zt::RunResult r = run({"in.wav", c.output, "-r", "44100", "-q"});
        ASSERT_EQ(r.status, 0) << r.err;
        SF_INFO oi{};
        SNDFILE *o = sf_open(path(c.output).c_str(), SFM_READ, &oi);
        ASSERT_NE(o, nullptr) << c.output;
        for (auto [t, text] : tags) {
            const char *got = sf_get_string(o, t);
            // A missing tag is compared as an empty string, so it shows up as an ordinary
            // mismatch.
            EXPECT_STREQ(got != nullptr ? got : "", text) << c.output;
        }
        int back[6] = {};
        const bool has_map = sf_command(o, SFC_GET_CHANNEL_MAP_INFO, back, sizeof back) == SF_TRUE;
        EXPECT_EQ(has_map, c.holds_map) << c.output;
        if (has_map) {
            EXPECT_TRUE(std::equal(std::begin(map), std::end(map), std::begin(back))) << c.output;
        }
        if (std::string(c.output) == "out.wav") {
            // The wav extension names a container, but the input's WAVEX variant has to be kept.
            EXPECT_EQ(oi.format, SF_FORMAT_WAVEX | SF_FORMAT_PCM_16);
        }
        sf_close(o);
    }
}

// A file shorter than its header says converts what is there and says so,
// with the damaged input's status 3; clipping is counted in the summary and
// a warning.
TEST_F(CliTest, TruncatedInputAndClippingAreReported)
{
    for (auto [name, format] : {std::pair{"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                                std::pair{"in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16}}) {
        zt::write_sound(path(name), {44100, 2, format, zt::sine_words(44100, 2, 441, 44100, 0.5)});
        const std::string bytes = zt::read_text(path(name));
        std::ofstream(path(name), std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() * 2 / 3);
        SF_INFO info{};
        SNDFILE *f = sf_open(path(name).c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr);
        sf_close(f);
        const zt::RunResult r = run({name, "out.wav", "-r", "48000"});
        ASSERT_EQ(r.status, 3) << r.err;
        EXPECT_NE(r.err.find(std::string("warning: '") + name +
                             "' is truncated: its header promises 44100 frames, it holds " +
                             std::to_string(info.frames)),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(zt::read_sound(path("out.wav")).frames(), (2 * info.frames * 48000 + 44100) / (2 * 44100));
    }

    // A full-scale square wave: the filters overshoot and saturate.
    std::vector<int32_t> square;
    for (int i = 0; i < 8820; ++i) {
        square.push_back((i / 50) % 2 == 0 ? INT32_MAX & ~0xFFFF : INT32_MIN);
    }
    zt::write_sound(path("square.wav"), {44100, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, square});
    const zt::RunResult r = run({"square.wav", "out.wav", "-r", "48000", "-Q", "exact"});
    ASSERT_EQ(r.status, 0) << r.err;
    const zt::Sound out = zt::read_sound(path("out.wav"));
    const int64_t rails = std::count_if(out.words.begin(), out.words.end(),
                                        [](int32_t w) { return w == (INT32_MAX & ~0xFFFF) || w == INT32_MIN; });
    ASSERT_GT(rails, 0);
    EXPECT_NE(r.out.find(", " + std::to_string(rails) + " samples clipped: "), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("warning: 'square.wav': " + std::to_string(rails) + " samples clipped"),
              std::string::npos)
        << r.err;
    // Equal rates pass full scale through unclipped.
    const zt::RunResult same = run({"square.wav", "same.wav", "-r", "44100", "-Q", "exact"});
    EXPECT_EQ(same.err, "");
}

// A headerless input, described by the --input-* options, from a file or a
// pipe: the output is that of the same samples in a WAV file.
TEST_F(CliTest, RawInputConvertsLikeTheSameSamplesInAWav)
{
    struct Case {
        std::vector<std::string> describe;
        int format;  // libsndfile's, to write the raw file and the WAV
    };
    const Case cases[] = {
        {{"--input-bits", "8"}, SF_FORMAT_PCM_S8},
        {{"--input-bits", "8", "--input-encoding", "unsigned"}, SF_FORMAT_PCM_U8},
        {{}, SF_FORMAT_PCM_16},
        {{"--input-endian", "big"}, SF_FORMAT_PCM_16 | SF_ENDIAN_BIG},
        {{"--input-bits", "24"}, SF_FORMAT_PCM_24},
        {{"--input-bits", "32", "--input-endian", "big"}, SF_FORMAT_PCM_32 | SF_ENDIAN_BIG},
        {{"--input-bits", "32", "--input-encoding", "float"}, SF_FORMAT_FLOAT},
        {{"--input-bits", "64", "--input-encoding", "float"}, SF_FORMAT_DOUBLE},
    };
    const std::vector<int32_t> tone = zt::sine_words(4410, 2, 441, 44100, 0.5, 24);
    for (const Case &c : cases) {
        SCOPED_TRACE(joined(c.describe));
        const int sub = c.format & SF_FORMAT_SUBMASK;
        zt::write_sound(path("in.raw"), {44100, 2, SF_FORMAT_RAW | c.format, tone});
        zt::write_sound(path("in.wav"),
                        {44100, 2, (sub == SF_FORMAT_PCM_S8 ? SF_FORMAT_AIFF : SF_FORMAT_WAV) | sub, tone});
        ASSERT_EQ(run({"in.wav", "ref.wav", "-r", "48k", "-Q", "low", "-b", "24", "-q"}).status, 0);
        std::vector<std::string> args = {
            "in.raw", "out.wav",          "-r", "48k", "-Q", "low", "-b", "24", "--input-rate",
            "44.1k",  "--input-channels", "2"};
        args.insert(args.end(), c.describe.begin(), c.describe.end());
        const zt::RunResult r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("44100 Hz -> 48000 Hz, 2 channels"), std::string::npos) << r.out;
        EXPECT_EQ(zt::read_sound(path("out.wav")).words, zt::read_sound(path("ref.wav")).words);
        // From a pipe: raw samples stream as they come.
        ASSERT_EQ(mkfifo(path("feed").c_str(), 0644), 0);
        args[0] = "feed";
        args[1] = "piped.wav";
        const pid_t pid = start(args, {}, -1);
        {
            std::ofstream(path("feed"), std::ios::binary) << zt::read_text(path("in.raw"));
        }
        ASSERT_EQ(finish(pid).status, 0);
        EXPECT_EQ(zt::read_sound(path("piped.wav")).words, zt::read_sound(path("ref.wav")).words);
        for (const std::string &name : listing()) {
            unlink(path(name).c_str());
        }
    }
}

// A damaged FLAC or Ogg file: what decodes before the damage (or around
// it) is converted, the warning counts it against what the file promises,
// and the run ends with status 3; the whole file converts without a word.
TEST_F(CliTest, DamagedInputConvertsWhatDecodes)
{
    // A sine with some noise, so that the codecs spread it over many pages and frames.
    std::vector<int32_t> tone = zt::sine_words(110250, 2, 441, 22050, 0.4);
    uint32_t seed = 7;
    for (int32_t &w : tone) {
        seed = seed * 1664525 + 1013904223;
        w += static_cast<int32_t>(seed >> 8) - (1 << 23);
    }
    zt::write_sound(path("whole.flac"), {22050, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, tone});
    zt::write_sound(path("whole.ogg"), {22050, 2, SF_FORMAT_OGG | SF_FORMAT_VORBIS, tone});
    const std::string flac = zt::read_text(path("whole.flac")), ogg = zt::read_text(path("whole.ogg"));
    std::string flipped = ogg;
    for (size_t i = ogg.size() / 3; i < ogg.size() / 3 + 300; ++i) {
        flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
    }
    struct Case {
        const char *name;
        std::string bytes;
        const char *reason;  // empty: whole
        bool promise_known;  // the warning gives the frames the file promises
    };
    const Case cases[] = {
        {"cut.flac", flac.substr(0, flac.size() * 2 / 3), "(the decoder stopped: flac decoder lost sync)", true},
        {"flipped.ogg", flipped, "(1 page fails its checksum)", true},
        {"cut.ogg", ogg.substr(0, ogg.size() * 2 / 3), "(the file ends inside a page)", false},
        {"whole.flac", flac, "", true},
        {"whole.ogg", ogg, "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path(c.name), std::ios::binary | std::ios::trunc) << c.bytes;
        const zt::RunResult r = run({c.name, "out.wav", "-r", "44100", "-Q", "low"});
        ASSERT_NE(r.out.find("zu-resample: 22050 Hz -> 44100 Hz"), std::string::npos) << r.out << r.err;
        const int64_t decoded = std::stoll(r.out.substr(r.out.rfind(": ") + 2));
        EXPECT_EQ(zt::read_sound(path("out.wav")).frames(), 2 * decoded);
        if (*c.reason == '\0') {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(decoded, 110250);
            continue;
        }
        EXPECT_EQ(r.status, 3);
        EXPECT_GT(decoded, 0);
        EXPECT_LT(decoded, 110250);
        const std::string expected = std::string("warning: '") + c.name + "' is damaged " + c.reason + ": " +
                                     std::to_string(decoded) +
                                     (c.promise_known ? " of 110250 frames" : " frames") +
                                     " decoded; those were converted\n";
        EXPECT_NE(r.err.find(expected), std::string::npos) << r.err;
    }
}

// A WAV output that would pass the 32-bit sizes of the format is written as
// RF64 and the summary says so; RF64 input stays RF64 under a .wav name; an
// AIFF that large is refused.  The test lowers the 4 GiB limit through the
// tool's size hook so that small files cross it.
TEST_F(CliTest, LargeWavOutputBecomesRf64)
{
    struct Case {
        const char *input;
        int input_format;
        int64_t frames;  // at 44100 Hz, stereo
        const char *output;
        int status;
        int format;        // read back; 0 for none
        const char *says;  // in the summary, or the error
    };
    const Case cases[] = {
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 30000, "out.wav", 0, SF_FORMAT_RF64 | SF_FORMAT_PCM_16,
         ", RF64: the output passes 4 GiB: 30000 -> 32653 frames"},
        {"in.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 30000, "out.wav", 0, SF_FORMAT_RF64 | SF_FORMAT_PCM_24,
         ", RF64: the output passes 4 GiB: 30000 -> 32653 frames"},
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 10000, "out.wav", 0, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
         "-bit precision, dithered to 16 bits: 10000 -> 10884 frames"},
        {"in.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 1000, "out.wav", 0, SF_FORMAT_RF64 | SF_FORMAT_PCM_16,
         ", RF64, as the input: 1000 -> 1088 frames"},
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 30000, "out.aiff", 1, 0,
         "'out.aiff': 32653 frames of AIFF (Apple/SGI), Signed 16 bit PCM pass the 4 GiB such a file holds; write "
         ".rf64, .w64 or .caf instead"},
    };
    struct SizeHook {
        SizeHook() { setenv("ZU_RESAMPLE_SIZE_LIMIT", "100000", 1); }
        ~SizeHook() { unsetenv("ZU_RESAMPLE_SIZE_LIMIT"); }
    } hook;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.input << ", " << c.frames << " frames -> " << c.output);
        const std::vector<int32_t> tone = zt::sine_words(c.frames, 2, 441, 44100, 0.5, 16);
        zt::write_sound(path(c.input), {44100, 2, c.input_format, tone});
        const zt::RunResult r = run({c.input, c.output, "-r", "48000"});
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE((c.status == 0 ? r.out : r.err).find(c.says), std::string::npos) << r.out << r.err;
        if (c.format == 0) {
            EXPECT_EQ(listing(), (std::set<std::string>{c.input}));
        } else {
            const zt::Sound out = zt::read_sound(path(c.output));
            EXPECT_EQ(out.format, c.format);
            EXPECT_EQ(out.frames(), (2 * c.frames * 48000 + 44100) / (2 * 44100));
            EXPECT_NEAR(zt::fit_sine(out.words, 2, 1, 441.0 / 48000).amplitude, 0.5, 0.01);
        }
        for (const std::string &name : listing()) {
            unlink(path(name).c_str());
        }
    }
    // An open-ended stream from a pipe has no length ahead: RF64, which
    // becomes (extensible) WAV at the end when it stays small.
    zt::write_sound(path("in.wav"),
                    {44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, zt::sine_words(1000, 2, 441, 44100, 0.5, 16)});
    ASSERT_EQ(mkfifo(path("stream.wav").c_str(), 0644), 0);
    const pid_t writer = start({"in.wav", "stream.wav", "-r", "44100", "-q"}, {}, -1);
    zt::RunOptions from_pipe;
    from_pipe.stdin_path = path("stream.wav");
    const zt::RunResult r = run({"-", "out.wav", "-r", "48000", "-q"}, from_pipe);
    EXPECT_EQ(finish(writer).status, 0);
    ASSERT_EQ(r.status, 0) << r.err;
    const zt::Sound out = zt::read_sound(path("out.wav"));
    EXPECT_EQ(out.format, SF_FORMAT_WAVEX | SF_FORMAT_PCM_16);
    EXPECT_EQ(out.frames(), 1088);
}

// Up to 32 channels where the band-limited engine serves them, 10 with
// exact; kHz rates.
TEST_F(CliTest, ChannelsAndRates)
{
    // The counts straddle both limits: 10 and 11 for the exact quality, 32 and 33 for the
    // band-limited engine.
    for (int channels : {10, 11, 32, 33}) {
        zt::write_sound(path("in.wav"), {48000, channels, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                         zt::sine_words(480, channels, 480, 48000, 0.5)});
        for (const char *quality : {"exact", "high"}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, " << quality);
            const zt::RunResult r = run({"in.wav", "out.wav", "-r", "44.1k", "-Q", quality});
            const bool band_limited = r.out.find("quality high") != std::string::npos;
            // The limit depends on the quality that really applies. Asking for high may still be
            // refused with a message naming the exact quality, and then 10 is the limit to expect;
            // otherwise it is 32. Eleven channels with high may thus either convert or be refused
            // at 10, and both outcomes pass.
            const int limit = std::string(quality) == "exact" ||
                                      (r.status != 0 && !band_limited &&
                                       r.err.find("with the exact quality") != std::string::npos)
                                  ? 10
                                  : 32;
            if (channels <= limit) {
                ASSERT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(zt::read_sound(path("out.wav")).channels, channels);
                // 480 frames at 48000 Hz become 480 * 44100 / 48000 = 441.
                EXPECT_EQ(zt::read_sound(path("out.wav")).frames(), 441);
            } else {
                EXPECT_EQ(r.status, 1);
                EXPECT_NE(r.err.find("the input has " + std::to_string(channels) + " channels; at most " +
                                     std::to_string(limit)),
                          std::string::npos)
                    << r.err;
            }
            // Removed so that a refused run cannot be mistaken for a success by way of an earlier
            // output.
            unlink(path("out.wav").c_str());
        }
    }
    zt::write_sound(path("in.wav"), {44100, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, std::vector<int32_t>(4410)});
    // Covers a whole kHz value, a fractional one and plain Hz.
    for (auto [rate, hz] : {std::pair{"48k", 48000}, std::pair{"22.05k", 22050}, std::pair{"96000", 96000}}) {
        ASSERT_EQ(run({"in.wav", "out.wav", "-r", rate, "-q"}).status, 0) << rate;
        EXPECT_EQ(zt::read_sound(path("out.wav")).rate, hz);
    }
}

// Several files into a directory on several threads: a line per file, a
// total, the others converted after a failure, exit 1; the same files for
// any number of jobs.
TEST_F(CliTest, SeveralFilesIntoADirectory)
{
    zt::write_sound(path("a.wav"),
                    {44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, zt::sine_words(4410, 2, 441, 44100, 0.5)});
    zt::write_sound(path("b.flac"),
                    {48000, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, zt::sine_words(4800, 1, 480, 48000, 0.5, 24)});
    zt::write_sound(path("c.aiff"),
                    {8000, 6, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, zt::sine_words(800, 6, 80, 8000, 0.5)});
    {
        std::ofstream(path("bad.wav")) << "not a sound file";
    }
    ASSERT_EQ(mkdir(path("one").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(path("many").c_str(), 0755), 0);
    const std::vector<std::string> inputs = {"a.wav", "bad.wav", "b.flac", "c.aiff", "missing.wav"};
    std::vector<std::string> args = {"-r", "16k", "-Q", "exact"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    for (auto [dir_name, jobs] : {std::pair{"one", "1"}, std::pair{"many", "4"}}) {
        std::vector<std::string> a = args;
        a.insert(a.end(), {"-o", dir_name, "-j", jobs});
        const zt::RunResult r = run(a);
        EXPECT_EQ(r.status, 1);
        for (const char *ok : {"a.wav", "b.flac", "c.aiff"}) {
            EXPECT_NE(r.out.find(std::string("zu-resample: ") + ok + ": "), std::string::npos) << r.out;
        }
        EXPECT_NE(r.err.find("cannot read 'bad.wav'"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("cannot read 'missing.wav'"), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("zu-resample: 5 files, 3 converted, 2 failed, " + std::string(jobs) +
                             (std::string(jobs) == "1" ? " job: " : " jobs: ")),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 4) << r.out;
    }
    for (const char *name : {"a.wav", "b.flac", "c.aiff"}) {
        const zt::Sound one = zt::read_sound(path(std::string("one/") + name));
        EXPECT_EQ(one.rate, 16000);
        EXPECT_EQ(one.words, zt::read_sound(path(std::string("many/") + name)).words) << name;
    }
    EXPECT_EQ(zt::read_sound(path("one/c.aiff")).frames(), 1600);

    // -t renames the outputs.
    ASSERT_EQ(run({"-r", "16k", "-o", "one", "-t", "flac", "-q", "a.wav", "c.aiff"}).status, 0);
    EXPECT_EQ(zt::read_sound(path("one/a.flac")).format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    EXPECT_EQ(zt::read_sound(path("one/c.flac")).channels, 6);
}

// Command-line errors about formats: exit 2, naming the known names.
TEST_F(CliTest, UnknownFormatNamesAreCommandLineErrors)
{
    zt::write_sound(path("in.wav"), {8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, std::vector<int32_t>(800)});
    for (const std::vector<std::string> &args : {std::vector<std::string>{"in.wav", "out.mp4", "-r", "16k"},
                                                 {"in.wav", "out.wav", "-r", "16k", "-t", "xyz"},
                                                 {"in.wav", "-", "-r", "16k", "-t", "m4a"}}) {
        const zt::RunResult r = run(args);
        EXPECT_EQ(r.status, 2) << joined(args);
        EXPECT_NE(r.err.find("known: aif, aifc, aiff, au"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("flac"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(listing(), (std::set<std::string>{"in.wav"}));
    // An encoding the format does not hold, or a codec the name implies
    // that does not take the rate: a failed run, saying which, not another
    // encoding under that name.
    const zt::RunResult r = run({"in.wav", "out.flac", "-r", "16k", "-e", "float"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write 1 channel at 16000 Hz as FLAC"), std::string::npos) << r.err;
    const zt::RunResult opus = run({"in.wav", "out.opus", "-r", "44.1k"});
    EXPECT_EQ(opus.status, 1);
    EXPECT_NE(opus.err.find("cannot write 'out.opus'"), std::string::npos) << opus.err;
    EXPECT_NE(opus.err.find("Opus"), std::string::npos) << opus.err;
    EXPECT_EQ(listing(), (std::set<std::string>{"in.wav"}));
}

}  // namespace
