#pragma once
// Named shared memory and a named inter-process lock, the two kernel services a process
// that exchanges frames with another one needs, over POSIX shared memory (shm_open, mmap)
// and named semaphores.
//
// Names: a Windows object name with the session prefix "Local\" or "Global\" loses the
// prefix (POSIX names have no sessions) and becomes "/" followed by the rest; a name that
// would hold another "/" is refused. Both sides of an exchange use the same name.

#include <cstddef>
#include <cstdint>
#include <string>

namespace win32
{
struct FileMappingObject;
using FileMapping = FileMappingObject*;
struct NamedMutexObject;
using NamedMutex = NamedMutexObject*;

// The POSIX name of a Windows object name, or "" when it cannot be one.
std::string PosixObjectName(const std::string& windowsName);

// Creates the named block of `size` bytes (zero-filled) or opens the existing one, which is
// grown to `size` when it is smaller. Null on failure (errno tells why).
FileMapping CreateFileMapping(const std::string& name, std::size_t size);
// The block's descriptor (for messages); -1 for null.
int GetFileMappingDescriptor(FileMapping mapping);
// Maps `size` bytes of the block read-write; null on failure (errno tells why).
void* MapViewOfFile(FileMapping mapping, std::size_t size);
bool UnmapViewOfFile(void* view, std::size_t size);
// Closes this process's reference; the block stays while another process has it open. The
// creator also removes the name.
bool CloseFileMapping(FileMapping mapping);

// A lock shared between processes by name: create makes it (unowned) or opens it, open
// only opens an existing one. Null on failure.
NamedMutex CreateNamedMutex(const std::string& name);
NamedMutex OpenNamedMutex(const std::string& name);
// Blocks until this process owns the lock (no time-out).
bool WaitForNamedMutex(NamedMutex mutex);
bool ReleaseNamedMutex(NamedMutex mutex);
// Closes the reference; the creator also removes the name.
bool CloseNamedMutex(NamedMutex mutex);
} // namespace win32
