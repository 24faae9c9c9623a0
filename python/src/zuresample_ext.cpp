// The compiled half of the zuresample package: one class over a zu_stream.
//
// Python hands it 2-D arrays (frames x channels, any strides) of the stream's
// own dtype; it gathers them into the library's interleaved samples, runs the
// stream with the GIL released and scatters the result into a new array.
// Argument checks that need no library state live in the Python layer; the
// ones here keep a wrong call from ever reaching memory it should not.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zu_stream.h"

namespace py = pybind11;

namespace {

// The dtypes the package takes and the library words each travels in.
enum class Kind { i16, i32, f32, f64 };

// float32 is the library's own float format: it converts, by its rule, with
// its vector kernels.  float64 travels as the library's 24-bit words (see
// word_from_double).
int32_t library_format(Kind k)
{
    switch (k) {
    case Kind::i16: return ZU_STREAM_S16;
    case Kind::f32: return ZU_STREAM_F32;
    default: return ZU_STREAM_S32;
    }
}

// Whether a chunk of this dtype, interleaved, is already what the library
// takes and gives (no conversion in the package).
bool native(Kind k) { return k != Kind::f64; }

size_t word_size(Kind k) { return k == Kind::i16 ? 2 : 4; }
size_t item_size(Kind k) { return k == Kind::i16 ? 2 : k == Kind::f64 ? 8 : 4; }

Kind kind_of(const py::dtype &dt)
{
    if (dt.equal(py::dtype::of<int16_t>()))
        return Kind::i16;
    if (dt.equal(py::dtype::of<int32_t>()))
        return Kind::i32;
    if (dt.equal(py::dtype::of<float>()))
        return Kind::f32;
    if (dt.equal(py::dtype::of<double>()))
        return Kind::f64;
    throw py::value_error("dtype must be int16, int32, float32 or float64, not " +
                          py::str(static_cast<py::object>(dt)).cast<std::string>());
}

py::dtype dtype_of(Kind k)
{
    switch (k) {
    case Kind::i16: return py::dtype::of<int16_t>();
    case Kind::i32: return py::dtype::of<int32_t>();
    case Kind::f32: return py::dtype::of<float>();
    default: return py::dtype::of<double>();
    }
}

// A float64 to the library's 24-bit word by the library's float rule: times
// 2^23, to nearest with ties to even, saturated, NaN to 0, left-justified in
// 32 bits.  The library takes floats only as float32, and narrowing first
// would round twice (a double just off a half step lands on it, then goes to
// even), so a double is rounded once, here; on float32 values this gives the
// library's float path's bits.
int32_t word_from_double(double x)
{
    // Adding and taking away 1.5 * 2^52 rounds to an integer, to nearest
    // with ties to even (the default mode), wherever |x * 2^23| < 2^51;
    // beyond that the clamps decide.  Branch-free, so the loops vectorise.
    constexpr double round_shift = 6755399441055744.0;
    const double r = (x * 8388608.0 + round_shift) - round_shift;
    double c = r < -8388608.0 ? -8388608.0 : r;
    c = c > 8388607.0 ? 8388607.0 : c;
    c = r == r ? c : 0.0;  // NaN
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(c)) << 8);
}

// Back: the word's 24 bits are exact in a double.
double double_from_word(int32_t w) { return static_cast<double>(w) * (1.0 / 2147483648.0); }

// A plain 2-D strided view, read or written with the GIL released.
struct View {
    char *data;
    py::ssize_t frames, channels, frame_stride, channel_stride;
};

bool is_interleaved(const View &v, size_t item)
{
    return v.channel_stride == static_cast<py::ssize_t>(item) &&
           (v.frames <= 1 || v.frame_stride == static_cast<py::ssize_t>(item) * v.channels);
}

template <class From, class To, class Conv>
void gather_as(const View &v, py::ssize_t first, py::ssize_t count, To *dst, Conv conv)
{
    if (is_interleaved(v, sizeof(From))) {
        const From *src = reinterpret_cast<const From *>(v.data + first * v.frame_stride);
        for (py::ssize_t i = 0; i < count * v.channels; ++i)
            dst[i] = conv(src[i]);
        return;
    }
    for (py::ssize_t f = 0; f < count; ++f) {
        const char *row = v.data + (first + f) * v.frame_stride;
        for (py::ssize_t c = 0; c < v.channels; ++c) {
            From x;
            std::memcpy(&x, row + c * v.channel_stride, sizeof x);
            *dst++ = conv(x);
        }
    }
}

template <class From, class To, class Conv>
void scatter_as(const To *src, const View &v, Conv conv)
{
    if (is_interleaved(v, sizeof(From))) {
        From *dst = reinterpret_cast<From *>(v.data);
        for (py::ssize_t i = 0; i < v.frames * v.channels; ++i)
            dst[i] = conv(src[i]);
        return;
    }
    for (py::ssize_t f = 0; f < v.frames; ++f) {
        char *row = v.data + f * v.frame_stride;
        for (py::ssize_t c = 0; c < v.channels; ++c) {
            const From x = conv(*src++);
            std::memcpy(row + c * v.channel_stride, &x, sizeof x);
        }
    }
}

