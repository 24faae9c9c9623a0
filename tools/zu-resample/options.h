// The command line of zu-resample.
#ifndef ZR_OPTIONS_H
#define ZR_OPTIONS_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zr {

struct Options {
    std::string input;
    std::string output;
    int32_t rate = 0;
    std::optional<int32_t> speed;  // per mille
    std::optional<double> gain_db;
    std::optional<int16_t> gain_q15;
    bool quiet = false;
    bool help = false;
    bool version = false;
};

struct ParsedOptions {
    Options options;
    std::string error;  // empty when the command line is valid
};

// Parses the arguments after the program name.  Options may stand before,
// between or after INPUT and OUTPUT; "--" ends them.
ParsedOptions parse_options(std::span<const char *const> args);

const char *usage_text();

}  // namespace zr

#endif  // ZR_OPTIONS_H
