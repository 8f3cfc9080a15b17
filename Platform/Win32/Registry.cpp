// The registry store: one folder per key, one ".values" file per key holding its typed values.
//
// The ".values" file: the 8 bytes "ZREG0001", then per value: name length (u32), name bytes,
// type (u32), data length (u32), data bytes; all numbers little-endian.
//
// Changes are serialised twice: gMutex between the threads of this process (it also guards the
// store folder setting) and an exclusive flock on "<store>/.lock" between processes. A flock
// belongs to the open file, so each change opens the lock file anew. Escaped names never start
// with ".", so ".lock", ".values" and the ".deleted.*" folders of tree removals cannot clash
// with a key.

#include "Platform/Win32/Registry.h"

#include "Platform/Win32/FileTree.h"
#include "Runtime/FoundationHash/ByteCursor.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <mutex>
#include <new>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace registry
{
namespace
{
const char kMagic[8] = {'Z', 'R', 'E', 'G', '0', '0', '0', '1'};
// Values larger than this are refused (the registry's own limit is far smaller in practice).
const uint32_t kMaxValueSize = 16u * 1024u * 1024u;

const char kLockFileName[] = ".lock";
const char kDeletedPrefix[] = ".deleted.";

std::mutex gMutex;
std::string gStoreFolder;
unsigned gDeletedCounter = 0;                      // guarded by gMutex
size_t gValuesFileLimit = kDefaultValuesFileLimit; // guarded by gMutex
// How long a change waits for the store lock that another process holds, and whether the last
// change gave up on it (later changes then try once, until the lock is taken again); guarded
// by gMutex.
double gStoreLockWaitLimit = kDefaultStoreLockWaitSeconds;
bool gStoreLockGivenUp = false;

struct Value
{
    std::string name;
    uint32_t type = 0;
    std::vector<uint8_t> data;
};

// What a value file was when it was read: each write replaces the file (a rename), so another
// identity means other contents.
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modified = 0; // nanoseconds
    int64_t changed = 0;
    bool operator==(const FileIdentity& other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modified == other.modified && changed == other.changed;
    }
};
FileIdentity IdentityOf(const struct stat& info)
{
    FileIdentity identity;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.size = info.st_size;
    identity.modified = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    identity.changed = int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return identity;
}

// The values of each key folder as its file held them when last read, kept for the queries
// (guarded by gMutex).
struct KeptValues
{
    FileIdentity identity;
    std::vector<Value> values;
};
std::unordered_map<std::string, KeptValues> gKept;
// The value files already reported as refused or cut, so each is reported once.
std::unordered_set<std::string> gReported;

void ReportValuesFile(const std::string& path, const std::string& what)
{
    if (gReported.insert(path + "\n" + what).second)
        std::fprintf(stderr, "registry: the preferences file '%s' %s\n", path.c_str(), what.c_str());
}

const char* RootName(Root root)
{
    switch (root)
    {
    case kCurrentUser:
        return "HKEY_CURRENT_USER";
    case kLocalMachine:
        return "HKEY_LOCAL_MACHINE";
    case kClassesRoot:
        return "HKEY_CLASSES_ROOT";
    }
    return "HKEY_UNKNOWN";
}

// The user's home: HOME when absolute, else the user's entry in the password database (a
// service or a run under "env -i" has no HOME). "/tmp" only when neither names one: a store
// there is shared with every user of the machine.
std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return home;
    struct passwd entry;
    struct passwd* found = nullptr;
    // An entry may be longer than a first buffer holds (a directory service's long fields): the
    // buffer grows until it takes the entry, up to 1 MiB.
    std::vector<char> buffer(4096);
    int result;
    while ((result = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (size_t(1) << 20))
        buffer.resize(buffer.size() * 2);
    if (result == 0 && found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return found->pw_dir;
    return "/tmp";
}

std::string DefaultStoreFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (config != nullptr && config[0] == '/')
        base = config;
    else
        base = HomeFolder() + "/.config";
    return base + "/zelva-registry";
}

std::string StoreFolderLocked()
{
    return gStoreFolder.empty() ? DefaultStoreFolder() : gStoreFolder;
}

// Splits at "\" and drops empty parts ("Software\\A" and "Software\A" name the same key).
std::vector<std::string> SplitKeyPath(const std::string& keyPath)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : keyPath)
    {
        if (c == '\\' || c == '/')
        {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        }
        else
            part.push_back(c);
    }
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

