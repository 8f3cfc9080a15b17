// Copy, move with backup and rollback, recursive directory creation and whole-file reads
// over the handler operations only, so they work between disk, memory and archive paths.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Files/PathNameUtility.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Serialization/Files/FileSystem.h"

#include <algorithm>
#include <cstring>

namespace
{
const int kLogModeFailedRollback = 17;

void LogCopyMoveFailure(const std::string& message, int mode)
{
    ZELVA_LOG_AT_LINE(message.c_str(), 0, mode, 0);
}

void LogCleanupFailure(const FileSystemEntry& source, const FileSystemEntry& destination)
{
    LogCopyMoveFailure(
        Format("Unable to cleanup copied data after failed file move operation from '%s' to '%s'.",
               source.Path(), destination.Path()),
        kLogModeError);
}

// The backup argument names the place where data can still be found: the destination when
// MoveByCopy could not put a directory back, the renamed old destination when Move could not
// restore it.
void LogRollbackFailure(const FileSystemEntry& source, const FileSystemEntry& destination, const char* backup)
{
    LogCopyMoveFailure(
        Format("Error while rolling data back after failed file move operation from '%s' to '%s'. "
               "Backup is located at '%s'",
               source.Path(), destination.Path(), backup),
        kLogModeFailedRollback);
}

bool EntriesShareHandlers(const FileSystemEntry& a, const FileSystemEntry& b)
{
    return a.Handler() == b.Handler() && a.AccessorHandler() == b.AccessorHandler();
}

// Returns a pointer into the given path, so it lives only as long as that string. Both separators
// count: "a/b\c" gives "c", and a trailing separator gives an empty name.
const char* CopyChildNameOf(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    return name;
}

// Copies in blocks of at most kCopyBlockSize. The size taken at the start decides success: a
// source that ends early or a write that stores less than it was given leaves the total short and
// gives false. A partly written destination stays for the caller to remove.
bool CopyFileThroughAccessors(FileSystemEntry& source, FileSystemEntry& destination)
{
    FileAccessor reader, writer;
    if (!reader.Open(source, kFileRead))
        return false;
    if (!writer.Open(destination, kFileWrite))
        return false;
    const uint64_t size = reader.Size();
    if (size == 0)
        return writer.Close();
    dynamic_array<uint8_t> block(kMemTempAlloc);
    block.resize_uninitialized(
        static_cast<size_t>(std::min<uint64_t>(size, FileSystemEntry::kCopyBlockSize)));
    uint64_t total = 0;
    while (total < size)
    {
        uint64_t got = 0;
        // A read of zero bytes must end the loop too, or a source shorter than its reported size
        // would keep it running forever.
        if (!reader.Read(block.size(), block.data(), &got) || got == 0)
            break;
        uint64_t written = 0;
        if (!writer.Write(got, block.data(), &written))
            return false;
        total += written;
    }
    if (!writer.Close())
        return false;
    return total == size;
}
} // namespace

// Handles a directory by calling itself for each listed child. The first failing child ends the
// copy and leaves what was already copied; MoveByCopy does its own cleanup on false.
bool FileSystemEntry::Copy(FileSystemEntry& source, FileSystemEntry& destination, uint32_t flags)
{
    if (source.Handler() == nullptr || destination.Handler() == nullptr)
        return false;
    if (flags & kCopyReplace)
        destination.Handler()->Delete(destination, true);
    if (source.Handler()->IsDirectory(source))
    {
        destination.Handler()->CreateAsDirectory(destination);
        dynamic_array<FileEntryInfo> listing;
        if (!source.Handler()->Enumerate(source, listing, false, nullptr, 0))
            return false;
        for (const FileEntryInfo& item : listing)
        {
            // Only the last name of the listed path is kept: copying "a" to "b" turns "a/x.txt"
            // into "b/x.txt".
            std::string childPath = std::string(destination.Path()) + "/" + CopyChildNameOf(item.path);
            FileSystemEntry childSource(item.path);
            FileSystemEntry childDestination(childPath.c_str());
            // Children are copied with replace only: the caller's other flags stay at this level.
            if (!Copy(childSource, childDestination, kCopyReplace))
                return false;
        }
        return true;
    }
    // Directories have returned by now, so kCopyKeepExisting does not protect files inside a
    // directory being copied.
    if ((flags & kCopyKeepExisting) && destination.Handler()->Exists(destination))
        return true;
    if (EntriesShareHandlers(source, destination))
        return source.Handler()->CopyFile(source, destination);
    return CopyFileThroughAccessors(source, destination);
}

// Never falls back to Copy, so Move can set the old destination aside and bring it back by
// renaming alone.
bool FileSystemEntry::MoveInPlace(FileSystemEntry& source, FileSystemEntry& destination)
{
    if (source.Handler() != nullptr && EntriesShareHandlers(source, destination))
        return source.Handler()->Move(source, destination);
    source.SetError(kFileNotSameDevice);
    return false;
}

