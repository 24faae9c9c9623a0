/*
 * zuresample.hpp: header-only C++20 converters over the C calls.
 *
 *   zu::Resampler            the public calls: 16-bit mono or stereo between the
 *                            13 supported rates, the library choosing the engine;
 *   zu::LinearResampler<S>   the linear engine: any rates of 1..1952257 Hz, 1 to 10
 *                            channels, int16_t or int32_t samples, speed adjustment.
 *
 * Both are move-only owners of one converter.  Nothing throws: a refused
 * create leaves an empty object (false in a boolean test), and process()
 * returns a Converted result that says what it wrote or why it wrote nothing.
 * process() checks the output span against the engine's own bound before it
 * calls the engine, so a span of max_output_frames(frames) frames is always
 * enough and a smaller one is refused rather than overrun.
 *
 *     zu::Resampler rs(44100, 48000, 2);
 *     std::vector<int16_t> out(rs.max_output_frames(2048) * 2);
 *     if (auto r = rs.process(block, out)) use(r.output);   // r.output: the frames written
 */
#ifndef ZURESAMPLE_HPP
#define ZURESAMPLE_HPP

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>

#include "zu_limits.h"
#include "zu_linear_src.h"
#include "zu_resample_v2.h"
#include "zu_resampler.h"
#include "zu_resampler2x.h"

namespace zu {

// Why a process() call converted nothing.
enum class Status {
    ok,
    no_converter,      // empty or moved-from object
    ragged_input,      // the input is not a whole number of frames
    block_refused,     // a frame count the engine does not take (see max_block_frames, even_blocks)
    output_too_small,  // the output span is below max_output_frames for this block
    engine_error,      // the engine answered with an error code, kept in `code`
};

template <class Sample>
struct Converted {
    std::span<Sample> output;  // the interleaved frames written, a prefix of the output span
    size_t frames = 0;         // output frames written
    Status status = Status::ok;
    int32_t code = 0;  // the engine's result for engine_error

    explicit operator bool() const noexcept { return status == Status::ok; }
};

namespace detail {

template <class Sample>
constexpr Converted<Sample> refused(Status s, int32_t code = 0) noexcept
{
    Converted<Sample> r;
    r.status = s;
    r.code = code;
    return r;
}

template <class Sample>
constexpr Converted<Sample> written(std::span<Sample> out, size_t frames, size_t channels) noexcept
{
    Converted<Sample> r;
    r.output = out.first(frames * channels);
    r.frames = frames;
    return r;
}

inline constexpr size_t kFrameLimit = ZU_MAX_BLOCK_FRAMES;  // integer-ratio and polyphase blocks
inline constexpr size_t kLinearFrameLimit = INT32_MAX;      // the frame count is a signed 32-bit argument

}  // namespace detail

// A converter made by ZU_Resampler_Create.
class Resampler {
public:
    Resampler() noexcept = default;
    // Empty when the library refuses the rates or the channel count, or has no memory.
    Resampler(int32_t in_rate, int32_t out_rate, int32_t channels) noexcept
        : state_(ZU_Resampler_Create(in_rate, out_rate, channels)), channels_(state_ != nullptr ? channels : 0)
    {
    }
    ~Resampler() { ZU_Resampler_Free(state_); }

    Resampler(const Resampler &) = delete;
    Resampler &operator=(const Resampler &) = delete;
    Resampler(Resampler &&other) noexcept
        : state_(std::exchange(other.state_, nullptr)), channels_(std::exchange(other.channels_, 0))
    {
    }
    Resampler &operator=(Resampler &&other) noexcept
    {
        if (this != &other) {
            ZU_Resampler_Free(state_);
            state_ = std::exchange(other.state_, nullptr);
            channels_ = std::exchange(other.channels_, 0);
        }
        return *this;
    }

    explicit operator bool() const noexcept { return state_ != nullptr; }
    int32_t channels() const noexcept { return channels_; }

    // Frames one call takes at most: ZU_MAX_BLOCK_FRAMES (2048), or any count
    // on a linear engine.
    size_t max_block_frames() const noexcept
    {
        if (state_ == nullptr) {
            return 0;
        }
        return linear() ? detail::kLinearFrameLimit : detail::kFrameLimit;
    }

    // Whether odd frame counts are refused: only by the polyphase engine.
    // The integer-ratio engine takes any count (its downsampling carries the
    // decimation phase from block to block) and the linear engine too.
    bool even_blocks() const noexcept { return state_ != nullptr && !int_ratio() && !linear(); }

