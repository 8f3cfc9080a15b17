/*
 * Serves a file in fixed-size blocks from two buffers filled by asynchronous reads. LockBlock
 * finds or requests the block, may start a read of the following one in the other slot, and then
 * waits for its own, so a sequential reader can find its next block already requested. UnlockBlock
 * frees the slot for reuse but keeps its data, and ReadRange bypasses both slots with a request of
 * its own.
 */
#include "Runtime/Serialization/FileCacherRead.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Serialization/Files/FileSystem.h"

#include <cstring>

FileCacherRead::FileCacherRead(const std::string& path, size_t blockSize)
    : m_Path(path), m_AbsolutePath(PathToAbsolute(path.c_str())), m_BlockSize(blockSize), m_FileSize(0),
      m_IssuedReads(0)
{
    FileSystemEntry entry(path.c_str());
    m_FileSize = static_cast<size_t>(entry.Size());
    SetFixedLayout(m_BlockSize, m_FileSize);
    for (Slot& slot : m_Slots)
    {
        slot.buffer = static_cast<uint8_t*>(
            malloc_internal(m_BlockSize, 16, kMemFile, kAllocateOptionNone, __FILE__, __LINE__));
        slot.request.path = m_AbsolutePath;
        // With no read queued yet, the slot counts as not in flight, so the first LockBlock can
        // pick it.
        slot.request.status = kAsyncReadDone;
    }
    m_DirectRequest.path = m_AbsolutePath;
}

FileCacherRead::~FileCacherRead()
{
    for (Slot& slot : m_Slots)
    {
        // A queued read still writes into the buffer, so it has to end before the memory is freed.
        AsyncReadWait(slot.request);
        free_alloc_internal(slot.buffer, kMemFile);
    }
    AsyncReadCloseFile(m_AbsolutePath);
}

void FileCacherRead::IssueRead(Slot& slot, size_t block)
{
    slot.block = static_cast<long>(block);
    slot.size = 0;
    size_t start = block * m_BlockSize;
    // A block past the end stays empty: size 0 makes LockBlock return equal start and end
    // pointers, and no read is issued.
    if (start >= m_FileSize)
        return;
    // The last block may be short: with 100-byte blocks and a 250-byte file, block 2 starts at 200
    // and gets 50 bytes.
    slot.size = std::min(m_BlockSize, m_FileSize - start);
    slot.request.buffer = slot.buffer;
    slot.request.offset = static_cast<uint32_t>(start);
    slot.request.size = static_cast<uint32_t>(slot.size);
    if (m_IssuedReads < kIssueLogSize)
        m_IssueLog[m_IssuedReads] = static_cast<long>(block);
    ++m_IssuedReads;
    AsyncReadRequest(slot.request);
}

void FileCacherRead::LockBlock(size_t block, uint8_t** start, uint8_t** end)
{
    int index = -1;
    for (int i = 0; i < kSlotCount; ++i)
        if (m_Slots[i].block == static_cast<long>(block))
            index = i;
    if (index < 0)
    {
        // Prefer the second slot when both are free; wait for the first when both are busy.
        if (!InFlight(m_Slots[1]) && m_Slots[1].lockCount == 0)
            index = 1;
        else if (!InFlight(m_Slots[0]) && m_Slots[0].lockCount == 0)
            index = 0;
        else
        {
            AsyncReadWait(m_Slots[0].request);
            index = 0;
        }
        IssueRead(m_Slots[index], block);
    }
    Slot& slot = m_Slots[index];

    // Read ahead the next block into the other slot.
    Slot& other = m_Slots[1 - index];
    // The other slot is left alone while it is locked or being filled, if it already holds the
    // next block, or if that block would start at or past the end of the file.
    if (!InFlight(other) && other.lockCount == 0 && other.block != static_cast<long>(block + 1) &&
        (block + 1) * m_BlockSize < m_FileSize)
        IssueRead(other, block + 1);

    AsyncReadWait(slot.request);
    slot.lockCount = 1;
    if (slot.request.status == kAsyncReadFailed)
    {
        // A failed read yields zeros rather than stale bytes.
        std::memset(slot.buffer, 0, slot.size);
    }
    *start = slot.buffer;
    *end = slot.buffer + slot.size;
}

void FileCacherRead::UnlockBlock(size_t block)
{
    for (Slot& slot : m_Slots)
        if (slot.block == static_cast<long>(block) && slot.lockCount == 1)
        {
            slot.lockCount = 0;
            return;
        }
}

void FileCacherRead::ReadRange(void* destination, size_t position, size_t size)
{
    if (position > m_FileSize || m_FileSize - position < size)
        ErrorString("m_FileSize - position < size");
    m_DirectRequest.buffer = destination;
    m_DirectRequest.offset = static_cast<uint32_t>(position);
    m_DirectRequest.size = static_cast<uint32_t>(size);
    AsyncReadRequest(m_DirectRequest);
    AsyncReadWait(m_DirectRequest);
    // As for blocks: a failed read yields zeros rather than whatever the buffer held.
    if (m_DirectRequest.status == kAsyncReadFailed)
        std::memset(destination, 0, size);
}
