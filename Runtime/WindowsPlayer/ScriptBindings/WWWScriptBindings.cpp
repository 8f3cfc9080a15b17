// Internal calls of ZelvaEngine.Hash128, WWW and Caching: the text form of 128-bit hashes, HTTP
// and file downloads with their state and results, downloads through the asset-bundle cache,
// and the cache's space, expiration and maintenance.

#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleLoading.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Foundation/Interfaces/IAudio.h"
#include "Runtime/Audio/MovieTexture.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Utilities/Hash128.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Textures/ImageFileLoading.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Web/CachingManager.h"
#include "Runtime/Web/WWW.h"
#include "Runtime/Web/WWWCached.h"
#include "Runtime/Web/WebStream.h"
#include "Runtime/Mono/ScriptApiCommon.h"
#include "Runtime/WindowsPlayer/ScriptBindings/PlayerScriptBindings.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The engine version scripts' web requests announce in their "X-Zelva-Version" header.
const char* const kScriptRequestEngineVersion = "5.2.3f1";
// IsCachedDownload logs this text when a script asks a cached download for anything but its asset
// bundle.
const char* const kCachedDataMessage = "WWWCached data can only be accessed using the assetBundle property!";

// Hash128
Hash128 Hash128_Parse(MonoString* text)
{
    // The managed string is converted to UTF-8 first, because the parser works on native text.
    return StringToHash128(ICallString{text}.AsUTF8());
}
MonoString* Hash128_Internal_Hash128ToString(uint32_t d0, uint32_t d1, uint32_t d2, uint32_t d3)
{
    // The hash arrives as four separate 32-bit words, 128 bits in all, and their order must be
    // kept, since swapping two words would give the text of a different hash.
    return scripting_string_new(Hash128ToString(d0, d1, d2, d3));
}

