/*
 * Plans and runs a chain of decimate-by-2 stages, each with a buffer that holds a sliding window
 * of its input frames. plan_stages replaces the whole Stages, so it must come before reset_stages,
 * which fills the start with silence. After that stage_room, stage_ready and stage_run all work
 * from a stage's next, base and fill.
 */
#include "bl_stages.h"

#include <cstring>

namespace zu::bl {

namespace {

constexpr int64_t floor_div(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Frames each side of a stage's centre that its output reads.
constexpr int32_t span_of(const Stage &st) { return 2 * st.hb->m - 1; }

}  // namespace

int32_t stage_count(int64_t in, int64_t out)
{
    // 192000 to 44100 gives one stage: 192000 reaches 176400 but not 352800.
    int32_t k = 0;
    while (k < kMaxStages && in >= (out << (k + 2))) {
        ++k;
    }
    return k;
}

void plan_stages(Stages &s, int32_t preset_index, int32_t k)
{
    s = Stages{};
    s.count = k;
    const HalfBands &bands = kHalfBands[preset_index];
    // With two stages of span 3, reach goes 3, 9 and first goes -1, -2.
    int64_t reach = 0;
    for (int32_t i = 0; i < k; ++i) {
        Stage &st = s.stage[i];
        st.hb = i == k - 1 ? &bands.last : &bands.early;
        st.shift = i == 0 ? 30 - kStageExtraBits : 30;
        st.bits = 24 + kStageExtraBits;
        st.cap = 2 * span_of(st) + 1 + kStageBlock;
        // Output j stands for input frame 2^(i+1) j and reads up to `reach`
        // past it; the first that reads a frame of the stream is made.
        reach += (int64_t{1} << i) * span_of(st);
        st.first = -floor_div(reach, int64_t{2} << i);
    }
    s.reach = reach;
}

void reset_stages(Stages &s, int32_t channels)
{
    for (int32_t i = 0; i < s.count; ++i) {
        Stage &st = s.stage[i];
        st.next = st.first;
        st.base = 2 * st.first - span_of(st);
        const int64_t input_first = i == 0 ? 0 : s.stage[i - 1].first;
        // With span 3 and first -1, base is -5 and five zero frames precede frame 0.
        st.fill = static_cast<int32_t>(input_first - st.base);
        std::memset(st.buf, 0,
                    sizeof(int32_t) * static_cast<size_t>(st.cap + kStageSlack) * static_cast<size_t>(channels));
    }
}

int64_t stages_made_by(const Stages &s, int64_t taken)
{
    const Stage &last = s.stage[s.count - 1];
    // An index one past the last output, not a count: one stage with reach 3 and 10 frames taken
    // gives 4, since output 3 reads up to frame 9.
    const int64_t n = floor_div(taken - 1 - s.reach, int64_t{1} << s.count) + 1;
    return n > last.first ? n : last.first;
}

int32_t stage_room(Stage &st, int32_t channels, int32_t want)
{
    if (st.cap - st.fill < want) {
        // Drops the frames before the next output's window; the room returned can still be less
        // than want.
        const auto drop = static_cast<int32_t>(2 * st.next - span_of(st) - st.base);
        if (drop > 0) {
            std::memmove(st.buf, st.buf + static_cast<int64_t>(drop) * channels,
                         sizeof(int32_t) * static_cast<size_t>(st.fill - drop) * static_cast<size_t>(channels));
            st.fill -= drop;
            st.base += drop;
        }
    }
    return st.cap - st.fill;
}

int32_t stage_ready(const Stage &st)
{
    const int64_t last = floor_div(st.base + st.fill - 1 - span_of(st), 2);
    const int64_t n = last + 1 - st.next;
    return n > 0 ? static_cast<int32_t>(n) : 0;
}

void stage_run(Stage &st, int32_t channels, int32_t n, int32_t *dst)
{
    // x is the centre frame of the next output. n must not exceed stage_ready, or the window
    // passes the filled frames.
    const int32_t *x = st.buf + (2 * st.next - st.base) * channels;
    isa_pick(kHalfBandSets).run(x, n, channels, *st.hb, st.shift, st.bits, dst);
    st.next += n;
}

}  // namespace zu::bl
