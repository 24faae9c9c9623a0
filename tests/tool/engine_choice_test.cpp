// Which converter the tool takes for a stream, and the refusals.
#include <gtest/gtest.h>

#include "engine.h"
#include "engine_info.h"

namespace {

// Turns a rate pair, channel count, wide-input flag and optional speed into a request, then checks
// what the engine maker returns. The result has two outcomes: an error text with no engine, or an
// engine that is asked for its kind, table, precision and delay. Each test goes through this one
// helper, so a new request field needs setting here alone. No audio is converted and no state is
// shared, so the tests can run in any order.
zr::MadeEngine make(int32_t in, int32_t out, int32_t channels, bool wide = false,
                    std::optional<int32_t> speed = std::nullopt)
{
    zr::Request r;
    r.in_rate = in;
    r.out_rate = out;
    r.channels = channels;
    r.wide_input = wide;
    r.speed = speed;
    return zr::make_engine(r);
}

TEST(EngineChoice, RefusalsNameTheProblem)
{
    // The message is only a fragment of the expected error, so the wording around it may change
    // without breaking the test.
    struct Case {
        int32_t in, out, channels;
        std::optional<int32_t> speed;
        const char *message;
    };
    // Several rows sit just past a limit: 11 channels against 10, 1952258 Hz against 1952257, and
    // speeds of 101 and -101 against a range ending at 100. Apart from the fault under test, a row
    // uses values that other tests show to be accepted.
    const Case cases[] = {
        {48000, 44100, 11, {}, "11 channels; at most 10"},
        {48000, 44100, 64, {}, "64 channels; at most 10"},
        {48000, 44100, 0, {}, "no channels"},
        {48000, 0, 2, {}, "output rate 0 Hz"},
        {48000, -44100, 2, {}, "output rate -44100 Hz"},
        {0, 48000, 2, {}, "input rate 0 Hz"},
        {48000, 1952258, 2, {}, "above 1952257 Hz"},
        {2000000, 48000, 2, {}, "input rate 2000000 Hz"},
        {48000, 44100, 2, 101, "from -100 to 100"},
        {48000, 44100, 2, -101, "from -100 to 100"},
    };
    for (const Case &c : cases) {
        const zr::MadeEngine m = make(c.in, c.out, c.channels, false, c.speed);
        EXPECT_FALSE(m.engine);
        EXPECT_NE(m.error.find(c.message), std::string::npos) << m.error;
    }
}

TEST(EngineChoice, SixteenBitStandardRatesTakeTheLibrarysChoice)
{
    // 48000 / 8000 is exactly 6, which makes this an integer ratio; 48000 to 44100 below reduces
    // to 160:147 and gets the linear engine.
    EXPECT_EQ(make(8000, 48000, 1).engine->info().kind, zr::EngineKind::integer_ratio);
    EXPECT_EQ(make(48000, 48000, 2).engine->info().filter, "pass-through");
    EXPECT_EQ(make(44100, 48000, 2).engine->info().table, "RES_res_11_12_mid_filttab");
    EXPECT_EQ(make(48000, 44100, 2).engine->info().kind, zr::EngineKind::linear);
    EXPECT_EQ(make(44100, 48000, 2).engine->precision_bits(), 16);
}

TEST(EngineChoice, WideInputTakesThePolyphaseWidePathWhereItServes)
{
    // 8000 -> 48000 is an integer-ratio pair for 16-bit samples; the wide
    // path has a table for it.
    const zr::MadeEngine up6 = make(8000, 48000, 2, true);
    EXPECT_EQ(up6.engine->precision_bits(), 24);
    EXPECT_EQ(up6.engine->info().kind, zr::EngineKind::polyphase);
    EXPECT_EQ(up6.engine->info().table, "RES_res_8_48_good_filttab");
    EXPECT_TRUE(up6.engine->precision_note().empty());

    const zr::MadeEngine down = make(48000, 44100, 1, true);
    // A wide request is not refused when no wide path exists: it falls back to 16 bits, and the
    // note carries the reason.
    EXPECT_EQ(down.engine->precision_bits(), 16);
    EXPECT_EQ(down.engine->info().kind, zr::EngineKind::linear);
    EXPECT_EQ(down.engine->precision_note(), "the polyphase wide path does not serve 48000 -> 44100 Hz");

    const zr::MadeEngine equal = make(48000, 48000, 1, true);
    EXPECT_EQ(equal.engine->precision_bits(), 16);
    EXPECT_EQ(equal.engine->info().filter, "pass-through");

    const zr::MadeEngine odd_rates = make(64000, 96000, 1, true);
    // 64000 to 96000 reduces to 2:3, the same ratio as 8000 to 12000, so the wide path is served
    // by ratio and not only for common rates.
    EXPECT_EQ(odd_rates.engine->precision_bits(), 24);

    // Two different reasons lead to the same note: the first request has a speed adjustment, the
    // second has three channels.
    zr::MadeEngine linear[] = {make(44100, 48000, 2, true, 10), make(44100, 48000, 3, true)};
    for (const zr::MadeEngine &m : linear) {
        EXPECT_EQ(m.engine->precision_bits(), 16);
        EXPECT_EQ(m.engine->precision_note(), "the linear engine carries 16 bits");
    }
}

TEST(EngineChoice, SpeedAndManyChannelsGoToTheLinearEngine)
{
    const zr::MadeEngine fast = make(44100, 48000, 2, false, 50);
    EXPECT_EQ(fast.engine->info().kind, zr::EngineKind::linear);
    // Speed counts in tenths of a percent: 50 means 44100 * 1.05 = 46305, and -100 below means
    // 48000 * 0.9 = 43200.
    EXPECT_EQ(fast.engine->step_rate(), 46305);
    // A speed adjustment pending at the first block re-seeds from input frame 0.
    EXPECT_EQ(fast.engine->info().delay_in, 0.0);

    const zr::MadeEngine equal_rates_fast = make(48000, 48000, 1, false, -100);
    EXPECT_EQ(equal_rates_fast.engine->info().filter, "linear interpolation");
    EXPECT_EQ(equal_rates_fast.engine->step_rate(), 43200);

    // An explicit speed of 0 must act like no speed at all, so equal rates still pass through.
    const zr::MadeEngine none = make(48000, 48000, 1, false, 0);
    EXPECT_EQ(none.engine->info().filter, "pass-through");
    EXPECT_EQ(none.engine->info().delay_in, 0.0);

    const zr::MadeEngine six = make(48000, 44100, 6);
    EXPECT_EQ(six.engine->info().kind, zr::EngineKind::linear);
    // Without a speed adjustment the linear engine reports a delay of one input frame, unlike the
    // 0 checked above.
    EXPECT_EQ(six.engine->info().delay_in, 1.0);
    EXPECT_EQ(make(48000, 44100, 10).engine->channels(), 10);
}

TEST(EngineInfo, DelaysFollowTheKernels)
{
    struct Case {
        int32_t in, out;
        double delay;
    };
    // Up by F over 2T frames: T + 1 - 1/(2F); down by F with 2T taps: T + 1/2;
    // polyphase: T - 1/(2U).
    const Case cases[] = {
        {8000, 16000, 16 + 1 - 1.0 / 4}, {8000, 32000, 4 + 1 - 1.0 / 8}, {8000, 48000, 4 + 1 - 1.0 / 12},
        {16000, 8000, 16.5},             {32000, 8000, 15.5},            {48000, 8000, 24.5},
        {44100, 48000, 8 - 1.0 / 320},   {8000, 12000, 16 - 1.0 / 6},    {48000, 48000, 0},
        {48000, 44100, 1},
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(make(c.in, c.out, 1).engine->info().delay_in, c.delay) << c.in << " -> " << c.out;
    }
}

}  // namespace
