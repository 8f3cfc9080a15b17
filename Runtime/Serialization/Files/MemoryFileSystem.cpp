/*
 * Keeps a file tree in one sorted map from normalised key to node: a node with data is a file, one
 * without is a directory, and the empty key is the root. Calls that work on a node turn the path
 * into a key with KeyOf and look it up under m_Mutex, which guards the map and the node states.
 * Open builds a stream that shares the node's data and stores it in the entry; later writes and
 * seeks go to that stream without taking m_Mutex. Close drops the stream and marks the node closed
 * once nothing but the node holds the data. Creating "a/b" adds just that key, not a node for "a".
 */
#include "Runtime/Serialization/Files/MemoryFileSystem.h"

#include "Runtime/Foundation/Files/PathNameUtility.h"
#include "Runtime/Serialization/Files/FileStream.h"

#include <cstring>

namespace
{
ChunkedMemoryFileData* NewMemoryFileChunks()
{
    return new (kMemFile, false, 16, __FILE__, __LINE__) ChunkedMemoryFileData(kMemFile);
}

// The search starts at `from`, the length of the parent key plus its slash. Below "a", `from` is
// 2: "a/b" has no further slash and is a direct child, "a/b/c" has one at index 3 and is not.
bool MemoryKeyIsDirectChild(const std::string& key, size_t from)
{
    return key.find('/', from) == std::string::npos;
}
} // namespace

MemoryFileSystem::MemoryFileSystem(const char* prefix) : m_Prefix(prefix)
{
    if (!m_Prefix.empty() && m_Prefix.back() == '/')
        m_Prefix.pop_back();
    // The root is a node without data, so it counts as a directory, and listing or finding the
    // parent of a top-level path works before anything is created.
    m_Nodes[std::string()] = new (kMemFile, false, 16, __FILE__, __LINE__) Node();
}

MemoryFileSystem::~MemoryFileSystem()
{
    for (auto& item : m_Nodes)
    {
        // Only the node's own reference is given up here; data that a stream still holds lives
        // until that stream lets go.
        if (item.second->data != nullptr)
            item.second->data->Release();
        delete_internal(item.second, kMemFile);
    }
}

// Lookups must go through this, since the map compares keys byte for byte. "mem:/Textures/Wood/"
// becomes "textures/wood". One trailing separator is cut, not a run of them, and backslashes
// inside the path are kept, so "a\b" and "a/b" are different keys.
std::string MemoryFileSystem::KeyOf(const char* path) const
{
    const char* key = SkipPathPrefix(path, m_Prefix.c_str(), m_Prefix.size(), false);
    std::string text(key);
    if (!text.empty() && (text.back() == '/' || text.back() == '\\'))
        text.pop_back();
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// The caller must hold m_Mutex, and the pointer is good only while no one removes the node, so it
// should not be kept after the lock is released.
MemoryFileSystem::Node* MemoryFileSystem::FindLocked(const std::string& key)
{
    auto it = m_Nodes.find(key);
    return it != m_Nodes.end() ? it->second : nullptr;
}

// The caller must hold m_Mutex. `asFile` matters only for a new node: an existing one is returned
// as it is, even when it is of the other kind, so callers that need a file check `data`
// themselves.
MemoryFileSystem::Node* MemoryFileSystem::FindOrCreateLocked(const std::string& key, bool asFile)
{
    // operator[] inserts a null pointer for a missing key, and the reference lets the new node be
    // stored without a second search.
    Node*& node = m_Nodes[key];
    if (node == nullptr)
    {
        node = new (kMemFile, false, 16, __FILE__, __LINE__) Node();
        if (asFile)
            node->data = NewMemoryFileChunks();
    }
    return node;
}

// The caller must hold m_Mutex. The iterator is dead afterwards, while iterators to other nodes
// stay valid, which Delete relies on when it removes a range.
void MemoryFileSystem::RemoveLocked(std::map<std::string, Node*>::iterator it)
{
    if (it->second->data != nullptr)
        it->second->data->Release();
    delete_internal(it->second, kMemFile);
    m_Nodes.erase(it);
}

bool MemoryFileSystem::IsEmpty()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Nodes.size() == 1 && m_Nodes.begin()->first.empty();
}

