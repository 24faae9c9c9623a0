/*
 * Turns an output name, the input's libsndfile format and the encoding options into a format code
 * that libsndfile says it can write. choose_output_format settles the container first, then tries
 * candidate encodings in order of preference, with sf_format_check judging each against the real
 * channel count and rate. sized_format works on a finished code, moving WAV to RF64 or refusing it
 * according to the length of the output. Codes combine a major format and a subtype, so most
 * functions mask out the part they need; 0 stands for "none" in both parts.
 */
#include "output_format.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include <sndfile.h>

#include "text.h"

namespace zr {

namespace {

struct Major {
    int format;
    std::string extension;
};

// libsndfile's major formats in its own order, each with its extension.
const std::vector<Major> &majors()
{
    // Built on the first call and shared afterwards; initialization of a local static is
    // thread-safe, so that concurrent callers are fine.
    static const std::vector<Major> list = [] {
        std::vector<Major> v;
        // Stays 0 if the query fails; the list is then empty and names resolve through the aliases
        // alone.
        int count = 0;
        sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
        for (int i = 0; i < count; ++i) {
            SF_FORMAT_INFO fi{};
            // The field is an index going in and the SF_FORMAT_* code coming out, which is why the
            // code is read back from fi below.
            fi.format = i;
            if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &fi, sizeof fi) == 0 && fi.extension != nullptr) {
                v.push_back({fi.format, fi.extension});
            }
        }
        return v;
    }();
    return list;
}

// Common names that libsndfile lists under another extension, with the
// encoding each implies.
struct Alias {
    const char *name;
    int major;
    int subtype;  // 0: the usual choice
};

constexpr Alias kAliases[] = {
    {"aif", SF_FORMAT_AIFF, 0},
    {"aifc", SF_FORMAT_AIFF, 0},
    {"ogg", SF_FORMAT_OGG, SF_FORMAT_VORBIS},
    {"oga", SF_FORMAT_OGG, SF_FORMAT_VORBIS},
    {"opus", SF_FORMAT_OGG, SF_FORMAT_OPUS},
    {"mp3", SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III},
    {"m1a", SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III},
};

// Asks libsndfile about the combination without opening a file. Channels and rate matter as much
// as the format, since some codecs take only certain values of them.
bool writable(int format, int32_t channels, int32_t rate)
{
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = rate;
    return sf_format_check(&info) != 0;
}

// A major format libsndfile can write at all (some it only reads).
bool writes_any(int major)
{
    // One accepted combination is enough. Mono and stereo at two rates are tried because a codec
    // may refuse one and take another.
    for (int sub :
         {SF_FORMAT_PCM_16, SF_FORMAT_PCM_S8, SF_FORMAT_PCM_U8, SF_FORMAT_PCM_24, SF_FORMAT_FLOAT,
          SF_FORMAT_VORBIS, SF_FORMAT_MPEG_LAYER_III, SF_FORMAT_GSM610, SF_FORMAT_ALAW, SF_FORMAT_DPCM_16}) {
        for (int ch : {1, 2}) {
            if (writable(major | sub, ch, 8000) || writable(major | sub, ch, 44100)) {
                return true;
            }
        }
    }
    return false;
}

std::string known_names()
{
    std::vector<std::string> names;
    for (const Major &m : majors()) {
        // Written only through a named file, which standard output and
        // devices are not.
        if (m.format != SF_FORMAT_SD2 && writes_any(m.format)) {
            names.push_back(m.extension);
        }
    }
    for (const Alias &a : kAliases) {
        if (writes_any(a.major)) {
            names.emplace_back(a.name);
        }
    }
    // Sorting comes first because unique drops only neighbouring duplicates. WAV and WAVEX, for
    // one, share an extension.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::string s;
    for (const std::string &n : names) {
        s += cat(s.empty() ? "" : ", ", n);
    }
    return s;
}

std::string lower(std::string s)
{
    // The unsigned char parameter keeps bytes above 127 from reaching tolower as negative values,
    // which is undefined.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string extension_of(const std::string &path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a directory, as in "a.b/c", and a trailing dot names
    // nothing. In "dir/.wav" the slash is at 3 and the dot at 4, slash + 1, so it is a hidden
    // file; "dir/x.WAV" gives "wav".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == path.size() ||
        dot == (slash == std::string::npos ? 0 : slash + 1)) {
        return {};  // none, or a hidden file's name
    }
    return lower(path.substr(dot + 1));
}

// A major of 0 means the name is unknown; a subtype of 0 means the name implies no codec.
struct Named {
    int major = 0;
    int subtype = 0;
};

// The input's own major where it goes by the name (WAVEX stays WAVEX), else
// libsndfile's first under that extension, else an alias.
Named major_named(const std::string &name, int input_format)
{
    const int input_major = input_format & SF_FORMAT_TYPEMASK;
    int first = 0;
    for (const Major &m : majors()) {
        if (m.extension == name && m.format != SF_FORMAT_SD2) {
            // Returns at once, even when an earlier entry has already been kept in `first`.
            if (m.format == input_major) {
                return {m.format, 0};
            }
            first = first != 0 ? first : m.format;
        }
    }
    if (first != 0) {
        return {first, 0};
    }
    // Searched last, so that a name libsndfile lists itself does not pick up an alias's codec.
    for (const Alias &a : kAliases) {
        if (name == a.name) {
            return {a.major, a.subtype};
        }
    }
    return {};
}

