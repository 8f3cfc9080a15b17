/*
 * Presents the nodes of mounted archives as files under a path prefix, and lets single paths be
 * redirected to other targets. ArchiveFileSystem keeps one index from path key to archive node,
 * guarded by a mutex; mounting fills it, and opening, size queries and listings look paths up in
 * it. ArchiveRedirectFileSystem stands in front: AttachEntry tries its redirects first, then hands
 * the entry to the archives, or to the default handler if no archive was ever mounted. It mounts
 * itself in the global file system with the first archive or redirect and leaves when neither
 * remains.
 */
#include "Runtime/Serialization/Files/ArchiveFileSystem.h"

#include "Runtime/Foundation/Files/PathNameUtility.h"
#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/Serialization/Files/ArchiveStorageReader.h"

#include <algorithm>
#include <cstring>

namespace
{
const char kArchiveRedirectPrefix[] = "archive:/";
const int kMaxRedirectDepth = 8;

bool ArchiveKeyIsDirectChild(const std::string& key, size_t from)
{
    // With from at 5, just past "data/", the key data/a is a direct child and data/a/b is not.
    return key.find('/', from) == std::string::npos;
}

// The record of one enumerated key: under the prefix when the listed path was, else bare.
void AppendArchiveListing(dynamic_array<FileEntryInfo>& out, const std::string& prefix, bool withPrefix,
                          const std::string& key, bool isDirectory, uint32_t filter)
{
    // Only the last component is tested: a/.b is skipped, while .a/b is still listed.
    if (filter & kSkipDotNames)
    {
        size_t slash = key.rfind('/');
        size_t first = slash == std::string::npos ? 0 : slash + 1;
        if (first < key.size() && key[first] == '.')
            return;
    }
    std::string path = withPrefix ? prefix + "/" + key : key;
    // Zeroing the record first keeps the path terminated, since the copy stops one byte short of
    // the maximum; longer paths are cut.
    FileEntryInfo info{};
    std::memcpy(info.path, path.data(), std::min<size_t>(path.size(), kFileSystemMaxPathBuffer - 1));
    info.isDirectory = isDirectory;
    out.push_back(info);
}

ArchiveRedirectFileSystem* s_ArchiveRedirect = nullptr;

void CleanupArchiveFileSystemCallback(void*)
{
    DestroyArchiveFileSystem();
}

StartupCallbackRegistrar s_ArchiveFileSystemCleanup(nullptr, &CleanupArchiveFileSystemCallback, 0);
} // namespace

// ---------------------------------------------------------------------------------------
// ArchiveFileStream

bool ArchiveFileStream::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* read)
{
    if (read != nullptr)
        *read = 0;
    if (position > m_Node->size)
        return false;
    // Clamped to the node: with size 100, position 90 and 20 bytes asked, count is 10. At position
    // 100 it is 0, and the read succeeds without calling the reader.
    uint64_t count = std::min(size, m_Node->size - position);
    uint64_t got = 0;
    if (count > 0 && !m_Reader->Read(m_Node->offset + position, count, buffer, &got))
        return false;
    m_Position = position + got;
    if (read != nullptr)
        *read = got;
    return true;
}

bool ArchiveFileStream::Seek(int64_t offset, FileSeekOrigin origin)
{
    uint64_t target;
    // Only positions inside the node: its size itself is refused.
    if (!ComputeSeekTarget(m_Position, m_Node->size, offset, origin, &target) || target >= m_Node->size)
        return false;
    m_Position = target;
    return true;
}

uint64_t ArchiveFileStream::Size()
{
    return m_Node->size;
}

// ---------------------------------------------------------------------------------------
// ArchiveFileSystem

ArchiveFileSystem::ArchiveFileSystem(const char* prefix) : m_Prefix(prefix)
{
    // A prefix of archive:/ is kept as archive:, and KeyOf drops the slash that follows it in a
    // path.
    if (!m_Prefix.empty() && m_Prefix.back() == '/')
        m_Prefix.pop_back();
}