std::string KeyFolderLocked(Root root, const std::string& keyPath)
{
    std::vector<std::string> parts = SplitKeyPath(keyPath);
    if (parts.empty())
        return std::string();
    std::string folder = StoreFolderLocked() + "/" + RootName(root);
    for (const std::string& part : parts)
        folder += "/" + EscapeName(part);
    return folder;
}

// Makes the folder's entries durable (a rename or a new folder inside it); errors are ignored,
// the change itself has already happened.
void SyncFolder(const std::string& folder)
{
    int fd = ::open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// A value file replaced by a write is synced to the disk shortly after the write, on a thread
// of its own, and at exit: the write itself (the temporary file, then the rename) is done and
// seen by every reader at once, and a process that ends or crashes loses nothing; only a
// system crash within the delay can lose the last writes. Syncing on the caller's thread cost
// each write a wait for the disk (a game's preference stored in its Start waited 0.7 ms on a
// quiet disk and 4 ms and more on a busy one). The pending key folders are kept as a set, so
// that many writes to one key take one sync. The queue has a lock of its own: the thread
// syncs without it and without gMutex.
// The value file a write replaces is held open until that thread syncs the new one, so the
// rename does not drop the old file's last reference: freeing its blocks (on a file system
// mounted with `discard`, a discard the caller waited for, 4 ms and more on a busy machine)
// happens on the store's thread when it closes it.
constexpr size_t kMaxReplacedHeld = 16;
struct SyncQueue
{
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::unordered_set<std::string> pending;
    std::vector<int> replaced; // descriptors of replaced value files, closed after the syncs
    size_t inFlight = 0;       // folders the thread has taken and not synced yet
    std::chrono::steady_clock::time_point due;
    double delaySeconds = kDefaultSyncDelaySeconds;
    bool stop = false;
    bool forkedChild = false; // no thread here: the syncs wait for a flush or the exit
    std::thread thread;
};
SyncQueue& Syncs()
{
    static SyncQueue* queue = new SyncQueue(); // outlives the exit handler that flushes it
    return *queue;
}

std::atomic<SyncHook> gSyncHook{nullptr};

void SyncValueFile(const std::string& folder)
{
    int fd = ::open((folder + "/.values").c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync(fd);
        ::close(fd);
    }
    SyncFolder(folder);
    if (SyncHook hook = gSyncHook.load())
        hook(folder.c_str());
}

// Syncs what the queue holds on the calling thread; the queue's lock is held on entry and on return.
void SyncPending(std::unique_lock<std::mutex>& lock)
{
    SyncQueue& queue = Syncs();
    std::unordered_set<std::string> folders;
    folders.swap(queue.pending);
    std::vector<int> replaced;
    replaced.swap(queue.replaced);
    queue.inFlight += folders.size();
    lock.unlock();
    for (const std::string& folder : folders)
        SyncValueFile(folder);
    for (int fd : replaced)
        ::close(fd);
    lock.lock();
    queue.inFlight -= folders.size();
    queue.done.notify_all();
}

void SyncThread()
{
    pthread_setname_np(pthread_self(), "RegistrySync");
    SyncQueue& queue = Syncs();
    std::unique_lock<std::mutex> lock(queue.mutex);
    while (!queue.stop)
    {
        queue.wake.wait(lock, [&] { return queue.stop || !queue.pending.empty(); });
        queue.wake.wait_until(lock, queue.due, [&] { return queue.stop; });
        SyncPending(lock);
    }
}

void FlushAtExit()
{
    FlushPendingSyncs();
    SyncQueue& queue = Syncs();
    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        queue.stop = true;
    }
    queue.wake.notify_all();
    if (queue.thread.joinable())
        queue.thread.join();
}

