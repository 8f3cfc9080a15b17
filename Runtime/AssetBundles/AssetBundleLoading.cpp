/*
 * Turns a raw archive file, a web stream or a finished download into a registered AssetBundle, and
 * takes one apart again. Both opening routes derive the archive folder from the first file's name,
 * refuse files that are already open, open the serialized ones under the persistent manager's lock
 * and check their types. CreateAssetBundleForFiles then finds or makes the bundle object, which
 * from there on holds the archive reader or a reference to the stream until UnloadAssetBundle. The
 * create request follows the stream route, with the waiting done in Perform and the opening in
 * IntegrateMainThread.
 */
#include "Runtime/AssetBundles/AssetBundleLoading.h"

#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/AssetBundles/CachedAssetBundleLoading.h"
#include "Runtime/Foundation/Files/PathNameUtility.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Objects/GameManagers/BuildSettings.h"
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/Serialization/Files/ArchiveFileSystem.h"
#include "Runtime/Serialization/Files/ArchiveStorageReader.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Web/WWW.h"
#include "Runtime/Web/WWWCached.h"
#include "Runtime/Web/WebStream.h"
#include "Runtime/Web/WebStreamWriter.h"

#include <set>
#include <vector>

namespace
{
// Keeps the reader's node order and leaves directories out, so element 0 is the first real file.
// The callers derive the archive folder from that name, and the bundle object is looked for in
// that file.
std::vector<std::string> ArchiveFileNames(ArchiveStorageReader& reader)
{
    std::vector<std::string> names;
    for (const ArchiveStorageNode& node : reader.GetNodes())
        if ((node.flags & ArchiveStorageReader::kNodeFlagDirectory) == 0)
            names.push_back(node.path);
    return names;
}

void UnloadSerializedFiles(const std::vector<std::string>& paths)
{
    PersistentManager& manager = GetPersistentManager();
    for (const std::string& path : paths)
        manager.UnloadStream(path, true);
}

// The caller must say whether MountArchive has run, because the archive file system has to let go
// of a mounted reader before it is deleted.
void DestroyReader(ArchiveStorageReader* reader, bool mounted)
{
    if (mounted)
        GetArchiveFileSystem().UnmountArchive(reader);
    delete_internal(reader, kMemFile);
}

// The type check of every opened serialized file; the first failure's text in error.
bool CheckOpenedFilesTypes(const std::vector<std::string>& opened, const std::string& displayName,
                           std::string& error)
{
    for (const std::string& path : opened)
        if (!CheckAssetBundleTypeCompatibility(path, displayName, error))
            return false;
    return true;
}

const char* const kIncompleteHeaderError =
    "The AssetBundle is incomplete and error happens when parsing the AssetBundle header.";

// A web stream over bytes in memory, fed whole; its extraction thread runs at the loading
// thread's priority. Null (the error logged) when the bytes hold no complete header.
WebStream* StartMemoryWebStream(const uint8_t* bytes, size_t length)
{
    WebStreamHeader header;
    // Feed takes a 32-bit count, so a length above 0xFFFFFFFF is turned away here instead of being
    // cut short by the cast below.
    if (bytes == nullptr || length == 0 || length > 0xFFFFFFFFu ||
        ParseWebStreamHeader(header, bytes, bytes + length) != kWebStreamHeaderValid)
    {
        ErrorString(kIncompleteHeaderError);
        return nullptr;
    }
    WebStream* stream = new WebStream(nullptr, Hash128(), 0);
    stream->SetThreadPriority(GetPreloadManager().GetThreadPriority());
    // This reference belongs to the caller, who must give it back with Release:
    // LoadAssetBundleFromMemory does so after the opening, AssetBundleCreateRequest in its
    // destructor.
    stream->Retain();
    stream->Feed(bytes, uint32_t(length), true);
    return stream;
}

// Whether any of the bundle's files is open already.
bool AnyFileLoaded(const std::string& prefix, const std::vector<std::string>& names)
{
    // The names are tested with the archive folder in front, the form under which both loaders
    // open them. Resource files are asked about too, and one match is enough to refuse the whole
    // bundle.
    PersistentManager& manager = GetPersistentManager();
    for (const std::string& name : names)
        if (manager.IsFileLoaded(prefix + name))
            return true;
    return false;
}
} // namespace

