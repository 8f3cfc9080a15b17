/*
 * Turns the files of a cache entry into a loaded bundle in two stages. The open stage can run on a
 * loading thread: it opens the entry's serialized files under one archive path, finds the bundle
 * object, reads it and returns its instance ID, or 0 with an error text. The finish stage must
 * follow on the main thread, where it looks the ID up and gives the bundle its lock, in-use mark
 * and registration. The check and unload functions then work from the same ID, which is what links
 * the stages.
 */
#include "Runtime/AssetBundles/CachedAssetBundleLoading.h"

#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleLoading.h"
#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/Foundation/Files/PathNameUtility.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Web/CachingManager.h"
#include "Runtime/Web/WWWCached.h"

namespace
{
const int kPreloadDataClassID = 150;

void UnloadFiles(const std::vector<std::string>& paths)
{
    PersistentManager& manager = GetPersistentManager();
    for (const std::string& path : paths)
        manager.UnloadStream(path, true);
}
} // namespace

CacheLock::CacheLock(const Hash128& version, const std::vector<std::string>& names, const std::string& folder)
    : m_Version(version), m_Names(names), m_Folder(folder)
{
    // The file is opened for reading, which needs an existing file, so a missing one is created
    // first.
    const std::string path = JoinPath(folder, "__lock");
    FileSystemEntry entry(path.c_str());
    if (!entry.Exists())
        entry.CreateAsFile();
    m_LockFile.Open(path.c_str(), kFileRead);
}

CacheLock::~CacheLock()
{
    // Closed before the delete, because some platforms refuse to delete a file that is still open.
    m_LockFile.Close();
    const std::string path = JoinPath(m_Folder, "__lock");
    DeleteFileOrDirectory(path.c_str());
}

int32_t OpenCachedAssetBundleFiles(const std::string& folder, const std::vector<std::string>& names,
                                   const Hash128& version, std::string& error, bool& sameFileLoaded)
{
    if (names.empty())
    {
        error = "Could not read __info file.";
        return 0;
    }
    // The first name decides the folder for the whole entry: "CAB-cached" gives
    // "archive:/CAB-cached/", and the other names are placed under it too.
    const std::string prefix = GetAssetBundleArchivePath(names[0]);
    PersistentManager& manager = GetPersistentManager();
    std::vector<std::string> opened;
    manager.Lock();
    for (const std::string& name : names)
    {
        const std::string path = prefix + name;
        if (!IsSerializedFilePath(path))
            continue;
        if (manager.IsFileLoaded(path))
        {
            error = "Cannot load cached AssetBundle. A file of the same name is already loaded from another "
                    "AssetBundle.";
            // Set on this refusal alone, so a caller can tell a name clash from a damaged entry.
            sameFileLoaded = true;
            manager.Unlock();
            UnloadFiles(opened);
            return 0;
        }
        if (!manager.LoadExternalStream(path, JoinPath(folder, name),
                                        PersistentManager::kExternalStreamOptions))
        {
            error = "Cannot load cached AssetBundle.";
            manager.Unlock();
            UnloadFiles(opened);
            return 0;
        }
        // Recorded before the compatibility check, so that a file refused there is unloaded with
        // those opened before it.
        opened.push_back(path);
        if (!CheckAssetBundleTypeCompatibility(path, path, error))
        {
            manager.Unlock();
            UnloadFiles(opened);
            return 0;
        }
    }
    manager.Unlock();
    const std::string mainPath = prefix + names[0];
    // The bundle object is expected at local ID 1. When the object at 1 has class 150, the bundle
    // is looked for at 2 instead.
    const int64_t localID = manager.GetClassIDFromPathAndLocalID(mainPath, 1) == kPreloadDataClassID ? 2 : 1;
    if (manager.GetClassIDFromPathAndLocalID(mainPath, localID) != AssetBundle::GetClassIDStatic())
    {
        error = "Cannot load cached AssetBundle. Cached file does not contain AssetBundle data.";
        UnloadFiles(opened);
        return 0;
    }
    // Only read here: the bundle object enters the object table, and wakes, on the main
    // thread (FinishCachedAssetBundle), whose look-ups of that table take no lock.
    const int32_t instanceID = manager.InstanceIDFromPathAndLocalID(mainPath, localID);
    LoadProgress progress;
    manager.Lock();
    manager.LoadObjectsThreaded(&instanceID, 1, progress);
    manager.Unlock();
    return instanceID;
}

bool FinishCachedAssetBundle(int32_t instanceID, const std::string& folder,
                             const std::vector<std::string>& names, const Hash128& version,
                             std::string& error)
{
    AssetBundle* bundle = GetAssetBundleFromPPtr(instanceID);
    if (bundle == nullptr)
    {
        error = "Cannot load cached AssetBundle. Unable to read AssetBundle object.";
        // The list built while opening is gone by now, so the same prefix and the same name test
        // rebuild it.
        const std::string prefix = names.empty() ? std::string() : GetAssetBundleArchivePath(names[0]);
        std::vector<std::string> opened;
        for (const std::string& name : names)
            if (IsSerializedFilePath(prefix + name))
                opened.push_back(prefix + name);
        UnloadFiles(opened);
        return false;
    }
    // A bundle that already has a lock was finished before; a second pass leaves its lock, mark
    // and registration as they are.
    if (bundle->m_CacheLock == nullptr)
    {
        bundle->m_CacheLock = new (kMemFile, false, 16, __FILE__, __LINE__) CacheLock(version, names, folder);
        GetCachingManager().GetCurrentCache().MarkInUse(folder);
        GetAssetBundleRegistry().RegisterAssetBundle(bundle);
    }
    return true;
}

bool CheckCachedAssetBundle(int32_t instanceID, const std::string& displayName, std::string& error)
{
    AssetBundle* bundle = GetAssetBundleFromPPtr(instanceID);
    // A missing bundle passes with no error text, so callers must test the ID themselves first.
    return bundle == nullptr || CheckAssetBundleRuntimeCompatibility(*bundle, displayName, error);
}

void UnloadCachedAssetBundle(int32_t instanceID)
{
    if (AssetBundle* bundle = GetAssetBundleFromPPtr(instanceID))
        UnloadAssetBundle(bundle, true);
}

void InstallCachedAssetBundleOpener()
{
    SetCachedBundleOpener(&OpenCachedAssetBundleFiles, &FinishCachedAssetBundle, &CheckCachedAssetBundle,
                          &UnloadCachedAssetBundle);
}
