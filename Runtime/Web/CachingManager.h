#pragma once
// The asset-bundle cache of the running game: one Cache (a named folder under the cache
// root) with its size limit, its expiration rule and an index of its entries ordered by last
// use, read at start on the thread "ReadCacheIndex". It answers whether a URL and version
// are cached, marks entries used, evicts the least recently used entries that are not in
// use, and cleans whole caches.

#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Foundation/Utilities/Hash128.h"

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

struct CacheEntry
{
    std::string path;
    uint32_t size = 0;
    uint32_t number = 0; // the decimal number after the last "@" of the folder name
    uint64_t lastUsed = 0;
};

class Cache
{
public:
    enum : int32_t
    {
        kMaxExpirationDelay = 12960000 // 150 days
    };

    Cache();
    ~Cache();
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    // Takes the name, reads the cache "__info" for its expiration; with readIndex the index
    // is read on the thread "ReadCacheIndex", else the cache is ready at once.
    void Open(const std::string& name, bool readIndex);
    std::string GetFolder() const;
    std::string GetSubfolder(const std::string& name, bool create) const;
    const std::string& GetName() const { return m_Name; }

    void SetExpirationDelay(int32_t seconds);
    int32_t GetExpirationDelay() const { return m_ExpirationDelay; }
    uint64_t GetExpiration() const { return m_Expiration; }
    void SetMaximumSpace(uint64_t bytes) { m_Maximum = bytes; }
    uint64_t GetMaximumSpace() const { return m_Maximum; }
    uint64_t GetSpaceUsed() const { return m_Used.load(); }
    bool IsReady() const { return m_Ready.load(); }
    // Waits (bounded by the index thread's end) until the index is read.
    void WaitUntilReady();

    void AddEntry(const std::string& folder, uint64_t size);
    void UpdateEntryTime(const std::string& folder, uint64_t time);
    // Evicts from the least recently used end (skipping folders that are missing, locked or
    // in use) until `bytes` fit; true when they do. More than the maximum fails at once,
    // evicting nothing.
    bool FreeSpace(uint64_t bytes);
    // The free space and what FreeSpace could give back (the entries it may evict).
    uint64_t GetReclaimableSpace();
    void MarkInUse(const std::string& folder);
    void ReleaseInUse(const std::string& folder);
    // Deletes the whole cache folder when nothing in it is locked.
    bool Clean();
    std::vector<CacheEntry> GetEntries();

    void WriteInfoFile(bool updateExpiration);
    static bool ReadInfoFile(const std::string& folder, uint64_t* expiration, uint64_t* third);

private:
    static void* ReadIndexThread(void* self);
    void InsertLocked(const CacheEntry& entry);

    std::string m_Name;
    uint64_t m_Expiration = 2147483647;
    std::atomic<uint64_t> m_Used{0};
    uint64_t m_Maximum = 9223372036854775807ull;
    Thread m_Thread;
    Mutex m_Mutex;
    int32_t m_ExpirationDelay = kMaxExpirationDelay;
    std::atomic<bool> m_Ready{true};
    std::vector<CacheEntry> m_Index; // ascending last-used time, insertion order among equals
    std::multiset<std::string> m_InUse;
};

class LoadCachedAssetBundleOperation;

class CachingManager
{
public:
    CachingManager();
    ~CachingManager();

    Cache& GetCurrentCache() { return *m_Cache; }
    uint64_t GetSpaceUsed() const { return m_Cache->GetSpaceUsed(); }
    uint64_t GetSpaceFree() const { return m_Cache->GetMaximumSpace() - m_Cache->GetSpaceUsed(); }
    uint64_t GetMaximumSpace() const { return m_Cache->GetMaximumSpace(); }
    int32_t GetExpirationDelay() const { return m_Cache->GetExpirationDelay(); }
    bool IsReady() const { return m_Cache->IsReady(); }
    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    bool IsVersionCached(const std::string& url, const Hash128& version);
    bool MarkAsUsed(const std::string& url, const Hash128& version);
    void ReleaseInUse(const std::string& folder) { m_Cache->ReleaseInUse(folder); }
    // Deletes root/name (the root for an empty name) when nothing in it is locked. A name that
    // is no single folder name (IsValidCacheName) is refused with one error line.
    bool CleanNamedCache(const std::string& name);
    // The temporary extraction folder: "Temp" + a new GUID under the root, created.
    static std::string NewTempFolder();
    // A new load of the cached bundle, queued on the preload manager; the caller owns one
    // reference.
    LoadCachedAssetBundleOperation* LoadCachedBundle(const std::string& url, const Hash128& version,
                                                     uint32_t expectedCRC);

private:
    Cache* m_Cache;
    bool m_Enabled = false;
};

// The manager, set up on first use: the player's cache (legacy name when its folder exists),
// expired caches removed, stale temporary folders deleted.
CachingManager& GetCachingManager();

// Gives cached downloads (WWWCached) the manager: while it is enabled a cached download first
// loads the cached copy, and writes a fresh download into the cache once the index is read.
// The manager itself is set up on the first cached download, not here. The web-request
// module installs these at its start and removes them at its clean-up.
void InstallCachingManagerHooks();
void UninstallCachingManagerHooks();
