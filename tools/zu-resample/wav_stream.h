// The header of a WAV file written to a pipe: the RIFF and data sizes are
// 0xFFFFFFFF ("to the end of the stream", as other tools write them), so
// that the samples follow at once and nothing seeks back.  Tags go in a
// LIST INFO chunk before the data, the channel map in the extensible fmt.
#ifndef ZR_WAV_STREAM_H
#define ZR_WAV_STREAM_H

#include <cstdint>
#include <string>

#include "sound_file.h"

namespace zr {

// The header for `format` (WAV, WAVEX or RF64 with 8-bit unsigned, 16-,
// 24- or 32-bit PCM, float or double samples); empty for other encodings.
std::string wav_stream_header(int format, int32_t channels, int32_t rate, const FileExtras &extras);

// The libsndfile format that writes the samples after such a header.
int wav_stream_samples(int format);

}  // namespace zr

#endif  // ZR_WAV_STREAM_H
