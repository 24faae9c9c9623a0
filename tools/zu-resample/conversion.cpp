#include "conversion.h"

#include <algorithm>
#include <cmath>

namespace zr {

int64_t expected_frames(int64_t frames, int32_t out_rate, int32_t step_rate)
{
    return (2 * frames * out_rate + step_rate) / (2 * int64_t{step_rate});
}

Conversion::Conversion(Engine &engine)
    : engine_(engine),
      channels_(static_cast<size_t>(engine.channels())),
      block_(static_cast<size_t>(kBlockFrames) * channels_)
{
    const double delay_out = engine.info().delay_in * engine.out_rate() / engine.step_rate();
    delay_frames_ = std::llround(delay_out);
    to_drop_ = delay_frames_;
}

bool Conversion::push(std::span<const int32_t> frames, std::vector<int32_t> &out)
{
    frames_in_ += static_cast<int64_t>(frames.size() / channels_);
    while (!frames.empty()) {
        const size_t take = std::min(frames.size(), block_.size() - block_fill_);
        std::copy_n(frames.begin(), take, block_.begin() + static_cast<std::ptrdiff_t>(block_fill_));
        block_fill_ += take;
        frames = frames.subspan(take);
        if (block_fill_ == block_.size() && !run_block()) {
            return false;
        }
    }
    // Nothing past the input time pushed so far: a later end cannot make the
    // total shorter than what has gone out.
    emit(frames_in_ * engine_.out_rate() / engine_.step_rate(), out);
    return true;
}

bool Conversion::finish(std::vector<int32_t> &out)
{
    const int64_t target = expected_frames(frames_in_, engine_.out_rate(), engine_.step_rate());
    // The last output stands for an input time within one input interval of
    // the end; the filters look ahead by less than a block.  Anything beyond
    // that is an engine that stopped producing.
    const int64_t interval = (engine_.step_rate() + engine_.out_rate() - 1) / engine_.out_rate();
    const int64_t max_silence = 4 * (int64_t{kBlockFrames} + interval);
    int64_t silence = 0;
    while (frames_out_ + static_cast<int64_t>(held_.size() / channels_) < target) {
        if (silence > max_silence) {
            return false;
        }
        // The rest of a partial block, then whole blocks, of silence.
        silence += static_cast<int64_t>((block_.size() - block_fill_) / channels_);
        std::fill(block_.begin() + static_cast<std::ptrdiff_t>(block_fill_), block_.end(), 0);
        block_fill_ = block_.size();
        if (!run_block()) {
            return false;
        }
    }
    emit(target, out);
    held_.clear();
    return true;
}

bool Conversion::run_block()
{
    produced_.clear();
    const bool ok = engine_.process(std::span<const int32_t>(block_.data(), block_fill_), produced_);
    block_fill_ = 0;
    if (!ok) {
        return false;
    }
    const int64_t produced_frames = static_cast<int64_t>(produced_.size() / channels_);
    const int64_t drop = std::min(to_drop_, produced_frames);
    to_drop_ -= drop;
    held_.insert(held_.end(), produced_.begin() + static_cast<std::ptrdiff_t>(drop * channels_), produced_.end());
    return true;
}

void Conversion::emit(int64_t limit, std::vector<int32_t> &out)
{
    const int64_t n = std::min(limit - frames_out_, static_cast<int64_t>(held_.size() / channels_));
    if (n <= 0) {
        return;
    }
    const auto end = held_.begin() + static_cast<std::ptrdiff_t>(n * channels_);
    out.insert(out.end(), held_.begin(), end);
    held_.erase(held_.begin(), end);
    frames_out_ += n;
}

}  // namespace zr
