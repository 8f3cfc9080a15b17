/*
 * Copies values into the blocks of a CacheWriterBase, with one block locked at a time.
 * StartWriting must come first, because it sets the cacher and the pointers that the writes use.
 * The writes then move the active pointer forward, and FinishWriting releases the last block and
 * passes on the total size.
 */
#include "Runtime/Serialization/CachedWriter.h"

#include "Runtime/Foundation/Log/LogAssert.h"

#include <algorithm>

bool CacheWriterBase::WriteDirect(size_t, const void*, size_t)
{
    return false;
}

uint8_t* CacheWriterBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheWriterBase which does not support it");
    return nullptr;
}

CachedWriter::CachedWriter()
    : m_ActivePosition(nullptr), m_CacheStart(nullptr), m_CacheEnd(nullptr), m_Cacher(nullptr), m_Block(0),
      m_CacheSize(0)
{
}

void CachedWriter::StartWriting(CacheWriterBase& cacher)
{
    m_Cacher = &cacher;
    m_CacheSize = cacher.GetBlockSize();
    m_Block = 0;
    m_Cacher->LockBlock(0, &m_CacheStart, &m_CacheEnd);
    m_ActivePosition = m_CacheStart;
}

void CachedWriter::WriteAcrossBlocks(const void* data, size_t size)
{
    if (size > m_CacheSize)
        return;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    size_t first = std::min(size, static_cast<size_t>(m_CacheEnd - m_ActivePosition));
    std::memcpy(m_ActivePosition, in, first);
    m_ActivePosition += first;
    // Filling a block exactly also moves on: with 16-byte blocks, 12 bytes used and 4 written,
    // first is 4, the next block is locked and the second copy has size zero.
    if (m_ActivePosition < m_CacheEnd)
        return;
    // The block is full: move to the next one and copy the rest to its start.
    m_Cacher->UnlockBlock(m_Block);
    ++m_Block;
    m_Cacher->LockBlock(m_Block, &m_CacheStart, &m_CacheEnd);
    m_ActivePosition = m_CacheStart;
    std::memcpy(m_ActivePosition, in + first, size - first);
    m_ActivePosition += size - first;
}

void CachedWriter::WriteInPieces(const void* data, size_t size)
{
    const uint8_t* in = static_cast<const uint8_t*>(data);
    while (size > 0)
    {
        size_t piece = std::min(size, m_CacheSize);
        WriteAcrossBlocks(in, piece);
        in += piece;
        size -= piece;
    }
}

void CachedWriter::Align()
{
    static const uint8_t kZeros[4] = {0, 0, 0, 0};
    size_t offset = static_cast<size_t>(m_ActivePosition - m_CacheStart);
    // An offset of 6 gives (4 - 2) & 3 = 2 zero bytes; the outer mask turns the 4 of an aligned
    // offset into 0.
    size_t pad = (4 - (offset & 3)) & 3;
    if (pad != 0)
        Write(kZeros, pad);
}

bool CachedWriter::FinishWriting()
{
    size_t position = GetPosition();
    m_Cacher->UnlockBlock(m_Block);
    return m_Cacher->FinishWriting(position);
}
