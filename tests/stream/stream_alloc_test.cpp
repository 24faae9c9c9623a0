// Memory: every block through the host's services, only in create, the
// rate change and the drift trim; each failing allocation reported, with
// nothing left allocated and the stream going on unchanged.
#include "host_alloc.h"
#include "stream_harness.h"

namespace {

constexpr int32_t kFormats[] = {ZU_STREAM_S16, ZU_STREAM_S32, ZU_STREAM_F32};

struct Pair {
    int32_t in, out, channels;
};

// Integer-ratio, polyphase (16-bit and wide), linear owned and wrapped.
constexpr Pair kPairs[] = {
    {8000, 16000, 2}, {44100, 48000, 2}, {16000, 48000, 1}, {48000, 44100, 6}, {7000, 48000, 1},
};

TEST(StreamAlloc, NothingAfterCreateButRateChanges)
{
    for (const Pair &p : kPairs) {
        for (int32_t f : kFormats) {
            for (int32_t mode : {ZU_STREAM_LATENCY, ZU_STREAM_ALIGNED}) {
                const zu_stream_config c = zt::make_config(p.in, p.out, p.channels, f, mode);
                const zt::Samples in = zt::random_input(f, p.channels, 6000, 41);
                const int live = zt::alloc_live();
                zu_stream *st = zu_stream_create(&c, nullptr);
                ASSERT_NE(st, nullptr);
                zt::alloc_reset();
                zt::run_stream(st, in, zt::random_blocks(6000, 0, 3000, 43),
                               zt::random_blocks(100000, 1, 900, 47));
                EXPECT_EQ(zu_stream_reset(st), ZU_STREAM_OK);
                zt::run_stream(st, in, {}, {});
                int64_t num = 0;
                int64_t den = 0;
                int32_t held = 0;
                zu_stream_delay(st, &num, &den, &held);
                zu_stream_max_output(st, 1000);
                zu_stream_engine(st);
                zu_stream_engine_name(st);
                EXPECT_EQ(zt::alloc_requests(), 0) << p.in << " -> " << p.out << " " << zt::format_name(f);
                zu_stream_free(st);
                EXPECT_EQ(zt::alloc_live(), live);
            }
        }
    }
    EXPECT_EQ(zt::alloc_errors(), 0);
}

TEST(StreamAlloc, EachFailingCreateReportsNoMemoryAndLeaksNothing)
{
    for (const Pair &p : kPairs) {
        for (int32_t f : kFormats) {
            const zu_stream_config c = zt::make_config(p.in, p.out, p.channels, f, ZU_STREAM_ALIGNED);
            const int live = zt::alloc_live();
            const int requests = zt::for_each_alloc_failure([&](int k) {
                int32_t err = 1;
                zu_stream *st = zu_stream_create(&c, &err);
                if (k < 0) {
                    EXPECT_NE(st, nullptr);
                } else if (st == nullptr) {
                    EXPECT_EQ(err, ZU_STREAM_E_NOMEM) << "request " << k;
                }
                // A polyphase create whose record fails falls back to the
                // linear engine: a working stream all the same.
                zu_stream_free(st);
            });
            EXPECT_GE(requests, 4);
            EXPECT_EQ(zt::alloc_live(), live);
        }
    }
    EXPECT_EQ(zt::alloc_errors(), 0);
}

// A rate change or drift trim that cannot have its memory changes nothing:
// the stream gives what it would have given without the call.
TEST(StreamAlloc, AFailingRateChangeChangesNothing)
{
    struct Change {
        int32_t in, out, ppm;
    };
    const Change kChanges[] = {{8000, 16000, 0}, {48000, 44100, 0}, {44100, 48000, 300}, {16000, 48000, 0}};
    for (int32_t f : kFormats) {
        const zu_stream_config c = zt::make_config(44100, 48000, 2, f, ZU_STREAM_ALIGNED);
        const zt::Samples in = zt::random_input(f, 2, 5000, 53);
        const zt::Samples fresh = zt::convert(c, in);
        for (const Change &ch : kChanges) {
            const int live = zt::alloc_live();
            // Fail each request of the change in turn, until it needs no more.
            for (int k = 0;; ++k) {
                zu_stream *st = zu_stream_create(&c, nullptr);
                ASSERT_NE(st, nullptr);
                std::vector<unsigned char> buf(static_cast<size_t>(zu_stream_max_output(st, 2001)) *
                                               in.frame_bytes());
                int32_t used = 0;
                int32_t w = 0;
                zu_stream_process(st, in.bytes.data(), 2001, &used, buf.data(), zu_stream_max_output(st, 2001),
                                  &w);
                zt::Samples got{f, 2, {}};
                got.bytes.assign(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(w * in.frame_bytes()));
                zt::alloc_reset();
                zt::alloc_fail_at(k);
                const int32_t r = ch.ppm != 0 ? zu_stream_set_drift(st, ch.ppm)
                                              : zu_stream_set_rates(st, ch.in, ch.out);
                const bool failed = zt::alloc_requests() > k;
                zt::alloc_reset();
                // The polyphase create answers a refused record with the
                // linear engine: a change that succeeds all the same.
                if (failed && r != ZU_STREAM_OK) {
                    EXPECT_EQ(r, ZU_STREAM_E_NOMEM) << "request " << k;
                    const zt::Samples tail = zt::run_stream(st, in.slice(used, in.frames()), {}, {});
                    got.bytes.insert(got.bytes.end(), tail.bytes.begin(), tail.bytes.end());
                    EXPECT_TRUE(got.bytes == fresh.bytes) << "request " << k;
                } else {
                    EXPECT_EQ(r, ZU_STREAM_OK);
                    EXPECT_GT(zt::run_stream(st, in.slice(used, in.frames()), {}, {}).frames(), 0);
                }
                zu_stream_free(st);
                if (!failed) {
                    EXPECT_GE(k, 1) << "the change allocates";
                    break;
                }
            }
            EXPECT_EQ(zt::alloc_live(), live);
        }
    }
    EXPECT_EQ(zt::alloc_errors(), 0);
}

}  // namespace
