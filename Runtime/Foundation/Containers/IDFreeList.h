#pragma once
// Small integer ids that are reused after release, with an 8-bit generation so that a stale
// handle to a released and reused id is recognised. One array of 32-bit words: while an
// entry is in use its low 24 bits hold its own index, while free the next free index; the
// high 8 bits count its allocations. Entry 0 is never handed out.

#include <cstddef>
#include <cstdint>
#include <vector>

class IDFreeList
{
public:
    enum : uint32_t
    {
        kIndexMask = 0xFFFFFFu
    };
    IDFreeList();
    // A handle: the index in the low 24 bits, the generation in the high 8 bits.
    uint32_t Allocate();
    // The handle's generation bits are ignored. Only ids in use may be released.
    void Release(uint32_t handle);
    // True when the entry at the handle's index holds exactly that handle.
    bool IsAllocated(uint32_t handle) const;
    // Releases every entry in use, from index 1 up.
    void ReleaseAll();
    size_t GetUsedCount() const { return m_Entries.size(); }

private:
    std::vector<uint32_t> m_Entries;
    uint32_t m_Head = 1;
};
