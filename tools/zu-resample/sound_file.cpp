#include "sound_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "ogg_pages.h"
#include "output_format.h"
#include "sample_forms.h"
#include "text.h"
#include "wav_stream.h"

namespace zr {

namespace {

// libsndfile keeps the error of a failed open or close in one global: each
// such call and the reading of its message hold this lock (files convert on
// several threads).
std::mutex g_global_error;

// libsndfile's own text without its "Error : " and final full stop, to sit
// inside a sentence of ours.
std::string sndfile_text(const char *text)
{
    std::string_view s = text != nullptr ? text : "unknown error";
    for (std::string_view prefix : {"Error : ", "Internal error : "}) {
        if (s.starts_with(prefix)) {
            s.remove_prefix(prefix.size());
        }
    }
    while (s.ends_with('.') || s.ends_with(' ')) {
        s.remove_suffix(1);
    }
    return std::string(s);
}

constexpr int kTagFirst = SF_STR_FIRST;
constexpr int kTagLast = SF_STR_LAST;

std::string temp_dir()
{
    const char *tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

// An unnamed file in the temporary directory; -1 with `error` set.
int spool_file(const std::string &name, std::string &error)
{
    // mkstemp overwrites the six X's in place, so the pattern has to be a mutable string.
    std::string pattern = cat(temp_dir(), "/zu-resample-spool-XXXXXX");
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        error = cat("'", name, "': no spool file in '", temp_dir(), "': ", std::strerror(errno));
        return -1;
    }
    // With its name gone the file lives as long as its descriptor, so no exit path has to delete
    // it.
    unlink(pattern.c_str());
    return fd;
}

bool write_all(int to, const char *data, size_t size, const std::string &name, std::string &error)
{
    for (size_t at = 0; at < size;) {
        const ssize_t put = ::write(to, data + at, size - at);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            error = cat("'", name, "': ", std::strerror(errno));
            return false;
        }
        at += static_cast<size_t>(put);
    }
    return true;
}

bool copy_all(int from, int to, const std::string &name, std::string &error)
{
    std::vector<char> buf(1 << 16);
    for (;;) {
        const ssize_t got = ::read(from, buf.data(), buf.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            if (got < 0) {
                error = cat("'", name, "': ", std::strerror(errno));
            }
            return got == 0;
        }
        if (!write_all(to, buf.data(), static_cast<size_t>(got), name, error)) {
            return false;
        }
    }
}

// The first bytes of a file, enough to tell the formats whose header comes
// first and that libsndfile reads from a pipe: WAV, RF64, AIFF, W64 and AU.
constexpr size_t kMagicBytes = 12;

bool reads_from_a_pipe(std::string_view m)
{
    if (m.size() < kMagicBytes) {
        return false;
    }
    const std::string_view id = m.substr(0, 4), kind = m.substr(8, 4);
    return ((id == "RIFF" || id == "RF64" || id == "BW64") && kind == "WAVE") ||
           (id == "FORM" && (kind == "AIFF" || kind == "AIFC")) || id == "riff" || id == ".snd";
}

// A pipe as libsndfile can read it.  Where the format reads from a pipe, a
// thread passes the bytes looked at and the rest on through a socket (which
// sends no SIGPIPE when the reader goes first), so that the conversion
// starts at once; other formats (FLAC, CAF) seek while reading and are
// spooled whole to an unnamed file first.  Takes `in` (standard input stays
// open).  -1 with `error` set.
int readable_pipe(int in, const std::string &name, bool &streamed, std::string &error)
{
    std::string head(kMagicBytes, '\0');
    size_t have = 0;
    while (have < head.size()) {
        const ssize_t got = ::read(in, head.data() + have, head.size() - have);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = cat("cannot read '", name, "': ", std::strerror(errno));
            return -1;
        }
        if (got == 0) {
            break;
        }
        have += static_cast<size_t>(got);
    }
    head.resize(have);
    const auto done_with_input = [in] {
        if (in != STDIN_FILENO) {
            ::close(in);
        }
    };
    if (reads_from_a_pipe(head)) {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            error = cat("cannot read '", name, "': ", std::strerror(errno));
            return -1;
        }
        std::thread([in, out = ends[1], head, done_with_input] {
            std::vector<char> buf(1 << 16);
            bool ok = send(out, head.data(), head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head.size());
            while (ok) {
                const ssize_t got = ::read(in, buf.data(), buf.size());
                if (got < 0 && errno == EINTR) {
                    continue;
                }
                if (got <= 0) {
                    break;
                }
                for (ssize_t at = 0; ok && at < got;) {
                    const ssize_t put = send(out, buf.data() + at, static_cast<size_t>(got - at), MSG_NOSIGNAL);
                    ok = put > 0 || (put < 0 && errno == EINTR);
                    at += put > 0 ? put : 0;
                }
            }
            ::close(out);
            done_with_input();
        }).detach();
        streamed = true;
        return ends[0];
    }
    const int fd = spool_file(name, error);
    if (fd < 0) {
        done_with_input();
        return -1;
    }
    const bool ok = write_all(fd, head.data(), head.size(), name, error) && copy_all(in, fd, name, error) &&
                    lseek(fd, 0, SEEK_SET) == 0;
    done_with_input();
    if (!ok) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

