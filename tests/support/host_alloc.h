// A host allocator for the tests: it defines the platform memory services,
// records every request, counts live blocks and fails the k-th request on
// demand.  Test executables link it in place of the library's defaults.
#ifndef ZU_TEST_HOST_ALLOC_H
#define ZU_TEST_HOST_ALLOC_H

#include <cstdint>
#include <functional>
#include <vector>

namespace zt {

enum class AllocKind { Malloc, Calloc };

struct AllocRequest {
    AllocKind kind;
    int32_t module;
    uint32_t count;  // 1 for ZU_MALLOC
    uint32_t size;   // bytes for ZU_MALLOC, element size for ZU_CALLOC
    bool failed;
};

// Clears the log and any planned failure.  Live blocks are kept.
void alloc_reset();
// The k-th request from now (0-based) will return null; calls add up, so
// several requests can be planned to fail.  A negative k plans nothing.
void alloc_fail_at(int k);
std::vector<AllocRequest> alloc_log();
// The byte ZU_MALLOC's blocks are filled with (0xA5 unless set): creating
// under two bytes shows what a create leaves uninitialised.
void alloc_garbage(unsigned char byte);
// Requests made since the last reset.
int alloc_requests();
// Blocks handed out and not yet freed.
int alloc_live();
// Frees of pointers the allocator never handed out, and wrong module ids.
int alloc_errors();

// Runs `attempt` once per allocation it makes, failing each in turn, and then
// once with none failing.  `attempt(k)` gets the index of the failing request
// (-1 for the run without failure) and must release whatever it obtained.
// Returns the number of requests of the unfailed run.
int for_each_alloc_failure(const std::function<void(int)> &attempt);

}  // namespace zt

#endif  // ZU_TEST_HOST_ALLOC_H
