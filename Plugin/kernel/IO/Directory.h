#pragma once
// Lists the plain files and sub-folders of a directory once, at construction, optionally with
// everything below it, and walks the listing with a cursor. Copies share the listing.
//
// On Linux a name beginning with '.' is a hidden item and is not listed; regular files are
// files; items that are neither a regular file nor a folder (sockets, pipes, devices, broken
// links) are skipped. A link to a folder is listed as a folder but not descended into, so a
// link cycle cannot make the listing endless.
#include <cstdint>
#include <memory>
#include <vector>

#include "Plugin/kernel/Base/String.h"

namespace nbprv
{
struct DirEntry
{
    enum Type : int
    {
        File = 1,
        Directory = 2,
    };

    nb::string name; // UTF-8; below a sub-folder, the path relative to the listed folder
    int type = File;
    uint32_t size = 0; // low 32 bits of a file's size; 0 for folders
};

class Directory
{
public:
    static constexpr int Recursive = 1;

    // The path is resolved as the kernel's folder rules say (absolute, "program_data:" under the
    // data folder, anything else under the executable's folder).
    Directory(const char* path, int flags);
    Directory(const nb::string& path, int flags);

    // The listing exists and the cursor is before its last entry.
    bool HasNext() const;
    // Advances to the next entry and returns it; null at the end.
    const DirEntry* Next();
    // The entry at the cursor; null before the first Next or without a listing.
    const DirEntry* GetCurrent() const;

    const nb::string& GetPath() const { return m_Path; }
    int GetFlags() const { return m_Flags; }
    // Empty when the folder does not exist or cannot be read.
    const std::shared_ptr<std::vector<DirEntry>>& GetListing() const { return m_Listing; }

private:
    nb::string m_Path;
    int m_Flags = 0;
    std::shared_ptr<std::vector<DirEntry>> m_Listing;
    int m_Cursor = -1;
};
} // namespace nbprv
