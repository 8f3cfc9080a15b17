/*
 * Keeps a cache of folders on disk and mirrors it in memory as an index sorted by last use. The
 * CachingManager constructor picks the player's folder, sweeps out expired caches and leftovers,
 * then has Cache::Open start a thread that fills the index through AddEntry. The index reader and
 * the callers share m_Index under m_Mutex, while the atomic m_Ready tells callers that the index
 * is done and tells the reader to stop. Info files on disk carry expiration and last-use times
 * from one run to the next. Downloads come in through the hook functions at the end.
 */
#include "Runtime/Web/CachingManager.h"

#include "Runtime/Foundation/Files/PathNameUtility.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Foundation/Utilities/GUID.h"
#include "Runtime/Serialization/Files/FileSystem.h"
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/Web/CacheNames.h"
#include "Runtime/Web/WebRequest.h"
#include "Runtime/Web/WWWCached.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace
{
uint64_t Now()
{
    return uint64_t(std::time(nullptr));
}

// Deletes root/name (the root for an empty name) when nothing in it is locked.
bool DeleteNamedCache(const std::string& name)
{
    // An empty root would leave a relative path, and the delete would then act on the current
    // directory.
    if (GetCacheRoot().empty())
        return false;
    const std::string folder = GetCacheFolder(name, false);
    if (folder.empty() || IsFileLocked(folder.c_str()))
        return false;
    return DeleteFileOrDirectory(folder.c_str());
}

// A missing folder and a failed listing both give an empty list, so the callers' loops simply do
// nothing.
std::vector<std::string> SubFolders(const std::string& folder)
{
    std::vector<std::string> folders;
    dynamic_array<FileEntryInfo> listing;
    if (!DirectoryExists(folder.c_str()) ||
        !EnumerateDirectory(folder.c_str(), listing, false, kEnumerateAll))
        return folders;
    for (const FileEntryInfo& item : listing)
        if (item.isDirectory)
            folders.push_back(item.path);
    return folders;
}
} // namespace

// ---------------------------------------------------------------------------------------
// Cache

Cache::Cache()
{
    m_Thread.SetName("ReadCacheIndex");
}

Cache::~Cache()
{
    // Makes ReadIndexThread leave its loop before the next folder, so the wait covers the folder
    // in hand and the closing info file, and the thread does not outlive the members it uses.
    m_Ready = true;
    m_Thread.WaitForExit(false);
}

std::string Cache::GetFolder() const
{
    return GetCacheFolder(m_Name, false);
}

std::string Cache::GetSubfolder(const std::string& name, bool create) const
{
    // In a cache named "Game" the entry "x" lies at Game/x under the root; a cache without a name
    // has its entries directly under the root.
    return GetCacheFolder(m_Name.empty() ? name : JoinPath(m_Name, name), create);
}

void Cache::Open(const std::string& name, bool readIndex)
{
    m_Name = name;
    // Stands when the folder has no readable "__info": such a cache counts as fresh, so the sweep
    // of expired caches leaves it alone.
    m_Expiration = Now() + uint64_t(m_ExpirationDelay);
    uint64_t stored = 0;
    if (ReadInfoFile(GetFolder(), &stored, nullptr))
        m_Expiration = stored;
    if (!readIndex)
    {
        m_Ready = true;
        return;
    }
    // Has to drop before the thread starts: the reader takes a true m_Ready as the order to stop
    // and would leave the index empty.
    m_Ready = false;
    {
        Mutex::AutoLock lock(m_Mutex);
        m_Used = 0;
        m_Index.clear();
    }
    m_Thread.Run(&Cache::ReadIndexThread, this);
}

void* Cache::ReadIndexThread(void* self)
{
    Cache& cache = *static_cast<Cache*>(self);
    for (const std::string& folder : SubFolders(cache.GetFolder()))
    {
        // While the reader runs, a true m_Ready is a request from Clean or the destructor to stop.
        if (cache.m_Ready || cache.m_Thread.IsQuitSignaled())
            break;
        // The folder is measured without the mutex, which AddEntry takes for itself, so callers
        // are not held up by the disk.
        cache.AddEntry(folder, GetFolderSize(folder));
    }
    Mutex::AutoLock lock(cache.m_Mutex);
    // Locks m_Mutex a second time on this thread, so the mutex has to be recursive. The expiration
    // stays as it is; the rewrite is for the oldest last-use time, known now that the index is
    // filled.
    cache.WriteInfoFile(false);
    cache.m_Ready = true;
    return nullptr;
}

