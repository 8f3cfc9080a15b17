/*
 * Feeds a web request's response into a web stream and hands out the bundle opened from it, or
 * takes the bundle from the cache when the wanted version is there. Before the transfer, a cached
 * handler tries the cached copy: success ends the request early, failure falls through to a normal
 * download. During the transfer, bytes are collected until the stream header parses, and from then
 * on go straight to the stream. GetAssetBundle turns the cached load or the stream into a bundle
 * on the main thread and remembers it by instance ID, not by pointer.
 */
#include "Runtime/AssetBundles/DownloadHandlerAssetBundle.h"

#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleLoading.h"
#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/AssetBundles/CachedAssetBundleLoading.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Web/CachingManager.h"
#include "Runtime/Web/WWWCached.h"
#include "Runtime/Web/WebRequest.h"
#include "Runtime/Web/WebStream.h"

#include <cstring>
#include <string>

DownloadHandlerAssetBundle* DownloadHandlerAssetBundle::Create(const std::string& url, uint32_t crc)
{
    return new (kMemWebRequest, false, 16, __FILE__, __LINE__)
        DownloadHandlerAssetBundle(url, Hash128(), crc, false);
}

DownloadHandlerAssetBundle* DownloadHandlerAssetBundle::CreateCached(const std::string& url,
                                                                     const Hash128& version, uint32_t crc)
{
    return new (kMemWebRequest, false, 16, __FILE__, __LINE__)
        DownloadHandlerAssetBundle(url, version, crc, true);
}

DownloadHandlerAssetBundle::DownloadHandlerAssetBundle(const std::string& url, const Hash128& version,
                                                       uint32_t crc, bool cached)
    : m_Header(kMemWebRequest), m_Version(version), m_CRC(crc), m_URL(url), m_Cached(cached)
{
}

DownloadHandlerAssetBundle::~DownloadHandlerAssetBundle()
{
    if (m_WebStream != nullptr)
        m_WebStream->Release();
    if (m_CachedLoad != nullptr)
        m_CachedLoad->Release();
}

int DownloadHandlerAssetBundle::OnBeforeTransfer()
{
    if (!m_Cached || !GetCachingManager().IsVersionCached(m_URL, m_Version))
        return kWebErrorOK;
    // The cached copy is read here, on the request's job thread, and becomes a bundle when the
    // script asks for it; the request then ends without any transfer.
    LoadCachedAssetBundleOperation* load = CreateCachedBundleLoad(m_URL, m_Version, m_CRC);
    load->Perform();
    const std::string error = load->GetErrorText();
    // A non-zero ID means the file was read, not that the bundle is usable yet. The handler keeps
    // the load's reference here, and GetAssetBundle or the destructor gives it back.
    if (load->GetBundleInstanceID() != 0)
    {
        m_CachedLoad = load;
        return kWebErrorNoTransferNeeded;
    }
    load->Release();
    const std::string message = "Error loading asset bundle from cache, will attempt to redownload: " + error;
    WarningString(message.c_str());
    return kWebErrorOK;
}

size_t DownloadHandlerAssetBundle::OnReceiveData(const uint8_t* bytes, size_t length)
{
    if (m_WebStream != nullptr)
    {
        m_WebStream->Feed(bytes, uint32_t(length), false);
        m_BytesFed += uint32_t(length);
    }
    else
    {
        // The header may arrive in pieces, so the collected bytes are parsed again from the start
        // each time: 5 bytes and then 20 give a parse over 25.
        const size_t old = m_Header.size();
        m_Header.resize_uninitialized(old + length);
        std::memcpy(m_Header.data() + old, bytes, length);
        WebStreamHeader header;
        int result = ParseWebStreamHeader(header, m_Header.data(), m_Header.data() + m_Header.size());
        // The signature is a zero-terminated text: bytes without a zero would otherwise be
        // collected as "more header" for ever. Nine bytes decide it.
        if (result == kWebStreamHeaderMoreData && m_Header.size() >= 9 &&
            std::memcmp(m_Header.data(), "ZelvaWeb", 9) != 0 &&
            std::memcmp(m_Header.data(), "ZelvaRaw", 9) != 0)
            result = kWebStreamHeaderInvalid;
        if (result == kWebStreamHeaderInvalid)
        {
            ErrorString("Unable to parse Zelva Web Stream, header is invalid or corrupt");
            return 0;
        }
        if (result == kWebStreamHeaderValid)
        {
            // Without the cache the stream gets no URL and a default version, which sends its
            // files to memory.
            m_WebStream = new (kMemWebRequest, false, 16, __FILE__, __LINE__)
                WebStream(m_Cached ? m_URL.c_str() : nullptr, m_Cached ? m_Version : Hash128(), m_CRC);
            m_WebStream->Retain();
            // The collected bytes go in whole, header included, together with whatever content
            // followed it in the same piece. The count starts from their size, and the buffer is
            // freed because nothing reads it again.
            m_WebStream->Feed(m_Header.data(), uint32_t(m_Header.size()), false);
            m_BytesFed = uint32_t(m_Header.size());
            m_Header.clear_dealloc();
        }
    }
    if (m_WebStream != nullptr && m_WebStream->HasError())
    {
        const std::string message = "Error while downloading Asset Bundle: " + m_WebStream->GetError();
        ErrorString(message.c_str());
        // Returning less than was received refuses the data, and the request ends with an error.
        return 0;
    }
    return length;
}

