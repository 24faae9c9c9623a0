// Where the output goes.  A regular file (new or replaced, a symlink's target
// included) is written under a temporary name in its own directory and
// renamed only when complete; until then a failure, or a fatal signal,
// removes it, so a failed run leaves nothing behind and the old file intact.
// A FIFO or character device is written in place, and "-" is standard output.
#ifndef ZR_OUTPUT_TARGET_H
#define ZR_OUTPUT_TARGET_H

#include <string>

namespace zr {

class OutputTarget {
public:
    OutputTarget() = default;
    ~OutputTarget();  // removes the temporary file unless committed
    OutputTarget(const OutputTarget &) = delete;
    OutputTarget &operator=(const OutputTarget &) = delete;

    // Checks OUTPUT against INPUT and opens it; returns the descriptor, or -1
    // with `error` set.  Refuses INPUT itself under any name or link, a
    // directory, and an existing file the user may not write.
    int open(const std::string &input, const std::string &output, std::string &error);
    // Puts the (closed) file in place.
    bool commit(std::string &error);
    bool to_stdout() const { return stdout_; }

private:
    std::string target_;  // the file the temporary one replaces
    std::string temp_;
    int slot_ = -1;  // the temporary name's place in the signal handler's list
    bool committed_ = false;
    bool stdout_ = false;
};

}  // namespace zr

#endif  // ZR_OUTPUT_TARGET_H
