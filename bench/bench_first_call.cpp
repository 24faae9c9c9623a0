// The first process call of a new converter against its steady calls, for
// every engine and table: every pair of standard rates through the public
// create, mono and stereo (16 bits), and every upward polyphase pair at 24
// bits in 32-bit words.  Each case runs in a process of its own, and is
// timed three ways:
//
//   new table    the first call of the case's converter in a process that
//                has already run another table of the same engine (the
//                engine's code warm, this table never used before);
//   new object   the first call of a second converter of the same case,
//                created after the first was freed;
//   new process  the first call of the case in a fresh process: nothing of
//                the library run before, its code not yet paged in (the page
//                faults of that call are counted).
//
//   bench_first_call [--all]      the summary per engine (--all: every case)
//
// Blocks of 2048 frames of seeded noise; the steady figure is the median of
// 31 calls after the first, and each ratio the least of three processes (a
// single first call is one sample, easily lengthened by the machine).  Run it pinned to one core (taskset); on a
// shared machine the figures move by some per cent.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "poly_layout.h"
#include "random_stream.h"
#include "zu_handle_kind.h"
#include "zu_limits.h"
#include "zu_rate_pairs.h"
#include "zu_resample_v2.h"
#include "zu_resampler.h"

extern char **environ;

namespace {

constexpr int32_t kBlock = ZU_MAX_BLOCK_FRAMES;
constexpr int kSteadyCalls = 31;
constexpr int kRuns = 3;  // each figure the least of three processes

struct Case {
    int32_t in, out, channels, bits;  // bits 16: the public calls; else the polyphase create
};

RES_ResamplerState *create(const Case &c)
{
    return c.bits == 16 ? ZU_Resampler_Create(c.in, c.out, c.channels)
                        : RES_NEW_ResamplerCreate(c.in, c.out, c.channels, c.bits, 0);
}

void destroy(const Case &c, RES_ResamplerState *rs)
{
    if (c.bits == 16) {
        ZU_Resampler_Free(rs);
    } else {
        RES_NEW_ResamplerFree(rs);
    }
}

std::vector<Case> cases()
{
    std::vector<Case> all;
    // Not the pairs of equal rates, whose calls do no work.
    for (int32_t ch : {1, 2}) {
        for (int32_t in : zu::kStandardRates) {
            for (int32_t out : zu::kStandardRates) {
                if (in != out) {
                    all.push_back({in, out, ch, 16});
                }
            }
        }
    }
    for (int32_t in : zu::kStandardRates) {
        for (int32_t out : zu::kStandardRates) {
            const Case c{in, out, 2, 24};
            RES_ResamplerState *rs = in < out ? create(c) : nullptr;
            if (rs != nullptr && zu::is_polyphase(*rs)) {
                all.push_back(c);
            }
            if (rs != nullptr) {
                destroy(c, rs);
            }
        }
    }
    return all;
}

const char *engine_of(const RES_ResamplerState &rs)
{
    return zu::is_polyphase(rs) ? "polyphase" : rs.bLinear != 0 ? "linear" : "integer-ratio";
}

// The engine of a case and, for the polyphase engine, its tables and the
// taps that choose its loop.
struct Table {
    std::string engine;
    const void *coefs = nullptr;
    const void *steps = nullptr;
    int32_t taps = 0;
    int32_t loop = -1;  // the group loop's instance: steps and split, -1 for none
};

Table table_of(const Case &c)
{
    RES_ResamplerState *rs = create(c);
    if (rs == nullptr) {
        return {};
    }
    Table t{engine_of(*rs)};
    if (zu::is_polyphase(*rs)) {
        const zu::PolyLayout *lay = zu::poly_layout_of(rs->ps16CoefTab, rs->pu32PhaseTab, rs->s32Taps);
        const int32_t loop = lay == nullptr ? -1 : lay->m_steps * 2 + (lay->split1 * 2 == lay->m_steps ? 1 : 0);
        t = {t.engine, rs->ps16CoefTab, rs->pu32PhaseTab, rs->s32Taps, loop};
    }
    destroy(c, rs);
    return t;
}

long minor_faults()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

int64_t now_ns()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

struct Timing {
    int64_t first = 0, steady = 0;
    long faults = 0;
};

// A converter of the case: its first call, then the median of its steady calls.
Timing time_converter(const Case &c)
{
    const size_t samples = static_cast<size_t>(kBlock) * c.channels;
    const auto in16 = zt::noise<int16_t>(samples, 16);
    const auto in32 = zt::noise<int32_t>(samples, 0);
    // ceil(frames * out / in) + 1 frames suffice for every engine.
    std::vector<int32_t> out((static_cast<size_t>(int64_t{kBlock} * c.out / c.in) + 2) * c.channels);
    RES_ResamplerState *rs = create(c);
    if (rs == nullptr) {
        std::exit(1);
    }
    const auto call = [&] {
        if (c.bits == 16) {
            return ZU_Resampler_Process(rs, in16.data(), kBlock, reinterpret_cast<int16_t *>(out.data()));
        }
        return RES_NEW_ResamplerProcessFrame(rs, in32.data(), out.data(), kBlock, c.in, c.out, 1);
    };
    Timing t;
    const long faults0 = minor_faults();
    int64_t t0 = now_ns();
    (void)call();
    t.first = now_ns() - t0;
    t.faults = minor_faults() - faults0;
    std::vector<int64_t> steady;
    for (int i = 0; i < kSteadyCalls; ++i) {
        t0 = now_ns();
        (void)call();
        steady.push_back(now_ns() - t0);
    }
    std::nth_element(steady.begin(), steady.begin() + kSteadyCalls / 2, steady.end());
    t.steady = steady[kSteadyCalls / 2];
    destroy(c, rs);
    return t;
}

// In a fresh process: the case's first converter, then a second one.
int run_fresh(const Case &c)
{
    const Timing fresh = time_converter(c);
    const Timing again = time_converter(c);
    std::printf("%lld %lld %ld %lld\n", static_cast<long long>(fresh.first), static_cast<long long>(fresh.steady),
                fresh.faults, static_cast<long long>(again.first));
    return 0;
}

// In a fresh process: a converter of another table first, then the case.
int run_after(const Case &warm, const Case &c)
{
    (void)time_converter(warm);
    const Timing t = time_converter(c);
    std::printf("%lld %lld\n", static_cast<long long>(t.first), static_cast<long long>(t.steady));
    return 0;
}

// Runs this program on `args` and returns its output, empty on failure.
std::string run_child(const std::vector<std::string> &args)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return {};
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    std::string self = "/proc/self/exe";
    std::vector<char *> argv{self.data()};
    std::vector<std::string> copy = args;
    for (std::string &a : copy) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, self.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return {};
    }
    std::string text;
    char buf[256];
    ssize_t k = 0;
    while ((k = read(fds[0], buf, sizeof buf)) > 0) {
        text.append(buf, static_cast<size_t>(k));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : std::string{};
}

