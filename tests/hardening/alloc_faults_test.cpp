// Every create path of every family with each of its allocations failing in
// turn: what it returns (null, or the linear wrapper that a polyphase create
// falls back to when its record cannot be had), which requests it made, and
// that nothing is left allocated.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine_calls.h"
#include "host_alloc.h"
#include "random_stream.h"
#include "zu_limits.h"
#include "zu_linear_src.h"
#include "zu_platform.h"
#include "zu_resample_v2.h"
#include "zu_resampler.h"
#include "zu_resampler2x.h"

namespace {

// What a create call hands back.
enum class Got { Null, IntRatio, Polyphase, Wrapper, Linear };

// Used for failure messages only. The switch has no default, so a compiler can warn when an
// enumerator is added without a name; "?" answers a value outside the enum.
const char *name(Got g)
{
    switch (g) {
    case Got::Null: return "null";
    case Got::IntRatio: return "integer-ratio object";
    case Got::Polyphase: return "polyphase object";
    case Got::Wrapper: return "linear wrapper";
    case Got::Linear: return "linear state";
    }
    return "?";
}

// Null has to be tested first because the later tests dereference the state. Polyphase has no test
// of its own: it is what remains once the integer-ratio and wrapper checks have both said no.
Got kind(const RES_ResamplerState *s)
{
    if (s == nullptr) {
        return Got::Null;
    }
    if (zu::is_int_ratio(*s)) {
        return Got::IntRatio;
    }
    return zu::is_linear_wrapper(*s) ? Got::Wrapper : Got::Polyphase;
}

// One create path: `create` makes the object, `use` runs one block through
// it (so that a fallback is shown to work), `release` frees it.
struct Path {
    std::string what;
    std::function<void *()> create;
    // Also called with null, since a failed create is classified in the same way as a successful
    // one.
    std::function<Got(void *)> kind;
    std::function<void(void *)> use;
    // Called after each run, with null too, so each family's free function must accept null.
    std::function<void(void *)> release;
    std::vector<zt::AllocKind> requests;  // of the run without failure
    Got unfailed;
    std::vector<Got> failing;  // result with request k failing
};

// The buffers are sized for stereo, and mono uses part of them. The steepest public path is 8000
// -> 48000, where 256 frames become about 1536, within the 2048 frames of room. A result of 0 is
// accepted; only a negative one fails.
void use_public(void *p)
{
    const auto in = zt::random_s16(2 * 256, 3);
    std::vector<int16_t> out(2 * 2048);
    EXPECT_GE(ZU_Resampler_Process(static_cast<RES_ResamplerState *>(p), in.data(), 256, out.data()), 0);
}

// Serves both real polyphase objects and their linear fallbacks, so the input has room for 10
// channels, the widest fallback listed. The output follows the object's own bound because ratios
// reach 1 -> 1280, where 64 frames can become some 81920.
void use_polyphase(void *p)
{
    auto *s = static_cast<RES_ResamplerState *>(p);
    constexpr int32_t frames = 64;
    const auto in = zt::random_s32(10 * frames, 4);
    const int32_t bound = RES_NEW_ResamplerGetMaxOutputNum(s, frames);
    // A failed assertion returns from this function only; the caller still releases the object.
    ASSERT_GT(bound, 0);
    std::vector<int32_t> out(10 * static_cast<size_t>(bound));
    EXPECT_GT(zt::process_own_rates(s, in.data(), out.data(), frames), 0);
}

Path public_path(int32_t in, int32_t out, int32_t ch, Got unfailed, std::vector<Got> failing)
{
    const auto M = zt::AllocKind::Malloc;
    const auto C = zt::AllocKind::Calloc;
    // The kind of the second request tells the engines apart: an integer-ratio object takes a
    // malloc then a calloc, while polyphase objects and wrappers take two mallocs.
    std::vector<zt::AllocKind> req = unfailed == Got::IntRatio ? std::vector{M, C} : std::vector{M, M};
    return {"ZU_Resampler_Create " + std::to_string(in) + " -> " + std::to_string(out) + " x" + std::to_string(ch),
            [=] { return static_cast<void *>(ZU_Resampler_Create(in, out, ch)); },
            [](void *p) { return kind(static_cast<RES_ResamplerState *>(p)); },
            use_public,
            [](void *p) { ZU_Resampler_Free(static_cast<RES_ResamplerState *>(p)); },
            req,
            unfailed,
            std::move(failing)};
}

// The rates stay at 48000 for each kernel, so the index alone varies between paths. There is no
// fallback in this family: either request failing gives null.
Path res2x_path(int32_t index, int32_t ch)
{
    return {"RES_Resampler2X_Create kernel " + std::to_string(index) + " x" + std::to_string(ch),
            [=] { return static_cast<void *>(RES_Resampler2X_Create(48000, 48000, index, ch)); },
            [](void *p) { return kind(static_cast<RES_ResamplerState *>(p)); },
            [](void *p) {
                const auto in = zt::random_s16(2 * 256, 5);
                std::vector<int16_t> out(2 * 6 * 256);
                EXPECT_GE(
                    RES_Resampler2X_Process(static_cast<RES_ResamplerState *>(p), in.data(), 256, out.data()), 0);
            },
            [](void *p) { RES_Resampler2X_Free(static_cast<RES_ResamplerState *>(p)); },
            {zt::AllocKind::Malloc, zt::AllocKind::Calloc},
            Got::IntRatio,
            {Got::Null, Got::Null}};
}

Path poly_path(const std::string &why, int32_t in, int32_t out, int32_t ch, int32_t bits, int32_t wide,
               Got unfailed)
{
    // A polyphase object: record, then buffer; without the record the stream
    // goes to the linear engine.  A wrapper: linear state, then its record.
    std::vector<Got> failing = unfailed == Got::Polyphase ? std::vector{Got::Wrapper, Got::Null}
                                                          : std::vector{Got::Null, Got::Null};
    // Polyphase objects and wrappers both list two mallocs, so here the request log cannot tell
    // them apart; the kind of the result does. The list describes the run without failure: when a
    // polyphase record fails, the linear engine makes two further requests that are not in it.
    return {"RES_NEW_ResamplerCreate " + why,
            [=] { return static_cast<void *>(RES_NEW_ResamplerCreate(in, out, ch, bits, wide)); },
            [](void *p) { return kind(static_cast<RES_ResamplerState *>(p)); },
            use_polyphase,
            [](void *p) { RES_NEW_ResamplerFree(static_cast<RES_ResamplerState *>(p)); },
            {zt::AllocKind::Malloc, zt::AllocKind::Malloc},
            unfailed,
            std::move(failing)};
}

Path linear_path(int32_t in, int32_t out, int32_t bits, int32_t ch)
{
    return {"RES_LinearSRC_Create " + std::to_string(in) + " -> " + std::to_string(out) + " x" +
                std::to_string(ch),
            [=] {
                // The create reports through a pointer argument. Starting from null lets a create
                // that stores nothing be seen as a failure.
                RES_LinearSRC_State *st = nullptr;
                RES_LinearSRC_Create(&st, in, out, bits, ch);
                return static_cast<void *>(st);
            },
            [](void *p) { return p == nullptr ? Got::Null : Got::Linear; },
            [](void *p) {
                auto *st = static_cast<RES_LinearSRC_State *>(p);
                // Room for 10 channels of 4 frames, matching the widest linear path listed.
                const auto in = zt::random_s32(10 * 4, 6);
                std::vector<int32_t> out(10 * size_t{RES_LinearSRC_GetMaxOutputNum(st, 4)});
                // Some output is required even from ZU_LINEAR_MAX_RATE down to 7, so the very
                // first frames must yield at least one.
                EXPECT_GT(RES_LinearSRC_ProcessFrame(st, in.data(), out.data(), 4), 0);
            },
            [](void *p) { RES_LinearSRC_Destroy(static_cast<RES_LinearSRC_State *>(p)); },
            {zt::AllocKind::Malloc},
            Got::Linear,
            {Got::Null}};
}

std::vector<Path> every_path()
{
    std::vector<Path> paths;
    // The public create, one pair per engine it can choose.
    paths.push_back(public_path(48000, 48000, 2, Got::IntRatio, {Got::Null, Got::Null}));
    paths.push_back(public_path(8000, 48000, 1, Got::IntRatio, {Got::Null, Got::Null}));
    paths.push_back(public_path(48000, 8000, 2, Got::IntRatio, {Got::Null, Got::Null}));
    // 44100 -> 48000 reduces to 160/147, no integer ratio. Losing the first request still gives a
    // working object through the linear engine; losing the second gives null.
    paths.push_back(public_path(44100, 48000, 2, Got::Polyphase, {Got::Wrapper, Got::Null}));
    paths.push_back(public_path(8000, 11025, 1, Got::Polyphase, {Got::Wrapper, Got::Null}));
    // Downward without an integer ratio is linear from the start, so there is nothing left to fall
    // back to and both failures give null.
    paths.push_back(public_path(48000, 44100, 2, Got::Wrapper, {Got::Null, Got::Null}));
    paths.push_back(public_path(192000, 176400, 1, Got::Wrapper, {Got::Null, Got::Null}));
    // The integer-ratio create, every kernel index and channel count.
    for (int32_t ch = 1; ch <= 2; ++ch) {
        // Indexes 0 to 8 for two channel counts make 18 paths; index 9 is among the refusals
        // tested below.
        for (int32_t index = 0; index <= 8; ++index) {
            paths.push_back(res2x_path(index, ch));
        }
    }
    // The polyphase create: both work buffers, then every reason to fall back.
    paths.push_back(poly_path("16-bit buffer", 44100, 48000, 2, 16, 0, Got::Polyphase));
    paths.push_back(poly_path("16-bit buffer mono", 8000, 12000, 1, 16, 0, Got::Polyphase));
    paths.push_back(poly_path("32-bit buffer, bWide16", 44100, 48000, 2, 16, 1, Got::Polyphase));
    paths.push_back(poly_path("32-bit buffer, 18 bits", 32000, 48000, 1, 18, 0, Got::Polyphase));
    paths.push_back(poly_path("32-bit buffer, 24 bits", 8000, 12000, 2, 24, 0, Got::Polyphase));
    paths.push_back(poly_path("fallback: equal rates", 48000, 48000, 2, 16, 0, Got::Wrapper));
    paths.push_back(poly_path("fallback: downward", 48000, 44100, 1, 24, 0, Got::Wrapper));
    paths.push_back(poly_path("fallback: 3 channels", 44100, 48000, 3, 16, 0, Got::Wrapper));
    paths.push_back(poly_path("fallback: 10 channels", 8000, 12000, 10, 24, 0, Got::Wrapper));
    paths.push_back(poly_path("fallback: bit width 32", 44100, 48000, 2, 32, 0, Got::Wrapper));
    paths.push_back(poly_path("fallback: bit width 17", 44100, 48000, 1, 17, 1, Got::Wrapper));
    // The rates share the factor 75, so 11025 -> 192000 reduces to 2560/147, which is where the
    // 2560 phases come from.
    paths.push_back(poly_path("fallback: 2560 phases", 11025, 192000, 1, 16, 0, Got::Wrapper));
    paths.push_back(poly_path("fallback: no fitting row", 8000, 96000, 2, 16, 0, Got::Wrapper));
    paths.push_back(poly_path("fallback: no row, odd rates", 1, 1280, 1, 20, 0, Got::Wrapper));
    // The linear create.
    paths.push_back(linear_path(44100, 48000, 16, 2));
    // The extreme linear case: the highest accepted rate, a tiny output rate, 32 bits and 10
    // channels.
    paths.push_back(linear_path(ZU_LINEAR_MAX_RATE, 7, 32, 10));
    return paths;
}

TEST(AllocFaults, EveryCreatePathWithEachAllocationFailing)
{
    // Both counters are compared with their values at the start, so allocations that were already
    // live do not count as leaks.
    const int live = zt::alloc_live();
    const int errors = zt::alloc_errors();
    for (const Path &path : every_path()) {
        SCOPED_TRACE(path.what);
        std::vector<zt::AllocRequest> unfailed_log;
        // The callback gets a negative number for the run without failure, otherwise the index of
        // the request that fails. The returned total is the number of requests a create makes when
        // none fails.
        const int total = zt::for_each_alloc_failure([&](int failing) {
            void *obj = path.create();
            if (failing < 0) {
                // Copied straight after the create, so nothing that use or release might request
                // gets into the list.
                unfailed_log = zt::alloc_log();
            }
            // at() throws if a create makes more requests than the path has results for, instead
            // of reading past the end.
            const Got want = failing < 0 ? path.unfailed : path.failing.at(static_cast<size_t>(failing));
            const Got got = path.kind(obj);
            EXPECT_EQ(got, want) << "request " << failing << " failing gave " << name(got) << ", not "
                                 << name(want);
            // Running a block through the survivor shows that a fallback object works, not merely
            // that it is not null.
            if (obj != nullptr) {
                path.use(obj);
            }
            path.release(obj);
            EXPECT_EQ(zt::alloc_live(), live) << "request " << failing << " failing";
        });
        // The sizes have to agree before the loop below indexes path.requests by log position.
        ASSERT_EQ(total, static_cast<int>(path.requests.size()));
        for (size_t k = 0; k < unfailed_log.size(); ++k) {
            EXPECT_EQ(unfailed_log[k].kind, path.requests[k]) << "request " << k;
            EXPECT_EQ(unfailed_log[k].module, RES_MODULE_ID);
        }
    }
    EXPECT_EQ(zt::alloc_errors(), errors);
}

// The record of a polyphase create failing sends the stream to the linear
// engine, whose own two requests can then fail as well: null, nothing left.
TEST(AllocFaults, FallbackAfterAFailedRecordCanFailInTurn)
{
    const int live = zt::alloc_live();
    const struct {
        int32_t in, out, ch, bits, wide;
    } creates[] = {
        {44100, 48000, 2, 16, 0},
        {8000, 12000, 1, 24, 0},
        {44100, 48000, 1, 16, 1},
    };
    for (const auto &c : creates) {
        // Request 0 is the polyphase record, 1 the linear state and 2 the wrapper's record.
        // Failing 0 and 1 ends the create after two requests, failing 0 and 2 after three, hence
        // second + 1.
        for (int second : {1, 2}) {
            // The reset comes before arming: it restarts the request numbering and drops the
            // failures armed for the previous round.
            zt::alloc_reset();
            zt::alloc_fail_at(0);
            zt::alloc_fail_at(second);
            RES_ResamplerState *s = RES_NEW_ResamplerCreate(c.in, c.out, c.ch, c.bits, c.wide);
            EXPECT_EQ(s, nullptr) << c.in << " -> " << c.out << ", record and request " << second;
            EXPECT_EQ(zt::alloc_requests(), second + 1);
            RES_NEW_ResamplerFree(s);
            EXPECT_EQ(zt::alloc_live(), live);
        }
        // The same through the public create, which returns what the engine gives.
        if (c.bits == 16 && c.wide == 0) {
            // Only the first row gets here, as the public create takes neither a bit width nor a
            // wide flag. The failures hit the polyphase record and then the wrapper's record, so
            // the linear state already obtained must be given back.
            zt::alloc_reset();
            zt::alloc_fail_at(0);
            zt::alloc_fail_at(2);
            EXPECT_EQ(ZU_Resampler_Create(c.in, c.out, c.ch), nullptr);
            EXPECT_EQ(zt::alloc_live(), live);
        }
    }
    // Leaves no armed failure behind for tests that run later in the same process.
    zt::alloc_reset();
}

// Refused arguments are refused before any request.
TEST(AllocFaults, RefusalsAskForNoMemory)
{
    // Several cases sit one step outside values that the paths above use successfully: rate 7999
    // beside 8000, kernel 9 beside 8, 11 channels beside 10, and one above ZU_LINEAR_MAX_RATE.
    const std::vector<std::pair<std::string, std::function<void *()>>> refused = {
        {"public: rate 7999", [] { return static_cast<void *>(ZU_Resampler_Create(7999, 48000, 1)); }},
        {"public: 3 channels", [] { return static_cast<void *>(ZU_Resampler_Create(48000, 48000, 3)); }},
        {"2X: kernel 9", [] { return static_cast<void *>(RES_Resampler2X_Create(8000, 16000, 9, 1)); }},
        {"2X: 0 channels", [] { return static_cast<void *>(RES_Resampler2X_Create(8000, 16000, 1, 0)); }},
        {"polyphase: rate 0", [] { return static_cast<void *>(RES_NEW_ResamplerCreate(0, 48000, 1, 16, 0)); }},
        {"polyphase: 11 channels",
         [] { return static_cast<void *>(RES_NEW_ResamplerCreate(44100, 48000, 11, 16, 0)); }},
        {"linear: rate ZU_LINEAR_MAX_RATE + 1",
         [] {
             RES_LinearSRC_State *st = nullptr;
             RES_LinearSRC_Create(&st, ZU_LINEAR_MAX_RATE + 1, 48000, 16, 1);
             return static_cast<void *>(st);
         }},
    };
    for (const auto &[what, create] : refused) {
        zt::alloc_reset();
        EXPECT_EQ(create(), nullptr) << what;
        // Null alone could also mean a failed allocation; a count of zero shows that the arguments
        // were rejected first.
        EXPECT_EQ(zt::alloc_requests(), 0) << what;
    }
}

}  // namespace