    // Output frames that one call with `frames` input frames writes at most;
    // 0 for a count the engine refuses.
    size_t max_output_frames(size_t frames) const noexcept
    {
        if (!block_ok(frames)) {
            return 0;
        }
        if (int_ratio()) {
            const int32_t n = RES_Resampler2X_GetMaxOutputNum(state_, static_cast<int32_t>(frames));
            return n > 0 ? static_cast<size_t>(n) : 0;
        }
        if (linear()) {
            return RES_LinearSRC_GetMaxOutputNum(state_->pstLinear, static_cast<uint32_t>(frames));
        }
        const int32_t n = RES_NEW_ResamplerGetMaxOutputNum(state_, static_cast<int32_t>(frames));
        return n > 0 ? static_cast<size_t>(n) : 0;
    }

    // Converts one block of interleaved samples; blocks of any sizes the
    // engine takes form one continuous stream.
    Converted<int16_t> process(std::span<const int16_t> input, std::span<int16_t> output) noexcept
    {
        if (state_ == nullptr) {
            return detail::refused<int16_t>(Status::no_converter);
        }
        const size_t ch = static_cast<size_t>(channels_);
        if (input.size() % ch != 0) {
            return detail::refused<int16_t>(Status::ragged_input);
        }
        const size_t frames = input.size() / ch;
        if (!block_ok(frames)) {
            return detail::refused<int16_t>(Status::block_refused);
        }
        if (output.size() / ch < max_output_frames(frames)) {
            return detail::refused<int16_t>(Status::output_too_small);
        }
        if (frames == 0) {
            return detail::written(output, 0, ch);
        }
        const int32_t n = ZU_Resampler_Process(state_, input.data(), static_cast<int32_t>(frames), output.data());
        if (n < 0) {
            return detail::refused<int16_t>(Status::engine_error, n);
        }
        return detail::written(output, static_cast<size_t>(n), ch);
    }

    // The C handle, still owned by this object.
    RES_ResamplerState *native() const noexcept { return state_; }

private:
    // The engine that owns the handle, tested as the library does: bIntRatio
    // first, then bLinear (zuresample.hpp cannot use the library's internal
    // helpers).
    bool int_ratio() const noexcept { return state_->bIntRatio == 1; }
    bool linear() const noexcept { return !int_ratio() && state_->bLinear != 0; }
    bool block_ok(size_t frames) const noexcept
    {
        return state_ != nullptr && frames <= max_block_frames() && !(even_blocks() && frames % 2 != 0);
    }

    RES_ResamplerState *state_ = nullptr;
    int32_t channels_ = 0;
};

// A converter of the linear engine, for int16_t samples or int32_t words.
template <class Sample>
class LinearResampler {
    static_assert(std::is_same_v<Sample, int16_t> || std::is_same_v<Sample, int32_t>,
                  "the linear engine takes int16_t samples or int32_t words");
    static constexpr int32_t kBitWidth = std::is_same_v<Sample, int16_t> ? 16 : 32;

public:
    LinearResampler() noexcept = default;
    // Empty for rates outside 1..1952257 Hz, channel counts outside 1..10, or no memory.
    LinearResampler(int32_t in_rate, int32_t out_rate, int32_t channels) noexcept
    {
        RES_LinearSRC_Create(&state_, in_rate, out_rate, kBitWidth, channels);
    }
    ~LinearResampler() { RES_LinearSRC_Destroy(state_); }

