// The README's engine table is the one the library gives today.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine_table.h"

namespace {

constexpr const char *kBegin = "<!-- engine-table:begin (zu-engine-table writes this block) -->\n";
constexpr const char *kEnd = "<!-- engine-table:end -->";

TEST(Readme, EngineTableMatchesTheLibrary)
{
    std::ifstream f(ZU_README_PATH);
    ASSERT_TRUE(f) << ZU_README_PATH;
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string readme = ss.str();
    const size_t begin = readme.find(kBegin);
    ASSERT_NE(begin, std::string::npos) << "no engine table in the README";
    const size_t from = begin + std::string(kBegin).size();
    const size_t end = readme.find(kEnd, from);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(readme.substr(from, end - from), zr::engine_table_markdown())
        << "regenerate it: zu-engine-table, pasted between the markers";
}

}  // namespace
