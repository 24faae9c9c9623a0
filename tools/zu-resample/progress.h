// A progress bar on standard error, shown only when that is a terminal and
// the input is long enough for the wait to be noticed.
#ifndef ZR_PROGRESS_H
#define ZR_PROGRESS_H

#include <cstdint>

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
    bool shown() const { return enabled_; }

private:
    int64_t total_;
    int last_percent_ = -1;
    bool enabled_;
};

}  // namespace zr

#endif  // ZR_PROGRESS_H
