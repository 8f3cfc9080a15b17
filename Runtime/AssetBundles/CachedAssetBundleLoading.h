#pragma once
// Bundles opened from the download cache: the files of a cached entry open as serialized
// files under the bundle's archive path, the bundle object is found among them and
// registered, and it keeps its entry locked ("__lock" held open) and marked in use until it
// is destroyed. The cached-bundle load operation (Web/WWWCached.h) calls this through the
// opener the player installs at start-up.

#include "Runtime/Foundation/Utilities/Hash128.h"
#include "Runtime/Serialization/Files/FileSystem.h"

#include <cstdint>
#include <string>
#include <vector>

// The lock of a cached entry while a bundle loaded from it lives: the entry's "__lock" is
// created when missing and held open; destroying the lock closes and deletes it.
class CacheLock
{
public:
    CacheLock(const Hash128& version, const std::vector<std::string>& names, const std::string& folder);
    ~CacheLock();
    CacheLock(const CacheLock&) = delete;
    CacheLock& operator=(const CacheLock&) = delete;

    const std::string& GetFolder() const { return m_Folder; }
    const std::vector<std::string>& GetNames() const { return m_Names; }
    bool IsHeld() const { return m_LockFile.IsOpen(); }

private:
    Hash128 m_Version;
    std::vector<std::string> m_Names;
    std::string m_Folder;
    File m_LockFile;
};

// Opens the entry's files as a bundle and reads the bundle object threaded (see
// CachedBundleOpener); the persistent manager's lock is held while the files open.
int32_t OpenCachedAssetBundleFiles(const std::string& folder, const std::vector<std::string>& names,
                                   const Hash128& version, std::string& error, bool& sameFileLoaded);
// On the main thread (see CachedBundleFinisher): integrates the bundle object; the bundle owns
// a new CacheLock, its folder joins the cache's in-use set and it is registered. A bundle
// object that cannot be read closes the entry's files again.
bool FinishCachedAssetBundle(int32_t instanceID, const std::string& folder,
                             const std::vector<std::string>& names, const Hash128& version,
                             std::string& error);

// On the main thread (see CachedBundleChecker): the runtime check of a downloaded bundle.
bool CheckCachedAssetBundle(int32_t instanceID, const std::string& displayName, std::string& error);
// On the main thread (see CachedBundleUnloader): unloads the bundle with its loaded objects.
void UnloadCachedAssetBundle(int32_t instanceID);

// Installs the four as the cached-bundle opener.
void InstallCachedAssetBundleOpener();
