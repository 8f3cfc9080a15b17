/*
 * Turns a path into work on a handler and carries the global file system that picks the handler.
 * An entry normalises its path, asks HandlerForPath who serves it, and passes its operations to
 * that handler; an accessor keeps its own copy of the entry for reads and writes, and File adds
 * ownership, open retries and a running position. The free functions at the end build short-lived
 * entries and accessors over the same route. Entries hold plain handler pointers and call the
 * handler again when they are released, so a handler must outlive the entries bound to it. The
 * constructor also registers two callbacks that let the asynchronous reader reach mounted
 * handlers.
 */
#include "Runtime/Serialization/Files/FileSystem.h"

#include "Runtime/Foundation/Files/AsyncReadManager.h"
#include "Runtime/Foundation/Files/PathNameUtility.h"
#include "Runtime/FoundationHash/ByteCursor.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Serialization/Files/LocalFileSystem.h"
#include "Runtime/Serialization/Files/MemoryFileSystem.h"

#include <cstdio>
#include <cstring>

namespace
{
// Set by CreateFileSystem and cleared by DestroyFileSystem, which owns the deletion. It stays null
// while the constructor runs, so nothing the constructor calls may go through GetFileSystem, which
// would start building a second one.
FileSystem* g_FileSystem = nullptr;

// How much of a refused path the error shows.
constexpr size_t kRefusedPathShown = 64;
} // namespace

bool CheckFileSystemPathLength(const char* path)
{
    // Null counts as fitting and logs nothing; Set tests for null itself before it calls here.
    if (path == nullptr)
        return true;
    size_t length = std::strlen(path);
    // The limit includes the terminating zero, so 1039 bytes pass and 1040 are refused.
    if (length < kFileSystemMaxPathBuffer)
        return true;
    // Taking a fixed 64 bytes stays inside the path, because only paths of at least 1040 bytes get
    // this far.
    std::string message = "Path refused: " + std::to_string(length) + " bytes is longer than " +
                          std::to_string(kFileSystemMaxPathBuffer - 1) + " ('" +
                          std::string(path, kRefusedPathShown) + "...')";
    ErrorString(message.c_str());
    return false;
}

// ---------------------------------------------------------------------------------------
// Handler defaults

void FileSystemHandler::AttachEntry(FileSystemEntry& entry)
{
    // By default one handler plays both roles, path operations and open-file operations. An
    // override may bind a different accessor handler.
    entry.Bind(this, this);
}

// Works on the text alone and does not look at the disk: "a/b/" gives "a", "/a" gives "/", and "a"
// has no parent, so the result is emptied and false is answered.
bool FileSystemHandler::GetParent(const char* path, std::string& parent)
{
    std::string text(path);
    // Trailing slashes go first, or "a/b/" would answer "a/b", the same directory. The size test
    // keeps a lone "/" from becoming empty.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    size_t slash = text.rfind('/');
    if (slash == std::string::npos)
    {
        parent.clear();
        return false;
    }
    // A slash at index 0 is the root itself; cutting there would give an empty string.
    parent = slash == 0 ? "/" : text.substr(0, slash);
    return true;
}

const char* FileSystemHandler::GetFileName(const char* path)
{
    return GetPathLastComponent(path);
}

// ---------------------------------------------------------------------------------------
// FileSystemEntry

FileSystemEntry::FileSystemEntry()
    : m_Handler(nullptr), m_AccessorHandler(nullptr), m_OpenState(0), m_Error(kFileNoError)
{
    m_Path[0] = '\0';
}

FileSystemEntry::FileSystemEntry(const char* path) : FileSystemEntry()
{
    Set(path);
}

// The default constructor runs first because the assignment calls Release, which reads m_Handler
// and must find null there.
FileSystemEntry::FileSystemEntry(const FileSystemEntry& other) : FileSystemEntry()
{
    *this = other;
}

FileSystemEntry& FileSystemEntry::operator=(const FileSystemEntry& other)
{
    // Without this test, self-assignment would release the binding and then copy the cleared
    // handler back.
    if (this == &other)
        return *this;
    Release();
    std::memcpy(m_Path, other.m_Path, sizeof(m_Path));
    m_Handler = other.m_Handler;
    m_AccessorHandler = other.m_AccessorHandler;
    // A copy names the same path but does not share the open file: it starts unopened and without
    // an error.
    m_OpenState = 0;
    m_Error = kFileNoError;
    // The handler is told about the copy, so each bound entry gets its own AttachEntry to match
    // the ReleaseEntry made in Release.
    if (m_Handler != nullptr)
        m_Handler->AttachEntry(*this);
    return *this;
}

