#include "Runtime/Foundation/Files/AsyncReadManager.h"

#include <atomic>

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::atomic<AsyncReadManager*> g_AsyncReadManager{nullptr};
// Guards creating and destroying the global manager.
Mutex g_AsyncReadManagerLifetime;

const char kReaderThreadName[] = "AsyncReadManager";
} // namespace

AsyncReadCommand::~AsyncReadCommand()
{
    if (event != nullptr)
        win32::CloseHandle(event);
}

AsyncReadManager::AsyncReadManager()
    : m_Pending(kMemDynamicArray), m_Threaded(false), m_UseCounter(0), m_Served(0)
{
    m_Pending.reserve(16);
    m_Thread.SetName(kReaderThreadName);
    if (m_Semaphore.IsValid())
    {
        m_Thread.Run(&AsyncReadManager::ReaderThreadEntry, this);
        m_Threaded = m_Thread.IsRunning(); // started (the reader runs until it is told to quit)
    }
    if (!m_Threaded)
        ErrorString("The asynchronous reader thread could not be started; reads are served on the caller");
}

AsyncReadManager::~AsyncReadManager()
{
    if (m_Threaded)
    {
        m_Thread.SignalQuit();
        m_Semaphore.Signal();
        m_Thread.WaitForExit(false);
    }
    for (CachedFile& file : m_Files)
        CloseCached(file);
    m_Pending.clear_dealloc();
}

void* AsyncReadManager::ReaderThreadEntry(void* manager)
{
    static_cast<AsyncReadManager*>(manager)->ReaderLoop();
    return nullptr;
}

void AsyncReadManager::ReaderLoop()
{
    dynamic_array<AsyncReadCommand*> batch(kMemFile);
    batch.reserve(16);
    for (;;)
    {
        // Alertable: a completion wake-up sleeps 1 ms and waits again.
        m_Semaphore.WaitForSignal();
        while (m_ReaderHeldForTests.load())
            Thread::Sleep(0.001);
        {
            // Whoever serves holds the serving lock from taking commands to their last status,
            // so a requester that served its own commands meanwhile left the rest in order.
            Mutex::AutoLock serve(m_ServeLock);
            {
                Mutex::AutoLock lock(m_Lock);
                for (AsyncReadCommand* command : m_Pending)
                    batch.push_back(command);
                m_Pending.clear();
            }
            for (AsyncReadCommand* command : batch)
                Serve(*command);
        }
        batch.clear();
        // Whatever was queued before quit was signalled has been served: no waiter is left
        // hanging.
        if (m_Thread.IsQuitSignaled())
        {
            Mutex::AutoLock lock(m_Lock);
            if (m_Pending.empty())
                break;
        }
    }
    batch.clear_dealloc();
}

void AsyncReadManager::CloseCached(CachedFile& file)
{
    if (file.descriptor >= 0)
        ::close(file.descriptor);
    file.descriptor = -1;
    file.path.clear();
    file.stamp = 0;
}

int AsyncReadManager::OpenCached(const std::string& path)
{
    ++m_UseCounter;
    for (CachedFile& file : m_Files)
        if (file.descriptor >= 0 && file.path == path)
        {
            file.stamp = m_UseCounter;
            return file.descriptor;
        }
    // The least recently used entry (the lowest index among equals; free entries have 0).
    CachedFile* oldest = &m_Files[0];
    for (CachedFile& file : m_Files)
        if (file.stamp < oldest->stamp)
            oldest = &file;
    CloseCached(*oldest);
    // Opened without blocking and read only when it is a regular file: a pipe in place of a
    // data file would hold the reader in its open (or its reads) for ever, every request
    // queued behind it, and the reader's join at the quit.
    int descriptor;
    do
        descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
    {
        std::string message = "Could not open file " + path + " for read";
        ErrorString(message.c_str());
        return -1;
    }
    struct stat info;
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(descriptor);
        std::string message = "Could not open file " + path + " for read: it is not a regular file";
        ErrorString(message.c_str());
        return -1;
    }
    oldest->descriptor = descriptor;
    oldest->path = path;
    oldest->stamp = m_UseCounter;
    return descriptor;
}

namespace
{
std::atomic<bool (*)(const std::string&)> s_VirtualClaims{nullptr};
std::atomic<bool (*)(const std::string&, uint64_t, uint64_t, void*)> s_VirtualRead{nullptr};
} // namespace

void SetAsyncReadVirtualFiles(const AsyncReadVirtualFiles& files)
{
    s_VirtualRead.store(files.read);
    s_VirtualClaims.store(files.claims);
}

