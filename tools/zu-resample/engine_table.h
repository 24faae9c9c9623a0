// The README's table of which engine and filter serve each of the 169 rate
// pairs through the public calls, read from converters the library creates.
#ifndef ZR_ENGINE_TABLE_H
#define ZR_ENGINE_TABLE_H

#include <string>

namespace zr {

// Markdown, ending in a newline.
std::string engine_table_markdown();

}  // namespace zr

#endif  // ZR_ENGINE_TABLE_H
