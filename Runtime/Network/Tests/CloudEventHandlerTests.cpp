// The cloud event queue: the archived event line format, a block written to disk and read
// back, and the event handler's closing of blocks by count, by flag, by time, and its
// dropping of events while all four blocks are taken.

#include "Runtime/Foundation/Files/PathNameUtility.h"
#include "Runtime/Network/CloudEventHandler.h"
#include "Runtime/Network/Tests/CloudTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using cloudtest::BlockFolders;
using cloudtest::ReadFile;

namespace
{
// Records what the event handler tells the dispatcher; `take` keeps closed blocks in use as
// an uploading dispatcher would.
struct RecordingDispatcher : ICloudEventBlockListener
{
    void OnBlockStarted(CloudEventBlock& block) override { started.push_back(block.fileName); }
    void OnBlockClosed(CloudEventBlock& block) override
    {
        closedEvents.push_back(int(block.events.size()));
        if (take)
            block.uploading = true;
        ++closed;
    }
    bool take = false;
    std::vector<std::string> started;
    std::vector<int> closedEvents;
    std::atomic<int> closed{0};
};

class CloudEventHandlerTest : public cloudtest::CloudFolderTest
{
protected:
    void SetUp() override
    {
        CloudFolderTest::SetUp();
        m_Folder = (m_Scratch / "ArchivedEvents").string();
        std::filesystem::create_directories(m_Folder);
        m_Scheduler.Start();
        ASSERT_TRUE(m_Handler.Setup(m_Folder, &m_Scheduler));
        m_Handler.SetDispatcher(&m_Dispatcher);
    }
    void TearDown() override
    {
        m_Scheduler.Stop();
        CloudFolderTest::TearDown();
    }
    void Queue(const std::string& text, int flags)
    {
        CloudEvent* event = CloudEvent::Create(text, flags);
        ASSERT_TRUE(m_Handler.QueueEvent(event));
        event->Release();
    }
    bool Idle()
    {
        return cloudtest::WaitUntil([&] { return m_Handler.GetPendingEventJobs() == 0; });
    }

    std::string m_Folder;
    CloudJobScheduler m_Scheduler;
    CloudEventHandler m_Handler;
    RecordingDispatcher m_Dispatcher;
};
} // namespace

