/*
 * Answers path questions and changes with a bool, building a FileSystemEntry per call and keeping
 * no state between calls. Creation and deletion first look at what is at the path and act only if
 * work is left. Moves are layered: the outer one rejects unsuitable destinations, the inner one
 * renames by way of a backup. Check and action are separate steps, so another process can change
 * the path in between.
 */
#include "Runtime/Serialization/Files/FileUtilities.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Serialization/Files/FileSystem.h"

bool CreateFileIfMissing(const std::string& path)
{
    FileSystemEntry entry(path.c_str());
    if (entry.Exists())
        return !entry.IsDir();
    return entry.CreateAsFile();
}

bool EnsureDirectoryExists(const std::string& path)
{
    FileSystemEntry entry(path.c_str());
    if (entry.Exists())
        return entry.IsDir();
    return entry.CreateAsDir();
}

bool DeletePathIfExists(const std::string& path, bool recursive)
{
    FileSystemEntry entry(path.c_str());
    if (!entry.Exists())
        return false;
    return entry.Delete(recursive);
}

bool ParentDirectoryExists(const std::string& path)
{
    std::string text = path;
    // Without this, "a/b/" would yield "a/b" as its own parent instead of "a". A path of
    // separators alone ends up empty and counts as having no parent.
    while (!text.empty() && (text.back() == '/' || text.back() == '\\'))
        text.pop_back();
    const size_t separator = text.find_last_of("/\\");
    if (separator == std::string::npos)
        return true;
    // "/name": the parent is the root.
    const std::string parent = separator == 0 ? text.substr(0, 1) : text.substr(0, separator);
    FileSystemEntry entry(parent.c_str());
    return entry.IsExistingDirectory();
}

namespace
{
bool MoveEntry(FileSystemEntry& from, FileSystemEntry& to)
{
    // Both entries must resolve to the same handler, since one handler carries out the whole move;
    // there is no copy fallback.
    return from.Handler() != nullptr && to.Handler() == from.Handler() && from.Handler()->Move(from, to);
}
} // namespace

bool MoveReplacing(const std::string& from, const std::string& to)
{
    FileSystemEntry source(from.c_str());
    FileSystemEntry destination(to.c_str());
    if (!source.Exists())
        return false;
    // Must precede the backup step, which would move the source itself away.
    if (from == to)
        return true;
    if (!destination.Exists())
        return MoveEntry(source, destination);

    // A backup name next to the destination that nothing uses yet.
    std::string backupPath;
    FileSystemEntry backup;
    // Tries "x.backup", then "x.backup1" up to "x.backup99".
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        backupPath = to + ".backup" + (attempt ? std::to_string(attempt) : std::string());
        if (backup.Set(backupPath.c_str()) && !backup.Exists())
            break;
        // An empty name after the loop means no candidate was free.
        backupPath.clear();
    }
    if (backupPath.empty() || !MoveEntry(destination, backup))
        return false;
    FileSystemEntry target(to.c_str());
    if (MoveEntry(source, target))
    {
        // The move is already done, so a leftover backup is only logged.
        if (!backup.Delete(true))
            ErrorString(("Failed to delete the backup " + backupPath).c_str());
        return true;
    }
    FileSystemEntry restored(to.c_str());
    // If this fails too, the old contents remain under the logged backup name.
    if (!MoveEntry(backup, restored))
        ErrorString(("Failed to put back " + to + " from its backup " + backupPath).c_str());
    return false;
}

bool MoveFileOrDirectory(const std::string& from, const std::string& to)
{
    if (!ParentDirectoryExists(to))
        return false;
    FileSystemEntry destination(to.c_str());
    // Equal paths pass, so moving an existing directory onto itself succeeds.
    if (from != to && destination.IsExistingDirectory())
        return false;
    return MoveReplacing(from, to);
}

std::string GetApplicationPath()
{
    return GetFileSystem().GetApplicationPath();
}

std::string GetApplicationFolder()
{
    return GetFileSystem().GetApplicationFolder();
}
