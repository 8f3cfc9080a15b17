#pragma once
// Opening and unloading asset bundles. A bundle's files come from an uncompressed bundle
// file ("ZelvaRaw", read through the archive storage reader), from a web stream that
// extracted them (a download or bytes in memory). Its serialized files open under
// "archive:/" + the folder its first file names; the bundle object is found in the first
// file (or made empty) and registered. Every refusal logs its reason and leaves nothing
// open or registered.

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
// The bundle of a finished download (null when it cannot deliver data or holds no bundle).
AssetBundle* GetAssetBundleFromWWW(WWW* download);
AssetBundle* CreateAssetBundleForFiles(const std::string& displayName, const std::string& firstPath,
                                       ArchiveStorageReader* storage, WebStream* stream, bool checks);
AssetBundle* FindAssetBundleInFile(const std::string& path);
bool CheckAssetBundleRuntimeCompatibility(AssetBundle& bundle, const std::string& displayName,
                                          std::string& error);

// Unregisters the bundle, cuts its files' objects loose (or destroys them with
// unloadAllObjects), destroys the bundle object and closes its files.
void UnloadAssetBundle(AssetBundle* bundle, bool unloadAllObjects);
void UnloadAllObjectsOfFile(const std::string& path);
