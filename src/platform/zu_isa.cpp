// Detection of the instruction sets, once per process, and the forcing hook.
#include "zu_isa.h"

#include <atomic>

#if defined(__x86_64__)
#include <cpuid.h>
#elif defined(__arm__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace zu {

// Detection is idempotent, so threads racing on the first call store the
// same value.
constinit std::atomic<uint32_t> g_isa_state{0};

namespace {

constexpr uint32_t bit(Isa isa) { return 1u << static_cast<int>(isa); }

uint32_t detect()
{
    uint32_t offered = bit(Isa::scalar);
#if defined(__x86_64__)
    offered |= bit(Isa::sse2);
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) != 0 && (c & bit_OSXSAVE) != 0 && (c & bit_AVX) != 0) {
        // The OS must save the SSE and AVX state (XCR0 bits 1 and 2).
        uint32_t xcr0_lo = 0, xcr0_hi = 0;
        __asm__("xgetbv" : "=a"(xcr0_lo), "=d"(xcr0_hi) : "c"(0));
        if ((xcr0_lo & 6u) == 6u && __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (b & bit_AVX2) != 0) {
            offered |= bit(Isa::avx2);
        }
    }
#elif defined(__aarch64__)
    offered |= bit(Isa::neon);
#elif defined(__arm__)
    if ((getauxval(AT_HWCAP) & HWCAP_NEON) != 0) {
        offered |= bit(Isa::neon);
    }
#endif
    return offered;
}

Isa best_of(uint32_t offered)
{
    for (Isa isa : {Isa::avx2, Isa::neon, Isa::sse2}) {
        if ((offered & bit(isa)) != 0) {
            return isa;
        }
    }
    return Isa::scalar;
}

uint32_t state()
{
    uint32_t s = g_isa_state.load(std::memory_order_relaxed);
    if (s == 0) {
        const uint32_t offered = detect();
        s = offered | (uint32_t{static_cast<uint8_t>(best_of(offered))} << 8);
        uint32_t expected = 0;
        if (!g_isa_state.compare_exchange_strong(expected, s, std::memory_order_relaxed)) {
            s = expected;  // a forced set already stored
        }
    }
    return s;
}

// Detection when the library is loaded (or the program that links it
// starts), so that no engine call does it on first use.
[[gnu::constructor]] void detect_at_load() { (void)state(); }

}  // namespace

bool isa_offered(Isa isa) { return (state() & bit(isa)) != 0; }

uint32_t isa_state_detected() { return state(); }

bool isa_force(Isa isa)
{
    const uint32_t offered = state() & 0xFFu;
    if ((offered & bit(isa)) == 0) {
        return false;
    }
    g_isa_state.store(offered | (uint32_t{static_cast<uint8_t>(isa)} << 8), std::memory_order_relaxed);
    return true;
}

void isa_force_best()
{
    const uint32_t offered = state() & 0xFFu;
    g_isa_state.store(offered | (uint32_t{static_cast<uint8_t>(best_of(offered))} << 8),
                      std::memory_order_relaxed);
}

}  // namespace zu