// Frames [first, first + count) of v as the library takes them, interleaved.
void gather(Kind k, const View &v, py::ssize_t first, py::ssize_t count, void *dst)
{
    const auto same = [](auto x) { return x; };
    switch (k) {
    case Kind::i16: gather_as<int16_t>(v, first, count, static_cast<int16_t *>(dst), same); break;
    case Kind::i32: gather_as<int32_t>(v, first, count, static_cast<int32_t *>(dst), same); break;
    case Kind::f32: gather_as<float>(v, first, count, static_cast<float *>(dst), same); break;
    case Kind::f64: gather_as<double>(v, first, count, static_cast<int32_t *>(dst), word_from_double); break;
    }
}

void scatter(Kind k, const void *src, const View &v)
{
    const auto same = [](auto x) { return x; };
    switch (k) {
    case Kind::i16: scatter_as<int16_t>(static_cast<const int16_t *>(src), v, same); break;
    case Kind::i32: scatter_as<int32_t>(static_cast<const int32_t *>(src), v, same); break;
    case Kind::f32: scatter_as<float>(static_cast<const float *>(src), v, same); break;
    case Kind::f64: scatter_as<double>(static_cast<const int32_t *>(src), v, double_from_word); break;
    }
}

[[noreturn]] void raise_code(int32_t code)
{
    const char *msg = zu_stream_strerror(code);
    if (code == ZU_STREAM_E_NOMEM) {
        PyErr_SetString(PyExc_MemoryError, msg);
        throw py::error_already_set();
    }
    if (code == ZU_STREAM_E_DRAINED)
        throw std::runtime_error(msg);
    throw py::value_error(msg);
}

void check(int32_t code)
{
    if (code != ZU_STREAM_OK)
        raise_code(code);
}

int32_t rate_arg(long long rate)
{
    // The library refuses rates <= 0 itself, with its own message; only what
    // does not fit its int32 is caught here.
    if (rate > INT32_MAX || rate < INT32_MIN)
        raise_code(ZU_STREAM_E_RATE);
    return static_cast<int32_t>(rate);
}

// Frames handed to one zu_stream_process call: big enough that the call
// overhead vanishes, small enough that a gather buffer stays in cache.
constexpr py::ssize_t block_frames = 8192;
constexpr int32_t drain_frames = 4096;

class Core {
public:
    Core(long long in_rate, long long out_rate, long long channels, py::object dtype, int quality, bool latency)
        : kind_(kind_of(py::dtype::from_args(dtype)))
    {
        if (channels > INT32_MAX || channels < INT32_MIN)
            raise_code(ZU_STREAM_E_CHANNELS);
        channels_ = static_cast<int>(channels);
        zu_stream_config c;
        zu_stream_config_init(&c);
        c.in_rate = rate_arg(in_rate);
        c.out_rate = rate_arg(out_rate);
        c.channels = channels;
        c.format = library_format(kind_);
        c.mode = latency ? ZU_STREAM_LATENCY : ZU_STREAM_ALIGNED;
        c.quality = quality;
        int32_t error = ZU_STREAM_OK;
        stream_ = zu_stream_create(&c, &error);
        if (!stream_)
            raise_code(error == ZU_STREAM_OK ? ZU_STREAM_E_NOMEM : error);
    }
    ~Core() { zu_stream_free(stream_); }
    Core(const Core &) = delete;
    Core &operator=(const Core &) = delete;

    // Converts x (frames x channels of the stream's dtype, any strides) and,
    // with drain, the filter tail after it; the result is C- or
    // Fortran-ordered as asked.
    py::array run(py::array x, bool drain, bool fortran)
    {
        Busy busy(busy_);
        if (!x.dtype().equal(dtype_of(kind_)))
            throw py::value_error("chunk dtype does not match the stream's dtype");
        if (x.ndim() != 2 || x.shape(1) != channels_)
            throw py::value_error("chunk must be frames x channels with the stream's channel count");
        const View in{static_cast<char *>(const_cast<void *>(x.data())), x.shape(0), x.shape(1), x.strides(0),
                      x.strides(1)};
        py::ssize_t written = 0;
        int32_t rc;
        {
            py::gil_scoped_release nogil;
            rc = convert(in, drain, written);
        }
        check(rc);

        const std::vector<py::ssize_t> shape{written, channels_};
        const py::ssize_t item = static_cast<py::ssize_t>(item_size(kind_));
        const std::vector<py::ssize_t> strides = fortran ? std::vector<py::ssize_t>{item, item * written}
                                                         : std::vector<py::ssize_t>{item * channels_, item};
        py::array out(dtype_of(kind_), shape, strides);
        const View ov{static_cast<char *>(out.mutable_data()), written, channels_, strides[0], strides[1]};
        if (written > 0) {
            py::gil_scoped_release nogil;
            if (native(kind_) && !fortran)
                std::memcpy(ov.data, out_.data(), static_cast<size_t>(written * channels_ * item));
            else
                scatter(kind_, out_.data(), ov);
        }
        return out;
    }

