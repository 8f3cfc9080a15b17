/*
 * Gives archive contents the same handler interface as ordinary files, with changes refused. An
 * ArchiveFileStream ties a reader to one node; ArchiveFileSystem keeps a map from string keys to
 * pairs of reader and node, so one lookup tells which archive holds a path and where. The redirect
 * handler's own reads and writes report zero bytes and fail, so an entry has to reach another
 * handler before data can flow. Readers and nodes are held by plain pointer, which leaves their
 * lifetime to whoever mounts them.
 */
#pragma once
// Read-only files inside mounted archives. ArchiveFileSystem indexes the nodes of every
// mounted ArchiveStorageReader under the reader's mount path; ArchiveRedirectFileSystem is
// the handler actually mounted for "archive:/" paths: it sends a path to a redirection
// target registered for it, or to the ArchiveFileSystem. The redirect handler stays mounted
// only while it has an archive or a redirection.

#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Serialization/Files/FileStream.h"

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

class ArchiveStorageReader;
struct ArchiveStorageNode;

// Views one archive node as a file stream. It keeps two borrowed pointers and declares no
// destructor, so neither the reader nor the node is freed with the stream; both must outlive it.
class ArchiveFileStream : public FileStream
{
public:
    ArchiveFileStream(ArchiveStorageReader* reader, const ArchiveStorageNode* node)
        : m_Reader(reader), m_Node(node)
    {
    }

    bool IsValid() override { return true; }
    // The archive's file belongs to the reader, which may be serving other streams, so closing one
    // stream reports success without touching it.
    bool Close() override { return true; }
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* read) override;
    bool WriteAt(uint64_t, uint64_t, const void*, uint64_t* written) override
    {
        // The count is cleared even though the call fails, so a caller that looks at the count
        // alone sees that nothing was stored. A null pointer is accepted.
        if (written != nullptr)
            *written = 0;
        return false;
    }
    bool Seek(int64_t offset, FileSeekOrigin origin) override;
    // A node's size is fixed by the archive's directory, so no length is accepted, not even the
    // current one.
    bool SetLength(uint64_t) override { return false; }
    uint64_t Size() override;

private:
    ArchiveStorageReader* m_Reader;
    const ArchiveStorageNode* m_Node;
};

class ArchiveFileSystem : public FileSystemHandler
{
public:
    explicit ArchiveFileSystem(const char* prefix);
    ~ArchiveFileSystem() override;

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
    std::string ToAbsolute(const char* path) override;
    bool IsAbsolute(const char* path) override;
    const char* GetName() const override { return "Archive"; }
    bool GetParent(const char* path, std::string& parent) override;
    // Hands back the caller's own pointer to the whole path, not the part after the last slash:
    // "archive:/a/b" gives "archive:/a/b". The result lives as long as the argument does.
    const char* GetFileName(const char* path) override { return path; }
    bool IsDirectory(FileSystemEntry& entry) override;
    bool IsHidden(FileSystemEntry&) override { return false; }
    bool IsSymbolicLink(FileSystemEntry&) override { return false; }
    // Nodes are parsed with an offset, size, flags and path but no time, so a default DateTime is
    // returned; it says nothing about the age of the data.
    DateTime LastModified(FileSystemEntry&) override { return DateTime(); }
    bool IsLocked(FileSystemEntry&) override { return false; }
    // This and the other inline calls that would change, move or lock an entry return false
    // without looking at it, so false here does not tell whether the entry exists.
    bool SetFlags(FileSystemEntry&, uint32_t, uint32_t) override { return false; }
    bool CreateAsFile(FileSystemEntry&) override { return false; }
    bool CreateAsDirectory(FileSystemEntry&) override { return false; }
    bool Delete(FileSystemEntry&, bool) override { return false; }
    bool MoveToTrash(FileSystemEntry&) override { return false; }
    bool Canonicalize(FileSystemEntry&, FileSystemEntry&) override { return false; }
    bool Lock(FileSystemEntry&, int) override { return false; }
    bool CopyFile(FileSystemEntry&, FileSystemEntry&) override { return false; }
    bool Move(FileSystemEntry&, FileSystemEntry&) override { return false; }
    bool Enumerate(FileSystemEntry& entry, dynamic_array<FileEntryInfo>& out, bool recursive,
                   uint32_t* passThrough, uint32_t filter) override;
    bool SetLastModified(FileSystemEntry&) override { return false; }
    bool Exists(FileSystemEntry& entry) override;

    // Enters every node of the reader under its mount path followed by the node's path. The
    // reader must stay alive (and its directory unchanged) while it is mounted.
    bool MountArchive(ArchiveStorageReader* reader);
    bool UnmountArchive(ArchiveStorageReader* reader);
    bool HasArchives();

private:
    // Tells where a key's data lies: the reader that decodes the blocks, and the node inside that
    // reader's uncompressed data. Both are borrowed; the node pointer is good for as long as the
    // list holding the node is neither resized nor replaced.
    struct IndexedNode
    {
        ArchiveStorageReader* reader;
        ArchiveStorageNode* node;
    };
    // Refers to the reader's node list by pointer instead of copying it, so the list has to stay
    // in place while this record exists.
    struct MountedArchive
    {
        ArchiveStorageReader* reader;
        std::vector<ArchiveStorageNode>* nodes;
    };
    std::string KeyOf(const char* path) const;
    bool Find(const char* path, IndexedNode* found);

