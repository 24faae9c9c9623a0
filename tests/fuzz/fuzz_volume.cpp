// Fuzzer of the volume routine: any frame count, channel count, bit width and
// gain on buffers of 16-bit samples or 32-bit words, null pointers included.
//
// Checked on every call: each sample becomes 2 x floor(s x gain / 65536),
// saturated to the sample's range (a 64-bit model); nothing outside the
// frames x channels samples is touched, and a count of 0 or below in either
// argument touches nothing; the routine keeps no state, so the buffer scaled
// in two pieces equals it scaled at once, and a second run gives the same bits.
#include <array>
#include <cstring>

#include "fuzz_common.h"
#include "zu_linear_src.h"

namespace {

using zf::Buffer;
using zf::Reader;

constexpr int64_t kMaxSamples = 1 << 16;
constexpr std::array<int32_t, 8> kBits = {16, 32, 24, 20, 18, 16, 0, -1};
constexpr std::array<int32_t, 12> kCounts = {0, 1, 2, 3, 10, -1, -2, INT32_MIN, INT32_MAX, 65536, 7, 1000};
constexpr std::array<int32_t, 10> kGains = {32767, -32768, 16384, 0, 1, -1, 32766, -32767, 8192, 23170};

template <typename Sample>
Sample model(Sample s, int16_t gain)
{
    const int64_t p = (int64_t{s} * gain) >> 16;  // floor: arithmetic shift of the exact product
    const int64_t r = 2 * p;
    constexpr int64_t lo = sizeof(Sample) == 2 ? INT16_MIN : INT32_MIN;
    constexpr int64_t hi = sizeof(Sample) == 2 ? INT16_MAX : INT32_MAX;
    return static_cast<Sample>(r < lo ? lo : r > hi ? hi : r);
}

template <typename Sample>
void one(int32_t frames, int32_t channels, int32_t bits, int16_t gain, uint32_t seed, uint8_t signal,
         bool null_buffer, zf::Trace &t)
{
    const int64_t n = frames > 0 && channels > 0 ? int64_t{frames} * channels : 0;
    if (n > kMaxSamples) {
        return;
    }
    const auto count = static_cast<size_t>(n);
    Buffer<Sample> buf(count);
    std::vector<Sample> orig(count);
    for (size_t i = 0; i < count; ++i) {
        orig[i] = zf::to_sample<Sample>(zf::signal_word(seed, signal, i));
        buf[i] = orig[i];
    }
    RES_Volume_ProcessFrame(null_buffer ? nullptr : buf.data(), frames, bits, channels, gain);
    for (size_t i = 0; i < count; ++i) {
        const Sample want = null_buffer ? orig[i] : model(orig[i], gain);
        ZF_CHECK(buf[i] == want, "2 floor(s gain / 65536), saturated");
    }
    t.bytes(buf.data(), count * sizeof(Sample));
    if (count == 0 || null_buffer) {
        return;
    }
    // Stateless: the same buffer scaled in two pieces of whole frames.
    Buffer<Sample> split(count);
    std::memcpy(split.data(), orig.data(), count * sizeof(Sample));
    const int32_t first = static_cast<int32_t>(seed % static_cast<uint32_t>(frames + 1));
    RES_Volume_ProcessFrame(split.data(), first, bits, channels, gain);
    RES_Volume_ProcessFrame(split.data() + static_cast<size_t>(first) * static_cast<size_t>(channels),
                            frames - first, bits, channels, gain);
    ZF_CHECK(std::memcmp(split.data(), buf.data(), count * sizeof(Sample)) == 0, "two pieces equal one call");
}

// The program is the input itself: each run reads it afresh.
void run(Reader r, zf::Trace &t)
{
    const uint32_t seed = r.u32();
    int calls = 0;
    while (!r.empty() && calls++ < 32) {
        const int32_t frames = r.pick(kCounts) % 70000;
        const int32_t channels = r.pick(kCounts);
        const int32_t bits = r.pick(kBits);
        const uint8_t g = r.u8();
        const int16_t gain = g < 128 ? static_cast<int16_t>(kGains[g % kGains.size()])
                                     : static_cast<int16_t>(r.u16());
        const uint8_t signal = r.u8();
        const bool null_buffer = (r.u8() & 0xF0) == 0xF0;
        if (bits == 16) {
            one<int16_t>(frames, channels, bits, gain, seed + static_cast<uint32_t>(calls), signal, null_buffer,
                         t);
        } else {
            one<int32_t>(frames, channels, bits, gain, seed + static_cast<uint32_t>(calls), signal, null_buffer,
                         t);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return zf::drive(
        data, size, [](Reader &r) { return r; },
        [](const Reader &r, zf::Trace &t) {
            run(r, t);
            return 0;
        },
        [](const Reader &, int) {});
}
