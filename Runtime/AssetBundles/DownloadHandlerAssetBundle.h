#pragma once
// The web request's asset-bundle download handler: the response is a web stream whose
// files are extracted while it downloads (into "mem:/" folders, or into the bundle cache
// when the handler has a version), and the bundle opens from the stream when the script
// asks for it. A cached handler whose version is in the cache loads that copy on the
// request's job thread instead, and the request ends without a transfer.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Utilities/Hash128.h"
#include "Runtime/Web/WebRequestHandlers.h"

#include <cstdint>
#include <string>

class AssetBundle;
class LoadCachedAssetBundleOperation;
class WebStream;

class DownloadHandlerAssetBundle : public DownloadHandler
{
public:
    // Not cached: the files go to memory.
    static DownloadHandlerAssetBundle* Create(const std::string& url, uint32_t crc);
    // Cached: the files go to the cache entry of the URL and version.
    static DownloadHandlerAssetBundle* CreateCached(const std::string& url, const Hash128& version,
                                                    uint32_t crc);

    int OnBeforeTransfer() override;
    size_t OnReceiveData(const uint8_t* bytes, size_t length) override;
    void OnReceiveContentLength(uint32_t) override {}
    void OnCompleteContent() override;
    void OnAbort() override;
    const uint8_t* GetData() override { return nullptr; }
    uint32_t GetContentLength() override;
    uint32_t GetDataSize() override;
    float GetProgress() override;

    // Main thread: the bundle, opened from the web stream (or, from the cache, made a bundle)
    // on the first call.
    AssetBundle* GetAssetBundle();
    bool IsCached() const { return m_Cached; }
    WebStream* GetWebStream() const { return m_WebStream; }

private:
    DownloadHandlerAssetBundle(const std::string& url, const Hash128& version, uint32_t crc, bool cached);
    ~DownloadHandlerAssetBundle() override;

    dynamic_array<uint8_t> m_Header;
    WebStream* m_WebStream = nullptr;
    uint32_t m_BytesFed = 0;
    Hash128 m_Version;
    uint32_t m_CRC;
    std::string m_URL;
    bool m_Cached;
    int32_t m_AssetBundle = 0; // instance ID
    // The load of the cached copy the job thread ran; the main thread finishes it.
    LoadCachedAssetBundleOperation* m_CachedLoad = nullptr;
};