TEST(CloudEventLineTest, FlagsPrefixOfArchivedLines)
{
    struct Case
    {
        const char* name;
        const char* line;
        bool parsed;
        unsigned flags;
        const char* text;
    };
    const Case cases[] = {
        {"flags and text", "(2){\"a\":1}", true, 2, "{\"a\":1}"},
        {"flags closing the line", "(1)", true, 1, ""},
        {"not a number", "(x)text", false, 0, ""},
        {"no closing parenthesis", "(3text", false, 0, ""},
        {"plain event", "{\"a\":1}", false, 0, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        unsigned flags = 0;
        std::string text;
        EXPECT_EQ(ParseArchivedEventFlags(c.line, flags, text), c.parsed);
        if (c.parsed)
        {
            EXPECT_EQ(flags, c.flags);
            EXPECT_EQ(text, c.text);
        }
    }
}

TEST_F(CloudEventHandlerTest, BlockWrittenAndReadBack)
{
    CloudEventBlock block;
    block.folder = m_Folder;
    block.header = "{\"session\":7}";
    for (const auto& [text, flags] : std::vector<std::pair<std::string, int>>{
             {"{\"first\":1}", 0}, {"{\"second\":\"a longer event text\"}", 2}, {"third", 0}})
        block.events.push_back(CloudEvent::Create(text, flags));
    ASSERT_TRUE(block.Write());
    EXPECT_FALSE(block.dirty);
    ASSERT_EQ(BlockFolders(m_Folder).size(), 1u);
    const std::filesystem::path path = BlockFolders(m_Folder)[0];
    EXPECT_EQ(path.filename().string(), block.fileName);
    // "<ID>.<8 hex digits>", the ID being the calendar second times 100000 plus the counter.
    const size_t dot = block.fileName.find('.');
    ASSERT_NE(dot, std::string::npos);
    EXPECT_EQ(block.fileName.substr(0, dot), std::to_string(block.id));
    EXPECT_EQ(block.fileName.size() - dot - 1, 8u);
    EXPECT_EQ(block.id, uint64_t(block.time) * 100000u + block.counter);
    EXPECT_EQ(ReadFile(path / "e"), "{\"first\":1}\n(2){\"second\":\"a longer event text\"}\nthird\n");
    EXPECT_EQ(ReadFile(path / "s"), "{\"session\":7}");

    // Read back through a buffer smaller than a line: lines span chunks. An empty line is
    // skipped and a last line without a line feed is dropped.
    cloudtest::WriteFile(path / "e", ReadFile(path / "e") + "\n(1)\nunfinished");
    CloudEventBlock loaded;
    loaded.folder = m_Folder;
    char buffer[7];
    ASSERT_TRUE(loaded.Load(block.fileName, buffer, sizeof(buffer)));
    ASSERT_EQ(loaded.events.size(), 4u);
    EXPECT_EQ(loaded.events[0]->text, "{\"first\":1}");
    EXPECT_EQ(loaded.events[0]->flags, 0);
    EXPECT_EQ(loaded.events[1]->text, "{\"second\":\"a longer event text\"}");
    EXPECT_EQ(loaded.events[1]->flags, 2);
    EXPECT_EQ(loaded.events[2]->text, "third");
    EXPECT_EQ(loaded.events[3]->text, "");
    EXPECT_EQ(loaded.events[3]->flags, 1);
    EXPECT_EQ(loaded.header, "{\"session\":7}");

    // Written again with fewer events, the file holds only those (no stale tail).
    loaded.RemoveFirstEvents(3);
    ASSERT_TRUE(loaded.Write());
    EXPECT_EQ(ReadFile(path / "e"), "(1)\n");

    CloudEventBlock missing;
    missing.folder = m_Folder;
    EXPECT_FALSE(missing.Load("123.00000000", buffer, sizeof(buffer)));
}

TEST_F(CloudEventHandlerTest, BlocksCloseByCountByFlagAndByTime)
{
    ASSERT_TRUE(m_Handler.StartEventHandler("{}", 3, 1));
    // Three events at three per block: one folder whose "e" has three lines.
    Queue("a", 0);
    Queue("b", 0);
    Queue("c", 0);
    ASSERT_TRUE(Idle());
    ASSERT_EQ(m_Dispatcher.closed.load(), 1);
    EXPECT_EQ(m_Dispatcher.closedEvents[0], 3);
    ASSERT_EQ(BlockFolders(m_Folder).size(), 1u);
    EXPECT_EQ(ReadFile(BlockFolders(m_Folder)[0] / "e"), "a\nb\nc\n");
    EXPECT_EQ(ReadFile(BlockFolders(m_Folder)[0] / "s"), "{}");
    EXPECT_EQ(m_Handler.GetCurrentBlockIndex(), int(CloudEventHandler::kNoBlock));
    std::filesystem::remove_all(BlockFolders(m_Folder)[0]);

    // Flags 2 write the block at once (the dispatcher hears of its name); it stays open.
    Queue("d", CloudEvent::kWriteNow);
    ASSERT_TRUE(Idle());
    ASSERT_EQ(BlockFolders(m_Folder).size(), 1u);
    EXPECT_EQ(ReadFile(BlockFolders(m_Folder)[0] / "e"), "(2)d\n");
    ASSERT_EQ(m_Dispatcher.started.size(), 1u);
    EXPECT_EQ(m_Dispatcher.started[0], BlockFolders(m_Folder)[0].filename().string());
    EXPECT_EQ(m_Dispatcher.closed.load(), 1);

    // The flush timer (1 s here) closes it from the frame step.
    EXPECT_TRUE(m_Handler.IsTimerArmed());
    ASSERT_TRUE(
        cloudtest::PumpUntil([&] { m_Handler.Tick(); }, [&] { return m_Dispatcher.closed.load() == 2; }));
    EXPECT_EQ(m_Dispatcher.closedEvents[1], 1);
    std::filesystem::remove_all(BlockFolders(m_Folder)[0]);

    // Flags 1 close a block even when it holds only that event.
    Queue("e", CloudEvent::kFlushNow);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(m_Dispatcher.closed.load(), 3);
    ASSERT_EQ(BlockFolders(m_Folder).size(), 1u);
    EXPECT_EQ(ReadFile(BlockFolders(m_Folder)[0] / "e"), "(1)e\n");
}

TEST_F(CloudEventHandlerTest, EventsBeyondFourTakenBlocksAreDroppedAndReleased)
{
    m_Dispatcher.take = true;
    ASSERT_TRUE(m_Handler.StartEventHandler("", 1, 60));
    for (int i = 0; i < 4; ++i)
        Queue("kept" + std::to_string(i), 0);
    CloudEvent* dropped = CloudEvent::Create("dropped", 0);
    ASSERT_TRUE(m_Handler.QueueEvent(dropped));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(m_Dispatcher.closed.load(), 4);
    EXPECT_EQ(dropped->GetRefCount(), 1) << "the job gave its reference back";
    for (int i = 0; i < CloudEventHandler::kBlockCount; ++i)
    {
        EXPECT_TRUE(m_Handler.GetBlock(i).inUse);
        for (CloudEvent* event : m_Handler.GetBlock(i).events)
            EXPECT_NE(event, dropped);
    }
    dropped->Release();
}

TEST_F(CloudEventHandlerTest, StatesRefuseWhatTheyMust)
{
    CloudEvent* event = CloudEvent::Create("x", 0);
    EXPECT_FALSE(m_Handler.QueueEvent(event)) << "set up but not started";
    EXPECT_FALSE(m_Handler.PauseEventHandler(false));
    EXPECT_FALSE(m_Handler.StopEventHandler());
    EXPECT_FALSE(m_Handler.Setup(m_Folder, &m_Scheduler)) << "only once";
    ASSERT_TRUE(m_Handler.StartEventHandler("{}", 10, 60));
    EXPECT_TRUE(m_Handler.StartEventHandler("{}", 10, 60)) << "running already";
    ASSERT_TRUE(m_Handler.QueueEvent(event));
    ASSERT_TRUE(Idle());
    // Stopping closes the open block on the spot; the dispatcher is not told any more.
    EXPECT_TRUE(m_Handler.StopEventHandler());
    EXPECT_EQ(m_Handler.GetCurrentBlockIndex(), int(CloudEventHandler::kNoBlock));
    EXPECT_EQ(m_Dispatcher.closed.load(), 0);
    ASSERT_EQ(BlockFolders(m_Folder).size(), 1u);
    EXPECT_EQ(ReadFile(BlockFolders(m_Folder)[0] / "e"), "x\n");
    EXPECT_FALSE(m_Handler.QueueEvent(event));
    event->Release();

    CloudEventHandler fresh;
    EXPECT_FALSE(fresh.StartEventHandler("{}", 1, 1)) << "not set up";
}

// A pause that flushes hands the close to the worker; a stop right after closes the same
// block on the main thread. The rounds move the stop from before the worker reaches the
// block (up to 1.2 ms later) so that either side closes first in some rounds. Whichever comes
// second must find the block closed: each round leaves one folder with its one event, and the
// event is released exactly once.
TEST_F(CloudEventHandlerTest, AStopWhileTheWorkerFlushesClosesTheBlockOnce)
{
    const int kRounds = 60;
    std::vector<CloudEvent*> events;
    for (int round = 0; round < kRounds; ++round)
    {
        SCOPED_TRACE(round);
        ASSERT_TRUE(m_Handler.StartEventHandler("{}", 100, 60));
        CloudEvent* event = CloudEvent::Create("e" + std::to_string(round), 0);
        events.push_back(event);
        ASSERT_TRUE(m_Handler.QueueEvent(event));
        ASSERT_TRUE(Idle());
        // The worker is kept busy until the flush is queued behind, so that it takes the
        // flush up at once; the stop follows after a pause that grows by round, so that the
        // rounds sweep the moments at which the worker reaches the block.
        // Shared with the job, and let go however the round ends, so that no failure here
        // leaves the worker spinning.
        struct Gate
        {
            std::atomic<bool> busy{false};
            std::atomic<bool> go{false};
        };
        const auto gate = std::make_shared<Gate>();
        const std::unique_ptr<Gate, void (*)(Gate*)> letGo(gate.get(), [](Gate* g) { g->go = true; });
        m_Scheduler.Schedule(
            [gate]
            {
                gate->busy = true;
                while (!gate->go.load())
                    std::this_thread::yield();
            });
        ASSERT_TRUE(cloudtest::WaitUntil([&] { return gate->busy.load(); }));
        ASSERT_TRUE(m_Handler.PauseEventHandler(true));
        gate->go = true;
        const auto stopAt = std::chrono::steady_clock::now() + std::chrono::microseconds(20 * round);
        while (std::chrono::steady_clock::now() < stopAt)
        {
        }
        EXPECT_TRUE(m_Handler.StopEventHandler());
        // The worker runs its jobs in order: once this one ran, the flush has too.
        const auto drained = std::make_shared<std::atomic<bool>>(false);
        m_Scheduler.Schedule([drained] { *drained = true; });
        ASSERT_TRUE(cloudtest::WaitUntil([&] { return drained->load(); }));
        EXPECT_EQ(m_Handler.GetCurrentBlockIndex(), int(CloudEventHandler::kNoBlock));
        EXPECT_EQ(event->GetRefCount(), 1) << "only the test's reference is left";
    }
    std::vector<std::string> lines;
    for (const std::filesystem::path& folder : BlockFolders(m_Folder))
        lines.push_back(ReadFile(folder / "e"));
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> expected;
    for (int round = 0; round < kRounds; ++round)
        expected.push_back("e" + std::to_string(round) + "\n");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
    for (CloudEvent* event : events)
        event->Release();
}
