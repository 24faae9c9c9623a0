/*
 * Turns a request for rates, channels, quality, speed and gain into a converter, or into a message
 * saying why there is none. A request is tried first as a plain copy, then on the band-limited
 * presets, then at the exact quality, and notes record what was given up on the way. Samples enter
 * and leave as full-scale 32-bit words; in between they take the stream's own form, and the gain
 * is applied to the converted output just before it is widened again. A caller pushes input in
 * pieces of any size, then finishes once to collect what the stream still holds.
 */
#include "converter.h"

#include <algorithm>
#include <initializer_list>
#include <numeric>
#include <utility>

#include "sample_forms.h"
#include "text.h"
#include "zu_limits.h"
#include "zu_linear_src.h"
#include "zu_stream.h"

namespace zr {

namespace {

// Room offered to each drain call, in frames. finish() reads a completely filled buffer as a sign
// that more may follow.
constexpr int32_t kDrainFrames = 4096;

// Scales the samples in place; the width given to the volume routine comes from the sample type,
// 16 or 32 bits. No gain or an empty span leaves the data untouched.
template <class Sample>
void apply_gain(std::span<Sample> s, int32_t channels, std::optional<int16_t> gain)
{
    if (gain && !s.empty()) {
        RES_Volume_ProcessFrame(s.data(), static_cast<int32_t>(s.size()) / channels, 8 * sizeof(Sample), channels,
                                *gain);
    }
}

// Full-scale words in the stream's sample form and back: S16 samples, and
// S32 words to 24 bits, rounded to nearest (the stream would truncate).
template <class Sample>
void to_stream(std::span<const int32_t> in, std::vector<Sample> &out)
{
    out.resize(in.size());
    if constexpr (sizeof(Sample) == 2) {
        std::transform(in.begin(), in.end(), out.begin(), word_to_s16);
    } else {
        std::transform(in.begin(), in.end(), out.begin(), word_to_s24);
    }
}

// Appends without clearing, so output from successive calls accumulates. S32 samples are already
// full-scale words and go out as they are; S16 samples are widened first.
template <class Sample>
void append_words(std::span<const Sample> in, std::vector<int32_t> &out)
{
    for (Sample s : in) {
        if constexpr (sizeof(Sample) == 2) {
            out.push_back(s16_to_word(s));
        } else {
            out.push_back(s);
        }
    }
}

// Depends on the wording of the engine name: the stream layer reports a plain copy through that
// text, and a change to it would silently turn the flag off.
bool pass_through_name(const char *name)
{
    return std::string_view(name).find("pass-through") != std::string_view::npos;
}

// The stream layer in aligned mode, in S16 or S32 samples; the gain is the
// volume routine on its output.
template <class Sample>
class StreamConverter final : public Converter {
public:
    // Takes ownership of the stream. The request passed here is the caller's own, even when the
    // stream was created with the rate pair that stands in for a speed.
    StreamConverter(zu_stream *s, const ConverterRequest &r, Quality quality, std::string quality_note,
                    std::string precision_note)
        : stream_(s), channels_(r.channels), gain_(r.gain)
    {
        engine_ = zu_stream_engine_name(s);
        quality_ = quality;
        quality_note_ = std::move(quality_note);
        precision_note_ = std::move(precision_note);
        precision_bits_ = sizeof(Sample) == 2 ? 16 : 24;
        pass_through_ = pass_through_name(engine_.c_str());
        // At 44100 Hz and a speed of 100 per mille this gives 44100 * 1100 / 1000 = 48510 input
        // frames per second of output.
        step_rate_ = r.speed ? r.in_rate * (1000.0 + *r.speed) / 1000.0 : r.in_rate;
    }
    // Copying is deleted below because two objects holding the same stream would free it twice.
    ~StreamConverter() override { zu_stream_free(stream_); }
    StreamConverter(const StreamConverter &) = delete;
    StreamConverter &operator=(const StreamConverter &) = delete;

