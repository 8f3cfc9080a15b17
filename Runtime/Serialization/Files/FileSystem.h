#pragma once
// The engine's one small virtual file system. A path is bound to the handler that serves
// it: the disk handler by default, or a mounted handler that claims the path (the memory
// handler claims "mem:" paths once mounted). On top sit FileSystemEntry (a path bound to
// its handler), FileAccessor (an opened entry), File (an owned accessor with a position)
// and the free file functions.
//
// Paths are at most 1039 bytes. A longer path is refused rather than cut (a cut path names
// another file): the entry stays unbound, every operation on it answers false or 0, and one
// error naming the start of the path is logged.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Files/DateTime.h"

#include <cstddef>
#include <cstdint>
#include <string>

enum
{
    // Bytes of a path buffer: at most 1039 characters and the terminating zero.
    kFileSystemMaxPathBuffer = 1040
};

enum FileError
{
    kFileNoError = 0,
    kFileNotFound = 2,
    kFileAccessDenied = 9,
    kFileNotSameDevice = 10,
    kFileFailed = 14,
    kFileNotSupported = 15
};

enum FileOpenMode
{
    kFileRead = 0,
    kFileWrite = 1,
    kFileReadWrite = 2,
    kFileAppend = 3
};

enum FileSeekOrigin
{
    kSeekBegin = 1,
    kSeekCurrent = 2,
    kSeekEnd = 3
};

enum FileFlags
{
    kFileFlagTemporary = 1,
    kFileFlagDontIndex = 2,
    kFileFlagHidden = 4
};

// Flag word of File::Open: retry a refused open up to five times.
enum FileOpenFlags
{
    kFileOpenFlagNone = 0,
    kFileOpenFlagRetry = 2
};

// Lock mode that drops a hold; any other value takes an exclusive hold.
enum
{
    kFileLockRelease = 8
};

enum EnumerateFilter
{
    kEnumerateAll = 0,
    kSkipHiddenFiles = 2,
    kSkipHiddenDirectories = 4,
    kSkipVisibleFiles = 8,
    kSkipVisibleDirectories = 16,
    kSkipDotNames = 32
};

struct FileEntryInfo
{
    char path[kFileSystemMaxPathBuffer];
    DateTime lastModified;
    bool isDirectory;
    bool isSymbolicLink;
    bool isHidden;
};

struct FileReservedInfo
{
    uint8_t bytes[16];
};

class FileSystemEntry;
class FileSystemHandler;

// Operations on an entry that is open.
class FileAccessorHandler
{
public:
    virtual ~FileAccessorHandler() = default;
    virtual bool Open(FileSystemEntry& entry, FileOpenMode mode, uint32_t flags) = 0;
    virtual bool Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* read) = 0;
    virtual bool ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer,
                        uint64_t* read) = 0;
    virtual bool Write(FileSystemEntry& entry, uint64_t size, const void* buffer, uint64_t* written) = 0;
    virtual bool WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* buffer,
                         uint64_t* written) = 0;
    virtual bool Close(FileSystemEntry& entry) = 0;
    virtual bool Seek(FileSystemEntry& entry, int64_t offset, FileSeekOrigin origin) = 0;
    virtual uint64_t Position(FileSystemEntry& entry) = 0;
    virtual bool SetLength(FileSystemEntry&, uint64_t) { return false; }
    // Works on an open or an unopened entry.
    virtual uint64_t Size(FileSystemEntry& entry) = 0;
};

// Path, attribute and directory operations, in their fixed order after the accessor's.
class FileSystemHandler : public FileAccessorHandler
{
public:
    virtual bool ClaimsPath(const char* path) = 0;
    virtual std::string ToAbsolute(const char* path) = 0;
    virtual bool IsAbsolute(const char* path) = 0;
    virtual void AttachEntry(FileSystemEntry& entry);
    virtual void ReleaseEntry(FileSystemEntry&) {}
    virtual const char* GetName() const = 0;
    virtual bool GetParent(const char* path, std::string& parent);
    virtual const char* GetFileName(const char* path);
    virtual bool IsDirectory(FileSystemEntry& entry) = 0;
    virtual bool IsHidden(FileSystemEntry& entry) = 0;
    virtual bool IsSymbolicLink(FileSystemEntry& entry) = 0;
    virtual DateTime LastModified(FileSystemEntry& entry) = 0;
    virtual bool IsLocked(FileSystemEntry& entry) = 0;
    virtual bool ReservedQuery(FileSystemEntry&) { return false; }
    virtual bool SetFlags(FileSystemEntry& entry, uint32_t mask, uint32_t value) = 0;
    virtual bool CreateAsFile(FileSystemEntry& entry) = 0;
    virtual bool CreateAsDirectory(FileSystemEntry& entry) = 0;
    virtual bool Delete(FileSystemEntry& entry, bool recursive) = 0;
    virtual bool MoveToTrash(FileSystemEntry& entry) = 0;
    virtual bool Canonicalize(FileSystemEntry& entry, FileSystemEntry& result) = 0;
    virtual bool Lock(FileSystemEntry& entry, int mode) = 0;
    virtual bool CopyFile(FileSystemEntry& source, FileSystemEntry& destination) = 0;
    virtual bool Move(FileSystemEntry& source, FileSystemEntry& destination) = 0;
    virtual FileReservedInfo ReservedInfo(FileSystemEntry&) { return FileReservedInfo{}; }
    virtual bool ExistsIfNotExcluded(FileSystemEntry&, bool) { return false; }
    virtual bool Enumerate(FileSystemEntry& entry, dynamic_array<FileEntryInfo>& out, bool recursive,
                           uint32_t* passThrough, uint32_t filter) = 0;
    virtual bool SetLastModified(FileSystemEntry& entry) = 0;
    virtual bool Exists(FileSystemEntry& entry) = 0;
};

