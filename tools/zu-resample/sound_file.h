// Audio files through libsndfile, always as full-scale 32-bit frames, with
// what a file carries besides its samples: string tags and the channel map.
#ifndef ZR_SOUND_FILE_H
#define ZR_SOUND_FILE_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <sndfile.h>

#include "options.h"

namespace zr {

struct FileExtras {
    std::vector<std::pair<int, std::string>> tags;  // SF_STR_* and its text
    std::vector<int> channel_map;                   // SF_CHANNEL_MAP_*, empty for none
};

class SoundReader {
public:
    SoundReader() = default;
    ~SoundReader();
    SoundReader(const SoundReader &) = delete;
    SoundReader &operator=(const SoundReader &) = delete;

    // "-" reads standard input (streamed where its format allows, else
    // spooled first); `raw` describes a headerless input.
    bool open(const std::string &path, const std::optional<RawInput> &raw, std::string &error);
    // Reads up to out.size() / channels frames; returns the frames read, 0 at
    // the end (and after a decoder error, which damage() then names).  Float
    // samples are scaled to full scale and clipped there.
    int64_t read(std::span<int32_t> out);

    int32_t rate() const { return info_.samplerate; }
    int32_t channels() const { return info_.channels; }
    // SF_COUNT_MAX when unknown (a pipe).
    int64_t frames() const { return info_.frames; }
    // The frames the header (or an Ogg stream's last page) promises where
    // the file holds fewer (libsndfile shortens the stream to what is there);
    // -1 otherwise.
    int64_t promised_frames() const { return promised_; }
    // Why the input is damaged beyond a short data chunk (a decoder that
    // stopped, Ogg pages that fail their checksum); empty otherwise.  Reading
    // ends at the damage, with what decoded before it.
    const std::string &damage() const { return damage_; }
    int format() const { return info_.format; }
    // Float samples beyond full scale, clipped so far.
    int64_t clipped() const { return clipped_; }
    const FileExtras &extras() const { return extras_; }

private:
    void read_extras();
    void find_promised_frames();
    void check_ogg_pages(const std::string &path);

    SNDFILE *file_ = nullptr;
    SF_INFO info_{};
    bool floating_ = false;
    std::vector<double> floats_;
    int64_t clipped_ = 0;
    int64_t promised_ = -1;
    std::string damage_;
    bool stopped_ = false;
    FileExtras extras_;
};

class SoundWriter {
public:
    SoundWriter() = default;
    ~SoundWriter();
    SoundWriter(const SoundWriter &) = delete;
    SoundWriter &operator=(const SoundWriter &) = delete;

    // Writes to `fd` (taking ownership, unless it is standard output), the
    // extras where the format holds them.  A pipe gets formats that must seek
    // back through a spool file, copied to it when complete.
    // `downgrade`: RF64 that libsndfile writes as WAV when it stays below 4 GiB.
    bool open(int fd, const std::string &name, int format, int32_t channels, int32_t rate,
              const FileExtras &extras, bool downgrade, std::string &error);
    bool write(std::span<const int32_t> frames, std::string &error);
    // Completes the file; false when its last writes fail.
    bool close(std::string &error);

private:
    SNDFILE *file_ = nullptr;
    int fd_ = -1;
    int spool_ = -1;
    std::string name_;
    int32_t channels_ = 0;
    bool floating_ = false;
    std::vector<double> floats_;
};

}  // namespace zr

#endif  // ZR_SOUND_FILE_H
