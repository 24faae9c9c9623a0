// bl-convert: raw interleaved samples from stdin through the band-limited
// engine to stdout, aligned, round(n * out / in) frames.  The quality report
// (scripts/quality_report.py) drives the engine through it.
//
//   bl-convert IN_RATE OUT_RATE CHANNELS low|medium|high|very_high s16|s32
//
// Exit status: 0 on success, 1 when the engine refuses or a stream fails,
// 2 for a bad command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bl_engine.h"

namespace {

// Converts a whole stream in memory: the arguments pick the engine's settings and sample type,
// stdin is read to its end, the engine is run until the computed number of frames exists, and the
// result is written in one go. Silence follows the real input to draw out the frames the engine
// still owes. Messages go to stderr because stdout carries the samples.
int usage()
{
    std::fputs("usage: bl-convert IN_RATE OUT_RATE CHANNELS low|medium|high|very_high s16|s32\n", stderr);
    return 2;
}

template <typename Sample>
int convert(zu::bl::Engine *e, int32_t in_rate, int32_t out_rate, int32_t channels)
{
    std::vector<Sample> in;
    std::vector<Sample> chunk(static_cast<size_t>(65536) * channels);
    size_t got = 0;
    // The item size is a whole frame, so got counts frames and an incomplete frame at the end is
    // dropped.
    while ((got = std::fread(chunk.data(), sizeof(Sample) * channels, 65536, stdin)) > 0) {
        in.insert(in.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got * channels));
    }
    const int64_t frames = static_cast<int64_t>(in.size()) / channels;
    // Rounds to nearest in integers, halves upwards: 100 frames from 44100 to 48000 Hz give
    // 9644100 / 88200 = 109.
    const int64_t total = (2 * frames * out_rate + in_rate) / (2 * in_rate);
    std::vector<Sample> out(static_cast<size_t>(total) * channels);
    std::vector<Sample> silence(static_cast<size_t>(4096) * channels);
    int64_t pos = 0;
    int64_t made = 0;
    while (made < total) {
        const bool live = pos < frames;
        const int64_t left = live ? frames - pos : 4096;
        const auto n = static_cast<int32_t>(left < 4096 ? left : 4096);
        // Caps the output at the space left, so the engine cannot be told to write past the end of
        // out.
        const int64_t room = total - made < 65536 ? total - made : 65536;
        int32_t used = 0;
        int32_t wrote = 0;
        zu::bl::process(e, live ? in.data() + pos * channels : silence.data(), n, out.data() + made * channels,
                        static_cast<int32_t>(room), &used, &wrote);
        // The engine may take fewer frames than offered; the rest is offered again. Silence does
        // not move the position.
        pos += live ? used : 0;
        made += wrote;
    }
    return std::fwrite(out.data(), sizeof(Sample) * channels, static_cast<size_t>(total), stdout) ==
                   static_cast<size_t>(total)
               ? 0
               : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 6) {
        return usage();
    }
    // The order matters: the index plus one is cast to the engine's preset, and 0 means no match.
    const char *presets[] = {"low", "medium", "high", "very_high"};
    int preset = 0;
    for (int i = 0; i < 4; ++i) {
        if (std::strcmp(argv[4], presets[i]) == 0) {
            preset = i + 1;
        }
    }
    const bool wide = std::strcmp(argv[5], "s32") == 0;
    if (preset == 0 || (!wide && std::strcmp(argv[5], "s16") != 0)) {
        return usage();
    }
    const auto in_rate = static_cast<int32_t>(std::atoi(argv[1]));
    const auto out_rate = static_cast<int32_t>(std::atoi(argv[2]));
    const auto channels = static_cast<int32_t>(std::atoi(argv[3]));
    zu::bl::Engine *e = zu::bl::create(in_rate, out_rate, channels, static_cast<zu::bl::Preset>(preset), wide, true);
    if (e == nullptr) {
        std::fprintf(stderr, "bl-convert: the engine refuses %s -> %s Hz, %s channels\n", argv[1], argv[2], argv[3]);
        return 1;
    }
    // The sample type must agree with the wide flag given to create.
    const int rc = wide ? convert<int32_t>(e, in_rate, out_rate, channels) : convert<int16_t>(e, in_rate, out_rate, channels);
    zu::bl::destroy(e);
    return rc;
}
