// Messages built from pieces, appended in order.  (Prepending a literal to a
// temporary string trips a false -Wrestrict in g++ 12 at -O3.)
#ifndef ZR_TEXT_H
#define ZR_TEXT_H

#include <string>
#include <string_view>

namespace zr {

template <class... Parts>
std::string cat(const Parts &...parts)
{
    std::string s;
    (s.append(std::string_view(parts)), ...);
    return s;
}

}  // namespace zr

#endif  // ZR_TEXT_H
