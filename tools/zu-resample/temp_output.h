// The output file under a temporary name in OUTPUT's own directory, renamed
// to OUTPUT only when complete.  Until then a failure, or a fatal signal,
// removes it, so a failed run leaves no output behind.
#ifndef ZR_TEMP_OUTPUT_H
#define ZR_TEMP_OUTPUT_H

#include <string>

namespace zr {

class TempOutput {
public:
    TempOutput() = default;
    ~TempOutput();  // removes the file unless committed
    TempOutput(const TempOutput &) = delete;
    TempOutput &operator=(const TempOutput &) = delete;

    // Creates the file, readable and writable as a new file would be; returns
    // its descriptor, or -1 with `error` set.
    int create(const std::string &output, std::string &error);
    // Renames the (closed) file to OUTPUT.
    bool commit(std::string &error);
    const std::string &path() const { return temp_; }

private:
    std::string output_;
    std::string temp_;
    bool committed_ = false;
};

// An error when writing OUTPUT would replace INPUT (the same file under any
// name or link), or OUTPUT cannot be a file; empty otherwise.
std::string check_output_path(const std::string &input, const std::string &output);

}  // namespace zr

#endif  // ZR_TEMP_OUTPUT_H
