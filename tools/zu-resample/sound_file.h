// Audio files through libsndfile, always as full-scale 32-bit frames.
#ifndef ZR_SOUND_FILE_H
#define ZR_SOUND_FILE_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <sndfile.h>

namespace zr {

class SoundReader {
public:
    SoundReader() = default;
    ~SoundReader();
    SoundReader(const SoundReader &) = delete;
    SoundReader &operator=(const SoundReader &) = delete;

    bool open(const std::string &path, std::string &error);
    // Reads up to out.size() / channels frames; returns the frames read, 0 at
    // the end, -1 with `error` set on a read error.  Float samples are scaled
    // to full scale and clipped there.
    int64_t read(std::span<int32_t> out, std::string &error);

    int32_t rate() const { return info_.samplerate; }
    int32_t channels() const { return info_.channels; }
    int64_t frames() const { return info_.frames; }
    int format() const { return info_.format; }
    // More than 16 bits: 24- or 32-bit integer samples (18- and 20-bit
    // samples come in 24-bit containers), or float samples.
    bool wide() const;
    // Float samples beyond full scale, clipped so far.
    int64_t clipped() const { return clipped_; }

private:
    SNDFILE *file_ = nullptr;
    SF_INFO info_{};
    bool floating_ = false;
    std::vector<double> floats_;
    int64_t clipped_ = 0;
};

// The format for OUTPUT: the major format named by its extension, else the
// input's; the input's sample encoding where that format takes it, else the
// nearest one it does.  0 with `error` set when nothing fits.
int choose_output_format(const std::string &output, int input_format, int32_t channels, int32_t rate,
                         std::string &error);

// "WAV, 24-bit PCM" and the like.
std::string format_name(int format);

class SoundWriter {
public:
    SoundWriter() = default;
    ~SoundWriter();
    SoundWriter(const SoundWriter &) = delete;
    SoundWriter &operator=(const SoundWriter &) = delete;

    // Takes ownership of the descriptor, which it closes after the file.
    bool open(int fd, const std::string &name, int format, int32_t channels, int32_t rate, std::string &error);
    bool write(std::span<const int32_t> frames, std::string &error);
    // Completes the file; false when its last writes fail.
    bool close(std::string &error);

private:
    SNDFILE *file_ = nullptr;
    int fd_ = -1;
    std::string name_;
    int32_t channels_ = 0;
    bool floating_ = false;
    std::vector<double> floats_;
};

}  // namespace zr

#endif  // ZR_SOUND_FILE_H
