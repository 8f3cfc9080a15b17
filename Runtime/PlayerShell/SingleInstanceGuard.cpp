#include "Runtime/PlayerShell/SingleInstanceGuard.h"

#include "Runtime/FoundationHash/FNV1a.h"

#include "Runtime/Serialization/Files/LocalFileSystem.h"


#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string LockFolder()
{
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    struct stat info;
    if (runtime != nullptr && runtime[0] == '/' && stat(runtime, &info) == 0 && S_ISDIR(info.st_mode))
        return runtime;
    const char* temp = getenv("TMPDIR");
    if (temp != nullptr && temp[0] == '/' && stat(temp, &info) == 0 && S_ISDIR(info.st_mode))
        return temp;
    return "/tmp";
}
} // namespace

SingleInstanceGuard::SingleInstanceGuard(const std::string& name)
{
    char file[64];
    // The identity's hash gives a short file name for any program path, kept inside the folder.
    snprintf(file, sizeof(file), "/zelva-instance-%u-%08x.lock", unsigned(getuid()),
             unsigned(HashStringFNV1a(name.c_str())));
    m_LockPath = LockFolder() + file;
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    if (m_Descriptor >= 0)
        close(m_Descriptor);
}

bool SingleInstanceGuard::IsAnotherInstanceRunning()
{
    if (m_Answer >= 0)
        return m_Answer == 1;
    m_Answer = 0;
    int fd = open(m_LockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false; // no way to tell: let this instance run
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
    {
        m_Descriptor = fd;
        return false;
    }
    const bool held = errno == EWOULDBLOCK;
    close(fd);
    m_Answer = held ? 1 : 0;
    return held;
}

bool SingleInstanceGuard::ActivateOtherInstance()
{
    return false;
}

uintptr_t SingleInstanceGuard::HandleIdentityMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return 0;
}

std::string MakeSingleInstanceIdentityName(const std::string& applicationPath)
{
    std::string name =
        applicationPath.size() > 30 ? applicationPath.substr(applicationPath.size() - 30) : applicationPath;
    for (char& c : name)
    {
        const bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!alphanumeric)
            c = '-';
    }
    return name;
}

SingleInstanceGuard& GetPlayerSingleInstanceGuard()
{
    static auto* guard =
        new SingleInstanceGuard(MakeSingleInstanceIdentityName(LocalFileSystem::GetApplicationPath()));
    return *guard;
}
