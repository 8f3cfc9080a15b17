#pragma once
// A download of an asset bundle that is first looked for in the asset-bundle cache: a
// background load of the cached copy (LoadCachedAssetBundleOperation, run by the preload
// manager) and, on a miss, an inner download that writes into the cache, after which the
// fresh copy loads from the cache. The caching manager installs the cache hooks while it is
// enabled; without them every request downloads at once without caching.

#include "Runtime/Serialization/Loading/AsyncOperation.h"
#include "Runtime/Web/WWW.h"

#include <cstdint>
#include <string>
#include <vector>

// The load of a cached bundle on the preload manager's loading thread. Progress is 1 once
// Perform ran, whatever happened; the bundle instance ID stays 0 unless a bundle was found.
class LoadCachedAssetBundleOperation : public PreloadOperation
{
public:
    LoadCachedAssetBundleOperation(const std::string& url, const Hash128& version, uint32_t expectedCRC);

    // Finds the entry (folder named after the URL and version in the current cache), reads
    // its "__info", marks it used, checks the CRC (a mismatch deletes the entry), then opens
    // its files as a bundle through the installed opener.
    void Perform() override;
    // On the main thread, after Perform: the installed finisher makes the object named by the
    // bundle ID a registered bundle (without one, the object must be a bundle already); when it
    // is none the bundle ID becomes 0 and the error text is set.
    void IntegrateMainThread() override;

    int32_t GetBundleInstanceID() const { return m_BundleInstanceID; }
    const std::string& GetErrorText() const { return m_Error; }
    bool IsSameFileLoaded() const { return m_SameFileLoaded; }
    const std::string& GetURL() const { return m_URL; }

protected:
    // The folder of the cached entry; empty when there is no cache to hold it.
    virtual std::string FindCacheFolder();

    int32_t m_BundleInstanceID = 0;
    std::string m_URL;
    // The entry Perform opened, for IntegrateMainThread.
    std::string m_Folder;
    std::vector<std::string> m_Names;
    std::string m_Error;
    Hash128 m_Version;
    uint32_t m_ExpectedCRC;
    bool m_SameFileLoaded = false;
};

// Off the main thread: opens the files of a cached entry (folder, "__info" names in order) and
// reads the bundle object: its instance ID, or 0 with the error text set (and sameFileLoaded
// when a file of that name is open from another bundle).
typedef int32_t (*CachedBundleOpener)(const std::string& folder, const std::vector<std::string>& names,
                                      const Hash128& version, std::string& error, bool& sameFileLoaded);
// On the main thread, for the ID the opener gave: makes the object a registered bundle that
// holds the entry locked and in use; false with the error text set when it is none.
typedef bool (*CachedBundleFinisher)(int32_t instanceID, const std::string& folder,
                                     const std::vector<std::string>& names, const Hash128& version,
                                     std::string& error);
// On the main thread, for a bundle a cached load found: whether it may be handed out, by the
// same runtime check a downloaded bundle passes (false with the error text set; displayName
// is the URL).
typedef bool (*CachedBundleChecker)(int32_t instanceID, const std::string& displayName, std::string& error);
// On the main thread: unloads the bundle with all its loaded objects, which frees its files
// (and its cache entry) for a later load.
typedef void (*CachedBundleUnloader)(int32_t instanceID);
// The asset-bundle module supplies all four; the player installs them at start-up.
void SetCachedBundleOpener(CachedBundleOpener opener, CachedBundleFinisher finisher = nullptr,
                           CachedBundleChecker checker = nullptr, CachedBundleUnloader unloader = nullptr);

// A new load of the cached bundle that is not queued (one reference, the caller's): the web
// request's asset-bundle handler runs it on the request's job thread.
LoadCachedAssetBundleOperation* CreateCachedBundleLoad(const std::string& url, const Hash128& version,
                                                       uint32_t expectedCRC);

// What the caching manager offers while it is enabled: start a cached load (a new queued
// operation, one reference owned by the caller) and whether the current cache's index has
// been read (only then is a download written into the cache).
struct CachedBundleHooks
{
    LoadCachedAssetBundleOperation* (*loadCachedBundle)(const std::string& url, const Hash128& version,
                                                        uint32_t expectedCRC) = nullptr;
    bool (*isCacheReady)() = nullptr;
};
void SetCachedBundleHooks(const CachedBundleHooks& hooks);
const CachedBundleHooks& GetCachedBundleHooks();

class WWWCached : public WWW
{
public:
    WWWCached(const char* url, const Hash128& version, uint32_t expectedCRC);

    // The bundle's data is reached through the asset-bundle property only: these log
    // "WWWCached data can only be accessed using the assetBundle property!".
    const uint8_t* GetData() override;
    const uint8_t* GetPartialData() override;
    size_t GetSize() override;
    size_t GetPartialSize() override;

    double GetETA() override;
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    // Cancels the inner download; unless the script took the bundle, waits for a running cache
    // load to end and unloads the bundle it found, so that a request disposed unread (the
    // usual way to fill the cache ahead of time) leaves nothing loaded.
    void Cancel() override;
    // 1 when the bundle is loaded from the cache, or when the cache load finished with a
    // bundle; else the inner download's progress; else 0.
    float GetProgress() override;
    // 0 in the two cases above; else the inner download's upload progress; else 0.
    float GetUploadProgress() override;
    const char* GetError() override;
    const char* GetUrl() override { return m_Url.c_str(); }
    std::string GetResponseHeaders() override { return std::string(); }
    bool HasDownloadedOrMayBlock() override;
    void BlockUntilDone() override;
    WWWType GetType() override { return kWWWTypeCached; }
    // Stored, and passed on to the inner download when there is one.
    void SetThreadPriority(ThreadPriority priority) override;
    bool IsDownloadFinished() override { return Update(); }

    // The done test, advancing the states (main thread).
    bool Update();
    // Starts (or restarts) the inner download, writing into the cache when asked.
    void StartDownload(bool cache);

    // The instance ID of the bundle the cached load found, for the script's asset-bundle
    // property: waits until the request is done and marks the bundle taken (the script owns
    // it from then on: disposing the request leaves it loaded). 0 when the load found none,
    // or when the bundle comes from the inner download's own stream (not cached).
    int32_t TakeCachedBundle();
    bool IsBundleTaken() const { return m_BundleTaken; }

    WWW* GetInnerDownload() const { return m_Inner; }
    LoadCachedAssetBundleOperation* GetLoadOperation() const { return m_LoadOperation; }
    bool IsFromCache() const { return m_FromCache; }

protected:
    ~WWWCached() override;

private:
    bool LoadFinishedWithBundle() const;
    // Unloads the bundle the finished load found and drops the load.
    void UnloadFoundBundle();

    std::string m_Url;
    bool m_FromCache = false;
    bool m_Done = false;
    WWW* m_Inner = nullptr;
    LoadCachedAssetBundleOperation* m_LoadOperation = nullptr;
    bool m_BundleTaken = false;
};
