#pragma once
// Open files of the handlers that do not live on disk (memory files, archive nodes, caller
// buffers): a FileStream is the object behind an entry's open state. The byte stores behind
// memory streams are reference counted so that a deleted or moved memory file stays
// readable through the streams that still hold it.

#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Serialization/Files/FileSystem.h"

#include <atomic>
#include <cstdint>

class FileStream
{
public:
    virtual ~FileStream() = default;
    virtual bool IsValid() = 0;
    virtual bool Close() = 0;
    // A ReadAt at the current position.
    bool Read(uint64_t size, void* buffer, uint64_t* read) { return ReadAt(m_Position, size, buffer, read); }
    virtual bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* read) = 0;
    // A WriteAt at the current position.
    bool Write(uint64_t size, const void* buffer, uint64_t* written)
    {
        return WriteAt(m_Position, size, buffer, written);
    }
    virtual bool WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* written) = 0;
    virtual bool Seek(int64_t offset, FileSeekOrigin origin) = 0;
    uint64_t Position() const { return m_Position; }
    virtual bool SetLength(uint64_t length) = 0;
    virtual uint64_t Size() = 0;
    bool Flush() { return true; }

protected:
    // The new position of a seek in a stream of the given size; false when it would lie
    // before the start.
    static bool ComputeSeekTarget(uint64_t current, uint64_t size, int64_t offset, FileSeekOrigin origin,
                                  uint64_t* target);

    uint64_t m_Position = 0;
};

// A reference-counted byte store (the count starts at 1; the last Release destroys it).
class MemoryFileData
{
public:
    explicit MemoryFileData(MemLabelId label) : m_Label(label), m_References(1) {}
    virtual ~MemoryFileData() = default;
    MemoryFileData(const MemoryFileData&) = delete;
    MemoryFileData& operator=(const MemoryFileData&) = delete;

    void Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int GetReferenceCount() const { return m_References.load(std::memory_order_acquire); }

    // Holds the store's lock until UnlockData and gives its bytes in one piece (null when
    // empty).
    virtual bool LockData(void** data) = 0;
    virtual void UnlockData(void* data) = 0;
    // Bytes copied (at most what lies between the position and the end).
    virtual uint64_t ReadAt(uint64_t position, uint64_t size, void* buffer) = 0;
    // Bytes stored.
    virtual uint64_t WriteAt(uint64_t position, uint64_t size, const void* buffer) = 0;
    virtual void SetLength(uint64_t length) = 0;
    virtual uint64_t Size() = 0;

    MemLabelId GetLabel() const { return m_Label; }

protected:
    MemLabelId m_Label;
    Mutex m_Mutex;

private:
    std::atomic<int> m_References;
};

// Memory in fixed-size chunks, each allocated when first written; a chunk never written
// reads as zeros.
class ChunkedMemoryFileData : public MemoryFileData
{
public:
    enum
    {
        kDefaultChunkSize = 8192,
        kInitialChunkSlots = 64
    };
    ChunkedMemoryFileData(MemLabelId label, uint32_t chunkSize = kDefaultChunkSize);
    ~ChunkedMemoryFileData() override;

    bool LockData(void** data) override;
    void UnlockData(void* data) override;
    uint64_t ReadAt(uint64_t position, uint64_t size, void* buffer) override;
    uint64_t WriteAt(uint64_t position, uint64_t size, const void* buffer) override;
    void SetLength(uint64_t length) override;
    uint64_t Size() override;

    // Whether the chunk with this index has storage (for inspection).
    bool IsChunkAllocated(size_t index);

private:
    uint32_t m_ChunkSize;
    dynamic_array<uint8_t*> m_Chunks;
    uint64_t m_Size;
    void* m_LockedCopy;
};

// One contiguous buffer: the caller's (borrowed, or owned when handed over) or its own.
class FlatMemoryFileData : public MemoryFileData
{
public:
    // Over the caller's buffer of `size` bytes; owned buffers must come from malloc_internal
    // under the label.
    FlatMemoryFileData(MemLabelId label, void* buffer, uint64_t size, bool owned);
    // Empty, with room for `reserve` bytes.
    FlatMemoryFileData(MemLabelId label, uint64_t reserve);
    ~FlatMemoryFileData() override;