struct Result {
    Case c;
    Table table;
    double first = 0, steady = 0;  // µs, in a fresh process
    double again = 0;              // first / steady, a second converter
    double after = -1;             // first / steady after another table; -1: none
    long faults = 0;
};

double ratio(double a, double b) { return b > 0 ? a / b : 0; }

}  // namespace

int main(int argc, char **argv)
{
    const std::vector<Case> all = cases();
    const auto at = [&](const char *s) { return all[static_cast<size_t>(std::atoi(s)) % all.size()]; };
    if (argc == 3 && std::strcmp(argv[1], "--fresh") == 0) {
        return run_fresh(at(argv[2]));
    }
    if (argc == 4 && std::strcmp(argv[1], "--after") == 0) {
        return run_after(at(argv[2]), at(argv[3]));
    }
    const bool every = argc == 2 && std::strcmp(argv[1], "--all") == 0;
    std::vector<Result> results;
    for (const Case &c : all) {
        results.push_back({c, table_of(c)});
    }
    for (size_t i = 0; i < results.size(); ++i) {
        Result &r = results[i];
        for (int run = 0; run < kRuns; ++run) {
            const std::string fresh = run_child({"--fresh", std::to_string(i)});
            long long first = 0, steady = 0, again = 0;
            long faults = 0;
            if (std::sscanf(fresh.c_str(), "%lld %lld %ld %lld", &first, &steady, &faults, &again) != 4) {
                std::fprintf(stderr, "case %d->%d x%d %d bits failed\n", r.c.in, r.c.out, r.c.channels, r.c.bits);
                return 1;
            }
            if (run == 0 ||
                ratio(static_cast<double>(first), static_cast<double>(steady)) < ratio(r.first, r.steady)) {
                r.first = static_cast<double>(first) / 1000.0;
                r.steady = static_cast<double>(steady) / 1000.0;
                r.faults = faults;
            }
            const double a = static_cast<double>(again) / static_cast<double>(steady);
            r.again = run == 0 || a < r.again ? a : r.again;
        }
        // Warm-up: the nearest earlier polyphase case of the same channels,
        // width, taps and group steps (the same loop) on other tables.
        for (size_t j = i; r.table.coefs != nullptr && j-- > 0;) {
            const Result &w = results[j];
            if (w.table.coefs != nullptr && w.table.taps == r.table.taps && w.table.loop == r.table.loop &&
                (w.table.coefs != r.table.coefs || w.table.steps != r.table.steps) &&
                w.c.channels == r.c.channels && w.c.bits == r.c.bits) {
                for (int run = 0; run < kRuns; ++run) {
                    const std::string after = run_child({"--after", std::to_string(j), std::to_string(i)});
                    long long a = 0, s = 0;
                    if (std::sscanf(after.c_str(), "%lld %lld", &a, &s) == 2 &&
                        (r.after < 0 || ratio(static_cast<double>(a), static_cast<double>(s)) < r.after)) {
                        r.after = ratio(static_cast<double>(a), static_cast<double>(s));
                    }
                }
                break;
            }
        }
    }
    if (every) {
        std::printf("| pair | ch | bits | engine | steady µs | new table | new object | new process (faults) |\n");
        std::printf("|---|---|---|---|---|---|---|---|\n");
        for (const Result &r : results) {
            const std::string table = r.after < 0 ? "–" : std::to_string(r.after).substr(0, 4);
            std::printf("| %d→%d | %d | %d | %s | %.1f | %s | %.2f | %.2f (%ld) |\n", r.c.in, r.c.out,
                        r.c.channels, r.c.bits, r.table.engine.c_str(), r.steady, table.c_str(), r.again,
                        ratio(r.first, r.steady), r.faults);
        }
        std::printf("\nFirst call / steady call.\n\n");
    }
    // Per engine and width: median and worst of each ratio.
    std::printf("| engine | bits | cases | new table: median, worst | new object: median, worst | "
                "new process: median, worst |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const char *engine : {"polyphase", "integer-ratio", "linear"}) {
        for (int32_t bits : {16, 24}) {
            std::vector<double> q[3];
            for (const Result &r : results) {
                if (r.table.engine != engine || r.c.bits != bits) {
                    continue;
                }
                if (r.after >= 0) {
                    q[0].push_back(r.after);
                }
                q[1].push_back(r.again);
                q[2].push_back(ratio(r.first, r.steady));
            }
            if (q[2].empty()) {
                continue;
            }
            std::printf("| %s | %d | %zu |", engine, bits, q[2].size());
            for (std::vector<double> &v : q) {
                std::sort(v.begin(), v.end());
                if (v.empty()) {
                    std::printf(" – |");
                } else {
                    std::printf(" %.2f, %.2f |", v[v.size() / 2], v.back());
                }
            }
            std::printf("\n");
        }
    }
    std::printf("\nFirst call / steady call (median of %d), blocks of %d frames.\n", kSteadyCalls, kBlock);
    return 0;
}
