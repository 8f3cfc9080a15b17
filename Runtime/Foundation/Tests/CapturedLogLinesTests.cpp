/*
 * Logs through the engine's own calls and checks what the capture helpers kept of each line. A
 * ScopedCapture collects entries from its construction to its destruction, while the free
 * functions in logcapture read one process-wide list that outlives the scopes. The tests go from
 * one line at a time to cleared, consecutive and nested scopes, then to several threads at once.
 * The last test leaves capturing aside and checks how log record handlers are registered and
 * removed.
 */
#include "Runtime/Foundation/Tests/CapturedLogLines.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Log/LogControl.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
// Each row is logged through DebugStringToFile and read back as one entry. The type is worked out
// from the mode bits, while the mode and the instance ID must come back unchanged, a negative ID
// included.
TEST(CapturedLogLines, KeepsEachEntrysTypeModeAndInstanceID)
{
    struct Case
    {
        const char* name;
        const char* message;
        // A non-zero number is appended to the text: "no file" with 2 becomes "no file (Error:
        // 2)". Zero adds nothing.
        int32_t errorNum;
        int32_t mode;
        int32_t instanceID;
        const char* text;
        LogType type;
    };
    const Case cases[] = {
        {"an error of an object", "broken mesh", 0, kLogModeError, 42, "broken mesh", LogType_Error},
        {"a warning without an object", "slow path", 0, kLogModeWarning, 0, "slow path", LogType_Warning},
        {"a plain message", "hello", 0, kLogModeLog, -7, "hello", LogType_Log},
        {"a broken invariant is an error", "bad state", 0, kLogModeBrokenInvariant, 0, "bad state",
         LogType_Error},
        {"a script assertion", "assert", 0, kLogModeScriptAssert | kLogModeFromScript, 3, "assert",
         LogType_Assert},
        {"a managed exception", "thrown", 0, kLogModeManagedException, 0, "thrown", LogType_Exception},
        // The message is what the log handlers get, without the line breaks that end it.
        {"an error number follows the message", "no file", 2, kLogModeError, 0, "no file (Error: 2)",
         LogType_Error},
        {"trailing line breaks go", "two lines\n\n", 0, kLogModeLog, 0, "two lines", LogType_Log},
        {"trailing spaces stay", "a name: ", 0, kLogModeError, 0, "a name: ", LogType_Error},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Made anew for each row, so the count of one below cannot include an earlier row's line.
        logcapture::ScopedCapture capture;
        DebugStringToFile(c.message, c.errorNum, "", 1, c.mode, c.instanceID);
        const std::vector<logcapture::Entry> entries = capture.Entries();
        // Ends the test on a wrong count, because the checks below index entries[0].
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].message, c.text);
        EXPECT_EQ(entries[0].type, c.type);
        EXPECT_EQ(entries[0].mode, c.mode);
        EXPECT_EQ(entries[0].instanceID, c.instanceID);
    }
}

// Lines logged before, between and after scopes must not show up in a scope.
TEST(CapturedLogLines, AScopeHoldsOnlyWhatWasLoggedWhileItLived)
{
    LogString("before the scope");
    std::vector<logcapture::Entry> kept;
    {
        logcapture::ScopedCapture capture;
        LogString("inside the scope");
        // Entries() returns a copy, so kept still holds its one entry after Clear() and after the
        // scope has ended.
        kept = capture.Entries();
        EXPECT_TRUE(capture.Has("inside the scope"));
        EXPECT_FALSE(capture.Has("before the scope"));
        // Clearing drops the entries but does not stop the capture: the warning logged next is
        // held, and alone.
        capture.Clear();
        EXPECT_TRUE(capture.Empty());
        WarningString("after clearing");
        EXPECT_EQ(capture.Lines(), std::vector<std::string>{"after clearing"});
    }
    LogString("after the scope");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].message, "inside the scope");

    // A new scope starts empty: nothing of the ended one, nor what came between.
    logcapture::ScopedCapture later;
    EXPECT_TRUE(later.Empty());
    ErrorString("in the later scope");
    EXPECT_EQ(later.Lines(), std::vector<std::string>{"in the later scope"});
}

