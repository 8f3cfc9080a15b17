#pragma once
// Web streams: the container that ships asset bundles and streamed levels over the network.
// A header (signature "ZelvaWeb" for an LZMA data block or "ZelvaRaw" for a stored one,
// versions, the header size, the level table), then the data block. A WebStream takes the
// container's bytes as they arrive and, on its own thread "WebStreamDecompression", hands
// the data block to a writer (WebStreamWriter.h) that extracts its files.

#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Foundation/Utilities/Hash128.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

class WebStreamWriter;

struct WebStreamHeader
{
    uint32_t version = 0;
    std::string firstVersion;
    std::string secondVersion;
    uint32_t reserved = 0;
    uint32_t headerSize = 0;
    uint32_t completeFileSize = 0;
    uint32_t levelsToDownload = 0;
    // Per level: end offset in the stored data, end offset in the decompressed data block.
    std::vector<std::pair<uint32_t, uint32_t>> levels;
    bool parsed = false;
    bool compressed = false;
};

enum WebStreamHeaderResult
{
    kWebStreamHeaderValid = 0,
    kWebStreamHeaderMoreData = 1,
    kWebStreamHeaderInvalid = 2
};

// 0 valid, 1 more data needed, 2 not a web stream (or an invalid header).
int ParseWebStreamHeader(WebStreamHeader& header, const uint8_t* begin, const uint8_t* end);

class WebStream
{
public:
    enum
    {
        kBufferSize = 131072,
        kMaxBuffersInFlight = 9,
        kMaxPooledBuffers = 4
    };

    // url: the cache key when the files go to the download cache, or null. The stream
    // starts its thread and joins the list of live streams with reference count 0.
    WebStream(const char* url, const Hash128& cacheVersion, uint32_t expectedCRC);

    void Retain();
    // At 0 the stream leaves the list and is destroyed.
    void Release();

    void Feed(const uint8_t* data, uint32_t length, bool complete);
    bool IsDone() const;
    float GetProgress() const;
    float GetProgressForScene(int index) const;
    void StopThread();
    // Tells the thread to stop without waiting for it (StopThread waits): the writer stops
    // between two steps and a feed waiting for buffers gives up.
    void SignalStop();
    // Ends a stream whose data will never be complete: the thread stops, the writer is
    // aborted (its folder goes with it) and the error is set.
    void Fail(const std::string& error);
    void WaitForDecompression();
    void UpdateLevels();

    void SetThreadPriority(ThreadPriority priority) { m_Thread.SetPriority(priority); }

    bool HasError() const { return m_HasError.load(); }
    std::string GetError();
    const std::string& GetURL() const { return m_URL; }
    const WebStreamHeader& GetHeader() const { return m_Header; }
    bool IsHeaderConsumed() const { return m_HeaderConsumed.load(); }
    uint32_t GetCompleteFileSize() const { return m_Header.completeFileSize; }
    // Null until the decompression thread has the first bytes.
    WebStreamWriter* GetWriter() const { return m_Writer.load(std::memory_order_acquire); }
    bool IsFinished() const { return m_Finished.load(); }
    int GetLevelsReady() const { return m_LevelsReady; }
    int32_t GetBundleInstanceID() const { return m_BundleInstanceID; }
    void SetBundleInstanceID(int32_t id) { m_BundleInstanceID = id; }
    int GetBuffersInFlight() const { return m_BuffersInFlight.load(); }

private:
    ~WebStream();
    WebStream(const WebStream&) = delete;
    WebStream& operator=(const WebStream&) = delete;

    static void* ThreadEntry(void* self);
    void Run();
    bool Process(const uint8_t* data, uint32_t length);
    WebStreamWriter* CreateWriter();
    bool CheckLength();
    void FinishWriter();
    void SetStreamError(const std::string& error);
    void JoinThread();
    uint8_t* AcquireBuffer();
    void ReturnBuffer(uint8_t* buffer);

    std::atomic<int32_t> m_BuffersInFlight{0};
    std::string m_URL;
    Hash128 m_CacheVersion;
    int m_LevelsReady = 0;
    int m_RefCount = 0;
    std::atomic<uint32_t> m_BytesFed{0};
    int32_t m_BundleInstanceID = 0;
    uint32_t m_ExpectedCRC;
    bool m_AllNeededLevels = false;
    std::atomic<bool> m_HeaderConsumed{false};
    std::atomic<bool> m_Quit{false};
    // Set when the stream is stopped from outside (not by the fast path's hand-over): the
    // writer stops between two steps instead of unpacking the rest.
    std::atomic<bool> m_Cancel{false};
    std::atomic<bool> m_DownloadComplete{false};
    std::atomic<bool> m_Finished{false};
    std::atomic<bool> m_HasError{false};
    std::string m_Error;
    WebStreamHeader m_Header;
    Thread m_Thread;
    std::atomic<WebStreamWriter*> m_Writer{nullptr}; // set by the thread alone (Process)
    WebStreamWriter* m_ReplacedWriter = nullptr;     // a failed cache writer, kept for its readers
    std::deque<std::pair<uint32_t, uint8_t*>> m_Pending;
    Mutex m_Lock;     // the pending list and the error text
    Mutex m_JoinLock; // one waiter for the thread at a time
    bool m_Listed = false;
};

// Once a frame (the player loop's download step): advances the levels of every live stream.
void UpdateAllWebStreams();
// Live streams (for tests).
size_t GetLiveWebStreamCount();
