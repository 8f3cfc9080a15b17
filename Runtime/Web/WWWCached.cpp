/*
 * Serves a bundle request as a small state machine that Update advances one step per call. Perform
 * opens the cached files on the loading thread, IntegrateMainThread finishes the bundle on the
 * main thread, and Update then reads the operation's instance ID: non-zero is a bundle to check
 * and hand out, zero is a miss or an error. After an Update the request holds at most one of the
 * load operation and the inner download, with one reference on it, and that one is what it waits
 * for. The bundle work itself goes through process-wide function pointers; with no opener
 * installed, a cached load fails and the request downloads instead.
 */
#include "Runtime/Web/WWWCached.h"

#include "Runtime/Foundation/Files/PathNameUtility.h"
#include "Runtime/FoundationHash/CRC32.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/Serialization/Files/FileSystem.h"
#include "Runtime/Web/CacheNames.h"
#include "Runtime/Web/CachingManager.h"
#include "Runtime/Web/WebStream.h"

#include <ctime>
#include <vector>

namespace
{
// Both hook pointers start out null, which makes a new request skip the cache lookup and download
// at once.
CachedBundleHooks s_Hooks;
CachedBundleOpener s_Opener = nullptr;
CachedBundleFinisher s_Finisher = nullptr;
CachedBundleChecker s_Checker = nullptr;
CachedBundleUnloader s_Unloader = nullptr;

// The CRC-32 of the files in order, each read in 64 KiB pieces up to its length; a file that
// cannot be opened adds nothing.
uint32_t CrcOfEntryFiles(const std::string& folder, const std::vector<std::string>& names)
{
    const size_t kPiece = 65536;
    uint8_t* buffer = static_cast<uint8_t*>(
        malloc_internal(kPiece, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__));
    // The running value is seeded once and carried from file to file, so the result depends on the
    // joined bytes and the order of the names, not on where one file ends: "ab" then "c" gives the
    // same value as a single "abc".
    uint32_t crc = 0xFFFFFFFFu;
    for (const std::string& name : names)
    {
        const std::string path = JoinPath(folder, name);
        const uint64_t length = GetFileLength(path.c_str());
        File file;
        if (buffer == nullptr || !file.Open(path.c_str(), kFileRead))
            continue;
        uint64_t done = 0;
        while (done < length)
        {
            // The last piece is cut to what remains: a length of 150000 is read as 65536, 65536
            // and 18928 bytes.
            const uint64_t got = file.Read(buffer, std::min<uint64_t>(kPiece, length - done));
            // A read of nothing ends a file that turns out shorter than its measured length;
            // without this the loop would never finish.
            if (got == 0)
                break;
            crc = CRC32Accumulate(crc, buffer, size_t(got));
            done += got;
        }
        file.Close();
    }
    free_alloc_internal(buffer, kMemTempAlloc);
    return CRC32Finish(crc);
}

const char* const kDataAccessError = "WWWCached data can only be accessed using the assetBundle property!";
} // namespace

void SetCachedBundleHooks(const CachedBundleHooks& hooks)
{
    s_Hooks = hooks;
}

const CachedBundleHooks& GetCachedBundleHooks()
{
    return s_Hooks;
}

// ---------------------------------------------------------------------------------------

LoadCachedAssetBundleOperation::LoadCachedAssetBundleOperation(const std::string& url, const Hash128& version,
                                                               uint32_t expectedCRC)
    : m_URL(url), m_Version(version), m_ExpectedCRC(expectedCRC)
{
}

LoadCachedAssetBundleOperation* CreateCachedBundleLoad(const std::string& url, const Hash128& version,
                                                       uint32_t expectedCRC)
{
    return new LoadCachedAssetBundleOperation(url, version, expectedCRC);
}

void SetCachedBundleOpener(CachedBundleOpener opener, CachedBundleFinisher finisher,
                           CachedBundleChecker checker, CachedBundleUnloader unloader)
{
    s_Opener = opener;
    s_Finisher = finisher;
    s_Checker = checker;
    s_Unloader = unloader;
}

