/*
 * Keeps file bytes in memory and serves them through streams and file entries. A call on an entry
 * reaches StreamAccessorHandler, which passes it to its FileStream; MemoryFileStream checks the
 * open mode, tracks the position and hands the bytes to a MemoryFileData store. Streams can share
 * one store, whose mutex guards the bytes, while a stream's position has no lock.
 * MakeMemoryBufferEntry builds this chain for a caller's buffer, and closing the entry takes it
 * down again.
 */
#include "Runtime/Serialization/Files/FileStream.h"

#include <algorithm>
#include <cstring>

// Adds the offset to the base chosen by the origin and refuses overflow and negative results. With
// size 100, an offset of 10 from kSeekEnd gives 90, while 101 gives -1 and so false. A target past
// the end is left for the stream to judge.
bool FileStream::ComputeSeekTarget(uint64_t current, uint64_t size, int64_t offset, FileSeekOrigin origin,
                                   uint64_t* target)
{
    // kSeekEnd counts a positive offset back from the end.
    int64_t base;
    switch (origin)
    {
    case kSeekBegin:
        base = 0;
        break;
    case kSeekCurrent:
        base = static_cast<int64_t>(current);
        break;
    case kSeekEnd:
        base = static_cast<int64_t>(size);
        // INT64_MIN has no positive counterpart, so negating it would overflow.
        if (offset == INT64_MIN)
            return false;
        offset = -offset;
        break;
    default:
        return false;
    }
    int64_t result;
    if (__builtin_add_overflow(base, offset, &result) || result < 0)
        return false;
    *target = static_cast<uint64_t>(result);
    return true;
}

void MemoryFileData::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 marks the last holder. The
    // acquire-release order makes the other holders' earlier work visible to the thread that
    // destroys the store.
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // Copied out first because the label is a member of the object being destroyed.
        MemLabelId label = m_Label;
        delete_internal(this, label);
    }
}

// ---------------------------------------------------------------------------------------
// ChunkedMemoryFileData

ChunkedMemoryFileData::ChunkedMemoryFileData(MemLabelId label, uint32_t chunkSize)
    : MemoryFileData(label), m_ChunkSize(chunkSize == 0 ? uint32_t(kDefaultChunkSize) : chunkSize),
      m_Chunks(label), m_Size(0), m_LockedCopy(nullptr)
{
    m_Chunks.reserve(kInitialChunkSlots);
}

ChunkedMemoryFileData::~ChunkedMemoryFileData()
{
    for (uint8_t* chunk : m_Chunks)
        free_alloc_internal(chunk, m_Label);
}

bool ChunkedMemoryFileData::IsChunkAllocated(size_t index)
{
    Mutex::AutoLock lock(m_Mutex);
    return index < m_Chunks.size() && m_Chunks[index] != nullptr;
}

// Fills with zeros where a slot is null or the chunk list is shorter than the size, as after a
// write far past the end or a SetLength that grew the file.
uint64_t ChunkedMemoryFileData::ReadAt(uint64_t position, uint64_t size, void* buffer)
{
    Mutex::AutoLock lock(m_Mutex);
    if (position >= m_Size)
        return 0;
    uint64_t count = std::min(size, m_Size - position);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < count)
    {
        uint64_t at = position + done;
        size_t index = static_cast<size_t>(at / m_ChunkSize);
        uint32_t inChunk = static_cast<uint32_t>(at % m_ChunkSize);
        uint64_t piece = std::min<uint64_t>(count - done, m_ChunkSize - inChunk);
        if (index < m_Chunks.size() && m_Chunks[index] != nullptr)
            std::memcpy(out + done, m_Chunks[index] + inChunk, static_cast<size_t>(piece));
        else
            std::memset(out + done, 0, static_cast<size_t>(piece));
        done += piece;
    }
    return count;
}

