#pragma once
// Files and directories kept in memory, for paths containing "mem:" once the handler is
// mounted. Keys are the text after the prefix, without leading or one trailing separator,
// with ASCII letters folded to lower case: memory paths are case-insensitive. Open files are
// MemoryFileStreams over the node's reference-counted data, so a deleted or moved file stays
// readable through the streams that hold it. Several readers may hold a file; a writer
// excludes other writers and new readers.

#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Serialization/Files/FileSystem.h"

#include <map>
#include <string>

class MemoryFileData;

class MemoryFileSystem : public FileSystemHandler
{
public:
    enum NodeState
    {
        kNodeOpenForReading = 1,
        kNodeOpenForWriting = 2,
        kNodeClosed = 8
    };

    // The prefix is stored without its final slash ("mem:/" -> "mem:").
    explicit MemoryFileSystem(const char* prefix = "mem:/");
    ~MemoryFileSystem() override;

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
    const char* GetName() const override { return "Memory"; }
    bool GetParent(const char* path, std::string& parent) override;
    const char* GetFileName(const char* path) override;
    bool IsDirectory(FileSystemEntry& entry) override;
    bool IsHidden(FileSystemEntry&) override { return false; }
    bool IsSymbolicLink(FileSystemEntry&) override { return false; }
    DateTime LastModified(FileSystemEntry& entry) override;
    bool IsLocked(FileSystemEntry& entry) override;
    bool SetFlags(FileSystemEntry&, uint32_t, uint32_t) override { return false; }
    bool CreateAsFile(FileSystemEntry& entry) override;
    bool CreateAsDirectory(FileSystemEntry& entry) override;
    bool Delete(FileSystemEntry& entry, bool recursive) override;
    bool MoveToTrash(FileSystemEntry&) override { return false; }
    bool Canonicalize(FileSystemEntry&, FileSystemEntry&) override { return false; }
    bool Lock(FileSystemEntry& entry, int mode) override;
    bool CopyFile(FileSystemEntry&, FileSystemEntry&) override { return false; }
    bool Move(FileSystemEntry& source, FileSystemEntry& destination) override;
    bool Enumerate(FileSystemEntry& entry, dynamic_array<FileEntryInfo>& out, bool recursive,
                   uint32_t* passThrough, uint32_t filter) override;
    bool SetLastModified(FileSystemEntry& entry) override;
    bool Exists(FileSystemEntry& entry) override;

    // Gives the path's node (created when missing, a file or a directory) new flat data over
    // the caller's buffer: borrowed, or owned (freed under kMemFile) when the flag is set.
    bool WriteFromBuffer(const char* path, void* buffer, uint64_t size, bool owned);
    // True while the map holds nothing but the root.
    bool IsEmpty();
    bool HoldsOnlyRoot() { return IsEmpty(); }
    const std::string& GetPrefix() const { return m_Prefix; }
    // The key a path is stored under.
    std::string KeyOf(const char* path) const;

private:
    struct Node
    {
        MemoryFileData* data = nullptr; // none for a directory
        DateTime lastModified;
        int state = kNodeClosed;
    };
    Node* FindLocked(const std::string& key);
    Node* FindOrCreateLocked(const std::string& key, bool asFile);
    void RemoveLocked(std::map<std::string, Node*>::iterator it);

    std::map<std::string, Node*> m_Nodes;
    Mutex m_Mutex;
    std::string m_Prefix;
};