bool IsSerializedFilePath(const std::string& path)
{
    // The same test picks the files that the loaders open and the ones that UnloadAssetBundle
    // closes, so a change here affects both sides. "archive:/CAB-1/CAB-1" has no extension and
    // counts as serialized.
    const std::string extension = GetPathExtension(path);
    return extension.empty() || extension == "assets" || extension == "sharedAssets";
}

bool IsAssetBundleFileName(const std::string& name)
{
    return BeginsWith(name, "BuildPlayer-") || BeginsWith(name, "CustomAssetBundle") ||
           BeginsWith(name, "CAB");
}

bool IsBuildPlayerWebStream(WebStreamWriter& writer)
{
    // The marker may stand anywhere in the last path component, and the second entry is tried when
    // the first does not carry it.
    const std::vector<WebStreamFileEntry> entries = writer.GetEntries();
    if (entries.empty())
        return false;
    if (GetPathLastComponent(entries[0].name).find("BuildPlayer-") != std::string::npos)
        return true;
    return entries.size() >= 2 &&
           GetPathLastComponent(entries[1].name).find("BuildPlayer-") != std::string::npos;
}

bool IsCustomAssetBundleWebStream(WebStreamWriter& writer)
{
    const std::vector<WebStreamFileEntry> entries = writer.GetEntries();
    if (entries.empty())
        return false;
    // Only the first entry decides, and the marker may stand anywhere in its last component,
    // whereas IsAssetBundleFileName wants it at the start of the name.
    const std::string last = GetPathLastComponent(entries[0].name);
    return last.find("CustomAssetBundle") != std::string::npos || last.find("CAB") != std::string::npos;
}

bool CheckAssetBundleRuntimeCompatibility(AssetBundle& bundle, const std::string& displayName,
                                          std::string& error)
{
    if (bundle.m_RuntimeCompatibility >= 1)
        return true;
    error = Format(
        "The AssetBundle '%s' could not be loaded because it is not compatible with this newer version "
        "of the Zelva runtime. Rebuild the AssetBundle to fix this error.",
        displayName.c_str());
    return false;
}

bool CheckAssetBundleTypeCompatibility(const std::string& path, const std::string& displayName,
                                       std::string& error)
{
    SerializedFile* file = GetPersistentManager().GetSerializedFile(path);
    // A path without an open serialized file passes, as there are no types to compare.
    if (file == nullptr || file->IsTypeTreeEnabled())
        return true;
    const BuildSettings* settings = GetBuildSettings();
    for (const auto& [typeID, type] : file->GetTypes())
    {
        // Script types carry negative type IDs, so their record is looked up by the script
        // identifier and not by the type ID.
        const bool script = typeID < 0;
        Hash128 expected;
        if (settings != nullptr)
            expected = script ? settings->GetScriptHash(type.m_ScriptID) : settings->GetClassHash(typeID);
        if (expected == type.m_TypeHash)
            continue;
        if (script)
            error = Format("The AssetBundle '%s' could not be loaded because it references scripts that are "
                           "not compatible with the currently loaded ones. Rebuild the AssetBundle to fix "
                           "this error.",
                           displayName.c_str());
        else
            error = Format("The AssetBundle '%s' could not be loaded because it contains run-time classes of "
                           "incompatible version. Rebuild the AssetBundle to fix this error.",
                           displayName.c_str());
        // The first mismatch ends the check, so the error names one cause even when both scripts
        // and classes differ.
        return false;
    }
    return true;
}

AssetBundle* FindAssetBundleInFile(const std::string& path)
{
    PersistentManager& manager = GetPersistentManager();
    // The class is tested before the object is fetched, so an object of another class at local ID
    // 1 is passed over and local ID 2 gets its turn. The first one that resolves to a bundle wins.
    for (int64_t localID : {int64_t(1), int64_t(2)})
    {
        if (manager.GetClassIDFromPathAndLocalID(path, localID) != AssetBundle::GetClassIDStatic())
            continue;
        if (AssetBundle* bundle = GetAssetBundleFromPPtr(manager.InstanceIDFromPathAndLocalID(path, localID)))
            return bundle;
    }
    return nullptr;
}