std::string LoadCachedAssetBundleOperation::FindCacheFolder()
{
    // The root is tested before the current cache is asked for; Perform turns the empty result
    // into its "Cannot find cache folder" error.
    if (GetCacheRoot().empty())
        return std::string();
    return GetCachingManager().GetCurrentCache().GetSubfolder(CacheFolderName(m_URL, m_Version), false);
}

void LoadCachedAssetBundleOperation::Perform()
{
    const std::string folder = FindCacheFolder();
    std::vector<std::string> names;
    // The tests build on each other: the folder must be known before its info file is read, and
    // the names must pass their check before any of them is joined to the folder path below.
    if (folder.empty())
        m_Error = "Cannot find cache folder for " + m_URL;
    else if (!ReadCacheInfoFile(folder, nullptr, &names) || names.empty() ||
             !CheckCachedFileNames(folder, names))
        m_Error = "Could not read __info file.";
    else
    {
        // One timestamp goes to both the entry's info file and the cache's index, so the two agree
        // on when the entry was last used. This happens before the CRC test, so a damaged entry is
        // marked too before it is deleted.
        const int64_t now = int64_t(std::time(nullptr));
        WriteEntryInfoFile(folder, names, now);
        if (!GetCacheRoot().empty())
            GetCachingManager().GetCurrentCache().UpdateEntryTime(folder, uint64_t(now));
        // An expected CRC of 0 means that no check was asked for, and the files are then not read
        // for it.
        const uint32_t crc = m_ExpectedCRC != 0 ? CrcOfEntryFiles(folder, names) : 0;
        if (m_ExpectedCRC != 0 && crc != m_ExpectedCRC)
        {
            // The copy is damaged: the next request downloads it again.
            DeleteFileOrDirectory(folder.c_str());
            m_Error = Format("CRC Mismatch. Provided %x, calculated %x from downloaded data. Will not load "
                             "cached AssetBundle",
                             m_ExpectedCRC, crc);
        }
        else if (s_Opener == nullptr)
            m_Error = "Cannot load cached AssetBundle.";
        else
        {
            // The opener reports through the members passed by reference. An ID of 0 means
            // failure, and IntegrateMainThread then never looks at the folder and names stored
            // next.
            m_BundleInstanceID = s_Opener(folder, names, m_Version, m_Error, m_SameFileLoaded);
            m_Folder = folder;
            m_Names = names;
        }
    }
    SetProgress(1.0f);
}

void LoadCachedAssetBundleOperation::IntegrateMainThread()
{
    // Perform found no bundle; its error text is left as it is.
    if (m_BundleInstanceID == 0)
        return;
    if (s_Finisher != nullptr)
    {
        // Clearing the ID makes Update treat a bundle that could not be registered like one that
        // was not found.
        if (!s_Finisher(m_BundleInstanceID, m_Folder, m_Names, m_Version, m_Error))
            m_BundleInstanceID = 0;
        return;
    }
    Object* object = Object::IDToPointer(m_BundleInstanceID);
    if (object == nullptr || !object->IsDerivedFrom(142))
        m_Error = "Cannot load cached AssetBundle. Unable to integrate AssetBundle object.";
}

// ---------------------------------------------------------------------------------------

WWWCached::WWWCached(const char* url, const Hash128& version, uint32_t expectedCRC)
    : WWW(false, version, expectedCRC), m_Url(url != nullptr ? url : "")
{
    // The hook's operation comes with a reference that this request owns until Update,
    // UnloadFoundBundle or the destructor releases it. A null result counts as having no cache.
    if (s_Hooks.loadCachedBundle != nullptr)
        m_LoadOperation = s_Hooks.loadCachedBundle(m_Url, version, expectedCRC);
    if (m_LoadOperation == nullptr)
        StartDownload(false);
}

WWWCached::~WWWCached()
{
    // Only references are dropped here. Unloading a bundle nobody took is done by Cancel, which
    // has to run while the operation is still held.
    if (m_LoadOperation != nullptr)
        m_LoadOperation->Release();
    if (m_Inner != nullptr)
        m_Inner->Release();
}

