// A cloud service handler: its folders, the file storage and its refusals, server-file
// downloads with ETag revalidation, and the event queue uploaded to a loopback server in
// batches (with a failed upload retried); and the manager's handler map and frame slot.

#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Network/CloudServiceHandler.h"
#include "Runtime/Network/CloudWebServicesManager.h"
#include "Runtime/Network/Tests/CloudTestSupport.h"
#include "Runtime/Web/Tests/TestHttpServer.h"
#include "Runtime/PlayerShell/PlayerLoopCallbacks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

using cloudtest::BlockFolders;
using cloudtest::PumpUntil;
using cloudtest::ReadFile;

namespace
{
// Flattens each callback into one string, so a test compares name, ETag or text, and outcome in a
// single check. Restore reports can arrive without a frame step running, hence the mutex around
// `restored`; `downloads` is read by the tests between frame steps and has no lock.
struct RecordingServiceListener : ICloudServiceListener
{
    void OnFileDownloaded(const std::string& fileName, const std::string& etag, bool changed,
                          int responseCode) override
    {
        // An empty ETag still leaves its two separating spaces, so a 404 without one reads
        // "other.txt  changed 404".
        downloads.push_back(fileName + " " + etag + " " + (changed ? "changed" : "unchanged") + " " +
                            std::to_string(responseCode));
    }
    void OnFileRestored(const std::string& fileName, const std::string& text, bool success) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        restored.push_back(fileName + " " + text + " " + (success ? "ok" : "failed"));
    }
    std::vector<std::string> downloads;
    std::mutex mutex;
    std::vector<std::string> restored;
};

// Holds one analytics handler per test, created but not initialised, so that each test chooses the
// project id and can check the refusals that come before `Initialize`. The listener is a fixture
// member and therefore outlives the handler's release in `TearDown`.
class CloudServiceHandlerTest : public cloudtest::CloudFolderTest
{
protected:
    void SetUp() override
    {
        CloudFolderTest::SetUp();
        m_Handler = CloudServiceHandler::Create(nullptr);
        // The type decides the last part of the service folder ("Analytics"), so it is set before
        // any test calls `Initialize`.
        m_Handler->SetServiceType(kCloudServiceAnalytics);
        m_Handler->SetListener(&m_Listener);
    }
    void TearDown() override
    {
        // The handler goes first, while the data path queries and the scratch folder it works in
        // still exist; the base class removes both.
        m_Handler->Release();
        CloudFolderTest::TearDown();
    }
    // `done` is checked before each `Update`, so no further frame step runs once it holds. That
    // lets a test stop in a passing state, such as a waiting retry, and inspect it. Gives up with
    // false after ten seconds.
    bool Pump(const std::function<bool()>& done)
    {
        return PumpUntil([&] { m_Handler->Update(); }, done);
    }
    // The POSTs the server received, by their bodies.
    static std::vector<std::string> Posts(webtest::TestHttpServer& server)
    {
        // Keeps the server's request order, which the batch test relies on. The trailing space in
        // the five compared characters makes the method match as a whole word.
        std::vector<std::string> bodies;
        for (const std::string& request : server.Requests())
            if (request.compare(0, 5, "POST ") == 0)
                bodies.push_back(webtest::RequestBody(request));
        return bodies;
    }

    CloudServiceHandler* m_Handler = nullptr;
    RecordingServiceListener m_Listener;
};
} // namespace