FileSystemEntry::~FileSystemEntry()
{
    Release();
}

// Drops the binding but keeps the path text. Clearing both pointers makes a second call harmless,
// so Set, assignment and the destructor can call it freely.
void FileSystemEntry::Release()
{
    if (m_Handler != nullptr)
        m_Handler->ReleaseEntry(*this);
    m_Handler = nullptr;
    m_AccessorHandler = nullptr;
}

bool FileSystemEntry::Set(const char* path)
{
    // The old binding goes before the new path is examined, so a refused or null path leaves the
    // entry unbound rather than tied to its former file.
    Release();
    m_Path[0] = '\0';
    if (path == nullptr || !CheckFileSystemPathLength(path))
        return false;
    std::memcpy(m_Path, path, std::strlen(path) + 1);
    // Must come before the handler lookup, so that ClaimsPath sees forward slashes only.
    ToForwardSlashesInPlace(m_Path);
    GetFileSystem().HandlerForPath(m_Path)->AttachEntry(*this);
    return true;
}

bool FileSystemEntry::Exists()
{
    return m_Handler != nullptr && m_Handler->Exists(*this);
}
bool FileSystemEntry::IsDir()
{
    return m_Handler != nullptr && m_Handler->IsDirectory(*this);
}
bool FileSystemEntry::IsExistingDirectory()
{
    return m_Handler != nullptr && m_Handler->IsDirectory(*this) && m_Handler->Exists(*this);
}
bool FileSystemEntry::IsLocked()
{
    return m_Handler != nullptr && m_Handler->IsLocked(*this);
}
bool FileSystemEntry::CreateAsFile()
{
    return m_Handler != nullptr && m_Handler->CreateAsFile(*this);
}
bool FileSystemEntry::CreateAsDir()
{
    return m_Handler != nullptr && m_Handler->CreateAsDirectory(*this);
}
bool FileSystemEntry::SetFlags(uint32_t mask, uint32_t value)
{
    return m_Handler != nullptr && m_Handler->SetFlags(*this, mask, value);
}
uint64_t FileSystemEntry::Size()
{
    // Size belongs to the accessor interface, so it goes through the accessor handler, unlike the
    // queries above. A result of 0 can mean an empty file or an unbound entry.
    return m_AccessorHandler != nullptr ? m_AccessorHandler->Size(*this) : 0;
}

bool FileSystemEntry::Delete(bool recursive)
{
    if (m_Handler == nullptr)
        return false;
    bool result = m_Handler->Delete(*this, recursive);
    FileSystem& fileSystem = GetFileSystem();
    MemoryFileSystem* memory = fileSystem.GetMemoryFileSystem();
    // Unmounting only takes the handler out of the lookup list; the FileSystem still owns it, so
    // this entry's pointer remains valid. Later memory paths need MountMemoryFileSystem again.
    if (m_Handler == memory && memory->HoldsOnlyRoot())
        fileSystem.Unmount(memory);
    return result;
}

// ---------------------------------------------------------------------------------------
// FileAccessor

FileAccessor::FileAccessor() : m_Opened(false) {}

// Runs before the m_Entry member is destroyed, so the file is closed while its handler is still
// bound.
FileAccessor::~FileAccessor()
{
    if (m_Opened)
        Close();
}

bool FileAccessor::Open(const FileSystemEntry& entry, FileOpenMode mode, uint32_t flags)
{
    // Assignment also resets the open state to 0, so every retry by File::Open starts from a fresh
    // entry.
    m_Entry = entry; // the copy attaches itself through the source's handler
    m_Opened = true;
    if (m_Entry.AccessorHandler() == nullptr)
        return false;
    return m_Entry.AccessorHandler()->Open(m_Entry, mode, flags);
}

