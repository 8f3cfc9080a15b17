#include "Runtime/WindowsPlayer/LocalFileSystem.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace
{
std::string ResolveApplicationPath()
{
    // /proc/self/exe names the executable even when it was started through a link or a
    // relative path; realpath canonicalises it.
    char resolved[PATH_MAX];
    if (realpath("/proc/self/exe", resolved) != nullptr)
        return std::string(resolved);
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return std::string();
    return std::string(buffer, size_t(length));
}
} // namespace

std::string LocalFileSystem::GetApplicationPath()
{
    static const std::string* path = new std::string(ResolveApplicationPath());
    return *path;
}

std::string LocalFileSystem::GetApplicationFolder()
{
    std::string path = GetApplicationPath();
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    if (slash == 0)
        return std::string("/");
    return path.substr(0, slash);
}
