/*
 * Hands out reusable ids from one array whose free entries form a linked list starting at m_Head;
 * Release pushes to its front, so the id released last is reused first.
 */
#include "Runtime/Foundation/Containers/IDFreeList.h"

IDFreeList::IDFreeList() : m_Entries(1, kIndexMask) {}

uint32_t IDFreeList::Allocate()
{
    if (m_Head == m_Entries.size())
        m_Entries.push_back((m_Head + 1) & kIndexMask);
    const uint32_t index = m_Head;
    uint32_t& entry = m_Entries[index];
    m_Head = entry & kIndexMask;
    const uint32_t generation = ((entry >> 24) + 1) & 0xFFu;
    // The first use of index 1 yields 0x01000001; after a release the next yields 0x02000001, so
    // the old handle fails IsAllocated.
    entry = (generation << 24) | index;
    return entry;
}

void IDFreeList::Release(uint32_t handle)
{
    const uint32_t index = handle & kIndexMask;
    if (index == 0 || index >= m_Entries.size())
        return;
    uint32_t& entry = m_Entries[index];
    entry = (entry & ~kIndexMask) | (m_Head & kIndexMask);
    m_Head = index;
}

bool IDFreeList::IsAllocated(uint32_t handle) const
{
    const uint32_t index = handle & kIndexMask;
    return index != 0 && index < m_Entries.size() && m_Entries[index] == handle;
}

void IDFreeList::ReleaseAll()
{
    for (uint32_t i = 1; i < m_Entries.size(); ++i)
        if ((m_Entries[i] & kIndexMask) == i)
            Release(i);
}