    bool push(std::span<const int32_t> frames, std::vector<int32_t> &out) override
    {
        to_stream(frames, in_);
        const Sample *at = in_.data();
        int32_t left = static_cast<int32_t>(frames.size() / static_cast<size_t>(channels_));
        frames_in_ += left;
        // The stream may take part of the input per call, so the loop advances by what it reports
        // as used and offers the rest again.
        while (left > 0) {
            // At least one frame of room, so that the stream can still write when the estimate for
            // the remaining input is zero.
            const int32_t capacity = std::max(zu_stream_max_output(stream_, left), 1);
            out_.resize(static_cast<size_t>(capacity) * static_cast<size_t>(channels_));
            int32_t used = 0, written = 0;
            const int32_t code = zu_stream_process(stream_, at, left, &used, out_.data(), capacity, &written);
            // A call that neither takes nor writes anything would repeat forever, so it counts as
            // a failure even though the code is OK. Progress on one side alone is enough to go on.
            if (code != ZU_STREAM_OK || (used == 0 && written == 0)) {
                error_ = code != ZU_STREAM_OK
                             ? zu_stream_strerror(code)
                             : cat("the stream took none of ", std::to_string(left),
                                   " frames and wrote none into room for ", std::to_string(capacity));
                return false;
            }
            take(written, out);
            at += static_cast<size_t>(used) * static_cast<size_t>(channels_);
            left -= used;
        }
        return true;
    }

    bool finish(std::vector<int32_t> &out) override
    {
        out_.resize(static_cast<size_t>(kDrainFrames) * static_cast<size_t>(channels_));
        // Starting at kDrainFrames forces the first call; a short fill ends the loop. With 10000
        // frames left and each call filling its room, the calls write 4096, 4096 and 1808. A
        // remainder that is an exact multiple of 4096 costs one more call, which writes nothing.
        for (int32_t written = kDrainFrames; written == kDrainFrames;) {
            if (const int32_t code = zu_stream_drain(stream_, out_.data(), kDrainFrames, &written);
                code != ZU_STREAM_OK) {
                error_ = zu_stream_strerror(code);
                return false;
            }
            take(written, out);
        }
        return true;
    }

    int64_t frames_in() const override { return frames_in_; }
    int64_t frames_out() const override { return frames_out_; }

private:
    // Handles the first `frames` frames of out_, which must already hold the stream's output. The
    // gain works in place, so it has to come before the words are copied out.
    void take(int32_t frames, std::vector<int32_t> &out)
    {
        const std::span<Sample> got(out_.data(), static_cast<size_t>(frames) * static_cast<size_t>(channels_));
        apply_gain(got, channels_, gain_);
        append_words<Sample>(got, out);
        frames_out_ += frames;
    }

    zu_stream *stream_;
    int32_t channels_;
    std::optional<int16_t> gain_;
    // Scratch buffers kept between calls to reuse their storage; their contents are overwritten
    // each time.
    std::vector<Sample> in_, out_;
    int64_t frames_in_ = 0;
    int64_t frames_out_ = 0;
};

// Equal rates: the input's own words, every bit of them, the gain applied
// at the input's width (16-bit samples as the 16-bit volume routine scales
// them, wider ones as 32-bit words).
class PassThrough final : public Converter {
public:
    // Ignores any speed in the request: make_converter() comes here just for an absent or zero
    // one, which is why the step rate is the input rate.
    explicit PassThrough(const ConverterRequest &r) : channels_(r.channels), gain_(r.gain)
    {
        engine_ = "pass-through, every input bit kept";
        quality_ = r.quality;
        precision_bits_ = r.input_bits;
        pass_through_ = true;
        step_rate_ = r.in_rate;
    }

