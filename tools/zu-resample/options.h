// The command line of zu-resample.
#ifndef ZR_OPTIONS_H
#define ZR_OPTIONS_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zr {

// The most files converted at once (-j).
inline constexpr int kMaxJobs = 256;

enum class Quality { exact, low, medium, high, very_high };

// "exact", "low", "medium", "high", "very-high".
const char *quality_name(Quality q);

enum class Encoding { signed_int, unsigned_int, floating };

// A headerless input, described on the command line.
struct RawInput {
    int32_t rate = 0;
    int32_t channels = 0;
    int bits = 16;  // 8, 16, 24, 32, or 64 for float
    Encoding encoding = Encoding::signed_int;
    bool big_endian = false;
};

struct Options {
    std::vector<std::string> inputs;  // one, or several with output_dir
    std::string output;               // a file, or "-"; empty with output_dir
    std::string output_dir;
    int32_t rate = 0;
    Quality quality = Quality::high;
    std::optional<int> bits;  // 8, 16, 24, 32
    std::optional<Encoding> encoding;
    bool dither = true;
    std::string type;              // output format by extension name, empty for by OUTPUT's
    int jobs = 0;                  // 0: one per core
    std::optional<int32_t> speed;  // per mille
    std::optional<double> gain_db;
    std::optional<int16_t> gain_q15;
    std::optional<RawInput> raw;  // set by the --input-* options
    bool quiet = false;
    bool help = false;
    bool version = false;
};

struct ParsedOptions {
    Options options;
    std::string error;  // empty when the command line is valid
};

// Parses the arguments after the program name.  Options may stand before,
// between or after the files; "--" ends them.
ParsedOptions parse_options(std::span<const char *const> args);

// A rate in Hz: "48000", "48k", "44.1k"; empty for anything else.
std::optional<int64_t> parse_rate(std::string_view text);

const char *usage_text();

}  // namespace zr

#endif  // ZR_OPTIONS_H
