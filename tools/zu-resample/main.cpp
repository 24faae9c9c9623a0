// zu-resample: converts the sample rate of an audio file with zuresample.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <sndfile.h>

#include "conversion.h"
#include "engine.h"
#include "options.h"
#include "progress.h"
#include "sound_file.h"
#include "temp_output.h"
#include "text.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr size_t kReadFrames = 8192;

int fail(const std::string &message)
{
    std::fprintf(stderr, "zu-resample: %s\n", message.c_str());
    return kExitFailure;
}

std::string describe_run(const zr::Options &o, const zr::SoundReader &in, const zr::Engine &e,
                         const zr::Conversion &c, double seconds)
{
    std::string s = zr::cat(std::to_string(in.rate()), " Hz -> ", std::to_string(o.rate), " Hz, ",
                            std::to_string(in.channels()), in.channels() == 1 ? " channel, " : " channels, ",
                            zr::summary(e.info()));
    if (o.speed) {
        s += zr::cat(", speed ", *o.speed > 0 ? "+" : "", std::to_string(*o.speed), " per mille");
    }
    if (o.gain_db) {
        char gain[64];
        std::snprintf(gain, sizeof gain, ", gain %.1f dB (Q15 %d)", *o.gain_db, static_cast<int>(*o.gain_q15));
        s += gain;
    }
    s += zr::cat(", ", std::to_string(e.precision_bits()), "-bit precision");
    if (!e.precision_note().empty()) {
        s += zr::cat(" (", e.precision_note(), ")");
    }
    if (in.clipped() > 0) {
        s += zr::cat(", ", std::to_string(in.clipped()), " samples clipped");
    }
    const double audio_seconds = static_cast<double>(c.frames_in()) / in.rate();
    char tail[128];
    std::snprintf(tail, sizeof tail, ": %lld -> %lld frames, %.0fx real time",
                  static_cast<long long>(c.frames_in()), static_cast<long long>(c.frames_out()),
                  audio_seconds / (seconds > 1e-6 ? seconds : 1e-6));
    return s + tail;
}

int run(const zr::Options &o)
{
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    zr::SoundReader in;
    if (!in.open(o.input, error)) {
        return fail(error);
    }
    if (const std::string bad = zr::check_output_path(o.input, o.output); !bad.empty()) {
        return fail(bad);
    }
    zr::Request request;
    request.in_rate = in.rate();
    request.out_rate = o.rate;
    request.channels = in.channels();
    request.wide_input = in.wide();
    request.speed = o.speed;
    request.gain = o.gain_q15;
    zr::MadeEngine made = zr::make_engine(request);
    if (!made.engine) {
        return fail(zr::cat("'", o.input, "': ", made.error));
    }
    const int format = zr::choose_output_format(o.output, in.format(), in.channels(), o.rate, error);
    if (format == 0) {
        return fail(error);
    }

    zr::TempOutput temp;
    const int fd = temp.create(o.output, error);
    if (fd < 0) {
        return fail(error);
    }
    zr::SoundWriter out;
    if (!out.open(fd, o.output, format, in.channels(), o.rate, error)) {
        return fail(error);
    }

    zr::Conversion conversion(*made.engine);
    const int64_t known = in.frames() == SF_COUNT_MAX ? 0 : in.frames();
    std::vector<int32_t> frames(kReadFrames * static_cast<size_t>(in.channels()));
    std::vector<int32_t> converted;
    {
        zr::Progress progress(known, in.rate(), o.quiet);
        for (;;) {
            const int64_t got = in.read(frames, error);
            if (got < 0) {
                return fail(zr::cat("'", o.input, "': ", error));
            }
            if (got == 0) {
                break;
            }
            converted.clear();
            if (!conversion.push(std::span<const int32_t>(frames.data(), static_cast<size_t>(got) * in.channels()),
                                 converted)) {
                return fail("the engine refused a block");
            }
            if (!out.write(converted, error)) {
                return fail(error);
            }
            progress.update(conversion.frames_in());
        }
        converted.clear();
        if (!conversion.finish(converted)) {
            return fail("the engine refused a block at the end of the stream");
        }
        if (!out.write(converted, error)) {
            return fail(error);
        }
    }
    if (!out.close(error) || !temp.commit(error)) {
        return fail(error);
    }
    if (in.clipped() > 0) {
        std::fprintf(stderr, "zu-resample: warning: '%s': %lld samples beyond full scale clipped\n", o.input.c_str(),
                     static_cast<long long>(in.clipped()));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!o.quiet) {
        std::printf("zu-resample: %s\n", describe_run(o, in, *made.engine, conversion, seconds).c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    const zr::ParsedOptions parsed =
        zr::parse_options(std::span<const char *const>(argv + 1, argc > 0 ? static_cast<size_t>(argc - 1) : 0));
    const zr::Options &o = parsed.options;
    if (o.help) {
        std::fputs(zr::usage_text(), stdout);
        return 0;
    }
    if (o.version) {
        std::printf("zu-resample %s\n", ZR_VERSION);
        return 0;
    }
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "zu-resample: %s\nTry 'zu-resample --help'.\n", parsed.error.c_str());
        return kExitUsage;
    }
    return run(o);
}
