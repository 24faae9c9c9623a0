// The band-limited presets on steep falls, through the stream layer
// (latency mode): input frames per second of each preset on each row (pair,
// s16 or float, 1, 2 or 8 channels; the median of interleaved rounds), then
// the bytes one stream asks the host for at create, 1 and 32 channels.  This
// program supplies the memory services and counts them.
//
//   bench_steep [rounds] [IN:OUT[:PPM] ...]   (default 3 rounds, the pairs below;
//                                        0 rounds: the bytes only)
//
// Run it pinned to one core (taskset); on a shared machine the times move by
// some per cent.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "counting_host.h"
#include "zu_stream.h"

namespace {

struct Pair {
    int32_t in, out;
    int32_t ppm = 0;  // a drift trim set after create
};

constexpr Pair kTimed[] = {{192000, 44100}, {48000, 8000}, {1000, 7}, {10000000, 44100}};
constexpr Pair kSized[] = {{768000, 1000}, {10000000, 10000}, {192000, 44100}, {48000, 8000},
                           {1, 1024},      {3999, 1000},      {1023, 1000},    {10000000, 9766}};
constexpr int32_t kQualities[] = {ZU_STREAM_QUALITY_LOW, ZU_STREAM_QUALITY_MEDIUM, ZU_STREAM_QUALITY_HIGH,
                                  ZU_STREAM_QUALITY_VERY_HIGH};
constexpr int32_t kBlock = 4096;

zu_stream *make(const Pair &p, int32_t channels, int32_t format, int32_t quality)
{
    zu_stream_config c;
    zu_stream_config_init(&c);
    c.in_rate = p.in;
    c.out_rate = p.out;
    c.channels = channels;
    c.format = format;
    c.quality = quality;
    c.mode = ZU_STREAM_LATENCY;
    zu_stream *st = zu_stream_create(&c, nullptr);
    if (st != nullptr && p.ppm != 0 && zu_stream_set_drift(st, p.ppm) != ZU_STREAM_OK) {
        zu_stream_free(st);
        return nullptr;
    }
    return st;
}

// Seconds for `frames` input frames of noise, in blocks.
double time_run(const Pair &p, int32_t channels, int32_t format, int32_t quality, int64_t frames)
{
    zu_stream *st = make(p, channels, format, quality);
    if (st == nullptr) {
        return -1;
    }
    const size_t bytes = format == ZU_STREAM_S16 ? 2 : 4;
    std::vector<unsigned char> in(static_cast<size_t>(kBlock) * channels * bytes);
    std::mt19937 g(7);
    for (size_t i = 0; i < in.size() / bytes; ++i) {
        if (format == ZU_STREAM_S16) {
            const auto v = static_cast<int16_t>(g() >> 17);
            std::memcpy(in.data() + 2 * i, &v, 2);
        } else {
            const float v = static_cast<float>(static_cast<int32_t>(g() >> 9) - (1 << 22)) / (1 << 23);
            std::memcpy(in.data() + 4 * i, &v, 4);
        }
    }
    const int32_t room = zu_stream_max_output(st, kBlock);
    std::vector<unsigned char> out(static_cast<size_t>(room) * channels * bytes);
    const auto t0 = std::chrono::steady_clock::now();
    for (int64_t done = 0; done < frames; done += kBlock) {
        int32_t used = 0;
        int32_t wrote = 0;
        zu_stream_process(st, in.data(), kBlock, &used, out.data(), room, &wrote);
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    zu_stream_free(st);
    return s;
}

}  // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::max(0, std::atoi(argv[1])) : 3;
    std::vector<Pair> timed(std::begin(kTimed), std::end(kTimed));
    if (argc > 2) {
        timed.clear();
        for (int i = 2; i < argc; ++i) {
            Pair p{};
            if (std::sscanf(argv[i], "%d:%d:%d", &p.in, &p.out, &p.ppm) < 2) {
                std::fprintf(stderr, "bench_steep: '%s' is not IN:OUT[:PPM]\n", argv[i]);
                return 2;
            }
            timed.push_back(p);
        }
    }
    if (rounds == 0) {
        timed.clear();
    }
    std::printf("Input Mframes/s, median of %d rounds (latency mode, noise, %d-frame blocks)\n\n", rounds, kBlock);
    std::printf("| pair | format | ch | low | medium | high | very_high |\n|---|---|---:|---:|---:|---:|---:|\n");
    for (const Pair &p : timed) {
        for (const int32_t format : {ZU_STREAM_S16, ZU_STREAM_F32}) {
            for (const int32_t ch : {1, 2, 8}) {
                // About a tenth of a second of input at the slowest preset before stages.
                const int64_t frames = std::max<int64_t>(int64_t{p.in} / 8 / ch, 64 * kBlock);
                std::printf("| %d → %d%s | %s | %d |", p.in, p.out, p.ppm != 0 ? " trimmed" : "",
                            format == ZU_STREAM_S16 ? "s16" : "f32", ch);
                for (const int32_t q : kQualities) {
                    std::vector<double> t;
                    for (int r = 0; r < rounds; ++r) {
                        t.push_back(time_run(p, ch, format, q, frames));
                    }
                    std::sort(t.begin(), t.end());
                    const double s = t[t.size() / 2];
                    std::printf(s > 0 ? " %.2f |" : " - |", static_cast<double>(frames) / s / 1e6);
                    std::fflush(stdout);
                }
                std::printf("\n");
            }
        }
    }
    std::printf("\nKiB one stream asks the host for at create (s16)\n\n");
    std::printf("| pair | ch | low | medium | high | very_high |\n|---|---:|---:|---:|---:|---:|\n");
    for (const Pair &p : kSized) {
        for (const int32_t ch : {1, 32}) {
            std::printf("| %d → %d | %d |", p.in, p.out, ch);
            for (const int32_t q : kQualities) {
                const size_t before = g_bytes;
                zu_stream *st = make(p, ch, ZU_STREAM_S16, q);
                std::printf(st != nullptr ? " %.0f |" : " - |", static_cast<double>(g_bytes - before) / 1024.0);
                zu_stream_free(st);
            }
            std::printf("\n");
        }
    }
    return 0;
}
