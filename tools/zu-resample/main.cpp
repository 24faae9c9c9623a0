// zu-resample: converts the sample rate of audio files with zuresample.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sndfile.h>

#include "converter.h"
#include "options.h"
#include "output_format.h"
#include "output_target.h"
#include "progress.h"
#include "requantize.h"
#include "sound_file.h"
#include "text.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// Converted, from a damaged input: what decoded is in the output.
constexpr int kExitDamaged = 3;
// Frames per read, so memory stays level however long the file is. For stereo the read buffer is
// 8192 * 2 * 4 bytes, or 64 KiB.
constexpr size_t kReadFrames = 8192;

struct Job {
    std::string input, output;
};

// What one conversion leaves behind. An empty `error` is the mark of success: report and run_many
// go by it, not by `status`, since a damaged input that was still converted has status 3, a
// summary and no error. The counts stay 0 on failure.
struct Outcome {
    int status = 0;                     // 0, kExitFailure, kExitUsage or kExitDamaged
    std::string summary;                // on success, damaged input included
    std::string error;                  // on failure
    std::vector<std::string> warnings;  // either way
    int64_t frames_in = 0, frames_out = 0;
    double audio_seconds = 0;
};

// "250x real time", "2.5x", "0.25x": never a rounded 0x.
std::string real_time(double audio_seconds, double seconds)
{
    // The floor of a microsecond keeps a run too short for the clock from dividing by zero.
    const double ratio = audio_seconds / std::max(seconds, 1e-6);
    char text[64];
    // Two significant digits below 1 keep a slow run readable: a ratio of 0.004 prints "0.004x",
    // where "%.1f" would give "0.0x". An input with no frames has the ratio 0 and does print "0x".
    std::snprintf(text, sizeof text,
                  ratio >= 100 ? "%.0fx real time"
                  : ratio >= 1 ? "%.1fx real time"
                               : "%.2gx real time",
                  ratio);
    return text;
}

// "1 file", "2 files".
std::string count(size_t n, const char *noun) { return zr::cat(std::to_string(n), " ", noun, n == 1 ? "" : "s"); }

std::string shown(const std::string &path) { return path == "-" ? "standard input" : path; }

// The clipping in a block of output at the conversion's precision: samples
// at either rail, where the engines and the gain saturate.
int64_t rails(std::span<const int32_t> words, int precision)
{
    // The highest word a `precision`-bit sample can have when it sits in the top bits of 32. At 16
    // bits this is INT32_MAX - 65535 = 0x7FFF0000, which is 32767 shifted up by 16; at 24 bits it
    // is 0x7FFFFF00. The lowest word is INT32_MIN at either width, so it needs no such step. The
    // shift is done in 64 bits to leave room for small precisions.
    const int32_t top = static_cast<int32_t>(INT32_MAX - ((int64_t{1} << (32 - precision)) - 1));
    return std::count_if(words.begin(), words.end(), [top](int32_t w) { return w >= top || w == INT32_MIN; });
}

