// The command line: every option, its forms, and every refusal.
#include <gtest/gtest.h>

#include <vector>

#include "options.h"

namespace {

zr::ParsedOptions parse(std::vector<const char *> args)
{
    return zr::parse_options(args);
}

TEST(Options, AcceptsOptionsAnywhereInBothForms)
{
    const auto a = parse({"in.wav", "out.wav", "--rate", "48000"});
    EXPECT_TRUE(a.error.empty()) << a.error;
    EXPECT_EQ(a.options.input, "in.wav");
    EXPECT_EQ(a.options.output, "out.wav");
    EXPECT_EQ(a.options.rate, 48000);
    EXPECT_FALSE(a.options.speed);
    EXPECT_FALSE(a.options.gain_q15);
    EXPECT_FALSE(a.options.quiet);

    const auto b = parse({"-q", "--rate=8000", "in.wav", "--speed", "-50", "out.flac", "--gain=-6.0206"});
    EXPECT_TRUE(b.error.empty()) << b.error;
    EXPECT_EQ(b.options.rate, 8000);
    EXPECT_EQ(b.options.speed, -50);
    EXPECT_EQ(b.options.gain_q15, 16384);
    EXPECT_TRUE(b.options.quiet);
    EXPECT_EQ(b.options.output, "out.flac");

    const auto c = parse({"-r", "44100", "-s", "100", "-g", "0", "--", "-in.wav", "--out.wav"});
    EXPECT_TRUE(c.error.empty()) << c.error;
    EXPECT_EQ(c.options.input, "-in.wav");
    EXPECT_EQ(c.options.output, "--out.wav");
    EXPECT_EQ(c.options.gain_q15, 32767);  // 0 dB: just below unity
    EXPECT_EQ(c.options.speed, 100);

    EXPECT_TRUE(parse({"--help"}).options.help);
    EXPECT_TRUE(parse({"x", "-h"}).options.help);
    EXPECT_TRUE(parse({"--version"}).options.version);
}

TEST(Options, RefusesBadCommandLinesByName)
{
    struct Case {
        std::vector<const char *> args;
        const char *message;
    };
    const Case cases[] = {
        {{"in.wav", "out.wav"}, "missing --rate"},
        {{"in.wav", "--rate", "48000"}, "missing OUTPUT"},
        {{"--rate", "48000"}, "missing INPUT and OUTPUT"},
        {{"in.wav", "out.wav", "x.wav", "-r", "8000"}, "unexpected argument 'x.wav'"},
        {{"in.wav", "out.wav", "--rate"}, "--rate needs a value"},
        {{"in.wav", "out.wav", "--rate", "0"}, "above 0 Hz"},
        {{"in.wav", "out.wav", "--rate", "-8000"}, "above 0 Hz"},
        {{"in.wav", "out.wav", "--rate", "48k"}, "'48k' is not a whole number"},
        {{"in.wav", "out.wav", "--rate", "4.8e4"}, "not a whole number"},
        {{"in.wav", "out.wav", "--rate", ""}, "not a whole number"},
        {{"in.wav", "out.wav", "--rate", " 8000"}, "not a whole number"},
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
        {{"-", "out.wav", "-r", "8000"}, "standard input and output"},
        {{"in.wav", "-", "-r", "8000"}, "standard input and output"},
    };
    for (const Case &c : cases) {
        const auto p = parse(c.args);
        EXPECT_NE(p.error.find(c.message), std::string::npos) << "got: " << p.error;
    }
}

}  // namespace