void Cache::WaitUntilReady()
{
    m_Thread.WaitForExit(false);
}

// The caller holds m_Mutex. The order must hold because FreeSpace evicts from the front and
// WriteInfoFile takes the front as the oldest. With times 10, 20, 20, 30 a new 20 goes in just
// before the 30.
void Cache::InsertLocked(const CacheEntry& entry)
{
    // After every entry of the same or an earlier time: equal times keep insertion order.
    auto at = std::upper_bound(m_Index.begin(), m_Index.end(), entry.lastUsed,
                               [](uint64_t time, const CacheEntry& other) { return time < other.lastUsed; });
    m_Index.insert(at, entry);
}

void Cache::AddEntry(const std::string& folder, uint64_t size)
{
    int64_t time = 0;
    ReadCacheInfoFile(folder, &time, nullptr);
    // Last used at 1000 with a delay of 500, an entry is deleted from 1501 on. A time of 0 or less
    // skips this test and is indexed as 0, so the entry is among the first to be evicted.
    if (time > 0 && uint64_t(time) + uint64_t(m_ExpirationDelay) < Now())
    {
        DeleteFileOrDirectory(folder.c_str());
        return;
    }
    CacheEntry entry;
    entry.path = folder;
    entry.size = uint32_t(std::min<uint64_t>(size, 0xFFFFFFFFu));
    entry.lastUsed = time > 0 ? uint64_t(time) : 0;
    const std::string last = GetPathLastComponent(folder);
    // A folder "level@12" gives the number 12; without an "@" the number stays 0.
    const size_t at = last.find_last_of('@');
    if (at != std::string::npos)
        entry.number = uint32_t(std::strtoul(last.c_str() + at + 1, nullptr, 10));
    Mutex::AutoLock lock(m_Mutex);
    m_Used += size;
    InsertLocked(entry);
}

void Cache::UpdateEntryTime(const std::string& folder, uint64_t time)
{
    Mutex::AutoLock lock(m_Mutex);
    for (auto it = m_Index.begin(); it != m_Index.end(); ++it)
    {
        if (it->path != folder)
            continue;
        // Copied first, because the erase invalidates `it`. The new time needs a new position, so
        // the entry is taken out and inserted again, and the loop cannot go on afterwards.
        CacheEntry entry = *it;
        m_Index.erase(it);
        entry.lastUsed = time;
        InsertLocked(entry);
        return;
    }
}

bool Cache::FreeSpace(uint64_t bytes)
{
    Mutex::AutoLock lock(m_Mutex);
    // More than the whole cache may hold: evicting would lose every entry for nothing.
    if (bytes > m_Maximum)
        return false;
    // Used may exceed the maximum (the maximum was lowered): then nothing is free.
    auto freeBytes = [this] { return m_Used < m_Maximum ? m_Maximum - m_Used : uint64_t(0); };
    // With a maximum of 100, 90 used and 30 wanted, 10 are free: evicting entries of 15 and 10
    // raises that to 25 and then 35, where the loop stops.
    for (auto it = m_Index.begin(); it != m_Index.end() && freeBytes() < bytes;)
    {
        // The delete stands last in the chain, so it is tried only on a folder that passed the
        // other tests. When it fails, the entry stays indexed and its bytes stay counted.
        const bool removable = DirectoryExists(it->path.c_str()) && !IsFileLocked(it->path.c_str()) &&
                               m_InUse.count(it->path) == 0 && DeleteFileOrDirectory(it->path.c_str());
        if (!removable)
        {
            ++it;
            continue;
        }
        m_Used -= it->size;
        it = m_Index.erase(it);
    }
    return freeBytes() >= bytes;
}

uint64_t Cache::GetReclaimableSpace()
{
    Mutex::AutoLock lock(m_Mutex);
    uint64_t reclaimable = m_Used < m_Maximum ? m_Maximum - m_Used : 0;
    for (const CacheEntry& entry : m_Index)
        if (DirectoryExists(entry.path.c_str()) && !IsFileLocked(entry.path.c_str()) &&
            m_InUse.count(entry.path) == 0)
            reclaimable += entry.size;
    // With the maximum lowered to 100 while 150 are used, the evictable entries may add up to 150,
    // yet FreeSpace refuses more than 100; hence the cap.
    return std::min(reclaimable, m_Maximum);
}

