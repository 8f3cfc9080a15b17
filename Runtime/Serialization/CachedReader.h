#pragma once
// Reading through a block cache. A CacheReaderBase presents its data as fixed-size blocks
// addressed by absolute byte position; a CachedReader keeps exactly one block locked and
// serves every read that lies inside it with a plain copy. A block the cacher hands out by
// address alone is taken with the addressable blocks that follow it in memory, as one span.
// Block changes, values that straddle two locked blocks, large reads and reads outside the
// permitted range go through the slow paths.

#include "Runtime/Foundation/Memory/MemLabels.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// Division of positions by a block size, as a multiply and a shift for positions below 2^32
// (exact there) and a plain division above. Setting one up divides once; a plain one divides
// every time.
class BlockDivision
{
public:
    BlockDivision() = default;
    explicit BlockDivision(size_t divisor);
    static BlockDivision Plain(size_t divisor)
    {
        BlockDivision division;
        division.m_Divisor = divisor;
        return division;
    }

    size_t GetDivisor() const { return m_Divisor; }
    size_t Divide(size_t position) const
    {
        if (m_Magic != 0 && (position >> 32) == 0)
            return static_cast<size_t>((static_cast<unsigned __int128>(position) * m_Magic) >> m_Shift);
        return position / m_Divisor;
    }

private:
    size_t m_Divisor = 0;
    uint64_t m_Magic = 0;
    int m_Shift = 0;
};

// A data source seen as blocks.
class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() = default;
    // Copies size bytes at the absolute position into the destination.
    virtual void ReadRange(void* destination, size_t position, size_t size) = 0;
    // Makes the block addressable; start and end are its first and one-past-last byte.
    virtual void LockBlock(size_t block, uint8_t** start, uint8_t** end) = 0;
    virtual void UnlockBlock(size_t block) = 0;
    // A multiple of 4.
    virtual size_t GetBlockSize() const = 0;
    virtual std::string GetSourceName() const = 0;
    virtual size_t GetDataSize() const = 0;
    // The whole data when it is contiguous in memory; the base logs and answers null.
    virtual const uint8_t* GetAddressOfMemory();

    // The block size as a set-up division, when the cacher's block size is fixed for its life;
    // otherwise one of divisor 0.
    const BlockDivision& GetBlockDivision() const { return m_BlockDivision; }
    // The data size, when the cacher's block size and data size are fixed for its life (set
    // together with the division); otherwise GetDataSize answers.
    bool HasFixedLayout() const { return m_HasFixedLayout; }
    size_t GetFixedDataSize() const { return m_FixedDataSize; }

    // The blocks that lie one after another in memory and whose locking and unlocking only
    // hand out their addresses: [begin, end) in absolute positions, begin a block start, end a
    // block start or the end of the data; the byte at begin is at data. Empty (begin == end)
    // when the cacher has none. A reader takes such a block without calling the cacher.
    const uint8_t* GetAddressableData() const { return m_AddressableData; }
    size_t GetAddressableBegin() const { return m_AddressableBegin; }
    size_t GetAddressableEnd() const { return m_AddressableEnd; }

    // The addressable block a reader took last, with the addressable blocks after it: the next
    // object of a file usually lies in it, and a reader then takes it without dividing its
    // position. Length 0 when none.
    struct AddressedBlock
    {
        size_t block = 0;
        size_t start = 0;
        size_t length = 0;
        uint8_t* data = nullptr;
    };
    const AddressedBlock& GetLastAddressedBlock() const { return m_LastAddressedBlock; }
    void SetLastAddressedBlock(const AddressedBlock& block) { m_LastAddressedBlock = block; }

