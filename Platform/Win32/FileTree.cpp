/*
 * Deletes a path depth first, carrying on past failures and reporting them at the end.
 */
#include "Platform/Win32/FileTree.h"

#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win32
{
bool RemoveFileTree(const std::string& path)
{
    struct stat info;
    // lstat describes a link itself, so a link to a folder is unlinked, not entered.
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode))
        return ::unlink(path.c_str()) == 0;
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr)
        return false;
    bool ok = true;
    while (dirent* item = ::readdir(dir))
    {
        if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0)
            continue;
        // The call stands before ok so that an earlier failure cannot skip it.
        ok = RemoveFileTree(path + "/" + item->d_name) && ok;
    }
    ::closedir(dir);
    return ::rmdir(path.c_str()) == 0 && ok;
}
} // namespace win32