void Cache::MarkInUse(const std::string& folder)
{
    Mutex::AutoLock lock(m_Mutex);
    m_InUse.insert(folder);
}

void Cache::ReleaseInUse(const std::string& folder)
{
    Mutex::AutoLock lock(m_Mutex);
    m_InUse.erase(folder);
}

std::vector<CacheEntry> Cache::GetEntries()
{
    // The copy is made under the lock, so a caller can walk it while other threads change the
    // index.
    Mutex::AutoLock lock(m_Mutex);
    return m_Index;
}

void Cache::SetExpirationDelay(int32_t seconds)
{
    if (seconds > kMaxExpirationDelay)
    {
        ErrorString(Format("Cache expiration may not be higher then %d", int(kMaxExpirationDelay)).c_str());
        seconds = kMaxExpirationDelay;
    }
    // Stored before the call below, which works out the new expiration from it.
    m_ExpirationDelay = seconds;
    WriteInfoFile(true);
}

void Cache::WriteInfoFile(bool updateExpiration)
{
    const std::string folder = GetFolder();
    if (folder.empty() || !DirectoryExists(folder.c_str()))
        return;
    if (updateExpiration)
        m_Expiration = Now() + uint64_t(m_ExpirationDelay);
    Mutex::AutoLock lock(m_Mutex);
    const uint64_t oldest = m_Index.empty() ? 0 : m_Index.front().lastUsed;
    // ReadInfoFile expects this order of lines and refuses a second line below 1, so the two must
    // change together.
    WriteInfoText(JoinPath(folder, "__info"), Format("%llu\n%d\n%llu\n", (unsigned long long)m_Expiration, 1,
                                                     (unsigned long long)oldest));
}

// A file of one line is valid and gives just the expiration; with more, the second must be at
// least 1 and a third must exist. `expiration` may already be written when the answer is false, so
// callers must go by the result, as Open does.
bool Cache::ReadInfoFile(const std::string& folder, uint64_t* expiration, uint64_t* third)
{
    std::vector<std::string> lines;
    if (!ReadInfoLines(JoinPath(folder, "__info"), lines) || lines.empty())
        return false;
    if (expiration != nullptr)
        *expiration = std::strtoull(lines[0].c_str(), nullptr, 10);
    if (lines.size() == 1)
        return true;
    if (std::strtoll(lines[1].c_str(), nullptr, 10) < 1 || lines.size() < 3)
        return false;
    if (third != nullptr)
        *third = std::strtoull(lines[2].c_str(), nullptr, 10);
    return true;
}

bool Cache::Clean()
{
    if (!m_Ready)
    {
        // The reader must have ended before m_Mutex is taken below: it needs the mutex to add
        // entries and to finish, so waiting for it under the lock would deadlock.
        m_Ready = true;
        m_Thread.WaitForExit(true);
    }
    Mutex::AutoLock lock(m_Mutex);
    // The player's own cache name is not a script's: its legacy form may hold a "/" that the
    // script names' check would refuse.
    if (!DeleteNamedCache(m_Name))
        return false;
    // Reached only once the folder is deleted; a refusal leaves the index and the count as they
    // were.
    m_Used = 0;
    m_Index.clear();
    return true;
}

// ---------------------------------------------------------------------------------------
// CachingManager

