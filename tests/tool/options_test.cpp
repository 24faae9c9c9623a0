// The command line: every option, its forms, and every refusal.
#include <gtest/gtest.h>

#include <vector>

#include "options.h"

namespace {

// These tests hand argument lists to the option parser and check either the option values it
// returns or the text of its error. Each list starts at the first real argument, with no program
// name in front. A successful parse is recognised by an empty error string, so the accepting tests
// check that first and print the message if it is not empty. Refusals are matched on part of the
// message, and rate conversion is also tested by calling its function directly.
zr::ParsedOptions parse(std::vector<const char *> args) { return zr::parse_options(args); }

TEST(Options, AcceptsOptionsAnywhereInBothForms)
{
    const auto a = parse({"in.wav", "out.wav", "--rate", "48000"});
    EXPECT_TRUE(a.error.empty()) << a.error;
    EXPECT_EQ(a.options.inputs, std::vector<std::string>{"in.wav"});
    EXPECT_EQ(a.options.output, "out.wav");
    EXPECT_EQ(a.options.rate, 48000);
    // With --speed and --gain left out, both fields must test as false.
    EXPECT_FALSE(a.options.speed);
    EXPECT_FALSE(a.options.gain_q15);
    EXPECT_FALSE(a.options.quiet);

    // The value after --speed starts with a dash but must be consumed as a number, not read as an
    // option. The gain works out as 10^(-6.0206/20) = 0.5, and 0.5 * 32768 = 16384.
    const auto b = parse({"-q", "--rate=8000", "in.wav", "--speed", "-50", "out.flac", "--gain=-6.0206"});
    EXPECT_TRUE(b.error.empty()) << b.error;
    EXPECT_EQ(b.options.rate, 8000);
    EXPECT_EQ(b.options.speed, -50);
    EXPECT_EQ(b.options.gain_q15, 16384);
    EXPECT_TRUE(b.options.quiet);
    EXPECT_EQ(b.options.output, "out.flac");

    // After "--" nothing is an option any more, so names that begin with dashes become the input
    // and the output.
    const auto c = parse({"-r", "44100", "-s", "100", "-g", "0", "--", "-in.wav", "--out.wav"});
    EXPECT_TRUE(c.error.empty()) << c.error;
    EXPECT_EQ(c.options.inputs, std::vector<std::string>{"-in.wav"});
    EXPECT_EQ(c.options.output, "--out.wav");
    EXPECT_EQ(c.options.gain_q15, 32767);  // 0 dB: just below unity
    EXPECT_EQ(c.options.speed, 100);

    // Back to the first command line, which names neither quality nor dither, to pin their
    // defaults.
    EXPECT_EQ(a.options.quality, zr::Quality::high);
    EXPECT_TRUE(a.options.dither);

    // A lone "-" counts as a file argument rather than an option: the first fills the input and
    // the second the output.
    const auto d = parse(
        {"-Q", "exact", "-b", "16", "-e", "signed", "--no-dither", "-t", "flac", "-", "-", "-r", "44.1k"});
    EXPECT_TRUE(d.error.empty()) << d.error;
    EXPECT_EQ(d.options.quality, zr::Quality::exact);
    EXPECT_EQ(d.options.bits, 16);
    EXPECT_EQ(d.options.encoding, zr::Encoding::signed_int);
    EXPECT_FALSE(d.options.dither);
    EXPECT_EQ(d.options.type, "flac");
    EXPECT_EQ(d.options.inputs, std::vector<std::string>{"-"});
    EXPECT_EQ(d.options.output, "-");
    EXPECT_EQ(d.options.rate, 44100);

    // With -o, every file argument is an input, so the last name is not taken as the output and
    // that field stays empty.
    const auto e = parse(
        {"-r", "48k", "-o", "out", "a.wav", "b.flac", "c.aiff", "-j", "3", "--quality=very-high"});
    EXPECT_TRUE(e.error.empty()) << e.error;
    EXPECT_EQ(e.options.output_dir, "out");
    EXPECT_EQ(e.options.inputs, (std::vector<std::string>{"a.wav", "b.flac", "c.aiff"}));
    EXPECT_EQ(e.options.output, "");
    EXPECT_EQ(e.options.jobs, 3);
    EXPECT_EQ(e.options.quality, zr::Quality::very_high);

    // The summary's spelling, and short options with their values attached.
    const auto f = parse({"-r48k", "-Qvery_high", "-s-5", "in.wav", "out.wav"});
    EXPECT_TRUE(f.error.empty()) << f.error;
    EXPECT_EQ(f.options.rate, 48000);
    EXPECT_EQ(f.options.quality, zr::Quality::very_high);
    // Everything after the option letter is the value, so the second dash in "-s-5" is the minus
    // sign.
    EXPECT_EQ(f.options.speed, -5);

    // Help and version must be set even though no rate or complete pair of files is given. Only
    // the flags are checked here, not the error.
    EXPECT_TRUE(parse({"--help"}).options.help);
    EXPECT_TRUE(parse({"x", "-h"}).options.help);
    EXPECT_TRUE(parse({"--version"}).options.version);
}

TEST(Options, RefusesBadCommandLinesByName)
{
    // A command line to refuse, and a fragment its error must contain.
    struct Case {
        std::vector<const char *> args;
        const char *message;
    };
    // Rows about other options carry a valid -r 8000, so that a missing rate is not what gets
    // reported. Rates must be whole Hz: "44.1001k" would be 44100.1. "-0.5k" is well formed but
    // comes to -500, so it fails on range, not on syntax. An empty value is still a value, hence a
    // different message from a trailing --rate.
    const Case cases[] = {
        {{"in.wav", "out.wav"}, "missing --rate"},
        {{"in.wav", "--rate", "48000"}, "missing OUTPUT"},
        {{"--rate", "48000"}, "missing INPUT and OUTPUT"},
        {{"in.wav", "out.wav", "x.wav", "-r", "8000"},
         "unexpected argument 'x.wav' after INPUT and OUTPUT (several files need -o DIR)"},
        {{"-r", "8000", "-o", "dir"}, "missing INPUT"},
        {{"-r", "8000", "-o", "dir", "a.wav", "-"}, "-o DIR converts named files"},
        {{"-r", "8000", "-o", "", "a.wav"}, "--output-dir: the directory name is empty"},
        {{"in.wav", "out.wav", "-r", "8000", "-j", "0"}, "--jobs: '0' is not a number of jobs from 1 to 256"},
        {{"in.wav", "out.wav", "-r", "8000", "-Q", "best"}, "--quality: 'best' is not one of exact, low"},
        {{"in.wav", "out.wav", "-r", "8000", "-b", "12"}, "--bits: '12' is not 8, 16, 24 or 32"},
        {{"in.wav", "out.wav", "-r", "8000", "-e", "ulaw"}, "--encoding: 'ulaw' is not signed, unsigned or float"},
        {{"in.wav", "out.wav", "-r", "8000", "-e", "float", "-b", "16"}, "use -b 32"},
        {{"in.wav", "out.wav", "-r", "8000", "-e", "unsigned", "-b", "16"}, "only 8-bit samples are unsigned"},
        {{"in.wav", "out.wav", "-r", "8000", "--no-dither=1"}, "--no-dither takes no value"},
        {{"in.wav", "out.wav", "--rate"}, "--rate needs a value"},
        {{"in.wav", "out.wav", "--rate", "0"}, "above 0 Hz"},
        {{"in.wav", "out.wav", "--rate", "-8000"}, "above 0 Hz"},
        {{"in.wav", "out.wav", "--rate", "4.8e4"}, "'4.8e4' is not a rate in Hz"},
        {{"in.wav", "out.wav", "--rate", "48.1"}, "not a rate in Hz"},
        {{"in.wav", "out.wav", "--rate", "44.1001k"}, "not a rate in Hz"},
        {{"in.wav", "out.wav", "--rate", "44.k"}, "not a rate in Hz"},
        {{"in.wav", "out.wav", "--rate", "k"}, "not a rate in Hz"},
        {{"in.wav", "out.wav", "--rate", "48K"}, "not a rate in Hz"},
        {{"in.wav", "out.wav", "--rate", ""}, "not a rate in Hz"},
        {{"in.wav", "out.wav", "--rate", " 8000"}, "not a rate in Hz"},
        {{"in.wav", "out.wav", "--rate", "-0.5k"}, "above 0 Hz"},
        {{"in.wav", "out.wav", "--rate", "99999999999"}, "out of range"},
        {{"in.wav", "out.wav", "-r", "8000", "--speed", "101"}, "from -100 to 100"},
        {{"in.wav", "out.wav", "-r", "8000", "--speed", "-101"}, "from -100 to 100"},
        {{"in.wav", "out.wav", "-r", "8000", "--speed", "2.5"}, "from -100 to 100"},
        {{"in.wav", "out.wav", "-r", "8000", "--gain", "3"}, "above 0 dB"},
        {{"in.wav", "out.wav", "-r", "8000", "--gain", "loud"}, "not a level in dB"},
        {{"in.wav", "out.wav", "-r", "8000", "--gain", "nan"}, "not a level in dB"},
        {{"in.wav", "out.wav", "-r", "8000", "--gain", "inf"}, "not a level in dB"},
        {{"in.wav", "out.wav", "-r", "8000", "--fast"}, "unknown option '--fast'"},
        {{"in.wav", "out.wav", "-r", "8000", "-x"}, "unknown option '-x'"},
        {{"in.wav", "out.wav", "-r", "8000", "--quiet=yes"}, "--quiet takes no value"},
    };
    for (const Case &c : cases) {
        const auto p = parse(c.args);
        // This also catches a line that is wrongly accepted, since an empty error contains none of
        // the fragments.
        EXPECT_NE(p.error.find(c.message), std::string::npos) << "got: " << p.error;
    }
}

TEST(Options, RatesInHzAndKilohertz)
{
    // A fraction is fine with "k" when the product is whole: 11.025 * 1000 = 11025.
    const std::pair<const char *, int64_t> cases[] = {
        {"48000", 48000}, {"48k", 48000}, {"44.1k", 44100}, {"22.05k", 22050}, {"11.025k", 11025},
        {"8k", 8000},     {"0.5k", 500},  {"192k", 192000}, {"7", 7},
    };
    for (auto [text, hz] : cases) {
        EXPECT_EQ(zr::parse_rate(text), hz) << text;
    }
}

}  // namespace