const uint8_t* WWWCached::GetData()
{
    ErrorString(kDataAccessError);
    return nullptr;
}

const uint8_t* WWWCached::GetPartialData()
{
    ErrorString(kDataAccessError);
    return nullptr;
}

size_t WWWCached::GetSize()
{
    ErrorString(kDataAccessError);
    return 0;
}

size_t WWWCached::GetPartialSize()
{
    ErrorString(kDataAccessError);
    return 0;
}

bool WWWCached::LoadFinishedWithBundle() const
{
    // IsDone is tested before the ID, because Perform writes the ID on another thread while the
    // load runs.
    return m_LoadOperation != nullptr && m_LoadOperation->IsDone() &&
           m_LoadOperation->GetBundleInstanceID() != 0;
}

double WWWCached::GetETA()
{
    if (m_FromCache || LoadFinishedWithBundle())
        return 0.0;
    return m_Inner != nullptr ? m_Inner->GetETA() : 0.0;
}

float WWWCached::GetProgress()
{
    // The flag is set as soon as the inner download has filled the cache, so progress stays at 1
    // while the fresh copy is being loaded. During the first cache lookup there is neither flag
    // nor inner download, and the result is 0.
    if (m_FromCache || LoadFinishedWithBundle())
        return 1.0f;
    return m_Inner != nullptr ? m_Inner->GetProgress() : 0.0f;
}

float WWWCached::GetUploadProgress()
{
    if (m_FromCache || LoadFinishedWithBundle())
        return 0.0f;
    return m_Inner != nullptr ? m_Inner->GetUploadProgress() : 0.0f;
}

const char* WWWCached::GetError()
{
    // The request's own text comes first, since the inner download is already released when it is
    // set from there. The pointer returned points into one of the two objects and lasts no longer
    // than that text.
    if (!m_Error.empty())
        return m_Error.c_str();
    return m_Inner != nullptr ? m_Inner->GetError() : nullptr;
}

bool WWWCached::HasDownloadedOrMayBlock()
{
    if (const char* error = GetError())
    {
        LogErrorOnDataAccess(error);
        return false;
    }
    // With no inner download the answer is true even while the cached load is still running.
    return m_Inner != nullptr ? m_Inner->HasDownloadedOrMayBlock() : true;
}

void WWWCached::SetThreadPriority(ThreadPriority priority)
{
    WWW::SetThreadPriority(priority);
    if (m_Inner != nullptr)
        m_Inner->SetThreadPriority(priority);
}

void WWWCached::StartDownload(bool cache)
{
    // On a restart the previous download is let go first, so its error no longer shows through
    // GetError.
    if (m_Inner != nullptr)
        m_Inner->Release();
    printf_console("starting www download: %s\n", m_Url.c_str());
    m_Inner = WWW::Create(m_Url.c_str(), nullptr, 0, WWWHeaders(), cache, m_CacheVersion, m_ExpectedCRC);
    // A new inner download knows nothing of the priority set on this request, so it is handed over
    // at each start.
    m_Inner->SetThreadPriority(m_ThreadPriority);
}

