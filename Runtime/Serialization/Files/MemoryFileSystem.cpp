#include "Runtime/Serialization/Files/MemoryFileSystem.h"

#include <cstring>

namespace
{
bool Unsupported(FileSystemEntry& entry)
{
    entry.SetError(kFileNotSupported);
    return false;
}
} // namespace

MemoryFileSystem::MemoryFileSystem(const char* prefix) : m_Prefix(prefix)
{
    if (!m_Prefix.empty() && m_Prefix.back() == '/')
        m_Prefix.pop_back();
}

bool MemoryFileSystem::ClaimsPath(const char* path)
{
    return path != nullptr && std::strstr(path, m_Prefix.c_str()) != nullptr;
}

bool MemoryFileSystem::Open(FileSystemEntry& entry, FileOpenMode, uint32_t)
{
    return Unsupported(entry);
}
bool MemoryFileSystem::Read(FileSystemEntry& entry, uint64_t, void*, uint64_t* read)
{
    if (read != nullptr)
        *read = 0;
    return Unsupported(entry);
}
bool MemoryFileSystem::ReadAt(FileSystemEntry& entry, uint64_t, uint64_t, void*, uint64_t* read)
{
    if (read != nullptr)
        *read = 0;
    return Unsupported(entry);
}
bool MemoryFileSystem::Write(FileSystemEntry& entry, uint64_t, const void*, uint64_t* written)
{
    if (written != nullptr)
        *written = 0;
    return Unsupported(entry);
}
bool MemoryFileSystem::WriteAt(FileSystemEntry& entry, uint64_t, uint64_t, const void*, uint64_t* written)
{
    if (written != nullptr)
        *written = 0;
    return Unsupported(entry);
}
bool MemoryFileSystem::Close(FileSystemEntry& entry)
{
    return Unsupported(entry);
}
bool MemoryFileSystem::Seek(FileSystemEntry& entry, int64_t, FileSeekOrigin)
{
    return Unsupported(entry);
}
uint64_t MemoryFileSystem::Position(FileSystemEntry& entry)
{
    Unsupported(entry);
    return 0;
}
uint64_t MemoryFileSystem::Size(FileSystemEntry& entry)
{
    Unsupported(entry);
    return 0;
}
bool MemoryFileSystem::IsDirectory(FileSystemEntry& entry)
{
    return Unsupported(entry);
}
bool MemoryFileSystem::IsHidden(FileSystemEntry& entry)
{
    return Unsupported(entry);
}
bool MemoryFileSystem::IsSymbolicLink(FileSystemEntry& entry)
{
    return Unsupported(entry);
}
DateTime MemoryFileSystem::LastModified(FileSystemEntry& entry)
{
    Unsupported(entry);
    return DateTime();
}
bool MemoryFileSystem::IsLocked(FileSystemEntry& entry)
{
    return Unsupported(entry);
}
bool MemoryFileSystem::SetFlags(FileSystemEntry& entry, uint32_t, uint32_t)
{
    return Unsupported(entry);
}
bool MemoryFileSystem::CreateAsFile(FileSystemEntry& entry)
{
    return Unsupported(entry);
}
bool MemoryFileSystem::CreateAsDirectory(FileSystemEntry& entry)
{
    return Unsupported(entry);
}
bool MemoryFileSystem::Delete(FileSystemEntry& entry, bool)
{
    return Unsupported(entry);
}
bool MemoryFileSystem::MoveToTrash(FileSystemEntry& entry)
{
    return Unsupported(entry);
}
bool MemoryFileSystem::Canonicalize(FileSystemEntry& entry, FileSystemEntry&)
{
    return Unsupported(entry);
}
bool MemoryFileSystem::Lock(FileSystemEntry& entry, int)
{
    return Unsupported(entry);
}
bool MemoryFileSystem::CopyFile(FileSystemEntry& source, FileSystemEntry&)
{
    return Unsupported(source);
}
bool MemoryFileSystem::Move(FileSystemEntry& source, FileSystemEntry&)
{
    return Unsupported(source);
}
bool MemoryFileSystem::Enumerate(FileSystemEntry& entry, dynamic_array<FileEntryInfo>&, bool, uint32_t*,
                                 uint32_t)
{
    return Unsupported(entry);
}
bool MemoryFileSystem::SetLastModified(FileSystemEntry& entry)
{
    return Unsupported(entry);
}
bool MemoryFileSystem::Exists(FileSystemEntry& entry)
{
    return Unsupported(entry);
}
