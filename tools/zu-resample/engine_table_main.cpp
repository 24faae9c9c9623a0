// zu-engine-table: prints the README's engine table (Markdown) to standard output.
#include <cstdio>

#include "engine_table.h"

int main()
{
    const std::string md = zr::engine_table_markdown();
    return std::fwrite(md.data(), 1, md.size(), stdout) == md.size() ? 0 : 1;
}