TEST_F(CloudServiceHandlerTest, InitializeMakesTheFoldersOnce)
{
    std::string text;
    // Before `Initialize` there is no service folder, so every operation answers false, `Shutdown`
    // included.
    EXPECT_FALSE(m_Handler->SaveFile("a.txt", "x")) << "not initialised";
    EXPECT_FALSE(m_Handler->RestoreFile("a.txt", text));
    EXPECT_FALSE(m_Handler->StartEventHandler("{}", 1, 1));
    EXPECT_FALSE(m_Handler->Shutdown());

    ASSERT_TRUE(m_Handler->Initialize("p1"));
    const std::filesystem::path service = Persistent() / "Zelva" / "p1" / "Analytics";
    EXPECT_EQ(m_Handler->GetServiceFolder(), service.string());
    EXPECT_TRUE(std::filesystem::is_directory(service / "ArchivedEvents"));
    EXPECT_FALSE(m_Handler->Initialize("p1")) << "a second Initialize is refused";
    EXPECT_TRUE(m_Handler->Shutdown());
    EXPECT_FALSE(m_Handler->IsInitialized());
    EXPECT_TRUE(m_Handler->Initialize("p2")) << "a shut-down handler may start again";
    EXPECT_TRUE(
        std::filesystem::is_directory(Persistent() / "Zelva" / "p2" / "Analytics" / "ArchivedEvents"));
}

TEST_F(CloudServiceHandlerTest, TheOlderCloudFolderMovesToTheServiceFolder)
{
    // The older layout has an extra "Cloud" level between the project id and the service name.
    // `Initialize` must carry the whole tree over, archived blocks included, or events not yet
    // uploaded would be lost.
    const std::filesystem::path older = Persistent() / "Zelva" / "p1" / "Cloud" / "Analytics";
    std::filesystem::create_directories(older / "ArchivedEvents" / "1.00000000");
    cloudtest::WriteFile(older / "ArchivedEvents" / "1.00000000" / "e", "kept\n");
    ASSERT_TRUE(m_Handler->Initialize("p1"));
    // The old folder must be gone, not just copied; otherwise its events would exist twice.
    EXPECT_FALSE(std::filesystem::exists(older));
    EXPECT_EQ(ReadFile(Persistent() / "Zelva" / "p1" / "Analytics" / "ArchivedEvents" / "1.00000000" / "e"),
              "kept\n");
}

TEST_F(CloudServiceHandlerTest, UnsafeNamesAreRefused)
{
    // The project id becomes a single folder name, so separators of either kind are refused, and
    // ".." anywhere in it. That is stricter than for file names: "x..y" fails here while
    // "notes..txt" passes below.
    for (const char* id : {"", "a/b", "..", "x..y", "a\\b"})
    {
        SCOPED_TRACE(id);
        // Cleared for each id, so that a message left by the previous one cannot satisfy the
        // check.
        logcapture::Lines().clear();
        EXPECT_FALSE(m_Handler->Initialize(id));
        EXPECT_TRUE(logcapture::Has("cannot name a folder"));
    }
    ASSERT_TRUE(m_Handler->Initialize("p1"));
    std::string text;
    // File names may not be absolute or contain a ".." step. In "sub/../../x" the first ".."
    // cancels "sub" and the second would leave the service folder; the last name does its step
    // with backslashes.
    for (const char* name : {"", "/etc/passwd", "../outside.txt", "sub/../../x", "..", "a\\..\\b"})
    {
        SCOPED_TRACE(name);
        EXPECT_FALSE(m_Handler->SaveFile(name, "x"));
        EXPECT_FALSE(m_Handler->RestoreFile(name, text));
        EXPECT_FALSE(m_Handler->SaveFileFromServer(name, "http://127.0.0.1:1/", CloudHeaderMap()));
    }
    // This is where "../outside.txt" would have landed, one level above "Analytics".
    EXPECT_FALSE(std::filesystem::exists(Persistent() / "Zelva" / "p1" / "outside.txt"));
    // A refused name must not enter the download queue, not even to fail later.
    EXPECT_EQ(m_Handler->GetFileDownloadCount(), 0u);
    EXPECT_TRUE(CloudServiceHandler::IsSafeFileName("notes..txt")) << "dots inside a name are fine";
}

