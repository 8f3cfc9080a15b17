/*
 * Keeps the GL buffers behind index and vertex data, and chooses between reusing a buffer and
 * taking a fresh one so that the CPU does not overwrite bytes the GPU may still read. New contents
 * arrive through Update, or through a BeginWrite and EndWrite pair. Both go through
 * EnsureDataBuffer, which gets a DataBufferGLES from the pool, and end in calls of the pool's
 * GLESApi. The pool's frame number ties the parts together: MarkUsed stamps it at a draw, and
 * IsInFlight later compares the stamp with the current frame.
 */
#include "Runtime/GfxDevice/GLES/GLESDataBuffer.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/GLES/GLESApi.h"
#include "Runtime/GfxDevice/GLES/GLESBufferPool.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"

#include <algorithm>

namespace
{
bool IsValidUsage(int usage)
{
    return usage >= 0 && usage < kGLESBufferUsageCount;
}
} // namespace

uint32_t GetGLESBufferUsageHint(int usage)
{
    switch (usage)
    {
    case 0:
    case 3:
    case 5:
        return GL_STATIC_DRAW;
    case 2:
        return GL_STATIC_COPY;
    default:
        return GL_DYNAMIC_DRAW;
    }
}

int GetGLESBufferBindTarget(int usage, bool isMali, bool copyBuffers)
{
    if (!IsValidUsage(usage))
        return kGLESNoBindTarget;
    // Vertex and index kinds use their own target on Mali or where copy buffers are absent, and
    // copy-write elsewhere. Kind 3, for example, gives kGLESBufferElementArray on Mali but
    // kGLESBufferCopyWrite on another driver with copy buffers. The remaining valid kinds ignore
    // isMali.
    const bool ownTarget = isMali || !copyBuffers;
    switch (usage)
    {
    case kGLESUsageStaticVertex:
    case kGLESUsageDynamicVertex:
        return ownTarget ? kGLESBufferArray : kGLESBufferCopyWrite;
    case kGLESUsageStaticIndex:
    case kGLESUsageDynamicIndex:
        return ownTarget ? kGLESBufferElementArray : kGLESBufferCopyWrite;
    default:
        return copyBuffers ? kGLESBufferCopyWrite : kGLESBufferArray;
    }
}

// DataBufferGLES ------------------------------------------------------------------------

DataBufferGLES::DataBufferGLES(GLESBufferPool& pool, size_t size, int usage)
    : m_Pool(&pool), m_Size(size), m_Usage(usage), m_UsageHint(GetGLESBufferUsageHint(usage))
{
    if (!IsValidUsage(usage))
        printf_console("ERROR: Invalid DataBufferGLES usage: %d\n", usage);
}

DataBufferGLES::~DataBufferGLES()
{
    if (m_Buffer != 0 && Api() != nullptr)
    {
        int buffer = int(m_Buffer);
        Api()->DeleteBuffer(buffer);
    }
}

GLESApi* DataBufferGLES::Api() const
{
    return m_Pool->Api();
}

int DataBufferGLES::GetBindTarget() const
{
    GLESApi* api = Api();
    if (api == nullptr)
        return GetGLESBufferBindTarget(m_Usage, false, false);
    return GetGLESBufferBindTarget(m_Usage, api->Features().isMali, api->Features().copyBuffers);
}

// A buffer of an invalid kind has no target to bind for uploads; it is never written.
bool DataBufferGLES::Writable() const
{
    return Api() != nullptr && GetBindTarget() != kGLESNoBindTarget;
}

void DataBufferGLES::Allocate(size_t size, const void* data)
{
    if (!Writable())
        return;
    GLESApi& api = *Api();
    // An existing GL name is kept and only its storage is replaced, so the old contents are gone
    // afterwards even when no data is given.
    if (m_Buffer != 0)
        api.BufferData(m_Buffer, GetBindTarget(), size, data, m_UsageHint);
    else
        m_Buffer = api.CreateBuffer(GetBindTarget(), size, data, m_UsageHint);
    m_Size = size;
    m_AllocatedFrame = m_Pool->GetFrame();
    m_Allocated = true;
}

