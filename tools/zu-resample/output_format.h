// The output's format: the major format named by the extension (or -t)
// through libsndfile's own list, else the input's; the sample encoding asked
// for, else the input's where the format takes it, else the nearest one.
#ifndef ZR_OUTPUT_FORMAT_H
#define ZR_OUTPUT_FORMAT_H

#include <optional>
#include <string>

#include "options.h"

namespace zr {

struct OutputFormat {
    int format = 0;      // SF_FORMAT_*, 0 when none fits
    std::string error;   // why none fits
    bool usage = false;  // the error is the command line's (an unknown name)
};

// `type`: the name given with -t, else empty (OUTPUT's extension decides).
OutputFormat choose_output_format(const std::string &output, const std::string &type, int input_format,
                                  std::optional<int> bits, std::optional<Encoding> encoding, int32_t channels,
                                  int32_t rate);

// An error naming the known names when `type` names no format; empty otherwise.
std::string check_type_name(const std::string &type);

// Bits per sample an encoding holds, 32 for float and compressed encodings
// (nothing to dither for).
int sample_bits(int format);

// Subtypes that libsndfile decodes to, or encodes from, float samples.
bool float_samples(int format);

// "WAV, 24-bit PCM" and the like.
std::string format_name(int format);

}  // namespace zr

#endif  // ZR_OUTPUT_FORMAT_H