// Builds the summary line from what the converter and requantizer report they did, not just from
// the request. Optional parts appear only when they apply, so a plain run gives a short line.
std::string describe(const zr::Options &o, const zr::SoundReader &in, const zr::Converter &c,
                     const zr::Requantizer &q, int out_format, int64_t clipped)
{
    std::string s = zr::cat(std::to_string(in.rate()), " Hz -> ", std::to_string(o.rate), " Hz, ",
                            std::to_string(in.channels()), in.channels() == 1 ? " channel, " : " channels, ",
                            c.engine());
    if (o.speed) {
        // to_string already writes the minus of a negative speed, so only a positive one needs its
        // sign added: 5 gives "+5", -5 gives "-5".
        s += zr::cat(", speed ", *o.speed > 0 ? "+" : "", std::to_string(*o.speed), " per mille");
    }
    if (o.gain_db) {
        char gain[64];
        // Reading gain_q15 here relies on option parsing, which sets gain_db and gain_q15 together
        // or not at all.
        std::snprintf(gain, sizeof gain, ", gain %.1f dB (Q15 %d)", *o.gain_db, static_cast<int>(*o.gain_q15));
        s += gain;
    }
    s += zr::cat(", quality ", zr::quality_name(c.quality()));
    if (!c.quality_note().empty()) {
        s += zr::cat(" (", c.quality_note(), ")");
    }
    s += zr::cat(", ", std::to_string(c.precision_bits()), "-bit precision");
    if (!c.precision_note().empty()) {
        s += zr::cat(" (", c.precision_note(), ")");
    }
    if (q.active()) {
        s += zr::cat(", ", q.dithered() ? "dithered" : "rounded", " to ",
                     std::to_string(zr::sample_bits(out_format)), " bits");
    }
    if (clipped > 0) {
        s += zr::cat(", ", std::to_string(clipped), " samples clipped");
    }
    return s;
}

// Takes the outcome by value, so a caller can pass its half-filled result or `{}`. Every call in
// convert comes before the frame counts are set, which is why a failed file adds nothing to the
// batch totals.
Outcome fail(Outcome o, std::string error, int status = kExitFailure)
{
    o.status = status;
    o.error = std::move(error);
    return o;
}

