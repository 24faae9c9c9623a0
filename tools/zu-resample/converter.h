// A whole stream's conversion as the tool runs it: the quality asked for, the
// engine that serves it, the aligned and complete output.
#ifndef ZR_CONVERTER_H
#define ZR_CONVERTER_H

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "options.h"

namespace zr {

struct ConverterRequest {
    int32_t in_rate = 0;
    int32_t out_rate = 0;
    int32_t channels = 0;
    int input_bits = 16;  // bits per input sample: 8, 16, 24, or 32 for 32-bit and float samples
    Quality quality = Quality::high;
    std::optional<int32_t> speed;  // per mille
    std::optional<int16_t> gain;   // Q15
};

class Converter {
public:
    virtual ~Converter() = default;
    // Takes interleaved full-scale frames of any count and appends the output
    // frames that are complete; false when the engine refuses (error() says how).
    virtual bool push(std::span<const int32_t> frames, std::vector<int32_t> &out) = 0;
    // Ends the input and appends the rest of the output.
    virtual bool finish(std::vector<int32_t> &out) = 0;
    const std::string &error() const { return error_; }

    virtual int64_t frames_in() const = 0;
    virtual int64_t frames_out() const = 0;

    // "polyphase engine, 8 taps per wing, RES_res_11_12_mid_filttab" and the like.
    const std::string &engine() const { return engine_; }
    Quality quality() const { return quality_; }
    int precision_bits() const { return precision_bits_; }
    // Why the quality is not the one asked for; empty otherwise.
    const std::string &quality_note() const { return quality_note_; }
    // Why a wide input runs at 16 bits; empty otherwise.
    const std::string &precision_note() const { return precision_note_; }
    // Output samples are the input's, so that full scale is no clipping.
    bool pass_through() const { return pass_through_; }
    // The output's input rate per second: the input rate scaled by --speed.
    double step_rate() const { return step_rate_; }

protected:
    std::string engine_;
    Quality quality_ = Quality::exact;
    int precision_bits_ = 16;
    std::string quality_note_;
    std::string precision_note_;
    bool pass_through_ = false;
    double step_rate_ = 0;
    std::string error_;
};

struct MadeConverter {
    std::unique_ptr<Converter> converter;
    std::string error;  // why there is none
};

// The band-limited engine's widest channel count.
inline constexpr int32_t kBandLimitedMaxChannels = 32;

// Equal rates without --speed pass every input bit through at any quality.
// Quality `high` and the other band-limited presets where this build has
// them (--speed as a rate pair of the same ratio), else the exact quality
// with a note saying so.  Exact runs the wide path for wide input where it
// serves the pair, else 16 bits; a non-zero --speed there runs the linear
// engine's own adjustment (0 is no adjustment).
MadeConverter make_converter(const ConverterRequest &request);

// The rates that --speed makes of a pair for the band-limited engine: input
// rate * (1000 + permille) against output rate * 1000, reduced and scaled
// into the engine's range; empty where no such pair fits it.
std::optional<std::pair<int32_t, int32_t>> speed_rates(int32_t in_rate, int32_t out_rate, int32_t permille);

// "exact serves 1 to 1952257 Hz" and the like, from the library's limits.
std::string rate_range(Quality q);

// ZU_STREAM_QUALITY_* for a quality.
int32_t stream_quality(Quality q);

}  // namespace zr

#endif  // ZR_CONVERTER_H