int AsyncReadManager::Execute(AsyncReadCommand& command)
{
    if (command.kind == kAsyncCloseFile)
    {
        for (CachedFile& file : m_Files)
            if (file.descriptor >= 0 && file.path == command.path)
                CloseCached(file);
        return kAsyncReadDone;
    }
    if (command.kind == kAsyncCloseAllFiles)
    {
        for (CachedFile& file : m_Files)
            CloseCached(file);
        return kAsyncReadDone;
    }
    if (command.kind != kAsyncReadFile)
        return kAsyncReadFailed;
    bool (*claims)(const std::string&) = s_VirtualClaims.load();
    bool (*virtualRead)(const std::string&, uint64_t, uint64_t, void*) = s_VirtualRead.load();
    if (claims != nullptr && virtualRead != nullptr && claims(command.path))
    {
        if (command.buffer == nullptr && command.size != 0)
            return kAsyncReadFailed;
        return virtualRead(command.path, command.offset, command.size, command.buffer) ? kAsyncReadDone
                                                                                       : kAsyncReadFailed;
    }
    int descriptor = OpenCached(command.path);
    if (descriptor < 0)
        return kAsyncReadFailed;
    uint8_t* out = static_cast<uint8_t*>(command.buffer);
    if (out == nullptr && command.size != 0)
        return kAsyncReadFailed;
    size_t total = 0;
    while (total < command.size)
    {
        ssize_t got = ::pread(descriptor, out + total, command.size - total,
                              static_cast<off_t>(command.offset) + static_cast<off_t>(total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        total += static_cast<size_t>(got);
    }
    return total == command.size ? kAsyncReadDone : kAsyncReadFailed;
}

void AsyncReadManager::Complete(AsyncReadCommand& command, int status)
{
    ++m_Served;
    // The waiter sets its flag under this lock, so the event is set exactly when someone
    // waits. A requester that polls instead may drop the command as soon as it sees the
    // final status, so nothing of it is touched after the store but the event of a waiter,
    // which stays blocked until the event is set.
    Mutex::AutoLock lock(m_Lock);
    const bool wake = command.waiting;
    const win32::Handle event = command.event;
    command.status.store(status);
    if (wake && event != nullptr)
        win32::SetEvent(event);
}

void AsyncReadManager::Serve(AsyncReadCommand& command)
{
    Complete(command, Execute(command));
}

void AsyncReadManager::Request(AsyncReadCommand& command)
{
    if (!m_Threaded)
    {
        Mutex::AutoLock serve(m_ServeLock);
        command.status.store(kAsyncReadQueued);
        Serve(command);
        return;
    }
    {
        Mutex::AutoLock lock(m_Lock);
        command.status.store(kAsyncReadQueued);
        m_Pending.push_back(&command);
    }
    // A dropped signal means the count is at its maximum: the reader wakes anyway and takes
    // every pending command at once.
    m_Semaphore.Signal();
}

bool AsyncReadManager::ServeUpTo(AsyncReadCommand& command)
{
    if (!m_ServeLock.TryLock())
        return false; // the reader is serving: it comes to this command in its turn
    bool served = false;
    for (;;)
    {
        AsyncReadCommand* next = nullptr;
        {
            Mutex::AutoLock lock(m_Lock);
            bool pending = false;
            for (AsyncReadCommand* queued : m_Pending)
                pending = pending || queued == &command;
            if (!pending)
                break;
            next = m_Pending[0];
            m_Pending.erase(m_Pending.begin());
        }
        Serve(*next);
        if (next == &command)
        {
            served = true;
            break;
        }
    }
    m_ServeLock.Unlock();
    return served;
}

void AsyncReadManager::Wait(AsyncReadCommand& command)
{
    if (command.status.load() != kAsyncReadQueued)
        return;
    // A reader that has not woken up yet would cost the waiter two hand-overs between threads,
    // each a wait for a processor on a busy machine: the waiter serves the commands queued up
    // to its own itself, in their order.
    if (m_Threaded && ServeUpTo(command))
        return;
    {
        Mutex::AutoLock lock(m_Lock);
        if (command.status.load() != kAsyncReadQueued)
            return;
        if (command.event == nullptr)
            command.event = win32::CreateEvent(false, false);
        if (command.event == nullptr)
        {
            // Without an event the wait polls.
            while (command.status.load() == kAsyncReadQueued)
            {
                m_Lock.Unlock();
                win32::Sleep(1);
                m_Lock.Lock();
            }
            return;
        }
        command.waiting = true;
    }
    win32::WaitForSingleObject(command.event, win32::kInfinite);
    Mutex::AutoLock lock(m_Lock);
    command.waiting = false;
}

void AsyncReadManager::CloseFile(const std::string& path)
{
    AsyncReadCommand command;
    command.path = path;
    command.kind = kAsyncCloseFile;
    command.event = win32::CreateEvent(false, false);
    command.status.store(kAsyncReadNotQueued);
    Request(command);
    Wait(command);
}

void CreateAsyncReadManager()
{
    Mutex::AutoLock lock(g_AsyncReadManagerLifetime);
    if (g_AsyncReadManager.load() == nullptr)
        g_AsyncReadManager.store(new (kMemFile, false, alignof(AsyncReadManager), __FILE__, __LINE__)
                                     AsyncReadManager());
}

void CleanupAsyncReadManager()
{
    Mutex::AutoLock lock(g_AsyncReadManagerLifetime);
    delete_internal(g_AsyncReadManager.exchange(nullptr), kMemFile);
}

AsyncReadManager& GetAsyncReadManager()
{
    AsyncReadManager* manager = g_AsyncReadManager.load();
    if (manager == nullptr)
    {
        CreateAsyncReadManager();
        manager = g_AsyncReadManager.load();
    }
    return *manager;
}

void AsyncReadRequest(AsyncReadCommand& command)
{
    GetAsyncReadManager().Request(command);
}

void AsyncReadWait(AsyncReadCommand& command)
{
    GetAsyncReadManager().Wait(command);
}

void AsyncReadCloseFile(const std::string& path)
{
    GetAsyncReadManager().CloseFile(path);
}
