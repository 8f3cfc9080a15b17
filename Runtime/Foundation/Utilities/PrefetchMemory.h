#pragma once
// A hint to the processor that the memory at an address will be read soon; it never faults
// and changes nothing. On x86 it is an instruction the compiler has to keep: the compiler
// takes the builtin for one without effect, so a small function whose only work is the
// builtin counts as doing nothing and its calls are dropped.

inline void PrefetchForRead(const void* address)
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(address)));
#else
    __builtin_prefetch(address);
#endif
}
