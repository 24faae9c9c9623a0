// The instruction sets the kernels are written for, which of them this
// machine offers, and how an engine picks its kernels by them.
//
// Detection runs once per process, when the library is loaded (a relaxed
// atomic caches it; no static-init guard, no C++ runtime): x86-64 asks cpuid, and for AVX2 also xgetbv whether
// the OS saves the YMM registers; 32-bit ARM asks getauxval(AT_HWCAP) for
// NEON; aarch64 always has it.  The environment plays no part.
//
// An engine keeps one constant table of its kernel sets, one entry per Isa,
// nullptr where it has no kernels for that set or the target cannot run it:
//
//     constinit const MyKernels *const kMyKernels[zu::kIsaCount] = {
//         &kMyKernelsScalar,             // scalar: the reference, always
//         ZU_ON_X86_64(&kMyKernelsSse2),  // sse2
//         ZU_ON_X86_64(&kMyKernelsAvx2),  // avx2
//         ZU_ON_ARM(&kMyKernelsNeon),     // neon
//     };
//     const MyKernels &k = zu::isa_pick(kMyKernels);
//
// isa_pick gives the entry of the set in use, or of its fallback (avx2 ->
// sse2 -> scalar, neon -> scalar) where the engine has none.  Adding a set to
// an engine is one source file, built through zu_isa_objects() in the top
// CMakeLists.txt with the set's compiler flags (only that file gets them), and
// one line of its table.
#ifndef ZU_ISA_H
#define ZU_ISA_H

#include <atomic>
#include <cstdint>

namespace zu {

enum class Isa : uint8_t { scalar, sse2, avx2, neon };
constexpr int kIsaCount = 4;

constexpr const char *isa_name(Isa isa)
{
    constexpr const char *kNames[kIsaCount] = {"scalar", "sse2", "avx2", "neon"};
    return kNames[static_cast<int>(isa)];
}

// The set whose kernels stand in where an engine has none for a set.
constexpr Isa isa_fallback(Isa isa) { return isa == Isa::avx2 ? Isa::sse2 : Isa::scalar; }

// Inline helpers shared by sources of different sets (zu_fixed.h, the kernel
// templates) live in an inline namespace named for the flags of the source
// that compiles them, so that an out-of-line copy built with -mavx2 or
// -mfpu=neon is never the one that code built without them calls.
#if defined(__AVX2__)
#define ZU_ISA_NS isa_avx2
#elif defined(__ARM_NEON) && !defined(__aarch64__)
#define ZU_ISA_NS isa_neon
#else
#define ZU_ISA_NS isa_base
#endif

#if defined(__x86_64__)
#define ZU_ON_X86_64(entry) entry
#else
#define ZU_ON_X86_64(entry) nullptr
#endif
#if defined(__arm__) || defined(__aarch64__)
#define ZU_ON_ARM(entry) entry
#else
#define ZU_ON_ARM(entry) nullptr
#endif

// Whether this machine can run the set's kernels (scalar: always).
bool isa_offered(Isa isa);

// Bits 0..7: the sets offered; bits 8..15: the set in use; 0: not yet
// known (only before the library's load-time detection has run).
extern std::atomic<uint32_t> g_isa_state;
uint32_t isa_state_detected();

// The set the engines use: the best one offered, unless a test or a bench
// forced one.  One relaxed load, inline: the process calls that pick their
// kernels by it keep no registers across a call for it.
inline Isa isa_active()
{
    uint32_t s = g_isa_state.load(std::memory_order_relaxed);
    if (s == 0) {
        s = isa_state_detected();
    }
    return static_cast<Isa>((s >> 8) & 0xFFu);
}

// Internal hook for tests and benches (not exported): every engine uses `isa`
// (or its fallback) from the next call on.  Returns false, changing nothing,
// if the machine does not offer it.  isa_force_best() undoes it.  Meant for
// a quiet moment: calls already running finish with the kernels they took.
bool isa_force(Isa isa);
void isa_force_best();

template <class Table>
const Table &isa_pick(const Table *const (&by_isa)[kIsaCount])
{
    Isa isa = isa_active();
    while (by_isa[static_cast<int>(isa)] == nullptr) {
        isa = isa_fallback(isa);
    }
    return *by_isa[static_cast<int>(isa)];
}

}  // namespace zu

#endif  // ZU_ISA_H