bool FileAccessor::Close()
{
    if (!m_Opened)
        return true;
    // Cleared before the handler is asked, so a failed close is not tried again by the destructor.
    m_Opened = false;
    if (m_Entry.AccessorHandler() == nullptr)
        return false;
    // An open state of 0 means the handler holds nothing for this entry, as after a refused Open,
    // so there is nothing to close and that counts as success.
    if (m_Entry.GetOpenState() == 0)
        return true;
    return m_Entry.AccessorHandler()->Close(m_Entry);
}

bool FileAccessor::Read(uint64_t size, void* buffer, uint64_t* read)
{
    // The count is zeroed up front so that a caller reads 0 even when no handler is bound. The
    // other transfer methods do the same.
    if (read != nullptr)
        *read = 0;
    return m_Entry.AccessorHandler() != nullptr &&
           m_Entry.AccessorHandler()->Read(m_Entry, size, buffer, read);
}
bool FileAccessor::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* read)
{
    if (read != nullptr)
        *read = 0;
    return m_Entry.AccessorHandler() != nullptr &&
           m_Entry.AccessorHandler()->ReadAt(m_Entry, position, size, buffer, read);
}
bool FileAccessor::Write(uint64_t size, const void* buffer, uint64_t* written)
{
    if (written != nullptr)
        *written = 0;
    return m_Entry.AccessorHandler() != nullptr &&
           m_Entry.AccessorHandler()->Write(m_Entry, size, buffer, written);
}
bool FileAccessor::WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* written)
{
    if (written != nullptr)
        *written = 0;
    return m_Entry.AccessorHandler() != nullptr &&
           m_Entry.AccessorHandler()->WriteAt(m_Entry, position, size, buffer, written);
}
bool FileAccessor::Seek(int64_t offset, FileSeekOrigin origin)
{
    return m_Entry.AccessorHandler() != nullptr && m_Entry.AccessorHandler()->Seek(m_Entry, offset, origin);
}
uint64_t FileAccessor::Position()
{
    return m_Entry.AccessorHandler() != nullptr ? m_Entry.AccessorHandler()->Position(m_Entry) : 0;
}
uint64_t FileAccessor::Size()
{
    return m_Entry.AccessorHandler() != nullptr ? m_Entry.AccessorHandler()->Size(m_Entry) : 0;
}

// ---------------------------------------------------------------------------------------
// File

File::File() : m_Entry(nullptr), m_Accessor(nullptr), m_Position(0), m_Status(0), m_LastOpenAttempts(0) {}

File::~File()
{
    Close();
}

// Deleting null is expected here, since Close calls this with no accessor. The accessor's
// destructor closes the file if it is still open.
void File::FreeParts()
{
    delete_internal(m_Accessor, kMemResource);
    m_Accessor = nullptr;
    delete_internal(m_Entry, kMemResource);
    m_Entry = nullptr;
}

bool File::Open(const char* path, FileOpenMode mode, uint32_t flags)
{
    FileSystemEntry entry(path);
    return Open(entry, mode, flags);
}

bool File::Open(const FileSystemEntry& entry, FileOpenMode mode, uint32_t flags)
{
    // A File can be opened again without an explicit Close: the earlier file is closed and its
    // parts are freed before new ones are made.
    if (m_Accessor != nullptr)
        m_Accessor->Close();
    FreeParts();
    // The position starts at 0 in every mode, append included, so there it counts bytes moved
    // since the open rather than the place in the file.
    m_Position = 0;
    m_Path = entry.Path();
    m_Entry = new (kMemResource, false, alignof(FileSystemEntry), __FILE__, __LINE__) FileSystemEntry(entry);
    m_Accessor = new (kMemResource, false, alignof(FileAccessor), __FILE__, __LINE__) FileAccessor();

    int tries = (flags & kFileOpenFlagRetry) ? kOpenRetryCount : 1;
    bool opened = false;
    m_LastOpenAttempts = 0;
    for (int attempt = 0; attempt < tries && !opened; ++attempt)
    {
        // The sleep comes only between tries: five refused tries make four sleeps of 0.2, about
        // 0.8 seconds during which the calling thread is blocked.
        if (attempt > 0)
            Thread::Sleep(kOpenRetrySleepSeconds);
        ++m_LastOpenAttempts;
        opened = m_Accessor->Open(*m_Entry, mode, flags);
    }
    // Frees both parts, so IsOpen answers false after a failed open. The attempt count survives
    // for GetLastOpenAttempts.
    if (!opened)
        Close();
    return opened;
}