TEST_F(CloudServiceHandlerTest, SavedFilesRestore)
{
    ASSERT_TRUE(m_Handler->Initialize("p1"));
    // The first text has 24 characters and the second 5, so a save that overwrote without
    // truncating would leave a visible tail.
    ASSERT_TRUE(m_Handler->SaveFile("notes.txt", "a rather long first text"));
    ASSERT_TRUE(m_Handler->SaveFile("notes.txt", "short"));
    std::string text;
    ASSERT_TRUE(m_Handler->RestoreFile("notes.txt", text));
    EXPECT_EQ(text, "short") << "a save replaces the whole file";
    // Saving nothing succeeds, yet restoring it answers false, just as for a missing file; a
    // caller cannot tell the two apart by the result.
    ASSERT_TRUE(m_Handler->SaveFile("empty.txt", ""));
    EXPECT_FALSE(m_Handler->RestoreFile("empty.txt", text)) << "an empty file restores nothing";
    EXPECT_FALSE(m_Handler->RestoreFile("missing.txt", text));
    std::filesystem::create_directories(Persistent() / "Zelva" / "p1" / "Analytics" / "folder");
    EXPECT_FALSE(m_Handler->SaveFile("folder", "x")) << "a folder is not a file";

    ASSERT_TRUE(m_Handler->RestoreFileAsync("notes.txt"));
    // The request for a missing file is accepted too: the return value only says that the work was
    // queued, and the failure comes through the listener.
    ASSERT_TRUE(m_Handler->RestoreFileAsync("missing.txt"));
    // No `Update` is called here, so the restore reports must arrive without the frame step. They
    // are expected in the order of the requests.
    ASSERT_TRUE(cloudtest::WaitUntil(
        [&]
        {
            std::lock_guard<std::mutex> lock(m_Listener.mutex);
            return m_Listener.restored.size() == 2;
        }));
    EXPECT_EQ(m_Listener.restored, (std::vector<std::string>{"notes.txt short ok", "missing.txt  failed"}));
}

TEST_F(CloudServiceHandlerTest, ServerFilesRevalidateByETagOneAtATime)
{
    webtest::TestHttpServer server;
    webtest::Response file;
    // The quotes belong to the ETag value and come back in the listener's report.
    file.headers = {"ETag: \"v1\""};
    file.body = "server content";
    server.Set("/file", file);
    ASSERT_TRUE(m_Handler->Initialize("p1"));

    ASSERT_TRUE(m_Handler->SaveFileFromServer("server.txt", server.Url("/file"), CloudHeaderMap()));
    ASSERT_TRUE(Pump([&] { return m_Listener.downloads.size() == 1; }));
    EXPECT_EQ(m_Listener.downloads[0], "server.txt \"v1\" changed 200");
    EXPECT_EQ(ReadFile(Persistent() / "Zelva" / "p1" / "Analytics" / "server.txt"), "server content");

    // Sent with the ETag the server still has: 304, unchanged, the file kept. The second
    // download waits for the first one's report.
    webtest::Response notModified;
    // The 304 is a prepared answer under its own path. That the ETag was really sent is checked on
    // the request text below.
    notModified.statusLine = "HTTP/1.1 304 Not Modified";
    notModified.headers = {"ETag: \"v1\""};
    server.Set("/file-304", notModified);
    webtest::Response missing;
    missing.statusLine = "HTTP/1.1 404 Not Found";
    server.Set("/missing", missing);
    ASSERT_TRUE(m_Handler->SaveFileFromServer("server.txt", server.Url("/file-304"),
                                              CloudHeaderMap{{"If-None-Match", "\"v1\""}}));
    ASSERT_TRUE(m_Handler->SaveFileFromServer("other.txt", server.Url("/missing"), CloudHeaderMap()));
    // The count takes in the running download as well as the waiting one.
    EXPECT_EQ(m_Handler->GetFileDownloadCount(), 2u);
    // Waits without calling `Update`, so the finished transfer stays unreported. Two requests are
    // the first download and the 304; a third would mean that "other.txt" had started too early.
    ASSERT_TRUE(cloudtest::WaitUntil([&] { return server.Requests().size() == 2; }));
    // Absence can only be shown by allowing time: a download wrongly started alongside would reach
    // the loopback server within this pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(server.Requests().size(), 2u) << "the second download has not started";
    EXPECT_NE(server.Requests()[1].find("If-None-Match: \"v1\"\r\n"), std::string::npos);
    ASSERT_TRUE(Pump([&] { return m_Listener.downloads.size() == 3; }));
    EXPECT_EQ(m_Listener.downloads[1], "server.txt \"v1\" unchanged 304");
    // "changed" is reported for the 404 as well, so a listener has to look at the response code
    // before it trusts the file.
    EXPECT_EQ(m_Listener.downloads[2], "other.txt  changed 404") << "a failed download still reports";
    EXPECT_EQ(ReadFile(Persistent() / "Zelva" / "p1" / "Analytics" / "server.txt"), "server content");
    EXPECT_EQ(m_Handler->GetFileDownloadCount(), 0u);
}