ArchiveFileSystem::~ArchiveFileSystem()
{
    for (MountedArchive& archive : m_Archives)
        delete archive.nodes;
}

std::string ArchiveFileSystem::KeyOf(const char* path) const
{
    // The prefix may stand anywhere in the path, and what precedes it is dropped; a path without
    // it is taken as a key already. With prefix archive:, both archive:/a/b and a/b give a/b.
    const char* found = std::strstr(path, m_Prefix.c_str());
    const char* key = found != nullptr ? found + m_Prefix.size() : path;
    if (*key == '/')
        ++key;
    return key;
}

bool ArchiveFileSystem::Find(const char* path, IndexedNode* found)
{
    std::string key = KeyOf(path);
    // The result is a copy of the index record, but its node still belongs to the mounted archive.
    Mutex::AutoLock lock(m_Mutex);
    auto it = m_Index.find(key);
    if (it == m_Index.end())
        return false;
    *found = it->second;
    return true;
}

bool ArchiveFileSystem::MountArchive(ArchiveStorageReader* reader)
{
    Mutex::AutoLock lock(m_Mutex);
    // The nodes are copied to a vector on the heap because the index holds pointers to them: their
    // addresses stay the same when m_Archives grows and moves its records. This class owns the
    // vector and frees it on unmount or destruction; the reader is not freed here.
    MountedArchive archive{reader, new std::vector<ArchiveStorageNode>(reader->GetNodes())};
    m_Archives.push_back(archive);
    // A key that an earlier archive already supplied is taken over by the later one.
    for (ArchiveStorageNode& node : *archive.nodes)
        m_Index[reader->GetMountPath() + node.path] = IndexedNode{reader, &node};
    return true;
}

bool ArchiveFileSystem::UnmountArchive(ArchiveStorageReader* reader)
{
    Mutex::AutoLock lock(m_Mutex);
    for (size_t i = 0; i < m_Archives.size(); ++i)
    {
        if (m_Archives[i].reader != reader)
            continue;
        for (const ArchiveStorageNode& node : *m_Archives[i].nodes)
        {
            auto it = m_Index.find(reader->GetMountPath() + node.path);
            // The key may since have been taken over by a later archive; comparing node addresses
            // leaves that entry in place.
            if (it != m_Index.end() && it->second.node == &node)
                m_Index.erase(it);
        }
        delete m_Archives[i].nodes;
        m_Archives.erase(m_Archives.begin() + i);
        break;
    }
    return true;
}

bool ArchiveFileSystem::HasArchives()
{
    Mutex::AutoLock lock(m_Mutex);
    return !m_Archives.empty();
}

bool ArchiveFileSystem::Open(FileSystemEntry& entry, FileOpenMode mode, uint32_t)
{
    if (mode != kFileRead)
        return false;
    IndexedNode found;
    if (!Find(entry.Path(), &found))
        return false;
    ArchiveFileStream* stream =
        new (kMemFile, false, 16, __FILE__, __LINE__) ArchiveFileStream(found.reader, found.node);
    if (!stream->IsValid())
    {
        delete_internal(stream, kMemFile);
        entry.SetError(kFileFailed);
        return false;
    }
    // The entry carries the stream as an integer and is bound to this handler, so later reads,
    // seeks and the close reach the stream through the entry.
    entry.SetOpenState(reinterpret_cast<uintptr_t>(stream));
    entry.Bind(this, this);
    return true;
}

