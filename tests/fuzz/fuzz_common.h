// Shared pieces of the fuzzers: a byte reader that never runs out (it yields
// zeros past the end), exact-size buffers whose overruns AddressSanitizer
// sees and whose unused part must stay untouched, seekable test signals, the
// trace that two runs of one sequence compare, and the check that aborts.
//
// Every fuzzer runs on zf::drive: it decodes its input once into a plain
// program (create arguments and a list of calls) and runs that program
// several times: twice as given, where both traces must be equal bit for
// bit, and once more with the accepted blocks of each stretch of stream cut
// at other places, where the engine promises that this changes nothing.
#ifndef ZU_FUZZ_COMMON_H
#define ZU_FUZZ_COMMON_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "host_alloc.h"
#include "linear_rates.h"
#include "zu_handle_kind.h"
#include "zu_limits.h"
#include "zu_rate_pairs.h"

namespace zf {

[[noreturn]] inline void fail(const char *file, int line, const char *cond, const char *what)
{
    std::fprintf(stderr, "%s:%d: property violated: %s (%s)\n", file, line, what, cond);
    std::fflush(stderr);
    std::abort();
}

#define ZF_CHECK(cond, what)                             \
    do {                                                 \
        if (!(cond)) {                                   \
            ::zf::fail(__FILE__, __LINE__, #cond, what); \
        }                                                \
    } while (0)

class Reader {
public:
    Reader(const uint8_t *data, size_t size) : p_(data), n_(size) {}

    bool empty() const { return n_ == 0; }
    uint8_t u8()
    {
        if (n_ == 0) {
            return 0;
        }
        --n_;
        return *p_++;
    }
    uint16_t u16() { return static_cast<uint16_t>(u8() | (u8() << 8)); }
    uint32_t u32() { return uint32_t{u16()} | (uint32_t{u16()} << 16); }
    int32_t s32() { return static_cast<int32_t>(u32()); }

    // A value from the table, or now and then any 32-bit value.
    int32_t pick(std::span<const int32_t> table)
    {
        const uint8_t b = u8();
        if (b == 0xFF) {
            return s32();
        }
        return table[b % table.size()];
    }

private:
    const uint8_t *p_;
    size_t n_;
};

// splitmix64: random access to a signal by sample index.
inline uint64_t mix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Sample `i` of a test signal as a 32-bit word: full-scale noise, the two
// extremes, a slow full-scale square (it overshoots after filtering), or
// quiet noise.  16-bit streams take the top half.
inline int32_t signal_word(uint32_t seed, uint8_t kind, uint64_t i)
{
    const uint64_t r = mix((uint64_t{seed} << 32) ^ i);
    switch (kind % 5) {
    case 0: return static_cast<int32_t>(r);
    case 1: return (r & 1) != 0 ? INT32_MAX : INT32_MIN;
    case 2: return ((i / 37) & 1) != 0 ? INT32_MAX : INT32_MIN;
    case 3: return static_cast<int32_t>(r) >> 20;
    default: return (r & 7) == 0 ? ((r & 8) != 0 ? INT32_MAX : INT32_MIN) : static_cast<int32_t>(r);
    }
}

template <typename Sample>
Sample to_sample(int32_t word)
{
    if constexpr (sizeof(Sample) == 2) {
        return static_cast<Sample>(word >> 16);
    } else {
        return word;
    }
}

// Fills a pattern that no output is expected to leave in every position.
template <typename Sample>
constexpr Sample kUnwritten = static_cast<Sample>(0x5AA55AA5);

// An exact-size heap block of `count` samples: AddressSanitizer reports any
// access past it.  Filled with kUnwritten so that a call's writes beyond the
// frames it reports show up too.
template <typename Sample>
class Buffer {
public:
    explicit Buffer(size_t count) : n_(count)
    {
        p_ = static_cast<Sample *>(std::malloc(count * sizeof(Sample)));
        if (p_ == nullptr && count != 0) {
            std::abort();
        }
        for (size_t i = 0; i < n_; ++i) {
            p_[i] = kUnwritten<Sample>;
        }
    }
    ~Buffer() { std::free(p_); }
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;

    Sample *data() { return p_; }
    size_t size() const { return n_; }
    Sample &operator[](size_t i) { return p_[i]; }

    // True if nothing from sample `from` on was written.
    bool untouched_from(size_t from) const
    {
        for (size_t i = from; i < n_; ++i) {
            if (p_[i] != kUnwritten<Sample>) {
                return false;
            }
        }
        return true;
    }

private:
    Sample *p_ = nullptr;
    size_t n_;
};

// Everything a run observes, in order: results and output samples.
class Trace {
public:
    void value(int64_t v) { put(&v, sizeof v); }
    void bytes(const void *p, size_t n) { put(p, n); }
    const std::vector<uint8_t> &data() const { return d_; }
    bool operator==(const Trace &o) const { return d_ == o.d_; }

private:
    void put(const void *p, size_t n)
    {
        const auto *b = static_cast<const uint8_t *>(p);
        d_.insert(d_.end(), b, b + n);
    }
    std::vector<uint8_t> d_;
};

// Block sizes for re-cutting a stretch of `total` frames: a mix of empty
// blocks, single frames, small and largest blocks, all multiples of `unit`
// and at most `most` (a multiple of unit).
inline std::vector<int32_t> recut(uint64_t seed, int64_t total, int32_t unit, int32_t most, bool zeros)
{
    std::vector<int32_t> blocks;
    int64_t done = 0;
    uint64_t s = seed;
    while (done < total) {
        s = mix(s);
        int32_t n = 0;
        switch (s & 7) {
        case 0: n = zeros ? 0 : unit; break;
        case 1: n = unit; break;
        case 2: n = most; break;
        case 3: n = unit * static_cast<int32_t>((s >> 8) % 8 + 1); break;
        default: n = unit * static_cast<int32_t>((s >> 8) % (static_cast<uint64_t>(most / unit)) + 1); break;
        }
        if (done + n > total) {
            n = static_cast<int32_t>(total - done);
        }
        blocks.push_back(n);
        done += n;
    }
    return blocks;
}

// The allocation plan of a create call: each of its first few requests
// fails if its bit is set.
inline void plan_failures(uint8_t mask)
{
    zt::alloc_reset();
    for (int k = 0; k < 6; ++k) {
        if ((mask >> k) & 1) {
            zt::alloc_fail_at(k);
        }
    }
}

// Live blocks and allocator misuse around one fuzz input.
class LeakGuard {
public:
    LeakGuard() : live_(zt::alloc_live()), errors_(zt::alloc_errors()) {}
    ~LeakGuard()
    {
        zt::alloc_reset();
        ZF_CHECK(zt::alloc_live() == live_, "every block released");
        ZF_CHECK(zt::alloc_errors() == errors_, "frees match allocations");
    }
    LeakGuard(const LeakGuard &) = delete;
    LeakGuard &operator=(const LeakGuard &) = delete;

private:
    int live_;
    int errors_;
};

// The 13 standard rates followed by `extra` (unusual and bad rates): a table
// for Reader::pick.
template <size_t N>
constexpr std::array<int32_t, ZU_STANDARD_RATE_COUNT + N> standard_rates_and(const std::array<int32_t, N> &extra)
{
    std::array<int32_t, ZU_STANDARD_RATE_COUNT + N> all{};
    for (size_t i = 0; i < ZU_STANDARD_RATE_COUNT; ++i) {
        all[i] = zu::kStandardRates[i];
    }
    for (size_t i = 0; i < N; ++i) {
        all[ZU_STANDARD_RATE_COUNT + i] = extra[i];
    }
    return all;
}

// What the linear create takes (also the polyphase create's outer limits).
inline bool linear_params_ok(int32_t in, int32_t out, int32_t channels)
{
    return zu::linear_rate_ok(in) && zu::linear_rate_ok(out) && channels >= 1 &&
           channels <= ZU_LINEAR_MAX_CHANNELS;
}

// The accepted 16-bit stream of a run and its output, for the re-cut check.
struct Recorded {
    std::vector<int16_t> stream, output;
};

// run() for a fuzzer whose Runner records the accepted stream and its output.
template <typename Runner, typename Program>
Recorded record(const Program &p, Trace &t)
{
    Recorded rec;
    Runner(p, t).run(rec.stream, rec.output);
    return rec;
}

// The skeleton of every fuzzer: decode(reader) gives the program, run(program,
// trace) executes it and returns what the re-cut check needs, recut(program,
// record) feeds that stream again in other blocks.  The program runs twice
// and both traces must agree bit for bit; nothing may leak.
template <typename Decode, typename Run, typename Recut>
int drive(const uint8_t *data, size_t size, Decode decode, Run run, Recut recut)
{
    LeakGuard leaks;
    Reader r(data, size);
    const auto program = decode(r);
    Trace first, second;
    const auto record = run(program, first);
    run(program, second);
    ZF_CHECK(first == second, "the same sequence gives the same bits");
    recut(program, record);
    return 0;
}

}  // namespace zf

#endif  // ZU_FUZZ_COMMON_H
