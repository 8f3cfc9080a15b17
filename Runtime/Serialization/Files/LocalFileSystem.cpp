#include "Runtime/Serialization/Files/LocalFileSystem.h"

#include "Platform/Win32/FileTree.h"
#include "Runtime/Foundation/Files/PathNameUtility.h"
#include "Runtime/Foundation/Strings/UnicodeConversion.h"
#include "Runtime/Foundation/Threads/Thread.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The open state holds the descriptor + 1, so zero means "not open".
int Descriptor(const FileSystemEntry& entry)
{
    return static_cast<int>(entry.GetOpenState()) - 1;
}

FileError ErrorFromErrno(int error)
{
    switch (error)
    {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
        return kFileNotFound;
    case EACCES:
    case EPERM:
    case EBUSY:
    case ETXTBSY:
    case EROFS:
    case EWOULDBLOCK:
        return kFileAccessDenied;
    case EXDEV:
        return kFileNotSameDevice;
    default:
        return kFileFailed;
    }
}

bool Fail(FileSystemEntry& entry)
{
    entry.SetError(ErrorFromErrno(errno));
    return false;
}

bool Succeed(FileSystemEntry& entry)
{
    entry.SetError(kFileNoError);
    return true;
}

// The last errno an operation recorded (0 after a success), for GetLastSystemError.
thread_local int t_LocalLastSystemError = 0;

// Runs an attempt up to five times while it is refused (kFileAccessDenied), making the
// files concerned writable and sleeping 0.01 s between attempts; any other error ends at
// once. Each attempt records its error in the entries.
template <typename Attempt>
bool RetryBlockedFileOperation(FileSystemEntry& first, FileSystemEntry* second, const std::string& firstPath,
                               const std::string& secondPath, Attempt attempt)
{
    const int kAttempts = 5;
    for (int i = 0; i < kAttempts; ++i)
    {
        if (attempt())
        {
            t_LocalLastSystemError = 0;
            Succeed(first);
            if (second != nullptr)
                Succeed(*second);
            return true;
        }
        t_LocalLastSystemError = errno;
        const FileError error = ErrorFromErrno(errno);
        first.SetError(error);
        if (second != nullptr)
            second->SetError(error);
        if (error != kFileAccessDenied)
            return false;
        // The counterpart of a read-only attribute: the owner's write permission.
        struct stat info;
        if (::stat(firstPath.c_str(), &info) == 0)
            ::chmod(firstPath.c_str(), info.st_mode | S_IWUSR);
        if (!secondPath.empty() && ::stat(secondPath.c_str(), &info) == 0)
            ::chmod(secondPath.c_str(), info.st_mode | S_IWUSR);
        Thread::Sleep(0.01);
    }
    return false;
}

// The user's data folder root: $XDG_DATA_HOME when absolute, else ~/.local/share.
std::string LocalUserDataRoot()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/')
        return data;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0')
        return std::string();
    return std::string(home) + "/.local/share";
}

bool ReadFully(int fd, void* buffer, uint64_t size, uint64_t* read)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t total = 0;
    while (total < size)
    {
        ssize_t got = ::read(fd, out + total, size - total);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            *read = total;
            return false;
        }
        if (got == 0)
            break;
        total += static_cast<uint64_t>(got);
    }
    *read = total;
    return true;
}

bool WriteFully(int fd, const void* buffer, uint64_t size, uint64_t* written)
{
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    uint64_t total = 0;
    while (total < size)
    {
        ssize_t put = ::write(fd, in + total, size - total);
        if (put < 0)
        {
            if (errno == EINTR)
                continue;
            *written = total;
            return false;
        }
        total += static_cast<uint64_t>(put);
    }
    *written = total;
    return true;
}

bool IsHiddenName(const char* name)
{
    return name[0] == '.';
}
} // namespace

std::string LocalFileSystem::ToAbsolute(const char* path)
{
    if (IsAbsolute(path))
        return path;
    return JoinPath(GetFileSystem().GetCurrentDirectory(), path);
}

bool LocalFileSystem::IsAbsolute(const char* path)
{
    return path != nullptr && path[0] == '/';
}

bool LocalFileSystem::ClaimsPath(const char*)
{
    return true;
}

