// The output's format: the major format named by the extension (or -t)
// through libsndfile's own list, else the input's; the sample encoding asked
// for, else the input's where the format takes it, else the nearest one.
#ifndef ZR_OUTPUT_FORMAT_H
#define ZR_OUTPUT_FORMAT_H

#include <cstdint>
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

// The most bytes a WAV, AIFF or AU file holds (32-bit sizes), less room for
// the header and tags; ZU_RESAMPLE_SIZE_LIMIT (bytes) lowers it for tests.
uint64_t small_file_limit();

struct SizedFormat {
    int format = 0;    // the format to write, 0 when none
    std::string note;  // "RF64: ..." where the container changed
    std::string error;
    bool downgrade = false;  // RF64 that becomes WAV at the end if it stays small
};

// WAV (and WAVEX) becomes RF64 where `frames` of output would pass the
// limit, or where the input is RF64 (`input_format`); AIFF and AU past it
// are refused.  `frames` < 0: unknown, where WAV is written as RF64 that
// libsndfile turns back into WAV at the end when it stays small.
SizedFormat sized_format(int format, int input_format, int64_t frames, int32_t channels,
                         const std::string &output);

// Bytes per frame of an uncompressed encoding; 0 for others.
int frame_bytes(int format, int channels);

// Bits per sample an encoding holds, 32 for float and compressed encodings
// (nothing to dither for).
int sample_bits(int format);

// Subtypes that libsndfile decodes to, or encodes from, float samples.
bool float_samples(int format);

// "WAV, 24-bit PCM" and the like.
std::string format_name(int format);

}  // namespace zr

#endif  // ZR_OUTPUT_FORMAT_H
