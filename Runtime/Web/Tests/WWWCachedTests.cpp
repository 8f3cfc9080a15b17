// The cached download: its progress and upload progress in each state, the fall-back to a
// download on a cache miss, the load of the fresh copy after a cached download, the end on
// a file loaded by another bundle, and the thread priority handed on to the inner download.

#include "Runtime/Web/Tests/TestHttpServer.h"
#include "Runtime/Web/CacheNames.h"
#include "Runtime/Web/WWWCached.h"

#include "Runtime/Foundation/Tests/CapturedLogLines.h"

#include "Runtime/SceneLoading/PreloadManager.h"

#include "Tools/WebStreamBuilder/WebStreamBuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <unistd.h>
#include <thread>

using webtest::Response;
using webtest::TestHttpServer;

namespace
{
// What the stand-in caching manager's loads find, call by call.
struct LoadScript
{
    std::vector<int32_t> bundles; // 0: nothing found
    bool sameFileLoaded = false;
    int calls = 0;
    bool cacheReady = true;
};
LoadScript* s_Script = nullptr;

class ScriptedLoad : public LoadCachedAssetBundleOperation
{
public:
    ScriptedLoad(const std::string& url, const Hash128& version, uint32_t crc, int32_t bundle, bool sameFile)
        : LoadCachedAssetBundleOperation(url, version, crc), m_Found(bundle), m_SameFile(sameFile)
    {
    }
    void Perform() override
    {
        m_BundleInstanceID = m_Found;
        m_SameFileLoaded = m_SameFile;
        if (m_SameFile)
            m_Error =
                "Cannot load cached AssetBundle. A file of the same name is already loaded from another "
                "AssetBundle.";
        SetProgress(1.0f);
    }

private:
    int32_t m_Found;
    bool m_SameFile;
};

LoadCachedAssetBundleOperation* LoadCachedBundle(const std::string& url, const Hash128& version, uint32_t crc)
{
    const int call = s_Script->calls++;
    const int32_t bundle = call < int(s_Script->bundles.size()) ? s_Script->bundles[call] : 0;
    LoadCachedAssetBundleOperation* operation =
        new ScriptedLoad(url, version, crc, bundle, s_Script->sameFileLoaded);
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

bool IsCacheReady()
{
    return s_Script->cacheReady;
}

class WWWCachedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Script = &m_Script;
        CachedBundleHooks hooks;
        hooks.loadCachedBundle = &LoadCachedBundle;
        hooks.isCacheReady = &IsCacheReady;
        SetCachedBundleHooks(hooks);
        Response response;
        response.body = "bundle bytes";
        m_Server.Set("/bundle.zelva3d", response);
    }
    void TearDown() override
    {
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        SetCachedBundleHooks(CachedBundleHooks());
        s_Script = nullptr;
    }

    // Runs frames (preload integration and the done test) until done; false on time-out.
    bool RunUntilDone(WWW* www)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!www->IsDone())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            GetPreloadManager().UpdatePreloading();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    LoadScript m_Script;
    TestHttpServer m_Server;
};
} // namespace

TEST_F(WWWCachedTest, CacheHitIsDoneWithoutADownload)
{
    m_Script.bundles = {42};
    WWWCached* www = new WWWCached(m_Server.Url("/bundle.zelva3d").c_str(), Hash128(), 0);
    ASSERT_NE(www->GetLoadOperation(), nullptr);
    EXPECT_EQ(www->GetInnerDownload(), nullptr);
    // Until the load finished there is neither a result nor an inner download.
    if (!www->GetLoadOperation()->IsDone())
    {
        EXPECT_EQ(www->GetProgress(), 0.0f);
    }
    www->SetThreadPriority(kLowestPriority); // no inner download: only stored
    EXPECT_EQ(www->GetThreadPriority(), kLowestPriority);
    ASSERT_TRUE(RunUntilDone(www));
    EXPECT_EQ(www->GetProgress(), 1.0f);
    EXPECT_EQ(www->GetUploadProgress(), 0.0f);
    EXPECT_EQ(www->GetETA(), 0.0);
    EXPECT_EQ(www->GetError(), nullptr);
    EXPECT_EQ(www->GetLoadOperation()->GetBundleInstanceID(), 42);
    EXPECT_TRUE(m_Server.Requests().empty());
    EXPECT_EQ(www->GetType(), kWWWTypeCached);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(www->GetData(), nullptr);
    EXPECT_EQ(www->GetSize(), 0u);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    www->Release();
}

