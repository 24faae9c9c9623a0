#include "sound_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>
#include <unistd.h>

#include "sample_forms.h"
#include "text.h"

namespace zr {

namespace {

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string extension_of(const std::string &path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == path.size()) {
        return {};
    }
    return lower(path.substr(dot + 1));
}

// The first major format libsndfile lists with an extension; 0 if none.
int major_listed_as(const std::string &ext)
{
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO fi{};
        fi.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &fi, sizeof fi) == 0 && fi.extension != nullptr &&
            ext == fi.extension) {
            return fi.format;
        }
    }
    return 0;
}

// The major format libsndfile lists for an extension; 0 if none.
int major_for_extension(const std::string &ext)
{
    if (ext.empty()) {
        return 0;
    }
    // libsndfile's own extension first, then the common other names.
    const std::string want = ext == "aif" ? "aiff" : ext == "oga" ? "ogg" : ext == "ogg" ? "oga" : ext;
    for (const std::string &name : {ext, want}) {
        if (const int major = major_listed_as(name)) {
            return major;
        }
    }
    return 0;
}

bool writable(int format, int32_t channels, int32_t rate)
{
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = rate;
    return sf_format_check(&info) != 0;
}

const char *subtype_name(int subtype)
{
    SF_FORMAT_INFO fi{};
    fi.format = subtype;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &fi, sizeof fi) == 0 && fi.name != nullptr) {
        return fi.name;
    }
    return "unknown encoding";
}

// Subtypes that libsndfile decodes to float samples.
bool float_samples(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III:
        return true;
    default:
        return false;
    }
}

}  // namespace

SoundReader::~SoundReader()
{
    if (file_ != nullptr) {
        sf_close(file_);
    }
}

bool SoundReader::open(const std::string &path, std::string &error)
{
    file_ = sf_open(path.c_str(), SFM_READ, &info_);
    if (file_ == nullptr) {
        error = cat("cannot read '", path, "': ", sf_strerror(nullptr));
        return false;
    }
    // libsndfile hands float samples to an int reader unscaled (0.5 reads
    // as 0): they are read as doubles and scaled here, counting the clips.
    floating_ = float_samples(info_.format);
    return true;
}

int64_t SoundReader::read(std::span<int32_t> out, std::string &error)
{
    const sf_count_t want = static_cast<sf_count_t>(out.size()) / info_.channels;
    sf_count_t got = 0;
    if (floating_) {
        floats_.resize(out.size());
        got = sf_readf_double(file_, floats_.data(), want);
        const size_t n = static_cast<size_t>(got) * static_cast<size_t>(info_.channels);
        for (size_t i = 0; i < n; ++i) {
            bool clipped = false;
            out[i] = float_to_word(floats_[i], clipped);
            clipped_ += clipped ? 1 : 0;
        }
    } else {
        got = sf_readf_int(file_, out.data(), want);
    }
    if (got < want && sf_error(file_) != SF_ERR_NO_ERROR) {
        error = cat("read error: ", sf_strerror(file_));
        return -1;
    }
    return got;
}

bool SoundReader::wide() const
{
    const int sub = info_.format & SF_FORMAT_SUBMASK;
    return sub == SF_FORMAT_PCM_24 || sub == SF_FORMAT_PCM_32 || sub == SF_FORMAT_ALAC_20 ||
           sub == SF_FORMAT_ALAC_24 || sub == SF_FORMAT_ALAC_32 || floating_;
}

int choose_output_format(const std::string &output, int input_format, int32_t channels, int32_t rate,
                         std::string &error)
{
    const int by_name = major_for_extension(extension_of(output));
    const int major = by_name != 0 ? by_name : (input_format & SF_FORMAT_TYPEMASK);
    const int sub = input_format & SF_FORMAT_SUBMASK;
    const bool wide_in = sub == SF_FORMAT_PCM_24 || sub == SF_FORMAT_PCM_32 || sub == SF_FORMAT_FLOAT ||
                         sub == SF_FORMAT_DOUBLE;
    const int candidates[] = {sub,
                              wide_in ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16,
                              SF_FORMAT_PCM_16,
                              SF_FORMAT_PCM_24,
                              SF_FORMAT_FLOAT,
                              SF_FORMAT_VORBIS,
                              SF_FORMAT_OPUS,
                              SF_FORMAT_MPEG_LAYER_III};
    for (int c : candidates) {
        if (writable(major | c, channels, rate)) {
            return major | c;
        }
    }
    error = cat("cannot write ", std::to_string(channels), " channels at ", std::to_string(rate), " Hz as ",
                format_name(major | sub), " ('", output, "')");
    return 0;
}

std::string format_name(int format)
{
    SF_FORMAT_INFO fi{};
    fi.format = format & SF_FORMAT_TYPEMASK;
    const char *major = sf_command(nullptr, SFC_GET_FORMAT_INFO, &fi, sizeof fi) == 0 && fi.name != nullptr
                            ? fi.name
                            : "unknown format";
    return cat(major, ", ", subtype_name(format & SF_FORMAT_SUBMASK));
}

SoundWriter::~SoundWriter()
{
    if (file_ != nullptr) {
        sf_close(file_);
    }
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool SoundWriter::open(int fd, const std::string &name, int format, int32_t channels, int32_t rate,
                       std::string &error)
{
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = rate;
    name_ = name;
    channels_ = channels;
    fd_ = fd;
    file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (file_ == nullptr) {
        error = cat("cannot write '", name, "': ", sf_strerror(nullptr));
        return false;
    }
    // Samples beyond full scale (float to integer) clip rather than wrap.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    floating_ = float_samples(format);
    return true;
}

bool SoundWriter::write(std::span<const int32_t> frames, std::string &error)
{
    const sf_count_t n = static_cast<sf_count_t>(frames.size()) / channels_;
    if (n == 0) {
        return true;
    }
    sf_count_t written = 0;
    if (floating_) {
        // libsndfile writes ints to float samples unscaled.
        floats_.resize(frames.size());
        std::transform(frames.begin(), frames.end(), floats_.begin(), word_to_float);
        written = sf_writef_double(file_, floats_.data(), n);
    } else {
        written = sf_writef_int(file_, frames.data(), n);
    }
    if (written != n) {
        error = cat("cannot write '", name_, "': ", sf_strerror(file_));
        return false;
    }
    return true;
}

bool SoundWriter::close(std::string &error)
{
    SNDFILE *f = std::exchange(file_, nullptr);
    const int fd = std::exchange(fd_, -1);
    if (f != nullptr && sf_close(f) != 0) {
        error = cat("cannot complete '", name_, "': ", sf_strerror(nullptr));
        ::close(fd);
        return false;
    }
    if (fd >= 0 && ::close(fd) != 0) {
        error = cat("cannot complete '", name_, "': ", std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace zr