AssetBundle* LoadAssetBundleFromFile(const std::string& path)
{
    // Until CreateAssetBundleForFiles takes the reader over, every exit below has to destroy it,
    // passing true for mounted once MountArchive has run.
    ArchiveStorageReader* reader = new (kMemFile, false, 16, __FILE__, __LINE__) ArchiveStorageReader();
    if (reader == nullptr)
        return nullptr;
    // Only the uncompressed layout is taken: an archive of another kind is refused once its
    // signature is read, before its block table is.
    const int openResult = reader->Open(path, ArchiveStorageReader::kKindRaw);
    // Result 2 is let through to the next test, whose message prints the signature that the reader
    // found.
    if (openResult != 0 && openResult != 2)
    {
        ErrorString("Error while reading AssetBundle header, only uncompressed AssetBundles with 'ZelvaRaw' "
                    "signature are supported!");
        DestroyReader(reader, false);
        return nullptr;
    }
    if (openResult == 2 || reader->GetHeader().signature != "ZelvaRaw")
    {
        ErrorString(Format("This AssetBundle was not created with UncompressedAssetBundle flag, expected id "
                           "'ZelvaRaw', got '%s'",
                           reader->GetHeader().signature.c_str())
                        .c_str());
        DestroyReader(reader, false);
        return nullptr;
    }
    const std::vector<std::string> names = ArchiveFileNames(*reader);
    if (names.empty() || !IsAssetBundleFileName(names[0]))
    {
        ErrorString("The zelva3d file is not a valid AssetBundle.");
        DestroyReader(reader, false);
        return nullptr;
    }
    // The mount path must match the folder in prefix, since the files are opened through it. With
    // a first file "CAB-1" the mount path is "CAB-1/" and that file opens as
    // "archive:/CAB-1/CAB-1".
    reader->SetMountPath(GetAssetBundleFolder(names[0]));
    const std::string prefix = GetAssetBundleArchivePath(names[0]);

    PersistentManager& manager = GetPersistentManager();
    // Held from the test for open files through the type check, so that the answer of
    // AnyFileLoaded still stands when the files are opened. Every exit in between has to unlock.
    manager.Lock();
    if (AnyFileLoaded(prefix, names))
    {
        manager.Unlock();
        ErrorString(
            Format("The AssetBundle '%s' can't be loaded because another AssetBundle with the same files "
                   "are already loaded.",
                   path.c_str())
                .c_str());
        DestroyReader(reader, false);
        return nullptr;
    }
    // Mounted before the loop because LoadExternalStream is given "archive:/" paths, which lead
    // into this reader.
    GetArchiveFileSystem().MountArchive(reader);
    std::vector<std::string> opened;
    for (const std::string& name : names)
    {
        const std::string filePath = prefix + name;
        if (!IsSerializedFilePath(filePath))
            continue;
        if (!manager.LoadExternalStream(filePath, filePath, PersistentManager::kExternalStreamOptions))
        {
            manager.Unlock();
            ErrorString(Format("The AssetBundle '%s' can't be loaded because it was not built with the right "
                               "version or build target.",
                               path.c_str())
                            .c_str());
            UnloadSerializedFiles(opened);
            DestroyReader(reader, true);
            return nullptr;
        }
        // Only files that did open are remembered. When the third one fails, the first two are
        // closed and nothing else is touched.
        opened.push_back(filePath);
    }
    std::string error;
    if (!CheckOpenedFilesTypes(opened, path, error))
    {
        manager.Unlock();
        ErrorString(error.c_str());
        UnloadSerializedFiles(opened);
        DestroyReader(reader, true);
        return nullptr;
    }
    manager.Unlock();
    // From here the reader belongs to the bundle object; if the runtime check refuses the bundle,
    // UnloadAssetBundle unmounts and deletes it.
    return CreateAssetBundleForFiles(path, prefix + names[0], reader, nullptr, true);
}