TEST_F(WWWCachedTest, MissDownloadsIntoTheCacheThenLoadsTheFreshCopy)
{
    m_Script.bundles = {0, 7}; // a miss, then the fresh copy is found
    const std::string url = m_Server.Url("/bundle.zelva3d");
    WWWCached* www = new WWWCached(url.c_str(), Hash128(), 0);
    www->SetThreadPriority(kBelowNormalPriority);
    // Frames until the miss started the download.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    testing::internal::CaptureStdout();
    while (www->GetInnerDownload() == nullptr && !www->IsDone() && std::chrono::steady_clock::now() < end)
        GetPreloadManager().UpdatePreloading();
    ASSERT_NE(www->GetInnerDownload(), nullptr);
    // The download writes into the cache (the index is read) and has the request's priority.
    EXPECT_TRUE(www->GetInnerDownload()->IsCached());
    EXPECT_EQ(www->GetInnerDownload()->GetThreadPriority(), kBelowNormalPriority);
    www->SetThreadPriority(kHighPriority);
    EXPECT_EQ(www->GetInnerDownload()->GetThreadPriority(), kHighPriority);
    // While downloading the progress is the download's.
    EXPECT_EQ(www->GetProgress(), www->GetInnerDownload()->GetProgress());
    ASSERT_TRUE(RunUntilDone(www));
    fflush(stdout);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("starting www download: " + url + "\n"), std::string::npos) << console;
    EXPECT_NE(console.find("loading from cache: " + url + "\n"), std::string::npos) << console;
    EXPECT_TRUE(www->IsFromCache());
    EXPECT_EQ(www->GetInnerDownload(), nullptr);
    EXPECT_EQ(www->GetProgress(), 1.0f);
    EXPECT_EQ(www->GetUploadProgress(), 0.0f);
    EXPECT_EQ(m_Script.calls, 2);
    EXPECT_EQ(m_Server.Requests().size(), 1u);
    www->Release();
}

TEST_F(WWWCachedTest, MissWhileTheIndexIsReadDownloadsWithoutCaching)
{
    m_Script.bundles = {0};
    m_Script.cacheReady = false;
    testing::internal::CaptureStdout();
    WWWCached* www = new WWWCached(m_Server.Url("/bundle.zelva3d").c_str(), Hash128(), 0);
    ASSERT_TRUE(RunUntilDone(www));
    testing::internal::GetCapturedStdout();
    ASSERT_NE(www->GetInnerDownload(), nullptr);
    EXPECT_FALSE(www->GetInnerDownload()->IsCached());
    EXPECT_FALSE(www->IsFromCache());
    // Not from the cache: the progress and upload progress are the inner download's.
    EXPECT_EQ(www->GetProgress(), 1.0f);
    EXPECT_EQ(www->GetUploadProgress(), www->GetInnerDownload()->GetUploadProgress());
    EXPECT_EQ(m_Script.calls, 1);
    www->Release();
}

TEST_F(WWWCachedTest, SameFileLoadedEndsWithTheLoadError)
{
    m_Script.sameFileLoaded = true;
    WWWCached* www = new WWWCached(m_Server.Url("/bundle.zelva3d").c_str(), Hash128(), 0);
    ASSERT_TRUE(RunUntilDone(www));
    EXPECT_STREQ(www->GetError(),
                 "Cannot load cached AssetBundle. A file of the same name is already loaded from another "
                 "AssetBundle.");
    EXPECT_EQ(www->GetProgress(), 0.0f);
    EXPECT_TRUE(m_Server.Requests().empty());
    www->Release();
}