void DownloadHandlerAssetBundle::OnCompleteContent()
{
    // A response that ended before its web-stream header was whole holds no bundle.
    if (m_WebStream == nullptr && m_AssetBundle == 0 && m_CachedLoad == nullptr)
        ErrorString("Unable to parse Zelva Web Stream, header is invalid or corrupt");
    if (m_WebStream != nullptr && !m_WebStream->HasError())
    {
        // The empty last feed tells the stream that no more bytes will come. Waiting here means
        // decompression has ended before the script asks for the bundle.
        m_WebStream->Feed(nullptr, 0, true);
        m_WebStream->WaitForDecompression();
    }
}

void DownloadHandlerAssetBundle::OnAbort()
{
    // The bundle may have been destroyed since, so the ID is looked up again and a missing object
    // is skipped.
    if (m_AssetBundle != 0)
    {
        if (AssetBundle* bundle = dynamic_cast<AssetBundle*>(Object::IDToPointer(m_AssetBundle)))
            GetAssetBundleRegistry().UnregisterAssetBundle(bundle);
        m_AssetBundle = 0;
    }
    if (m_WebStream != nullptr)
    {
        m_WebStream->Release();
        m_WebStream = nullptr;
    }
}

uint32_t DownloadHandlerAssetBundle::GetContentLength()
{
    return m_WebStream != nullptr ? m_BytesFed : uint32_t(m_Header.capacity());
}

uint32_t DownloadHandlerAssetBundle::GetDataSize()
{
    return m_WebStream != nullptr ? m_BytesFed : uint32_t(m_Header.size());
}

float DownloadHandlerAssetBundle::GetProgress()
{
    return m_WebStream != nullptr ? m_WebStream->GetProgress() : 0.0f;
}

AssetBundle* DownloadHandlerAssetBundle::GetAssetBundle()
{
    // Runs once per cached load: whatever the outcome, the load is released and cleared, and later
    // calls go by the instance ID.
    if (m_CachedLoad != nullptr)
    {
        m_CachedLoad->IntegrateMainThread();
        m_AssetBundle = m_CachedLoad->GetBundleInstanceID();
        std::string error;
        if (m_AssetBundle == 0)
            ErrorString(m_CachedLoad->GetErrorText().c_str());
        else if (!CheckCachedAssetBundle(m_AssetBundle, m_URL, error))
        {
            // Refused as the same bundle downloaded is: logged and unloaded.
            ErrorString(error.c_str());
            UnloadCachedAssetBundle(m_AssetBundle);
            m_AssetBundle = 0;
        }
        m_CachedLoad->Release();
        m_CachedLoad = nullptr;
    }
    // If the remembered bundle has been unloaded, the look-up fails and the code goes on to open
    // the stream again, when there is one.
    if (m_AssetBundle != 0)
        if (AssetBundle* bundle = dynamic_cast<AssetBundle*>(Object::IDToPointer(m_AssetBundle)))
            return bundle;
    if (m_WebStream == nullptr)
        return nullptr;
    AssetBundle* bundle = LoadAssetBundleFromWebStream(m_WebStream, m_URL, true);
    m_AssetBundle = bundle != nullptr ? bundle->GetInstanceID() : 0;
    return bundle;
}