AssetBundle* LoadAssetBundleFromWebStream(WebStream* stream, const std::string& displayName, bool checks)
{
    if (stream == nullptr || stream->GetWriter() == nullptr || stream->HasError())
        return nullptr;
    WebStreamWriter& writer = *stream->GetWriter();
    const std::vector<WebStreamFileEntry> entries = writer.GetEntries();
    // A stream that was opened before gives its bundle again, where the test for open files would
    // refuse it. CreateAssetBundleForFiles left the ID on the stream; when the lookup finds no
    // bundle under it, the loading goes on.
    if (!entries.empty() && stream->GetBundleInstanceID() != 0)
        if (AssetBundle* existing =
                GetAssetBundleFromObject(Object::IDToPointer(stream->GetBundleInstanceID())))
            return existing;
    // Both tests are false for a stream without entries, so entries[0] exists from here on.
    if (!IsBuildPlayerWebStream(writer) && !IsCustomAssetBundleWebStream(writer))
    {
        ErrorString("The zelva3d file is not a valid AssetBundle.");
        return nullptr;
    }
    PersistentManager& manager = GetPersistentManager();
    manager.Lock();
    const std::string prefix = GetAssetBundleArchivePath(entries[0].name);
    std::vector<std::string> names;
    for (const WebStreamFileEntry& entry : entries)
        names.push_back(entry.name);
    if (AnyFileLoaded(prefix, names))
    {
        manager.Unlock();
        ErrorString(
            Format("The AssetBundle '%s' can't be loaded because another AssetBundle with the same files "
                   "are already loaded",
                   displayName.c_str())
                .c_str());
        return nullptr;
    }
    std::vector<std::string> opened;
    for (const WebStreamFileEntry& entry : entries)
    {
        const std::string filePath = prefix + entry.name;
        if (!IsSerializedFilePath(filePath))
            continue;
        // The file is opened under its archive name but read from entry.path, where the stream put
        // the extracted data. A serialized file without such a path fails the whole bundle.
        if (entry.path.empty() ||
            !manager.LoadExternalStream(filePath, entry.path, PersistentManager::kExternalStreamOptions))
        {
            manager.Unlock();
            ErrorString(Format("The AssetBundle '%s' can't be loaded because it was not built with the right "
                               "version or build target.",
                               displayName.c_str())
                            .c_str());
            UnloadSerializedFiles(opened);
            return nullptr;
        }
        opened.push_back(filePath);
    }
    std::string error;
    // Passing checks as false skips this comparison and also the runtime check in
    // CreateAssetBundleForFiles.
    if (checks && !CheckOpenedFilesTypes(opened, displayName, error))
    {
        manager.Unlock();
        ErrorString(error.c_str());
        UnloadSerializedFiles(opened);
        return nullptr;
    }
    manager.Unlock();
    return CreateAssetBundleForFiles(displayName, prefix + entries[0].name, nullptr, stream, checks);
}

AssetBundle* LoadAssetBundleFromMemory(const uint8_t* bytes, size_t length, bool checks)
{
    if (bytes == nullptr || length == 0)
        return nullptr;
    WebStream* stream = StartMemoryWebStream(bytes, length);
    if (stream == nullptr)
        return nullptr;
    // The bytes were all fed at the start, so this waits only for the extraction to end. The
    // entries are read right after it and have to be complete by then.
    stream->WaitForDecompression();
    AssetBundle* bundle = LoadAssetBundleFromWebStream(stream, "<unknown>", checks);
    // A bundle holds its own reference; without one the stream (and its files) goes.
    stream->Release();
    return bundle;
}

