// The memory services for a benchmark that counts what the library asks the
// host for: every block carries its size in front, and g_bytes / g_blocks
// add up the requests.  Include in one source of the program.
#ifndef ZU_BENCH_COUNTING_HOST_H
#define ZU_BENCH_COUNTING_HOST_H

#include <cstdlib>
#include <cstring>

#include "zu_platform.h"

namespace {

constexpr size_t kHead = 16;
size_t g_bytes = 0;
size_t g_blocks = 0;

void *take(size_t bytes, bool zero)
{
    auto *p = static_cast<unsigned char *>(zero ? std::calloc(1, bytes + kHead) : std::malloc(bytes + kHead));
    if (p == nullptr) {
        return nullptr;
    }
    std::memcpy(p, &bytes, sizeof bytes);
    g_bytes += bytes;
    ++g_blocks;
    return p + kHead;
}

}  // namespace

extern "C" {

void *ZU_MALLOC(int32_t, uint32_t size) { return take(size, false); }

void *ZU_CALLOC(int32_t, uint32_t count, uint32_t size) { return take(size_t{count} * size, true); }

void ZU_FREE(int32_t, void *p)
{
    if (p != nullptr) {
        std::free(static_cast<unsigned char *>(p) - kHead);
    }
}

}  // extern "C"

#endif  // ZU_BENCH_COUNTING_HOST_H