bool LocalFileSystem::Open(FileSystemEntry& entry, FileOpenMode mode, uint32_t)
{
    // An entry that already holds a descriptor keeps it.
    if (Descriptor(entry) >= 0)
        return true;
    int flags = O_CLOEXEC;
    switch (mode)
    {
    case kFileWrite:
        // Emptied only once the exclusive hold below is taken.
        flags |= O_WRONLY | O_CREAT;
        break;
    case kFileReadWrite:
        flags |= O_RDWR | O_CREAT;
        break;
    case kFileAppend:
        flags |= O_WRONLY | O_CREAT;
        break;
    case kFileRead:
    default:
        flags |= O_RDONLY;
        break;
    }
    const bool writes = mode == kFileWrite || mode == kFileReadWrite || mode == kFileAppend;
    // Every file is opened without blocking (a pipe without a writer or a reader would hold the
    // opener, and a quit that waits for it, for ever). A file written is kept only when it is a
    // regular file: a pipe or a device in a file's place is refused and left as it was; a file
    // read may be a device, but never a pipe or a socket, whose reads wait on another process.
    flags |= O_NONBLOCK | O_NOCTTY;
    std::string path = ToAbsolute(entry.Path());
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0 && errno == ENXIO)
    {
        entry.SetError(kFileAccessDenied);
        return false;
    }
    if (fd < 0)
        return Fail(entry);
    struct stat info;
    if (::fstat(fd, &info) == 0 && (S_ISDIR(info.st_mode) || S_ISFIFO(info.st_mode) ||
                                    S_ISSOCK(info.st_mode) || (writes && !S_ISREG(info.st_mode))))
    {
        ::close(fd);
        entry.SetError(kFileAccessDenied);
        return false;
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status != -1)
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    // The writing modes share nothing: an exclusive hold, refused while another holds one.
    if (mode == kFileWrite || mode == kFileReadWrite || mode == kFileAppend)
    {
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        {
            ::close(fd);
            entry.SetError(kFileAccessDenied);
            return false;
        }
        if (mode == kFileWrite && ::ftruncate(fd, 0) != 0)
        {
            ::close(fd);
            return Fail(entry);
        }
    }
    if (mode == kFileAppend)
        ::lseek(fd, 0, SEEK_END);
    entry.SetOpenState(static_cast<uintptr_t>(fd) + 1);
    entry.Bind(this, this);
    return Succeed(entry);
}

bool LocalFileSystem::Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* read)
{
    uint64_t count = 0;
    bool ok = Descriptor(entry) >= 0 && ReadFully(Descriptor(entry), buffer, size, &count);
    if (read != nullptr)
        *read = count;
    if (!ok)
        return Fail(entry);
    // A read that delivers nothing (at the end of the file) is no success.
    Succeed(entry);
    return count > 0;
}

bool LocalFileSystem::ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer,
                             uint64_t* read)
{
    if (read != nullptr)
        *read = 0;
    if (!Seek(entry, static_cast<int64_t>(position), kSeekBegin))
        return false;
    return Read(entry, size, buffer, read);
}

bool LocalFileSystem::Write(FileSystemEntry& entry, uint64_t size, const void* buffer, uint64_t* written)
{
    uint64_t count = 0;
    if (written != nullptr)
        *written = 0;
    // One write is limited to sizes below 4 GiB.
    if (size >= (uint64_t(1) << 32))
    {
        entry.SetError(kFileFailed);
        return false;
    }
    bool ok = Descriptor(entry) >= 0 && WriteFully(Descriptor(entry), buffer, size, &count);
    if (written != nullptr)
        *written = count;
    return ok ? Succeed(entry) : Fail(entry);
}

bool LocalFileSystem::WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* buffer,
                              uint64_t* written)
{
    if (written != nullptr)
        *written = 0;
    if (!Seek(entry, static_cast<int64_t>(position), kSeekBegin))
        return false;
    return Write(entry, size, buffer, written);
}

bool LocalFileSystem::Close(FileSystemEntry& entry)
{
    int fd = Descriptor(entry);
    if (fd < 0)
        return true; // nothing open: nothing to close
    entry.SetOpenState(0);
    return ::close(fd) == 0 ? Succeed(entry) : Fail(entry);
}