    bool push(std::span<const int32_t> frames, std::vector<int32_t> &out) override
    {
        // The offset is taken before the insert and the span built after it, since growing the
        // vector may move its storage. The span covers the new samples alone, so earlier output is
        // not scaled a second time.
        const size_t at = out.size();
        out.insert(out.end(), frames.begin(), frames.end());
        const std::span<int32_t> got(out.data() + at, frames.size());
        // 8-bit input takes this route too. Without a gain the words stay exactly as inserted.
        if (gain_ && precision_bits_ <= 16) {
            s16_.resize(got.size());
            // The input holds 16 bits: its words' low halves are empty.
            std::transform(got.begin(), got.end(), s16_.begin(),
                           [](int32_t w) { return static_cast<int16_t>(w >> 16); });
            apply_gain(std::span<int16_t>(s16_), channels_, gain_);
            std::transform(s16_.begin(), s16_.end(), got.begin(), s16_to_word);
        } else {
            apply_gain(got, channels_, gain_);
        }
        frames_ += static_cast<int64_t>(frames.size() / static_cast<size_t>(channels_));
        return true;
    }
    // Nothing is held back between pushes, so there is nothing left to append.
    bool finish(std::vector<int32_t> &) override { return true; }
    int64_t frames_in() const override { return frames_; }
    int64_t frames_out() const override { return frames_; }

private:
    int32_t channels_;
    std::optional<int16_t> gain_;
    std::vector<int16_t> s16_;
    int64_t frames_ = 0;
};

// Returns the first problem found as a message, or an empty string for an acceptable request. The
// channel limit is passed separately from the quality, which selects the rate limit.
std::string check(const ConverterRequest &r, int32_t max_channels, Quality q)
{
    const int32_t max_rate = q == Quality::exact ? ZU_LINEAR_MAX_RATE : ZU_BANDLIMITED_MAX_RATE;
    if (r.channels < 1) {
        return "the input has no channels";
    }
    if (r.channels > max_channels) {
        return cat("the input has ", std::to_string(r.channels), " channels; at most ",
                   std::to_string(max_channels), " are supported");
    }
    for (auto [what, rate] : {std::pair{"input rate", r.in_rate}, std::pair{"output rate", r.out_rate}}) {
        if (rate <= 0) {
            return cat(what, " ", std::to_string(rate), " Hz: a rate must be above 0 Hz");
        }
        if (rate > max_rate) {
            return cat(what, " ", std::to_string(rate), " Hz: rates above ", std::to_string(max_rate),
                       " Hz are not supported (", rate_range(q), ")");
        }
    }
    // The ends are included, so the input may be consumed at 90% to 110% of its nominal rate.
    if (r.speed && (*r.speed < -100 || *r.speed > 100)) {
        return cat("speed ", std::to_string(*r.speed), " per mille: the adjustment must be from -100 to 100");
    }
    return {};
}

// Returns null on failure, with the reason in `error`. Speed is not part of the configuration: the
// caller either folds it into the rates beforehand or sets it on the finished stream.
zu_stream *create(const ConverterRequest &r, int32_t format, int32_t quality, int32_t &error)
{
    zu_stream_config config;
    zu_stream_config_init(&config);
    config.in_rate = r.in_rate;
    config.out_rate = r.out_rate;
    config.channels = r.channels;
    config.format = format;
    config.mode = ZU_STREAM_ALIGNED;
    config.quality = quality;
    return zu_stream_create(&config, &error);
}

// The band-limited engine's rate range, named with the quality that serves
// beyond it.
std::string check_bandlimited_rates(const ConverterRequest &r)
{
    // make_converter() runs this after check(), which has already rejected rates that are too
    // high, so there it is the lower limit and the ratio that matter.
    const std::string pair = cat(std::to_string(r.in_rate), " -> ", std::to_string(r.out_rate), " Hz: ");
    for (int32_t rate : {r.in_rate, r.out_rate}) {
        if (rate > 0 && (rate < ZU_BANDLIMITED_MIN_RATE || rate > ZU_BANDLIMITED_MAX_RATE)) {
            return cat(pair, rate_range(r.quality), "; ", rate_range(Quality::exact));
        }
    }
    // Widened to 64 bits so that the products below cannot overflow. Multiplying instead of
    // dividing keeps the comparison exact, and a ratio equal to the factor passes.
    const int64_t in = r.in_rate;
    const int64_t out = r.out_rate;
    if (in > 0 && out > 0 && (in > out * ZU_BANDLIMITED_MAX_FACTOR || out > in * ZU_BANDLIMITED_MAX_FACTOR)) {
        return cat(pair, "quality ", quality_name(r.quality), " serves rates at most ",
                   std::to_string(ZU_BANDLIMITED_MAX_FACTOR), " times apart; -Q exact serves 1 to ",
                   std::to_string(ZU_LINEAR_MAX_RATE), " Hz");
    }
    return {};
}

// Names the caller's rates, not the reduced pair a speed may have produced.
std::string failed(const ConverterRequest &r, int32_t error)
{
    return cat("the library could not create a converter for ", std::to_string(r.in_rate), " -> ",
               std::to_string(r.out_rate), " Hz, ", std::to_string(r.channels),
               " channels: ", zu_stream_strerror(error));
}

}  // namespace

// The switch has no default, so a compiler can warn about an unhandled enumerator; the return
// after it covers values outside the enumeration.
int32_t stream_quality(Quality q)
{
    switch (q) {
    case Quality::exact: return ZU_STREAM_QUALITY_EXACT;
    case Quality::low: return ZU_STREAM_QUALITY_LOW;
    case Quality::medium: return ZU_STREAM_QUALITY_MEDIUM;
    case Quality::high: return ZU_STREAM_QUALITY_HIGH;
    case Quality::very_high: return ZU_STREAM_QUALITY_VERY_HIGH;
    }
    return ZU_STREAM_QUALITY_EXACT;
}

std::string rate_range(Quality q)
{
    const bool exact = q == Quality::exact;
    return cat(exact ? "-Q exact" : cat("quality ", quality_name(q)), " serves ",
               std::to_string(exact ? 1 : ZU_BANDLIMITED_MIN_RATE), " to ",
               std::to_string(exact ? ZU_LINEAR_MAX_RATE : ZU_BANDLIMITED_MAX_RATE), " Hz");
}

// Keeps the ratio exact by working in integers. For 44100 -> 48000 at 50 per mille, 46305000 :
// 48000000 reduces by 15000 to 3087 : 3200; were the range to start at 4000, k would be 2 and the
// pair 6174 and 6400. Both rates must be above 0 and permille above -1000, or the division by the
// lower rate could divide by zero; make_converter() calls check() first.
std::optional<std::pair<int32_t, int32_t>> speed_rates(int32_t in_rate, int32_t out_rate, int32_t permille)
{
    int64_t in = int64_t{in_rate} * (1000 + permille);
    int64_t out = int64_t{out_rate} * 1000;
    const int64_t g = std::gcd(in, out);
    in /= g;
    out /= g;
    // The smallest multiple that lifts the lower rate into the range.
    const int64_t low = std::min(in, out);
    // Division rounded up, so the lower rate lands on or above the minimum.
    const int64_t k = std::max<int64_t>(1, (ZU_BANDLIMITED_MIN_RATE + low - 1) / low);
    in *= k;
    out *= k;
    // k is the smallest usable multiple, so if the higher rate is too high here, no larger
    // multiple fits either. Passing this test also keeps both values within 32 bits for the casts.
    if (std::max(in, out) > ZU_BANDLIMITED_MAX_RATE) {
        return std::nullopt;
    }
    return std::pair{static_cast<int32_t>(in), static_cast<int32_t>(out)};
}

// Each return leaves either a converter or an error set, not both. `fallback` stays empty unless
// the band-limited engine was asked for and is unsupported; it then becomes the quality note.
MadeConverter make_converter(const ConverterRequest &request)
{
    MadeConverter made;
    int32_t error = ZU_STREAM_OK;
    std::string fallback;
    const bool speed = request.speed && *request.speed != 0;
    // Invalid channel counts and rates fail this test on purpose and reach check(), which words
    // the error. Equal rates are not held to an upper limit here.
    if (request.in_rate == request.out_rate && !speed && request.channels >= 1 &&
        request.channels <= kBandLimitedMaxChannels && request.in_rate > 0) {
        made.converter = std::make_unique<PassThrough>(request);
        return made;
    }
    // The band-limited presets, at 24 bits.  Where this build refuses them,
    // this is the one place that falls back to the exact quality.
    if (request.quality != Quality::exact) {
        made.error = check(request, kBandLimitedMaxChannels, request.quality);
        if (made.error.empty()) {
            made.error = check_bandlimited_rates(request);
        }
        if (!made.error.empty()) {
            return made;
        }
        // --speed as the pair of the same ratio: the engine's filter follows
        // the ratio, the input consumed that much faster.
        ConverterRequest engine_request = request;
        if (speed) {
            // The original request stays unchanged, since messages and the reported step rate need
            // the nominal rates.
            const auto rates = speed_rates(request.in_rate, request.out_rate, *request.speed);
            if (!rates) {
                made.error = cat("--speed ", std::to_string(*request.speed), " at ",
                                 std::to_string(request.in_rate), " -> ", std::to_string(request.out_rate),
                                 " Hz makes a ratio the ", quality_name(request.quality),
                                 " quality cannot serve; -Q exact serves it through the linear engine (16 bits)");
                return made;
            }
            engine_request.in_rate = rates->first;
            engine_request.out_rate = rates->second;
        }
        if (zu_stream *s = create(engine_request, ZU_STREAM_S32, stream_quality(request.quality), error)) {
            made.converter = std::make_unique<StreamConverter<int32_t>>(s, request, request.quality, "", "");
            return made;
        }
        // An unsupported engine is the one failure that leads on to the exact quality; other
        // errors are reported as they are.
        if (error != ZU_STREAM_E_UNSUPPORTED) {
            made.error = failed(request, error);
            return made;
        }
        fallback = cat(quality_name(request.quality), " needs the band-limited engine, not in this build");
    }
    // Repeated for requests that fell back, because the exact quality has its own limits on rates
    // and channels.
    made.error = check(request, ZU_LINEAR_MAX_CHANNELS, Quality::exact);
    if (!made.error.empty()) {
        // A channel count that suits the band-limited engine may be too wide here; the added note
        // explains why the exact quality's limit applies at all.
        if (!fallback.empty() && request.channels > ZU_LINEAR_MAX_CHANNELS) {
            made.error += cat(" with the exact quality (", fallback, ")");
        }
        return made;
    }
    if (speed) {
        // The linear engine's own adjustment, at 16 bits, as before the stream
        // layer (whose drift trim neither reaches -100 per mille nor gives its bits).
        zu_stream *s = create(request, ZU_STREAM_S16, ZU_STREAM_QUALITY_EXACT, error);
        // If creation failed, the short circuit keeps its error code for the message. If setting
        // the speed fails, the stream must be freed here, as no converter owns it yet.
        if (s != nullptr && (error = zu_stream_set_speed(s, *request.speed)) != ZU_STREAM_OK) {
            zu_stream_free(s);
            s = nullptr;
        }
        if (s == nullptr) {
            made.error = failed(request, error);
            return made;
        }
        made.converter = std::make_unique<StreamConverter<int16_t>>(
            s, request, Quality::exact, fallback,
            request.input_bits > 16 ? "the linear engine carries 16 bits" : "");
        return made;
    }
    // Wide input through the polyphase engine's wide path where it serves
    // the pair; elsewhere the 16-bit engines, as the public calls choose.
    std::string precision_note;
    if (request.input_bits > 16) {
        // Which engine serves the pair is known once the stream exists, so a wide stream is
        // created and then asked. A failure here is not final: the 16-bit attempt below overwrites
        // the error.
        if (zu_stream *s = create(request, ZU_STREAM_S32, ZU_STREAM_QUALITY_EXACT, error)) {
            // The stream runs the linear engine's 32-bit path where the wide
            // path does not serve; the tool keeps to 16 bits there.
            if (zu_stream_engine(s) != ZU_STREAM_ENGINE_LINEAR) {
                made.converter = std::make_unique<StreamConverter<int32_t>>(s, request, Quality::exact, fallback,
                                                                            "");
                return made;
            }
            // Still owned by this function, so it is released before the 16-bit stream takes its
            // place.
            zu_stream_free(s);
        }
        precision_note = request.channels > 2
                             ? "the linear engine carries 16 bits"
                             : cat("the polyphase wide path does not serve ", std::to_string(request.in_rate),
                                   " -> ", std::to_string(request.out_rate), " Hz");
    }
    // Reached by input of up to 16 bits and by wide input without a wide path; for the latter,
    // precision_note says why bits are lost.
    zu_stream *s = create(request, ZU_STREAM_S16, ZU_STREAM_QUALITY_EXACT, error);
    if (s == nullptr) {
        made.error = failed(request, error);
        return made;
    }
    made.converter = std::make_unique<StreamConverter<int16_t>>(s, request, Quality::exact, fallback,
                                                                precision_note);
    return made;
}

}  // namespace zr