TEST_F(CloudServiceHandlerTest, EventsUploadInBatchesUntilTheBlockIsGone)
{
    webtest::TestHttpServer server;
    webtest::Response accepted;
    server.Set("/events", accepted);
    ASSERT_TRUE(m_Handler->Initialize("p1"));
    const std::string archived = m_Handler->GetArchivedEventsFolder();
    // Five events per block means the fifth one closes it, and the 60 second timer plays no part.
    ASSERT_TRUE(m_Handler->StartEventHandler("{\"s\":1}", 5, 60));
    for (const char* text : {"1", "2", "3", "4", "5"})
    {
        CloudEvent* event = CloudEvent::Create(text, 0);
        ASSERT_TRUE(m_Handler->QueueEvent(event));
        event->Release();
    }
    CloudServiceConfig config;
    // Five events at two per upload give three requests holding 2, 2 and 1 events.
    config.eventsPerUpload = 2;
    config.url = server.Url("/events");
    ASSERT_TRUE(m_Handler->StartEventDispatcher(config, CloudHeaderMap{{"X-Game", "g"}}));
    // Both conditions are needed: the server has the third body before the handler has processed
    // the answer and removed the folder.
    ASSERT_TRUE(Pump([&] { return Posts(server).size() == 3 && BlockFolders(archived).empty(); }));
    // Event texts go into the array unquoted, so each must already be valid JSON; the text 1
    // arrives as a number. The block's header is repeated in every batch.
    EXPECT_EQ(Posts(server), (std::vector<std::string>{"{\"header\":{\"s\":1},\"events\":[1,2]}",
                                                       "{\"header\":{\"s\":1},\"events\":[3,4]}",
                                                       "{\"header\":{\"s\":1},\"events\":[5]}"}));
    const std::string first = server.Requests()[0];
    EXPECT_NE(first.find("Content-Type: application/json\r\n"), std::string::npos);
    EXPECT_NE(first.find("Accept: */*\r\n"), std::string::npos);
    EXPECT_NE(first.find("X-Game: g\r\n"), std::string::npos);
    // The id is computed again from the received body, which ties the header to exactly the bytes
    // that were sent.
    EXPECT_NE(first.find("data_block_id: " +
                         CloudEventDispatcher::MakeDataBlockId(webtest::RequestBody(first)) + "\r\n"),
              std::string::npos);
}