class FileSystemEntry
{
public:
    FileSystemEntry();
    explicit FileSystemEntry(const char* path);
    FileSystemEntry(const FileSystemEntry& other);
    FileSystemEntry& operator=(const FileSystemEntry& other);
    ~FileSystemEntry();

    // Releases the binding, copies the path (backslashes become slashes) and binds it to
    // the handler that serves it. A path of 1040 bytes or more is refused: the entry stays
    // unbound with an empty path, and false is answered.
    bool Set(const char* path);

    const char* Path() const { return m_Path; }
    FileSystemHandler* Handler() const { return m_Handler; }
    FileAccessorHandler* AccessorHandler() const { return m_AccessorHandler; }
    // Handlers bind entries (AttachEntry, Open).
    void Bind(FileSystemHandler* handler, FileAccessorHandler* accessor)
    {
        m_Handler = handler;
        m_AccessorHandler = accessor;
    }
    uintptr_t GetOpenState() const { return m_OpenState; }
    void SetOpenState(uintptr_t state) { m_OpenState = state; }
    FileError GetError() const { return m_Error; }
    void SetError(FileError error) { m_Error = error; }

    bool Exists();
    bool IsDir();
    bool IsExistingDirectory();
    bool IsLocked();
    bool CreateAsFile();
    bool CreateAsDir();
    bool SetFlags(uint32_t mask, uint32_t value);
    uint64_t Size();
    // Deletes; unmounts the memory handler when it is left with nothing but its root.
    bool Delete(bool recursive);

    // Copy and move between any two entries, whatever handlers serve them (see
    // FileCopyMove.cpp). Flags: replace deletes the destination first; backup moves an
    // existing destination aside while a move runs and back when it fails (not with
    // replace); keep existing leaves an existing destination file untouched.
    enum CopyFlags
    {
        kCopyReplace = 1,
        kCopyBackup = 2,
        kCopyKeepExisting = 4
    };
    enum
    {
        kCopyBlockSize = 65536
    };
    static bool Copy(FileSystemEntry& source, FileSystemEntry& destination, uint32_t flags);
    // The handler's own move when both entries share handler and accessor handler; else the
    // source's error becomes kFileNotSameDevice and false is answered.
    static bool MoveInPlace(FileSystemEntry& source, FileSystemEntry& destination);
    static bool MoveByCopy(FileSystemEntry& source, FileSystemEntry& destination, uint32_t flags);
    static bool Move(FileSystemEntry& source, FileSystemEntry& destination, uint32_t flags);

private:
    void Release();

    char m_Path[kFileSystemMaxPathBuffer];
    FileSystemHandler* m_Handler;
    FileAccessorHandler* m_AccessorHandler;
    uintptr_t m_OpenState;
    FileError m_Error;
};

class FileAccessor
{
public:
    FileAccessor();
    ~FileAccessor();
    FileAccessor(const FileAccessor&) = delete;
    FileAccessor& operator=(const FileAccessor&) = delete;

    // Copies and attaches the entry, marks the accessor opened (whatever the result) and
    // answers the accessor handler's Open.
    bool Open(const FileSystemEntry& entry, FileOpenMode mode, uint32_t flags = 0);
    // True when never opened.
    bool Close();
    bool Read(uint64_t size, void* buffer, uint64_t* read);
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* read);
    bool Write(uint64_t size, const void* buffer, uint64_t* written);
    bool WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* written);
    bool Seek(int64_t offset, FileSeekOrigin origin);
    uint64_t Position();
    uint64_t Size();

    FileSystemEntry& Entry() { return m_Entry; }