// The prefix may stand anywhere in the path, whereas IsAbsolute wants it at the very start:
// "x/mem:/a" is claimed but is not absolute.
bool MemoryFileSystem::ClaimsPath(const char* path)
{
    return path != nullptr && std::strstr(path, m_Prefix.c_str()) != nullptr;
}

std::string MemoryFileSystem::ToAbsolute(const char* path)
{
    return JoinPath(m_Prefix, path);
}

bool MemoryFileSystem::IsAbsolute(const char* path)
{
    return path != nullptr && std::strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
}

// `parent` is filled in whatever the result; the return value tells whether a node exists for it.
// A file created as "a/b" without a directory "a" therefore gives false.
bool MemoryFileSystem::GetParent(const char* path, std::string& parent)
{
    FileSystemHandler::GetParent(path, parent);
    Mutex::AutoLock lock(m_Mutex);
    return FindLocked(KeyOf(parent.c_str())) != nullptr;
}

// The result points into `path` and lives as long as it does. A backslash counts only when there
// is no forward slash, so "a/b\c" gives "b\c"; a path ending in a slash gives an empty name.
const char* MemoryFileSystem::GetFileName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    if (slash != nullptr)
        return slash + 1;
    const char* backslash = std::strrchr(path, '\\');
    return backslash != nullptr ? backslash + 1 : path;
}

bool MemoryFileSystem::Open(FileSystemEntry& entry, FileOpenMode mode, uint32_t)
{
    const std::string key = KeyOf(entry.Path());
    MemoryFileStream* stream = nullptr;
    {
        Mutex::AutoLock lock(m_Mutex);
        if (mode == kFileRead)
        {
            Node* node = FindLocked(key);
            // Readers may join other readers, but a file being written is refused until its state
            // is reset.
            if (node == nullptr || node->state == kNodeOpenForWriting)
                return false;
            node->state = kNodeOpenForReading;
            // A directory has no data: the stream makes its own, so it opens as an empty file.
            stream = new (kMemFile, false, 16, __FILE__, __LINE__)
                MemoryFileStream(node->data, kFileRead, kMemFile);
        }
        else if (mode == kFileWrite || mode == kFileReadWrite || mode == kFileAppend)
        {
            // All three writing modes create a missing file. Readers that already hold it do not
            // block the writer; a directory or a second writer is refused.
            Node* node = FindOrCreateLocked(key, true);
            if (node->data == nullptr || node->state == kNodeOpenForWriting)
                return false;
            node->state = kNodeOpenForWriting;
            stream =
                new (kMemFile, false, 16, __FILE__, __LINE__) MemoryFileStream(node->data, mode, kMemFile);
            // Only kFileWrite empties the old contents; kFileReadWrite keeps them, and kFileAppend
            // keeps them and moves to the end.
            if (mode == kFileWrite)
                stream->SetLength(0);
            else if (mode == kFileAppend && !stream->Seek(0, kSeekEnd))
                stream->Close();
        }
        else
            return false;
    }
    if (!stream->IsValid())
    {
        delete_internal(stream, kMemFile);
        entry.SetError(kFileFailed);
        // The node must not stay marked open for a stream that never existed.
        Mutex::AutoLock lock(m_Mutex);
        // A count of 1 means that only the node itself holds the data, so no other stream is open
        // on it. With a higher count the state is left for the last Close to reset.
        if (Node* node = FindLocked(key))
            if (node->data == nullptr || node->data->GetReferenceCount() == 1)
                node->state = kNodeClosed;
        return false;
    }
    // The cast to FileStream comes before the cast to a number, so the entry holds the address of
    // the base part, which may differ from that of the derived object.
    entry.SetOpenState(reinterpret_cast<uintptr_t>(static_cast<FileStream*>(stream)));
    entry.Bind(this, this);
    return true;
}

bool MemoryFileSystem::Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* read)
{
    return ReadEntryStream(entry, size, buffer, read);
}

bool MemoryFileSystem::ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer,
                              uint64_t* read)
{
    return ReadEntryStreamAt(entry, position, size, buffer, read);
}

bool MemoryFileSystem::Write(FileSystemEntry& entry, uint64_t size, const void* buffer, uint64_t* written)
{
    FileStream* stream = GetEntryStream(entry);
    if (stream == nullptr)
    {
        if (written != nullptr)
            *written = 0;
        return false;
    }
    return stream->Write(size, buffer, written);
}