// Splits the write at chunk borders: with 8192-byte chunks, 10 bytes at position 8190 need (8200 +
// 8191) / 8192 = 2 chunks, 2 bytes going to the first and 8 to the second. Skipped chunks keep
// null slots and take no storage.
uint64_t ChunkedMemoryFileData::WriteAt(uint64_t position, uint64_t size, const void* buffer)
{
    Mutex::AutoLock lock(m_Mutex);
    if (size == 0)
        return 0;
    uint64_t end;
    if (__builtin_add_overflow(position, size, &end))
        return 0;
    uint64_t chunksNeeded = (end + m_ChunkSize - 1) / m_ChunkSize;
    if (chunksNeeded > SIZE_MAX / sizeof(uint8_t*))
        return 0;
    if (m_Chunks.size() < chunksNeeded)
        m_Chunks.resize_initialized(static_cast<size_t>(chunksNeeded), nullptr);
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < size)
    {
        uint64_t at = position + done;
        size_t index = static_cast<size_t>(at / m_ChunkSize);
        uint32_t inChunk = static_cast<uint32_t>(at % m_ChunkSize);
        uint64_t piece = std::min<uint64_t>(size - done, m_ChunkSize - inChunk);
        if (m_Chunks[index] == nullptr)
        {
            m_Chunks[index] = static_cast<uint8_t*>(malloc_internal(
                m_ChunkSize, 16, m_Label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
            // Out of memory ends the write early; the return value counts the bytes stored before
            // that.
            if (m_Chunks[index] == nullptr)
                break;
            // The write may cover only part of the chunk, and the rest must read as zeros.
            std::memset(m_Chunks[index], 0, m_ChunkSize);
        }
        std::memcpy(m_Chunks[index] + inChunk, in + done, static_cast<size_t>(piece));
        done += piece;
    }
    if (position + done > m_Size)
        m_Size = position + done;
    return done;
}

void ChunkedMemoryFileData::SetLength(uint64_t length)
{
    Mutex::AutoLock lock(m_Mutex);
    // The minimum keeps growth from adding slots; ReadAt supplies the zeros. Shrinking 20000 bytes
    // to 10000 with 8192-byte chunks keeps 2 of 3 chunks and clears the second from byte 1808 on.
    size_t keep =
        static_cast<size_t>(std::min<uint64_t>((length + m_ChunkSize - 1) / m_ChunkSize, m_Chunks.size()));
    for (size_t i = keep; i < m_Chunks.size(); ++i)
        free_alloc_internal(m_Chunks[i], m_Label);
    m_Chunks.resize_uninitialized(keep);
    // Bytes of the last kept chunk beyond the new end read as zeros when the file grows again.
    if (keep > 0 && m_Chunks[keep - 1] != nullptr && length % m_ChunkSize != 0 && length < m_Size)
    {
        uint32_t from = static_cast<uint32_t>(length % m_ChunkSize);
        std::memset(m_Chunks[keep - 1] + from, 0, m_ChunkSize - from);
    }
    m_Size = length;
}

uint64_t ChunkedMemoryFileData::Size()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Size;
}