void DataBufferGLES::EnsureAllocated(size_t size)
{
    if (!m_Allocated || size > m_Size)
        Allocate(size, nullptr);
}

void DataBufferGLES::Write(size_t offset, size_t size, const void* data)
{
    if (!Writable())
        return;
    // Example for the partial case: with m_Size 100, a write of 40 bytes at offset 80 allocates
    // max(100, 120) = 120 bytes, and the sub-data upload below then fits.
    if (!m_Allocated)
    {
        if (offset == 0 && size == m_Size)
        {
            Allocate(size, data);
            return;
        }
        // The full size, and never less than the write reaches.
        Allocate(std::max(m_Size, offset + size), nullptr);
    }
    if (data != nullptr)
        Api()->BufferSubData(m_Buffer, GetBindTarget(), offset, size, data);
    m_ModifiedFrame = m_Pool->GetFrame();
}

void* DataBufferGLES::Map(size_t offset, size_t length, uint32_t access)
{
    if (!Writable())
        return nullptr;
    if (!m_Allocated)
        Allocate(std::max(m_Size, offset + length), nullptr);
    // Remembered for Unmap, which is not told the access flags: a mapping with the read bit and
    // without the write bit must not count as a modification.
    m_MappedReadOnly = (access & GL_MAP_READ_BIT) != 0 && (access & GL_MAP_WRITE_BIT) == 0;
    return Api()->MapBufferRange(m_Buffer, GetBindTarget(), offset, length, access);
}

void DataBufferGLES::FlushMappedRange(size_t offset, size_t length)
{
    if (m_Pool->HasMappedRanges() && Writable())
        Api()->FlushMappedBufferRange(m_Buffer, GetBindTarget(), offset, length);
}

void DataBufferGLES::Unmap()
{
    if (!Writable())
        return;
    Api()->UnmapBuffer(m_Buffer, GetBindTarget());
    if (!m_MappedReadOnly)
        m_ModifiedFrame = m_Pool->GetFrame();
}

void DataBufferGLES::CopyFrom(const DataBufferGLES& source, size_t readOffset, size_t writeOffset,
                              size_t size)
{
    if (!Writable())
        return;
    if (!m_Allocated)
        Allocate(std::max(m_Size, writeOffset + size), nullptr);
    Api()->CopyBufferSubData(source.m_Buffer, m_Buffer, readOffset, writeOffset, size);
    m_ModifiedFrame = m_Pool->GetFrame();
}

void DataBufferGLES::MarkUsed()
{
    m_LastUsedFrame = m_Pool->GetFrame();
}

bool DataBufferGLES::IsInFlight() const
{
    // The unsigned difference stays right when the frame counter wraps: last used at 0xFFFFFFFF
    // and now at frame 1 gives 2, still in flight. A buffer never marked has stamp 0, so it also
    // counts as in flight while the pool's frame is below the limit.
    return uint32_t(m_Pool->GetFrame() - m_LastUsedFrame) < uint32_t(kGLESBufferInFlightFrames);
}

void DataBufferGLES::Release()
{
    m_Pool->Release(this);
}

// GLESBufferContents --------------------------------------------------------------------

namespace
{
int UsageForMode(bool isIndex, GfxBufferMode mode)
{
    if (isIndex)
        return mode == kGfxBufferModeStatic ? kGLESUsageStaticIndex : kGLESUsageDynamicIndex;
    if (mode == kGfxBufferModeStatic)
        return kGLESUsageStaticVertex;
    return mode == kGfxBufferModeStreamOut ? kGLESUsageStreamVertex : kGLESUsageDynamicVertex;
}
} // namespace

