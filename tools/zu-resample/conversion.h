// A whole stream through one engine, time-aligned and complete: the engine's
// delay is dropped from the start, the filter history is drained with
// silence at the end, and n input frames give round(n * out / step) output
// frames, output frame j standing for input time j * step / out.
#ifndef ZR_CONVERSION_H
#define ZR_CONVERSION_H

#include <cstdint>
#include <span>
#include <vector>

#include "engine.h"

namespace zr {

// round(frames * out / step), halves up.
int64_t expected_frames(int64_t frames, int32_t out_rate, int32_t step_rate);

class Conversion {
public:
    explicit Conversion(Engine &engine);

    // Takes interleaved input frames of any count and appends the output
    // frames that are complete; false when the engine refuses a block.
    bool push(std::span<const int32_t> frames, std::vector<int32_t> &out);
    // Ends the input and appends the rest of the output.
    bool finish(std::vector<int32_t> &out);

    int64_t frames_in() const { return frames_in_; }
    int64_t frames_out() const { return frames_out_; }
    // Output frames of engine delay dropped from the start.
    int64_t delay_frames() const { return delay_frames_; }

private:
    bool run_block();
    void emit(int64_t limit, std::vector<int32_t> &out);

    Engine &engine_;
    size_t channels_;
    std::vector<int32_t> block_;     // the block being filled, kBlockFrames frames
    size_t block_fill_ = 0;          // samples in block_
    std::vector<int32_t> produced_;  // one block's engine output
    std::vector<int32_t> held_;      // output past the delay, not yet emitted
    int64_t frames_in_ = 0;
    int64_t frames_out_ = 0;
    int64_t delay_frames_ = 0;
    int64_t to_drop_ = 0;
};

}  // namespace zr

#endif  // ZR_CONVERSION_H
