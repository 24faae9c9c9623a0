/*
 * Draws conversion progress on standard error by rewriting one line after a carriage return. For a
 * single input, update() takes the running total of frames and redraws only when the percent or
 * second shown would change. In a batch, workers add to shared atomic counters, and one that finds
 * a redraw due prints the totals under the print mutex.
 */
#include "progress.h"

#include <cstdio>
#include <unistd.h>

namespace zr {

namespace {

constexpr int kBarWidth = 40;

}  // namespace

Progress::Progress(int64_t total_frames, int32_t rate, bool quiet)
    : total_(total_frames), rate_(rate),
      enabled_(!quiet && rate > 0 && total_frames >= 0 &&
               (total_frames == 0 || static_cast<double>(total_frames) / rate > kProgressMinSeconds) &&
               isatty(STDERR_FILENO) == 1)
{
}

Progress::~Progress()
{
    if (enabled_ && drawn_) {
        std::fprintf(stderr, "\r%*s\r", kBarWidth + 8, "");
        std::fflush(stderr);
    }
}

void Progress::update(int64_t frames_done)
{
    if (!enabled_) {
        return;
    }
    if (total_ == 0) {
        // Whole seconds, so the line first appears at 6: at 48000 Hz, 287999 frames still give 5
        // and draw nothing.
        const int64_t seconds = frames_done / rate_;
        if (seconds <= kProgressMinSeconds || seconds == last_shown_) {
            return;
        }
        last_shown_ = seconds;
        std::fprintf(stderr, "\r%lld frames, %lld s ", static_cast<long long>(frames_done),
                     static_cast<long long>(seconds));
        std::fflush(stderr);
        drawn_ = true;
        return;
    }
    // Frames beyond the stated total hold at 100%, which keeps the fill within the bar.
    const int64_t done = frames_done < total_ ? frames_done : total_;
    const int percent = static_cast<int>(done * 100 / total_);
    if (percent == last_shown_) {
        return;
    }
    last_shown_ = percent;
    char bar[kBarWidth + 1];
    const int filled = percent * kBarWidth / 100;
    for (int i = 0; i < kBarWidth; ++i) {
        bar[i] = i < filled ? '#' : '.';
    }
    bar[kBarWidth] = '\0';
    std::fprintf(stderr, "\r[%s] %3d%%", bar, percent);
    std::fflush(stderr);
    drawn_ = true;
}

BatchProgress::BatchProgress(size_t files, bool quiet, std::mutex &print)
    : files_(files), enabled_(!quiet && isatty(STDERR_FILENO) == 1), print_(print),
      start_(std::chrono::steady_clock::now())
{
}

void BatchProgress::add_frames(int64_t frames, int32_t rate)
{
    if (!enabled_) {
        return;
    }
    frames_ += frames;
    // Summed as time because rates can differ between calls: 24000 frames at 48000 Hz add 500000.
    audio_micros_ += rate > 0 ? frames * 1000000 / rate : 0;
    const int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
    int64_t last = last_draw_ms_.load();
    // Of the workers that loaded the same time, one wins the exchange and may draw. If the mutex
    // is busy it skips the redraw rather than wait, and the next is due 200 ms later.
    if (now - last >= 200 && last_draw_ms_.compare_exchange_strong(last, now)) {
        std::unique_lock lock(print_, std::try_to_lock);
        if (lock.owns_lock()) {
            draw();
        }
    }
}

void BatchProgress::file_done() { ++done_; }

void BatchProgress::clear()
{
    if (enabled_ && drawn_) {
        std::fprintf(stderr, "\r%*s\r", 72, "");
        std::fflush(stderr);
        drawn_ = false;
    }
}

void BatchProgress::draw()
{
    if (!enabled_) {
        return;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // 600 s of audio after 10 s gives 60.0x; the floor avoids dividing by zero.
    const double speed = static_cast<double>(audio_micros_.load()) / 1e6 / (seconds > 1e-6 ? seconds : 1e-6);
    std::fprintf(stderr, "\r%zu of %zu files, %lld frames, %.1fx real time ", done_.load(), files_,
                 static_cast<long long>(frames_.load()), speed);
    std::fflush(stderr);
    drawn_ = true;
}

}  // namespace zr
