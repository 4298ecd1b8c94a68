// Asking the processor for memory that is about to be read, without waiting
// for it.
#pragma once

namespace qz {

// Starts loading the cache line of p into every cache level. The compiler's
// prefetch builtin may be dropped once the function around it is inlined
// (GCC 12 does, behind a bounds test on a vector's size), so on x86 the
// instruction is written out where no optimisation removes it. p may be any
// address: a prefetch never faults.
inline void PrefetchForRead(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
    __builtin_prefetch(p);
#endif
}

}  // namespace qz