TEST_F(CloudServiceHandlerTest, AFailedUploadKeepsTheBlockAndSendsTheSameBodyAgain)
{
    webtest::TestHttpServer server;
    webtest::Response failing;
    failing.statusLine = "HTTP/1.1 500 Internal Server Error";
    server.Set("/events", failing);
    ASSERT_TRUE(m_Handler->Initialize("p1"));
    const std::string archived = m_Handler->GetArchivedEventsFolder();
    // With one event per block the event closes its block at once. The empty header leaves the
    // "header" key out of the body altogether.
    ASSERT_TRUE(m_Handler->StartEventHandler("", 1, 60));
    CloudEvent* event = CloudEvent::Create("only", 0);
    ASSERT_TRUE(m_Handler->QueueEvent(event));
    event->Release();
    CloudServiceConfig config;
    config.url = server.Url("/events");
    config.retryIntervals = {1};
    ASSERT_TRUE(m_Handler->StartEventDispatcher(config, CloudHeaderMap()));
    // Pumping stops as soon as the failure has been handled, so the folder is checked between the
    // two attempts.
    ASSERT_TRUE(Pump([&] { return m_Handler->GetDispatcher().IsRetryWaiting(); }));
    EXPECT_EQ(BlockFolders(archived).size(), 1u) << "nothing is removed before a 200";
    ASSERT_TRUE(Pump([&] { return Posts(server).size() == 2; }));
    EXPECT_EQ(Posts(server)[0], "{\"events\":[only]}");
    // The failed batch is sent again unchanged, so its events neither advance nor merge with
    // others.
    EXPECT_EQ(Posts(server)[1], Posts(server)[0]);

    // Once the server accepts, the block folder goes.
    webtest::Response accepted;
    server.Set("/events", accepted);
    ASSERT_TRUE(Pump([&] { return BlockFolders(archived).empty(); }));
}

TEST_F(CloudServiceHandlerTest, BlocksLeftByAnEarlierRunUploadOnStart)
{
    webtest::TestHttpServer server;
    server.Set("/events", webtest::Response());
    ASSERT_TRUE(m_Handler->Initialize("p1"));
    const std::filesystem::path archived = m_Handler->GetArchivedEventsFolder();
    // The folders follow the "<ID>.<8 hex digits>" form of written blocks. The event handler is
    // not started in this test, so the dispatcher has to find them on disk by itself.
    for (const char* name : {"100.0000000a", "200.0000000b"})
    {
        std::filesystem::create_directories(archived / name);
        // The "(2)" prefix holds the event's flags and is stripped on loading; the expected bodies
        // begin with "from".
        cloudtest::WriteFile(archived / name / "e", std::string("(2)from ") + name + "\n");
        cloudtest::WriteFile(archived / name / "s", "{}");
    }
    CloudServiceConfig config;
    // Ten would hold both events, yet two requests are expected: a batch does not cross blocks, as
    // each block has its own header.
    config.eventsPerUpload = 10;
    config.url = server.Url("/events");
    ASSERT_TRUE(m_Handler->StartEventDispatcher(config, CloudHeaderMap()));
    ASSERT_TRUE(Pump([&] { return BlockFolders(archived.string()).empty() && Posts(server).size() == 2; }));
    std::vector<std::string> bodies = Posts(server);
    // Sorted because the order in which the blocks go up is not part of what is checked.
    std::sort(bodies.begin(), bodies.end());
    EXPECT_EQ(bodies, (std::vector<std::string>{"{\"header\":{},\"events\":[from 100.0000000a]}",
                                                "{\"header\":{},\"events\":[from 200.0000000b]}"}));
}