    std::string m_Prefix;
    std::vector<MountedArchive> m_Archives;
    Mutex m_Mutex;
    // An ordered map, so keys that share a leading directory lie next to each other: "a/b" and
    // "a/c" both come before "b/a". One key leads to one node.
    std::map<std::string, IndexedNode> m_Index;
};

class ArchiveRedirectFileSystem : public FileSystemHandler
{
public:
    ArchiveRedirectFileSystem();
    ~ArchiveRedirectFileSystem() override;

    bool Open(FileSystemEntry&, FileOpenMode, uint32_t) override { return false; }
    bool Read(FileSystemEntry&, uint64_t, void*, uint64_t* read) override { return Nothing(read); }
    bool ReadAt(FileSystemEntry&, uint64_t, uint64_t, void*, uint64_t* read) override
    {
        return Nothing(read);
    }
    bool Write(FileSystemEntry&, uint64_t, const void*, uint64_t* written) override
    {
        return Nothing(written);
    }
    bool WriteAt(FileSystemEntry&, uint64_t, uint64_t, const void*, uint64_t* written) override
    {
        return Nothing(written);
    }
    bool Close(FileSystemEntry&) override { return false; }
    bool Seek(FileSystemEntry&, int64_t, FileSeekOrigin) override { return false; }
    uint64_t Position(FileSystemEntry&) override { return 0; }
    uint64_t Size(FileSystemEntry&) override { return 0; }

    // Claiming a path and finding it absolute are one test here, so a change to IsAbsolute also
    // changes which paths this handler claims.
    bool ClaimsPath(const char* path) override { return IsAbsolute(path); }
    std::string ToAbsolute(const char* path) override;
    bool IsAbsolute(const char* path) override;
    void AttachEntry(FileSystemEntry& entry) override;
    const char* GetName() const override { return "ArchiveRedirect"; }
    bool GetParent(const char*, std::string&) override { return false; }
    // Null rather than a name: a caller has to test the result before reading it.
    const char* GetFileName(const char*) override { return nullptr; }
    bool IsDirectory(FileSystemEntry&) override { return false; }
    bool IsHidden(FileSystemEntry&) override { return false; }
    bool IsSymbolicLink(FileSystemEntry&) override { return false; }
    DateTime LastModified(FileSystemEntry&) override { return DateTime(); }
    bool IsLocked(FileSystemEntry&) override { return false; }
    bool SetFlags(FileSystemEntry&, uint32_t, uint32_t) override { return false; }
    bool CreateAsFile(FileSystemEntry&) override { return false; }
    bool CreateAsDirectory(FileSystemEntry&) override { return false; }
    bool Delete(FileSystemEntry&, bool) override { return false; }
    bool MoveToTrash(FileSystemEntry& entry) override;
    bool Canonicalize(FileSystemEntry&, FileSystemEntry&) override { return false; }
    bool Lock(FileSystemEntry&, int) override { return false; }
    bool CopyFile(FileSystemEntry&, FileSystemEntry&) override { return false; }
    bool Move(FileSystemEntry&, FileSystemEntry&) override { return false; }
    bool Enumerate(FileSystemEntry&, dynamic_array<FileEntryInfo>&, bool, uint32_t*, uint32_t) override
    {
        return false;
    }
    bool SetLastModified(FileSystemEntry&) override { return false; }
    // False whatever the path, even for one inside a mounted archive; existence is a question for
    // the handler that holds the index.
    bool Exists(FileSystemEntry&) override { return false; }

    bool MountArchive(ArchiveStorageReader* reader);
    void UnmountArchive(ArchiveStorageReader* reader);
    void AddRedirect(const char* path, const char* target);
    void RemoveRedirect(const char* path);

    ArchiveFileSystem* GetArchives() { return m_Archives; }
    bool IsMountedInFileSystem() const { return m_Mounted; }

private:
    // Shared ending of the read and write overrides. If the caller's count still holds 512 from an
    // earlier call, it finds 0 and false afterwards, not the stale 512.
    static bool Nothing(uint64_t* count)
    {
        if (count != nullptr)
            *count = 0;
        return false;
    }
    std::string KeyOf(const char* path) const;
    void MountIfNeeded();
    void UnmountIfUnused();

    // One target text per key. The map is unordered, so nothing may depend on the order in which
    // redirections are visited.
    std::unordered_map<std::string, std::string> m_Redirects;
    Mutex m_Mutex;
    ArchiveFileSystem* m_Archives;
    std::string m_Prefix;
    bool m_Mounted;
};

// The one redirect handler, created on first use and destroyed by the run-time clean-up.
ArchiveRedirectFileSystem& GetArchiveFileSystem();
// References obtained from GetArchiveFileSystem before this call must not be used after it.
void DestroyArchiveFileSystem();