// The source is removed only after the whole copy has succeeded, so a failed copy leaves it in
// place.
bool FileSystemEntry::MoveByCopy(FileSystemEntry& source, FileSystemEntry& destination, uint32_t flags)
{
    if (!Copy(source, destination, flags))
    {
        if (!destination.Delete(true))
            LogCleanupFailure(source, destination);
        return false;
    }
    // Deleting a tree can stop halfway, so the directory is first renamed as a unit. If the rename
    // fails, the source is still complete and the copy can be dropped; after it, a failed delete
    // damages only the temporary tree.
    if (source.Handler()->IsDirectory(source))
    {
        const std::string temporaryPath = AppendPathExtension(source.Path(), "tmp");
        FileSystemEntry temporary(temporaryPath.c_str());
        bool renamed = false;
        if (!EntriesShareHandlers(temporary, source))
            source.SetError(kFileNotSameDevice);
        else
            renamed = source.Handler()->Move(source, temporary);
        if (renamed)
        {
            if (temporary.Delete(true))
                return true;
            // The source is gone from its place: the complete copy goes back there.
            FileSystemEntry back(source.Path());
            // The rename has vacated the source path, so no replace is needed. The destination is
            // kept in this branch because it is the copy known to be complete, and the log names
            // it as the backup.
            if (!Copy(destination, back, kCopyKeepExisting))
                LogRollbackFailure(source, destination, destination.Path());
            return false;
        }
        if (!destination.Delete(true))
            LogCleanupFailure(source, destination);
        return false;
    }
    if (source.Delete(false))
        return true;
    if (!destination.Delete(false))
        LogCleanupFailure(source, destination);
    return false;
}

// Tries a rename first and copies only when the source's error is kFileNotSameDevice; any other
// error is final. With a backup, the old destination is renamed aside before the copy, then
// deleted on success or renamed back on failure.
bool FileSystemEntry::Move(FileSystemEntry& source, FileSystemEntry& destination, uint32_t flags)
{
    if (source.Handler() == nullptr || destination.Handler() == nullptr)
        return false;
    if (EntriesShareHandlers(source, destination))
    {
        if (source.Handler()->Move(source, destination))
            return true;
    }
    else
        source.SetError(kFileNotSameDevice);
    if (source.GetError() != kFileNotSameDevice)
        return false;

    // kCopyReplace rules out a backup, because Copy then deletes the destination itself. Without
    // an existing destination there is nothing to set aside.
    const bool withBackup = (flags & kCopyBackup) && !(flags & kCopyReplace) && destination.Exists();
    const std::string backupPath =
        withBackup ? AppendPathExtension(destination.Path(), "bak") : std::string();
    FileSystemEntry backup;
    if (withBackup)
    {
        backup.Set(backupPath.c_str());
        if (!MoveInPlace(destination, backup))
            return false;
        // Temporary and not content-indexed; a directory takes only the second.
        backup.SetFlags(kFileFlagTemporary | kFileFlagDontIndex | 8, kFileFlagTemporary | kFileFlagDontIndex);
    }
    if (MoveByCopy(source, destination, flags))
    {
        // The data has arrived by now, so a leftover backup is logged but does not make the move
        // fail.
        if (withBackup && !backup.Delete(true))
            LogCopyMoveFailure(Format("Unable to delete backup after file move operation from '%s' to '%s'.",
                                      source.Path(), destination.Path()),
                               kLogModeError);
        return true;
    }
    if (withBackup)
    {
        FileSystemEntry restored(destination.Path());
        if (!MoveInPlace(backup, restored))
            LogRollbackFailure(source, destination, backupPath.c_str());
    }
    return false;
}

// Creates each prefix in turn: "a/b/c" gives "a", "a/b" and "a/b/c". For an absolute path the full
// directory is tried first, which saves the walk when that succeeds.
bool FileSystem::CreateDirectoryRecursive(const char* path)
{
    if (path == nullptr)
        return false;
    const std::vector<std::string> parts = SplitStringByChar(path, std::strlen(path), '/');
    if (IsAbsolute(path))
    {
        FileSystemEntry whole(path);
        if (whole.CreateAsDir())
            return true;
    }
    std::string built = path[0] == '/' ? "/" : "";
    for (const std::string& part : parts)
    {
        if (!built.empty() && built.back() != '/')
            built += '/';
        built += part;
        FileSystemEntry step(built.c_str());
        step.CreateAsDir();
    }
    return true;
}

// A failed open leaves the string as it was, while a failed or short read empties it, so partial
// content is never handed back. An empty file succeeds without a read call.
bool ReadWholeFileToString(std::string& out, const char* path)
{
    FileSystemEntry entry(path);
    // The whole 64-bit size: a size cut to 32 bits would hand back part of a larger file as
    // if it were all of it.
    const uint64_t size = entry.Size();
    FileAccessor accessor;
    if (!accessor.Open(entry, kFileRead))
        return false;
    if (size > out.max_size())
    {
        accessor.Close();
        out.clear();
        return false;
    }
    out.resize(static_cast<size_t>(size));
    bool ok = true;
    uint64_t got = 0;
    if (size != 0)
        ok = accessor.Read(size, out.data(), &got) && got == size;
    accessor.Close();
    if (!ok)
    {
        out.clear();
        return false;
    }
    return true;
}
