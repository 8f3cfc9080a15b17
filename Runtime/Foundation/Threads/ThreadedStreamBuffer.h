#pragma once
// A byte stream between exactly one writer thread and one reader thread over a ring buffer
// (mode 0). Each side works on its own copy of the positions and publishes them only at
// chosen points (SendWriteSignal, SendReadSignal), so writing or reading a small value
// costs a comparison and a copy; a side that runs out of room or data spins, then sleeps on
// its semaphore until the other side publishes. The same class serves as a growable
// single-threaded recording buffer (mode 2: record, then replay) and as a read-only view
// of existing bytes (mode 1).
//
// Positions are byte offsets in the buffer; each side's base grows by the buffer size
// whenever it wraps, so the published positions (base + offset) only increase. Published
// positions and the waiting flags are atomics; everything else belongs to one side.

#include <atomic>
#include <cstdint>
#include <cstring>

class Semaphore;

class ThreadedStreamBuffer
{
public:
    enum Mode
    {
        kModeThreaded = 0,
        kModeReadOnly = 1,
        kModeGrowable = 2
    };
    static constexpr std::uint32_t kDefaultGrowStep = 8192;
    static constexpr std::uint32_t kDefaultSpinCount = 10000;
    static constexpr std::uint32_t kStreamingMarker = 1234;

    typedef void (*WaitNotification)(bool waiting);
    typedef bool (*IdleHook)();

    ThreadedStreamBuffer() = default;
    ThreadedStreamBuffer(Mode mode, std::uint32_t size) { Create(mode, size); }
    ~ThreadedStreamBuffer() { Destroy(); }
    ThreadedStreamBuffer(const ThreadedStreamBuffer&) = delete;
    ThreadedStreamBuffer& operator=(const ThreadedStreamBuffer&) = delete;

    // Allocates size bytes under kMemUtility (alignment 64, nothing for 0); mode 0 also
    // makes the two semaphores. False when an allocation fails (the stream stays empty).
    bool Create(Mode mode, std::uint32_t size);
    // Mode 1 over the given bytes, all readable at once.
    void CreateReadOnly(const void* memory, std::uint32_t size);
    // Mode 2: starts a new recording in the same buffer.
    void ResetGrowable();
    // Frees what the stream owns and returns every field to its default.
    void Destroy();

    // Writer side. A reservation that does not fit waits for room (mode 0) or grows the
    // buffer (mode 2); null only for a request that can never fit (larger than the ring)
    // or a failed growth, which is logged.
    void* GetWriteDataPointer(std::uint32_t size)
    {
        std::uint64_t start = m_Writer.position;
        std::uint64_t end = start + size;
        if (end > m_Writer.limit && !HandleWriteOverflow(start, end))
            return nullptr;
        m_Writer.position = end;
        return m_Shared.buffer + start;
    }
    template <typename T> void WriteValueType(const T& value)
    {
        if (void* p = GetWriteDataPointer(sizeof(T)))
            std::memcpy(p, &value, sizeof(T));
    }
    void WriteData(const void* data, std::uint32_t size)
    {
        if (void* p = GetWriteDataPointer(size))
            std::memcpy(p, data, size);
    }
    void SendWriteSignal();
    // SendWriteSignal without waking a reader that sleeps: it sees the data when it next looks
    // (while it spins, or once WakeReader or a later SendWriteSignal wakes it).
    void PublishWritePosition();
    void WriteStreamingData(const void* source, std::uint32_t size, std::uint32_t alignment,
                            std::uint32_t chunkSize);

    // Reader side, the mirror image. Null when the data can never arrive: a request larger
    // than the ring, or reading past the recorded end of a view or recording (logged).
    const void* GetReadDataPointer(std::uint32_t size)
    {
        std::uint64_t start = m_Reader.position;
        std::uint64_t end = start + size;
        if (end > m_Reader.limit && !HandleReadOverflow(start, end))
            return nullptr;
        m_Reader.position = end;
        return m_Shared.buffer + start;
    }
    template <typename T> bool ReadValueType(T& value)
    {
        const void* p = GetReadDataPointer(sizeof(T));
        if (p == nullptr)
            return false;
        std::memcpy(&value, p, sizeof(T));
        return true;
    }
    bool ReadData(void* data, std::uint32_t size)
    {
        const void* p = GetReadDataPointer(size);
        if (p == nullptr)
            return false;
        std::memcpy(data, p, size);
        return true;
    }
    void SendReadSignal();
    // destination may be null (the data is skipped). False when the record is cut short
    // or its framing (size word, chunk markers) does not match.
    bool ReadStreamingData(void* destination, std::uint32_t size, std::uint32_t alignment,
                           std::uint32_t chunkSize);

