#include "Runtime/Foundation/Files/AsyncReadManager.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Threads/Mutex.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{
AsyncReadManager* g_AsyncReadManager = nullptr;
Mutex g_AsyncReadLock;
} // namespace

AsyncReadManager::AsyncReadManager() : m_UseCounter(0), m_Served(0) {}

AsyncReadManager::~AsyncReadManager()
{
    for (CachedFile& file : m_Files)
        CloseCached(file);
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
    CachedFile* oldest = &m_Files[0];
    for (CachedFile& file : m_Files)
        if (file.stamp < oldest->stamp)
            oldest = &file;
    CloseCached(*oldest);
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
    {
        std::string message = "Could not open file " + path + " for read";
        ErrorString(message.c_str());
        return -1;
    }
    oldest->descriptor = descriptor;
    oldest->path = path;
    oldest->stamp = m_UseCounter;
    return descriptor;
}

void AsyncReadManager::Serve(AsyncReadCommand& command)
{
    ++m_Served;
    if (command.kind == kAsyncCloseFile)
    {
        for (CachedFile& file : m_Files)
            if (file.path == command.path)
                CloseCached(file);
        command.status = kAsyncReadDone;
        return;
    }
    if (command.kind == kAsyncCloseAllFiles)
    {
        for (CachedFile& file : m_Files)
            CloseCached(file);
        command.status = kAsyncReadDone;
        return;
    }
    int descriptor = OpenCached(command.path);
    if (descriptor < 0)
    {
        command.status = kAsyncReadFailed;
        return;
    }
    uint8_t* out = static_cast<uint8_t*>(command.buffer);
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
    command.status = total == command.size ? kAsyncReadDone : kAsyncReadFailed;
}

void AsyncReadManager::Request(AsyncReadCommand& command)
{
    Mutex::AutoLock lock(g_AsyncReadLock);
    command.status = kAsyncReadQueued;
    Serve(command);
}

void AsyncReadManager::Wait(AsyncReadCommand& command)
{
    // Requests are served before Request returns; a status of 1 cannot remain.
    (void)command;
}

void AsyncReadManager::CloseFile(const std::string& path)
{
    AsyncReadCommand command;
    command.path = path;
    command.kind = kAsyncCloseFile;
    Request(command);
    Wait(command);
}

void CreateAsyncReadManager()
{
    if (g_AsyncReadManager == nullptr)
        g_AsyncReadManager =
            new (kMemFile, false, alignof(AsyncReadManager), __FILE__, __LINE__) AsyncReadManager();
}

void CleanupAsyncReadManager()
{
    delete_internal(g_AsyncReadManager, kMemFile);
    g_AsyncReadManager = nullptr;
}

AsyncReadManager& GetAsyncReadManager()
{
    if (g_AsyncReadManager == nullptr)
        CreateAsyncReadManager();
    return *g_AsyncReadManager;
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