bool File::Close()
{
    if (m_Accessor == nullptr)
    {
        FreeParts();
        return true;
    }
    bool closed = m_Accessor->Close();
    if (!closed)
    {
        // The message must be built before FreeParts deletes the entry that holds the path.
        std::string message = std::string("Closing file ") + (m_Entry != nullptr ? m_Entry->Path() : "");
        ErrorString(message.c_str());
    }
    FreeParts();
    m_Status = 0;
    return closed;
}

uint64_t File::Read(void* buffer, uint64_t size)
{
    if (!IsOpen())
        return 0;
    uint64_t read = 0;
    // The accessor's own answer is dropped; a count below size is how the caller learns of the end
    // of the file or an error.
    m_Accessor->Read(size, buffer, &read);
    m_Position += read;
    return read;
}

uint64_t File::ReadAt(uint64_t position, void* buffer, uint64_t size)
{
    if (!IsOpen())
        return 0;
    uint64_t read = 0;
    m_Accessor->ReadAt(position, size, buffer, &read);
    // The running position follows the explicit one: asking for 50 bytes at 100 and getting 30
    // leaves it at 130.
    m_Position = position + read;
    return read;
}

bool File::Write(const void* buffer, uint64_t size)
{
    if (!IsOpen())
        return false;
    uint64_t written = 0;
    m_Accessor->Write(size, buffer, &written);
    m_Position += written;
    // Success means the full count was written. After a partial write the position has still moved
    // by the bytes that went out.
    return written == size;
}

bool File::WriteAt(uint64_t position, const void* buffer, uint64_t size)
{
    if (!IsOpen())
        return false;
    uint64_t written = 0;
    m_Accessor->WriteAt(position, size, buffer, &written);
    m_Position = position + written;
    return written == size;
}

// ---------------------------------------------------------------------------------------
// FileSystem

namespace
{
// The serialized-file reader reads through the asynchronous reader, which serves disk paths
// itself and asks here for paths a mounted handler claims (memory files, archive files).
bool IsVirtualFilePath(const std::string& path)
{
    // Asking about a path must not create the global file system, which GetFileSystem would do.
    if (!IsFileSystemCreated())
        return false;
    FileSystem& fileSystem = GetFileSystem();
    return fileSystem.HandlerForPath(path.c_str()) != fileSystem.GetDefaultHandler();
}

bool ReadVirtualFile(const std::string& path, uint64_t offset, uint64_t size, void* buffer)
{
    FileSystemEntry entry(path.c_str());
    FileAccessor accessor;
    if (!accessor.Open(entry, kFileRead))
        return false;
    uint64_t read = 0;
    const bool result = accessor.ReadAt(offset, size, buffer, &read);
    accessor.Close();
    // A short read counts as failure here, since the callback can only answer true or false and
    // has no way to pass on the count.
    return result && read == size;
}
} // namespace

FileSystem::FileSystem() : m_Mounted(kMemFile)
{
    // Both built-in handlers are made at once, but the memory handler is not mounted, so "mem:/"
    // paths fall to the disk handler until MountMemoryFileSystem runs.
    m_LocalFileSystem = new (kMemFile, false, alignof(LocalFileSystem), __FILE__, __LINE__) LocalFileSystem();
    m_MemoryFileSystem =
        new (kMemFile, false, alignof(MemoryFileSystem), __FILE__, __LINE__) MemoryFileSystem("mem:/");
    m_CurrentDirectory[0] = '\0';
    AsyncReadVirtualFiles files;
    files.claims = &IsVirtualFilePath;
    files.read = &ReadVirtualFile;
    SetAsyncReadVirtualFiles(files);
}

FileSystem::~FileSystem()
{
    // The callbacks are withdrawn first, because they look up handlers that the next lines delete.
    // Handlers added through Mount are not deleted here; they belong to whoever mounted them.
    SetAsyncReadVirtualFiles(AsyncReadVirtualFiles());
    delete_internal(m_MemoryFileSystem, kMemFile);
    delete_internal(m_LocalFileSystem, kMemFile);
}

FileSystemHandler* FileSystem::GetDefaultHandler()
{
    return m_LocalFileSystem;
}

