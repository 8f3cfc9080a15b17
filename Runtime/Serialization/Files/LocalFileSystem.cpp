#include "Runtime/Serialization/Files/LocalFileSystem.h"

#include "Platform/Win32/FileTree.h"
#include "Runtime/Foundation/Files/PathNameUtility.h"

#include <cerrno>
#include <climits>
#include <cstring>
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
    int flags = O_CLOEXEC;
    switch (mode)
    {
    case kFileWrite:
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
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
    std::string path = ToAbsolute(entry.Path());
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0)
        return Fail(entry);
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode))
    {
        ::close(fd);
        entry.SetError(kFileAccessDenied);
        return false;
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
    // A file is locked while another holder keeps an exclusive advisory lock on it.
    std::string path = ToAbsolute(entry.Path());
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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
    bool ok;
    if (S_ISDIR(info.st_mode))
        ok = recursive ? win32::RemoveFileTree(path) : ::rmdir(path.c_str()) == 0;
    else
        ok = ::unlink(path.c_str()) == 0;
    return ok ? Succeed(entry) : Fail(entry);
}

bool LocalFileSystem::MoveToTrash(FileSystemEntry& entry)
{
    entry.SetError(kFileNotSupported);
    return false;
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
    if (Descriptor(entry) < 0)
    {
        entry.SetError(kFileFailed);
        return false;
    }
    int operation = mode == kFileLockRelease ? LOCK_UN : (LOCK_EX | LOCK_NB);
    return ::flock(Descriptor(entry), operation) == 0 ? Succeed(entry) : Fail(entry);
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
    return ::rename(ToAbsolute(source.Path()).c_str(), ToAbsolute(destination.Path()).c_str()) == 0
               ? Succeed(source)
               : Fail(source);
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
