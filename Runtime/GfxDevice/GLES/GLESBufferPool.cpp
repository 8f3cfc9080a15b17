#include "Runtime/GfxDevice/GLES/GLESBufferPool.h"

#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/GfxDevice/GLES/GLESDataBuffer.h"

#include <algorithm>

namespace
{
GLESBufferPool* gPool = nullptr;

// Idle frames plus a size term of up to 50: buffers of 300000 bytes and more go after 9 idle
// frames, a buffer of a few bytes after 59.
constexpr double kCollectScore = 59.0;

double CollectScore(const DataBufferGLES& buffer, uint32_t frame)
{
    const uint32_t idle = frame - buffer.GetLastUsedFrame();
    const double sizeTerm = std::min(double(buffer.GetSize()) * 50.0 / 300000.0, 50.0);
    return double(idle) + sizeTerm;
}
} // namespace

GLESBufferPool::~GLESBufferPool()
{
    DeleteAllBuffers();
}

void GLESBufferPool::Attach(GLESApi* api, bool mappedRanges)
{
    m_Api = api;
    m_MappedRanges = mappedRanges;
}

DataBufferGLES* GLESBufferPool::GetBuffer(size_t size, int usage)
{
    if (usage >= 0 && usage < kGLESBufferUsageCount)
    {
        std::multimap<size_t, DataBufferGLES*>& free = m_Free[usage];
        auto found = free.lower_bound(size);
        // Twice the request or more stays in the pool: a small request would hold it. (The
        // found size is at least the request, so the difference cannot wrap.)
        if (found != free.end() && found->first - size < size)
        {
            DataBufferGLES* buffer = found->second;
            free.erase(found);
            return buffer;
        }
    }
    return new (kMemGfxDevice, false, alignof(DataBufferGLES), __FILE__, __LINE__)
        DataBufferGLES(*this, size, usage);
}

void GLESBufferPool::InsertFree(DataBufferGLES* buffer)
{
    const int usage = buffer->GetUsage();
    if (usage < 0 || usage >= kGLESBufferUsageCount)
    {
        // A buffer of an invalid kind is never handed out again.
        delete_internal(buffer, kMemGfxDevice);
        return;
    }
    // Equal sizes keep their insertion order (multimap inserts after equal keys).
    m_Free[usage].emplace(buffer->GetSize(), buffer);
}

void GLESBufferPool::Release(DataBufferGLES* buffer)
{
    if (buffer == nullptr)
        return;
    if (buffer->IsInFlight())
        m_Pending.push_back(buffer);
    else
        InsertFree(buffer);
}

void GLESBufferPool::FrameTick()
{
    ++m_Frame;
    for (size_t i = 0; i < m_Pending.size();)
    {
        DataBufferGLES* buffer = m_Pending[i];
        if (buffer->IsInFlight())
        {
            ++i;
            continue;
        }
        // The last element takes the slot, which is looked at again.
        m_Pending[i] = m_Pending.back();
        m_Pending.pop_back();
        InsertFree(buffer);
    }
    if (m_Frame % kGLESBufferCollectInterval == 0)
        CollectUnusedBuffers();
}

void GLESBufferPool::CollectUnusedBuffers()
{
    for (std::multimap<size_t, DataBufferGLES*>& free : m_Free)
    {
        for (auto it = free.begin(); it != free.end();)
        {
            if (CollectScore(*it->second, m_Frame) >= kCollectScore)
            {
                delete_internal(it->second, kMemGfxDevice);
                it = free.erase(it);
            }
            else
                ++it;
        }
    }
}

void GLESBufferPool::DestroyAll(bool forget)
{
    auto destroy = [forget](DataBufferGLES* buffer)
    {
        if (forget)
            buffer->ForgetGLBuffer();
        delete_internal(buffer, kMemGfxDevice);
    };
    for (DataBufferGLES* buffer : m_Pending)
        destroy(buffer);
    m_Pending.clear();
    for (std::multimap<size_t, DataBufferGLES*>& free : m_Free)
    {
        for (auto& entry : free)
            destroy(entry.second);
        free.clear();
    }
}

void GLESBufferPool::DeleteAllBuffers()
{
    DestroyAll(false);
}

void GLESBufferPool::ForgetAllBuffers()
{
    DestroyAll(true);
}

size_t GLESBufferPool::FreeCount(int usage) const
{
    return usage >= 0 && usage < kGLESBufferUsageCount ? m_Free[usage].size() : 0;
}

GLESBufferPool& GetGLESBufferPool()
{
    if (gPool == nullptr)
        gPool = new (kMemGfxDevice, false, alignof(GLESBufferPool), __FILE__, __LINE__) GLESBufferPool();
    return *gPool;
}

GLESBufferPool* GetGLESBufferPoolIfExists()
{
    return gPool;
}

void DestroyGLESBufferPool()
{
    if (gPool == nullptr)
        return;
    GLESBufferPool* pool = gPool;
    pool->DeleteAllBuffers();
    gPool = nullptr;
    delete_internal(pool, kMemGfxDevice);
}
