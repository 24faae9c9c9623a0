#include "sound_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>
#include <unistd.h>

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

// The major format libsndfile lists for an extension; 0 if none.
int major_for_extension(const std::string &ext)
{
    if (ext.empty()) {
        return 0;
    }
    const std::string want = ext == "aif" ? "aiff" : ext == "oga" ? "ogg" : ext;
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO fi{};
        fi.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &fi, sizeof fi) == 0 && fi.extension != nullptr &&
            want == fi.extension) {
            return fi.format;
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
    // Float input beyond full scale is clipped rather than wrapped.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return true;
}

int64_t SoundReader::read(std::span<int32_t> out, std::string &error)
{
    const sf_count_t want = static_cast<sf_count_t>(out.size()) / info_.channels;
    const sf_count_t got = sf_readf_int(file_, out.data(), want);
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
           sub == SF_FORMAT_ALAC_24 || sub == SF_FORMAT_ALAC_32;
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
    return true;
}

bool SoundWriter::write(std::span<const int32_t> frames, std::string &error)
{
    const sf_count_t n = static_cast<sf_count_t>(frames.size()) / channels_;
    if (n == 0) {
        return true;
    }
    if (sf_writef_int(file_, frames.data(), n) != n) {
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
