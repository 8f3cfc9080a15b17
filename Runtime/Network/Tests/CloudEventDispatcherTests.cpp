// The cloud upload dispatcher: the JSON body of a batch, the data block ID, and the retry
// schedule after failed uploads.

#include "Runtime/Network/CloudEventDispatcher.h"
#include "Runtime/Network/Tests/CloudTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Turns a header and plain texts into the event block that BuildBody takes, keeping the order of
// the texts.
struct BlockOf
{
    BlockOf(const std::string& header, const std::vector<std::string>& texts)
    {
        block.header = header;
        for (const std::string& text : texts)
            block.events.push_back(CloudEvent::Create(text, 0));
    }
    CloudEventBlock block;
};
} // namespace

TEST(CloudEventDispatcherTest, BatchBodies)
{
    // The cases hold references to these configurations, so both must outlive the table and be
    // filled in before the loop runs.
    CloudServiceConfig standard;
    CloudServiceConfig renamed;
    renamed.headerKey = "h";
    renamed.eventsKey = "list";
    struct Case
    {
        const char* name;
        const CloudServiceConfig& config;
        std::string header;
        std::vector<std::string> events;
        // How many events from the front of the block belong to the batch. Empty ones count as
        // well: the fourth case passes 3 and gets one event in the body.
        size_t count;
        std::string body;
    };
    // Event texts such as a and b are not valid JSON on their own. The expected bodies show that
    // header and events are pasted in as they stand, without quoting or escaping.
    const Case cases[] = {
        {"header and two events", standard, "{}", {"a", "b"}, 2, "{\"header\":{},\"events\":[a,b]}"},
        {"no header key without a header", standard, "", {"{\"x\":1}"}, 1, "{\"events\":[{\"x\":1}]}"},
        {"only the batch's events", standard, "{}", {"a", "b", "c"}, 2, "{\"header\":{},\"events\":[a,b]}"},
        {"empty events left out", standard, "{}", {"", "b", ""}, 3, "{\"header\":{},\"events\":[b]}"},
        {"keys from the configuration", renamed, "1", {"a"}, 1, "{\"h\":1,\"list\":[a]}"},
    };
    for (const Case& c : cases)
    {
        // Names the case in a failure message, as all cases share one expectation.
        SCOPED_TRACE(c.name);
        BlockOf block(c.header, c.events);
        EXPECT_EQ(CloudEventDispatcher::BuildBody(c.config, block.block, c.count), c.body);
    }
}

TEST(CloudEventDispatcherTest, DataBlockIdIsTheBodyHashInLowerCaseHex)
{
    const std::string id = CloudEventDispatcher::MakeDataBlockId("{\"events\":[a]}");
    // 32 hex digits stand for 16 bytes. The checks below cover the alphabet, that equal bodies
    // give equal IDs, and that a changed event changes the ID; no fixed hash value is compared.
    ASSERT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    EXPECT_EQ(id, CloudEventDispatcher::MakeDataBlockId("{\"events\":[a]}"));
    EXPECT_NE(id, CloudEventDispatcher::MakeDataBlockId("{\"events\":[b]}"));
}

// Drives the retry schedule by calling OnUploadCompleted directly, so the delays are checked
// without waiting for them or for a real upload.
class CloudRetryTest : public cloudtest::CloudFolderTest
{
protected:
    // The scheduler runs before Setup receives it, and Setup comes before the start. A failed
    // ASSERT here leaves only this helper, not the test that called it.
    void Start(const std::vector<int>& intervals)
    {
        m_Scheduler.Start();
        ASSERT_TRUE(m_Dispatcher.Setup(m_Scratch.string(), m_Buffer, sizeof(m_Buffer), &m_Scheduler));
        CloudServiceConfig config;
        config.retryIntervals = intervals;
        config.url = "http://127.0.0.1:1/unused";
        ASSERT_TRUE(m_Dispatcher.StartEventDispatcher(config));
    }
    void TearDown() override
    {
        // Stopped before the base class tears down and before the members it works with are
        // destroyed.
        m_Scheduler.Stop();
        CloudFolderTest::TearDown();
    }

    // Declared before the dispatcher, which is constructed with it, and so destroyed after it.
    CloudWebRequest m_Request;
    CloudEventDispatcher m_Dispatcher{m_Request};
    CloudJobScheduler m_Scheduler;
    char m_Buffer[64];
};

TEST_F(CloudRetryTest, FailuresWalkTheIntervalsAndAResetStartsAgain)
{
    Start({30, 60, 120});
    // The argument true means failure. The index moves on before the delay is read, so it goes
    // from 0 to 1 and picks 60 rather than 30.
    m_Dispatcher.OnUploadCompleted(true);
    EXPECT_TRUE(m_Dispatcher.IsRetryWaiting());
    EXPECT_EQ(m_Dispatcher.GetRetryDelay(), 60) << "the first failure waits the second interval";
    m_Dispatcher.OnUploadCompleted(true);
    EXPECT_EQ(m_Dispatcher.GetRetryDelay(), 120);
    m_Dispatcher.OnUploadCompleted(true);
    EXPECT_EQ(m_Dispatcher.GetRetryDelay(), 120) << "the last interval repeats";
    m_Dispatcher.ResetNetworkRetryIndex();
    EXPECT_EQ(m_Dispatcher.GetRetryDelay(), 30) << "a waiting retry takes the first interval";
    // Shows that the reset also put the index back to 0: the next failure gives 60 again, not 120.
    m_Dispatcher.OnUploadCompleted(true);
    EXPECT_EQ(m_Dispatcher.GetRetryDelay(), 60);
    // A success ends the wait and reports a delay of 0, not the first interval.
    m_Dispatcher.OnUploadCompleted(false);
    EXPECT_FALSE(m_Dispatcher.IsRetryWaiting());
    EXPECT_EQ(m_Dispatcher.GetRetryIndex(), 0);
    EXPECT_EQ(m_Dispatcher.GetRetryDelay(), 0);
}

TEST_F(CloudRetryTest, WithoutIntervalsARetryWaitsAMinute)
{
    Start({});
    m_Dispatcher.OnUploadCompleted(true);
    EXPECT_EQ(m_Dispatcher.GetRetryDelay(), 60);
    // With no intervals to go back to, a reset leaves the one-minute delay in place.
    m_Dispatcher.ResetNetworkRetryIndex();
    EXPECT_EQ(m_Dispatcher.GetRetryDelay(), 60);
    // Paused or stopped, answers change nothing.
    m_Dispatcher.OnUploadCompleted(false);
    // The success just before cleared the waiting retry, so the check after the stop shows that
    // the later failure was ignored.
    ASSERT_TRUE(m_Dispatcher.StopEventDispatcher());
    m_Dispatcher.OnUploadCompleted(true);
    EXPECT_FALSE(m_Dispatcher.IsRetryWaiting());
    // Stopping twice, or pausing once stopped, is refused with false.
    EXPECT_FALSE(m_Dispatcher.StopEventDispatcher());
    EXPECT_FALSE(m_Dispatcher.PauseEventDispatcher());
}