    LinearResampler(const LinearResampler &) = delete;
    LinearResampler &operator=(const LinearResampler &) = delete;
    LinearResampler(LinearResampler &&other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
    LinearResampler &operator=(LinearResampler &&other) noexcept
    {
        if (this != &other) {
            RES_LinearSRC_Destroy(state_);
            state_ = std::exchange(other.state_, nullptr);
        }
        return *this;
    }

    explicit operator bool() const noexcept { return state_ != nullptr; }
    int32_t channels() const noexcept { return state_ != nullptr ? state_->s32Channels : 0; }

    // Consumes the input `permille` / 1000 faster (negative: slower), -100..100.
    // False when refused; the previous adjustment then stays.
    bool set_speed(int32_t permille) noexcept
    {
        if (state_ == nullptr || permille < -100 || permille > 100) {
            return false;
        }
        RES_LinearSRC_SetSpeedAdjust(state_, permille);
        return state_->s32SpeedAdjust == permille;
    }
    int32_t speed() const noexcept { return state_ != nullptr ? state_->s32SpeedAdjust : 0; }

    // Output frames that one call with `frames` input frames writes at most,
    // with the current speed adjustment.
    size_t max_output_frames(size_t frames) const noexcept
    {
        if (state_ == nullptr || frames > detail::kLinearFrameLimit) {
            return 0;
        }
        return RES_LinearSRC_GetMaxOutputNum(state_, static_cast<uint32_t>(frames));
    }

    Converted<Sample> process(std::span<const Sample> input, std::span<Sample> output) noexcept
    {
        if (state_ == nullptr) {
            return detail::refused<Sample>(Status::no_converter);
        }
        const size_t ch = static_cast<size_t>(state_->s32Channels);
        if (input.size() % ch != 0) {
            return detail::refused<Sample>(Status::ragged_input);
        }
        const size_t frames = input.size() / ch;
        if (frames > detail::kLinearFrameLimit) {
            return detail::refused<Sample>(Status::block_refused);
        }
        if (output.size() / ch < max_output_frames(frames)) {
            return detail::refused<Sample>(Status::output_too_small);
        }
        if (frames == 0) {
            return detail::written(output, 0, ch);
        }
        const int32_t n = RES_LinearSRC_ProcessFrame(state_, input.data(), output.data(),
                                                     static_cast<int32_t>(frames));
        return detail::written(output, static_cast<size_t>(n), ch);
    }

    RES_LinearSRC_State *native() const noexcept { return state_; }

private:
    RES_LinearSRC_State *state_ = nullptr;
};

}  // namespace zu

/*
 * zu::Stream: the stream layer (zu_stream.h) as a move-only owner.  Any input
 * and output span sizes; the sample type must match the format (int16_t for
 * ZU_STREAM_S16, int32_t for _S32, float for _F32), else the call reports
 * ZU_STREAM_E_FORMAT.  Every call returns the layer's code; nothing throws.
 *
 *     zu::Stream st(44100, 48000, 2, ZU_STREAM_S16, ZU_STREAM_ALIGNED);
 *     auto r = st.process<int16_t>(block, out);   // r.frames_in, r.frames_out, r.error
 *     while (st.drain<int16_t>(out).frames_out == out.size() / 2) { ... }
 */
#include "zu_stream.h"

namespace zu {

// What a stream call did: its code and the frames it took and wrote.
struct StreamResult {
    int32_t error = ZU_STREAM_OK;  // ZU_STREAM_OK or a ZU_STREAM_E_* code
    size_t frames_in = 0;
    size_t frames_out = 0;

    explicit operator bool() const noexcept { return error == ZU_STREAM_OK; }
    const char *message() const noexcept { return zu_stream_strerror(error); }
};

// The delay of the engine running, in output frames, and the input held.
struct StreamDelay {
    int64_t num = 0;
    int64_t den = 1;
    int32_t held_frames = 0;

    double frames() const noexcept { return static_cast<double>(num) / static_cast<double>(den); }
};

class Stream {
public:
    Stream() noexcept = default;
    explicit Stream(const zu_stream_config &config) noexcept
        : channels_(config.channels), format_(config.format), stream_(zu_stream_create(&config, &error_))
    {
    }
    Stream(int32_t in_rate, int32_t out_rate, int32_t channels, int32_t format = ZU_STREAM_S16,
           int32_t mode = ZU_STREAM_LATENCY, int32_t quality = ZU_STREAM_QUALITY_EXACT) noexcept
        : Stream(config(in_rate, out_rate, channels, format, mode, quality))
    {
    }
    ~Stream() { zu_stream_free(stream_); }
    Stream(Stream &&o) noexcept
        : error_(o.error_), channels_(o.channels_), format_(o.format_), stream_(std::exchange(o.stream_, nullptr))
    {
    }
    Stream &operator=(Stream &&o) noexcept
    {
        if (this != &o) {
            zu_stream_free(stream_);
            stream_ = std::exchange(o.stream_, nullptr);
            error_ = o.error_;
            channels_ = o.channels_;
            format_ = o.format_;
        }
        return *this;
    }
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;

    explicit operator bool() const noexcept { return stream_ != nullptr; }
    // Why create refused (ZU_STREAM_OK for a stream).
    int32_t error() const noexcept { return stream_ != nullptr ? ZU_STREAM_OK : error_; }
    int32_t channels() const noexcept { return channels_; }