protected:
    void SetFixedBlockSize(size_t blockSize) { m_BlockDivision = BlockDivision(blockSize); }
    // The block size and the data size both stay as given for the cacher's life.
    void SetFixedLayout(size_t blockSize, size_t dataSize)
    {
        SetFixedBlockSize(blockSize);
        m_FixedDataSize = dataSize;
        m_HasFixedLayout = true;
    }
    // Only for a cacher of a fixed layout.
    void SetAddressableBlocks(const uint8_t* data, size_t begin, size_t end)
    {
        m_AddressableData = data;
        m_AddressableBegin = begin;
        m_AddressableEnd = end;
        m_LastAddressedBlock = AddressedBlock();
    }
    void ClearAddressableBlocks() { SetAddressableBlocks(nullptr, 0, 0); }

private:
    BlockDivision m_BlockDivision;
    size_t m_FixedDataSize = 0;
    bool m_HasFixedLayout = false;
    const uint8_t* m_AddressableData = nullptr;
    size_t m_AddressableBegin = 0;
    size_t m_AddressableEnd = 0;
    AddressedBlock m_LastAddressedBlock;
};

// A second data blob of a serialized file from which arrays take their elements.
class ResourceImage
{
public:
    // Nothing read: empty data under the path.
    explicit ResourceImage(const std::string& path);
    // Reads the whole file into memory (16-byte aligned, kMemResource) when readWholeFile.
    ResourceImage(const std::string& path, bool readWholeFile);
    ~ResourceImage();
    ResourceImage(const ResourceImage&) = delete;
    ResourceImage& operator=(const ResourceImage&) = delete;

    uint8_t* GetData() const { return m_Data; }
    size_t GetSize() const { return m_Size; }
    const std::string& GetPath() const { return m_Path; }

private:
    uint8_t* m_Data;
    size_t m_Size;
    std::string m_Path;
};

// The three resource images of a file being read; any of them may be absent.
enum ResourceImageGroupKind
{
    kResourceImageNone = -1,
    kStreamingResourceImage = 0,
    kGPUResourceImage = 1,
    kTextureResourceImage = 2,
    kResourceImageGroupCount = 3
};

struct ResourceImageGroup
{
    ResourceImage* resourceImages[kResourceImageGroupCount] = {nullptr, nullptr, nullptr};
};

class CachedReader
{
public:
    CachedReader() = default;
    ~CachedReader()
    {
        if (m_Locked && m_Cacher != nullptr)
            UnlockCacheBlock();
    }
    CachedReader(const CachedReader&) = delete;
    CachedReader& operator=(const CachedReader&) = delete;

    // Permits [position, position + size); locks the block holding position.
    void StartReading(CacheReaderBase& cacher, size_t position, size_t size)
    {
        if (m_Locked)
            UnlockCacheBlock();
        m_Cacher = &cacher;
        m_MinimumPosition = position;
        m_MaximumPosition = position + size;
        const CacheReaderBase::AddressedBlock& last = cacher.GetLastAddressedBlock();
        if (position - last.start >= last.length)
        {
            StartReadingAtBlock(position);
            return;
        }
        // The block the previous reader took by its address (the cacher's layout is fixed).
        TakeFixedLayout(cacher);
        m_Block = last.block;
        TakeAddressedBlock(last);
        m_ActivePosition = last.data + (position - last.start);
    }
    // Range-checks (size 0), unlocks the current and locks the new block when it changes.
    void SetPosition(size_t position);
    size_t GetPosition() const
    {
        return m_Block * m_CacheSize + static_cast<size_t>(m_ActivePosition - m_CacheStart);
    }
    // Range-checks the final position, unlocks, and returns it.
    size_t End()
    {
        const size_t position = GetPosition();
        // Inside [minimum, smaller of maximum and data size]: what the range check of size 0
        // passes.
        if (position < m_MinimumPosition || position > m_RangeEnd)
            CheckRange(position, 0);
        if (m_Locked)
            UnlockCacheBlock();
        m_Block = static_cast<size_t>(-1);
        m_ActivePosition = m_CacheStart = m_CacheEnd = nullptr;
        return position;
    }