// A forked child has no sync thread and starts none (a thread started after a fork of a
// process with threads is more than the child may safely do): its queue starts empty, and
// what it writes is synced by a flush or at its exit. The parent's thread syncs what the
// parent wrote.
void LockSyncsBeforeFork()
{
    Syncs().mutex.lock();
}
void UnlockSyncsAfterFork()
{
    Syncs().mutex.unlock();
}
void ResetSyncsInChild()
{
    // The lock, the condition variables and the thread object describe the parent's thread,
    // which the child does not have: they are made anew, as a fresh queue's are.
    SyncQueue& queue = Syncs();
    new (&queue.mutex) std::mutex();
    new (&queue.wake) std::condition_variable();
    new (&queue.done) std::condition_variable();
    new (&queue.thread) std::thread();
    // The parent's pending folders are left in place, not freed: a free here could wait for
    // the heap's lock that another of the parent's threads held at the fork, and no thread of
    // the child ever releases it (a child that execs at once would hang before the exec).
    new (&queue.pending) std::unordered_set<std::string>();
    // The replaced files the parent holds are the parent's to let go: the child's copies of
    // their descriptors are closed (the list itself is left in place, as the folders are).
    for (int fd : queue.replaced)
        ::close(fd);
    new (&queue.replaced) std::vector<int>();
    queue.inFlight = 0;
    queue.forkedChild = true;
}

// Installed as the program starts rather than with the first write: a child forked before its
// parent's first write is a forked child too.
const bool gForkHandlersInstalled =
    pthread_atfork(&LockSyncsBeforeFork, &UnlockSyncsAfterFork, &ResetSyncsInChild) == 0;

// Queues the folder's sync and the replaced file's descriptor (-1 when the write replaced
// none), which the queue closes after the sync.
void QueueSync(const std::string& folder, int replacedFd)
{
    SyncQueue& queue = Syncs();
    std::lock_guard<std::mutex> lock(queue.mutex);
    if (queue.stop)
    {
        SyncValueFile(folder); // after the exit flush: at once, as before
        if (replacedFd >= 0)
            ::close(replacedFd);
        return;
    }
    if (replacedFd >= 0)
    {
        // A game that writes faster than the thread syncs lets go of the older files itself,
        // so the held descriptors stay few.
        if (queue.replaced.size() >= kMaxReplacedHeld)
        {
            ::close(queue.replaced.front());
            queue.replaced.erase(queue.replaced.begin());
        }
        queue.replaced.push_back(replacedFd);
    }
    if (queue.pending.empty())
        queue.due = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(queue.delaySeconds));
    queue.pending.insert(folder);
    static const bool s_ExitHandlerInstalled = std::atexit(&FlushAtExit) == 0;
    (void)s_ExitHandlerInstalled;
    if (!queue.thread.joinable() && !queue.forkedChild)
    {
        try
        {
            queue.thread = std::thread(&SyncThread);
        }
        catch (const std::system_error&)
        {
            // No thread to be had (the system's limits): synced at once, as without the thread;
            // a later write tries again.
            queue.pending.erase(folder);
            SyncValueFile(folder);
            for (int fd : queue.replaced)
                ::close(fd);
            queue.replaced.clear();
            return;
        }
    }
    queue.wake.notify_all();
}

