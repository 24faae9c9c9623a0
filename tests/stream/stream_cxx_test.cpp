// zu::Stream over the stream layer: the same bits as the C calls, the
// errors as results, ownership moving without a double free.
#include <type_traits>
#include <vector>

#include "stream_harness.h"
#include "zuresample.hpp"

namespace {

// Checks that zu::Stream adds nothing to the samples and loses nothing of the errors: its output
// is compared byte for byte with the C path, failures are read from results, and moves and clones
// are followed by further calls to show who owns the stream. Spans hold interleaved samples while
// results count frames, so the tests multiply by the channel count when they advance. Copying must
// not compile; duplication goes through clone().
static_assert(!std::is_copy_constructible_v<zu::Stream>);
// A move that cannot throw lets standard containers relocate streams without a failure halfway.
static_assert(std::is_nothrow_move_constructible_v<zu::Stream>);

TEST(StreamCxx, GivesTheCStreamOutput)
{
    const zt::Samples in = zt::random_input(ZU_STREAM_F32, 2, 3001, 61);
    const zt::Samples want = zt::convert(zt::make_config(44100, 48000, 2, ZU_STREAM_F32, ZU_STREAM_ALIGNED), in);
    std::vector<float> fin(in.bytes.size() / 4);
    std::memcpy(fin.data(), in.bytes.data(), in.bytes.size());

    zu::Stream st(44100, 48000, 2, ZU_STREAM_F32, ZU_STREAM_ALIGNED);
    ASSERT_TRUE(st);
    EXPECT_EQ(st.engine(), ZU_STREAM_ENGINE_POLYPHASE);
    std::vector<float> got;
    std::vector<float> out(2 * 100);
    std::span<const float> rest(fin);
    while (!rest.empty()) {
        // Offers up to 333 frames but room for 100, while 333 would make about 362. The output
        // fills first, so the loop must advance by frames_in and not by what it offered.
        const zu::StreamResult r = st.process<float>(rest.first(std::min<size_t>(rest.size(), 2 * 333)), out);
        ASSERT_TRUE(r) << r.message();
        rest = rest.subspan(2 * r.frames_in);
        got.insert(got.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(2 * r.frames_out));
    }
    for (;;) {
        const zu::StreamResult r = st.drain<float>(out);
        ASSERT_TRUE(r);
        got.insert(got.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(2 * r.frames_out));
        // A full buffer may mean that more is waiting; a short one ends the drain. If the tail is
        // an exact multiple of 100 frames, one more call returns zero.
        if (r.frames_out < out.size() / 2) {
            break;
        }
    }
    // The sizes must agree before memcmp, which would otherwise read past the shorter buffer.
    ASSERT_EQ(got.size() * 4, want.bytes.size());
    EXPECT_EQ(std::memcmp(got.data(), want.bytes.data(), want.bytes.size()), 0);
    const zu::StreamDelay d = st.delay();
    EXPECT_GT(d.den, 0);
    EXPECT_GT(d.frames(), 0.0);
}

TEST(StreamCxx, ReportsErrorsAsResults)
{
    zu::Stream bad(0, 48000, 2);
    EXPECT_FALSE(bad);
    EXPECT_EQ(bad.error(), ZU_STREAM_E_RATE);
    std::vector<int16_t> out(64);
    // The constructor's rate error stays in error(), but a call on the object reports E_NULL since
    // it holds no stream.
    EXPECT_EQ(bad.process<int16_t>({}, out).error, ZU_STREAM_E_NULL);

    zu::Stream st(48000, 44100, 2);
    ASSERT_TRUE(st);
    std::vector<int32_t> words(64);
    // With no format given the stream is S16, so the int32_t call is refused by its element type.
    EXPECT_EQ(st.process<int32_t>(words, words).error, ZU_STREAM_E_FORMAT);
    // Five samples are not a whole number of stereo frames.
    std::vector<int16_t> ragged(5);
    EXPECT_EQ(st.process<int16_t>(ragged, out).error, ZU_STREAM_E_COUNT);
    EXPECT_EQ(st.set_drift(200000), ZU_STREAM_E_DRIFT);

    zu::Stream moved(std::move(st));
    EXPECT_FALSE(st);  // NOLINT(bugprone-use-after-move): the moved-from state is specified
    EXPECT_TRUE(moved);
    std::vector<int16_t> in(2 * 100, 1000);
    const zu::StreamResult r = moved.process<int16_t>(in, out);
    EXPECT_TRUE(r);
    // The output has room for 32 frames, yet all 100 input frames are taken: what does not fit is
    // kept inside the stream.
    EXPECT_EQ(r.frames_in, 100u);
    st = std::move(moved);
    EXPECT_TRUE(st);
    EXPECT_EQ(st.reset(), ZU_STREAM_OK);
    // The bound is in integers: 2048 * 441 / 480 = 1881.6, cut to 1881.
    EXPECT_GE(st.max_output_frames(2048), 2048u * 441 / 480);
}

// clone() owns its own copy: it outlives the original and gives its bits.
TEST(StreamCxx, CloneGoesOnAsTheOriginal)
{
    EXPECT_EQ(zu::Stream{}.clone().error(), ZU_STREAM_E_NULL);
    zu::Stream st(44100, 48000, 2, ZU_STREAM_S16, ZU_STREAM_LATENCY, ZU_STREAM_QUALITY_HIGH);
    ASSERT_TRUE(st);
    std::vector<int16_t> in(2 * 700);
    for (size_t i = 0; i < in.size(); ++i) {
        // The subtraction is unsigned and wraps for remainders below 10000; the cast brings it
        // back, so i = 0 gives -10000 and i = 1 gives -2081. Values stay within -10000 to 10010.
        in[i] = static_cast<int16_t>((i * 7919) % 20011 - 10000);
    }
    std::vector<int16_t> out(2 * 1000);
    // Gives the stream some history first, so that the clone has more than a fresh state to carry
    // over.
    ASSERT_TRUE(st.process<int16_t>(in, out));
    zu::Stream copy = st.clone();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy.channels(), 2);
    std::vector<int16_t> want(2 * 1000);
    const zu::StreamResult a = st.process<int16_t>(in, want);
    // Drops the original before the copy runs, so a copy that leaned on its state would show it.
    st = zu::Stream{};
    std::vector<int16_t> got(2 * 1000);
    const zu::StreamResult b = copy.process<int16_t>(in, got);
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_GT(a.frames_out, 0u);
    EXPECT_EQ(b.frames_out, a.frames_out);
    // Past frames_out the output may have served as scratch.
    got.resize(2 * b.frames_out);
    want.resize(2 * a.frames_out);
    EXPECT_EQ(got, want);
}

}  // namespace
