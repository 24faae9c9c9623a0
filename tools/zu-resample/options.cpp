#include "options.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <system_error>

#include "sample_forms.h"
#include "text.h"

namespace zr {

namespace {

template <class T>
bool parse_number(std::string_view text, T &value)
{
    if (text.empty()) {
        return false;
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

std::string quoted(std::string_view s)
{
    return cat("'", s, "'");
}

// Checks one option's value and stores it; returns the error, if any.
std::string take_value(std::string_view name, std::string_view value, Options &o)
{
    if (name == "--rate") {
        int64_t hz = 0;
        if (!parse_number(value, hz)) {
            return cat("--rate: ", quoted(value), " is not a whole number of Hz");
        }
        if (hz <= 0) {
            return cat("--rate: the output rate must be above 0 Hz, not ", value);
        }
        if (hz > INT32_MAX) {
            return cat("--rate: ", value, " Hz is out of range");
        }
        o.rate = static_cast<int32_t>(hz);
        return {};
    }
    if (name == "--speed") {
        int64_t permille = 0;
        if (!parse_number(value, permille) || permille < -100 || permille > 100) {
            return cat("--speed: ", quoted(value), " is not a whole number of per mille from -100 to 100");
        }
        o.speed = static_cast<int32_t>(permille);
        return {};
    }
    // --gain
    double db = 0;
    if (!parse_number(value, db) || !std::isfinite(db)) {
        return cat("--gain: ", quoted(value), " is not a level in dB");
    }
    const auto q15 = gain_q15(db);
    if (!q15) {
        return cat("--gain: ", value, " dB is above 0 dB; the volume routine only attenuates");
    }
    o.gain_db = db;
    o.gain_q15 = *q15;
    return {};
}

bool takes_value(std::string_view name)
{
    return name == "--rate" || name == "--speed" || name == "--gain";
}

std::string_view long_name(std::string_view arg)
{
    if (arg == "-r") return "--rate";
    if (arg == "-s") return "--speed";
    if (arg == "-g") return "--gain";
    if (arg == "-q") return "--quiet";
    if (arg == "-h") return "--help";
    return arg;
}

}  // namespace

ParsedOptions parse_options(std::span<const char *const> args)
{
    ParsedOptions p;
    Options &o = p.options;
    bool rate_seen = false;
    bool options_done = false;
    int positional = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i] != nullptr ? args[i] : "";
        if (options_done || arg.size() < 2 || arg[0] != '-') {
            if (positional == 0) {
                o.input = arg;
            } else if (positional == 1) {
                o.output = arg;
            } else {
                p.error = cat("unexpected argument ", quoted(arg), " after INPUT and OUTPUT");
                return p;
            }
            ++positional;
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        std::string_view name = long_name(arg);
        std::string_view value;
        bool has_value = false;
        if (const size_t eq = name.find('='); name.starts_with("--") && eq != std::string_view::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            has_value = true;
        }
        if (takes_value(name)) {
            if (!has_value) {
                if (i + 1 >= args.size() || args[i + 1] == nullptr) {
                    p.error = cat(name, " needs a value");
                    return p;
                }
                value = args[++i];
            }
            p.error = take_value(name, value, o);
            if (!p.error.empty()) {
                return p;
            }
            rate_seen = rate_seen || name == "--rate";
        } else if (has_value) {
            p.error = cat(name, " takes no value");
            return p;
        } else if (name == "--quiet") {
            o.quiet = true;
        } else if (name == "--help") {
            o.help = true;
        } else if (name == "--version") {
            o.version = true;
        } else {
            p.error = cat("unknown option ", quoted(arg));
            return p;
        }
    }
    if (o.help || o.version) {
        return p;
    }
    for (const std::string *path : {&o.input, &o.output}) {
        if (positional >= 2 && *path == "-") {
            p.error = "standard input and output are not supported; name a file (./- for a file called -)";
            return p;
        }
    }
    if (positional < 2) {
        p.error = positional == 0 ? "missing INPUT and OUTPUT" : "missing OUTPUT";
    } else if (!rate_seen) {
        p.error = "missing --rate HZ, the output rate";
    }
    return p;
}

const char *usage_text()
{
    return "Usage: zu-resample [options] INPUT OUTPUT --rate HZ\n"
           "\n"
           "Converts the sample rate of an audio file with zuresample.  OUTPUT's\n"
           "format follows its extension (.wav, .flac, .aiff, ...), else INPUT's.\n"
           "\n"
           "  -r, --rate HZ          output rate in Hz (required)\n"
           "  -s, --speed PERMILLE   consume the input PERMILLE/1000 faster (-100..100),\n"
           "                         through the linear engine\n"
           "  -g, --gain DB          scale the output by DB (0 or below), saturating\n"
           "  -q, --quiet            no progress bar and no summary\n"
           "  -h, --help             this text\n"
           "      --version          the version\n"
           "\n"
           "1 or 2 channels at 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100,\n"
           "48000, 88200, 96000, 176400 or 192000 Hz go through the library's public\n"
           "calls; 24- and 32-bit integer input goes through the polyphase engine's\n"
           "24-bit path where it serves the pair; other rates and 3 to 10 channels go\n"
           "to the polyphase or the linear engine.  The output is aligned with the\n"
           "input (the engine's delay removed) and holds round(n * out / in) frames.\n"
           "\n"
           "Exit status: 0 on success, 1 when the conversion fails, 2 for a bad\n"
           "command line.  A failed run leaves no output file.\n";
}

}  // namespace zr
