// A progress bar on standard error, shown only when that is a terminal and
// the input is long enough for the wait to be noticed; an input of unknown
// length (a stream from a pipe) shows the frames and seconds converted once
// it has passed that length.
#ifndef ZR_PROGRESS_H
#define ZR_PROGRESS_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace zr {

// Inputs shorter than this many seconds of audio convert without a bar.
inline constexpr double kProgressMinSeconds = 5.0;

class Progress {
public:
    Progress(int64_t total_frames, int32_t rate, bool quiet);
    ~Progress();  // clears the bar
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    void update(int64_t frames_done);

private:
    int64_t total_;  // 0: unknown
    int32_t rate_;
    int64_t last_shown_ = -1;  // percent, or whole seconds when the length is unknown
    bool drawn_ = false;
    bool enabled_;
};

// Batch mode's line on standard error, when that is a terminal: the files
// done, the input frames converted and the speed, redrawn as the workers go
// (at most every 200 ms).  Its callers hold `print` around their own output
// and clear the line first.
class BatchProgress {
public:
    BatchProgress(size_t files, bool quiet, std::mutex &print);
    BatchProgress(const BatchProgress &) = delete;
    BatchProgress &operator=(const BatchProgress &) = delete;

    // From any worker: frames converted; draws when due and `print` is free.
    void add_frames(int64_t frames, int32_t rate);
    // With `print` held.
    void file_done();
    void clear();
    void draw();
    bool shown() const { return enabled_; }

private:
    size_t files_;
    bool enabled_;
    std::mutex &print_;
    std::atomic<size_t> done_{0};
    std::atomic<int64_t> frames_{0};
    std::atomic<int64_t> audio_micros_{0};
    std::atomic<int64_t> last_draw_ms_{0};
    std::chrono::steady_clock::time_point start_;
    bool drawn_ = false;
};

}  // namespace zr

#endif  // ZR_PROGRESS_H