bool ArchiveFileSystem::Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* read)
{
    return ReadEntryStream(entry, size, buffer, read);
}
bool ArchiveFileSystem::ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer,
                               uint64_t* read)
{
    return ReadEntryStreamAt(entry, position, size, buffer, read);
}
bool ArchiveFileSystem::Write(FileSystemEntry&, uint64_t, const void*, uint64_t* written)
{
    if (written != nullptr)
        *written = 0;
    return false;
}
bool ArchiveFileSystem::WriteAt(FileSystemEntry&, uint64_t, uint64_t, const void*, uint64_t* written)
{
    if (written != nullptr)
        *written = 0;
    return false;
}
bool ArchiveFileSystem::Close(FileSystemEntry& entry)
{
    if (!CloseEntryStream(entry))
        return false;
    return true;
}
bool ArchiveFileSystem::Seek(FileSystemEntry& entry, int64_t offset, FileSeekOrigin origin)
{
    FileStream* stream = GetEntryStream(entry);
    return stream != nullptr && stream->Seek(offset, origin);
}
uint64_t ArchiveFileSystem::Position(FileSystemEntry& entry)
{
    FileStream* stream = GetEntryStream(entry);
    return stream != nullptr ? stream->Position() : 0;
}
uint64_t ArchiveFileSystem::Size(FileSystemEntry& entry)
{
    // An open entry answers from its stream; one that is not open is looked up by path, and an
    // unknown path gives 0.
    if (FileStream* stream = GetEntryStream(entry))
        return stream->Size();
    IndexedNode found;
    return Find(entry.Path(), &found) ? found.node->size : 0;
}

bool ArchiveFileSystem::ClaimsPath(const char* path)
{
    return path != nullptr && std::strstr(path, m_Prefix.c_str()) != nullptr;
}
std::string ArchiveFileSystem::ToAbsolute(const char* path)
{
    return JoinPath(m_Prefix, path);
}
bool ArchiveFileSystem::IsAbsolute(const char* path)
{
    return path != nullptr && std::strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
}
bool ArchiveFileSystem::GetParent(const char* path, std::string& parent)
{
    FileSystemHandler::GetParent(path, parent);
    IndexedNode found;
    // The result tells whether the parent is itself a node in the index.
    return Find(parent.c_str(), &found);
}
bool ArchiveFileSystem::IsDirectory(FileSystemEntry& entry)
{
    IndexedNode found;
    return Find(entry.Path(), &found) && (found.node->flags & 1) != 0;
}
bool ArchiveFileSystem::Exists(FileSystemEntry& entry)
{
    IndexedNode found;
    return Find(entry.Path(), &found);
}

