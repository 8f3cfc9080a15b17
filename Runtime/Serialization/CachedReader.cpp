/*
 * Serves positioned reads from a block-wise data source and sets up the multiply-and-shift
 * division that maps a position to its block. A read begins with the permitted range and a held
 * block; the inline fast paths copy from that block, and what they cannot serve arrives here to be
 * range-checked, moved to another block or copied piece by piece. The active pointer, the cache
 * start and end and the block number together encode the position, so they have to change
 * together. The first bad range sets a flag that makes later range checks fail, and the reads that
 * fail them deliver zeros. A separate function copies a range from a cacher without any reader
 * state.
 */
#include "Runtime/Serialization/CachedReader.h"

#include "Runtime/Foundation/Log/LogAssert.h"

#include <algorithm>
#include <cstring>

const uint8_t* CacheReaderBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheReaderBase which does not support it");
    return nullptr;
}

BlockDivision::BlockDivision(size_t divisor) : m_Divisor(divisor)
{
    // With l = ceil(log2(divisor)) and magic = ceil(2^(32 + l) / divisor), magic x divisor
    // exceeds 2^(32 + l) by less than 2^l: for positions below 2^32 the product's error stays
    // under one unit of the shifted result.
    if (divisor == 0 || divisor > (size_t(1) << 32))
        return;
    // Divisor 1 is handled apart because __builtin_clzll is undefined for 0.
    const int log = divisor == 1 ? 0 : 64 - __builtin_clzll(uint64_t(divisor - 1));
    m_Shift = 32 + log;
    // The shift reaches 64 for a divisor of 2^32, so the power needs more than 64 bits.
    const unsigned __int128 power = static_cast<unsigned __int128>(1) << m_Shift;
    // Rounding up keeps exact multiples right. Divisor 12 gives shift 36 and magic 5726623062:
    // position 36 yields 3 and position 35 yields 2, whereas a magic rounded down would yield 2
    // for position 36.
    m_Magic = static_cast<uint64_t>((power + divisor - 1) / divisor);
}

void CachedReader::LockCacheBlockBounded()
{
    const size_t blockStart = m_Block * m_CacheSize;
    const size_t addressableBegin = m_Cacher->GetAddressableBegin();
    const size_t addressableEnd = m_Cacher->GetAddressableEnd();
    // One unsigned comparison tests both ends: a block before the range wraps to a huge value, and
    // an empty range admits nothing.
    if (blockStart - addressableBegin < addressableEnd - addressableBegin)
    {
        // The cacher's lock would only hand out the address: the block is taken directly,
        // together with the addressable blocks after it (they follow it in memory, so reads
        // across their boundaries need no slow path), and kept as the cacher's last addressed
        // block for the next reader.
        CacheReaderBase::AddressedBlock block;
        block.block = m_Block;
        block.start = blockStart;
        block.length = addressableEnd - blockStart;
        block.data = const_cast<uint8_t*>(m_Cacher->GetAddressableData()) + (blockStart - addressableBegin);
        // Stored before clipping, since the next reader may have a different permitted range;
        // TakeAddressedBlock clips for this reader only.
        m_Cacher->SetLastAddressedBlock(block);
        TakeAddressedBlock(block);
        return;
    }
    m_Cacher->LockBlock(m_Block, &m_CacheStart, &m_CacheEnd);
    m_Locked = true;
    m_LockedByAddress = false;
    // The permitted range ends inside this block: reads past it take the slow path.
    const size_t blockEnd = blockStart + static_cast<size_t>(m_CacheEnd - m_CacheStart);
    // With a block covering 128 to 192 and a maximum position of 150, only 22 bytes stay on the
    // fast path.
    if (m_MaximumPosition >= blockStart && m_MaximumPosition < blockEnd)
        m_CacheEnd = m_CacheStart + (m_MaximumPosition - blockStart);
}

void CachedReader::StartReadingAtBlock(size_t position)
{
    CacheReaderBase& cacher = *m_Cacher;
    if (cacher.HasFixedLayout())
        TakeFixedLayout(cacher);
    else
    {
        m_CacheSize = cacher.GetBlockSize();
        // A cacher without a fixed block size reports divisor 0, which does not match, so the
        // plain division is used.
        m_PlainDivision = cacher.GetBlockDivision().GetDivisor() == m_CacheSize
                              ? cacher.GetBlockDivision()
                              : BlockDivision::Plain(m_CacheSize);
        m_Division = &m_PlainDivision;
        m_DataSize = cacher.GetDataSize();
        m_RangeEnd = std::min(m_MaximumPosition, m_DataSize);
    }
    m_Block = BlockOf(position);
    LockCacheBlockBounded();
    m_ActivePosition = m_CacheStart + (position - m_Block * m_CacheSize);
}

void CachedReader::OutOfBoundsError()
{
    std::string message = "The file '" + m_Cacher->GetSourceName() +
                          "' is corrupted! Remove it and launch zelva again!\n[Position out of bounds!]";
    FatalErrorString(message.c_str());
    m_OutOfBoundsRead = true;
}

void CachedReader::ReportOutOfBounds()
{
    if (!m_OutOfBoundsRead)
        OutOfBoundsError();
}

