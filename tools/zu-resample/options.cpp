/*
 * Turns the command line into an Options record or a single error message. parse_options walks the
 * arguments, finds each option in kOptions and passes its value to take_value, which checks and
 * stores it; the --input-* options go on to take_raw_value. Rules that involve several options
 * wait for check_files after the walk, so the order of options does not matter to them. The
 * checking functions return an error text, empty for success, and the first error ends the parse.
 */
#include "options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string_view>
#include <system_error>

#include "quality_figures.h"
#include "sample_forms.h"
#include "text.h"
#include "zu_limits.h"

namespace zr {

namespace {

// Succeeds only if the whole text is the number: "48x", " 48" and "+48" are all refused, and so is
// a value that does not fit T. from_chars ignores the locale, so the decimal point is always a
// dot.
template <class T>
bool parse_number(std::string_view text, T &value)
{
    if (text.empty()) {
        return false;
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

std::string quoted(std::string_view s) { return cat("'", s, "'"); }

struct OptionName {
    const char *short_name;  // null for none
    const char *long_name;
    bool takes_value;
};

// The long name is the one the rest of the parser compares with. A new entry also needs its own
// branch: without one, a flag would end up as --version, a value as --gain and an --input-* value
// as --input-endian, since those are the final fallbacks.
constexpr OptionName kOptions[] = {
    {"-r", "--rate", true},
    {"-Q", "--quality", true},
    {"-b", "--bits", true},
    {"-e", "--encoding", true},
    {nullptr, "--no-dither", false},
    {"-t", "--type", true},
    {"-o", "--output-dir", true},
    {"-j", "--jobs", true},
    {"-s", "--speed", true},
    {"-g", "--gain", true},
    {"-q", "--quiet", false},
    {"-h", "--help", false},
    {nullptr, "--version", false},
    {nullptr, "--input-rate", true},
    {nullptr, "--input-channels", true},
    {nullptr, "--input-bits", true},
    {nullptr, "--input-encoding", true},
    {nullptr, "--input-endian", true},
};

const OptionName *find_option(std::string_view arg)
{
    for (const OptionName &o : kOptions) {
        if (arg == o.long_name || (o.short_name != nullptr && arg == o.short_name)) {
            return &o;
        }
    }
    return nullptr;
}

// The order must match the enumerators of Quality, because the index is cast to the enum when
// parsing and back again in quality_name.
constexpr const char *kQualityNames[] = {"exact", "low", "medium", "high", "very-high"};

// Shared by --encoding and --input-encoding. It returns nothing for an unknown word, so that each
// caller can name its own option in the message.
std::optional<Encoding> encoding_named(std::string_view value)
{
    if (value == "signed") {
        return Encoding::signed_int;
    }
    if (value == "unsigned") {
        return Encoding::unsigned_int;
    }
    if (value == "float") {
        return Encoding::floating;
    }
    return std::nullopt;
}

// The --input-* options of a headerless input.
std::string take_raw_value(std::string_view name, std::string_view value, RawInput &raw)
{
    if (name == "--input-rate") {
        const std::optional<int64_t> hz = parse_rate(value);
        // The range is checked in 64 bits before the cast to int32_t, which could otherwise change
        // the value.
        if (!hz || *hz <= 0 || *hz > INT32_MAX) {
            return cat("--input-rate: ", quoted(value), " is not a rate in Hz above 0 (48000, 48k, 44.1k)");
        }
        raw.rate = static_cast<int32_t>(*hz);
    } else if (name == "--input-channels") {
        int channels = 0;
        if (!parse_number(value, channels) || channels < 1 || channels > 1024) {
            return cat("--input-channels: ", quoted(value), " is not a channel count from 1 to 1024");
        }
        raw.channels = channels;
    } else if (name == "--input-bits") {
        int bits = 0;
        if (!parse_number(value, bits) || (bits != 8 && bits != 16 && bits != 24 && bits != 32 && bits != 64)) {
            return cat("--input-bits: ", quoted(value), " is not 8, 16, 24, 32 or 64");
        }
        raw.bits = bits;
    } else if (name == "--input-encoding") {
        const std::optional<Encoding> e = encoding_named(value);
        if (!e) {
            return cat("--input-encoding: ", quoted(value), " is not signed, unsigned or float");
        }
        raw.encoding = *e;
    } else {
        // Reached for --input-endian, the one --input-* name left in the table.
        if (value != "little" && value != "big") {
            return cat("--input-endian: ", quoted(value), " is not little or big");
        }
        raw.big_endian = value == "big";
    }
    return {};
}

// Checks one option's value and stores it; returns the error, if any.
std::string take_value(std::string_view name, std::string_view value, Options &o)
{
    if (name.starts_with("--input-")) {
        // The first --input-* option creates the record, and later ones add to it. Its mere
        // presence marks the input as headerless, so check_files then insists on a rate and a
        // channel count.
        if (!o.raw) {
            o.raw.emplace();
        }
        return take_raw_value(name, value, *o.raw);
    }
    if (name == "--rate") {
        const std::optional<int64_t> hz = parse_rate(value);
        if (!hz) {
            return cat("--rate: ", quoted(value), " is not a rate in Hz (48000, 48k, 44.1k)");
        }
        // A zero or negative rate parses as a number and gets a message of its own, apart from
        // text that is no rate at all.
        if (*hz <= 0) {
            return cat("--rate: the output rate must be above 0 Hz, not ", value);
        }
        if (*hz > INT32_MAX) {
            return cat("--rate: ", value, " Hz is out of range");
        }
        o.rate = static_cast<int32_t>(*hz);
        return {};
    }
    if (name == "--quality") {
        for (size_t i = 0; i < std::size(kQualityNames); ++i) {
            // very_high as well, as the ALSA converter and others spell it.
            if (value == kQualityNames[i] ||
                (i == static_cast<size_t>(Quality::very_high) && value == "very_high")) {
                o.quality = static_cast<Quality>(i);
                return {};
            }
        }
        return cat("--quality: ", quoted(value), " is not one of exact, low, medium, high, very-high");
    }
    if (name == "--bits") {
        int bits = 0;
        if (!parse_number(value, bits) || (bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
            return cat("--bits: ", quoted(value), " is not 8, 16, 24 or 32");
        }
        o.bits = bits;
        return {};
    }
    if (name == "--encoding") {
        o.encoding = encoding_named(value);
        if (!o.encoding) {
            return cat("--encoding: ", quoted(value), " is not signed, unsigned or float");
        }
        return {};
    }
    if (name == "--type") {
        // With -o the type is appended to the output's file name, so a slash in it would point
        // into another directory.
        if (value.empty() || value.find('/') != std::string_view::npos) {
            return cat("--type: ", quoted(value), " is not a format name");
        }
        o.type = value;
        return {};
    }
    if (name == "--output-dir") {
        if (value.empty()) {
            return "--output-dir: the directory name is empty";
        }
        o.output_dir = value;
        return {};
    }
    if (name == "--jobs") {
        int jobs = 0;
        if (!parse_number(value, jobs) || jobs < 1 || jobs > kMaxJobs) {
            return cat("--jobs: ", quoted(value), " is not a number of jobs from 1 to ", std::to_string(kMaxJobs));
        }
        o.jobs = jobs;
        return {};
    }
    if (name == "--speed") {
        int64_t permille = 0;
        // The limit of 100 per mille either way is a tenth of the speed. Fractions such as "2.5"
        // fail, because the number is parsed as an integer.
        if (!parse_number(value, permille) || permille < -100 || permille > 100) {
            return cat("--speed: ", quoted(value), " is not a whole number of per mille from -100 to 100");
        }
        o.speed = static_cast<int32_t>(permille);
        return {};
    }
    // --gain
    double db = 0;
    // from_chars also reads "inf" and "nan" as numbers, so being finite is tested separately.
    if (!parse_number(value, db) || !std::isfinite(db)) {
        return cat("--gain: ", quoted(value), " is not a level in dB");
    }
    const auto q15 = gain_q15(db);
    if (!q15) {
        return cat("--gain: ", value, " dB is above 0 dB; the volume routine only attenuates");
    }
    // Both forms are kept: the level in dB for the summary, the Q15 factor for the converter. They
    // are set together, and the summary relies on that.
    o.gain_db = db;
    o.gain_q15 = *q15;
    return {};
}

// Checks what no single option can decide. The file arguments come first, then the missing rate,
// then encodings against widths, so a bare command is told about its files before anything else.
std::string check_files(const Options &o, const std::vector<std::string> &files, bool rate_seen)
{
    if (!o.output_dir.empty()) {
        if (files.empty()) {
            return "missing INPUT: name the files to convert into the directory";
        }
        for (const std::string &f : files) {
            // Standard input has no name that could be used for a file in the directory.
            if (f == "-") {
                return "-o DIR converts named files; standard input goes to a named OUTPUT or to -";
            }
        }
    } else if (files.size() < 2) {
        return files.empty() ? "missing INPUT and OUTPUT" : "missing OUTPUT";
    } else if (files.size() > 2) {
        return cat("unexpected argument ", quoted(files[2]),
                   " after INPUT and OUTPUT (several files need -o DIR)");
    }
    if (!rate_seen) {
        return "missing --rate HZ, the output rate";
    }
    // The width is tested only if -b was given: "-e float" alone passes, "-e float -b 16" does
    // not.
    if (o.encoding == Encoding::floating && o.bits && *o.bits != 32) {
        return cat("--encoding float: ", std::to_string(*o.bits), "-bit float samples do not exist; use -b 32");
    }
    if (o.encoding == Encoding::unsigned_int && o.bits && *o.bits != 8) {
        return "--encoding unsigned: only 8-bit samples are unsigned";
    }
    if (o.raw) {
        const RawInput &raw = *o.raw;
        // Zero can only mean "not given" here, since take_raw_value refuses a rate or channel
        // count below 1.
        if (raw.rate == 0 || raw.channels == 0) {
            return "a headerless input needs --input-rate and --input-channels";
        }
        // Unlike -b, the input width always has a value, 16 by default. So "--input-encoding
        // unsigned" without "--input-bits 8" is an error.
        if (raw.encoding == Encoding::unsigned_int && raw.bits != 8) {
            return "--input-encoding unsigned: only 8-bit samples are unsigned";
        }
        if (raw.encoding == Encoding::floating && raw.bits != 32 && raw.bits != 64) {
            return cat("--input-encoding float: ", std::to_string(raw.bits),
                       "-bit float samples do not exist; use "
                       "--input-bits 32 or 64");
        }
        if (raw.encoding != Encoding::floating && raw.bits == 64) {
            return "--input-bits 64: only float samples are 64-bit";
        }
    }
    return {};
}

}  // namespace

const char *quality_name(Quality q) { return kQualityNames[static_cast<size_t>(q)]; }

// "48000" and "48k" both give 48000, and "44.1k" gives 44 * 1000 + 100 = 44100. A point without
// the k, as in "44.1", is refused, and so are "44.k" and a fourth decimal. Zero and negative rates
// are returned as they are, for the caller to reject with a clearer message.
std::optional<int64_t> parse_rate(std::string_view text)
{
    // Whole Hz, or kHz with up to three decimals: always a whole number of Hz.
    const bool kilo = text.ends_with('k');
    if (kilo) {
        text.remove_suffix(1);
    }
    const size_t dot = text.find('.');
    const std::string_view decimals = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    if (dot != std::string_view::npos &&
        (!kilo || decimals.empty() || decimals.size() > 3 ||
         !std::all_of(decimals.begin(), decimals.end(), [](char c) { return c >= '0' && c <= '9'; }))) {
        return std::nullopt;
    }
    int64_t hz = 0;
    // The bound of 2^40 keeps the multiplication by 1000 below far inside 64 bits. Without a dot,
    // substr(0, npos) is the whole text.
    if (!parse_number(text.substr(0, dot), hz) || hz > (int64_t{1} << 40) || hz < -(int64_t{1} << 40)) {
        return std::nullopt;
    }
    if (!kilo) {
        return hz;
    }
    int64_t milli = 0;
    // Missing decimals count as zeros: "22.05k" has the decimals "05", read as 050, so milli is 50
    // and the result 22050.
    for (size_t i = 0; i < 3; ++i) {
        milli = 10 * milli + (i < decimals.size() ? decimals[i] - '0' : 0);
    }
    // The sign is taken from the text, not from hz, because "-0.5k" parses to hz = 0 and would
    // lose its minus. This way it gives -500 and is rejected as a negative rate.
    return hz * 1000 + (text.starts_with('-') ? -milli : milli);
}

ParsedOptions parse_options(std::span<const char *const> args)
{
    ParsedOptions p;
    Options &o = p.options;
    bool rate_seen = false;
    bool options_done = false;
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i] != nullptr ? args[i] : "";
        // A lone "-" is shorter than two characters and so counts as a file, meaning standard
        // input or output. After "--" everything is a file, which lets a name begin with a dash.
        if (options_done || arg.size() < 2 || arg[0] != '-') {
            files.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        std::string_view name = arg;
        std::string_view value;
        bool has_value = false;
        // "--rate=48k" is split at the first equals sign. An empty value, as in "--rate=", still
        // counts as given and is left to take_value to refuse.
        if (const size_t eq = name.find('='); name.starts_with("--") && eq != std::string_view::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            has_value = true;
        } else if (!name.starts_with("--") && name.size() > 2) {
            // -r48k: a short option with its value attached.
            const OptionName *attached = find_option(name.substr(0, 2));
            // Only an option that takes a value is split this way. Flags cannot be joined: "-qh"
            // stays whole and is reported as unknown.
            if (attached != nullptr && attached->takes_value) {
                value = name.substr(2);
                name = name.substr(0, 2);
                has_value = true;
            }
        }
        const OptionName *option = find_option(name);
        if (option == nullptr) {
            p.error = cat("unknown option ", quoted(arg));
            return p;
        }
        // From here on "-r" and "--rate" are the same, and messages use the long name.
        name = option->long_name;
        if (option->takes_value) {
            if (!has_value) {
                if (i + 1 >= args.size() || args[i + 1] == nullptr) {
                    p.error = cat(name, " needs a value");
                    return p;
                }
                // The next argument is taken whatever it looks like, so "-g -6" works. The
                // increment keeps it from being read again as an option or a file.
                value = args[++i];
            }
            // Values are stored as they come, so a repeated option overrides its earlier value.
            p.error = take_value(name, value, o);
            if (!p.error.empty()) {
                return p;
            }
            rate_seen = rate_seen || name == "--rate";
        } else if (has_value) {
            p.error = cat(name, " takes no value");
            return p;
        } else if (name == "--no-dither") {
            o.dither = false;
        } else if (name == "--quiet") {
            o.quiet = true;
        } else if (name == "--help") {
            o.help = true;
        } else {
            o.version = true;
        }
    }
    // Returns before the file checks, so --help and --version need neither files nor a rate.
    if (o.help || o.version) {
        return p;
    }
    p.error = check_files(o, files, rate_seen);
    if (p.error.empty()) {
        if (o.output_dir.empty()) {
            // check_files has made sure of exactly two names here, so both indexes exist. With -o
            // every name is an input and `output` stays empty.
            o.inputs = {files[0]};
            o.output = files[1];
        } else {
            o.inputs = files;
        }
    }
    return p;
}

const char *usage_text()
{
    // Built once, on the first call, and kept for the life of the program, so the returned pointer
    // stays valid. The limits come from the library's constants, so the text follows when they
    // change.
    static const std::string text = cat(
        "Usage: zu-resample [options] INPUT OUTPUT --rate HZ\n"
        "       zu-resample [options] --rate HZ -o DIR INPUT...\n"
        "\n"
        "Converts the sample rate of audio files with zuresample.  OUTPUT's format\n"
        "follows its extension (.wav, .flac, .aiff, .caf, .ogg, ...) or -t, else\n"
        "INPUT's; '-' reads standard input or writes standard output.\n"
        "\n"
        "  -r, --rate HZ          output rate: 48000, 48k, 44.1k (required)\n"
        "  -Q, --quality Q        exact, low, medium, high or very-high (default high)\n"
        "  -b, --bits N           output sample width: 8, 16, 24 or 32 (default: the input's)\n"
        "  -e, --encoding E       signed, unsigned or float (default: the input's)\n"
        "      --no-dither        no TPDF dither when the output holds fewer bits\n"
        "  -t, --type EXT         output format by extension (wav, flac, raw, ...)\n"
        "  -o, --output-dir DIR   convert each INPUT into DIR under its own name\n"
        "  -j, --jobs N           files converted at once (default: one per core)\n"
        "  -s, --speed PERMILLE   consume the input PERMILLE/1000 faster (-100..100),\n"
        "                         at the chosen quality\n"
        "  -g, --gain DB          scale the output by DB (0 or below), saturating\n"
        "  -q, --quiet            no progress and no summary\n"
        "      --input-rate HZ    a headerless (raw) INPUT: its rate (required),\n"
        "      --input-channels N   its channels (required),\n"
        "      --input-bits N       bits per sample: 8, 16, 24, 32, 64 (default 16),\n"
        "      --input-encoding E   signed, unsigned or float (default signed),\n"
        "      --input-endian E     little or big (default little)\n"
        "  -h, --help             this text\n"
        "      --version          the version\n"
        "\n"
        "Quality exact runs the fixed engines of the host API, bit for bit what\n"
        "its own calls give (1 to ",
        std::to_string(ZU_LINEAR_MAX_CHANNELS), " channels, 1 to ", std::to_string(ZU_LINEAR_MAX_RATE),
        " Hz), aligned to the\n"
        "nearest output frame, at 16 bits (24 where the polyphase wide path\n"
        "serves the pair; the summary says which); where those engines\n"
        "interpolate (48000 -> 44100) it is the weakest setting.  The other\n"
        "qualities run the band-limited engine (1 to ",
        std::to_string(ZU_BANDLIMITED_MAX_CHANNELS), " channels, ", std::to_string(ZU_BANDLIMITED_MIN_RATE),
        " to ", std::to_string(ZU_BANDLIMITED_MAX_RATE), " Hz, the rates at most ",
        std::to_string(ZU_BANDLIMITED_MAX_FACTOR),
        " times apart),\n"
        "exactly aligned, at 24-bit precision.  Equal rates pass every input bit\n"
        "through.  n input frames give round(n * out / in) output frames.\n"
        "\n",
        kQualityFigures,
        "\n"
        "Output with fewer bits than the conversion's precision is dithered\n"
        "(seeded: two runs give the same file).  WAV output past 4 GiB is written\n"
        "as RF64.  A pipe gets WAV with an open-ended header and FLAC as it is\n"
        "made; formats that seek back (AIFF, CAF, W64) are spooled to $TMPDIR.\n"
        "\n"
        "Exit status: 0 on success, 1 when a conversion fails, 2 for a bad\n"
        "command line, 3 when an input is damaged (cut short, or a page or\n"
        "frame that does not decode): what decodes is converted and a warning\n"
        "counts it.  A failed run leaves no output file.\n");
    return text.c_str();
}

}  // namespace zr