bool MemoryFileSystem::WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* buffer,
                               uint64_t* written)
{
    FileStream* stream = GetEntryStream(entry);
    if (stream == nullptr)
    {
        if (written != nullptr)
            *written = 0;
        return false;
    }
    return stream->WriteAt(position, size, buffer, written);
}

// The stream goes first so that its reference is gone before the count is read. With two readers,
// the first close leaves a count of 2 and the state stays; the second leaves 1 and the node
// becomes closed. A file deleted meanwhile has no node, and the close still succeeds.
bool MemoryFileSystem::Close(FileSystemEntry& entry)
{
    if (!CloseEntryStream(entry))
        return false;
    Mutex::AutoLock lock(m_Mutex);
    if (Node* node = FindLocked(KeyOf(entry.Path())))
        if (node->data == nullptr || node->data->GetReferenceCount() == 1)
            node->state = kNodeClosed;
    return true;
}

bool MemoryFileSystem::Seek(FileSystemEntry& entry, int64_t offset, FileSeekOrigin origin)
{
    FileStream* stream = GetEntryStream(entry);
    return stream != nullptr && stream->Seek(offset, origin);
}

uint64_t MemoryFileSystem::Position(FileSystemEntry& entry)
{
    FileStream* stream = GetEntryStream(entry);
    return stream != nullptr ? stream->Position() : 0;
}

bool MemoryFileSystem::SetLength(FileSystemEntry& entry, uint64_t length)
{
    FileStream* stream = GetEntryStream(entry);
    return stream != nullptr && stream->SetLength(length);
}

// An open entry asks its own stream, which also works after the file was deleted or moved.
// Otherwise the node is looked up, and a missing path or a directory gives 0.
uint64_t MemoryFileSystem::Size(FileSystemEntry& entry)
{
    if (FileStream* stream = GetEntryStream(entry))
        return stream->Size();
    Mutex::AutoLock lock(m_Mutex);
    Node* node = FindLocked(KeyOf(entry.Path()));
    return node != nullptr && node->data != nullptr ? node->data->Size() : 0;
}

bool MemoryFileSystem::IsDirectory(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    Node* node = FindLocked(KeyOf(entry.Path()));
    return node != nullptr && node->data == nullptr;
}

DateTime MemoryFileSystem::LastModified(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    Node* node = FindLocked(KeyOf(entry.Path()));
    return node != nullptr ? node->lastModified : DateTime();
}

// Only a file open for writing counts as locked; open readers do not.
bool MemoryFileSystem::IsLocked(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    Node* node = FindLocked(KeyOf(entry.Path()));
    return node != nullptr && node->data != nullptr && node->state == kNodeOpenForWriting;
}

bool MemoryFileSystem::CreateAsFile(FileSystemEntry& entry)
{
    const std::string key = KeyOf(entry.Path());
    Mutex::AutoLock lock(m_Mutex);
    if (FindLocked(key) != nullptr)
        return false;
    FindOrCreateLocked(key, true);
    return true;
}

bool MemoryFileSystem::CreateAsDirectory(FileSystemEntry& entry)
{
    const std::string key = KeyOf(RemoveLeadingSlash(entry.Path()).c_str());
    Mutex::AutoLock lock(m_Mutex);
    if (FindLocked(key) != nullptr)
        return false;
    FindOrCreateLocked(key, false);
    return true;
}

bool MemoryFileSystem::Delete(FileSystemEntry& entry, bool recursive)
{
    const std::string key = KeyOf(entry.Path());
    // The empty key is the root, which must stay for parent lookups and for IsEmpty.
    if (key.empty())
        return false;
    Mutex::AutoLock lock(m_Mutex);
    auto it = m_Nodes.find(key);
    if (it == m_Nodes.end())
        return false;
    if (it->second->data == nullptr)
    {
        // Only keys under "<key>/" are below it: a sibling "<key>b" is not.
        const std::string below = key + "/";
        // Keys sharing the prefix "<key>/" are neighbours in the sorted map, so the whole subtree
        // is one range starting here.
        auto first = m_Nodes.lower_bound(below);
        auto last = first;
        while (last != m_Nodes.end() && last->first.compare(0, below.size(), below) == 0)
            ++last;
        if (first != last && !recursive)
            return false;
        // The post-increment steps past the node before it is erased; advancing afterwards would
        // use a dead iterator.
        while (first != last)
            RemoveLocked(first++);
    }
    RemoveLocked(m_Nodes.find(key));
    return true;
}

