// Downloads against a loopback server: the body and its progress, the request headers sent,
// statuses of 400 and above, unreachable ports, refused requests, POST bodies, reference
// counting; the cache names' digest; the web-request module's frame slot.

#include "Runtime/Web/CacheNames.h"
#include "Runtime/Web/Tests/TestHttpServer.h"
#include "Runtime/Web/WWW.h"
#include "Runtime/Web/WWWCached.h"
#include "Runtime/Web/WebRequestModule.h"

#include "Platform/Win32/Crypt.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Objects/Modules/ModuleManager.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/PlayerShell/PlayerLoopCallbacks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <thread>
#include <sys/stat.h>

using webtest::Response;
using webtest::TestHttpServer;

namespace
{
// Waits (bounded) for the download's own end.
bool WaitDone(WWW* www, double seconds = 20.0)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!www->IsDone())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string BodyOf(WWW* www)
{
    return std::string(reinterpret_cast<const char*>(www->GetData()), www->GetSize());
}

class CountingDownload : public WWWCurl
{
public:
    CountingDownload(const char* url, int& destroyed)
        : WWWCurl(url, nullptr, 0, WWWHeaders(), false, Hash128(), 0), m_Destroyed(destroyed)
    {
    }

protected:
    ~CountingDownload() override { ++m_Destroyed; }

private:
    int& m_Destroyed;
};
} // namespace

TEST(WWW, DownloadsABodyWithTheVersionHeaderAndUserAgent)
{
    TestHttpServer server;
    Response response;
    response.body.resize(300000);
    for (size_t i = 0; i < response.body.size(); ++i)
        response.body[i] = char('a' + i % 26);
    response.headers.push_back("X-Test: one");
    server.Set("/data.bin", response);

    WWWHeaders headers;
    headers["X-Zelva-Version"] = "caller's value";
    headers["X-Custom"] = "custom";
    WWW* www = WWW::Create(server.Url("/data.bin").c_str(), nullptr, 0, headers);
    ASSERT_TRUE(WaitDone(www));
    EXPECT_EQ(www->GetError(), nullptr);
    EXPECT_FLOAT_EQ(www->GetProgress(), 1.0f);
    EXPECT_EQ(www->GetETA(), 0.0);
    EXPECT_EQ(BodyOf(www), response.body);
    EXPECT_EQ(static_cast<WWWCurl*>(www)->GetTransferResult(), 0);
    // The Content-Length header sized the buffer at once.
    EXPECT_EQ(static_cast<WWWCurl*>(www)->GetCapacity(), response.body.size());
    const std::string responseHeaders = www->GetResponseHeaders();
    EXPECT_EQ(responseHeaders.rfind("HTTP/1.1 200 OK\r\n\r\n", 0), 0u) << responseHeaders;
    EXPECT_NE(responseHeaders.find("X-Test: one\r\n\r\n"), std::string::npos);
    EXPECT_TRUE(www->HasDownloadedOrMayBlock());
    EXPECT_EQ(www->GetType(), kWWWTypeCurl);
    EXPECT_EQ(std::string(www->GetUrl()), server.Url("/data.bin"));
    www->Release();

    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& request = requests[0];
    EXPECT_NE(request.find(std::string("\r\nX-Zelva-Version: ") + GetBuildEngineVersion() + "\r\n"),
              std::string::npos)
        << request;
    EXPECT_EQ(request.find("caller's value"), std::string::npos);
    EXPECT_NE(request.find("\r\nX-Custom: custom\r\n"), std::string::npos);
    EXPECT_NE(request.find("\r\nUser-Agent: " + GetWWWUserAgent() + "\r\n"), std::string::npos);
    EXPECT_EQ(GetWWWUserAgent().rfind(std::string("ZelvaPlayer/") + GetBuildEngineVersion() + " (", 0), 0u);
    EXPECT_NE(request.find("\r\nAccept-Encoding: identity\r\n"), std::string::npos);
}