// The subtype -b and -e ask for; 0 for the input's.
int asked_subtype(std::optional<int> bits, std::optional<Encoding> encoding, int input_format)
{
    if (!bits && !encoding) {
        return 0;
    }
    // Floating point is 32-bit here whatever `bits` says, and unsigned is 8-bit. An empty optional
    // equals neither value, so -b alone falls through to the signed widths.
    if (encoding == Encoding::floating) {
        return SF_FORMAT_FLOAT;
    }
    if (encoding == Encoding::unsigned_int) {
        return SF_FORMAT_PCM_U8;
    }
    // Without -b the width follows the input, held between 16 and 32: an 8-bit input gives 16, and
    // a 20-bit ALAC one gives 20, which matches no case and becomes 32-bit PCM.
    const int width = bits ? *bits : std::max(16, std::min(32, sample_bits(input_format)));
    switch (width) {
    case 8: return SF_FORMAT_PCM_S8;
    case 16: return SF_FORMAT_PCM_16;
    case 24: return SF_FORMAT_PCM_24;
    default: return SF_FORMAT_PCM_32;
    }
}

}  // namespace

std::string check_type_name(const std::string &type)
{
    // There is no input yet, so 0 is passed and no major is preferred. Only the name is checked;
    // whether the format takes the channels and rate is settled in choose_output_format.
    if (major_named(lower(type), 0).major == 0) {
        return cat("--type: '", type, "' is not a format; known: ", known_names());
    }
    return {};
}

OutputFormat choose_output_format(const std::string &output, const std::string &type, int input_format,
                                  std::optional<int> bits, std::optional<Encoding> encoding, int32_t channels,
                                  int32_t rate)
{
    OutputFormat r;
    // -t wins over the extension. With neither, as for "-", the name is empty and the input's
    // major stays.
    const std::string name = type.empty() ? extension_of(output) : lower(type);
    Named named{input_format & SF_FORMAT_TYPEMASK, 0};
    if (!name.empty()) {
        named = major_named(name, input_format);
        if (named.major == 0) {
            r.error = cat("'", output, "': unknown extension '.", name, "'; known: ", known_names(),
                          " (or name one with -t)");
            r.usage = true;
            return r;
        }
    }
    const int major = named.major;
    // Takes the first candidate libsndfile accepts, so list order is preference order. When none
    // fits, r.format stays 0 and the error names `named_subtype`, the encoding wanted, rather than
    // the last one tried.
    const auto first_writable = [&](std::initializer_list<int> subtypes, int named_subtype) {
        for (int c : subtypes) {
            if (writable(major | c, channels, rate)) {
                r.format = major | c;
                return r;
            }
        }
        r.error = cat("cannot write ", std::to_string(channels), channels == 1 ? " channel" : " channels", " at ",
                      std::to_string(rate), " Hz as ", format_name(major | named_subtype), " ('", output, "')");
        return r;
    };
    const int sub = input_format & SF_FORMAT_SUBMASK;
    // Unsigned always means 8-bit, so a wider input would lose precision unasked; -b 8 has to
    // confirm it.
    if (encoding == Encoding::unsigned_int && !bits && sample_bits(input_format) != 8) {
        r.error = cat("--encoding unsigned: unsigned samples are 8-bit and the input's are ",
                      std::to_string(sample_bits(input_format)), "-bit; add -b 8 to write 8-bit samples");
        r.usage = true;
        return r;
    }
    // Comes before the codec implied by the name: "out.mp3" with -b 16 asks for 16-bit PCM and
    // fails instead of becoming MP3.
    const int asked = asked_subtype(bits, encoding, input_format);
    if (asked != 0) {
        // 8-bit samples are unsigned in some formats (WAV), signed in others.
        return first_writable({asked, asked == SF_FORMAT_PCM_S8 && !encoding ? SF_FORMAT_PCM_U8 : asked}, asked);
    }
    if (named.subtype != 0) {
        // The name says the codec (.opus, .mp3): that one or none.
        return first_writable({named.subtype}, named.subtype);
    }
    // A codec stays the input's only within the input's own format (libsndfile
    // checks MP3-in-WAV as writable, then refuses it).
    const int input_major = input_format & SF_FORMAT_TYPEMASK;
    const bool plain = sub == SF_FORMAT_PCM_S8 || sub == SF_FORMAT_PCM_U8 || sub == SF_FORMAT_PCM_16 ||
                       sub == SF_FORMAT_PCM_24 || sub == SF_FORMAT_PCM_32 || sub == SF_FORMAT_FLOAT ||
                       sub == SF_FORMAT_DOUBLE;
    const int own = plain || major == input_major ? sub : SF_FORMAT_PCM_16;
    const bool wide_in = sample_bits(input_format) > 16;
    // From the input's own encoding to ever less similar ones. A 64-bit float input written as
    // FLAC has DOUBLE refused; sample_bits gives 32, above 16, so 24-bit PCM is next and fits. The
    // codecs at the end serve containers that take no PCM, such as Ogg.
    return first_writable({own, wide_in ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16, SF_FORMAT_PCM_16, SF_FORMAT_PCM_24,
                           SF_FORMAT_FLOAT, SF_FORMAT_VORBIS, SF_FORMAT_OPUS, SF_FORMAT_MPEG_LAYER_III},
                          sub);
}