    template <class Sample>
    StreamResult process(std::span<const Sample> input, std::span<Sample> output) noexcept
    {
        StreamResult r;
        r.error = check<Sample>(input.size(), output.size());
        if (r.error == ZU_STREAM_OK) {
            int32_t used = 0;
            int32_t written = 0;
            r.error = zu_stream_process(stream_, input.empty() ? nullptr : input.data(), frames(input.size()),
                                        &used, output.empty() ? nullptr : output.data(), frames(output.size()),
                                        &written);
            r.frames_in = static_cast<size_t>(used);
            r.frames_out = static_cast<size_t>(written);
        }
        return r;
    }

    // After the last input: call until frames_out is below the span's frames.
    template <class Sample>
    StreamResult drain(std::span<Sample> output) noexcept
    {
        StreamResult r;
        r.error = check<Sample>(0, output.size());
        if (r.error == ZU_STREAM_OK) {
            int32_t written = 0;
            r.error = zu_stream_drain(stream_, output.empty() ? nullptr : output.data(), frames(output.size()),
                                      &written);
            r.frames_out = static_cast<size_t>(written);
        }
        return r;
    }

    int32_t reset() noexcept { return zu_stream_reset(stream_); }
    // A copy that goes on as this stream would (zu_stream_clone); on failure
    // an empty Stream whose error() says why.
    Stream clone() const noexcept
    {
        Stream c;
        c.channels_ = channels_;
        c.format_ = format_;
        c.stream_ = zu_stream_clone(stream_, &c.error_);
        return c;
    }
    StreamDelay delay() const noexcept
    {
        StreamDelay d;
        zu_stream_delay(stream_, &d.num, &d.den, &d.held_frames);
        return d;
    }
    size_t max_output_frames(size_t in_frames) const noexcept
    {
        const int32_t n = in_frames > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(in_frames);
        return static_cast<size_t>(zu_stream_max_output(stream_, n));
    }
    int32_t set_rates(int32_t in_rate, int32_t out_rate) noexcept
    {
        return zu_stream_set_rates(stream_, in_rate, out_rate);
    }
    int32_t set_drift(int32_t ppm) noexcept { return zu_stream_set_drift(stream_, ppm); }
    int32_t set_ratio(int64_t in_units, int64_t out_units, int32_t ramp_frames = 0) noexcept
    {
        return zu_stream_set_ratio(stream_, in_units, out_units, ramp_frames);
    }
    int32_t engine() const noexcept { return zu_stream_engine(stream_); }
    const char *engine_name() const noexcept { return zu_stream_engine_name(stream_); }
    zu_stream *native() const noexcept { return stream_; }

private:
    static zu_stream_config config(int32_t in_rate, int32_t out_rate, int32_t channels, int32_t format,
                                   int32_t mode, int32_t quality) noexcept
    {
        zu_stream_config c;
        zu_stream_config_init(&c);
        c.in_rate = in_rate;
        c.out_rate = out_rate;
        c.channels = channels;
        c.format = format;
        c.mode = mode;
        c.quality = quality;
        return c;
    }

    static size_t to_size(int32_t v) noexcept { return v > 0 ? static_cast<size_t>(v) : 1; }

    // Whole frames of a sample count, at most what a call takes.
    int32_t frames(size_t samples) const noexcept
    {
        const size_t f = samples / to_size(channels_);
        return f > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(f);
    }

    template <class Sample>
    int32_t check(size_t in_samples, size_t out_samples) const noexcept
    {
        static_assert(std::is_same_v<Sample, int16_t> || std::is_same_v<Sample, int32_t> ||
                          std::is_same_v<Sample, float>,
                      "stream samples are int16_t, int32_t or float");
        constexpr int32_t format = std::is_same_v<Sample, int16_t>   ? ZU_STREAM_S16
                                   : std::is_same_v<Sample, int32_t> ? ZU_STREAM_S32
                                                                     : ZU_STREAM_F32;
        if (stream_ == nullptr) {
            return ZU_STREAM_E_NULL;
        }
        if (format != format_) {
            return ZU_STREAM_E_FORMAT;
        }
        // A ragged span: not a whole number of frames.
        if (in_samples % to_size(channels_) != 0 || out_samples % to_size(channels_) != 0) {
            return ZU_STREAM_E_COUNT;
        }
        return ZU_STREAM_OK;
    }

    // error_ before stream_: create writes it while stream_ is initialized.
    int32_t error_ = ZU_STREAM_E_NULL;
    int32_t channels_ = 0;
    int32_t format_ = ZU_STREAM_S16;
    zu_stream *stream_ = nullptr;
};

}  // namespace zu

#endif /* ZURESAMPLE_HPP */
