#pragma once
// The memory handler as far as it exists yet: it claims every path containing "mem:" once
// mounted and binds such entries, but stores no files. Every other operation answers false
// (or 0) and leaves kFileNotSupported in the entry: nothing pretends to succeed.

#include "Runtime/Serialization/Files/FileSystem.h"

class MemoryFileSystem : public FileSystemHandler
{
public:
    // The prefix is stored without its final slash ("mem:/" -> "mem:").
    explicit MemoryFileSystem(const char* prefix = "mem:/");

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
    uint64_t Size(FileSystemEntry& entry) override;

    bool ClaimsPath(const char* path) override;
    std::string ToAbsolute(const char* path) override { return path; }
    bool IsAbsolute(const char* path) override { return ClaimsPath(path); }
    const char* GetName() const override { return "Memory"; }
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
    bool Enumerate(FileSystemEntry& entry, dynamic_array<FileEntryInfo>& out, bool recursive,
                   uint32_t* passThrough, uint32_t filter) override;
    bool SetLastModified(FileSystemEntry& entry) override;
    bool Exists(FileSystemEntry& entry) override;

    // True while it holds nothing but its root (always, as it stores no files yet).
    bool HoldsOnlyRoot() const { return true; }
    const std::string& GetPrefix() const { return m_Prefix; }

private:
    std::string m_Prefix;
};
