/*
 * Maps Windows-style named shared memory and named locks onto POSIX shared memory and semaphores.
 * Both kinds pass their name through PosixObjectName, try an exclusive create first and then open
 * what exists. The created flag remembers which case it was, and the close functions use it to
 * decide whether to remove the name.
 */
#include "Platform/Win32/FileMapping.h"

#include "Platform/Win32/BlockingWait.h"

#include <cerrno>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win32
{
struct FileMappingObject
{
    int descriptor;
    std::string name;
    bool created;
};

struct NamedMutexObject
{
    sem_t* semaphore;
    std::string name;
    bool created;
};

// "Local\Frames" becomes "/Frames". At most one prefix is removed, and an empty result tells the
// callers to fail with EINVAL.
std::string PosixObjectName(const std::string& windowsName)
{
    std::string rest = windowsName;
    for (const char* prefix : {"Local\\", "Global\\"})
    {
        const std::string p(prefix);
        if (rest.compare(0, p.size(), p) == 0)
        {
            rest = rest.substr(p.size());
            break;
        }
    }
    if (rest.empty() || rest.find('/') != std::string::npos || rest.size() > 250)
        return std::string();
    return "/" + rest;
}

FileMapping CreateFileMapping(const std::string& name, std::size_t size)
{
    const std::string posixName = PosixObjectName(name);
    if (posixName.empty() || size == 0)
    {
        errno = EINVAL;
        return nullptr;
    }
    bool created = true;
    // O_EXCL makes the call fail if the name exists, which is how created learns whether this
    // handle owns the name.
    int descriptor = shm_open(posixName.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (descriptor < 0 && errno == EEXIST)
    {
        created = false;
        descriptor = shm_open(posixName.c_str(), O_RDWR, 0600);
    }
    if (descriptor < 0)
        return nullptr;
    // A new object has size 0, so it is always extended here; an existing one is extended when too
    // small and never shrunk.
    struct stat status;
    if (fstat(descriptor, &status) != 0 || (static_cast<std::size_t>(status.st_size) < size &&
                                            ftruncate(descriptor, static_cast<off_t>(size)) != 0))
    {
        // Saved because close and shm_unlink may overwrite the errno the caller is to see.
        const int error = errno;
        close(descriptor);
        if (created)
            shm_unlink(posixName.c_str());
        errno = error;
        return nullptr;
    }
    return new FileMappingObject{descriptor, posixName, created};
}

int GetFileMappingDescriptor(FileMapping mapping)
{
    return mapping != nullptr ? mapping->descriptor : -1;
}

// The view keeps its own reference to the memory, so it outlives CloseFileMapping; release it with
// UnmapViewOfFile and the same size.
void* MapViewOfFile(FileMapping mapping, std::size_t size)
{
    if (mapping == nullptr || size == 0)
    {
        errno = EINVAL;
        return nullptr;
    }
    void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, mapping->descriptor, 0);
    return view == MAP_FAILED ? nullptr : view;
}

bool UnmapViewOfFile(void* view, std::size_t size)
{
    return view != nullptr && munmap(view, size) == 0;
}

bool CloseFileMapping(FileMapping mapping)
{
    if (mapping == nullptr)
        return false;
    close(mapping->descriptor);
    // Unlinking removes only the name: processes that have the block open keep it, but a later
    // create under this name makes a separate block.
    if (mapping->created)
        shm_unlink(mapping->name.c_str());
    delete mapping;
    return true;
}

namespace
{
NamedMutex OpenMutex(const std::string& name, bool create)
{
    const std::string posixName = PosixObjectName(name);
    if (posixName.empty())
    {
        errno = EINVAL;
        return nullptr;
    }
    bool created = false;
    sem_t* semaphore = SEM_FAILED;
    if (create)
    {
        // The initial count of 1 means the lock starts free. Only the creating call sets it;
        // opening an existing semaphore leaves its count alone.
        semaphore = sem_open(posixName.c_str(), O_CREAT | O_EXCL, 0600, 1u);
        created = semaphore != SEM_FAILED;
    }
    if (semaphore == SEM_FAILED)
        semaphore = sem_open(posixName.c_str(), 0);
    if (semaphore == SEM_FAILED)
        return nullptr;
    return new NamedMutexObject{semaphore, posixName, created};
}
} // namespace

NamedMutex CreateNamedMutex(const std::string& name)
{
    return OpenMutex(name, true);
}

NamedMutex OpenNamedMutex(const std::string& name)
{
    return OpenMutex(name, false);
}

bool WaitForNamedMutex(NamedMutex mutex)
{
    if (mutex == nullptr)
        return false;
    // A free lock is taken at once, so the BlockingWaitScope is entered only when the call may
    // really sleep.
    if (sem_trywait(mutex->semaphore) == 0)
        return true;
    BlockingWaitScope blocking;
    // A signal handler can interrupt the wait with EINTR, which is no failure, so the wait is
    // resumed.
    while (sem_wait(mutex->semaphore) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

// Call once per successful wait. The semaphore counts and knows no owner, so an extra post would
// let two holders in.
bool ReleaseNamedMutex(NamedMutex mutex)
{
    return mutex != nullptr && sem_post(mutex->semaphore) == 0;
}

bool CloseNamedMutex(NamedMutex mutex)
{
    if (mutex == nullptr)
        return false;
    // Closing does not post, so a held lock must be released first.
    sem_close(mutex->semaphore);
    if (mutex->created)
        sem_unlink(mutex->name.c_str());
    delete mutex;
    return true;
}
} // namespace win32