uint64_t small_file_limit()
{
    constexpr uint64_t kHeaderRoom = 1 << 20;
    // 4294967296 - 1048576 = 4293918720 bytes.
    uint64_t limit = (uint64_t{1} << 32) - kHeaderRoom;
    if (const char *hook = std::getenv("ZU_RESAMPLE_SIZE_LIMIT"); hook != nullptr) {
        // The minimum lets the variable lower the limit but not raise it. Text that is no number
        // reads as 0.
        limit = std::min<uint64_t>(limit, std::strtoull(hook, nullptr, 10));
    }
    return limit;
}

SizedFormat sized_format(int format, int input_format, int64_t frames, int32_t channels, const std::string &output)
{
    SizedFormat r;
    const int major = format & SF_FORMAT_TYPEMASK;
    const int sub = format & SF_FORMAT_SUBMASK;
    const int bytes = frame_bytes(format, channels);
    // Unknown lengths and encodings without a fixed frame size never count as big. The cast makes
    // the product 64-bit. For 24-bit stereo, 6 bytes a frame, 715653120 frames meet the default
    // limit exactly and still fit; one more does not.
    const bool big = frames >= 0 && bytes > 0 && static_cast<uint64_t>(frames) * bytes > small_file_limit();
    if (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX) {
        // Tested before the size, so an RF64 input keeps RF64 even for a short output.
        if ((input_format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64) {
            r.format = SF_FORMAT_RF64 | sub;
            r.note = "RF64, as the input";
        } else if (big) {
            r.format = SF_FORMAT_RF64 | sub;
            r.note = "RF64: the output passes 4 GiB";
        } else {
            // Only an unknown length asks for the downgrade; a known one that fits keeps `format`
            // unchanged.
            r.downgrade = frames < 0;
            r.format = r.downgrade ? SF_FORMAT_RF64 | sub : format;
        }
        return r;
    }
    // Other containers pass through below at any size.
    if (big && (major == SF_FORMAT_AIFF || major == SF_FORMAT_AU)) {
        r.error = cat("'", output, "': ", std::to_string(frames), " frames of ", format_name(format),
                      " pass the 4 GiB such a file holds; write .rf64, .w64 or .caf instead");
        return r;
    }
    r.format = format;
    return r;
}

int frame_bytes(int format, int channels)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    // One byte a sample as stored, although sample_bits reports the 16 bits these decode to.
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW: return channels;
    case SF_FORMAT_PCM_16: return 2 * channels;
    case SF_FORMAT_PCM_24: return 3 * channels;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: return 4 * channels;
    case SF_FORMAT_DOUBLE: return 8 * channels;
    // Compressed encodings have no constant size per frame; sized_format takes 0 as "cannot tell"
    // and skips its size check.
    default: return 0;
    }
}

int sample_bits(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_DPCM_8: return 8;
    case SF_FORMAT_DWVW_12: return 12;
    case SF_FORMAT_PCM_16:
    // Companded and ADPCM encodings count by the samples they decode to, not by their stored size;
    // the numbers in the G72x names are bit rates.
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM:
    case SF_FORMAT_GSM610:
    case SF_FORMAT_VOX_ADPCM:
    case SF_FORMAT_NMS_ADPCM_16:
    case SF_FORMAT_NMS_ADPCM_24:
    case SF_FORMAT_NMS_ADPCM_32:
    case SF_FORMAT_G721_32:
    case SF_FORMAT_G723_24:
    case SF_FORMAT_G723_40:
    case SF_FORMAT_DWVW_16:
    case SF_FORMAT_DPCM_16:
    case SF_FORMAT_ALAC_16: return 16;
    case SF_FORMAT_ALAC_20: return 20;
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_DWVW_24:
    case SF_FORMAT_ALAC_24: return 24;
    default: return 32;
    }
}

bool float_samples(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III: return true;
    default: return false;
    }
}

std::string format_name(int format)
{
    // libsndfile looks up a major format or a subtype, not both in one call, so the two halves are
    // asked for separately. A half it does not know becomes "unknown", which keeps error messages
    // complete.
    const auto name = [](int f) -> std::string {
        SF_FORMAT_INFO fi{};
        fi.format = f;
        return sf_command(nullptr, SFC_GET_FORMAT_INFO, &fi, sizeof fi) == 0 && fi.name != nullptr ? fi.name
                                                                                                   : "unknown";
    };
    return cat(name(format & SF_FORMAT_TYPEMASK), ", ", name(format & SF_FORMAT_SUBMASK));
}

}  // namespace zr