    bool HasData() const;
    // Releases the reader's semaphore when it waits, without publishing anything.
    void WakeReader();
    std::uint32_t GetLargestDirectWrite() const { return m_Shared.bufferSize / 2; }
    // The write position in mode 2, else the buffer size.
    std::uint64_t GetCurrentSize() const;

    // Overflow handling of the two sides (the inline reservations call them).
    bool HandleWriteOverflow(std::uint64_t& start, std::uint64_t& end);
    bool HandleReadOverflow(std::uint64_t& start, std::uint64_t& end);

    // Settings and statistics.
    Mode GetMode() const { return m_Shared.mode; }
    std::uint32_t GetBufferSize() const { return m_Shared.bufferSize; }
    const std::uint8_t* GetBuffer() const { return m_Shared.buffer; }
    void SetGrowStep(std::uint32_t step) { m_Shared.growStep = step; }
    void SetSpinCount(std::uint32_t count) { m_Shared.spinCount = count; }
    void SetReaderWaitNotification(WaitNotification hook) { m_Shared.readerWaitHook = hook; }
    void SetWriterWaitNotification(WaitNotification hook) { m_Shared.writerWaitHook = hook; }
    void SetReaderIdleHook(IdleHook hook) { m_Shared.readerIdleHook = hook; }
    double GetTotalReaderWaitSeconds() const { return m_Shared.totalReaderWait; }
    double GetTotalWriterWaitSeconds() const { return m_Shared.totalWriterWait; }
    std::uint64_t GetPublishedReadPosition() const
    {
        return m_Published.read.load(std::memory_order_acquire);
    }
    std::uint64_t GetPublishedWritePosition() const
    {
        return m_Published.write.load(std::memory_order_acquire);
    }
    // The writer's own (unpublished) position, base included.
    std::uint64_t GetWriterPosition() const { return m_Writer.base + m_Writer.position; }
    // The reader's own (unpublished) position, base included; the reader's thread reads it.
    std::uint64_t GetReaderPosition() const { return m_Reader.base + m_Reader.position; }
    // How many times each side went to sleep (tests and statistics).
    std::uint32_t GetWriterSleepCount() const { return m_Shared.writerSleeps; }
    std::uint32_t GetReaderSleepCount() const { return m_Shared.readerSleeps; }

private:
    void ResetFields();

    struct alignas(64) Shared
    {
        Mode mode = kModeReadOnly;
        std::uint8_t* buffer = nullptr;
        std::uint32_t bufferSize = 0;
        std::uint32_t growStep = kDefaultGrowStep;
        std::uint32_t spinCount = kDefaultSpinCount;
        Semaphore* writerSemaphore = nullptr;
        Semaphore* readerSemaphore = nullptr;
        std::atomic<int> writerWaiting{0};
        std::atomic<int> readerWaiting{0};
        double totalReaderWait = 0.0;
        double totalWriterWait = 0.0;
        WaitNotification readerWaitHook = nullptr;
        WaitNotification writerWaitHook = nullptr;
        IdleHook readerIdleHook = nullptr;
        std::uint32_t writerSleeps = 0;
        std::uint32_t readerSleeps = 0;
    };
    struct alignas(64) Published
    {
        std::atomic<std::uint64_t> read{0};
        std::atomic<std::uint64_t> write{0};
    };
    struct alignas(64) Side
    {
        std::uint64_t position = 0;
        std::uint64_t limit = 0;
        std::uint64_t base = 0;
    };

    Shared m_Shared;
    Published m_Published;
    Side m_Reader;
    Side m_Writer;
};
