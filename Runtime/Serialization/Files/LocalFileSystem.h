#pragma once
// The default handler: files and directories of the local disk through POSIX calls.
// Relative paths resolve against the file system's current directory.

#include "Runtime/Serialization/Files/FileSystem.h"

class LocalFileSystem : public FileSystemHandler
{
public:
    bool Open(FileSystemEntry& entry, FileOpenMode mode, uint32_t flags) override;
    bool Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* read) override;
    bool ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer,
                uint64_t* read) override;
    bool Write(FileSystemEntry& entry, uint64_t size, const void* buffer, uint64_t* written) override;
    bool WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* buffer,
                 uint64_t* written) override;
    bool Close(FileSystemEntry& entry) override;
    bool Seek(FileSystemEntry& entry, int64_t offset, FileSeekOrigin origin) override;
    uint64_t Position(FileSystemEntry& entry) override;
    bool SetLength(FileSystemEntry& entry, uint64_t length) override;
    uint64_t Size(FileSystemEntry& entry) override;

    bool ClaimsPath(const char* path) override;
    std::string ToAbsolute(const char* path) override;
    bool IsAbsolute(const char* path) override;
    const char* GetName() const override { return "Local"; }
    bool IsDirectory(FileSystemEntry& entry) override;
    bool IsHidden(FileSystemEntry& entry) override;
    bool IsSymbolicLink(FileSystemEntry& entry) override;
    DateTime LastModified(FileSystemEntry& entry) override;
    bool IsLocked(FileSystemEntry& entry) override;
    bool SetFlags(FileSystemEntry& entry, uint32_t mask, uint32_t value) override;
    bool CreateAsFile(FileSystemEntry& entry) override;
    bool CreateAsDirectory(FileSystemEntry& entry) override;
    bool Delete(FileSystemEntry& entry, bool recursive) override;
    bool MoveToTrash(FileSystemEntry& entry) override;
    bool Canonicalize(FileSystemEntry& entry, FileSystemEntry& result) override;
    bool Lock(FileSystemEntry& entry, int mode) override;
    bool CopyFile(FileSystemEntry& source, FileSystemEntry& destination) override;
    bool Move(FileSystemEntry& source, FileSystemEntry& destination) override;
    bool ExistsIfNotExcluded(FileSystemEntry& entry, bool excluded) override;
    bool Enumerate(FileSystemEntry& entry, dynamic_array<FileEntryInfo>& out, bool recursive,
                   uint32_t* passThrough, uint32_t filter) override;
    bool SetLastModified(FileSystemEntry& entry) override;
    bool Exists(FileSystemEntry& entry) override;

    // Writes the bytes as the whole new contents of the entry's file, or leaves the file as it
    // was: written to a temporary name beside it, synced, then renamed over it (the file's mode
    // kept); on failure the temporary file is removed. A file another writer holds is refused
    // (kFileAccessDenied). A link, a pipe or a device at the path is not replaced: it is written
    // in place as Open in kFileWrite allows (a link followed; a pipe or a device refused).
    bool WriteWholeFile(FileSystemEntry& entry, const void* buffer, uint64_t size);

    // Platform operations.
    // Full path of the running executable (UTF-8, "/" separators), resolved once and
    // cached; empty when the system cannot tell.
    static std::string GetApplicationPath();
    // The application path up to its last "/" ("/" when only the root remains, empty
    // when there is no separator).
    static std::string GetApplicationFolder();
    std::string GetLastErrorText();
    // $XDG_DATA_HOME/Zelva (~/.local/share/Zelva when unset or relative), created when
    // missing and cached once found; empty while it cannot be made.
    std::string GetUserDataFolder();
    // GetUserDataFolder()/Caches, created when missing; empty without a user data folder.
    std::string GetCachesFolder();
    // The application folder's "Data", and its "Managed".
    std::string GetDataFolder();
    std::string GetManagedFolder();
    std::string GetReservedName() { return std::string(); }
    // The errno of the last failing operation of the calling thread (0 after a success).
    int GetLastSystemError();
    static std::string ToForwardSlashes(const std::string& path);

    enum
    {
        // From this length of the absolute path on, the extended-length form is used.
        kWindowsPathLimit = 248
    };
    // The UTF-16 form of a path for the Windows-style interfaces: the path as given (with
    // backslashes) while its absolute form is shorter than 248 bytes, else "\\?\" and the
    // absolute path; always followed by one more zero character (two zeros at the end).
    void ToWindowsPath(const char* path, std::u16string& out);

private:
    std::string m_UserDataFolder;
};

// UTF-8 and UTF-16 text of the platform calls. Empty input (or a failed conversion) gives
// an empty result; the path forms turn "/" into "\" (to wide) or "\" into "/" (to UTF-8).
void Utf8ToWide(const char* bytes, size_t length, std::u16string& out);
void Utf8PathToWide(const char* utf8, std::u16string& out);
void Utf8StringToWidePath(const std::string& utf8, std::u16string& out);
void WideToUtf8(const char16_t* wide, std::string& out);
void WidePathToUtf8(const char16_t* wide, std::string& out);
