// zu-tone: writes a short test signal, so that a fresh checkout has a file to
// convert.  Channel 0 is a 1 kHz tone; channel 1, if any, a logarithmic
// chirp from 100 Hz to a quarter of the rate; both at half full scale.
//
//   zu-tone OUTPUT [RATE [SECONDS [CHANNELS [BITS]]]]   (44100 3 2 16)
// The usage text is also the man page's source (help2man).
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string_view>
#include <vector>

#include <sndfile.h>

#include "zu_limits.h"

namespace {

bool parse(const char *text, long &value, long lo, long hi)
{
    const std::string_view s(text);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size() && value >= lo && value <= hi;
}

constexpr const char *kUsage = "Usage: zu-tone OUTPUT [RATE [SECONDS [CHANNELS [BITS]]]]\n"
                               "\n"
                               "Writes a short WAV test signal: channel 0 a 1 kHz tone, the others a\n"
                               "logarithmic chirp from 100 Hz to a quarter of RATE, both at half full\n"
                               "scale.\n"
                               "\n"
                               "  RATE       samples per second (default 44100)\n"
                               "  SECONDS    length, 0 to 3600 (default 3)\n"
                               "  CHANNELS   1 to 10 (default 2)\n"
                               "  BITS       16 or 24 (default 16)\n"
                               "  -h, --help     this text\n"
                               "      --version  the version\n"
                               "\n"
                               "Exit status: 0 on success, 1 when the file cannot be written, 2 for a bad\n"
                               "command line.\n";

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("zu-tone %s\n", ZR_VERSION);
        return 0;
    }
    long rate = 44100, seconds = 3, channels = 2, bits = 16;
    // An OUTPUT that looks like an option is one the user mistyped, not a file to write.
    const bool ok = argc >= 2 && argc <= 6 && argv[1][0] != '-' &&
                    (argc < 3 || parse(argv[2], rate, 1, ZU_LINEAR_MAX_RATE)) &&
                    (argc < 4 || parse(argv[3], seconds, 0, 3600)) &&
                    (argc < 5 || parse(argv[4], channels, 1, 10)) &&
                    (argc < 6 || (parse(argv[5], bits, 16, 24) && (bits == 16 || bits == 24)));
    if (!ok) {
        std::fprintf(stderr,
                     "zu-tone: bad command line\nUsage: zu-tone OUTPUT [RATE [SECONDS [CHANNELS [BITS]]]]\n"
                     "Try 'zu-tone --help'.\n");
        return 2;
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = static_cast<int>(channels);
    info.format = SF_FORMAT_WAV | (bits == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16);
    SNDFILE *f = sf_open(argv[1], SFM_WRITE, &info);
    if (f == nullptr) {
        std::fprintf(stderr, "zu-tone: cannot write '%s': %s\n", argv[1], sf_strerror(nullptr));
        return 1;
    }
    const long frames = rate * seconds;
    const double f_end = static_cast<double>(rate) / 4;
    const double sweep = std::log(f_end / 100.0);
    std::vector<double> frame(static_cast<size_t>(channels));
    bool written = true;
    for (long i = 0; i < frames && written; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(rate);
        const double t_total = static_cast<double>(seconds);
        frame[0] = 0.5 * std::sin(2 * std::numbers::pi * 1000.0 * t);
        for (long c = 1; c < channels; ++c) {
            // Phase of a logarithmic sweep from 100 Hz to f_end over the file.
            const double phase = 2 * std::numbers::pi * 100.0 * t_total / sweep *
                                 (std::exp(sweep * t / t_total) - 1);
            frame[static_cast<size_t>(c)] = 0.5 * std::sin(phase);
        }
        written = sf_writef_double(f, frame.data(), 1) == 1;
    }
    const bool closed = sf_close(f) == 0;
    if (!written || !closed) {
        std::fprintf(stderr, "zu-tone: cannot write '%s'\n", argv[1]);
        return 1;
    }
    std::printf("zu-tone: wrote %s: %ld Hz, %ld channel%s, %ld-bit, %ld s\n", argv[1], rate, channels,
                channels == 1 ? "" : "s", bits, seconds);
    return 0;
}
