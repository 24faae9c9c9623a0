// The README's engine table is the one the library gives today, and its
// zu-resample usage block is --help's.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine_table.h"
#include "options.h"

namespace {

constexpr const char *kBegin = "<!-- engine-table:begin (zu-engine-table writes this block) -->\n";
constexpr const char *kEnd = "<!-- engine-table:end -->";

std::string readme_text()
{
    std::ifstream f(ZU_README_PATH);
    EXPECT_TRUE(f) << ZU_README_PATH;
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

TEST(Readme, EngineTableMatchesTheLibrary)
{
    const std::string readme = readme_text();
    const size_t begin = readme.find(kBegin);
    ASSERT_NE(begin, std::string::npos) << "no engine table in the README";
    const size_t from = begin + std::string(kBegin).size();
    const size_t end = readme.find(kEnd, from);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(readme.substr(from, end - from), zr::engine_table_markdown())
        << "regenerate it: zu-engine-table, pasted between the markers";
}

// The usage lines and the option list of --help, in order: its lines that
// start with "Usage:" or continue it, and those from the first option to the
// last (continuation lines included).
std::string usage_and_options(const std::string &help)
{
    std::vector<std::string> lines;
    std::stringstream ss(help);
    for (std::string line; std::getline(ss, line);) {
        lines.push_back(line);
    }
    std::string out;
    size_t first = lines.size(), last = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string &l = lines[i];
        if (l.starts_with("Usage: ") || l.starts_with("       zu-resample")) {
            out += l + "\n";
        }
        if (l.starts_with("  -") || l.starts_with("      --")) {
            first = std::min(first, i);
            last = i;
        }
    }
    // The last option's description may go on over the next lines.
    while (last + 1 < lines.size() && lines[last + 1].starts_with("                         ")) {
        ++last;
    }
    for (size_t i = first; i <= last && i < lines.size(); ++i) {
        out += lines[i] + "\n";
    }
    return out;
}

TEST(Readme, UsageBlockIsTheHelpText)
{
    const std::string readme = readme_text();
    const size_t section = readme.find("\n## zu-resample\n");
    ASSERT_NE(section, std::string::npos);
    const std::string open = "```sh\n";
    const size_t from = readme.find(open, section);
    ASSERT_NE(from, std::string::npos);
    const size_t to = readme.find("```", from + open.size());
    ASSERT_NE(to, std::string::npos);
    const std::string block = readme.substr(from + open.size(), to - from - open.size());
    const std::string help = usage_and_options(zr::usage_text());
    EXPECT_NE(help.find("--quality"), std::string::npos);
    EXPECT_EQ(block, help) << "paste zu-resample --help's usage and option lines into the README";
}

}  // namespace