    bool LockData(void** data) override;
    void UnlockData(void* data) override;
    uint64_t ReadAt(uint64_t position, uint64_t size, void* buffer) override;
    uint64_t WriteAt(uint64_t position, uint64_t size, const void* buffer) override;
    void SetLength(uint64_t length) override;
    uint64_t Size() override;

private:
    bool Grow(uint64_t capacity);

    uint8_t* m_Buffer;
    uint64_t m_Size;
    uint64_t m_Capacity;
    bool m_Owned;
};

class MemoryFileStream : public FileStream
{
public:
    // Takes a reference to the data; without data, makes new chunked data (8192-byte chunks).
    MemoryFileStream(MemoryFileData* data, FileOpenMode mode, MemLabelId label);
    ~MemoryFileStream() override;

    bool IsValid() override { return m_Data != nullptr; }
    bool Close() override;
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* read) override;
    bool WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* written) override;
    bool Seek(int64_t offset, FileSeekOrigin origin) override;
    bool SetLength(uint64_t length) override;
    uint64_t Size() override;

    MemoryFileData* GetData() const { return m_Data; }

private:
    MemoryFileData* m_Data;
    FileOpenMode m_Mode;
    MemLabelId m_Label;
};

// Serves an entry that has no file-system handler from one stream. Close destroys the
// handler, so such an entry is opened once.
class StreamAccessorHandler : public FileAccessorHandler
{
public:
    StreamAccessorHandler(FileStream* stream, MemLabelId label, bool owned)
        : m_Stream(stream), m_Label(label), m_Owned(owned)
    {
    }
    ~StreamAccessorHandler() override;

    bool Open(FileSystemEntry& entry, FileOpenMode mode, uint32_t flags) override;
    bool Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* read) override;
    bool ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer,
                uint64_t* read) override;
    bool Write(FileSystemEntry& entry, uint64_t size, const void* buffer, uint64_t* written) override;
    bool WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* buffer,
                 uint64_t* written) override;
    bool Close(FileSystemEntry& entry) override;
    bool Seek(FileSystemEntry& entry, int64_t offset, FileSeekOrigin origin) override;
    uint64_t Position(FileSystemEntry& entry) override;
    bool SetLength(FileSystemEntry& entry, uint64_t length) override;
    uint64_t Size(FileSystemEntry& entry) override;

private:
    FileStream* m_Stream;
    MemLabelId m_Label;
    bool m_Owned;
};

// Sets the entry to an empty path served by a new StreamAccessorHandler over the stream
// (destroyed under the label on close when owned).
void MakeStreamEntry(FileSystemEntry& entry, MemLabelId label, FileStream* stream, bool owned);
// An entry over a caller's buffer: flat data over the buffer (owned: freed under the label
// when the entry closes), a memory stream in the mode, the stream owned by the entry.
void MakeMemoryBufferEntry(FileSystemEntry& entry, MemLabelId label, FileOpenMode mode, void* buffer,
                           uint64_t size, bool owned);

// The stream kept in an entry's open state (null when none).
inline FileStream* GetEntryStream(FileSystemEntry& entry)
{
    return reinterpret_cast<FileStream*>(entry.GetOpenState());
}

// What the stream-backed handlers share: reads through the entry's stream (false with a count
// of 0 when the entry has none), and closing, which frees the stream and clears the entry's
// open state (false when it had none).
inline bool ReadEntryStream(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* read)
{
    if (FileStream* stream = GetEntryStream(entry))
        return stream->Read(size, buffer, read);
    if (read != nullptr)
        *read = 0;
    return false;
}
inline bool ReadEntryStreamAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer,
                              uint64_t* read)
{
    if (FileStream* stream = GetEntryStream(entry))
        return stream->ReadAt(position, size, buffer, read);
    if (read != nullptr)
        *read = 0;
    return false;
}
bool CloseEntryStream(FileSystemEntry& entry);