// The mutex stays locked even when this returns false, so each call has to be paired with
// UnlockData. Data within one allocated chunk is given out directly; otherwise a contiguous copy
// is made, and changes to it do not reach the chunks.
bool ChunkedMemoryFileData::LockData(void** data)
{
    m_Mutex.Lock();
    m_LockedCopy = nullptr;
    if (m_Size == 0)
        *data = nullptr;
    else if (m_Size <= m_ChunkSize && !m_Chunks.empty() && m_Chunks[0] != nullptr)
        *data = m_Chunks[0];
    else
    {
        m_LockedCopy = malloc_internal(static_cast<size_t>(m_Size), 16, m_Label,
                                       kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
        if (m_LockedCopy != nullptr)
        {
            // Unlocked read: the recursive lock is already held by this thread.
            ReadAt(0, m_Size, m_LockedCopy);
        }
        *data = m_LockedCopy;
    }
    return *data != nullptr || m_Size == 0;
}

void ChunkedMemoryFileData::UnlockData(void*)
{
    if (m_LockedCopy != nullptr)
        free_alloc_internal(m_LockedCopy, m_Label);
    m_LockedCopy = nullptr;
    m_Mutex.Unlock();
}

// ---------------------------------------------------------------------------------------
// FlatMemoryFileData

FlatMemoryFileData::FlatMemoryFileData(MemLabelId label, void* buffer, uint64_t size, bool owned)
    : MemoryFileData(label), m_Buffer(static_cast<uint8_t*>(buffer)), m_Size(size), m_Capacity(size),
      m_Owned(owned)
{
}

FlatMemoryFileData::FlatMemoryFileData(MemLabelId label, uint64_t reserve)
    : MemoryFileData(label), m_Buffer(nullptr), m_Size(0), m_Capacity(0), m_Owned(true)
{
    // A failed reservation is not reported: the capacity stays 0 and a later write tries to grow
    // again.
    Grow(reserve);
}

FlatMemoryFileData::~FlatMemoryFileData()
{
    if (m_Owned)
        free_alloc_internal(m_Buffer, m_Label);
}

// Outside the constructor the caller holds the lock. The old buffer is let go only after the copy,
// so a failure leaves the store as it was. Growing a borrowed buffer, which SetLength can bring
// about, leaves the caller's memory alone and makes the store owner of the new one.
bool FlatMemoryFileData::Grow(uint64_t capacity)
{
    if (capacity <= m_Capacity)
        return true;
    if (capacity > SIZE_MAX / 2)
        return false;
    uint8_t* grown =
        static_cast<uint8_t*>(malloc_internal(static_cast<size_t>(capacity), 16, m_Label,
                                              kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (grown == nullptr)
        return false;
    if (m_Size > 0)
        std::memcpy(grown, m_Buffer, static_cast<size_t>(m_Size));
    if (m_Owned)
        free_alloc_internal(m_Buffer, m_Label);
    m_Buffer = grown;
    m_Capacity = capacity;
    m_Owned = true;
    return true;
}

uint64_t FlatMemoryFileData::ReadAt(uint64_t position, uint64_t size, void* buffer)
{
    Mutex::AutoLock lock(m_Mutex);
    if (position >= m_Size)
        return 0;
    uint64_t count = std::min(size, m_Size - position);
    std::memcpy(buffer, m_Buffer + position, static_cast<size_t>(count));
    return count;
}

// An owned buffer that is too small at least doubles, so small appends do not copy everything each
// time: with capacity 100, 10 bytes at position 95 grow it to 200.
uint64_t FlatMemoryFileData::WriteAt(uint64_t position, uint64_t size, const void* buffer)
{
    Mutex::AutoLock lock(m_Mutex);
    uint64_t end;
    if (size == 0 || __builtin_add_overflow(position, size, &end))
        return 0;
    uint64_t count = size;
    if (!m_Owned)
    {
        // A borrowed buffer never grows: the write keeps inside it.
        if (position >= m_Capacity)
            return 0;
        // With a capacity of 100, 10 bytes at position 95 are cut to 5.
        count = std::min(size, m_Capacity - position);
    }
    else if (end > m_Capacity && !Grow(std::max(end, m_Capacity * 2)))
        return 0;
    std::memcpy(m_Buffer + position, buffer, static_cast<size_t>(count));
    if (position + count > m_Size)
        m_Size = position + count;
    return count;
}

void FlatMemoryFileData::SetLength(uint64_t length)
{
    Mutex::AutoLock lock(m_Mutex);
    // A failed growth keeps the old size, which is how MemoryFileStream::SetLength notices it.
    if (length > m_Capacity && !Grow(length))
        return;
    // Bytes past the old size may be uninitialized or left over from before a shrink, so they are
    // cleared before they become readable.
    if (length > m_Size)
        std::memset(m_Buffer + m_Size, 0, static_cast<size_t>(length - m_Size));
    m_Size = length;
}

uint64_t FlatMemoryFileData::Size()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Size;
}

bool FlatMemoryFileData::LockData(void** data)
{
    m_Mutex.Lock();
    *data = m_Size == 0 ? nullptr : m_Buffer;
    return true;
}

void FlatMemoryFileData::UnlockData(void*)
{
    m_Mutex.Unlock();
}

// ---------------------------------------------------------------------------------------
// MemoryFileStream

MemoryFileStream::MemoryFileStream(MemoryFileData* data, FileOpenMode mode, MemLabelId label)
    : m_Data(data), m_Mode(mode), m_Label(label)
{
    // Data passed in gets an extra reference; new data already starts with a count of 1, which
    // belongs to this stream.
    if (m_Data != nullptr)
        m_Data->Retain();
    else
        m_Data = new (label, false, 16, __FILE__, __LINE__) ChunkedMemoryFileData(label);
}

MemoryFileStream::~MemoryFileStream()
{
    Close();
}

// Clearing the pointer lets the destructor call this again after an explicit Close without
// releasing twice.
bool MemoryFileStream::Close()
{
    if (m_Data != nullptr)
        m_Data->Release();
    m_Data = nullptr;
    return true;
}

// Moves the stream position to the end of what was read, although the start is given; Read depends
// on this to advance. At or past the end it succeeds with a count of 0 and leaves the position
// alone.
bool MemoryFileStream::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* read)
{
    if (read != nullptr)
        *read = 0;
    if (m_Data == nullptr || (m_Mode != kFileRead && m_Mode != kFileReadWrite))
        return false;
    if (position >= m_Data->Size())
        return true;
    uint64_t count = m_Data->ReadAt(position, size, buffer);
    m_Position = position + count;
    if (read != nullptr)
        *read = count;
    return true;
}

bool MemoryFileStream::WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* written)
{
    if (written != nullptr)
        *written = 0;
    if (m_Data == nullptr || m_Mode == kFileRead)
        return false;
    uint64_t count = m_Data->WriteAt(position, size, buffer);
    m_Position = position + count;
    if (written != nullptr)
        *written = count;
    // A write that did not fit (a borrowed buffer, memory exhausted) is no success: the
    // count says what was stored.
    return count == size;
}

// Unlike WriteAt, which accepts a position past the end, a seek must land between 0 and the size.
// A refused seek changes nothing.
bool MemoryFileStream::Seek(int64_t offset, FileSeekOrigin origin)
{
    if (m_Data == nullptr)
        return false;
    uint64_t size = m_Data->Size();
    uint64_t target;
    if (!ComputeSeekTarget(m_Position, size, offset, origin, &target) || target > size)
        return false;
    m_Position = target;
    return true;
}