FileSystemHandler* FileSystem::HandlerForPath(const char* path)
{
    // The decrement inside the test lets an unsigned index run down to 0 without wrapping: three
    // handlers are asked as 2, 1, 0, and an empty list runs no pass. The latest mount wins when
    // two claim the same path.
    for (size_t i = m_Mounted.size(); i-- > 0;)
        if (m_Mounted[i]->ClaimsPath(path))
            return m_Mounted[i];
    return m_LocalFileSystem;
}

// Takes no ownership and does not look for duplicates; a handler mounted twice sits in the list
// twice.
void FileSystem::Mount(FileSystemHandler* handler)
{
    if (handler != nullptr)
        m_Mounted.push_back(handler);
}

void FileSystem::Unmount(FileSystemHandler* handler)
{
    // Going backwards, an erase shifts only items already visited. Unmounting A from A, B, A
    // removes index 2, then index 0, and leaves B.
    for (size_t i = m_Mounted.size(); i-- > 0;)
        if (m_Mounted[i] == handler)
            m_Mounted.erase(m_Mounted.begin() + i);
}

bool FileSystem::IsMounted(FileSystemHandler* handler) const
{
    for (FileSystemHandler* mounted : m_Mounted)
        if (mounted == handler)
            return true;
    return false;
}

MemoryFileSystem* FileSystem::MountMemoryFileSystem()
{
    // The check makes repeated calls harmless and keeps the handler in the list once.
    if (!IsMounted(m_MemoryFileSystem))
        Mount(m_MemoryFileSystem);
    return m_MemoryFileSystem;
}

bool FileSystem::IsAbsolute(const char* path)
{
    for (FileSystemHandler* mounted : m_Mounted)
        if (mounted->IsAbsolute(path))
            return true;
    return m_LocalFileSystem->IsAbsolute(path);
}

std::string FileSystem::ToAbsolute(const char* path)
{
    for (size_t i = m_Mounted.size(); i-- > 0;)
        if (m_Mounted[i]->IsAbsolute(path))
            return path;
    return m_LocalFileSystem->ToAbsolute(path);
}

bool FileSystem::Delete(const char* path, bool recursive)
{
    FileSystemEntry entry(path);
    return entry.Delete(recursive);
}

std::string FileSystem::SetCurrentDirectory(const std::string& path)
{
    std::string previous = m_CurrentDirectory;
    if (!CheckFileSystemPathLength(path.c_str()))
        return previous;
    // The length check above guarantees room for the text and its terminating zero. Only this
    // buffer changes; whether the directory exists is not tested.
    std::memcpy(m_CurrentDirectory, path.c_str(), path.size() + 1);
    return previous;
}

std::string FileSystem::GetApplicationPath()
{
    return m_LocalFileSystem->GetApplicationPath();
}
std::string FileSystem::GetApplicationFolder()
{
    return m_LocalFileSystem->GetApplicationFolder();
}
std::string FileSystem::GetLastErrorText()
{
    return m_LocalFileSystem->GetLastErrorText();
}

void CreateFileSystem()
{
    if (g_FileSystem == nullptr)
        g_FileSystem = new (kMemFile, false, alignof(FileSystem), __FILE__, __LINE__) FileSystem();
}

// Entries and open files must be gone by now, since their destructors call into the handlers
// deleted here. A later GetFileSystem builds a new instance with nothing mounted.
void DestroyFileSystem()
{
    delete_internal(g_FileSystem, kMemFile);
    g_FileSystem = nullptr;
}

bool IsFileSystemCreated()
{
    return g_FileSystem != nullptr;
}

FileSystem& GetFileSystem()
{
    if (g_FileSystem == nullptr)
        CreateFileSystem();
    return *g_FileSystem;
}

// ---------------------------------------------------------------------------------------
// Free functions

bool IsAbsoluteFilePath(const char* path)
{
    return GetFileSystem().IsAbsolute(path);
}

std::string PathToAbsolute(const char* path)
{
    return GetFileSystem().ToAbsolute(path);
}

bool DirectoryExists(const char* path)
{
    // The temporary string lives until the entry has been constructed, and the entry copies the
    // text, so no pointer to it remains.
    FileSystemEntry entry(PathToAbsolute(path).c_str());
    return entry.IsDir() && entry.Exists();
}