// `batch`: the batch line to feed, or null for a single conversion's bar.
Outcome convert(const zr::Options &o, const Job &job, zr::BatchProgress *batch)
{
    // Taken before the input is opened, so the reported speed covers opening, reading and writing
    // as well as the conversion.
    const auto start = std::chrono::steady_clock::now();
    Outcome result;
    std::string error;
    zr::SoundReader in;
    if (!in.open(job.input, o.raw, error)) {
        return fail(result, error);
    }
    const std::string name = shown(job.input);
    zr::ConverterRequest request;
    request.in_rate = in.rate();
    request.out_rate = o.rate;
    request.channels = in.channels();
    request.input_bits = zr::sample_bits(in.format());
    request.quality = o.quality;
    request.speed = o.speed;
    request.gain = o.gain_q15;
    zr::MadeConverter made = zr::make_converter(request);
    if (!made.converter) {
        return fail(result, zr::cat("'", name, "': ", made.error));
    }
    zr::Converter &conversion = *made.converter;
    // The format is settled before the target is opened, so a combination that cannot be written
    // is refused before any output exists. A choice the user must correct exits with 2, other
    // failures with 1.
    zr::OutputFormat format = zr::choose_output_format(job.output, o.type, in.format(), o.bits, o.encoding,
                                                       in.channels(), o.rate);
    if (format.format == 0) {
        return fail(result, format.error, format.usage ? kExitUsage : kExitFailure);
    }
    // SF_COUNT_MAX stands for an input of unknown length. It becomes 0 for the progress bar and
    // the truncation check, and -1 for the expected output length.
    const int64_t known = in.frames() == SF_COUNT_MAX ? 0 : in.frames();
    // The aligned length: round(n * out / step).
    const int64_t expected_out = in.frames() == SF_COUNT_MAX
                                     ? -1
                                     : std::llround(static_cast<double>(known) * o.rate / conversion.step_rate());
    const zr::SizedFormat sized = zr::sized_format(format.format, in.format(), expected_out, in.channels(),
                                                   job.output);
    if (sized.format == 0) {
        return fail(result, sized.error);
    }
    format.format = sized.format;
    // Declared before the writer, so on an early return the writer is destroyed first and the
    // target after it.
    zr::OutputTarget target;
    const int fd = target.open(job.input, job.output, error);
    if (fd < 0) {
        return fail(result, error);
    }
    zr::SoundWriter out;
    if (!out.open(fd, job.output == "-" ? "standard output" : job.output, format.format, in.channels(), o.rate,
                  in.extras(), sized.downgrade, error)) {
        return fail(result, error);
    }

    // One requantizer serves the whole stream, not one per block: its clipped() is read once,
    // after the last block, and has to cover them all.
    zr::Requantizer requantize(zr::sample_bits(format.format), conversion.precision_bits(), o.dither);
    int64_t at_rails = 0;
    // The one way out for converted samples, used for the blocks and for the tail. Rails are
    // counted before requantizing, because apply() changes the words in place and its own clipping
    // is added separately at the end. A pass-through is not counted: its full-scale samples come
    // from the input, not from this conversion.
    const auto put = [&](std::vector<int32_t> &words) {
        if (!conversion.pass_through()) {
            at_rails += rails(words, conversion.precision_bits());
        }
        requantize.apply(words);
        return out.write(words, error);
    };
    std::vector<int32_t> frames(kReadFrames * static_cast<size_t>(in.channels()));
    std::vector<int32_t> converted;
    {
        // The inner block ends the bar's life before any summary or warning is printed. In a batch
        // the bar is off, because the shared batch line shows the progress instead.
        zr::Progress progress(known, in.rate(), o.quiet || batch != nullptr);
        for (;;) {
            const int64_t got = in.read(frames);
            if (got == 0) {
                break;
            }
            // clear() keeps the capacity, so later blocks reuse the buffer instead of allocating
            // again.
            converted.clear();
            // A read can return fewer frames than the buffer holds, so the span covers just the
            // `got` frames. The rest of the buffer may still hold samples from the read before.
            if (!conversion.push(std::span<const int32_t>(frames.data(), static_cast<size_t>(got) * in.channels()),
                                 converted)) {
                return fail(result, zr::cat("'", name, "': the conversion failed: ", conversion.error()));
            }
            if (!put(converted)) {
                return fail(result, error);
            }
            progress.update(conversion.frames_in());
            if (batch != nullptr) {
                batch->add_frames(got, in.rate());
            }
        }
        converted.clear();
        // The converter can still owe frames when the input ends. They are collected after the
        // last push and take the same path through put, so they are counted and requantized like
        // the rest.
        if (!conversion.finish(converted)) {
            return fail(result, zr::cat("'", name, "': the conversion failed at the end: ", conversion.error()));
        }
        if (!put(converted)) {
            return fail(result, error);
        }
    }
    // Damage with nothing decoded is a failure, not a damaged success. The check stands before
    // close and commit, so an empty result is never committed.
    if (conversion.frames_in() == 0 && !in.damage().empty()) {
        return fail(result, zr::cat("'", name, "' is damaged (", in.damage(), "): nothing decodes"));
    }
    // The order matters: the output is committed only after the writer has closed without error,
    // since a file's header and last data may be written at the close.
    if (!out.close(error) || !target.commit(error)) {
        return fail(result, error);
    }
    // The header's own count comes first, if there is one, then the length the library reported.
    // With neither this is 0, and no truncation is claimed. A promise of 48000 frames with 30000
    // decoded gives the truncation warning and status 3.
    const int64_t promised = in.promised_frames() > 0 ? in.promised_frames() : known;
    const std::string decoded = std::to_string(conversion.frames_in());
    // Known damage takes precedence over truncation, so a file that is both gets one warning. That
    // warning names the promised length only when fewer frames than that were decoded.
    if (!in.damage().empty()) {
        result.warnings.push_back(zr::cat("'", name, "' is damaged (", in.damage(), "): ", decoded,
                                          promised > conversion.frames_in()
                                              ? zr::cat(" of ", std::to_string(promised), " frames")
                                              : std::string(" frames"),
                                          " decoded; those were converted"));
        result.status = kExitDamaged;
    } else if (promised > conversion.frames_in()) {
        result.warnings.push_back(zr::cat("'", name, "' is truncated: its header promises ",
                                          std::to_string(promised), " frames, it holds ", decoded,
                                          "; those were converted"));
        result.status = kExitDamaged;
    }
    // Three separate places can clip: float input beyond full scale, the conversion itself, and
    // the reduction to the output's width.
    const int64_t clipped = in.clipped() + at_rails + requantize.clipped();
    if (clipped > 0) {
        result.warnings.push_back(zr::cat("'", name, "': ", std::to_string(clipped), " samples clipped",
                                          in.clipped() > 0 ? zr::cat(" (", std::to_string(in.clipped()),
                                                                     " float input samples beyond full scale)")
                                                           : std::string()));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.frames_in = conversion.frames_in();
    result.frames_out = conversion.frames_out();
    result.audio_seconds = static_cast<double>(result.frames_in) / in.rate();
    std::string container = sized.note;
    // The container was chosen from the expected length, which may be unknown or wrong. With the
    // real frame count at hand, the note is corrected when the output turned out too large for the
    // small form.
    if (sized.downgrade &&
        static_cast<uint64_t>(result.frames_out) * zr::frame_bytes(format.format, in.channels()) >
            zr::small_file_limit()) {
        container = "RF64: the output passes 4 GiB";
    }
    result.summary = zr::cat(describe(o, in, conversion, requantize, format.format, clipped),
                             container.empty() ? "" : ", ", container, ": ", std::to_string(result.frames_in),
                             " -> ", std::to_string(result.frames_out), " frames, ",
                             real_time(result.audio_seconds, seconds));
    return result;
}

// Warnings and errors go to standard error even with --quiet, which silences the summary alone.
// The summary moves to standard error when the audio itself goes to standard output, where text
// would corrupt the stream.
void report(const zr::Options &o, const Outcome &r, const std::string &prefix, bool summary_to_stderr)
{
    for (const std::string &w : r.warnings) {
        std::fprintf(stderr, "zu-resample: warning: %s\n", w.c_str());
    }
    if (!r.error.empty()) {
        std::fprintf(stderr, "zu-resample: %s\n", r.error.c_str());
    } else if (!o.quiet) {
        std::fprintf(summary_to_stderr ? stderr : stdout, "zu-resample: %s%s\n", prefix.c_str(),
                     r.summary.c_str());
    }
}

// Trailing slashes are dropped first, so "dir/a.wav/" gives "a.wav". A path made of slashes alone
// gives an empty name.
std::string base_name(const std::string &path)
{
    const size_t slash = path.find_last_not_of('/');
    const std::string trimmed = slash == std::string::npos ? path : path.substr(0, slash + 1);
    const size_t at = trimmed.rfind('/');
    return at == std::string::npos ? trimmed : trimmed.substr(at + 1);
}

// Each input into DIR under its own name (its extension changed to -t's),
// on `jobs` threads; a failed file does not stop the others.
int run_many(const zr::Options &o)
{
    std::vector<Job> jobs;
    for (const std::string &input : o.inputs) {
        std::string name = base_name(input);
        if (!o.type.empty()) {
            const size_t dot = name.rfind('.');
            // Only the last extension is replaced: with -t wav, "a.b.flac" becomes "a.b.wav" and
            // "song" becomes "song.wav". A dot in first place is part of the name, so ".take"
            // becomes ".take.wav".
            name = (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + "." + o.type;
        }
        jobs.push_back({input, zr::cat(o.output_dir, "/", name)});
    }
    std::vector<Outcome> outcomes(jobs.size());
    std::set<std::string> taken;
    std::vector<bool> duplicate(jobs.size());
    for (size_t i = 0; i < jobs.size(); ++i) {
        // Found before any thread starts, so the first input named keeps the output whatever the
        // timing. With a/x.wav and b/x.wav both bound for DIR/x.wav, the second fails instead of
        // two threads writing one file.
        duplicate[i] = !taken.insert(jobs[i].output).second;
    }
    std::atomic<size_t> next{0};
    std::mutex print;
    zr::BatchProgress progress(jobs.size(), o.quiet, print);
    const auto worker = [&] {
        // fetch_add hands each index to one worker, so no two write the same outcome and the
        // vector needs no lock. A worker stops at the first index past the end.
        for (size_t i; (i = next.fetch_add(1)) < jobs.size();) {
            outcomes[i] = duplicate[i] ? fail({}, zr::cat("'", jobs[i].input, "': another input also goes to '",
                                                          jobs[i].output, "'"))
                                       : convert(o, jobs[i], &progress);
            // The conversion above runs without the lock; just the printing is serialised. The
            // progress line is cleared, the file's messages are printed and the line is drawn
            // again as one step, so the output of two files cannot mix.
            const std::lock_guard lock(print);
            progress.clear();
            report(o, outcomes[i], zr::cat(jobs[i].input, ": "), false);
            // Standard output may be buffered, so the summary is pushed out before the progress
            // line is drawn again.
            std::fflush(stdout);
            progress.file_done();
            progress.draw();
        }
    };
    const auto start = std::chrono::steady_clock::now();
    // hardware_concurrency() may return 0 when the count is unknown, hence the floor of 1.
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    // Never more threads than files: three files with -j 8 use three.
    const size_t threads_used = std::min(jobs.size(), o.jobs > 0 ? static_cast<size_t>(o.jobs) : cores);
    std::vector<std::thread> threads;
    // Starts at 1 because this thread runs worker() too. With one job no thread is created.
    for (size_t t = 1; t < threads_used; ++t) {
        threads.emplace_back(worker);
    }
    worker();
    for (std::thread &t : threads) {
        t.join();
    }
    progress.clear();
    // Wall time for the whole batch, so the speed in the total line includes the gain from running
    // files side by side.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    size_t failed = 0, damaged = 0;
    int64_t frames_in = 0, frames_out = 0;
    double audio = 0;
    for (const Outcome &r : outcomes) {
        failed += !r.error.empty() ? 1 : 0;
        damaged += r.status == kExitDamaged ? 1 : 0;
        frames_in += r.frames_in;
        frames_out += r.frames_out;
        audio += r.audio_seconds;
    }
    if (!o.quiet) {
        std::printf("zu-resample: %s, %zu converted, %zu failed, %s: %lld -> %lld frames, %s\n",
                    count(jobs.size(), "file").c_str(), jobs.size() - failed, failed,
                    count(threads_used, "job").c_str(), static_cast<long long>(frames_in),
                    static_cast<long long>(frames_out), real_time(audio, seconds).c_str());
    }
    // A failure outranks damage: one failed and one damaged file exit with 1.
    return failed > 0 ? kExitFailure : damaged > 0 ? kExitDamaged : 0;
}

int run_one(const zr::Options &o)
{
    const Job job{o.inputs[0], o.output};
    const Outcome r = convert(o, job, nullptr);
    report(o, r, "", job.output == "-");
    return r.status;
}

}  // namespace

int main(int argc, char **argv)
{
    const zr::ParsedOptions parsed = zr::parse_options(
        std::span<const char *const>(argv + 1, argc > 0 ? static_cast<size_t>(argc - 1) : 0));
    const zr::Options &o = parsed.options;
    // Tested before the parse error, so "-h --bogus" prints the help and exits with 0. In "--bogus
    // -h" parsing stops at the first argument, and the error is shown.
    if (o.help) {
        std::fputs(zr::usage_text(), stdout);
        return 0;
    }
    if (o.version) {
        std::printf("zu-resample %s\n", ZR_VERSION);
        return 0;
    }
    std::string error = parsed.error;
    // A type is checked against the known formats here, before any file is opened, so a misspelt
    // one counts as a usage error.
    if (error.empty() && !o.type.empty()) {
        error = zr::check_type_name(o.type);
    }
    if (!error.empty()) {
        std::fprintf(stderr, "zu-resample: %s\nTry 'zu-resample --help'.\n", error.c_str());
        return kExitUsage;
    }
    return o.output_dir.empty() ? run_one(o) : run_many(o);
}
