// The kernel sets an engine's bit-exactness test runs against its reference:
// every set the machine offers whose entry the engine's table has, the
// reference excluded.
#ifndef ZU_TEST_KERNEL_SETS_H
#define ZU_TEST_KERNEL_SETS_H

#include <vector>

#include "zu_isa.h"

namespace zt {

struct KernelSet {
    zu::Isa isa;
    const char *name;
};

template <class Table>
std::vector<KernelSet> fast_sets(const Table *const (&by_isa)[zu::kIsaCount])
{
    std::vector<KernelSet> v;
    for (int i = 1; i < zu::kIsaCount; ++i) {
        const auto isa = static_cast<zu::Isa>(i);
        if (by_isa[i] != nullptr && zu::isa_offered(isa)) {
            v.push_back({isa, zu::isa_name(isa)});
        }
    }
    return v;
}

// Whether the target builds a fast set of the engine at all: then a test
// that finds none offered on a machine says so instead of passing silently.
template <class Table>
bool builds_fast_set(const Table *const (&by_isa)[zu::kIsaCount])
{
    for (int i = 1; i < zu::kIsaCount; ++i) {
        if (by_isa[i] != nullptr) {
            return true;
        }
    }
    return false;
}

}  // namespace zt

#endif  // ZU_TEST_KERNEL_SETS_H
