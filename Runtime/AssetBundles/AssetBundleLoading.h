#pragma once
// Opening and unloading asset bundles. A bundle's files come from an uncompressed bundle
// file ("ZelvaRaw", read through the archive storage reader), from a web stream that
// extracted them (a download or bytes in memory). Its serialized files open under
// "archive:/" + the folder its first file names; the bundle object is found in the first
// file (or made empty) and registered. Every refusal logs its reason and leaves nothing
// open or registered.

#include "Runtime/Serialization/Loading/AsyncOperation.h"

#include <cstddef>
#include <cstdint>
#include <string>

class AssetBundle;
class ArchiveStorageReader;
class WebStream;
class WebStreamWriter;
class WWW;

// True for an empty extension, "assets" or "sharedAssets" (resource files are not opened).
bool IsSerializedFilePath(const std::string& path);
// True for names beginning with "BuildPlayer-", "CustomAssetBundle" or "CAB".
bool IsAssetBundleFileName(const std::string& name);
bool IsBuildPlayerWebStream(WebStreamWriter& writer);
bool IsCustomAssetBundleWebStream(WebStreamWriter& writer);

AssetBundle* LoadAssetBundleFromFile(const std::string& path);
AssetBundle* LoadAssetBundleFromWebStream(WebStream* stream, const std::string& displayName, bool checks);
// Bytes in memory: a web stream extracts them at once; null when no bundle results.
AssetBundle* LoadAssetBundleFromMemory(const uint8_t* bytes, size_t length, bool checks);
// The bundle of a finished download (null when it cannot deliver data or holds no bundle). A
// request through the cache hands over its cached load's bundle, which the script then owns
// (disposing the request leaves it loaded), or, when its download could not go into the
// cache, the bundle of that download's own stream.
AssetBundle* GetAssetBundleFromWWW(WWW* download);
AssetBundle* CreateAssetBundleForFiles(const std::string& displayName, const std::string& firstPath,
                                       ArchiveStorageReader* storage, WebStream* stream, bool checks);
AssetBundle* FindAssetBundleInFile(const std::string& path);
bool CheckAssetBundleRuntimeCompatibility(AssetBundle& bundle, const std::string& displayName,
                                          std::string& error);
// For the open serialized file at path: a file with type trees converts its data and always
// fits; without them every type's stored hash must equal the one the build settings record
// (scripts by script identifier, other classes by class ID; a missing record is all zero).
bool CheckAssetBundleTypeCompatibility(const std::string& path, const std::string& displayName,
                                       std::string& error);

// A background open of a bundle from bytes in memory: a web stream extracts them, the
// loading thread waits for the extraction, the main thread opens the bundle when it
// integrates the request. Bytes without a complete header end the request at once (done,
// progress 1, no bundle).
class AssetBundleCreateRequest : public PreloadOperation
{
public:
    AssetBundleCreateRequest(const uint8_t* bytes, size_t length);

    // 1 without a web stream, else the stream's progress.
    float GetProgress() override;
    void Perform() override;
    void IntegrateMainThread() override;

    // Takes effect while the request is not integrated yet.
    void DisableCompatibilityChecks() { m_CompatibilityChecks = false; }
    // The bundle made by the request; null before integration, on failure, or when it is gone.
    AssetBundle* GetAssetBundle() const;
    WebStream* GetWebStream() const { return m_WebStream; }

protected:
    ~AssetBundleCreateRequest() override;

private:
    WebStream* m_WebStream = nullptr;
    int32_t m_AssetBundle = 0;
    bool m_CompatibilityChecks = true;
};

// Unregisters the bundle, cuts its files' objects loose (or destroys them with
// unloadAllObjects), destroys the bundle object and closes its files.
void UnloadAssetBundle(AssetBundle* bundle, bool unloadAllObjects);
void UnloadAllObjectsOfFile(const std::string& path);
