// The converters the tool drives, behind one interface: blocks of full-scale
// 32-bit frames in, full-scale 32-bit frames out, whichever engine and sample
// width serve the stream.
#ifndef ZR_ENGINE_H
#define ZR_ENGINE_H

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine_info.h"

namespace zr {

// Frames per block: even and a multiple of 2, 4 and 6, so that every block
// suits the polyphase engine and keeps the integer-ratio decimation grid,
// and within the 2048-frame limit of both.
inline constexpr int32_t kBlockFrames = 2040;

// The linear engine's limits, which are the widest of the three.
inline constexpr int32_t kMaxChannels = 10;
inline constexpr int32_t kMaxRate = 1952257;

struct Request {
    int32_t in_rate = 0;
    int32_t out_rate = 0;
    int32_t channels = 0;
    bool wide_input = false;       // 18- to 32-bit integer samples
    std::optional<int32_t> speed;  // per mille: through the linear engine
    std::optional<int16_t> gain;   // Q15: through the volume routine
};

class Engine {
public:
    virtual ~Engine() = default;
    // Converts one block of at most kBlockFrames frames, a multiple of 12
    // frames, and appends the output frames; false when the engine refuses.
    virtual bool process(std::span<const int32_t> in, std::vector<int32_t> &out) = 0;

    const EngineInfo &info() const { return info_; }
    int32_t channels() const { return channels_; }
    int32_t out_rate() const { return out_rate_; }
    // The input rate as the engine consumes it: the nominal rate, or the
    // linear engine's adjusted step under a speed adjustment.
    int32_t step_rate() const { return step_rate_; }
    int precision_bits() const { return precision_bits_; }
    // Why a wide input runs at 16-bit precision; empty otherwise.
    const std::string &precision_note() const { return precision_note_; }
    void set_precision_note(std::string note) { precision_note_ = std::move(note); }

protected:
    EngineInfo info_;
    int32_t channels_ = 0;
    int32_t out_rate_ = 0;
    int32_t step_rate_ = 0;
    int precision_bits_ = 16;
    std::string precision_note_;
    std::optional<int16_t> gain_;
};

struct MadeEngine {
    std::unique_ptr<Engine> engine;
    std::string error;  // why there is none
};

// Chooses and creates the converter for a stream:
//  - a speed adjustment: the linear engine;
//  - 3 to 10 channels: the linear engine;
//  - wide input where the polyphase engine serves the pair: its 24-bit path;
//  - the 13 standard rates: the public calls (the library's choice);
//  - other rates: the polyphase create, which hands what its tables do not
//    serve to the linear engine.
MadeEngine make_engine(const Request &request);

}  // namespace zr

#endif  // ZR_ENGINE_H