TEST_F(CloudServiceHandlerTest, ShutdownWritesNothingAndStopsTheWork)
{
    ASSERT_TRUE(m_Handler->Initialize("p1"));
    const std::string archived = m_Handler->GetArchivedEventsFolder();
    // One event stays far below both limits, so the block is still open and unwritten when
    // `Shutdown` comes.
    ASSERT_TRUE(m_Handler->StartEventHandler("{}", 10, 60));
    CloudEvent* event = CloudEvent::Create("unwritten", 0);
    ASSERT_TRUE(m_Handler->QueueEvent(event));
    // The event must have reached the block first; otherwise the empty folder below would prove
    // nothing.
    ASSERT_TRUE(
        cloudtest::WaitUntil([&] { return m_Handler->GetEventHandler().GetPendingEventJobs() == 0; }));
    ASSERT_TRUE(m_Handler->Shutdown());
    // `Shutdown` discards the open block, whereas `StopEventHandler` writes it. A caller who wants
    // to keep the events has to stop the event handler first.
    EXPECT_TRUE(BlockFolders(archived).empty());
    EXPECT_FALSE(m_Handler->QueueEvent(event));
    EXPECT_EQ(m_Handler->GetEventHandler().GetState(), int(CloudEventHandler::kNotSetUp));
    EXPECT_EQ(m_Handler->GetDispatcher().GetState(), int(CloudEventDispatcher::kNotSetUp));
    event->Release();
}

// ---------------------------------------------------------------------------------------

namespace
{
// Tests in one process share the class table, so the class is registered only if no earlier test
// did so. The caller owns the result and ends it with `Object::DestroySingleObject`.
CloudWebServicesManager* NewManager()
{
    if (Object::ClassIDToRTTI(CloudWebServicesManager::GetClassIDStatic()) == nullptr)
    {
        RegisterCloudWebServicesManagerClass();
        Object::InitializeAllClasses();
    }
    // The shared class table of another test may have made the record without a factory.
    classtest::FillFactories<CloudWebServicesManager>();
    return static_cast<CloudWebServicesManager*>(Object::Produce(CloudWebServicesManager::GetClassIDStatic(),
                                                                 0, kMemBaseObject, kCreateObjectDefault));
}
} // namespace

TEST_F(CloudServiceHandlerTest, TheManagerKeepsOneHandlerPerTypeAndDrivesTheInitialisedOnes)
{
    CloudWebServicesManager* manager = NewManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetClassID(), 301);
    // Producing the manager fills its frame slot, and destroying it must empty the slot again, or
    // the player loop would call into a manager that is gone.
    EXPECT_EQ(gPlayerLoopCallbacks[kPlayerLoopCloudWebServices], &CloudWebServicesManager::Update);
    CloudServiceHandler* analytics = manager->GetOrCreateHandler(kCloudServiceAnalytics);
    ASSERT_NE(analytics, nullptr);
    EXPECT_EQ(manager->GetOrCreateHandler(kCloudServiceAnalytics), analytics);
    EXPECT_EQ(analytics->GetServiceType(), kCloudServiceAnalytics);
    EXPECT_NE(manager->GetOrCreateHandler(kCloudServiceEditorAnalytics), nullptr);
    // Types without a handler answer null rather than creating one.
    for (int type : {0, 3, 4, -1})
        EXPECT_EQ(manager->GetOrCreateHandler(type), nullptr) << type;

    ASSERT_TRUE(analytics->Initialize("p1"));
    // Two handlers exist by now, but only the initialised one counts as running.
    EXPECT_EQ(manager->GetRunningHandlerCount(), 1u);
    manager->UpdateHandlers();
    EXPECT_EQ(manager->GetRunningHandlerCount(), 1u);
    ASSERT_TRUE(analytics->Shutdown());
    EXPECT_EQ(manager->GetRunningHandlerCount(), 0u);

    // A script reference keeps a handler alive past the manager's own.
    analytics->Retain();
    ASSERT_TRUE(analytics->Initialize("p1"));
    // Destroying the manager shuts its handlers down and drops its own reference to each. The
    // extra `Retain` leaves this one with a count of 1, so it can still be queried, though it is
    // no longer initialised.
    Object::DestroySingleObject(manager);
    EXPECT_EQ(gPlayerLoopCallbacks[kPlayerLoopCloudWebServices], nullptr);
    EXPECT_FALSE(analytics->IsInitialized()) << "the manager shut its handlers down";
    EXPECT_EQ(analytics->GetRefCount(), 1);
    analytics->Release();
}