bool MemoryFileSystem::Lock(FileSystemEntry&, int)
{
    Mutex::AutoLock lock(m_Mutex);
    return false;
}

bool MemoryFileSystem::SetLastModified(FileSystemEntry&)
{
    Mutex::AutoLock lock(m_Mutex);
    return false;
}

// Moves files only; a directory as source or target is refused. An existing target file is
// replaced unless it is being written or is the source itself, and its old data lives on in
// streams that hold it.
bool MemoryFileSystem::Move(FileSystemEntry& source, FileSystemEntry& destination)
{
    const std::string from = KeyOf(source.Path());
    const std::string to = KeyOf(destination.Path());
    Mutex::AutoLock lock(m_Mutex);
    auto sourceIt = m_Nodes.find(from);
    if (sourceIt == m_Nodes.end() || sourceIt->second->data == nullptr)
        return false;
    Node* target = FindLocked(to);
    if (target != nullptr)
    {
        if (target->data == nullptr || target->state == kNodeOpenForWriting || target == sourceIt->second)
            return false;
        target->data->Release();
        target->data = nullptr;
    }
    else
        target = FindOrCreateLocked(to, false);
    sourceIt = m_Nodes.find(from);
    target->data = sourceIt->second->data;
    // The node's reference passes to the target without a change of count, so the source must
    // forget the data before RemoveLocked would release it.
    sourceIt->second->data = nullptr;
    RemoveLocked(sourceIt);
    return true;
}

bool MemoryFileSystem::Enumerate(FileSystemEntry& entry, dynamic_array<FileEntryInfo>& out, bool recursive,
                                 uint32_t*, uint32_t filter)
{
    const std::string key = KeyOf(entry.Path());
    // Results follow the form of the question: asked with "mem:/a" they carry the prefix, asked
    // with "a" they are bare keys. Either way the names are in lower case.
    const bool withPrefix = IsAbsolute(entry.Path());
    Mutex::AutoLock lock(m_Mutex);
    auto it = m_Nodes.begin();
    std::string below;
    if (!key.empty())
    {
        it = m_Nodes.find(key);
        if (it == m_Nodes.end())
            return false;
        ++it;
        below = key + "/";
    }
    for (; it != m_Nodes.end(); ++it)
    {
        const std::string& candidate = it->first;
        if (candidate.empty())
            continue;
        if (!below.empty() && candidate.compare(0, below.size(), below) != 0)
        {
            // Keys sort "<key>-x" and "<key>.x" before "<key>/": skip to the run below it.
            if (candidate < below)
                continue;
            break;
        }
        if (!recursive && !MemoryKeyIsDirectChild(candidate, below.size()))
            continue;
        // Only the last part of the name is tested: a recursive listing leaves out ".cfg" itself
        // but still reports ".cfg/x".
        if (filter & kSkipDotNames)
        {
            size_t slash = candidate.rfind('/');
            size_t first = slash == std::string::npos ? 0 : slash + 1;
            if (first < candidate.size() && candidate[first] == '.')
                continue;
        }
        std::string path = withPrefix ? m_Prefix + "/" + candidate : candidate;
        FileEntryInfo info{};
        // Longer paths are cut to fit; the zeroed structure supplies the terminator because the
        // last byte is never written.
        std::memcpy(info.path, path.data(), std::min<size_t>(path.size(), kFileSystemMaxPathBuffer - 1));
        info.isDirectory = it->second->data == nullptr;
        info.lastModified = it->second->lastModified;
        out.push_back(info);
    }
    return true;
}

bool MemoryFileSystem::Exists(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    return FindLocked(KeyOf(entry.Path())) != nullptr;
}

bool MemoryFileSystem::WriteFromBuffer(const char* path, void* buffer, uint64_t size, bool owned)
{
    const std::string key = KeyOf(path);
    Mutex::AutoLock lock(m_Mutex);
    // Asking for a node without data avoids making chunks that would be replaced at once. A
    // directory at this path becomes a file, and streams already open on an old file keep the
    // previous data.
    Node* node = FindOrCreateLocked(key, false);
    if (node->data != nullptr)
        node->data->Release();
    node->data =
        new (kMemFile, false, 16, __FILE__, __LINE__) FlatMemoryFileData(kMemFile, buffer, size, owned);
    return true;
}
