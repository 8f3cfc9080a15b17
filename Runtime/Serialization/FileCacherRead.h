#pragma once
// A cacher over a file: two block slots read through the asynchronous reader, with the
// next block read ahead into the other slot while the current one is decoded.

#include "Runtime/Foundation/Files/AsyncReadManager.h"
#include "Runtime/Serialization/CachedReader.h"

#include <string>

class FileCacherRead : public CacheReaderBase
{
public:
    enum
    {
        kSlotCount = 2
    };

    FileCacherRead(const std::string& path, size_t blockSize);
    ~FileCacherRead() override;
    FileCacherRead(const FileCacherRead&) = delete;
    FileCacherRead& operator=(const FileCacherRead&) = delete;

    void ReadRange(void* destination, size_t position, size_t size) override;
    void LockBlock(size_t block, uint8_t** start, uint8_t** end) override;
    void UnlockBlock(size_t block) override;
    size_t GetBlockSize() const override { return m_BlockSize; }
    std::string GetSourceName() const override { return m_Path; }
    size_t GetDataSize() const override { return m_FileSize; }

    // The block a slot holds (-1 when none) and whether a read was issued for it.
    long GetSlotBlock(int slot) const { return m_Slots[slot].block; }
    // Block reads issued so far, in order (read-ahead included).
    size_t GetIssuedReadCount() const { return m_IssuedReads; }
    long GetIssuedRead(size_t index) const { return index < kIssueLogSize ? m_IssueLog[index] : -1; }

private:
    enum
    {
        kIssueLogSize = 64
    };
    struct Slot
    {
        uint8_t* buffer = nullptr;
        long block = -1;
        int lockCount = 0;
        size_t size = 0;
        AsyncReadCommand request;
    };

    void IssueRead(Slot& slot, size_t block);
    bool InFlight(const Slot& slot) const { return slot.request.status == kAsyncReadQueued; }

    std::string m_Path;
    std::string m_AbsolutePath;
    size_t m_BlockSize;
    size_t m_FileSize;
    Slot m_Slots[kSlotCount];
    AsyncReadCommand m_DirectRequest;
    size_t m_IssuedReads;
    long m_IssueLog[kIssueLogSize];
};