// WWW: the managed object holds one reference to its native download in "m_Ptr".
WWW& DownloadOf(MonoObject* self)
{
    // A null object and an object whose native pointer was cleared by WWW_DestroyWWW end up the
    // same way, as a null download.
    WWW* download = self != nullptr ? static_cast<WWW*>(GetNativePointerOfManaged(self)) : nullptr;
    // The raise must not return, because the next statement dereferences the pointer. Callers can
    // therefore use the reference without a test of their own.
    if (download == nullptr)
        Scripting::RaiseNullException("WWW class has already been disposed.");
    return *download;
}
// True means the request is refused and the error has already been logged, so the caller should
// just return its empty result. It logs instead of raising, so the script carries on. Calls that
// return state, such as the error, the url or the progress, do not use this test and work on
// cached downloads too.
bool IsCachedDownload(WWW& download)
{
    if (download.GetType() != kWWWTypeCached)
        return false;
    ErrorString(kCachedDataMessage);
    return true;
}
// Raises unless the policy is 1, the one value that grants access. This is for data handed
// straight to scripts; textures go through ApplyDownloadSecurity instead, which still returns the
// image but locks its pixels.
void CheckSecurity(WWW& download)
{
    if (download.GetSecurityPolicy() != 1)
        Scripting::RaiseSecurityException("No valid crossdomain policy available to allow access");
}
// A texture decoded from a download that may not be read keeps its pixels from scripts.
void ApplyDownloadSecurity(WWW& download, Texture2D& texture)
{
    if (download.GetSecurityPolicy() != 1)
        texture.SetSecurityPolicyAllowAccess(false);
}
// Gives up the managed object's reference to its download. A second call finds a null pointer and
// does nothing, so disposing twice does not release twice.
void WWW_DestroyWWW(MonoObject* self, ManagedBool cancel)
{
    WWW* download = self != nullptr ? static_cast<WWW*>(GetNativePointerOfManaged(self)) : nullptr;
    if (download == nullptr)
        return;
    // The pointer is cleared before the release, so the managed object never refers to a download
    // it no longer holds a reference to. Later calls through DownloadOf then raise the disposed
    // exception.
    SetNativePointerOfManaged(self, nullptr);
    // Cancelling has to come before the release, which may drop the last reference and end the
    // download's life.
    if (cancel != 0)
        download->Cancel();
    download->Release();
}
void WWW_InitWWW(MonoObject* self, MonoString* url, MonoArray* postData, MonoArray* headers)
{
    // Name and value pairs; a last name without a value is ignored, a later pair replaces.
    WWWHeaders map;
    // The array is flat, with names at even positions and values at odd ones.
    const uint32_t count = scripting_array_length_safe(headers);
    // The test is written as i + 1 < count because count is unsigned: with an empty array, count -
    // 1 would wrap round to a huge number. With five elements the loop handles the pairs at 0 and
    // 2 and leaves out the lone name at 4.
    for (uint32_t i = 0; i + 1 < count; i += 2)
    {
        // The name is copied into a native string, so it no longer depends on the managed string
        // when it is used as the map key.
        const std::string name =
            ICallString{reinterpret_cast<MonoString*>(scripting_array_get_object(headers, i))}.AsUTF8();
        map[name] =
            ICallString{reinterpret_cast<MonoString*>(scripting_array_get_object(headers, i + 1))}.AsUTF8();
    }
    const uint32_t postLength = scripting_array_length_safe(postData);
    // The pointer leads straight into the managed array's bytes and no copy is made here. An empty
    // array gives a null pointer, since it has no first element to point to.
    const char* post = postData != nullptr && postLength > 0
                           ? static_cast<const char*>(scripting_array_element_ptr(postData, 0, 1))
                           : nullptr;
    // The length tells a missing body from an empty one, as both have a null pointer: no array
    // gives -1, an empty array gives 0, and an array of three bytes gives 3 with a pointer to
    // them. The version string is the one WWW_GetURL also passes.
    WWW* download =
        WWW::Create(ICallString{url}.AsUTF8().c_str(), post, postData != nullptr ? int(postLength) : -1, map,
                    false, Hash128(), 0, kScriptRequestEngineVersion);
    // From here on the managed object owns the reference that Create returned, and WWW_DestroyWWW
    // is the call that gives it back.
    SetNativePointerOfManaged(self, download);
}
ManagedBool WWW_enforceWebSecurityRestrictions()
{
    // The answer is constant; the policy checks in this code do not consult it and apply
    // regardless.
    return 0;
}
MonoString* WWW_get_responseHeadersString(MonoObject* self)
{
    return scripting_string_new(DownloadOf(self).GetResponseHeaders());
}
MonoArray* WWW_get_bytes(MonoObject* self)
{
    // The three checks run in a fixed order: a disposed object raises, a cached download logs and
    // gives null, and a policy other than 1 raises. Only then is any data looked at.
    WWW& download = DownloadOf(self);
    if (IsCachedDownload(download))
        return nullptr;
    CheckSecurity(download);
    MonoClass* byteClass = GetScriptApiCommonClass(&CommonScriptingClasses::byte);
    // A download that has failed skips the wait and goes on to whatever data it has. One without
    // an error that is not ready yields an empty array, not null, so scripts can read its length
    // without a null test.
    if (download.GetError() == nullptr && !download.HasDownloadedOrMayBlock())
        return scripting_array_new(byteClass, 1, 0);
    const uint8_t* data = download.GetData();
    // The size is asked for only when there is data, so a null buffer also becomes an empty array.
    const size_t size = data != nullptr ? download.GetSize() : 0;
    MonoArray* array = scripting_array_new(byteClass, 1, static_cast<uint32_t>(size));
    // The copy is skipped when the array could not be created or when there is nothing to copy, as
    // an empty array has no element to take the address of.
    if (array != nullptr && size > 0)
        std::memcpy(scripting_array_element_ptr(array, 0, 1), data, size);
    return array;
}
int32_t WWW_get_size(MonoObject* self)
{
    WWW& download = DownloadOf(self);
    // The size counts only once the download is available and is 0 before that;
    // WWW_get_bytesDownloaded gives the running figure.
    return download.HasDownloadedOrMayBlock() ? static_cast<int32_t>(download.GetSize()) : 0;
}
MonoString* WWW_get_error(MonoObject* self)
{
    const char* error = DownloadOf(self).GetError();
    // No error is reported as a null string and not as an empty one, so scripts can test the
    // property against null.
    return error != nullptr ? scripting_string_new(error) : nullptr;
}
MonoObject* WWW_GetTexture(MonoObject* self, ManagedBool markNonReadable)
{
    WWW& download = DownloadOf(self);
    if (IsCachedDownload(download))
        return nullptr;
    // A new texture is made on each call, so reading the property twice gives two separate
    // textures.
    Texture2D* texture = static_cast<Texture2D*>(
        Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    // Reset and AwakeFromLoad bring the new object into a usable state, and both must run before
    // the image is loaded into it.
    texture->Reset();
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // Without data the texture keeps the 8x8 error image.
    const bool ready = download.HasDownloadedOrMayBlock();
    // When the download is not ready, the data stays null and the size passed on is 0, so neither
    // GetData nor GetSize is called on an unfinished download.
    const uint8_t* data = ready ? download.GetData() : nullptr;
    LoadImageIntoTexture2DAndUpload(*texture, data, data != nullptr ? download.GetSize() : 0, 0,
                                    markNonReadable != 0);
    // A policy other than 1 does not stop the texture from being returned, unlike WWW_get_bytes,
    // which raises. Scripts can show the image but are denied its pixels.
    ApplyDownloadSecurity(download, *texture);
    return Scripting::ScriptingWrapperFor(texture);
}
void WWW_LoadImageIntoTexture(MonoObject* self, MonoObject* textureWrapper)
{
    // The target texture is resolved before the download, so a problem with the texture argument
    // shows up first.
    Texture2D& texture = ScriptingSelf<Texture2D>(textureWrapper);
    WWW& download = DownloadOf(self);
    // The cached test comes first and, when it refuses, the readiness call is never made. In
    // either case the texture keeps its present contents, whereas WWW_GetTexture would load the
    // error image into its new texture.
    if (IsCachedDownload(download) || !download.HasDownloadedOrMayBlock())
        return;
    const int format = static_cast<int>(texture.GetTextureFormat());
    // The texture's present format decides whether the new image is compressed: formats from
    // kTexFormatDXT1 to 12, both included, pass 2 and all others pass 0. The format must therefore
    // be read before the load, which may replace it.
    const int compress = format >= kTexFormatDXT1 && format <= 12 ? 2 : 0;
    // Passing the negated readable flag keeps the texture as it was: a readable one stays
    // readable, and an unreadable one is marked non-readable again.
    LoadImageIntoTexture2DAndUpload(texture, download.GetData(), download.GetSize(), compress,
                                    !texture.GetIsReadable());
    ApplyDownloadSecurity(download, texture);
}
// Clips and movies made from a download by the audio module; null while the player has none.
// The first flag (3D) is not read: the clip's 3D setting belongs to the source playing it.
MonoObject* WWW_GetAudioClipInternal(MonoObject* self, ManagedBool, ManagedBool stream,
                                     ManagedBool compressed, int32_t audioType)
{
    // The audio module is looked up before the download, so without one the result is null even
    // for a disposed object, and nothing is raised or logged.
    IAudio* audio = GetIAudio();
    if (audio == nullptr)
        return nullptr;
    WWW& download = DownloadOf(self);
    if (IsCachedDownload(download))
        return nullptr;
    // There is no readiness test here, so a clip can be requested while the download is still
    // running. The audio module receives the download itself, not a copy of its data.
    AudioClip* clip = audio->CreateAudioClipFromStream(&download, stream != 0, compressed != 0,
                                                       static_cast<AudioKit::SoundType>(audioType));
    return clip != nullptr ? Scripting::ScriptingWrapperFor(clip) : nullptr;
}
MonoObject* WWW_get_movie(MonoObject* self)
{
    // The order is the reverse of WWW_GetAudioClipInternal: a disposed object raises and a cached
    // one logs even when there is no audio module.
    WWW& download = DownloadOf(self);
    if (IsCachedDownload(download))
        return nullptr;
    IAudio* audio = GetIAudio();
    if (audio == nullptr)
        return nullptr;
    MovieTexture* movie = audio->CreateMovieTextureFromStream(&download);
    return movie != nullptr ? Scripting::ScriptingWrapperFor(movie) : nullptr;
}
ManagedBool WWW_get_isDone(MonoObject* self)
{
    return DownloadOf(self).IsDone() ? 1 : 0;
}
MonoString* WWW_GetURL(MonoString* url)
{
    // This is a one-off request with no managed object behind it, so this function holds the
    // reference and must release it on every way out. The null pointer with length -1 means no
    // body, as in WWW_InitWWW.
    WWW* download = WWW::Create(ICallString{url}.AsUTF8().c_str(), nullptr, -1, WWWHeaders(), false,
                                Hash128(), 0, kScriptRequestEngineVersion);
    std::string text;
    if (download->GetSecurityPolicy() != 1)
    {
        // The release has to come before the raise, which leaves the function for good. That is
        // why the policy test is written out here and CheckSecurity is not used.
        download->Release();
        Scripting::RaiseSecurityException("No valid crossdomain policy available to allow access");
    }
    // If the download fails or has no data, the text stays empty and the script receives an empty
    // string, not null.
    if (download->HasDownloadedOrMayBlock())
        if (const uint8_t* data = download->GetData())
            text.assign(reinterpret_cast<const char*>(data), download->GetSize());
    // By now the text holds its own copy of the bytes, so it stays valid after the download is
    // released.
    download->Release();
    return scripting_string_new(text);
}
float WWW_get_progress(MonoObject* self)
{
    return DownloadOf(self).GetProgress();
}
float WWW_get_uploadProgress(MonoObject* self)
{
    return DownloadOf(self).GetUploadProgress();
}
int32_t WWW_get_bytesDownloaded(MonoObject* self)
{
    // This figure is read without any readiness test, so it can be polled while the download is
    // still running.
    return static_cast<int32_t>(DownloadOf(self).GetPartialSize());
}
MonoString* WWW_get_url(MonoObject* self)
{
    return scripting_string_new(DownloadOf(self).GetUrl());
}
MonoObject* WWW_get_assetBundle(MonoObject* self)
{
    // IsCachedDownload is left out on purpose of this property's role: the asset bundle is the one
    // result its message tells scripts to use for cached downloads.
    WWW& download = DownloadOf(self);
    if (!download.HasDownloadedOrMayBlock())
        return nullptr;
    // Content that yields no bundle gives null, the same answer as a download that is not ready.
    AssetBundle* bundle = GetAssetBundleFromWWW(&download);
    return bundle != nullptr ? Scripting::ScriptingWrapperFor(bundle) : nullptr;
}
int32_t WWW_get_threadPriority(MonoObject* self)
{
    return static_cast<int32_t>(DownloadOf(self).GetThreadPriority());
}
void WWW_set_threadPriority(MonoObject* self, int32_t priority)
{
    // The priority crosses as a plain number in both directions, so the managed enumeration and
    // ThreadPriority must keep the same values.
    DownloadOf(self).SetThreadPriority(static_cast<ThreadPriority>(priority));
}
// A download through the asset-bundle cache: served from the cache when it holds the version,
// else downloaded (into the cache while it is enabled).
void WWW_INTERNAL_CALL_WWW(MonoObject* self, MonoString* url, const Hash128* version, uint32_t crc)
{
    // The cached download goes into the same pointer slot that WWW_InitWWW uses, so the other WWW
    // calls and WWW_DestroyWWW work on it unchanged. The hash comes by address because the managed
    // side passes the structure by reference.
    SetNativePointerOfManaged(self, new WWWCached(ICallString{url}.AsUTF8().c_str(), *version, crc));
}

// Caching
ManagedBool Caching_CleanCache()
{
    // Only the current cache is cleaned; WWW_NAME entries and running downloads are not touched
    // here.
    return GetCachingManager().GetCurrentCache().Clean() ? 1 : 0;
}
ManagedBool Caching_CleanNamedCache(MonoString* name)
{
    return GetCachingManager().CleanNamedCache(ICallString{name}.AsUTF8()) ? 1 : 0;
}
ManagedBool Caching_DeleteFromCache(MonoString*)
{
    return 0;
}
int32_t Caching_GetVersionFromCache(MonoString*)
{
    return -1;
}
ManagedBool Caching_IsVersionCached(MonoString* url, const Hash128* version)
{
    // An entry is identified by url and version hash together, so the same url with another hash
    // is a separate question.
    return GetCachingManager().IsVersionCached(ICallString{url}.AsUTF8(), *version) ? 1 : 0;
}
ManagedBool Caching_MarkAsUsed(MonoString* url, const Hash128* version)
{
    return GetCachingManager().MarkAsUsed(ICallString{url}.AsUTF8(), *version) ? 1 : 0;
}
// The managed CacheIndex.
struct ManagedCacheIndex
{
    // The fields are written straight into managed array memory, so their order and sizes must
    // match the managed structure. This one is a reference the garbage collector tracks, so it
    // must not be set by plain assignment.
    MonoString* name;
    int32_t bytesUsed;
    int32_t expires;
};
// Only the current cache is listed: the caching manager keeps no other named caches.
MonoArray* Caching_get_index()
{
    const Cache& cache = GetCachingManager().GetCurrentCache();
    MonoClass* indexClass = GetBuiltinMonoClass("CacheIndex", "ZelvaEngine", true);
    // The element size passed here must agree with the one used to find the element below. A
    // missing class and a failed allocation both end in null.
    MonoArray* array =
        indexClass != nullptr ? scripting_array_new(indexClass, sizeof(ManagedCacheIndex), 1) : nullptr;
    if (array == nullptr)
        return nullptr;
    ManagedCacheIndex* element =
        static_cast<ManagedCacheIndex*>(scripting_array_element_ptr(array, 0, sizeof(ManagedCacheIndex)));
    // The name is stored through the collector's write barrier, because the array may already be
    // in an older generation. With a plain store the collector could miss the reference and free
    // the string while the array still points to it.
    gMonoFunctions.mono_gc_wbarrier_generic_store(
        &element->name, reinterpret_cast<MonoObject*>(scripting_string_new(cache.GetName())));
    // The used space keeps only its low 32 bits to fit the managed field; values up to 2147483647
    // come through unchanged. The 64-bit figure is available from Caching_get_spaceOccupied.
    element->bytesUsed = static_cast<int32_t>(static_cast<uint32_t>(cache.GetSpaceUsed()));
    element->expires = static_cast<int32_t>(static_cast<uint32_t>(cache.GetExpiration()));
    return array;
}
int64_t Caching_get_spaceFree()
{
    return static_cast<int64_t>(GetCachingManager().GetSpaceFree());
}
int64_t Caching_get_maximumAvailableDiskSpace()
{
    return static_cast<int64_t>(GetCachingManager().GetMaximumSpace());
}
void Caching_set_maximumAvailableDiskSpace(int64_t bytes)
{
    // The limit is set on the current cache, while the matching getter asks the caching manager
    // for it.
    GetCachingManager().GetCurrentCache().SetMaximumSpace(static_cast<uint64_t>(bytes));
}
int64_t Caching_get_spaceOccupied()
{
    return static_cast<int64_t>(GetCachingManager().GetSpaceUsed());
}
int32_t Caching_get_expirationDelay()
{
    return GetCachingManager().GetExpirationDelay();
}
void Caching_set_expirationDelay(int32_t seconds)
{
    // As with the disk space limit, the value is written to the current cache but read back
    // through the manager.
    GetCachingManager().GetCurrentCache().SetExpirationDelay(seconds);
}
ManagedBool Caching_get_enabled()
{
    return GetCachingManager().GetEnabled() ? 1 : 0;
}
void Caching_set_enabled(ManagedBool enabled)
{
    // Any nonzero value from the managed side counts as true.
    GetCachingManager().SetEnabled(enabled != 0);
}
ManagedBool Caching_get_ready()
{
    return GetCachingManager().IsReady() ? 1 : 0;
}

// The three prefix macros rely on adjacent string literals being joined, so CACHING("get_ready")
// becomes "ZelvaEngine.Caching::get_ready". Their argument must be a literal, not a variable.
#define HASH128(name) "ZelvaEngine.Hash128::" name
#define WWW_NAME(name) "ZelvaEngine.WWW::" name
#define CACHING(name) "ZelvaEngine.Caching::" name
// Some managed names share a function: get_spaceAvailable answers like get_spaceFree, and
// get_spaceUsed like get_spaceOccupied, so a change to one affects both names. The entries with
// INTERNAL_CALL_ in their names are the ones whose functions take the hash by pointer.
#define WWW_BINDINGS(X)                                                                                      \
    X(HASH128("Parse"), Hash128_Parse)                                                                       \
    X(HASH128("Internal_Hash128ToString"), Hash128_Internal_Hash128ToString)                                 \
    X(WWW_NAME("DestroyWWW"), WWW_DestroyWWW)                                                                \
    X(WWW_NAME("InitWWW"), WWW_InitWWW)                                                                      \
    X(WWW_NAME("enforceWebSecurityRestrictions"), WWW_enforceWebSecurityRestrictions)                        \
    X(WWW_NAME("get_responseHeadersString"), WWW_get_responseHeadersString)                                  \
    X(WWW_NAME("get_bytes"), WWW_get_bytes)                                                                  \
    X(WWW_NAME("get_size"), WWW_get_size)                                                                    \
    X(WWW_NAME("get_error"), WWW_get_error)                                                                  \
    X(WWW_NAME("GetTexture"), WWW_GetTexture)                                                                \
    X(WWW_NAME("GetAudioClipInternal"), WWW_GetAudioClipInternal)                                            \
    X(WWW_NAME("get_movie"), WWW_get_movie)                                                                  \
    X(WWW_NAME("LoadImageIntoTexture"), WWW_LoadImageIntoTexture)                                            \
    X(WWW_NAME("get_isDone"), WWW_get_isDone)                                                                \
    X(WWW_NAME("GetURL"), WWW_GetURL)                                                                        \
    X(WWW_NAME("get_progress"), WWW_get_progress)                                                            \
    X(WWW_NAME("get_uploadProgress"), WWW_get_uploadProgress)                                                \
    X(WWW_NAME("get_bytesDownloaded"), WWW_get_bytesDownloaded)                                              \
    X(WWW_NAME("get_url"), WWW_get_url)                                                                      \
    X(WWW_NAME("get_assetBundle"), WWW_get_assetBundle)                                                      \
    X(WWW_NAME("get_threadPriority"), WWW_get_threadPriority)                                                \
    X(WWW_NAME("set_threadPriority"), WWW_set_threadPriority)                                                \
    X(WWW_NAME("INTERNAL_CALL_WWW"), WWW_INTERNAL_CALL_WWW)                                                  \
    X(CACHING("CleanCache"), Caching_CleanCache)                                                             \
    X(CACHING("CleanNamedCache"), Caching_CleanNamedCache)                                                   \
    X(CACHING("DeleteFromCache"), Caching_DeleteFromCache)                                                   \
    X(CACHING("GetVersionFromCache"), Caching_GetVersionFromCache)                                           \
    X(CACHING("INTERNAL_CALL_IsVersionCached"), Caching_IsVersionCached)                                     \
    X(CACHING("INTERNAL_CALL_MarkAsUsed"), Caching_MarkAsUsed)                                               \
    X(CACHING("get_index"), Caching_get_index)                                                               \
    X(CACHING("get_spaceFree"), Caching_get_spaceFree)                                                       \
    X(CACHING("get_maximumAvailableDiskSpace"), Caching_get_maximumAvailableDiskSpace)                       \
    X(CACHING("set_maximumAvailableDiskSpace"), Caching_set_maximumAvailableDiskSpace)                       \
    X(CACHING("get_spaceOccupied"), Caching_get_spaceOccupied)                                               \
    X(CACHING("get_spaceAvailable"), Caching_get_spaceFree)                                                  \
    X(CACHING("get_spaceUsed"), Caching_get_spaceOccupied)                                                   \
    X(CACHING("get_expirationDelay"), Caching_get_expirationDelay)                                           \
    X(CACHING("set_expirationDelay"), Caching_set_expirationDelay)                                           \
    X(CACHING("get_enabled"), Caching_get_enabled)                                                           \
    X(CACHING("set_enabled"), Caching_set_enabled)                                                           \
    X(CACHING("get_ready"), Caching_get_ready)

// The prefix macros must still be defined at this point, because the list is expanded here and not
// where it is written.
ZELVA_DEFINE_BINDING_TABLE(kWWWBindings, WWW_BINDINGS)
} // namespace

// Placed after the unnamed namespace closes, the getter gives the adder below an address through
// which to reach the table.
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetWWWBindingTable, kWWWBindings)

// This file's parts of the core tables.
ZELVA_DEFINE_BINDING_TABLE_ADDER(AddWWWBindingTables, {kCoreTableWWW, kWWWPlaceWWW, &GetWWWBindingTable})