CachingManager::CachingManager() : m_Cache(new Cache())
{
    std::string name = CacheNameForPlayer(true);
    if (name.empty() || !DirectoryExists(GetCacheFolder(name, false).c_str()))
        name = CacheNameForPlayer(false);
    const std::string root = GetCacheRoot();
    // Without a cache root every cache path would be relative to the current directory:
    // nothing is cleaned up there.
    if (root.empty())
    {
        m_Cache->Open(name, false);
        m_Enabled = true;
        return;
    }
    // Whole caches whose expiration passed go first (the player's own is renewed below).
    for (const std::string& folder : SubFolders(root))
    {
        const std::string cacheName = GetPathLastComponent(folder);
        if (cacheName == "Temp" || cacheName == name)
            continue;
        // Serves just to read the stored expiration; without an index read no thread is started.
        Cache other;
        other.Open(cacheName, false);
        if (other.GetExpiration() < Now() && !IsFileLocked(folder.c_str()))
            DeleteFileOrDirectory(folder.c_str());
    }
    if (DirectoryExists(GetCacheFolder(name, false).c_str()))
    {
        // The renewed expiration must be on disk before the Open below, which reads "__info" again
        // and would otherwise take over the old one.
        m_Cache->Open(name, false);
        m_Cache->WriteInfoFile(true);
    }
    m_Cache->Open(name, true);
    // Temporary extraction folders of downloads that never finished.
    for (const std::string& folder : SubFolders(JoinPath(root, "Temp")))
        if (!(FileExists(JoinPath(folder, "__lock").c_str()) && IsFileLocked(folder.c_str())))
            DeleteFileOrDirectory(folder.c_str());
    m_Enabled = true;
}

CachingManager::~CachingManager()
{
    delete m_Cache;
}

bool CachingManager::IsVersionCached(const std::string& url, const Hash128& version)
{
    std::vector<std::string> names;
    // Decided by the entry's info file, not by the index, so it can answer while the index is
    // still being read.
    return ReadCacheInfoFile(m_Cache->GetSubfolder(CacheFolderName(url, version), false), nullptr, &names);
}

bool CachingManager::MarkAsUsed(const std::string& url, const Hash128& version)
{
    const std::string folder = m_Cache->GetSubfolder(CacheFolderName(url, version), false);
    std::vector<std::string> names;
    if (!ReadCacheInfoFile(folder, nullptr, &names))
        return false;
    const uint64_t now = Now();
    // The file and the index get the same time, so the next start sorts the entry where it stands
    // now. The names were read above because they are written back along with it.
    WriteEntryInfoFile(folder, names, int64_t(now));
    m_Cache->UpdateEntryTime(folder, now);
    return true;
}

bool CachingManager::CleanNamedCache(const std::string& name)
{
    // Checked before a path is built, so a name with ".." cannot lead the delete out of the cache
    // root.
    if (!IsValidCacheName(name))
    {
        ErrorString(
            Format("Caching.CleanNamedCache: \"%s\" is not a cache name (one folder name, without \"/\", "
                   "\"\\\", \"..\" or NUL): nothing is deleted",
                   PrintableForLog(name).c_str())
                .c_str());
        return false;
    }
    return DeleteNamedCache(name);
}

std::string CachingManager::NewTempFolder()
{
    GUID guid;
    guid.Init();
    // The GUID keeps downloads that run at the same time out of each other's folders.
    return GetCacheFolder(JoinPath("Temp", GUIDToString(guid)), true);
}

CachingManager& GetCachingManager()
{
    // A bare pointer, so no destructor runs at exit. The first caller pays for the constructor's
    // disk work.
    static CachingManager* s_Manager = new CachingManager();
    return *s_Manager;
}

LoadCachedAssetBundleOperation* CachingManager::LoadCachedBundle(const std::string& url,
                                                                 const Hash128& version, uint32_t expectedCRC)
{
    LoadCachedAssetBundleOperation* operation = new LoadCachedAssetBundleOperation(url, version, expectedCRC);
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

namespace
{
LoadCachedAssetBundleOperation* LoadCachedBundleIfEnabled(const std::string& url, const Hash128& version,
                                                          uint32_t expectedCRC)
{
    CachingManager& manager = GetCachingManager();
    return manager.GetEnabled() ? manager.LoadCachedBundle(url, version, expectedCRC) : nullptr;
}

bool IsCurrentCacheReady()
{
    return GetCachingManager().IsReady();
}
} // namespace

void InstallCachingManagerHooks()
{
    CachedBundleHooks hooks;
    hooks.loadCachedBundle = &LoadCachedBundleIfEnabled;
    hooks.isCacheReady = &IsCurrentCacheReady;
    SetCachedBundleHooks(hooks);
}

void UninstallCachingManagerHooks()
{
    // Hooks that someone else has installed since are left in place.
    if (GetCachedBundleHooks().loadCachedBundle == &LoadCachedBundleIfEnabled)
        SetCachedBundleHooks(CachedBundleHooks());
}