bool MemoryFileStream::SetLength(uint64_t length)
{
    if (m_Data == nullptr || m_Mode == kFileRead)
        return false;
    m_Data->SetLength(length);
    return m_Data->Size() == length;
}

uint64_t MemoryFileStream::Size()
{
    return m_Data != nullptr ? m_Data->Size() : 0;
}

// ---------------------------------------------------------------------------------------
// StreamAccessorHandler and buffer entries

StreamAccessorHandler::~StreamAccessorHandler()
{
    // Covers a handler destroyed without Close, which sets m_Stream to null before deleting the
    // handler, so the stream is not freed twice.
    if (m_Owned && m_Stream != nullptr)
        delete_internal(m_Stream, m_Label);
}

// The mode is ignored here. The calls below use m_Stream without a check, so they need an Open
// that returned true.
bool StreamAccessorHandler::Open(FileSystemEntry& entry, FileOpenMode, uint32_t)
{
    entry.SetOpenState(reinterpret_cast<uintptr_t>(m_Stream));
    return m_Stream != nullptr;
}
bool StreamAccessorHandler::Read(FileSystemEntry&, uint64_t size, void* buffer, uint64_t* read)
{
    return m_Stream->Read(size, buffer, read);
}
bool StreamAccessorHandler::ReadAt(FileSystemEntry&, uint64_t position, uint64_t size, void* buffer,
                                   uint64_t* read)
{
    return m_Stream->ReadAt(position, size, buffer, read);
}
bool StreamAccessorHandler::Write(FileSystemEntry&, uint64_t size, const void* buffer, uint64_t* written)
{
    return m_Stream->Write(size, buffer, written);
}
bool StreamAccessorHandler::WriteAt(FileSystemEntry&, uint64_t position, uint64_t size, const void* buffer,
                                    uint64_t* written)
{
    return m_Stream->WriteAt(position, size, buffer, written);
}
bool StreamAccessorHandler::Seek(FileSystemEntry&, int64_t offset, FileSeekOrigin origin)
{
    return m_Stream->Seek(offset, origin);
}
uint64_t StreamAccessorHandler::Position(FileSystemEntry&)
{
    return m_Stream->Position();
}
bool StreamAccessorHandler::SetLength(FileSystemEntry&, uint64_t length)
{
    return m_Stream->SetLength(length);
}
uint64_t StreamAccessorHandler::Size(FileSystemEntry&)
{
    return m_Stream->Size();
}

// Destroys the handler itself, so no member may be used afterwards and the result is kept in a
// local. The entry is unbound first, or it would keep a pointer to the destroyed handler. A stream
// that is not owned is neither closed nor deleted.
bool StreamAccessorHandler::Close(FileSystemEntry& entry)
{
    bool result = true;
    if (m_Owned && m_Stream != nullptr)
    {
        result = m_Stream->Close();
        delete_internal(m_Stream, m_Label);
    }
    m_Stream = nullptr;
    entry.SetOpenState(0);
    entry.Bind(nullptr, nullptr);
    delete_internal(this, m_Label);
    return result;
}

bool CloseEntryStream(FileSystemEntry& entry)
{
    FileStream* stream = GetEntryStream(entry);
    if (stream == nullptr)
        return false;
    // The label is fixed, so only streams allocated under kMemFile may be closed this way. Closing
    // is left to the stream's destructor.
    delete_internal(stream, kMemFile);
    entry.SetOpenState(0);
    entry.SetError(kFileNoError);
    return true;
}

void MakeStreamEntry(FileSystemEntry& entry, MemLabelId label, FileStream* stream, bool owned)
{
    entry.Set("");
    StreamAccessorHandler* handler =
        new (label, false, 16, __FILE__, __LINE__) StreamAccessorHandler(stream, label, owned);
    // Without a file-system handler, FileSystemEntry::Copy and Move refuse the entry at once; its
    // bytes are reached through the accessor handler.
    entry.Bind(nullptr, handler);
}

// Ownership runs from the entry through handler, stream and data to the buffer. The reference
// count goes from 1 to 2 when the stream retains the data and back to 1 here, so closing the entry
// destroys the store and, if owned, the buffer.
void MakeMemoryBufferEntry(FileSystemEntry& entry, MemLabelId label, FileOpenMode mode, void* buffer,
                           uint64_t size, bool owned)
{
    FlatMemoryFileData* data =
        new (label, false, 16, __FILE__, __LINE__) FlatMemoryFileData(label, buffer, size, owned);
    MemoryFileStream* stream = new (label, false, 16, __FILE__, __LINE__) MemoryFileStream(data, mode, label);
    data->Release(); // the stream keeps the only reference
    MakeStreamEntry(entry, label, stream, true);
}