// One line can belong to several live scopes. The warning "both" reaches inner and outer, while
// each error or log line outside the inner block reaches the outer scope alone.
TEST(CapturedLogLines, NestedScopesEachHoldTheirOwnSpan)
{
    logcapture::ScopedCapture outer;
    LogString("outer only");
    {
        logcapture::ScopedCapture inner;
        WarningString("both");
        EXPECT_EQ(inner.Lines(), std::vector<std::string>{"both"});
        // Count matches type and text together, so the same text asked for as an error gives 0.
        EXPECT_EQ(inner.Count(LogType_Warning, "both"), 1);
        EXPECT_EQ(inner.Count(LogType_Error, "both"), 0);
    }
    // The inner scope's end leaves the outer one capturing.
    ErrorString("outer again");
    EXPECT_EQ(outer.Lines(), (std::vector<std::string>{"outer only", "both", "outer again"}));
    EXPECT_TRUE(outer.Has(LogType_Error, "outer again"));
    EXPECT_FALSE(outer.Has(LogType_Log, "outer again"));
}

// Four workers log 200 lines each, so exactly 800 entries must arrive, none lost and none mixed up
// between threads.
TEST(CapturedLogLines, KeepsEveryLineLoggedFromWorkerThreads)
{
    constexpr int kThreads = 4;
    constexpr int kLinesEach = 200;
    logcapture::ScopedCapture capture;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back(
            [t]
            {
                for (int i = 0; i < kLinesEach; ++i)
                    LogStringObject(("worker line " + std::to_string(t)).c_str(), t + 1);
            });
    // Reading while the workers log is safe: every read copies under the capture's lock.
    for (int i = 0; i < 50; ++i)
        EXPECT_LE(capture.Entries().size(), size_t(kThreads * kLinesEach));
    // All workers must be joined before the final read, or the exact counts below would depend on
    // timing.
    for (std::thread& worker : workers)
        worker.join();
    const std::vector<logcapture::Entry> entries = capture.Entries();
    ASSERT_EQ(entries.size(), size_t(kThreads * kLinesEach));
    for (int t = 0; t < kThreads; ++t)
    {
        SCOPED_TRACE(testing::Message() << "worker " << t);
        EXPECT_EQ(capture.Count("worker line " + std::to_string(t)), kLinesEach);
    }
    // A text paired with another worker's ID would show that two threads' entries had been mixed.
    for (const logcapture::Entry& entry : entries)
        EXPECT_EQ(entry.message, "worker line " + std::to_string(entry.instanceID - 1));
}

// The process-wide list keeps lines logged inside a scope that has ended, and goes on receiving
// lines after CleanupLogHandlers().
TEST(CapturedLogLines, ProcessWideLinesSurviveHandlerCleanupAndScopes)
{
    // The list is shared by the whole process, so lines of earlier tests must go first for the
    // final size of 2 to hold.
    logcapture::Lines().clear();
    {
        logcapture::ScopedCapture capture;
        LogString("seen by both");
    }
    CleanupLogHandlers();
    WarningString("after the clean-up");
    EXPECT_TRUE(logcapture::Has("seen by both"));
    EXPECT_TRUE(logcapture::Has("after the clean-up"));
    EXPECT_EQ(logcapture::Lines().size(), 2u);
}

// Empty bodies are enough: the test uses the handlers' addresses and logs nothing.
void FirstRecordHandler(const CppLogEntry&) {}
void OtherRecordHandler(const CppLogEntry&) {}

// The return value tells whether the handler was added. Null and a handler already present are
// both refused.
TEST(LogRecordHandler, AddsEachHandlerOnceAndRemovesIt)
{
    EXPECT_FALSE(AddLogRecordHandler(nullptr));
    EXPECT_TRUE(AddLogRecordHandler(&FirstRecordHandler));
    EXPECT_FALSE(AddLogRecordHandler(&FirstRecordHandler)) << "the same handler twice";
    EXPECT_TRUE(AddLogRecordHandler(&OtherRecordHandler));
    RemoveLogRecordHandler(&FirstRecordHandler);
    EXPECT_TRUE(AddLogRecordHandler(&FirstRecordHandler)) << "its slot was freed";
    // Both handlers are taken out again so that later tests in this process do not log through
    // them.
    RemoveLogRecordHandler(&FirstRecordHandler);
    RemoveLogRecordHandler(&OtherRecordHandler);
    RemoveLogRecordHandler(&OtherRecordHandler); // removing an absent handler does nothing
}
} // namespace