    void reset()
    {
        Busy busy(busy_);
        check(zu_stream_reset(stream_));
    }

    void set_rates(long long in_rate, long long out_rate)
    {
        Busy busy(busy_);
        check(zu_stream_set_rates(stream_, rate_arg(in_rate), rate_arg(out_rate)));
    }

    void set_drift(long long ppm)
    {
        Busy busy(busy_);
        if (ppm > INT32_MAX || ppm < INT32_MIN)
            raise_code(ZU_STREAM_E_DRIFT);
        check(zu_stream_set_drift(stream_, static_cast<int32_t>(ppm)));
    }

    void set_ratio(long long in_units, long long out_units, long long ramp_frames)
    {
        Busy busy(busy_);
        if (ramp_frames > INT32_MAX || ramp_frames < INT32_MIN)
            raise_code(ZU_STREAM_E_RATE);
        check(zu_stream_set_ratio(stream_, in_units, out_units, static_cast<int32_t>(ramp_frames)));
    }

    py::tuple delay()
    {
        Busy busy(busy_);
        int64_t num = 0, den = 1;
        int32_t held = 0;
        check(zu_stream_delay(stream_, &num, &den, &held));
        return py::make_tuple(num, den, held);
    }

    std::string engine()
    {
        Busy busy(busy_);
        return zu_stream_engine_name(stream_);
    }

private:
    // Marks the stream busy for one call; a second thread meets the mark and
    // raises instead of running the stream at the same time.
    struct Busy {
        std::atomic<bool> &flag;
        explicit Busy(std::atomic<bool> &f) : flag(f)
        {
            bool expected = false;
            if (!flag.compare_exchange_strong(expected, true, std::memory_order_acquire))
                throw std::runtime_error("zuresample.Stream used from two threads at once");
        }
        ~Busy() { flag.store(false, std::memory_order_release); }
        Busy(const Busy &) = delete;
        Busy &operator=(const Busy &) = delete;
    };

    // Room for `frames` more output frames past `written`.
    void reserve_output(py::ssize_t written, py::ssize_t frames)
    {
        const size_t need = static_cast<size_t>((written + frames) * channels_) * word_size(kind_);
        if (out_.size() < need)
            out_.resize(std::max(need, out_.size() * 2));
    }

    char *output_at(py::ssize_t frame) { return out_.data() + frame * channels_ * word_size(kind_); }

    int32_t convert(const View &in, bool drain, py::ssize_t &written)
    {
        const size_t word = word_size(kind_);
        const bool direct = native(kind_) && is_interleaved(in, word);
        py::ssize_t done = 0;
        while (done < in.frames) {
            const int32_t n = static_cast<int32_t>(std::min(block_frames, in.frames - done));
            const void *src;
            if (direct) {
                src = in.data + done * in.frame_stride;
            } else {
                in_.resize(static_cast<size_t>(n * channels_) * word);
                gather(kind_, in, done, n, in_.data());
                src = in_.data();
            }
            const int32_t cap = zu_stream_max_output(stream_, n);
            reserve_output(written, cap);
            int32_t used = 0, w = 0;
            const int32_t rc = zu_stream_process(stream_, src, n, &used, output_at(written), cap, &w);
            if (rc != ZU_STREAM_OK)
                return rc;
            written += w;
            done += used;
            if (used == 0 && w == 0)
                return ZU_STREAM_E_UNSUPPORTED;  // no progress: never spin
        }
        if (drain) {
            for (;;) {
                reserve_output(written, drain_frames);
                int32_t w = 0;
                const int32_t rc = zu_stream_drain(stream_, output_at(written), drain_frames, &w);
                if (rc != ZU_STREAM_OK)
                    return rc;
                written += w;
                if (w < drain_frames)
                    break;
            }
        }
        return ZU_STREAM_OK;
    }

    zu_stream *stream_ = nullptr;
    Kind kind_;
    int channels_ = 0;
    std::atomic<bool> busy_{false};
    std::vector<char> in_, out_;
};

}  // namespace

PYBIND11_MODULE(_zuresample, m)
{
    m.doc() = "The compiled core of zuresample; use the zuresample package instead.";
    py::class_<Core>(m, "Core")
        .def(py::init<long long, long long, long long, py::object, int, bool>(), py::arg("in_rate"),
             py::arg("out_rate"), py::arg("channels"), py::arg("dtype"), py::arg("quality"), py::arg("latency"))
        .def("run", &Core::run, py::arg("x"), py::arg("drain"), py::arg("fortran"))
        .def("reset", &Core::reset)
        .def("set_rates", &Core::set_rates)
        .def("set_drift", &Core::set_drift)
        .def("set_ratio", &Core::set_ratio)
        .def("delay", &Core::delay)
        .def("engine", &Core::engine);
    m.attr("MAX_DRIFT_PPM") = ZU_STREAM_MAX_DRIFT_PPM;
}