bool WWWCached::Update()
{
    // Done covers failure and cancelling as well as success. Branches below that set the flag but
    // return false are reported as finished by the next call.
    if (m_Done)
        return true;
    if (m_Inner != nullptr)
    {
        if (!m_Inner->IsDone())
            return false;
        const char* error = m_Inner->GetError();
        if (m_Inner->IsCached() && error != nullptr && m_Inner->GetWebStream() != nullptr &&
            m_Inner->GetWebStream()->HasError())
        {
            // The stream of a download written into the cache failed on its own: the bundle is
            // downloaded once more without the cache (that download's errors end the request).
            StartDownload(false);
            return false;
        }
        if (m_Inner->IsCached() && error == nullptr)
        {
            printf_console("loading from cache: %s\n", m_Url.c_str());
            m_FromCache = true;
            if (s_Hooks.loadCachedBundle != nullptr)
                m_LoadOperation = s_Hooks.loadCachedBundle(m_Url, m_CacheVersion, m_ExpectedCRC);
            // The inner download must be gone before the next call: while it is set, every path of
            // this block returns and the load operation would never be looked at.
            m_Inner->Release();
            m_Inner = nullptr;
            if (m_LoadOperation == nullptr)
            {
                // The cache went away while downloading into it: nothing can load the copy.
                m_Error = "Cannot find cache folder for " + m_Url;
                m_Done = true;
            }
            return false;
        }
        // The inner download is kept and the done flag stays unset, so later calls come through
        // here again and give the same answer.
        if (error == nullptr)
            return true; // the bundle comes from the inner download's web stream
        // The text is copied before the release, which may destroy the download that owns it.
        m_Error = error;
        m_Done = true;
        m_Inner->Release();
        m_Inner = nullptr;
        return false;
    }
    if (m_LoadOperation != nullptr && m_LoadOperation->IsDone())
    {
        if (m_LoadOperation->GetBundleInstanceID() != 0)
        {
            // A cached bundle passes the check a downloaded one does; one refused is unloaded
            // at once, as a refused download is, so its files do not block a later request.
            if (s_Checker != nullptr && !s_Checker(m_LoadOperation->GetBundleInstanceID(), m_Url, m_Error))
            {
                UnloadFoundBundle();
                m_Done = true;
                return false;
            }
            m_Done = true;
            return true;
        }
        // Only this failure ends the request with the load's own text. Others, such as a CRC
        // mismatch, are dropped as a miss and answered with a download.
        if (m_LoadOperation->IsSameFileLoaded())
        {
            m_Error = m_LoadOperation->GetErrorText();
            m_Done = true;
        }
        else if (!m_FromCache)
        {
            StartDownload(s_Hooks.isCacheReady != nullptr && s_Hooks.isCacheReady());
        }
        else
        {
            // The copy just downloaded into the cache could not be loaded. Writing it there again
            // could repeat download and load without end, so this attempt leaves the cache out.
            StartDownload(false);
        }
        m_LoadOperation->Release();
        m_LoadOperation = nullptr;
        return false;
    }
    return false;
}

void WWWCached::BlockUntilDone()
{
    // The inner download ending is not enough, as a load from the cache may follow it. Each round
    // therefore also runs the preload manager, which the cached load needs to finish on the main
    // thread.
    while (!IsDone())
    {
        if (m_Inner != nullptr)
            m_Inner->BlockUntilDone();
        GetPreloadManager().UpdatePreloading();
        Thread::Sleep(0.05);
    }
}

int32_t WWWCached::TakeCachedBundle()
{
    BlockUntilDone();
    if (m_LoadOperation == nullptr || GetError() != nullptr)
        return 0;
    // From here on Cancel leaves the bundle alone.
    m_BundleTaken = true;
    return m_LoadOperation->GetBundleInstanceID();
}

void WWWCached::UnloadFoundBundle()
{
    // The ID is read before the release, which may destroy the operation. Callers make sure that
    // an operation is held.
    const int32_t bundle = m_LoadOperation->GetBundleInstanceID();
    m_LoadOperation->Release();
    m_LoadOperation = nullptr;
    if (bundle != 0 && s_Unloader != nullptr)
        s_Unloader(bundle);
}

void WWWCached::Cancel()
{
    if (m_Inner != nullptr)
        m_Inner->Cancel();
    if (m_LoadOperation != nullptr && !m_BundleTaken)
    {
        // The ID is final only when the load has ended, so cancelling waits for it, driving the
        // preload manager meanwhile.
        while (!m_LoadOperation->IsDone())
        {
            GetPreloadManager().UpdatePreloading();
            Thread::Sleep(0.05);
        }
        UnloadFoundBundle();
    }
    // Later calls of Update return at once, so a cancelled request starts no further download or
    // load.
    m_Done = true;
}
