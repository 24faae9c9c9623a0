/*
 * Serves the library's ZU_MALLOC, ZU_CALLOC and ZU_FREE from the host heap while logging requests,
 * so tests can refuse chosen ones and count bad calls. Allocations meet in take(), which numbers
 * them from the last alloc_reset(). One State behind a mutex holds the log, planned refusals and
 * live blocks, so plan a refusal after the reset, which clears it.
 */
#include "host_alloc.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <unordered_set>

#include "zu_platform.h"

namespace zt {
namespace {

struct State {
    std::mutex mu;
    std::vector<AllocRequest> log;
    std::unordered_set<void *> live;
    std::set<int> fail_at;
    int requests = 0;
    int errors = 0;
    unsigned char garbage = 0xA5;
};

State &state()
{
    static State s;
    return s;
}

void *take(AllocKind kind, int32_t module, uint32_t count, uint32_t size)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mu);
    // Looked up before the count moves, so the first request after a reset is index 0; refused
    // requests are counted and logged too.
    const bool fail = s.fail_at.count(s.requests) != 0;
    ++s.requests;
    if (module != RES_MODULE_ID) {
        ++s.errors;
    }
    s.log.push_back({kind, module, count, size, fail});
    if (fail) {
        return nullptr;
    }
    const size_t bytes = static_cast<size_t>(count) * size;
    // malloc(0) may return null, which would look like a refusal.
    void *p = std::malloc(bytes == 0 ? 1 : bytes);
    if (p == nullptr) {
        return nullptr;
    }
    // Garbage, not zeros, from ZU_MALLOC: the library must initialise what it reads.
    std::memset(p, kind == AllocKind::Calloc ? 0 : s.garbage, bytes);
    s.live.insert(p);
    return p;
}

}  // namespace

// Live blocks, errors and the garbage byte stay, so a block taken earlier can still be freed
// without an error.
void alloc_reset()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mu);
    s.log.clear();
    s.fail_at.clear();
    s.requests = 0;
}

void alloc_garbage(unsigned char byte)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mu);
    s.garbage = byte;
}

// Counts from the next request: after 3 requests, k = 0 refuses index 3. Calls add up; a negative
// k plans nothing.
void alloc_fail_at(int k)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mu);
    if (k >= 0) {
        s.fail_at.insert(s.requests + k);
    }
}

std::vector<AllocRequest> alloc_log()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mu);
    return s.log;
}

int alloc_requests()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mu);
    return s.requests;
}

int alloc_live()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mu);
    return static_cast<int>(s.live.size());
}

int alloc_errors()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mu);
    return s.errors;
}

// The attempt(-1) pass counts the requests; 4 of them give attempts 0 to 3.
int for_each_alloc_failure(const std::function<void(int)> &attempt)
{
    alloc_reset();
    attempt(-1);
    const int total = alloc_requests();
    for (int k = 0; k < total; ++k) {
        alloc_reset();
        alloc_fail_at(k);
        attempt(k);
    }
    alloc_reset();
    return total;
}

}  // namespace zt

extern "C" {

void *ZU_MALLOC(int32_t module, uint32_t size) { return zt::take(zt::AllocKind::Malloc, module, 1, size); }

void *ZU_CALLOC(int32_t module, uint32_t count, uint32_t size)
{
    return zt::take(zt::AllocKind::Calloc, module, count, size);
}

void ZU_FREE(int32_t module, void *p)
{
    zt::State &s = zt::state();
    std::lock_guard<std::mutex> lock(s.mu);
    // A wrong module stops before erase, so that block stays live.
    if (module != RES_MODULE_ID || p == nullptr || s.live.erase(p) == 0) {
        ++s.errors;
        return;
    }
    std::free(p);
}

}  // extern "C"
