#include "Plugin/kernel/IO/Directory.h"

#include <dirent.h>
#include <sys/stat.h>

#include "Plugin/kernel/Platform/Folders.h"
#include "Plugin/kernel/Utilities/TextUtils.h"

namespace nbprv
{
namespace
{
// Appends the items of the native folder to entries; false when it cannot be opened.
bool ListFolder(const nb::string& folder, int flags, std::vector<DirEntry>& entries)
{
    DIR* handle = opendir(folder.c_str());
    if (handle == nullptr)
        return false;
    while (const dirent* item = readdir(handle))
    {
        const nb::string name = item->d_name;
        // "." and ".." and every other dot name: the hidden items of this system.
        if (name.empty() || name[0] == '.')
            continue;
        nb::string full;
        Internal::CombinePath(full, folder, name);
        struct stat info;
        if (stat(full.c_str(), &info) != 0)
            continue;
        DirEntry entry;
        entry.name = name;
        if (S_ISDIR(info.st_mode))
        {
            entry.type = DirEntry::Directory;
            entry.size = 0;
        }
        else if (S_ISREG(info.st_mode))
        {
            entry.type = DirEntry::File;
            entry.size = static_cast<uint32_t>(static_cast<uint64_t>(info.st_size));
        }
        else
        {
            continue;
        }
        entries.push_back(entry);

        struct stat linkInfo;
        const bool realFolder = entry.type == DirEntry::Directory && lstat(full.c_str(), &linkInfo) == 0 &&
                                S_ISDIR(linkInfo.st_mode);
        if (realFolder && (flags & Directory::Recursive) != 0)
        {
            std::vector<DirEntry> below;
            ListFolder(full, flags, below);
            for (DirEntry& child : below)
            {
                nb::string joined;
                Internal::CombinePath(joined, name, child.name);
                child.name = std::move(joined);
                entries.push_back(std::move(child));
            }
        }
    }
    closedir(handle);
    return true;
}

} // namespace

Directory::Directory(const char* path, int flags) : Directory(nb::string(path != nullptr ? path : ""), flags)
{
}

Directory::Directory(const nb::string& path, int flags) : m_Path(path), m_Flags(flags)
{
    const nb::string folder = Util::ToString(Internal::ToAbsolutePath(path));
    if (!Internal::DirectoryExists(Util::ToWideString(folder)))
        return;
    auto entries = std::make_shared<std::vector<DirEntry>>();
    entries->reserve(64);
    if (ListFolder(folder, flags, *entries))
        m_Listing = std::move(entries);
}

bool Directory::HasNext() const
{
    return m_Listing && m_Cursor < static_cast<int>(m_Listing->size()) - 1;
}

const DirEntry* Directory::Next()
{
    if (!HasNext())
        return nullptr;
    ++m_Cursor;
    return &(*m_Listing)[static_cast<size_t>(m_Cursor)];
}

const DirEntry* Directory::GetCurrent() const
{
    if (!m_Listing || m_Cursor < 0 || m_Cursor >= static_cast<int>(m_Listing->size()))
        return nullptr;
    return &(*m_Listing)[static_cast<size_t>(m_Cursor)];
}
} // namespace nbprv