bool MakeFolders(const std::string& folder)
{
    if (folder.empty())
        return false;
    for (size_t i = 1; i <= folder.size(); ++i)
    {
        if (i == folder.size() || folder[i] == '/')
        {
            std::string prefix = folder.substr(0, i);
            if (::mkdir(prefix.c_str(), 0700) == 0)
                SyncFolder(prefix.substr(0, prefix.rfind('/')));
            else if (errno != EEXIST)
                return false;
        }
    }
    struct stat info;
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsFolder(const std::string& folder)
{
    struct stat info;
    return !folder.empty() && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void ReportLockError(const std::string& path, const char* what, int error)
{
    std::fprintf(stderr, "registry: cannot %s the store lock '%s': %s; the change is not made\n", what,
                 path.c_str(), std::strerror(error));
}

// Holds "<store>/.lock" locked exclusively while it lives (made with the store folder when
// missing). When the store was removed and made again while this waited, the file it locked is
// no longer the store's, so it locks the new one.
class StoreLock
{
public:
    explicit StoreLock(const std::string& store)
    {
        const std::string path = store + "/" + kLockFileName;
        if (!MakeFolders(store))
        {
            ReportLockError(path, "make the folder of", errno);
            return;
        }
        for (int attempt = 0; attempt < 8; ++attempt)
        {
            int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0)
            {
                if (errno == ENOENT && MakeFolders(store))
                    continue;
                ReportLockError(path, "open", errno);
                return;
            }
            if (!TakeLock(fd, path))
            {
                ::close(fd);
                return;
            }
            struct stat locked, current;
            if (::fstat(fd, &locked) == 0 && ::stat(path.c_str(), &current) == 0 &&
                locked.st_dev == current.st_dev && locked.st_ino == current.st_ino)
            {
                m_Fd = fd;
                return;
            }
            ::close(fd);
            MakeFolders(store);
        }
        ReportLockError(path, "keep", ESTALE);
    }
    ~StoreLock()
    {
        if (m_Fd >= 0)
            ::close(m_Fd); // closing the only descriptor of the open file releases the flock
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    bool IsHeld() const { return m_Fd >= 0; }

private:
    // Another process holds the lock for its change: the wait is bounded, so that a lock held
    // for good (by a process that is no player) holds neither the game nor its quit for ever.
    // A wait past half a second is said once; a wait past the limit gives the change up with a
    // line, and the changes after it try once until the lock is free again.
    static bool TakeLock(int fd, const std::string& path)
    {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point start = Clock::now();
        bool said = false;
        for (;;)
        {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            {
                if (gStoreLockGivenUp)
                    std::fprintf(stderr,
                                 "registry: the store lock '%s' is free again: changes are made again\n",
                                 path.c_str());
                gStoreLockGivenUp = false;
                return true;
            }
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK)
            {
                ReportLockError(path, "lock", errno);
                return false;
            }
            const double waited = std::chrono::duration<double>(Clock::now() - start).count();
            if (gStoreLockGivenUp)
                return false;
            if (waited >= gStoreLockWaitLimit)
            {
                std::fprintf(
                    stderr,
                    "registry: the store lock '%s' stayed held by another process for %.1f s: the change "
                    "is not made, nor are the changes while it stays held\n",
                    path.c_str(), waited);
                gStoreLockGivenUp = true;
                return false;
            }
            if (!said && waited >= 0.5)
            {
                std::fprintf(
                    stderr,
                    "registry: the store lock '%s' is held by another process: the change waits for it "
                    "(up to %.1f s)\n",
                    path.c_str(), gStoreLockWaitLimit);
                said = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    int m_Fd = -1;
};

// Removes what tree removals interrupted by a crash left in the store (under the store lock).
void RemoveLeftOverDeletedTrees(const std::string& store)
{
    DIR* dir = ::opendir(store.c_str());
    if (dir == nullptr)
        return;
    std::vector<std::string> leftOvers;
    while (dirent* item = ::readdir(dir))
        if (std::strncmp(item->d_name, kDeletedPrefix, sizeof(kDeletedPrefix) - 1) == 0)
            leftOvers.push_back(store + "/" + item->d_name);
    ::closedir(dir);
    for (const std::string& path : leftOvers)
        win32::RemoveFileTree(path);
}

void PutU32(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

// Reads the key's values; a missing file is an empty key, a damaged one keeps the values
// read before the damage. A name stored twice (a file not written by the store) keeps its first
// value, so that reads, writes and deletions all see the same one. `clean`, when given, tells
// whether the file held exactly the values returned (no damage, no name twice, nothing past the
// size limit). Only a regular file is read, opened without blocking (a pipe or a device in its
// place is an empty key, reported once), and only its first gValuesFileLimit bytes: the values
// past them are left out, reported once. `identity`, when given, receives the file's. Called
// with gMutex held.
std::vector<Value> ReadValues(const std::string& folder, bool* clean = nullptr,
                              FileIdentity* identity = nullptr)
{
    if (clean != nullptr)
        *clean = false;
    std::vector<Value> values;
    std::unordered_set<std::string> names;
    bool twice = false;
    const std::string path = folder + "/.values";
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
    {
        if (clean != nullptr)
            *clean = errno == ENOENT;
        return values;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(fd);
        ReportValuesFile(path, "is not a regular file: its values are not read");
        return values;
    }
    if (identity != nullptr)
        *identity = IdentityOf(info);
    const size_t limit = gValuesFileLimit;
    std::vector<uint8_t> bytes(std::min<uint64_t>(uint64_t(info.st_size), limit));
    size_t got = 0;
    bool cut = false;
    for (;;)
    {
        if (got == bytes.size())
        {
            // The file may have grown since fstat: read on up to the limit.
            if (bytes.size() >= limit)
            {
                uint8_t probe;
                cut = ::read(fd, &probe, 1) > 0;
                break;
            }
            bytes.resize(std::min(limit, bytes.size() + 8192));
        }
        const ssize_t count = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        got += size_t(count);
    }
    ::close(fd);
    bytes.resize(got);
    if (cut)
        ReportValuesFile(path,
                         "is larger than " + std::to_string(limit) +
                             " bytes: the values past that are ignored (the file is left as it is until a "
                             "value of its key is written)");
    ByteCursor file(bytes.data(), bytes.size());
    const uint8_t* magic = file.Bytes(sizeof(kMagic));
    if (magic == nullptr || std::memcmp(magic, kMagic, sizeof(kMagic)) != 0)
        return values;
    while (file.Remaining() > 0)
    {
        Value value;
        const uint32_t nameLength = file.U32LE();
        const uint8_t* name = file.Bytes(nameLength);
        value.type = file.U32LE();
        const uint32_t dataLength = file.U32LE();
        const uint8_t* data = file.Bytes(dataLength);
        if (!file.Ok())
            break;
        value.name.assign(reinterpret_cast<const char*>(name), nameLength);
        value.data.assign(data, data + dataLength);
        if (names.insert(value.name).second)
            values.push_back(std::move(value));
        else
            twice = true;
    }
    if (clean != nullptr)
        *clean = file.Ok() && !twice && !cut;
    return values;
}

// The key's values for a query: the kept copy while the file is the one it was read from, else
// the file read once more and kept. Called with gMutex held.
const std::vector<Value>& KeptValuesOf(const std::string& folder)
{
    static const std::vector<Value> kNone;
    struct stat info;
    if (::stat((folder + "/.values").c_str(), &info) != 0)
    {
        gKept.erase(folder);
        return kNone;
    }
    auto kept = gKept.find(folder);
    if (kept != gKept.end() && S_ISREG(info.st_mode) && kept->second.identity == IdentityOf(info))
        return kept->second.values;
    if (!S_ISREG(info.st_mode))
    {
        gKept.erase(folder);
        ReadValues(folder); // refuses it (reported once)
        return kNone;
    }
    KeptValues fresh;
    fresh.values = ReadValues(folder, nullptr, &fresh.identity);
    return (gKept[folder] = std::move(fresh)).values;
}

// Forgets the kept copies of the folder and of every key below it.
void ForgetKeptValues(const std::string& folder)
{
    for (auto kept = gKept.begin(); kept != gKept.end();)
    {
        const std::string& key = kept->first;
        if (key == folder || (key.size() > folder.size() && key.compare(0, folder.size(), folder) == 0 &&
                              key[folder.size()] == '/'))
            kept = gKept.erase(kept);
        else
            ++kept;
    }
}

// A replaced file is held only on a descriptor in the lower half of the process's limit: the
// files held never take the last descriptors from the game or from the store's next write.
bool LeavesDescriptorsFree(int fd)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return true;
    return rlim_t(fd) < limit.rlim_cur / 2;
}

// Writes the whole value file to a temporary file and renames it over the old one; the new
// file is synced shortly after (QueueSync).
bool WriteValues(const std::string& folder, const std::vector<Value>& values)
{
    gKept.erase(folder);
    std::vector<uint8_t> bytes(kMagic, kMagic + sizeof(kMagic));
    for (const Value& value : values)
    {
        PutU32(bytes, uint32_t(value.name.size()));
        bytes.insert(bytes.end(), value.name.begin(), value.name.end());
        PutU32(bytes, value.type);
        PutU32(bytes, uint32_t(value.data.size()));
        bytes.insert(bytes.end(), value.data.begin(), value.data.end());
    }
    // The store never writes a file that its own reads would cut.
    if (bytes.size() > gValuesFileLimit)
        return false;
    const std::string target = folder + "/.values";
    const std::string temporary = target + ".tmp." + std::to_string(::getpid());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < bytes.size())
    {
        ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        done += size_t(written);
    }
    const bool ok = done == bytes.size() && ::close(fd) == 0;
    // The file the rename replaces, held for the sync thread to let go (see SyncQueue).
    int replacedFd = ok ? ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC) : -1;
    if (replacedFd >= 0 && !LeavesDescriptorsFree(replacedFd))
    {
        ::close(replacedFd); // the rename frees the old file here, as without the hold
        replacedFd = -1;
    }
    if (!ok || ::rename(temporary.c_str(), target.c_str()) != 0)
    {
        ::unlink(temporary.c_str());
        if (replacedFd >= 0)
            ::close(replacedFd);
        return false;
    }
    QueueSync(folder, replacedFd);
    return true;
}
} // namespace

size_t GetValuesFileLimit()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return gValuesFileLimit;
}