bool FileExists(const char* path)
{
    FileSystemEntry entry(PathToAbsolute(path).c_str());
    // Existence must be tested as well: an unbound entry also answers false to IsDir, and would
    // otherwise pass for a file.
    return !entry.IsDir() && entry.Exists();
}

bool PathExists(const char* path)
{
    FileSystemEntry entry(path);
    return entry.Exists();
}

bool IsFileLocked(const char* path)
{
    FileSystemEntry entry(path);
    return entry.IsLocked();
}

uint64_t GetFileLength(const char* path)
{
    FileSystemEntry entry(path);
    return entry.Size();
}

bool SetFileFlags(const char* path, uint32_t mask, uint32_t value)
{
    FileSystemEntry entry(path);
    return entry.SetFlags(mask, value);
}

bool DeleteFileOrDirectory(const char* path)
{
    return GetFileSystem().Delete(path, true);
}

bool CreateDirectoryIfMissing(const char* path)
{
    std::string absolute = PathToAbsolute(path);
    FileSystemEntry entry(absolute.c_str());
    // Something already at the path settles the answer: true for a directory, false for a file,
    // with nothing logged in either case.
    if (entry.Exists())
        return entry.IsDir();
    if (entry.CreateAsDir())
        return true;
    printf_console("CreateDirectory '%s' failed: %s\n", absolute.c_str(),
                   GetFileSystem().GetLastErrorText().c_str());
    return false;
}

bool EnumerateDirectory(const char* path, dynamic_array<FileEntryInfo>& out, bool recursive, uint32_t filter)
{
    FileSystemEntry entry(path);
    // The handler is used directly here, so the unbound case, a null or over-long path, has to be
    // caught first.
    if (entry.Handler() == nullptr)
        return false;
    uint32_t passThrough = 0;
    return entry.Handler()->Enumerate(entry, out, recursive, &passThrough, filter);
}

bool ReadFromFile(const char* path, void* buffer, uint64_t position, uint64_t size)
{
    FileSystemEntry entry(path);
    FileAccessor accessor;
    if (!accessor.Open(entry, kFileRead))
        return false;
    uint64_t read = 0;
    // The answer is the handler's own and the count is not passed on; ReadExact is the helper that
    // insists on the full size.
    bool result = accessor.ReadAt(position, size, buffer, &read);
    accessor.Close();
    return result;
}

bool WriteBytesToFile(const void* buffer, uint64_t size, const char* path)
{
    FileSystemEntry entry(path);
    FileAccessor accessor;
    if (!accessor.Open(entry, kFileWrite))
        return false;
    uint64_t written = 0;
    bool result = accessor.Write(size, buffer, &written);
    accessor.Close();
    return result;
}

bool WriteBytesToFileWhole(const void* buffer, uint64_t size, const char* path)
{
    FileSystemEntry entry(path);
    FileSystemHandler* disk = GetFileSystem().GetDefaultHandler();
    // The cast holds because the default handler is the LocalFileSystem made in the constructor.
    // An entry bound elsewhere, or to nothing, takes the ordinary write below.
    if (disk != nullptr && entry.Handler() == disk)
        return static_cast<LocalFileSystem*>(disk)->WriteWholeFile(entry, buffer, size);
    return WriteBytesToFile(buffer, size, path);
}

// Turns a short read into a failure. The buffer may then be partly filled, and the accessor's
// position may have moved.
bool ReadExact(FileAccessor& accessor, uint64_t size, void* buffer)
{
    uint64_t read = 0;
    return accessor.Read(size, buffer, &read) && read == size;
}

// The most significant byte comes first whatever the machine's own order: 00 00 01 02 gives 258.
// When fewer than four bytes can be read, value is left untouched.
bool ReadBigEndianUInt32(FileAccessor& accessor, uint32_t* value)
{
    uint8_t bytes[4];
    if (!ReadExact(accessor, 4, bytes))
        return false;
    *value = ByteCursor(bytes, sizeof(bytes)).U32BE();
    return true;
}

// Same rule over eight bytes: 00 00 00 01 00 00 00 00 gives 4294967296.
bool ReadBigEndianUInt64(FileAccessor& accessor, uint64_t* value)
{
    uint8_t bytes[8];
    if (!ReadExact(accessor, 8, bytes))
        return false;
    *value = ByteCursor(bytes, sizeof(bytes)).U64BE();
    return true;
}