    // The general read: fast inside the block, else range-checked and block-wise.
    void Read(void* data, size_t size)
    {
        if (m_CacheEnd - m_ActivePosition >= static_cast<ptrdiff_t>(size))
        {
            CopyBytes(data, m_ActivePosition, size);
            m_ActivePosition += size;
        }
        else
            UpdateReadCache(data, size);
    }
    // One value of at most one block.
    template <typename T> void Read(T& value)
    {
        if (m_CacheEnd - m_ActivePosition >= static_cast<ptrdiff_t>(sizeof(T)))
        {
            std::memcpy(&value, m_ActivePosition, sizeof(T));
            m_ActivePosition += sizeof(T);
        }
        else
            ReadAcrossBlocks(&value, sizeof(T));
    }
    // One value of at most one block, returned: a count or a flag the caller tests lands in a
    // register, without a store to a local and a load back.
    template <typename T> T ReadValue()
    {
        if (m_CacheEnd - m_ActivePosition >= static_cast<ptrdiff_t>(sizeof(T)))
        {
            T value;
            std::memcpy(&value, m_ActivePosition, sizeof(T));
            m_ActivePosition += sizeof(T);
            return value;
        }
        return ReadValueAcrossBlocks<T>();
    }
    void Skip(size_t size);
    // Rounds the position up to a multiple of 4; no bounds check.
    void Align()
    {
        size_t offset = static_cast<size_t>(m_ActivePosition - m_CacheStart);
        m_ActivePosition = m_CacheStart + ((offset + 3) & ~size_t(3));
    }

    // The slow path of a value of at most one block: zero-filled on a bad range.
    void ReadAcrossBlocks(void* data, size_t size);
    // The slow path of the general read.
    void UpdateReadCache(void* data, size_t size);
    // The slow path of ReadValue: zero on a bad range, as ReadAcrossBlocks leaves it.
    template <typename T> __attribute__((noinline)) T ReadValueAcrossBlocks()
    {
        T value;
        ReadAcrossBlocks(&value, sizeof(T));
        return value;
    }

    // Position + size inside the data and the permitted range; otherwise logs the corruption
    // message once and sets the flag. Answers whether the range is valid.
    bool CheckRange(size_t position, size_t size);
    // Bytes left between the position and the end of the permitted range (and of the data).
    size_t GetRemainingSize() const
    {
        const size_t position = GetPosition();
        return position < m_RangeEnd ? m_RangeEnd - position : 0;
    }
    // Reports an invalid count like an out-of-range read (message once, flag set).
    void ReportOutOfBounds();

    bool IsOutOfBounds() const { return m_OutOfBoundsRead; }
    CacheReaderBase* GetCacher() const { return m_Cacher; }

    // Resource images: the group of the file, and the one the next container reads from.
    void SetResourceImageGroup(const ResourceImageGroup& group) { m_ResourceImageGroup = group; }
    const ResourceImageGroup& GetResourceImageGroup() const { return m_ResourceImageGroup; }
    void SetActiveResourceImage(ResourceImageGroupKind kind);
    void ClearActiveResourceImage() { m_ActiveResourceImage = nullptr; }
    ResourceImage* GetActiveResourceImage() const { return m_ActiveResourceImage; }
    // Data pointer + offset of the active image (size not compared), or logs and null.
    uint8_t* GetResourceImageData(size_t offset, size_t size);

