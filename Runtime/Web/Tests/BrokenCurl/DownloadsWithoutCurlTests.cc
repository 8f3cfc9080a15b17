// Downloads on a machine whose libcurl.so.4 is not libcurl: CTest runs this program with a
// library of that name and without curl's functions first on the library search path. Each
// download ends at once with the loader's reason as its error text, a web request ends with
// the back end's error, the reason is logged once, and nothing crashes or waits.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Web/CurlLibrary.h"
#include "Runtime/Web/WWW.h"
#include "Runtime/Web/WebRequest.h"
#include "Runtime/Web/WebRequestModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace
{
const char* const kReason = "libcurl could not be loaded: libcurl.so.4 has no function curl_global_init";

template <typename Condition> bool WaitFor(Condition done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
} // namespace

TEST(DownloadsWithoutCurl, EndWithTheLoadersReason)
{
    logcapture::Lines().clear();
    // Nothing is listening on the port: were libcurl loaded, the error would be curl's.
    for (const char* url : {"http://127.0.0.1:9/first", "http://127.0.0.1:9/second"})
    {
        SCOPED_TRACE(url);
        WWW* download = WWW::Create(url, nullptr, -1, WWWHeaders());
        ASSERT_TRUE(WaitFor([&] { return download->IsDone(); }));
        ASSERT_NE(download->GetError(), nullptr);
        EXPECT_STREQ(download->GetError(), kReason);
        EXPECT_EQ(download->GetSize(), 0u);
        EXPECT_EQ(static_cast<WWWCurl*>(download)->GetTransferResult(), 1);
        download->Release();
    }

    InitializeWebRequestSystem();
    CreateWebRequestJobQueue();
    ZelvaWebRequest* request = CreateWebRequest();
    ASSERT_NE(request, nullptr);
    request->SetUrl("http://127.0.0.1:9/request");
    WebRequestAsyncOperation* operation = request->Begin();
    ASSERT_NE(operation, nullptr);
    // The job's reference goes once the request has finished.
    EXPECT_TRUE(WaitFor([&] { return request->GetRefCount() <= 2; }));
    EXPECT_EQ(request->GetState(), ZelvaWebRequest::kError);
    EXPECT_EQ(request->GetError(), kWebErrorBackendInitialization);
    operation->Release();
    request->Release();
    CleanupWebRequestSystem();

    EXPECT_EQ(GetCurl(), nullptr);
    EXPECT_EQ(GetCurlLoadError(), kReason);
    EXPECT_EQ(std::count(logcapture::Lines().begin(), logcapture::Lines().end(), std::string(kReason)), 1);
}