bool LocalFileSystem::Seek(FileSystemEntry& entry, int64_t offset, FileSeekOrigin origin)
{
    int whence = origin == kSeekCurrent ? SEEK_CUR : origin == kSeekEnd ? SEEK_END : SEEK_SET;
    if (Descriptor(entry) < 0)
    {
        entry.SetError(kFileFailed);
        return false;
    }
    return ::lseek(Descriptor(entry), offset, whence) >= 0 ? Succeed(entry) : Fail(entry);
}

uint64_t LocalFileSystem::Position(FileSystemEntry& entry)
{
    if (Descriptor(entry) < 0)
        return 0;
    off_t position = ::lseek(Descriptor(entry), 0, SEEK_CUR);
    return position < 0 ? 0 : static_cast<uint64_t>(position);
}

bool LocalFileSystem::SetLength(FileSystemEntry& entry, uint64_t length)
{
    if (Descriptor(entry) < 0)
    {
        entry.SetError(kFileFailed);
        return false;
    }
    return ::ftruncate(Descriptor(entry), static_cast<off_t>(length)) == 0 ? Succeed(entry) : Fail(entry);
}

uint64_t LocalFileSystem::Size(FileSystemEntry& entry)
{
    struct stat info;
    int result = Descriptor(entry) >= 0 ? ::fstat(Descriptor(entry), &info)
                                        : ::stat(ToAbsolute(entry.Path()).c_str(), &info);
    if (result != 0)
    {
        Fail(entry);
        return 0;
    }
    Succeed(entry);
    return S_ISDIR(info.st_mode) ? 0 : static_cast<uint64_t>(info.st_size);
}

bool LocalFileSystem::IsDirectory(FileSystemEntry& entry)
{
    struct stat info;
    if (::stat(ToAbsolute(entry.Path()).c_str(), &info) != 0)
        return Fail(entry);
    Succeed(entry);
    return S_ISDIR(info.st_mode);
}

bool LocalFileSystem::IsHidden(FileSystemEntry& entry)
{
    return IsHiddenName(GetFileName(entry.Path()));
}

bool LocalFileSystem::IsSymbolicLink(FileSystemEntry& entry)
{
    struct stat info;
    if (::lstat(ToAbsolute(entry.Path()).c_str(), &info) != 0)
        return Fail(entry);
    Succeed(entry);
    return S_ISLNK(info.st_mode);
}

DateTime LocalFileSystem::LastModified(FileSystemEntry& entry)
{
    struct stat info;
    if (::stat(ToAbsolute(entry.Path()).c_str(), &info) != 0)
    {
        Fail(entry);
        return DateTime();
    }
    Succeed(entry);
    return DateTime(static_cast<int64_t>(info.st_mtime));
}