TEST(WWW, PostSendsTheBodyWithoutAnExpectHeader)
{
    TestHttpServer server;
    Response response;
    response.body = "stored";
    server.Set("/upload", response);
    const char body[] = "name=value&other=1";
    WWW* www = WWW::Create(server.Url("/upload").c_str(), body, int(std::strlen(body)), WWWHeaders());
    ASSERT_TRUE(WaitDone(www));
    EXPECT_EQ(www->GetError(), nullptr);
    EXPECT_EQ(BodyOf(www), "stored");
    EXPECT_FLOAT_EQ(www->GetUploadProgress(), 1.0f);
    www->Release();
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("POST /upload ", 0), 0u);
    EXPECT_NE(requests[0].find("\r\nContent-Length: 18\r\n"), std::string::npos);
    EXPECT_EQ(requests[0].find("Expect:"), std::string::npos);
    EXPECT_EQ(requests[0].substr(requests[0].size() - 18), body);
}

TEST(WWW, ErrorsOfStatusesUnreachablePortsAndRefusedRequests)
{
    TestHttpServer server;
    Response redirect;
    redirect.statusLine = "HTTP/1.1 302 Found";
    redirect.headers.push_back("Location: /missing");
    server.Set("/moved", redirect);
    Response teapot;
    teapot.statusLine = "HTTP/1.1 418 I'm a teapot";
    teapot.body = "short and stout";
    server.Set("/teapot", teapot);
    // libcurl follows the download's redirects, to the web only.
    Response toFile;
    toFile.statusLine = "HTTP/1.1 302 Found";
    toFile.headers.push_back("Location: file:/etc/hostname");
    server.Set("/tofile", toFile);
    Response found;
    found.body = "found";
    server.Set("/found", found);
    Response redirectFound;
    redirectFound.statusLine = "HTTP/1.1 302 Found";
    redirectFound.headers.push_back("Location: /found");
    server.Set("/moved-found", redirectFound);

    struct Case
    {
        std::string url;
        const char* postData;
        int postLength;
        std::string error; // empty: any libcurl message
    };
    const Case cases[] = {
        {server.Url("/missing"), nullptr, 0, "404 Not Found"},
        {server.Url("/teapot"), nullptr, 0, "418 I'm a teapot"},
        // After a redirect the last response's status is the one that counts.
        {server.Url("/moved"), nullptr, 0, "404 Not Found"},
        {server.Url("/moved-found"), nullptr, 0, "<none>"},
        {"http://127.0.0.1:" + std::to_string(webtest::UnusedLoopbackPort()) + "/x", nullptr, 0, ""},
        {"ftp://127.0.0.1/file", nullptr, 0, ""},
        {server.Url("/tofile"), nullptr, 0, ""},
        {server.Url("/teapot"), "body", 0,
         "Error when creating request. POST request with a zero-sized post buffer is not supported."},
        {server.Url("/teapot"), nullptr, 5,
         "Internal error when creating request. Post data is NULL but length is larger than 0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.url);
        WWW* www = WWW::Create(c.url.c_str(), c.postData, c.postLength, WWWHeaders());
        ASSERT_TRUE(WaitDone(www));
        EXPECT_FLOAT_EQ(www->GetProgress(), 1.0f);
        const char* error = www->GetError();
        const std::string got = error != nullptr ? std::string(error) : "<none>";
        if (c.error.empty())
        {
            EXPECT_TRUE(error != nullptr && error[0] != '\0');
        }
        else
        {
            EXPECT_EQ(got, c.error);
        }
        if (c.postData != nullptr || c.postLength > 0)
        {
            EXPECT_EQ(static_cast<WWWCurl*>(www)->GetTransferResult(), -1);
        }
        // The data of a failed download is refused with the error.
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        EXPECT_EQ(www->HasDownloadedOrMayBlock(), error == nullptr);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        www->Release();
    }
    // Refused requests never reach the server; each redirect made two requests.
    EXPECT_EQ(server.Requests().size(), 7u);
}

TEST(WWW, CancelStopsARunningTransferAndReferencesFreeIt)
{
    int destroyed = 0;
    // A server that accepts and never answers keeps the transfer running until cancelled.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    listen(listener, 4);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/slow";

    WWW* www = new CountingDownload(url.c_str(), destroyed);
    www->Retain();
    EXPECT_EQ(www->GetRefCount(), 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(www->IsDone());
    www->Cancel();
    EXPECT_STREQ(www->GetError(), "WWW request was cancelled");
    ASSERT_TRUE(WaitDone(www, 10.0));
    www->Release();
    EXPECT_EQ(destroyed, 0);
    www->Release();
    EXPECT_EQ(destroyed, 1);

    // Releasing the last reference of a running download waits for its thread to end.
    WWW* running = new CountingDownload(url.c_str(), destroyed);
    running->Release();
    EXPECT_EQ(destroyed, 2);
    close(listener);
}

TEST(WWW, VersionHeaderOnlyForWebUrls)
{
    TestHttpServer server;
    Response response;
    response.body = "x";
    server.Set("/a", response);
    char path[] = "/tmp/zelva-www-test-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "local", 5), 5);
    close(fd);
    // A local file is read through the same object, readable before it is done.
    WWW* local = WWW::Create((std::string("file://") + path).c_str(), nullptr, 0, WWWHeaders());
    EXPECT_TRUE(local->HasDownloadedOrMayBlock());
    ASSERT_TRUE(WaitDone(local));
    EXPECT_EQ(BodyOf(local), "local");
    local->Release();
    unlink(path);

    WWW* www = WWW::Create(server.Url("/a").c_str(), nullptr, -1, WWWHeaders());
    ASSERT_TRUE(WaitDone(www));
    EXPECT_EQ(BodyOf(www), "x");
    www->Release();
    EXPECT_NE(server.Requests().at(0).find("X-Zelva-Version: "), std::string::npos);
}

TEST(WWW, FileUrlsOfPathsWithBlanksLoadAndUnreadableOnesCarryAnError)
{
    // A folder with a blank in its name, as the player's own data folders have.
    char folderTemplate[] = "/tmp/zelva www files XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    const std::string folder = folderTemplate;
    const auto put = [&](const std::string& name, const std::string& bytes)
    {
        FILE* file = std::fopen((folder + "/" + name).c_str(), "wb");
        ASSERT_NE(file, nullptr) << name;
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    };
    put("save game.txt", "blank");
    put("h#1.txt", "hash");
    put("p%41.txt", "percent");
    put("\xC3\xA9t\xC3\xA9.txt", "accents");
    ASSERT_TRUE(std::filesystem::create_directory(folder + "/slot dir"));
    ASSERT_EQ(mkfifo((folder + "/save pipe").c_str(), 0600), 0);
    std::string escapedFolder;
    for (char c : folder)
        escapedFolder += c == ' ' ? std::string("%20") : std::string(1, c);

    struct Case
    {
        const char* name;
        std::string url;
        const char* body;  // null: the download fails
        std::string error; // the error's start when it fails
    };
    const std::string base = "file://" + folder + "/";
    const Case cases[] = {
        {"blanks in the folder and the name", base + "save game.txt", "blank", ""},
        {"blanks escaped by the caller", "file://" + escapedFolder + "/save%20game.txt", "blank", ""},
        {"the scheme in capitals", "FILE://" + folder + "/save game.txt", "blank", ""},
        {"'#' escaped", base + "h%231.txt", "hash", ""},
        // '#' keeps its URL meaning: the rest is a fragment, and libcurl names the file it
        // tried (in the escaped form it was handed).
        {"'#' as given", base + "h#1.txt", nullptr, "Couldn't open file " + escapedFolder + "/h"},
        {"'%' escaped", base + "p%2541.txt", "percent", ""},
        // '%' starts an escape: %41 is 'A'.
        {"'%' as given", base + "p%41.txt", nullptr, "Couldn't open file "},
        {"a non-ASCII name", base + "\xC3\xA9t\xC3\xA9.txt", "accents", ""},
        {"a missing file", base + "no such save.txt", nullptr, "Couldn't open file "},
        {"a folder", base + "slot dir", nullptr,
         "Cannot read " + base + "slot dir: it is a folder, not a file"},
        {"a folder with its slash", base + "slot dir/", nullptr,
         "Cannot read " + base + "slot dir/: it is a folder, not a file"},
        // A pipe would hold the transfer in its open for ever, a device may never end: only a
        // regular file is read.
        {"a pipe", base + "save pipe", nullptr,
         "Cannot read " + base + "save pipe: it is not a regular file"},
        {"a device", "file:///dev/null", nullptr, "Cannot read file:///dev/null: it is not a regular file"},
        // Web URLs go to libcurl as given; it refuses the blank without a message of its own.
        {"a web URL with a blank", "http://127.0.0.1:1/a b", nullptr,
         "Cannot read http://127.0.0.1:1/a b: URL using bad/illegal format or missing URL"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WWW* www = WWW::Create(c.url.c_str(), nullptr, 0, WWWHeaders());
        ASSERT_TRUE(WaitDone(www));
        EXPECT_STREQ(www->GetUrl(), c.url.c_str()) << "the URL reads as the caller gave it";
        const char* error = www->GetError();
        if (c.body != nullptr)
        {
            EXPECT_EQ(error, nullptr) << error;
            EXPECT_EQ(BodyOf(www), c.body);
        }
        else
        {
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(std::string(error).rfind(c.error, 0), 0u) << error;
            EXPECT_EQ(www->GetSize(), 0u);
        }
        www->Release();
    }
    std::filesystem::remove_all(folder);
}

TEST(WWW, EstimateTimeLeft)
{
    const double now = 0.0; // a start long before: the elapsed time is what has passed since start-up
    EXPECT_EQ(WWWCurl::EstimateTimeLeft(0, 100, now), std::numeric_limits<double>::infinity());
    EXPECT_EQ(WWWCurl::EstimateTimeLeft(100, 100, now), 0.0);
    EXPECT_EQ(WWWCurl::EstimateTimeLeft(200, 100, now), 0.0);
    EXPECT_GT(WWWCurl::EstimateTimeLeft(50, 100, now), 0.0);
}

TEST(GenerateHash, KnownInputs)
{
    const std::string million(1000000, 'a');
    EXPECT_EQ(GenerateHash(nullptr, 0), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(GenerateHash(reinterpret_cast<const unsigned char*>("abc"), 3),
              "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(GenerateHash(reinterpret_cast<const unsigned char*>(million.data()), million.size()),
              "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    const char* zeroGuid = "{00000000-0000-0000-0000-000000000000}";
    EXPECT_EQ(GenerateHash(reinterpret_cast<const unsigned char*>(zeroGuid), std::strlen(zeroGuid)).size(),
              40u);
}

TEST(GenerateHash, EachFailurePrintsItsTextAndGivesNothing)
{
    struct Case
    {
        win32::CryptCallForTests call;
        const char* text;
    };
    const Case cases[] = {
        {win32::kCryptAcquireContextCall, "GenerateHash: failed to acquire context, err=57"},
        {win32::kCryptCreateHashCall, "GenerateHash: failed to create hasher, err=57"},
        {win32::kCryptHashDataCall, "GenerateHash: failed to hash data, err=57"},
        {win32::kCryptGetHashParamCall, "GenerateHash: failed to get hash value, err=57"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        win32::FailNextCryptCallForTests(c.call, 0x57);
        testing::internal::CaptureStdout();
        const std::string hash = GenerateHash(reinterpret_cast<const unsigned char*>("abc"), 3);
        fflush(stdout);
        const std::string console = testing::internal::GetCapturedStdout();
        EXPECT_EQ(hash, "");
        EXPECT_NE(console.find(c.text), std::string::npos) << console;
    }
    // Nothing is left over: the next digest works.
    EXPECT_EQ(GenerateHash(reinterpret_cast<const unsigned char*>("abc"), 3),
              "a9993e364706816aba3e25717850c26c9cd0d89d");
}

namespace
{
class ScriptedPump : public ScriptDownloadPumpEntry
{
public:
    explicit ScriptedPump(int framesLeft) : m_FramesLeft(framesLeft) {}
    bool Pump() override
    {
        ++pumped;
        return --m_FramesLeft > 0;
    }
    int pumped = 0;

private:
    int m_FramesLeft;
};
} // namespace

TEST(WebRequestModule, InitialiseFillsTheWebRequestSlotAndThePumpRunsHandlers)
{
    gPlayerLoopCallbacks[kPlayerLoopWebRequests] = nullptr;
    // The module's registration is found by the module manager and fills the slot on load.
    ASSERT_NE(&RegisterModule_ZelvaWebRequest, nullptr);
    ModuleManager& modules = ModuleManager::Get();
    if (!modules.IsLoaded())
        modules.Load();
    else
    {
        // A process loads its modules once: an earlier pass of this test loaded them and
        // cleaned them up, so the init callbacks that load ran are run again.
        for (uint32_t i = 0; i < modules.GetInitCallbacks().GetNumRegistered(); ++i)
            modules.GetInitCallbacks().GetCallback(i)(modules);
    }
    ASSERT_TRUE(IsWebRequestSystemInitialized());
    EXPECT_EQ(gPlayerLoopCallbacks[kPlayerLoopWebRequests], &UpdateScriptDownloadHandlers);
    // Cached downloads go through the caching manager from the module's start.
    EXPECT_NE(GetCachedBundleHooks().loadCachedBundle, nullptr);
    EXPECT_NE(GetCachedBundleHooks().isCacheReady, nullptr);

    ScriptedPump once(1), thrice(3);
    AddScriptDownloadHandler(&once);
    AddScriptDownloadHandler(&thrice);
    AddScriptDownloadHandler(&once);
    EXPECT_EQ(GetScriptDownloadHandlerCount(), 2);
    for (int frame = 0; frame < 5; ++frame)
        gPlayerLoopCallbacks[kPlayerLoopWebRequests]();
    EXPECT_EQ(once.pumped, 1);
    EXPECT_EQ(thrice.pumped, 3);
    EXPECT_EQ(GetScriptDownloadHandlerCount(), 0);

    ModuleManager::Get().InvokeCleanupAllModules();
    EXPECT_EQ(GetCachedBundleHooks().loadCachedBundle, nullptr);
    EXPECT_FALSE(IsWebRequestSystemInitialized());
    EXPECT_EQ(gPlayerLoopCallbacks[kPlayerLoopWebRequests], nullptr);
    InitializeWebRequestSystem();
    EXPECT_TRUE(IsWebRequestSystemInitialized());
    CleanupWebRequestSystem();
}

TEST(WWW, BufferGrowsFromTheAnnouncedLengthAndTheLastStatusLineCounts)
{
    // A download that ended at once (no such scheme) is used to drive the callbacks' work.
    WWW* www = WWW::Create("nosuchscheme://host/x", nullptr, 0, WWWHeaders());
    ASSERT_TRUE(WaitDone(www));
    WWWCurl* curl = static_cast<WWWCurl*>(www);
    const char* error = www->GetError(); // libcurl's own message
    ASSERT_NE(error, nullptr);
    const std::string ok = "HTTP/1.1 301 Moved Permanently\r\n";
    EXPECT_EQ(curl->OnHeaderLine(ok.data(), ok.size()), ok.size());
    const std::string length = "Content-Length: 1000\r\n";
    curl->OnHeaderLine(length.data(), length.size());
    EXPECT_EQ(curl->GetCapacity(), 1000u);
    const std::vector<uint8_t> bytes(1000, 7);
    EXPECT_EQ(curl->AppendData(bytes.data(), 1000), 1000u);
    EXPECT_EQ(curl->GetCapacity(), 1000u);
    EXPECT_EQ(curl->AppendData(bytes.data(), 10), 10u);
    EXPECT_EQ(curl->GetCapacity(), 1510u); // 1000 x 1.5 + 10
    EXPECT_EQ(curl->GetPartialSize(), 1010u);
    // The redirect's 301 is no error; the 404 of the response after it is.
    EXPECT_STREQ(www->GetError(), error);
    const std::string notFound = "HTTP/1.1 404 Not Found\r\n";
    curl->OnHeaderLine(notFound.data(), notFound.size());
    EXPECT_STREQ(www->GetError(), "404 Not Found");
    EXPECT_EQ(www->GetResponseHeaders(), ok + "\r\n" + length + "\r\n" + notFound + "\r\n");
    www->Release();
}

TEST(WWW, TheProxyVariableSendsRequestsThroughTheProxy)
{
    TestHttpServer proxy;
    Response response;
    response.body = "through the proxy";
    proxy.Set("http://downloads.invalid/file.txt", response);
    const std::string proxyAddress = "127.0.0.1:" + proxy.Url("").substr(std::strlen("http://127.0.0.1:"));
    struct Case
    {
        const char* name;
        std::string variable;
        std::string printed; // the console shows no user information
    };
    const Case cases[] = {
        {"host and port", proxyAddress, proxyAddress},
        {"with user and password", "user:secret@" + proxyAddress, proxyAddress},
        {"scheme, user and password", "http://user:p%40ss@" + proxyAddress, "http://" + proxyAddress},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        setenv("ZELVA_PROXYSERVER", c.variable.c_str(), 1);
        testing::internal::CaptureStdout();
        WWW* www = WWW::Create("http://downloads.invalid/file.txt", nullptr, 0, WWWHeaders());
        const bool done = WaitDone(www);
        fflush(stdout);
        const std::string console = testing::internal::GetCapturedStdout();
        unsetenv("ZELVA_PROXYSERVER");
        ASSERT_TRUE(done);
        EXPECT_EQ(www->GetError(), nullptr);
        EXPECT_EQ(BodyOf(www), "through the proxy");
        EXPECT_NE(
            console.find("Setting up proxyserver from ZELVA_PROXYSERVER environment variable. Setting to: " +
                         c.printed + "\n"),
            std::string::npos)
            << console;
        EXPECT_EQ(console.find("user"), std::string::npos) << console;
        www->Release();
    }
}

// Script headers go on the wire as lines of their own: a name or value that would end the line
// early is left out with one error line, and the request goes on with the others.
TEST(WWW, HeadersThatWouldEndTheirLineAreLeftOut)
{
    TestHttpServer server;
    Response response;
    response.body = "ok";
    server.Set("/h", response);
    WWWHeaders headers;
    headers["X-Value-Injection"] = "a\r\nX-Injected: yes";
    headers["X-Name\r\nX-Injected"] = "yes";
    headers["X-Line-Feed"] = "a\nb";
    headers["X-Kept"] = "kept";
    headers["User-Agent"] = "Game/1.0 (Linux; x86_64)";
    logcapture::ScopedCapture log;
    WWW* www = WWW::Create(server.Url("/h").c_str(), nullptr, 0, headers);
    ASSERT_TRUE(WaitDone(www));
    EXPECT_EQ(www->GetError(), nullptr);
    EXPECT_EQ(BodyOf(www), "ok");
    www->Release();
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& wire = requests[0];
    EXPECT_EQ(wire.find("X-Injected"), std::string::npos) << wire;
    EXPECT_EQ(wire.find("X-Line-Feed"), std::string::npos) << wire;
    EXPECT_NE(wire.find("\r\nX-Kept: kept\r\n"), std::string::npos) << wire;
    EXPECT_NE(wire.find("\r\nUser-Agent: Game/1.0 (Linux; x86_64)\r\n"), std::string::npos) << wire;
    EXPECT_EQ(log.Count("contains invalid characters"), 3);
    EXPECT_TRUE(
        log.Has("WWW: the request header \"X-Value-Injection\" is left out: its name or value contains "
                "invalid characters"));
    EXPECT_TRUE(log.Has("WWW: the request header \"X-Name??X-Injected\" is left out"));
}

// The body arrives as the server sent it, whatever encoding the server names: a download
// that decoded it would turn a few kilobytes into what the bomb holds.
TEST(WWW, ACompressedAnswerArrivesAsSent)
{
    const std::vector<webtest::EncodedAnswer> cases = webtest::EncodedAnswers();
    ASSERT_LT(cases[1].body.size(), 8192u);
    TestHttpServer server;
    for (const webtest::EncodedAnswer& c : cases)
    {
        SCOPED_TRACE(c.name);
        Response response;
        response.headers.push_back(c.encoding);
        response.body = c.body;
        server.Set("/packed", response);
        WWW* www = WWW::Create(server.Url("/packed").c_str(), nullptr, 0, WWWHeaders());
        ASSERT_TRUE(WaitDone(www));
        EXPECT_EQ(www->GetError(), nullptr);
        EXPECT_EQ(www->GetSize(), c.body.size());
        EXPECT_EQ(BodyOf(www), c.body);
        www->Release();
    }
}

// The script's credential headers follow a redirect only within the origin of its URL, as a
// web request's do: libcurl itself withholds only Authorization and Cookie.
TEST(WWW, CredentialHeadersStayWithTheFirstOrigin)
{
    TestHttpServer first;
    TestHttpServer other;
    other.Set("/final", Response{"HTTP/1.1 200 OK", {}, "elsewhere"});
    first.Set("/final", Response{"HTTP/1.1 200 OK", {}, "here"});
    first.Set("/away", Response{"HTTP/1.1 302 Found", {"Location: " + other.Url("/final")}, ""});
    first.Set("/near", Response{"HTTP/1.1 302 Found", {"Location: /final"}, ""});
    // Away and back again: the credentials return with the first origin.
    other.Set("/back", Response{"HTTP/1.1 302 Found", {"Location: " + first.Url("/final")}, ""});
    first.Set("/round", Response{"HTTP/1.1 302 Found", {"Location: " + other.Url("/back")}, ""});
    // libcurl follows the first of two Locations: the credentials must be judged by it too.
    first.Set("/two", Response{"HTTP/1.1 302 Found",
                               {"Location: " + other.Url("/final"), "Location: " + first.Url("/final")},
                               ""});
    WWWHeaders headers;
    headers["Proxy-Authorization"] = "Basic proxysecret";
    headers["Authorization"] = "Bearer authsecret";
    headers["Cookie"] = "session=cookiesecret";
    headers["X-Plain"] = "kept";
    struct Case
    {
        const char* name;
        std::string url;
        std::string body;
        size_t firstRequests;
    };
    const Case cases[] = {
        {"to another origin", first.Url("/away"), "elsewhere", 1},
        {"within the origin", first.Url("/near"), "here", 2},
        {"away and back", first.Url("/round"), "here", 2},
        {"two locations, another origin first", first.Url("/two"), "elsewhere", 1},
    };
    size_t firstSeen = 0, otherSeen = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WWW* www = WWW::Create(c.url.c_str(), nullptr, 0, headers);
        ASSERT_TRUE(WaitDone(www));
        EXPECT_EQ(www->GetError(), nullptr);
        EXPECT_EQ(BodyOf(www), c.body);
        www->Release();
        const std::vector<std::string> firstRequests = first.Requests();
        const std::vector<std::string> otherRequests = other.Requests();
        ASSERT_EQ(firstRequests.size(), firstSeen + c.firstRequests);
        for (size_t i = firstSeen; i < firstRequests.size(); ++i)
        {
            EXPECT_NE(firstRequests[i].find("Proxy-Authorization: Basic proxysecret"), std::string::npos);
            EXPECT_NE(firstRequests[i].find("authsecret"), std::string::npos);
            EXPECT_NE(firstRequests[i].find("cookiesecret"), std::string::npos);
        }
        for (size_t i = otherSeen; i < otherRequests.size(); ++i)
        {
            EXPECT_EQ(otherRequests[i].find("secret"), std::string::npos) << otherRequests[i];
            EXPECT_EQ(otherRequests[i].find("Withheld"), std::string::npos) << otherRequests[i];
            EXPECT_NE(otherRequests[i].find("X-Plain: kept"), std::string::npos);
        }
        firstSeen = firstRequests.size();
        otherSeen = otherRequests.size();
    }
}

// A Location the engine reads differently from libcurl must not carry the credentials to another
// origin: with every byte 0-255 in a redirect to another origin (in its path, in a user name
// before its address, and between an address of the first origin and the other's), the other
// origin never sees them.
// A space used to make the engine's parse fail while libcurl went on, credentials and all.
TEST(WWW, NoLocationByteCarriesTheCredentialsToAnotherOrigin)
{
    TestHttpServer first;
    TestHttpServer other;
    other.Set("/landed", Response{"HTTP/1.1 200 OK", {}, "elsewhere"});
    const std::string otherHost = "127.0.0.1:" + std::to_string(other.Port());
    const std::string firstHost = "127.0.0.1:" + std::to_string(first.Port());
    struct Form
    {
        const char* name;
        std::string before, after;
    };
    const Form forms[] = {
        {"in the path", "http://" + otherHost + "/s", "p"},
        // Before the other's address rather than in its name: a name would be looked up.
        {"in the user name", "http://", "@" + otherHost + "/landed"},
        {"between two authorities", "http://" + firstHost, "@" + otherHost + "/landed"},
    };
    WWWHeaders headers;
    headers["Proxy-Authorization"] = "Basic proxysecret";
    headers["Authorization"] = "Bearer authsecret";
    headers["Cookie"] = "session=cookiesecret";
    for (const Form& form : forms)
        for (int byte = 0; byte < 256; ++byte)
        {
            SCOPED_TRACE(std::string(form.name) + ", byte " + std::to_string(byte));
            const std::string path = "/hop" + std::to_string(byte);
            first.Set(
                path,
                Response{"HTTP/1.1 302 Found", {"Location: " + form.before + char(byte) + form.after}, ""});
            const size_t seenBefore = other.Requests().size();
            WWW* www = WWW::Create(first.Url(path).c_str(), nullptr, 0, headers);
            ASSERT_TRUE(WaitDone(www));
            www->Release();
            const std::vector<std::string> requests = other.Requests();
            for (size_t i = seenBefore; i < requests.size(); ++i)
                EXPECT_EQ(requests[i].find("secret"), std::string::npos) << requests[i];
        }
    // The form the fault was met with still reaches its target, only without the credentials.
    other.Set("/sp%20evil", Response{"HTTP/1.1 200 OK", {}, "spaced"});
    first.Set("/spaced", Response{"HTTP/1.1 302 Found", {"Location: http://" + otherHost + "/sp evil"}, ""});
    WWW* www = WWW::Create(first.Url("/spaced").c_str(), nullptr, 0, headers);
    ASSERT_TRUE(WaitDone(www));
    EXPECT_EQ(BodyOf(www), "spaced");
    www->Release();
}

// A download follows as many redirects as a web request does (32) and ends the next with the
// web requests' error; a server that redirects to itself is stopped there too.
TEST(WWW, RedirectsEndAtTheWebRequestLimit)
{
    TestHttpServer server;
    const int kLongest = 33;
    for (int hop = 0; hop < kLongest; ++hop)
        server.Set("/chain" + std::to_string(hop),
                   Response{"HTTP/1.1 302 Found", {"Location: /chain" + std::to_string(hop + 1)}, ""});
    server.Set("/chain" + std::to_string(kLongest), Response{"HTTP/1.1 200 OK", {}, "end"});
    server.Set("/loop", Response{"HTTP/1.1 302 Found", {"Location: /loop"}, ""});
    struct Case
    {
        const char* name;
        std::string path;
        const char* error; // null: the body "end" arrives
    };
    const Case cases[] = {
        {"32 redirects are followed", "/chain1", nullptr},
        {"the 33rd is refused", "/chain0", "Redirect limit exceeded"},
        {"a loop", "/loop", "Redirect limit exceeded"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const size_t before = server.Requests().size();
        WWW* www = WWW::Create(server.Url(c.path).c_str(), nullptr, 0, WWWHeaders());
        ASSERT_TRUE(WaitDone(www));
        if (c.error == nullptr)
        {
            EXPECT_EQ(www->GetError(), nullptr) << www->GetError();
            EXPECT_EQ(BodyOf(www), "end");
        }
        else
        {
            ASSERT_NE(www->GetError(), nullptr);
            EXPECT_STREQ(www->GetError(), c.error);
        }
        // The first request and 32 redirects, never more.
        EXPECT_EQ(server.Requests().size() - before, 33u);
        www->Release();
    }
}