double GetStoreLockWaitLimit()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return gStoreLockWaitLimit;
}

void SetStoreLockWaitLimit(double seconds)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gStoreLockWaitLimit = seconds > 0 ? seconds : kDefaultStoreLockWaitSeconds;
    gStoreLockGivenUp = false;
}

void SetValuesFileLimit(size_t bytes)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gValuesFileLimit = bytes != 0 ? bytes : kDefaultValuesFileLimit;
    gKept.clear();
}

void FlushPendingSyncs()
{
    SyncQueue& queue = Syncs();
    std::unique_lock<std::mutex> lock(queue.mutex);
    SyncPending(lock);
    queue.done.wait(lock, [&] { return queue.inFlight == 0; });
}

size_t PendingSyncs()
{
    SyncQueue& queue = Syncs();
    std::lock_guard<std::mutex> lock(queue.mutex);
    return queue.pending.size() + queue.inFlight;
}

void SetSyncHook(SyncHook hook)
{
    gSyncHook.store(hook);
}

void SetSyncDelay(double seconds)
{
    SyncQueue& queue = Syncs();
    std::lock_guard<std::mutex> lock(queue.mutex);
    queue.delaySeconds = seconds > 0 ? seconds : kDefaultSyncDelaySeconds;
}

std::string GetStoreFolder()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return StoreFolderLocked();
}

void SetStoreFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gStoreFolder = folder;
    gKept.clear();
}

std::string GetKeyFolder(Root root, const std::string& keyPath)
{
    std::lock_guard<std::mutex> lock(gMutex);
    return KeyFolderLocked(root, keyPath);
}

std::string EscapeName(const std::string& name)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (unsigned char c : name)
    {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == ' ' || c == '-' || c == '_';
        if (plain)
            escaped.push_back(char(c));
        else
        {
            escaped.push_back('%');
            escaped.push_back(kHex[c >> 4]);
            escaped.push_back(kHex[c & 15]);
        }
    }
    return escaped;
}

bool CreateKey(Root root, const std::string& keyPath)
{
    std::lock_guard<std::mutex> lock(gMutex);
    const std::string folder = KeyFolderLocked(root, keyPath);
    if (folder.empty())
        return false;
    if (IsFolder(folder))
        return true;
    StoreLock storeLock(StoreFolderLocked());
    return storeLock.IsHeld() && MakeFolders(folder);
}

bool KeyExists(Root root, const std::string& keyPath)
{
    std::lock_guard<std::mutex> lock(gMutex);
    return IsFolder(KeyFolderLocked(root, keyPath));
}

bool SetValue(Root root, const std::string& keyPath, const std::string& valueName, uint32_t type,
              const void* data, size_t size)
{
    if (size > kMaxValueSize || (size > 0 && data == nullptr))
        return false;
    std::lock_guard<std::mutex> lock(gMutex);
    const std::string folder = KeyFolderLocked(root, keyPath);
    if (folder.empty())
        return false;
    // The file is read and written again under the lock: a copy read before another writer's
    // change would otherwise drop that change.
    StoreLock storeLock(StoreFolderLocked());
    if (!storeLock.IsHeld() || !MakeFolders(folder))
        return false;
    bool clean = false;
    std::vector<Value> values = ReadValues(folder, &clean);
    Value* slot = nullptr;
    for (Value& value : values)
        if (value.name == valueName)
            slot = &value;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // A value set to what it holds already changes nothing: the file is not written (nor
    // synced to the disk) again, unless it needs the repair a write makes.
    if (clean && slot != nullptr && slot->type == type && slot->data.size() == size &&
        std::equal(bytes, bytes + size, slot->data.begin()))
        return true;
    if (slot == nullptr)
    {
        values.push_back(Value());
        slot = &values.back();
        slot->name = valueName;
    }
    slot->type = type;
    slot->data.assign(bytes, bytes + size);
    return WriteValues(folder, values);
}