// A download asked to write into the cache whose stream cannot go there extracts into memory
// (it is not cached); a stream error of its own then ends the request with that error, and
// nothing is downloaded again.
TEST_F(WWWCachedTest, AStreamErrorOfACachedCopyIsFetchedAgainUncachedThenEndsTheRequest)
{
    Response stream;
    const std::vector<uint8_t> bytes = webstreambuilder::BuildWebStream({{"CAB-cached", "bundle bytes"}});
    stream.body.assign(bytes.begin(), bytes.end());
    m_Server.Set("/stream.zelva3d", stream);
    m_Script.bundles = {0};
    testing::internal::CaptureStdout();
    // The expected CRC fails the extraction.
    WWWCached* www = new WWWCached(m_Server.Url("/stream.zelva3d").c_str(), Hash128(), 0x1234u);
    ASSERT_TRUE(RunUntilDone(www));
    testing::internal::GetCapturedStdout();
    // The copy written into the cache failed on its own: it is fetched once more without the
    // cache, whose stream's error ends the request.
    EXPECT_EQ(m_Server.Requests().size(), 2u);
    ASSERT_NE(www->GetError(), nullptr);
    EXPECT_NE(std::string(www->GetError()).find("CRC Mismatch. Provided 1234"), std::string::npos)
        << www->GetError();
    EXPECT_FALSE(www->IsFromCache());
    EXPECT_EQ(m_Script.calls, 1);
    www->Release();
}

TEST_F(WWWCachedTest, WithoutTheCacheItDownloadsAtOnce)
{
    SetCachedBundleHooks(CachedBundleHooks());
    testing::internal::CaptureStdout();
    WWWCached* www = new WWWCached(m_Server.Url("/missing").c_str(), Hash128(), 0);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(www->GetInnerDownload(), nullptr);
    EXPECT_EQ(www->GetLoadOperation(), nullptr);
    EXPECT_FALSE(www->GetInnerDownload()->IsCached());
    ASSERT_TRUE(RunUntilDone(www));
    // The inner download's error ends it.
    EXPECT_STREQ(www->GetError(), "404 Not Found");
    EXPECT_EQ(www->GetInnerDownload(), nullptr);
    EXPECT_EQ(www->GetProgress(), 0.0f);
    www->Release();
}

TEST(LoadCachedAssetBundleOperation, WithoutACacheFolderItFailsWithProgressOne)
{
    LoadCachedAssetBundleOperation* operation =
        new LoadCachedAssetBundleOperation("http://host/a.zelva3d", Hash128(), 0);
    GetPreloadManager().AddToQueue(operation);
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(operation->GetProgress(), 1.0f);
    EXPECT_EQ(operation->GetBundleInstanceID(), 0);
    EXPECT_EQ(operation->GetErrorText(), "Cannot find cache folder for http://host/a.zelva3d");
    operation->Release();
}

namespace
{
// A load whose entry is a folder the test made.
class LoadFromFolder : public LoadCachedAssetBundleOperation
{
public:
    explicit LoadFromFolder(const std::string& folder)
        : LoadCachedAssetBundleOperation("http://host/b.zelva3d", Hash128(), 0), m_Folder(folder)
    {
    }

protected:
    std::string FindCacheFolder() override { return m_Folder; }

private:
    std::string m_Folder;
};

std::vector<std::string>* s_OpenedNames = nullptr;
int32_t RecordingOpener(const std::string&, const std::vector<std::string>& names, const Hash128&,
                        std::string&, bool&)
{
    *s_OpenedNames = names;
    return 77;
}
} // namespace