bool LocalFileSystem::IsLocked(FileSystemEntry& entry)
{
    // A directory is locked when one of its entries is; a file while another holder keeps an
    // exclusive hold on it (every open for writing takes one).
    std::string path = ToAbsolute(entry.Path());
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return false;
    if (S_ISDIR(info.st_mode))
    {
        dynamic_array<FileEntryInfo> listing;
        if (!Enumerate(entry, listing, false, nullptr, 0))
            return false;
        for (const FileEntryInfo& item : listing)
        {
            FileSystemEntry child(item.path);
            if (child.Handler() != nullptr && child.Handler()->IsLocked(child))
                return true;
        }
        return false;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

bool LocalFileSystem::SetFlags(FileSystemEntry& entry, uint32_t, uint32_t)
{
    // Temporary, not-indexed and hidden attributes have no counterpart on this platform.
    entry.SetError(kFileNotSupported);
    return false;
}

bool LocalFileSystem::CreateAsFile(FileSystemEntry& entry)
{
    // A new file only: an existing one is left as it is and the answer is false.
    int fd = ::open(ToAbsolute(entry.Path()).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool LocalFileSystem::CreateAsDirectory(FileSystemEntry& entry)
{
    return ::mkdir(ToAbsolute(entry.Path()).c_str(), 0755) == 0 ? Succeed(entry) : Fail(entry);
}

bool LocalFileSystem::Delete(FileSystemEntry& entry, bool recursive)
{
    std::string path = ToAbsolute(entry.Path());
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0)
        return Fail(entry);
    if (S_ISDIR(info.st_mode))
    {
        // Each listed entry goes through its own delete (and so its own blocked-file retry); a
        // symbolic link is removed, never followed. Then the emptied directory itself.
        if (recursive)
        {
            dynamic_array<FileEntryInfo> children(kMemTempAlloc);
            if (!Enumerate(entry, children, false, nullptr, 0))
                return false;
            for (const FileEntryInfo& child : children)
            {
                FileSystemEntry childEntry(child.path);
                if (!childEntry.Delete(true))
                {
                    entry.SetError(childEntry.GetError());
                    return false;
                }
            }
        }
        return RetryBlockedFileOperation(entry, nullptr, path, std::string(),
                                         [&] { return ::rmdir(path.c_str()) == 0; });
    }
    return RetryBlockedFileOperation(entry, nullptr, path, std::string(),
                                     [&] { return ::unlink(path.c_str()) == 0; });
}

bool LocalFileSystem::MoveToTrash(FileSystemEntry& entry)
{
    const std::string path = ToAbsolute(entry.Path());
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    // The user's trash: the item goes to Trash/files under a free name, with a record of
    // where it came from in Trash/info.
    const std::string root = LocalUserDataRoot();
    if (!root.empty())
    {
        const std::string trash = root + "/Trash";
        ::mkdir(root.c_str(), 0700);
        ::mkdir(trash.c_str(), 0700);
        ::mkdir((trash + "/files").c_str(), 0700);
        ::mkdir((trash + "/info").c_str(), 0700);
        const std::string base = GetPathLastComponent(path);
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            const std::string name = attempt == 0 ? base : base + "." + std::to_string(attempt);
            const std::string infoPath = trash + "/info/" + name + ".trashinfo";
            int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0)
                continue;
            char when[32];
            std::time_t now = std::time(nullptr);
            std::tm local;
            localtime_r(&now, &local);
            std::strftime(when, sizeof(when), "%Y-%m-%dT%H:%M:%S", &local);
            const std::string record = "[Trash Info]\nPath=" + path + "\nDeletionDate=" + when + "\n";
            uint64_t written = 0;
            bool recorded = WriteFully(fd, record.data(), record.size(), &written);
            ::close(fd);
            if (recorded && ::rename(path.c_str(), (trash + "/files/" + name).c_str()) == 0)
                break;
            ::unlink(infoPath.c_str());
            break;
        }
    }
    // What is still there (another volume, no trash) is deleted for good.
    if (::lstat(path.c_str(), &info) == 0)
        DeleteFileOrDirectory(entry.Path());
    return ::lstat(path.c_str(), &info) != 0;
}

bool LocalFileSystem::Canonicalize(FileSystemEntry& entry, FileSystemEntry& result)
{
    char resolved[PATH_MAX];
    if (::realpath(ToAbsolute(entry.Path()).c_str(), resolved) == nullptr)
        return Fail(entry);
    if (!result.Set(resolved))
    {
        entry.SetError(kFileFailed);
        return false;
    }
    return Succeed(entry);
}

bool LocalFileSystem::Lock(FileSystemEntry& entry, int mode)
{
    // Releasing closes the entry; any other mode closes it and opens it again for writing,
    // an exclusive hold (which empties the file).
    const bool closed = Close(entry);
    if (mode == kFileLockRelease)
        return closed;
    return Open(entry, kFileWrite, 1);
}

bool LocalFileSystem::CopyFile(FileSystemEntry& source, FileSystemEntry& destination)
{
    int in = ::open(ToAbsolute(source.Path()).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return Fail(source);
    // Never onto an existing file: its contents stay intact.
    int out = ::open(ToAbsolute(destination.Path()).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0)
    {
        ::close(in);
        return Fail(destination);
    }
    char buffer[65536];
    bool ok = true;
    for (;;)
    {
        uint64_t got = 0;
        if (!ReadFully(in, buffer, sizeof(buffer), &got))
        {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        uint64_t put = 0;
        if (!WriteFully(out, buffer, got, &put))
        {
            ok = false;
            break;
        }
    }
    int savedErrno = errno;
    ::close(in);
    ok = ::close(out) == 0 && ok;
    errno = savedErrno;
    return ok ? Succeed(source) : Fail(source);
}

bool LocalFileSystem::Move(FileSystemEntry& source, FileSystemEntry& destination)
{
    const std::string from = ToAbsolute(source.Path()), to = ToAbsolute(destination.Path());
    return RetryBlockedFileOperation(source, &destination, from, to,
                                     [&] { return ::rename(from.c_str(), to.c_str()) == 0; });
}

bool LocalFileSystem::ExistsIfNotExcluded(FileSystemEntry& entry, bool excluded)
{
    return !excluded && Exists(entry);
}

bool LocalFileSystem::Enumerate(FileSystemEntry& entry, dynamic_array<FileEntryInfo>& out, bool recursive,
                                uint32_t* passThrough, uint32_t filter)
{
    std::string directory = ToAbsolute(entry.Path());
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr)
        return Fail(entry);
    bool ok = true;
    while (dirent* item = ::readdir(dir))
    {
        if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0)
            continue;
        std::string path = JoinPath(directory, item->d_name);
        if (path.size() >= kFileSystemMaxPathBuffer)
            continue;
        struct stat info;
        struct stat linkInfo;
        if (::stat(path.c_str(), &info) != 0 && ::lstat(path.c_str(), &info) != 0)
            continue;
        bool isLink = ::lstat(path.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode);
        bool isDirectory = S_ISDIR(info.st_mode);
        bool hidden = IsHiddenName(item->d_name);

        bool skip = false;
        if ((filter & kSkipDotNames) && item->d_name[0] == '.')
            skip = true;
        else if (isDirectory)
            skip = (hidden && (filter & kSkipHiddenDirectories)) ||
                   (!hidden && (filter & kSkipVisibleDirectories));
        else
            skip = (hidden && (filter & kSkipHiddenFiles)) || (!hidden && (filter & kSkipVisibleFiles));
        if (!skip)
        {
            FileEntryInfo& record = out.emplace_back();
            std::memcpy(record.path, path.c_str(), path.size() + 1);
            record.lastModified = DateTime(static_cast<int64_t>(info.st_mtime));
            record.isDirectory = isDirectory;
            record.isSymbolicLink = isLink;
            record.isHidden = hidden;
        }
        if (recursive && isDirectory && !isLink)
        {
            FileSystemEntry child(path.c_str());
            ok = Enumerate(child, out, true, passThrough, filter) && ok;
        }
    }
    ::closedir(dir);
    return ok ? Succeed(entry) : false;
}

bool LocalFileSystem::SetLastModified(FileSystemEntry& entry)
{
    return ::utimensat(AT_FDCWD, ToAbsolute(entry.Path()).c_str(), nullptr, 0) == 0 ? Succeed(entry)
                                                                                    : Fail(entry);
}

bool LocalFileSystem::Exists(FileSystemEntry& entry)
{
    struct stat info;
    if (::stat(ToAbsolute(entry.Path()).c_str(), &info) != 0)
        return Fail(entry);
    return Succeed(entry);
}

namespace
{
std::atomic<uint32_t> s_WholeWriteCount{0};

// The temporary name beside the target: hidden, naming the target (its name cut to leave room
// for the rest within a file name's 255 bytes), this process and a count.
std::string TemporaryNameBeside(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = path.substr(0, slash + 1);
    const std::string name = path.substr(slash + 1, 200);
    return folder + "." + name + "." + std::to_string(::getpid()) + "-" +
           std::to_string(s_WholeWriteCount.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
}
} // namespace

bool LocalFileSystem::WriteWholeFile(FileSystemEntry& entry, const void* buffer, uint64_t size)
{
    const std::string path = ToAbsolute(entry.Path());
    struct stat target;
    const bool exists = ::lstat(path.c_str(), &target) == 0;
    // A link, a pipe or a device is never replaced by a file of ours: it is written in place
    // under the rules of any write (a link is followed; a pipe or a device is refused).
    if (exists && !S_ISREG(target.st_mode))
    {
        FileAccessor accessor;
        if (!accessor.Open(entry, kFileWrite))
        {
            entry.SetError(accessor.Entry().GetError());
            return false;
        }
        uint64_t written = 0;
        const bool ok = accessor.Write(size, buffer, &written);
        const FileError error = accessor.Entry().GetError();
        const bool closed = accessor.Close();
        entry.SetError(ok && closed ? kFileNoError : error != kFileNoError ? error : kFileFailed);
        return ok && closed;
    }
    if (size >= (uint64_t(1) << 32))
    {
        entry.SetError(kFileFailed);
        return false;
    }
    // A file another writer holds is refused, as a write in place would be; the hold taken here
    // lasts until the new file has its name.
    int held = -1;
    if (exists)
    {
        held = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
        if (held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) != 0)
        {
            ::close(held);
            entry.SetError(kFileAccessDenied);
            return false;
        }
    }
    const std::string temporary = TemporaryNameBeside(path);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    if (ok && exists)
        ok = ::fchmod(fd, target.st_mode & 07777) == 0;
    uint64_t written = 0;
    ok = ok && WriteFully(fd, buffer, size, &written) && ::fsync(fd) == 0;
    int error = errno;
    if (fd >= 0 && ::close(fd) != 0 && ok)
    {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0)
    {
        ok = false;
        error = errno;
    }
    if (!ok && fd >= 0)
        ::unlink(temporary.c_str());
    if (held >= 0)
        ::close(held);
    t_LocalLastSystemError = ok ? 0 : error;
    errno = error;
    return ok ? Succeed(entry) : Fail(entry);
}

namespace
{
std::string ResolveApplicationPath()
{
    // /proc/self/exe names the executable even when it was started through a link or a
    // relative path; realpath canonicalises it.
    char resolved[PATH_MAX];
    if (::realpath("/proc/self/exe", resolved) != nullptr)
        return std::string(resolved);
    char buffer[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return std::string();
    return std::string(buffer, static_cast<size_t>(length));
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
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

std::string LocalFileSystem::GetLastErrorText()
{
    return std::strerror(errno);
}

std::string LocalFileSystem::GetManagedFolder()
{
    return JoinPath(GetDataFolder(), "Managed");
}

std::string LocalFileSystem::GetDataFolder()
{
    return JoinPath(GetApplicationFolder(), "Data");
}

std::string LocalFileSystem::GetUserDataFolder()
{
    if (m_UserDataFolder.empty())
    {
        const std::string root = LocalUserDataRoot();
        if (root.empty())
            return std::string();
        const std::string folder = JoinPath(root, "Zelva");
        CreateDirectoryIfMissing(root.c_str());
        if (CreateDirectoryIfMissing(folder.c_str()))
            m_UserDataFolder = folder;
    }
    return m_UserDataFolder;
}

std::string LocalFileSystem::GetCachesFolder()
{
    const std::string user = GetUserDataFolder();
    if (user.empty())
        return std::string();
    const std::string caches = JoinPath(user, "Caches");
    CreateDirectoryIfMissing(caches.c_str());
    return caches;
}

int LocalFileSystem::GetLastSystemError()
{
    return t_LocalLastSystemError;
}

std::string LocalFileSystem::ToForwardSlashes(const std::string& path)
{
    std::string result = path;
    for (char& c : result)
        if (c == '\\')
            c = '/';
    return result;
}

void LocalFileSystem::ToWindowsPath(const char* path, std::u16string& out)
{
    out.clear();
    if (path == nullptr || path[0] == '\0')
        return;
    const std::string absolute = ToAbsolute(path);
    if (absolute.size() < kWindowsPathLimit)
        Utf8PathToWide(path, out);
    else
        Utf8StringToWidePath("\\\\?\\" + absolute, out);
    // One more zero after the text: the buffer ends in two zero characters.
    out.push_back(u'\0');
}

// ---------------------------------------------------------------------------------------
// Text conversion

void Utf8ToWide(const char* bytes, size_t length, std::u16string& out)
{
    out.clear();
    if (bytes == nullptr || length == 0)
        return;
    out.resize(length);
    size_t produced = 0;
    if (!ConvertUTF8ToUTF16(bytes, length, out.data(), produced))
        produced = 0;
    out.resize(produced);
}

void Utf8PathToWide(const char* utf8, std::u16string& out)
{
    Utf8ToWide(utf8, utf8 != nullptr ? std::strlen(utf8) : 0, out);
    for (char16_t& c : out)
        if (c == u'/')
            c = u'\\';
}

void Utf8StringToWidePath(const std::string& utf8, std::u16string& out)
{
    Utf8ToWide(utf8.data(), utf8.size(), out);
    for (char16_t& c : out)
        if (c == u'/')
            c = u'\\';
}

void WideToUtf8(const char16_t* wide, std::string& out)
{
    out = WideStringToUTF8(wide);
}

void WidePathToUtf8(const char16_t* wide, std::string& out)
{
    WideToUtf8(wide, out);
    for (char& c : out)
        if (c == '\\')
            c = '/';
}
