#pragma once
// The registry: keys hold typed values, as the player preferences and the system services
// expect. Linux has none, so this is a store of our own: each key is a folder below
// "$XDG_CONFIG_HOME/zelva-registry/<root>/" (default "~/.config"), its values one file
// ".values" inside it. Every key and value name is escaped (only A-Z, a-z, 0-9, blank, "-"
// and "_" stay; every other byte becomes "%XX"), so no name can reach outside the store; a
// key path's parts are separated by "\". Each write replaces the value file atomically (a
// temporary file, then a rename), so a reader always sees a whole file and a crash of the
// process loses nothing already written; the file reaches the disk shortly after (see
// FlushPendingSyncs). Every change (a value set or deleted, a key created, a tree
// removed) holds the store's lock file ("<store>/.lock", an exclusive flock) for its
// read-modify-write, so writers in other threads and processes never lose each other's
// values. Names are compared byte for byte. A key's value file is read once and kept for the
// queries; a query finds the file replaced (by a write of this process or of another one) by its
// identity and then reads it once more. Only a regular file is read, without blocking, and only
// up to the values-file limit: the values past it are left out (reported once), and the file is
// left as it is until a value of its key is written; the store itself never writes a file
// larger than the limit.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace registry
{
enum ValueType : uint32_t
{
    kRegNone = 0,
    kRegSz = 1,
    kRegExpandSz = 2,
    kRegBinary = 3,
    kRegDword = 4,
    kRegMultiSz = 7,
    kRegQword = 11,
};

enum Root
{
    kCurrentUser = 0,
    kLocalMachine = 1,
    kClassesRoot = 2,
};

// How long a change waits for the store lock while another process holds it (seconds; 0 or
// less restores the default). A wait past half a second is said once on the standard error;
// past the limit the change is not made (with a line), and neither are the changes after it
// until the lock is taken again: a lock held for good holds neither the game nor its quit.
constexpr double kDefaultStoreLockWaitSeconds = 5.0;
double GetStoreLockWaitLimit();
void SetStoreLockWaitLimit(double seconds);

// The largest value file read (bytes); 0 restores the default.
constexpr size_t kDefaultValuesFileLimit = 32u * 1024u * 1024u;
size_t GetValuesFileLimit();
void SetValuesFileLimit(size_t bytes);

// A write is seen by every reader once it returns, and a process that ends or crashes after it
// loses nothing. The disk sync of the replaced value file follows on a thread of the store's
// own, the delay after the first write not yet synced (a quarter of a second), and at exit:
// only a system crash within that delay can lose the last writes (on a file system that does
// not write a renamed file's data before the rename, the whole value file of their key). A
// forked child starts no thread: what it writes is synced by a flush or at its exit.
constexpr double kDefaultSyncDelaySeconds = 0.25;
// Syncs every value file written so far (or waits for the thread that is syncing it).
void FlushPendingSyncs();
// How many key folders wait for their sync, for tests.
size_t PendingSyncs();
// The delay before the thread syncs (seconds; 0 or less restores the default), for tests.
void SetSyncDelay(double seconds);
// Test hook: called with a key's folder after its value file and the folder were synced, on
// the thread that synced them. Null removes it.
using SyncHook = void (*)(const char* folder);
void SetSyncHook(SyncHook hook);

// The store's folder; tests point it elsewhere (empty restores the default).
std::string GetStoreFolder();
void SetStoreFolder(const std::string& folder);
// The folder of a key (escaped parts joined with "/"); empty for an empty key path.
std::string GetKeyFolder(Root root, const std::string& keyPath);
// The escaped form of one name.
std::string EscapeName(const std::string& name);

// Creates the key (and its parents) when missing.
bool CreateKey(Root root, const std::string& keyPath);
bool KeyExists(Root root, const std::string& keyPath);
// Stores a value (creating the key); false when the key or the file cannot be written.
bool SetValue(Root root, const std::string& keyPath, const std::string& valueName, uint32_t type,
              const void* data, size_t size);
// Reads a value; false when the key or the value does not exist.
bool QueryValue(Root root, const std::string& keyPath, const std::string& valueName, uint32_t& type,
                std::vector<uint8_t>& data);
// Removes a value; false when it did not exist.
bool DeleteValue(Root root, const std::string& keyPath, const std::string& valueName);
// Removes the key with everything below it; a missing key is success.
bool DeleteKeyTree(Root root, const std::string& keyPath);
// Removes every value of the key and keeps the key and its sub-keys; a missing key is success.
bool DeleteAllValues(Root root, const std::string& keyPath);
} // namespace registry