bool ArchiveFileSystem::Enumerate(FileSystemEntry& entry, dynamic_array<FileEntryInfo>& out, bool recursive,
                                  uint32_t*, uint32_t filter)
{
    const std::string key = KeyOf(entry.Path());
    const bool withPrefix = IsAbsolute(entry.Path());
    Mutex::AutoLock lock(m_Mutex);
    auto it = m_Index.begin();
    size_t from = 0;
    std::string below;
    // An empty key lists from the start of the index. Any other key must be a node itself, and the
    // walk starts after it, so the listed path is not among its own results.
    if (!key.empty())
    {
        it = m_Index.find(key);
        if (it == m_Index.end())
            return false;
        ++it;
        below = key + "/";
        from = below.size();
    }
    for (; it != m_Index.end(); ++it)
    {
        const std::string& candidate = it->first;
        if (candidate.empty())
            continue;
        if (!below.empty() && candidate.compare(0, below.size(), below) != 0)
            break;
        if (recursive || ArchiveKeyIsDirectChild(candidate, from))
            AppendArchiveListing(out, m_Prefix, withPrefix, candidate, (it->second.node->flags & 1) != 0,
                                 filter);
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// ArchiveRedirectFileSystem

ArchiveRedirectFileSystem::ArchiveRedirectFileSystem()
    : m_Archives(nullptr), m_Prefix(kArchiveRedirectPrefix), m_Mounted(false)
{
}

ArchiveRedirectFileSystem::~ArchiveRedirectFileSystem()
{
    // The file system may already be gone when this runs, so its existence is checked before use.
    // Unmounting comes before the archives are deleted, while this handler is still complete.
    if (m_Mounted && IsFileSystemCreated())
        GetFileSystem().Unmount(this);
    delete_internal(m_Archives, kMemFile);
}

std::string ArchiveRedirectFileSystem::KeyOf(const char* path) const
{
    return SkipPathPrefix(path, m_Prefix.c_str(), m_Prefix.size(), true);
}

bool ArchiveRedirectFileSystem::IsAbsolute(const char* path)
{
    return path != nullptr && std::strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
}

std::string ArchiveRedirectFileSystem::ToAbsolute(const char* path)
{
    return IsAbsolute(path) ? std::string(path) : JoinPath(m_Prefix, path);
}

void ArchiveRedirectFileSystem::AttachEntry(FileSystemEntry& entry)
{
    std::string target;
    bool redirected = false;
    {
        // The target is copied and the lock released before entry.Set, which can come back into
        // this method when the target is redirected too.
        Mutex::AutoLock lock(m_Mutex);
        auto it = m_Redirects.find(KeyOf(entry.Path()));
        if (it != m_Redirects.end())
        {
            target = it->second;
            redirected = true;
        }
    }
    if (!redirected)
    {
        // m_Archives exists from the first mounted archive on; with redirects alone the default
        // handler takes the entry.
        if (m_Archives != nullptr)
            m_Archives->AttachEntry(entry);
        else
            GetFileSystem().GetDefaultHandler()->AttachEntry(entry);
        return;
    }
    // The target replaces the path (a target too long for an entry leaves it unbound). A
    // chain of redirections that loops ends at the archives after a few steps.
    static thread_local int depth = 0;
    // The count is per thread and covers nested calls only. With a redirected to b and b to a,
    // eight steps are followed; the ninth match empties the path.
    if (depth >= kMaxRedirectDepth)
    {
        entry.Set("");
        return;
    }
    ++depth;
    entry.Set(target.c_str());
    --depth;
}

bool ArchiveRedirectFileSystem::MoveToTrash(FileSystemEntry& entry)
{
    Delete(entry, true);
    return true;
}

void ArchiveRedirectFileSystem::MountIfNeeded()
{
    if (!m_Mounted)
    {
        GetFileSystem().Mount(this);
        m_Mounted = true;
    }
}

void ArchiveRedirectFileSystem::UnmountIfUnused()
{
    bool unused;
    {
        Mutex::AutoLock lock(m_Mutex);
        unused = m_Redirects.empty();
    }
    // m_Archives is kept after its last archive is gone, so the pointer alone does not show
    // whether it is still in use.
    if (m_Mounted && unused && (m_Archives == nullptr || !m_Archives->HasArchives()))
    {
        GetFileSystem().Unmount(this);
        m_Mounted = false;
    }
}

bool ArchiveRedirectFileSystem::MountArchive(ArchiveStorageReader* reader)
{
    MountIfNeeded();
    if (m_Archives == nullptr)
        m_Archives = new (kMemFile, false, 16, __FILE__, __LINE__) ArchiveFileSystem(m_Prefix.c_str());
    return m_Archives->MountArchive(reader);
}

void ArchiveRedirectFileSystem::UnmountArchive(ArchiveStorageReader* reader)
{
    if (m_Archives != nullptr)
        m_Archives->UnmountArchive(reader);
    UnmountIfUnused();
}

void ArchiveRedirectFileSystem::AddRedirect(const char* path, const char* target)
{
    MountIfNeeded();
    Mutex::AutoLock lock(m_Mutex);
    // Stored under the same KeyOf form that AttachEntry looks up; adding a path again replaces its
    // target.
    m_Redirects[KeyOf(path)] = target;
}

void ArchiveRedirectFileSystem::RemoveRedirect(const char* path)
{
    {
        Mutex::AutoLock lock(m_Mutex);
        m_Redirects.erase(KeyOf(path));
    }
    UnmountIfUnused();
}

ArchiveRedirectFileSystem& GetArchiveFileSystem()
{
    if (s_ArchiveRedirect == nullptr)
        s_ArchiveRedirect = new (kMemFile, false, 16, __FILE__, __LINE__) ArchiveRedirectFileSystem();
    return *s_ArchiveRedirect;
}

void DestroyArchiveFileSystem()
{
    delete_internal(s_ArchiveRedirect, kMemFile);
    // Cleared so that a later GetArchiveFileSystem creates a new object instead of returning the
    // deleted one.
    s_ArchiveRedirect = nullptr;
}