// The files an entry's "__info" lists are opened inside the entry's folder: a name that leads
// elsewhere spoils the entry with one error line, and the opener never sees it.
TEST(LoadCachedAssetBundleOperation, NamesLeadingOutsideTheEntryAreNotOpened)
{
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("zelva-cached-names-" + std::to_string(getpid()));
    const std::string folder = (root / "entry").string();
    std::filesystem::create_directories(folder);
    std::vector<std::string> opened;
    s_OpenedNames = &opened;
    SetCachedBundleOpener(&RecordingOpener);
    struct Case
    {
        const char* name;
        std::vector<std::string> names;
        bool opens;
    };
    const Case cases[] = {
        {"inside", {"CAB-a", "sub/CAB-a.resS"}, true},
        {"parent", {"CAB-a", "../outside"}, false},
        {"through a sub-folder", {"sub/../../outside"}, false},
        {"absolute", {"/etc/hostname"}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_GT(WriteEntryInfoFileNow(folder, c.names), 0u);
        opened.clear();
        logcapture::ScopedCapture log;
        LoadFromFolder* load = new LoadFromFolder(folder);
        load->Perform();
        EXPECT_EQ(load->GetBundleInstanceID(), c.opens ? 77 : 0);
        EXPECT_EQ(load->GetErrorText(), c.opens ? "" : "Could not read __info file.");
        EXPECT_EQ(opened, c.opens ? c.names : std::vector<std::string>());
        EXPECT_EQ(log.Count("which leads outside its folder: the entry is not used"), c.opens ? 0 : 1);
        load->Release();
    }
    SetCachedBundleOpener(nullptr);
    s_OpenedNames = nullptr;
    std::filesystem::remove_all(root);
}

namespace
{
std::vector<int32_t> s_Unloaded;
void RecordUnload(int32_t instanceID)
{
    s_Unloaded.push_back(instanceID);
}
} // namespace

// Cancel (a script's Dispose) waits for the cached load; the bundle it found is unloaded
// unless the script took it.
TEST_F(WWWCachedTest, CancelWaitsForTheCacheLoadAndEnds)
{
    SetCachedBundleOpener(nullptr, nullptr, nullptr, &RecordUnload);
    s_Unloaded.clear();
    m_Script.bundles = {9, 11};
    WWWCached* www = new WWWCached(m_Server.Url("/bundle.zelva3d").c_str(), Hash128(), 0);
    LoadCachedAssetBundleOperation* load = www->GetLoadOperation();
    load->Retain();
    www->Cancel();
    EXPECT_TRUE(load->IsDone());
    load->Release();
    EXPECT_EQ(www->GetLoadOperation(), nullptr);
    EXPECT_TRUE(www->IsDone());
    EXPECT_TRUE(m_Server.Requests().empty());
    www->Release();
    EXPECT_EQ(s_Unloaded, std::vector<int32_t>{9});

    WWWCached* taken = new WWWCached(m_Server.Url("/bundle.zelva3d").c_str(), Hash128(), 0);
    EXPECT_EQ(taken->TakeCachedBundle(), 11);
    EXPECT_TRUE(taken->IsBundleTaken());
    taken->Cancel();
    taken->Release();
    EXPECT_EQ(s_Unloaded, std::vector<int32_t>{9}) << "the script's bundle stays";
    SetCachedBundleOpener(nullptr);

    // Cancelling a download in progress cancels the inner download too.
    SetCachedBundleHooks(CachedBundleHooks());
    testing::internal::CaptureStdout();
    WWWCached* downloading = new WWWCached(m_Server.Url("/bundle.zelva3d").c_str(), Hash128(), 0);
    testing::internal::GetCapturedStdout();
    downloading->Cancel();
    EXPECT_TRUE(downloading->IsDone());
    EXPECT_STREQ(downloading->GetError(), "WWW request was cancelled");
    downloading->Release();
}