AssetBundle* GetAssetBundleFromWWW(WWW* download)
{
    if (download == nullptr || !download->HasDownloadedOrMayBlock())
        return nullptr;
    // A download that is still running can get this far if waiting for it is allowed, so this call
    // may hold up the calling thread.
    download->BlockUntilDone();
    if (download->GetType() == kWWWTypeCached)
    {
        WWWCached& cached = static_cast<WWWCached&>(*download);
        WWW* inner = cached.GetInnerDownload();
        if (inner != nullptr && !inner->IsCached())
            return GetAssetBundleFromWWW(inner);
        return GetAssetBundleFromPPtr(cached.TakeCachedBundle());
    }
    WebStream* stream = download->GetWebStream();
    if (stream != nullptr)
        stream->UpdateLevels();
    return LoadAssetBundleFromWebStream(stream, download->GetUrl(), true);
}

// Expects firstPath to be open already, or the bundle object cannot be found in it and an empty
// one is made. A given storage must be mounted and passes to the bundle; a given stream gets an
// extra reference, so the caller still releases its own.
AssetBundle* CreateAssetBundleForFiles(const std::string& displayName, const std::string& firstPath,
                                       ArchiveStorageReader* storage, WebStream* stream, bool checks)
{
    AssetBundle* bundle = FindAssetBundleInFile(firstPath);
    if (bundle == nullptr)
    {
        bundle = static_cast<AssetBundle*>(
            Object::Produce(AssetBundle::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        if (bundle == nullptr)
            return nullptr;
        bundle->Reset();
        bundle->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        // The value 0 fails CheckAssetBundleRuntimeCompatibility, so an empty bundle made here is
        // kept only when checks is false.
        bundle->m_RuntimeCompatibility = 0;
    }
    // A bundle object that was found may still hold an earlier archive. The pointer is cleared as
    // well, because storage can be null and would then not replace it.
    if (bundle->m_ArchiveStorage != nullptr)
    {
        GetArchiveFileSystem().UnmountArchive(bundle->m_ArchiveStorage);
        delete_internal(bundle->m_ArchiveStorage, kMemFile);
        bundle->m_ArchiveStorage = nullptr;
    }
    if (storage != nullptr)
        bundle->m_ArchiveStorage = storage;
    // Compared with the stream already held, so that attaching the same stream again does not take
    // a second reference.
    if (stream != nullptr && bundle->m_WebStream != stream)
    {
        bundle->m_WebStream = stream;
        stream->Retain();
        // Lets a later LoadAssetBundleFromWebStream on the same stream find this bundle.
        stream->SetBundleInstanceID(bundle->GetInstanceID());
    }
    std::string error;
    if (checks && !CheckAssetBundleRuntimeCompatibility(*bundle, displayName, error))
    {
        ErrorString(error.c_str());
        // The bundle is not registered yet, which UnregisterAssetBundle accepts, so the usual
        // unloading can take down an archive reader and its files.
        UnloadAssetBundle(bundle, true);
        return nullptr;
    }
    GetAssetBundleRegistry().RegisterAssetBundle(bundle);
    return bundle;
}

void UnloadAllObjectsOfFile(const std::string& path)
{
    PersistentManager& manager = GetPersistentManager();
    std::set<int32_t> ids;
    // The IDs are gathered before anything is destroyed and each is looked up again in the loop,
    // so an object that went away together with an earlier one is skipped.
    manager.GetLoadedInstanceIDsAtPath(path, ids);
    for (int32_t id : ids)
        if (Object* object = Object::IDToPointer(id))
            Object::DestroySingleObject(object);
    manager.RemoveFileFromRemapper(path);
}

void UnloadAssetBundle(AssetBundle* bundle, bool unloadAllObjects)
{
    if (bundle == nullptr)
        return;
    // Taken now because the loop over the files can destroy the bundle object, after which its
    // pointer must not be used.
    const int32_t bundleID = bundle->GetInstanceID();
    GetAssetBundleRegistry().UnregisterAssetBundle(bundle);

    std::vector<std::string> names;
    bool redirected = false;
    ArchiveStorageReader* storage = nullptr;
    // The file names are copied from whichever source the bundle has while the object still
    // exists; the paths built from them are needed until the streams are closed at the end.
    if (bundle->m_WebStream != nullptr && bundle->m_WebStream->GetWriter() != nullptr &&
        IsMemoryWebStreamWriter(bundle->m_WebStream->GetWriter()->GetType()))
    {
        for (const WebStreamFileEntry& entry : bundle->m_WebStream->GetWriter()->GetEntries())
            names.push_back(entry.name);
        redirected = true;
    }
    else if (bundle->m_ArchiveStorage != nullptr)
    {
        storage = bundle->m_ArchiveStorage;
        names = ArchiveFileNames(*storage);
    }
    else if (bundle->m_CacheLock != nullptr)
        names = bundle->m_CacheLock->GetNames(); // its files open straight from the cache entry
    else
    {
        ErrorString("Resource file has already been unloaded.");
        return;
    }
    const std::string prefix = names.empty() ? std::string() : GetAssetBundleArchivePath(names[0]);
    PersistentManager& manager = GetPersistentManager();
    // The bundle is an object of its own file: unloading that file's objects can destroy it,
    // so it lets go of its storage first.
    bundle->m_ArchiveStorage = nullptr;
    for (const std::string& name : names)
    {
        const std::string path = prefix + name;
        if (unloadAllObjects)
            UnloadAllObjectsOfFile(path);
        else
            manager.RemoveFileFromRemapper(path);
        // Takes back the redirects that RegisterAssetBundle added, which it does for memory stream
        // writers only.
        if (redirected)
            GetArchiveFileSystem().RemoveRedirect(path.c_str());
    }
    // With unloadAllObjects the bundle may be gone along with its file's objects. If it is still
    // there, for instance because it was made empty and belongs to no file, it is destroyed here.
    if (Object::IDToPointer(bundleID) != nullptr)
        Object::DestroyObjectByInstanceID(bundleID);
    // The streams close after the objects are dealt with and before the archive they read from is
    // unmounted.
    for (const std::string& name : names)
        if (IsSerializedFilePath(prefix + name))
            manager.UnloadStream(prefix + name, true);
    if (storage != nullptr)
    {
        // Uses the pointer saved above, since the bundle object has let go of it and no longer
        // exists.
        GetArchiveFileSystem().UnmountArchive(storage);
        delete_internal(storage, kMemFile);
    }
}

// ---------------------------------------------------------------------------------------

AssetBundleCreateRequest::AssetBundleCreateRequest(const uint8_t* bytes, size_t length)
{
    m_WebStream = StartMemoryWebStream(bytes, length);
    if (m_WebStream == nullptr)
    {
        // A request without a stream is not queued, so no later step would end it; it marks itself
        // finished here.
        SetProgress(1.0f);
        SetState(kIntegrated);
        return;
    }
    // Queued last: Perform may run on the loading thread as soon as the request is in the queue,
    // and it needs m_WebStream.
    GetPreloadManager().AddToQueue(this);
}

AssetBundleCreateRequest::~AssetBundleCreateRequest()
{
    // Gives back the reference from StartMemoryWebStream. A bundle made from the stream holds its
    // own, so it outlives the request.
    if (m_WebStream != nullptr)
        m_WebStream->Release();
}

float AssetBundleCreateRequest::GetProgress()
{
    if (m_WebStream == nullptr)
        return 1.0f;
    m_WebStream->UpdateLevels();
    const float progress = m_WebStream->GetProgress();
    SetProgress(progress);
    return progress;
}

void AssetBundleCreateRequest::Perform()
{
    // The wait happens here so that IntegrateMainThread finds the stream fully extracted and does
    // not hold up the main thread for it.
    if (m_WebStream != nullptr)
        m_WebStream->WaitForDecompression();
}

void AssetBundleCreateRequest::IntegrateMainThread()
{
    AssetBundle* bundle = LoadAssetBundleFromWebStream(m_WebStream, "<unknown>", m_CompatibilityChecks);
    // Kept as an instance ID and not as a pointer, so that GetAssetBundle gives null, not a stale
    // address, once the bundle has been destroyed.
    m_AssetBundle = bundle != nullptr ? bundle->GetInstanceID() : 0;
}

AssetBundle* AssetBundleCreateRequest::GetAssetBundle() const
{
    return m_AssetBundle != 0 ? GetAssetBundleFromObject(Object::IDToPointer(m_AssetBundle)) : nullptr;
}