    // Direct access for the streamed reader's inlined fast paths. The active pointer may lie
    // past the cache end (after Align or a bad SetPosition): every fast path compares signed.
    uint8_t* m_ActivePosition = nullptr;
    uint8_t* m_CacheStart = nullptr;
    uint8_t* m_CacheEnd = nullptr;

private:
    // Most reads of a variable size are a few bytes (names, small arrays): those are copied
    // here as two overlapping words each way, inside both ranges, instead of through a call.
    static void CopyBytes(void* destination, const uint8_t* source, size_t size)
    {
        uint8_t* out = static_cast<uint8_t*>(destination);
        if (size > 32)
        {
            std::memcpy(out, source, size);
            return;
        }
        if (size > 16)
        {
            uint8_t head[16], tail[16];
            std::memcpy(head, source, 16);
            std::memcpy(tail, source + size - 16, 16);
            std::memcpy(out, head, 16);
            std::memcpy(out + size - 16, tail, 16);
        }
        else if (size >= 8)
        {
            uint64_t head, tail;
            std::memcpy(&head, source, 8);
            std::memcpy(&tail, source + size - 8, 8);
            std::memcpy(out, &head, 8);
            std::memcpy(out + size - 8, &tail, 8);
        }
        else if (size >= 4)
        {
            uint32_t head, tail;
            std::memcpy(&head, source, 4);
            std::memcpy(&tail, source + size - 4, 4);
            std::memcpy(out, &head, 4);
            std::memcpy(out + size - 4, &tail, 4);
        }
        else if (size > 0)
        {
            // 1 to 3 bytes: the first, the middle and the last (some of them the same).
            const uint8_t first = source[0], middle = source[size / 2], last = source[size - 1];
            out[0] = first;
            out[size / 2] = middle;
            out[size - 1] = last;
        }
    }
    size_t BlockOf(size_t position) const { return m_Division->Divide(position); }
    void LockCacheBlockBounded();
    // StartReading once the cacher and the permitted range are set.
    void StartReadingAtBlock(size_t position);
    // A cacher of a fixed layout has the division set up once and its sizes at hand: reading
    // an object then costs no division and no call for them. The permitted range is set.
    void TakeFixedLayout(const CacheReaderBase& cacher)
    {
        m_Division = &cacher.GetBlockDivision();
        m_CacheSize = m_Division->GetDivisor();
        m_DataSize = cacher.GetFixedDataSize();
        m_RangeEnd = m_MaximumPosition < m_DataSize ? m_MaximumPosition : m_DataSize;
    }
    // Makes an addressable block the locked one, its end clipped to the permitted range.
    void TakeAddressedBlock(const CacheReaderBase::AddressedBlock& block)
    {
        size_t end = block.start + block.length;
        // The permitted range ends inside this block: reads past it take the slow path.
        if (m_MaximumPosition >= block.start && m_MaximumPosition < end)
            end = m_MaximumPosition;
        m_CacheStart = block.data;
        m_CacheEnd = block.data + (end - block.start);
        m_Locked = true;
        m_LockedByAddress = true;
    }
    // Unlocks the block through the cacher unless it was taken by its address.
    void UnlockCacheBlock()
    {
        if (!m_LockedByAddress)
            m_Cacher->UnlockBlock(m_Block);
        m_Locked = false;
    }
    void OutOfBoundsError();

    CacheReaderBase* m_Cacher = nullptr;
    size_t m_Block = 0;
    size_t m_CacheSize = 0;
    // Divides by m_CacheSize: the cacher's division, or m_PlainDivision.
    const BlockDivision* m_Division = &m_PlainDivision;
    BlockDivision m_PlainDivision;
    size_t m_MinimumPosition = 0;
    size_t m_MaximumPosition = 0;
    // The smaller of the maximum position and the data size, fixed at StartReading.
    size_t m_RangeEnd = 0;
    // The cacher's data size, fixed at StartReading.
    size_t m_DataSize = 0;
    bool m_OutOfBoundsRead = false;
    bool m_Locked = false;
    // The locked block is one of the cacher's addressable blocks: unlocking it needs no call.
    bool m_LockedByAddress = false;
    ResourceImage* m_ActiveResourceImage = nullptr;
    ResourceImageGroup m_ResourceImageGroup;
};

// Copies a range from any cacher by locking each block it touches.
void ReadFromCacher(CacheReaderBase& cacher, void* destination, size_t position, size_t size);