GLESBufferContents::GLESBufferContents(GLESBufferPool& pool, bool isIndex)
    : m_Pool(&pool), m_IsIndex(isIndex), m_Usage(UsageForMode(isIndex, kGfxBufferModeStatic))
{
}

GLESBufferContents::~GLESBufferContents()
{
    ReleaseData();
}

void GLESBufferContents::ReleaseData()
{
    if (m_Data == nullptr)
        return;
    m_Data->Release();
    m_Data = nullptr;
}

void GLESBufferContents::Update(GfxBufferMode mode, uint32_t value, size_t size, const void* data)
{
    m_Value = value;
    // A data buffer's usage kind is fixed when it is constructed, so a new mode cannot keep the
    // old buffer; it goes back to the pool and EnsureDataBuffer asks for one of the new kind.
    if (mode != m_Mode)
    {
        m_Mode = mode;
        m_Usage = UsageForMode(m_IsIndex, mode);
        ReleaseData();
    }
    m_Size = size;
    EnsureDataBuffer(size);
    m_Data->Write(0, size, data);
}

void GLESBufferContents::EnsureDataBuffer(size_t size)
{
    // A buffer the GPU may still read is not overwritten: a fresh one avoids the wait.
    if (m_Data != nullptr && (m_Data->GetSize() < size || m_Data->IsInFlight()))
        ReleaseData();
    if (m_Data != nullptr)
        return;
    m_Data = m_Pool->GetBuffer(size, m_Usage);
    if (m_Usage == kGLESUsageStreamVertex)
        m_Data->EnsureAllocated(size);
}

void* GLESBufferContents::BeginWrite(size_t offset, size_t size)
{
    if (size == 0)
        size = m_Size;
    if (m_Pool->HasMappedRanges())
    {
        // The mapped range lies inside the buffer.
        EnsureDataBuffer(offset + size);
        // Invalidating drops the contents of the whole buffer, not only of the range. With
        // explicit flushing, only the bytes EndWrite flushes are sure to reach the buffer.
        void* mapped = m_Data->Map(
            offset, size, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT | GL_MAP_FLUSH_EXPLICIT_BIT);
        // A failed mapping is neither flushed nor unmapped, and nothing is copied for it.
        m_MappedWrite = mapped != nullptr;
        // Placing the offset at the end of the staging copy makes EndWrite return early after a
        // failed mapping, because its test of offset against the staging size then holds, even for
        // an empty copy (0 >= 0).
        m_StagingOffset = m_Staging.size();
        return mapped;
    }
    m_MappedWrite = false;
    // The buffer's size, and never less than the caller writes.
    const size_t needed = std::max(m_Size, offset + size);
    if (m_Staging.size() < needed)
        m_Staging.resize_uninitialized(needed);
    m_StagingOffset = offset;
    return m_Staging.data() + offset;
}

void GLESBufferContents::EndWrite(size_t size)
{
    if (m_MappedWrite)
    {
        m_MappedWrite = false;
        if (m_Data != nullptr)
        {
            // The offset counts from the start of the mapped range, not of the buffer: after
            // BeginWrite at 256, flushing 0 to 64 covers buffer bytes 256 to 319.
            m_Data->FlushMappedRange(0, size);
            m_Data->Unmap();
        }
        return;
    }
    const size_t offset = m_StagingOffset;
    // Only bytes the staging copy holds are copied.
    if (offset >= m_Staging.size())
        return;
    // With 100 staging bytes and offset 80, a request for 40 bytes is cut to 20, so the copy never
    // reads past the staging array.
    size = std::min(size, m_Staging.size() - offset);
    if (size == 0)
        return;
    EnsureDataBuffer(offset + size);
    m_Data->Write(offset, size, m_Staging.data() + offset);
    if (m_Mode == kGfxBufferModeStatic)
        m_Staging.clear_dealloc();
}

void GLESBufferContents::MarkUsed()
{
    if (m_Data != nullptr)
        m_Data->MarkUsed();
}
