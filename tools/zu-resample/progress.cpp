/*
 * Draws a one-line bar on standard error, redrawn in place by a carriage return only when the
 * whole percentage changes, and blanked on destruction if it was ever drawn.
 */
#include "progress.h"

#include <cstdio>
#include <unistd.h>

namespace zr {

namespace {

constexpr int kBarWidth = 40;

}  // namespace

Progress::Progress(int64_t total_frames, int32_t rate, bool quiet)
    : total_(total_frames),
      enabled_(!quiet && rate > 0 && total_frames > 0 &&
               static_cast<double>(total_frames) / rate > kProgressMinSeconds && isatty(STDERR_FILENO) == 1)
{
}

Progress::~Progress()
{
    if (enabled_ && last_percent_ >= 0) {
        // The drawn text is 47 columns wide, so 48 spaces cover it.
        std::fprintf(stderr, "\r%*s\r", kBarWidth + 8, "");
        std::fflush(stderr);
    }
}

void Progress::update(int64_t frames_done)
{
    if (!enabled_) {
        return;
    }
    const int64_t done = frames_done < total_ ? frames_done : total_;
    const int percent = static_cast<int>(done * 100 / total_);
    if (percent == last_percent_) {
        return;
    }
    last_percent_ = percent;
    char bar[kBarWidth + 1];
    const int filled = percent * kBarWidth / 100;
    for (int i = 0; i < kBarWidth; ++i) {
        bar[i] = i < filled ? '#' : '.';
    }
    bar[kBarWidth] = '\0';
    std::fprintf(stderr, "\r[%s] %3d%%", bar, percent);
    std::fflush(stderr);
}

}  // namespace zr