bool QueryValue(Root root, const std::string& keyPath, const std::string& valueName, uint32_t& type,
                std::vector<uint8_t>& data)
{
    std::lock_guard<std::mutex> lock(gMutex);
    const std::string folder = KeyFolderLocked(root, keyPath);
    if (!IsFolder(folder))
        return false;
    for (const Value& value : KeptValuesOf(folder))
    {
        if (value.name == valueName)
        {
            type = value.type;
            data = value.data;
            return true;
        }
    }
    return false;
}

bool DeleteValue(Root root, const std::string& keyPath, const std::string& valueName)
{
    std::lock_guard<std::mutex> lock(gMutex);
    const std::string folder = KeyFolderLocked(root, keyPath);
    if (!IsFolder(folder))
        return false;
    StoreLock storeLock(StoreFolderLocked());
    if (!storeLock.IsHeld())
        return false;
    std::vector<Value> values = ReadValues(folder);
    for (size_t i = 0; i < values.size(); ++i)
    {
        if (values[i].name == valueName)
        {
            values.erase(values.begin() + std::ptrdiff_t(i));
            return WriteValues(folder, values);
        }
    }
    return false;
}

bool DeleteKeyTree(Root root, const std::string& keyPath)
{
    std::lock_guard<std::mutex> lock(gMutex);
    const std::string folder = KeyFolderLocked(root, keyPath);
    if (folder.empty())
        return false;
    // A key that was never written has nothing to delete.
    struct stat info;
    if (::lstat(folder.c_str(), &info) != 0)
        return errno == ENOENT;
    const std::string store = StoreFolderLocked();
    StoreLock storeLock(store);
    if (!storeLock.IsHeld())
        return false;
    if (::lstat(folder.c_str(), &info) != 0)
        return errno == ENOENT;
    // The tree leaves its place in one rename, so readers see the whole key or none of it and a
    // crash during the removal leaves no half key behind (only a ".deleted." folder, removed by
    // the next tree removal).
    ForgetKeptValues(folder);
    RemoveLeftOverDeletedTrees(store);
    const std::string deleted =
        store + "/" + kDeletedPrefix + std::to_string(::getpid()) + "." + std::to_string(gDeletedCounter++);
    if (::rename(folder.c_str(), deleted.c_str()) != 0)
        return win32::RemoveFileTree(folder);
    SyncFolder(folder.substr(0, folder.rfind('/')));
    return win32::RemoveFileTree(deleted);
}

bool DeleteAllValues(Root root, const std::string& keyPath)
{
    std::lock_guard<std::mutex> lock(gMutex);
    const std::string folder = KeyFolderLocked(root, keyPath);
    if (folder.empty())
        return false;
    if (!IsFolder(folder))
        return true;
    StoreLock storeLock(StoreFolderLocked());
    if (!storeLock.IsHeld())
        return false;
    if (!IsFolder(folder))
        return true;
    struct stat info;
    if (::lstat((folder + "/.values").c_str(), &info) != 0)
        return errno == ENOENT;
    return WriteValues(folder, std::vector<Value>());
}
} // namespace registry