private:
    FileSystemEntry m_Entry;
    bool m_Opened;
};

class File
{
public:
    enum
    {
        kOpenRetryCount = 5
    };
    static constexpr double kOpenRetrySleepSeconds = 0.2;

    File();
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool Open(const char* path, FileOpenMode mode, uint32_t flags = 0);
    bool Open(const FileSystemEntry& entry, FileOpenMode mode, uint32_t flags = 0);
    bool Close();
    uint64_t Read(void* buffer, uint64_t size);
    uint64_t ReadAt(uint64_t position, void* buffer, uint64_t size);
    bool Write(const void* buffer, uint64_t size);
    bool WriteAt(uint64_t position, const void* buffer, uint64_t size);
    bool IsOpen() const { return m_Entry != nullptr && m_Accessor != nullptr; }
    uint64_t GetPosition() const { return m_Position; }
    // Tries made by the last Open (1, or up to 5 with the retry flag).
    int GetLastOpenAttempts() const { return m_LastOpenAttempts; }

private:
    void FreeParts();

    FileSystemEntry* m_Entry;
    FileAccessor* m_Accessor;
    uint64_t m_Position;
    std::string m_Path;
    uint32_t m_Status;
    int m_LastOpenAttempts;
};

class LocalFileSystem;
class MemoryFileSystem;

class FileSystem
{
public:
    FileSystem();
    ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    // Mounted handlers from the last to the first; the first that claims the path, else
    // the default handler.
    FileSystemHandler* HandlerForPath(const char* path);
    void Mount(FileSystemHandler* handler);
    void Unmount(FileSystemHandler* handler);
    MemoryFileSystem* MountMemoryFileSystem();
    bool IsMounted(FileSystemHandler* handler) const;

    bool IsAbsolute(const char* path);
    std::string ToAbsolute(const char* path);
    // Creates the directory and its missing ancestors through the handlers; true.
    bool CreateDirectoryRecursive(const char* path);
    bool Delete(const char* path, bool recursive);

    // Answers the previous directory. A directory of 1040 bytes or more is refused: the
    // current one is kept and one error is logged.
    std::string SetCurrentDirectory(const std::string& path);
    std::string GetCurrentDirectory() const { return m_CurrentDirectory; }

    std::string GetApplicationPath();
    std::string GetApplicationFolder();
    std::string GetLastErrorText();

    FileSystemHandler* GetDefaultHandler();
    MemoryFileSystem* GetMemoryFileSystem() { return m_MemoryFileSystem; }

private:
    LocalFileSystem* m_LocalFileSystem;
    MemoryFileSystem* m_MemoryFileSystem;
    dynamic_array<FileSystemHandler*> m_Mounted;
    char m_CurrentDirectory[kFileSystemMaxPathBuffer];
};

// The global file system: created at run-time initialisation, destroyed at clean-up.
void CreateFileSystem();
void DestroyFileSystem();
bool IsFileSystemCreated();
// The global, created on first use when run-time initialisation has not made it yet.
FileSystem& GetFileSystem();

// Logs the refusal of an over-long path once per call; answers whether the path fits.
bool CheckFileSystemPathLength(const char* path);

bool IsAbsoluteFilePath(const char* path);
std::string PathToAbsolute(const char* path);
bool DirectoryExists(const char* path);
bool FileExists(const char* path);
bool PathExists(const char* path);
bool IsFileLocked(const char* path);
uint64_t GetFileLength(const char* path);
bool SetFileFlags(const char* path, uint32_t mask, uint32_t value);
bool DeleteFileOrDirectory(const char* path);
bool CreateDirectoryIfMissing(const char* path);
bool EnumerateDirectory(const char* path, dynamic_array<FileEntryInfo>& out, bool recursive, uint32_t filter);
bool ReadFromFile(const char* path, void* buffer, uint64_t position, uint64_t size);
// Opens the file for writing (emptied), writes in place and closes it: a write that fails part
// way leaves the file cut short.
bool WriteBytesToFile(const void* buffer, uint64_t size, const char* path);
// The bytes become the whole file or the file stays as it was (a full disk leaves no empty or
// cut file): on the disk, LocalFileSystem::WriteWholeFile; elsewhere (memory files), as
// WriteBytesToFile.
bool WriteBytesToFileWhole(const void* buffer, uint64_t size, const char* path);
bool ReadExact(FileAccessor& accessor, uint64_t size, void* buffer);
// The whole file into the string. A file that cannot be opened answers false and leaves the
// string as it was; a short read empties it and answers false.
bool ReadWholeFileToString(std::string& out, const char* path);
bool ReadBigEndianUInt32(FileAccessor& accessor, uint32_t* value);
bool ReadBigEndianUInt64(FileAccessor& accessor, uint64_t* value);
