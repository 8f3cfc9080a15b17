#include "Runtime/Textures/TempRenderTexturePool.h"

namespace
{
TempRenderTexturePool* s_Pool = nullptr;
} // namespace

int TempRenderTexturePool::GetTempBuffer(int width, int height, int format)
{
    int freeSlot = -1;
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        Entry& entry = m_Entries[i];
        if (entry.width == 0)
        {
            if (freeSlot < 0)
                freeSlot = static_cast<int>(i);
            continue;
        }
        if (!entry.inUse && entry.width == width && entry.height == height && entry.format == format)
        {
            entry.inUse = true;
            entry.lastUsedFrame = m_Frame;
            return static_cast<int>(i);
        }
    }
    const Entry created{width, height, format, true, m_Frame};
    if (freeSlot >= 0)
    {
        m_Entries[freeSlot] = created;
        return freeSlot;
    }
    m_Entries.push_back(created);
    return static_cast<int>(m_Entries.size()) - 1;
}

void TempRenderTexturePool::ReleaseTempBuffer(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_Entries.size())
        return;
    m_Entries[index].inUse = false;
    m_Entries[index].lastUsedFrame = m_Frame;
}

void TempRenderTexturePool::ReleaseUnused(int frames)
{
    for (Entry& entry : m_Entries)
        if (entry.width != 0 && !entry.inUse && (frames == 0 || m_Frame - entry.lastUsedFrame >= frames))
            entry = Entry{0, 0, 0, false, 0};
}

void TempRenderTexturePool::ReleaseAll()
{
    m_Entries.clear();
}

int TempRenderTexturePool::GetLiveEntryCount() const
{
    int count = 0;
    for (const Entry& entry : m_Entries)
        if (entry.width != 0)
            ++count;
    return count;
}

void CreateTempRenderTexturePool()
{
    if (s_Pool == nullptr)
        s_Pool = new TempRenderTexturePool();
}

void CleanupTempRenderTexturePool()
{
    delete s_Pool;
    s_Pool = nullptr;
}

TempRenderTexturePool* GetTempRenderTexturePool()
{
    return s_Pool;
}

namespace RenderTexture
{
void ReleaseAll()
{
    // The temporary pool holds the only render textures this build creates.
    if (s_Pool != nullptr)
        s_Pool->ReleaseAll();
}
} // namespace RenderTexture

SubstanceSystem* GetSubstanceSystem()
{
    return nullptr;
}

void DrawSoftwareCursor() {}
