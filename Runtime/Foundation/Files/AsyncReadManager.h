#pragma once
// Reads of file ranges into caller-owned buffers, queued from any thread and served in
// order by one reader thread ("AsyncReadManager") through a cache of five open files. A
// requester queues a command (status 1) and later waits for it; the reader stores the final
// status, 0 when exactly the asked bytes were read, 2 otherwise (also when the file cannot be
// opened), and wakes the requester when it waits. A requester that waits while the reader is
// not serving serves the queue itself up to its own command, in order (what an error it meets
// logs, it logs on its own thread). Should the reader thread fail to start, commands are served
// on the requesting thread instead.

#include "Platform/Win32/KernelObjects.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Foundation/Threads/Semaphore.h"
#include "Runtime/Foundation/Threads/Thread.h"

#include <atomic>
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
    AsyncReadCommand() = default;
    // Closes the wake-up event if a wait made one. A queued command must be waited for
    // before it is destroyed.
    ~AsyncReadCommand();
    AsyncReadCommand(const AsyncReadCommand&) = delete;
    AsyncReadCommand& operator=(const AsyncReadCommand&) = delete;

    std::string path;
    void* buffer = nullptr;
    uint32_t size = 0;
    // Read as a 64-bit file position.
    uint32_t offset = 0;
    // Written by the reader under the manager's lock; requesters may poll it.
    std::atomic<int> status{kAsyncReadNotQueued};
    int kind = kAsyncReadFile;
    // Set by a waiting requester under the manager's lock.
    bool waiting = false;
    // Auto-reset event the reader sets for a waiting requester; made by the first wait
    // when the requester brought none.
    win32::Handle event = nullptr;
};

// Reads of paths the disk does not serve (files of the engine's virtual file system: memory
// files, files inside mounted archives). The file system installs it when it is made;
// `claims` tells whether a path is one of them, `read` reads exactly size bytes at offset.
struct AsyncReadVirtualFiles
{
    bool (*claims)(const std::string& path) = nullptr;
    bool (*read)(const std::string& path, uint64_t offset, uint64_t size, void* buffer) = nullptr;
};
void SetAsyncReadVirtualFiles(const AsyncReadVirtualFiles& files);

class AsyncReadManager
{
public:
    enum
    {
        kFileCacheSize = 5
    };

    // Starts the reader thread.
    AsyncReadManager();
    // Stops the reader (commands still queued are served first), then closes every cached
    // file.
    ~AsyncReadManager();
    AsyncReadManager(const AsyncReadManager&) = delete;
    AsyncReadManager& operator=(const AsyncReadManager&) = delete;

    // Queues the command (status 1) and wakes the reader.
    void Request(AsyncReadCommand& command);
    // Blocks while the status is 1; returns at once otherwise. When the reader is not serving,
    // the caller serves the pending commands up to this one itself.
    void Wait(AsyncReadCommand& command);
    // Closes the path's cached file (a close command, queued and waited for).
    void CloseFile(const std::string& path);

    // Commands served since creation (reads and closes).
    uint64_t GetServedCount() const { return m_Served.load(); }
    // The reader thread's system ID (0 when it did not start).
    Thread::ThreadID GetReaderThreadID() const { return m_Thread.GetThreadId(); }
    // While held, the reader thread takes no command when it wakes (tests of the waits that
    // serve their own commands).
    void HoldReaderForTests(bool hold) { m_ReaderHeldForTests.store(hold); }

private:
    struct CachedFile
    {
        int descriptor = -1;
        std::string path;
        uint64_t stamp = 0;
    };

    static void* ReaderThreadEntry(void* manager);
    void ReaderLoop();
    // Serves the command and publishes its final status.
    void Serve(AsyncReadCommand& command);
    // On a waiting requester: when no one serves, serves the pending commands from the first
    // to this one. False when the reader is serving or the command is not pending any more.
    bool ServeUpTo(AsyncReadCommand& command);
    int Execute(AsyncReadCommand& command);
    void Complete(AsyncReadCommand& command, int status);
    int OpenCached(const std::string& path);
    void CloseCached(CachedFile& file);

    Mutex m_Lock;
    dynamic_array<AsyncReadCommand*> m_Pending;
    Semaphore m_Semaphore;
    Thread m_Thread;
    bool m_Threaded;
    // The cache belongs to whoever serves, under m_ServeLock: the reader thread, or a waiting
    // requester serving its own commands (or, without the reader, the caller).
    Mutex m_ServeLock;
    std::atomic<bool> m_ReaderHeldForTests{false};
    CachedFile m_Files[kFileCacheSize];
    uint64_t m_UseCounter;
    std::atomic<uint64_t> m_Served;
};

// Engine start-up and shutdown of the global manager.
void CreateAsyncReadManager();
void CleanupAsyncReadManager();
// The global manager, created on first use when start-up has not made it yet.
AsyncReadManager& GetAsyncReadManager();

void AsyncReadRequest(AsyncReadCommand& command);
void AsyncReadWait(AsyncReadCommand& command);
void AsyncReadCloseFile(const std::string& path);
