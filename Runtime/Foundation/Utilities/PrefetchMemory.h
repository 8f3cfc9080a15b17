#pragma once
// A hint to the processor that the memory at an address will be read soon. It is written as
// an instruction the compiler has to keep: the compiler sees the builtin as free of side
// effects, finds a small function whose only work is the builtin to do nothing, and drops
// the calls of that function (the hash map's and the object table's prefetches were all
// compiled to nothing that way).

inline void PrefetchForRead(const void* address)
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(address)));
#else
    __builtin_prefetch(address);
#endif
}