bool CachedReader::CheckRange(size_t position, size_t size)
{
    // StartReading leaves the flag set, so the message is not repeated for later ranges.
    if (m_OutOfBoundsRead)
        return false;
    // position + size is formed without overflow: the size is compared with what remains.
    size_t dataSize = m_DataSize;
    // The position is tested first so that the subtraction cannot wrap; once both tests pass, the
    // sum below cannot overflow either.
    if (position > dataSize || size > dataSize - position)
        OutOfBoundsError();
    else if (position + size > m_MaximumPosition)
        OutOfBoundsError();
    else if (position < m_MinimumPosition)
        OutOfBoundsError();
    return !m_OutOfBoundsRead;
}

void CachedReader::SetPosition(size_t position)
{
    CheckRange(position, 0);
    size_t block = BlockOf(position);
    if (block != m_Block || !m_Locked)
    {
        if (m_Locked)
            UnlockCacheBlock();
        m_Block = block;
        LockCacheBlockBounded();
    }
    m_ActivePosition = m_CacheStart + (position - m_Block * m_CacheSize);
}

void CachedReader::Skip(size_t size)
{
    // Signed, because Align may have moved the active pointer past the cache end.
    if (m_CacheEnd - m_ActivePosition >= static_cast<ptrdiff_t>(size))
        m_ActivePosition += size;
    else
        SetPosition(GetPosition() + size);
}

void CachedReader::ReadAcrossBlocks(void* data, size_t size)
{
    size_t position = GetPosition();
    if (!CheckRange(position, size))
    {
        std::memset(data, 0, size);
        return;
    }
    // A pointer standing at the end of its block already means the first byte of the next one;
    // this takes that block before the copy.
    SetPosition(position);
    uint8_t* out = static_cast<uint8_t*>(data);
    size_t inBlock = std::min(size, static_cast<size_t>(m_CacheEnd - m_ActivePosition));
    std::memcpy(out, m_ActivePosition, inBlock);
    if (inBlock == size)
    {
        m_ActivePosition += size;
        return;
    }
    // With 64-byte blocks, 8 bytes at position 60 are copied as 4 and 4. One change of block is
    // enough because the size is at most one block.
    SetPosition(position + inBlock);
    std::memcpy(out + inBlock, m_ActivePosition, size - inBlock);
    m_ActivePosition += size - inBlock;
}

void CachedReader::UpdateReadCache(void* data, size_t size)
{
    size_t position = GetPosition();
    if (!CheckRange(position, size))
    {
        std::memset(data, 0, size);
        return;
    }
    uint8_t* out = static_cast<uint8_t*>(data);
    size_t remaining = size;

    // Up to the next block boundary through the block-crossing path.
    size_t offsetInBlock = position % m_CacheSize;
    if (offsetInBlock != 0)
    {
        // With 64-byte blocks, 200 bytes at position 100 split into a head of 28, two whole blocks
        // from 128, and a tail of 44 from 256.
        size_t head = std::min(remaining, m_CacheSize - offsetInBlock);
        ReadAcrossBlocks(out, head);
        out += head;
        remaining -= head;
        position += head;
    }

    // Whole blocks straight from the cacher, without locking.
    size_t end = std::min(m_DataSize, position + remaining);
    size_t wholeBlocks = end > position ? (end - position) / m_CacheSize : 0;
    if (wholeBlocks > 0)
    {
        size_t bytes = wholeBlocks * m_CacheSize;
        m_Cacher->ReadRange(out, position, bytes);
        out += bytes;
        remaining -= bytes;
        position += bytes;
        // ReadRange does not move the reader, so the position is advanced here before the tail is
        // read.
        SetPosition(position);
    }

    while (remaining > 0)
    {
        size_t piece = std::min(remaining, m_CacheSize);
        ReadAcrossBlocks(out, piece);
        out += piece;
        remaining -= piece;
    }
}

void CachedReader::SetActiveResourceImage(ResourceImageGroupKind kind)
{
    // kResourceImageNone lands here too and deselects the image.
    if (kind < 0 || kind >= kResourceImageGroupCount)
        m_ActiveResourceImage = nullptr;
    else
        m_ActiveResourceImage = m_ResourceImageGroup.resourceImages[kind];
}

uint8_t* CachedReader::GetResourceImageData(size_t offset, size_t)
{
    if (m_ActiveResourceImage == nullptr)
    {
        std::string message = "Resource image for '" + m_Cacher->GetSourceName() + "' couldn't be loaded!";
        ErrorString(message.c_str());
        return nullptr;
    }
    return m_ActiveResourceImage->GetData() + offset;
}

void ReadFromCacher(CacheReaderBase& cacher, void* destination, size_t position, size_t size)
{
    size_t blockSize = cacher.GetBlockSize();
    uint8_t* out = static_cast<uint8_t*>(destination);
    while (size > 0)
    {
        size_t block = position / blockSize;
        uint8_t* start = nullptr;
        uint8_t* end = nullptr;
        cacher.LockBlock(block, &start, &end);
        size_t offset = position - block * blockSize;
        size_t available = static_cast<size_t>(end - start);
        // A block that ends before the position stops the copy, leaving the rest of the
        // destination unwritten; the block is still unlocked first.
        if (offset >= available)
        {
            cacher.UnlockBlock(block);
            break;
        }
        size_t piece = std::min(size, available - offset);
        std::memcpy(out, start + offset, piece);
        cacher.UnlockBlock(block);
        out += piece;
        position += piece;
        size -= piece;
    }
}