SoundReader::~SoundReader()
{
    if (file_ != nullptr) {
        const std::lock_guard lock(g_global_error);
        sf_close(file_);
    }
}

namespace {

// The libsndfile format of a headerless input.
int raw_format(const RawInput &raw)
{
    int sub = SF_FORMAT_PCM_16;
    switch (raw.bits) {
    case 8: sub = raw.encoding == Encoding::unsigned_int ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8; break;
    case 24: sub = SF_FORMAT_PCM_24; break;
    case 32: sub = raw.encoding == Encoding::floating ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_32; break;
    case 64: sub = SF_FORMAT_DOUBLE; break;
    default: break;
    }
    return SF_FORMAT_RAW | sub | (raw.big_endian ? SF_ENDIAN_BIG : SF_ENDIAN_LITTLE);
}

bool headerless_name(const std::string &path)
{
    for (const char *ext : {".raw", ".pcm", ".RAW", ".PCM"}) {
        if (path.ends_with(ext)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool SoundReader::open(const std::string &path, const std::optional<RawInput> &raw, std::string &error)
{
    const std::string name = path == "-" ? "standard input" : path;
    // Standard input, a FIFO or a socket that does not seek: streamed or spooled.
    int fd = -1;
    if (path == "-") {
        fd = STDIN_FILENO;
    } else if (struct stat st{}; stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error = cat("cannot read '", name, "': ", std::strerror(errno));
            return false;
        }
    }
    bool streamed = false;
    if (raw) {
        // libsndfile reads raw samples from a pipe as they come.
        info_.samplerate = raw->rate;
        info_.channels = raw->channels;
        info_.format = raw_format(*raw);
        streamed = fd >= 0 && lseek(fd, 0, SEEK_CUR) < 0;
    } else if (fd >= 0 && lseek(fd, 0, SEEK_CUR) < 0) {
        fd = readable_pipe(fd, name, streamed, error);
        if (fd < 0) {
            return false;
        }
    }
    const std::lock_guard lock(g_global_error);
    file_ = fd >= 0 ? sf_open_fd(fd, SFM_READ, &info_, fd != STDIN_FILENO ? SF_TRUE : SF_FALSE)
                    : sf_open(path.c_str(), SFM_READ, &info_);
    if (file_ == nullptr) {
        error = cat("cannot read '", name, "': ", sndfile_text(sf_strerror(nullptr)),
                    !raw && headerless_name(path)
                        ? " (a headerless file: describe it with --input-rate and --input-channels)"
                        : "");
        if (fd > STDIN_FILENO) {
            ::close(fd);
        }
        return false;
    }
    read_extras();
    if (streamed) {
        // A header read from a pipe says the length where it has one; an
        // open-ended one (0xFFFFFFFF bytes, W64's reading of a pipe) does not.
        const int bytes = frame_bytes(info_.format, info_.channels);
        const int major = info_.format & SF_FORMAT_TYPEMASK;
        if (raw || bytes == 0 || major == SF_FORMAT_W64 || major == SF_FORMAT_RF64 ||
            info_.frames >= (int64_t{0xFFFFFFFF} - 4096) / bytes) {
            info_.frames = SF_COUNT_MAX;
        }
    } else {
        find_promised_frames();
    }
    if ((info_.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG && path != "-") {
        check_ogg_pages(path);
    }
    // libsndfile hands float samples to an int reader unscaled (0.5 reads
    // as 0): they are read as doubles and scaled here, counting the clips.
    floating_ = float_samples(info_.format);
    return true;
}

int64_t SoundReader::read(std::span<int32_t> out)
{
    if (stopped_) {
        return 0;
    }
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
        damage_ = cat("the decoder stopped: ", sndfile_text(sf_strerror(file_)));
        stopped_ = true;
    }
    return got;
}

void SoundReader::read_extras()
{
    for (int t = kTagFirst; t <= kTagLast; ++t) {
        if (const char *text = sf_get_string(file_, t); text != nullptr && *text != '\0') {
            extras_.tags.emplace_back(t, text);
        }
    }
    std::vector<int> map(static_cast<size_t>(info_.channels));
    // Where there is no map to give, extras_.channel_map stays empty and the writer sets none.
    if (sf_command(file_, SFC_GET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(map.size() * sizeof(int))) ==
        SF_TRUE) {
        extras_.channel_map = std::move(map);
    }
}

// libsndfile logs a data chunk longer than the file as "data : 88200 (should
// be 49956)" (SSND for AIFF, whose chunk holds 8 bytes before the samples).
void SoundReader::find_promised_frames()
{
    char log[8192] = {};
    sf_command(file_, SFC_GET_LOG_INFO, log, sizeof log);
    for (const char *line = log; *line != '\0';) {
        const char *end = std::strchr(line, '\n');
        const std::string l(line, end != nullptr ? static_cast<size_t>(end - line) : std::strlen(line));
        line = end != nullptr ? end + 1 : line + l.size();
        long long said = 0, there = 0;
        char chunk[8] = {};
        // 0xFFFFFFFF is a stream's "to the end of the file", not a length.
        if (std::sscanf(l.c_str(), " %4s : %lld (should be %lld)", chunk, &said, &there) != 3 || said <= there ||
            said == 0xFFFFFFFFLL || (std::strcmp(chunk, "data") != 0 && std::strcmp(chunk, "SSND") != 0)) {
            continue;
        }
        const int64_t skip = std::strcmp(chunk, "SSND") == 0 ? 8 : 0;
        const int bytes = frame_bytes(info_.format, info_.channels);
        promised_ = bytes > 0 ? (said - skip) / bytes : info_.frames * said / std::max(there, 1LL);
        if (promised_ <= info_.frames) {
            promised_ = -1;
        }
        return;
    }
}

// libsndfile's Ogg reader steps over a page that fails its checksum and ends
// at a page cut short, and gives the length from the last page it found.
void SoundReader::check_ogg_pages(const std::string &path)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return;
    }
    const OggScan scan = scan_ogg(f);
    std::fclose(f);
    if (scan.damaged()) {
        damage_ = scan.describe();
    }
    const int64_t frames = scan.frames(info_.samplerate);
    if (frames > 0 && (info_.frames == SF_COUNT_MAX || frames > info_.frames)) {
        promised_ = frames;
    }
}

// Cleans up after a failed open or an abandoned write, and reports no errors. After a successful
// close() the members are already reset and nothing is left to do. Descriptors 0 to 2 stay open.
SoundWriter::~SoundWriter()
{
    if (file_ != nullptr) {
        const std::lock_guard lock(g_global_error);
        sf_close(file_);
    }
    for (int fd : {fd_, spool_}) {
        if (fd > STDERR_FILENO) {
            ::close(fd);
        }
    }
}

bool SoundWriter::open(int fd, const std::string &name, int format, int32_t channels, int32_t rate,
                       const FileExtras &extras, bool downgrade, std::string &error)
{
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = rate;
    name_ = name;
    channels_ = channels;
    fd_ = fd;
    // Into a pipe, WAV goes with an open-ended header and its samples as
    // libsndfile writes them raw, and libsndfile streams FLAC and the
    // headerless or streaming formats itself; the others seek back to
    // complete their headers, so they are written to an unnamed spool file.
    struct stat st {};
    const int major = format & SF_FORMAT_TYPEMASK;
    const bool pipe = fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
    bool streams = major == SF_FORMAT_RAW || major == SF_FORMAT_AU || major == SF_FORMAT_OGG ||
                   major == SF_FORMAT_MPEG || major == SF_FORMAT_FLAC;
    if (pipe && (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64)) {
        if (const std::string header = wav_stream_header(format, channels, rate, extras); !header.empty()) {
            if (!write_all(fd, header.data(), header.size(), name, error)) {
                error = cat("cannot write ", error);
                return false;
            }
            info.format = wav_stream_samples(format);
            streams = true;
            downgrade = false;
        }
    }
    if (pipe && !streams) {
        spool_ = spool_file(name, error);
        if (spool_ < 0) {
            return false;
        }
    }
    const std::lock_guard lock(g_global_error);
    file_ = sf_open_fd(spool_ >= 0 ? spool_ : fd, SFM_WRITE, &info, SF_FALSE);
    if (file_ == nullptr) {
        error = cat("cannot write '", name, "': ", sndfile_text(sf_strerror(nullptr)));
        return false;
    }
    // Samples beyond full scale (float to integer) clip rather than wrap.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    if (downgrade) {
        sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    }
    floating_ = float_samples(format);
    // Where the format holds them; the others refuse, which is no failure.
    for (const auto &[tag, text] : extras.tags) {
        sf_set_string(file_, tag, text.c_str());
    }
    if (extras.channel_map.size() == static_cast<size_t>(channels)) {
        std::vector<int> map = extras.channel_map;
        sf_command(file_, SFC_SET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(map.size() * sizeof(int)));
    }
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
        error = cat("cannot write '", name_, "': ", sndfile_text(sf_strerror(file_)));
        return false;
    }
    return true;
}

bool SoundWriter::close(std::string &error)
{
    SNDFILE *f = std::exchange(file_, nullptr);
    std::unique_lock lock(g_global_error);
    if (f != nullptr && sf_close(f) != 0) {
        error = cat("cannot complete '", name_, "': ", sndfile_text(sf_strerror(nullptr)));
        return false;
    }
    lock.unlock();
    if (spool_ >= 0 && (lseek(spool_, 0, SEEK_SET) != 0 || !copy_all(spool_, fd_, name_, error))) {
        error = cat("cannot write ", error.empty() ? cat("'", name_, "'") : error);
        return false;
    }
    for (int *fd : {&spool_, &fd_}) {
        const int d = std::exchange(*fd, -1);
        if (d > STDERR_FILENO && ::close(d) != 0) {
            error = cat("cannot complete '", name_, "': ", std::strerror(errno));
            return false;
        }
    }
    return true;
}

}  // namespace zr
