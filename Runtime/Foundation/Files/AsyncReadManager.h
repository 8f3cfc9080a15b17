#pragma once
// Reads of file ranges into caller-owned buffers, requested and then waited for. The
// reader serves each request at once, on the requesting thread, through a cache of five
// open files; a request is done (status 0) or failed (status 2) when the request returns,
// so a wait never blocks.

#include <cstddef>
#include <cstdint>
#include <string>

enum AsyncReadStatus
{
    kAsyncReadDone = 0,
    kAsyncReadQueued = 1,
    kAsyncReadFailed = 2,
    kAsyncReadNotQueued = 3
};

enum AsyncReadKind
{
    kAsyncReadFile = 0,
    kAsyncCloseFile = 1,
    kAsyncCloseAllFiles = 2
};

struct AsyncReadCommand
{
    std::string path;
    void* buffer = nullptr;
    uint32_t size = 0;
    uint32_t offset = 0;
    volatile int status = kAsyncReadNotQueued;
    int kind = kAsyncReadFile;
    bool waiting = false;
};

class AsyncReadManager
{
public:
    enum
    {
        kFileCacheSize = 5
    };

    AsyncReadManager();
    ~AsyncReadManager();
    AsyncReadManager(const AsyncReadManager&) = delete;
    AsyncReadManager& operator=(const AsyncReadManager&) = delete;

    void Request(AsyncReadCommand& command);
    // Returns at once when the status is not 1.
    void Wait(AsyncReadCommand& command);
    // Closes the path's cached file (a close command, issued and waited for).
    void CloseFile(const std::string& path);

    // Requests served since creation (reads and closes).
    uint64_t GetServedCount() const { return m_Served; }

private:
    struct CachedFile
    {
        int descriptor = -1;
        std::string path;
        uint64_t stamp = 0;
    };

    void Serve(AsyncReadCommand& command);
    int OpenCached(const std::string& path);
    void CloseCached(CachedFile& file);

    CachedFile m_Files[kFileCacheSize];
    uint64_t m_UseCounter;
    uint64_t m_Served;
};

void CreateAsyncReadManager();
void CleanupAsyncReadManager();
// The global manager, created on first use when start-up has not made it yet.
AsyncReadManager& GetAsyncReadManager();

void AsyncReadRequest(AsyncReadCommand& command);
void AsyncReadWait(AsyncReadCommand& command);
void AsyncReadCloseFile(const std::string& path);
