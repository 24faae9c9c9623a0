/*
 * Builds the Markdown by creating a converter for each ordered pair of standard rates, in mono and
 * in stereo, and reading back what it is. The same pass over the pairs writes the grid cells and
 * collects a FilterRow for each distinct non-linear filter; the filter list is printed afterwards
 * from those rows. Converters are freed as soon as they are described, so a row holds copies and
 * no handle.
 */
#include "engine_table.h"

#include <cstdio>
#include <map>
#include <vector>

#include "engine_info.h"
#include "text.h"
#include "zu_limits.h"
#include "zu_resampler.h"
#include "zu_stream.h"

namespace zr {

namespace {

#define ZR_RATE(r) r,
constexpr int32_t kRates[] = {ZU_STANDARD_RATES(ZR_RATE)};
#undef ZR_RATE

// The pair's delay in input frames, as the stream layer reports it for the
// same engine: output frames of delay, times in / out.
double delay_in(int32_t in, int32_t out, int32_t channels)
{
    zu_stream_config c;
    zu_stream_config_init(&c);
    c.in_rate = in;
    c.out_rate = out;
    c.channels = channels;
    zu_stream *s = zu_stream_create(&c, nullptr);
    int64_t num = 0, den = 1;
    zu_stream_delay(s, &num, &den, nullptr);
    zu_stream_free(s);
    // num / den is the delay in output frames; multiplying by in / out turns it into input frames.
    // A delay of 2 output frames for 48000 -> 96000 is 2 * 48000 / 96000 = 1 input frame.
    return static_cast<double>(num) * in / (static_cast<double>(den) * out);
}

std::string cell(const EngineInfo &e)
{
    switch (e.kind) {
    case EngineKind::integer_ratio:
        if (e.filter == "pass-through") {
            return "=";
        }
        // The factor is the text after the last space: "up by 6" becomes ↑6 and "down by 2"
        // becomes ↓2, so the filter names in engine_info.cpp must keep that shape.
        return (e.filter.starts_with("up") ? "↑" : "↓") + e.filter.substr(e.filter.rfind(' ') + 1);
    case EngineKind::polyphase:
        // The family is cut at its colon: 16 taps with "good: cutoff 0.93, 80 dB" gives P16 good.
        return cat("P", std::to_string(e.taps), " ", e.family.substr(0, e.family.find(':')));
    case EngineKind::linear: return "L";
    }
    return "?";
}

std::string number(double v)
{
    char buf[32];
    // %.6g drops trailing zeros: 1.5 prints as 1.5 and 1.0 as 1.
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

EngineInfo info_for(int32_t in, int32_t out, int32_t channels)
{
    RES_ResamplerState *st = ZU_Resampler_Create(in, out, channels);
    if (st == nullptr) {
        EngineInfo none;
        none.filter = "refused";
        return none;
    }
    EngineInfo info = describe(*st);
    ZU_Resampler_Free(st);
    return info;
}

// One line of the filter list: a filter, its delay and the pairs it serves.
struct FilterRow {
    EngineInfo info;
    double delay = 0;
    std::vector<std::string> pairs;
};

}  // namespace

std::string engine_table_markdown()
{
    std::string md = "| in \\ out |";
    std::string rule = "|---|";
    for (int32_t r : kRates) {
        md += cat(" ", std::to_string(r), " |");
        rule += "---|";
    }
    md += cat("\n", rule, "\n");

    std::map<std::string, FilterRow> filters;  // by engine, filter and table
    // The map sorts by key, so this list keeps the order in which the filters were first met,
    // which is the order of the printed rows.
    std::vector<std::string> order;
    int linear_pairs = 0;
    bool same_for_stereo = true;
    for (int32_t in : kRates) {
        md += cat("| **", std::to_string(in), "** |");
        for (int32_t out : kRates) {
            const EngineInfo mono = info_for(in, out, 1);
            const EngineInfo stereo = info_for(in, out, 2);
            const std::string a = cell(mono), b = cell(stereo);
            md += cat(" ", a == b ? a : cat(a, " / ", b), " |");
            same_for_stereo = same_for_stereo && a == b;
            // Linear pairs get no row of their own; their count goes into the single linear line
            // after the list.
            if (mono.kind == EngineKind::linear) {
                ++linear_pairs;
                continue;
            }
            const std::string key = std::string(engine_name(mono.kind)) + mono.filter + mono.table;
            if (filters.find(key) == filters.end()) {
                order.push_back(key);
                // The first pair that meets a filter supplies the row's details and its delay;
                // later pairs with the same key add their rates alone. The delay in input frames
                // is therefore taken to be the same for the whole row.
                filters[key].info = mono;
                filters[key].delay = delay_in(in, out, 1);
            }
            if (mono.filter != "pass-through") {
                filters[key].pairs.push_back(cat(std::to_string(in), "→", std::to_string(out)));
            }
        }
        md += "\n";
    }
    md += "\n`=` pass-through and `↑F` / `↓F` up or down by F: the integer-ratio engine.  "
          "`P8 mid` / `P16 good`: the polyphase engine with 8 or 16 taps per wing and its table family.  "
          "`L`: the linear engine.";
    md += same_for_stereo ? "  Mono and stereo get the same engine for every pair.\n\n"
                          : "  Where mono and stereo differ, the cell shows mono / stereo.\n\n";

    md += "| Engine | Filter | Taps | Table | Design | Delay (input frames) | Pairs |\n";
    md += "|---|---|---|---|---|---|---|\n";
    for (const std::string &key : order) {
        const FilterRow &row = filters[key];
        const EngineInfo &e = row.info;
        std::string pairs;
        for (const std::string &p : row.pairs) {
            pairs += cat(pairs.empty() ? "" : ", ", p);
        }
        if (e.filter == "pass-through") {
            pairs = "equal rates";
        }
        md += cat("| ", engine_name(e.kind), " | ", e.filter, " | ", e.taps != 0 ? std::to_string(e.taps) : "–",
                  " | ", e.table.empty() ? "–" : cat("`", e.table, "`"), " | ", e.family.empty() ? "–" : e.family,
                  " | ", number(row.delay), " | ", pairs, " |\n");
    }
    md += cat("| linear | linear interpolation | – | – | – | 1 | the other ", std::to_string(linear_pairs),
              " pairs |\n");
    md += "\nDelays: up by F over a window of W frames, W/2 + 1 − 1/(2F); down by F with N taps, (N + 1)/2; "
          "polyphase with T taps per wing and U phases, T − 1/(2U); linear, 1 (the output runs one input "
          "interval behind), 0 when a speed adjustment is set before the first block.  Output frame j then "
          "stands for input time j × in / out − delay.\n";
    return md;
}

}  // namespace zr
