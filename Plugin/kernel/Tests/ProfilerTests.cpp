/*
 * Runs separate ProfilerImpl objects through pushes, pops and reports, then checks both the sample
 * tree and the logged text. A push enters a child of the current node and counts a hit; the
 * matching pop adds the elapsed time and returns to the parent. Each thread has its own stack,
 * found by thread id. ReportImpl logs a tree section and then a per-function section, which the
 * tests tell apart by their headings. The last test uses the process-wide profiler, whose counts
 * outlive a test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "HostTestsSupport.h"
#include "Plugin/kernel/Profiler/Profiler.h"
#include "Plugin/kernel/Profiler/ProfilerImpl.h"
#include "Plugin/kernel/Threading/Thread.h"

using nbprv::Internal::ProfilerDetails::ProfilerImpl;
using nbprv::Internal::ProfilerDetails::SampleNode;
using nbprv::Internal::ProfilerDetails::ThreadSampleStack;
using nbtest::LogCapture;

namespace
{
// Busy-waits rather than sleeps. At least the given time passes on the steady clock, possibly much
// more on a loaded machine, so tests compare with lower bounds or ratios and not with exact times.
void Spin(int microseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
    while (std::chrono::steady_clock::now() < end)
    {
    }
}

// The stack-report line of a node: indentation and name padded to 45, then the columns.
const std::regex kStackLine(
    R"(^( *)(\S+) *: +([0-9.]+)% # +([0-9.]+)ms # +([0-9.]+)ms # +(\d+) hits # +([0-9.]+)% global$)");

// The columns of a tree row that the tests use; the average and the share of the whole run are
// left out.
struct StackLine
{
    int indent;
    std::string name;
    double percentParent;
    double totalMs;
    int hits;
};

// Parses the rows of the tree section only, switching on and off at the two headings. Capture
// groups 1 to 4 are indentation, name, share of parent and total time, and group 6 is the hit
// count. Headings and thread lines do not match the pattern and are skipped, and so would be a
// region name that contains a space.
std::vector<StackLine> StackLines(const std::vector<std::string>& messages)
{
    std::vector<StackLine> lines;
    bool inStack = false;
    for (const std::string& message : messages)
    {
        if (message == "Profiler results:")
            inStack = true;
        else if (message == "Profiler results (per function):")
            inStack = false;
        std::smatch match;
        if (inStack && std::regex_match(message, match, kStackLine))
            lines.push_back({static_cast<int>(match[1].length()), match[2], std::stod(match[3]),
                             std::stod(match[4]), std::stoi(match[6])});
    }
    return lines;
}

// The calling thread must have pushed or popped on this profiler first, as the result refers to
// its existing state. Being a reference, it also shows later changes to the counters.
const ThreadSampleStack& MyState(const ProfilerImpl& profiler)
{
    const ThreadSampleStack* state = profiler.FindThreadState(nbprv::GetCurrentThreadId());
    EXPECT_NE(state, nullptr);
    return *state;
}
} // namespace

TEST(ProfilerTests, NestedRegionsReportTreeWithShareOfParent)
{
    LogCapture log;
    ProfilerImpl profiler;
    profiler.PushQueryImpl("A");
    // A is open during both waits and B during the second only, so B's share of A lies strictly
    // between 0 and 100 percent.
    Spin(200);
    profiler.PushQueryImpl("B");
    Spin(200);
    profiler.PopQueryImpl("B");
    profiler.PopQueryImpl("A");
    profiler.ReportImpl();

    const std::vector<std::string> messages = log.Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0], "Profiler results:");
    EXPECT_EQ(messages[1], "Thread: " + std::to_string(nbprv::GetCurrentThreadId()) + " (main)");
    EXPECT_EQ(messages[2],
              "Columns: Node name # % parent time # ms total execution time # ms average one execution "
              "time # hit count # % app time");
    const std::vector<StackLine> lines = StackLines(messages);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].indent, 0);
    EXPECT_EQ(lines[0].name, "A");
    EXPECT_DOUBLE_EQ(lines[0].percentParent, 100.0);
    // Each level of depth adds two spaces, and the thread's root is not printed, so A starts at
    // column 0.
    EXPECT_EQ(lines[1].indent, 2);
    EXPECT_EQ(lines[1].name, "B");
    EXPECT_GT(lines[1].percentParent, 0.0);
    EXPECT_LT(lines[1].percentParent, 100.0);
    EXPECT_EQ(messages[3].find("A                                            : 100.00% # "), 0u)
        << messages[3];
    // No stack error for a balanced thread.
    for (const std::string& message : messages)
        EXPECT_EQ(message.find("stack error"), std::string::npos) << message;

    const SampleNode* a = MyState(profiler).Root->GetChildren().at(0);
    const SampleNode* b = a->GetChildren().at(0);
    EXPECT_GE(a->GetTotal(), b->GetTotal());
    // Exclusive time is the total minus the children's totals. If A took 400 microseconds and B
    // 200 of them, A's own share is 200.
    EXPECT_EQ(a->GetExclusive(), a->GetTotal() - b->GetTotal());
}

TEST(ProfilerTests, RepeatedRegionIsOneNodeWithSummedHits)
{
    ProfilerImpl profiler;
    for (int i = 0; i < 2; ++i)
    {
        profiler.PushQueryImpl("A");
        Spin(50);
        profiler.PopQueryImpl("A");
    }
    const ThreadSampleStack& state = MyState(profiler);
    ASSERT_EQ(state.Root->GetChildren().size(), 1u);
    const SampleNode* a = state.Root->GetChildren()[0];
    EXPECT_EQ(a->GetHits(), 2u);
    // Two waits of 50 microseconds make at least 100000 ticks, which shows that the second visit
    // was added to the first.
    EXPECT_GE(a->GetTotal(), 2u * 50000u); // nanosecond ticks
    EXPECT_EQ(state.PushCount, 2);
    EXPECT_EQ(state.PopCount, 2);
}

// A node is looked up among the children of the current one, so a second "R" inside the first gets
// its own node instead of another hit on the outer one. Popping with a null name skips the name
// check.
TEST(ProfilerTests, RecursionMakesChildOfItself)
{
    ProfilerImpl profiler;
    profiler.PushQueryImpl("R");
    profiler.PushQueryImpl("R");
    profiler.PopQueryImpl(nullptr);
    profiler.PopQueryImpl(nullptr);
    const SampleNode* outer = MyState(profiler).Root->GetChildren().at(0);
    ASSERT_EQ(outer->GetChildren().size(), 1u);
    EXPECT_STREQ(outer->GetChildren()[0]->GetName(), "R");
    EXPECT_EQ(outer->GetHits(), 1u);
    EXPECT_EQ(outer->GetChildren()[0]->GetHits(), 1u);
}

TEST(ProfilerTests, FlatReportMergesSameNameUnderDifferentParents)
{
    LogCapture log;
    ProfilerImpl profiler;
    for (const char* parent : {"P", "Q"})
    {
        profiler.PushQueryImpl(parent);
        profiler.PushQueryImpl("A");
        Spin(100);
        profiler.PopQueryImpl("A");
        profiler.PopQueryImpl(parent);
    }
    profiler.ReportImpl();

    const std::vector<std::string> messages = log.Messages();
    std::vector<std::string> flat;
    bool inFlat = false;
    // Within the per-function section only the rows contain " hits", which filters out the thread
    // and column lines.
    for (const std::string& message : messages)
    {
        if (message == "Profiler results (per function):")
            inFlat = true;
        else if (inFlat && message.find(" hits") != std::string::npos)
            flat.push_back(message);
    }
    // Three rows (A merged, P, Q); the root is not printed. The rows are ordered by total
    // time, which a busy machine can reorder (a pre-emption inside P but outside A), so A's
    // row is looked up by its name.
    ASSERT_EQ(flat.size(), 3u);
    // "A" and 44 spaces fill the 45-character name column. Comparing the whole column keeps a
    // longer name that starts with A from matching.
    const std::string aPrefix = std::string("A") + std::string(44, ' ') + ": ";
    const auto a =
        std::find_if(flat.begin(), flat.end(),
                     [&](const std::string& row) { return row.compare(0, aPrefix.size(), aPrefix) == 0; });
    ASSERT_NE(a, flat.end());
    // The spaces before the 2 are part of the check, otherwise a count such as 12 would pass as
    // well.
    EXPECT_NE(a->find("        2 hits"), std::string::npos) << *a;
    EXPECT_EQ(StackLines(messages).size(), 4u); // P, P/A, Q, Q/A
}

// The hit is counted at the push but time is added only at the pop, so a region still open in the
// report has 1 hit and 0 ms.
TEST(ProfilerTests, OpenRegionShowsStackErrorAndZeroTime)
{
    LogCapture log;
    ProfilerImpl profiler;
    profiler.PushQueryImpl("Open");
    profiler.ReportImpl();

    const std::vector<std::string> messages = log.Messages();
    // The error takes the place right after the thread line, where a balanced thread has its
    // column headings.
    EXPECT_EQ(messages.at(2), "PushQuery invoke count: 1, PopQuery: 0 - stack error");
    const std::vector<StackLine> lines = StackLines(messages);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].hits, 1);
    EXPECT_DOUBLE_EQ(lines[0].totalMs, 0.0);
}

TEST(ProfilerTests, MisuseIsAssertedAndLeavesStackIntact)
{
    LogCapture log;
    ProfilerImpl profiler;
    // With an empty stack the pop is asserted and nothing else changes, so PopCount stays 0. The
    // thread's state exists afterwards, which lets the test fetch it before any push.
    profiler.PopQueryImpl("X"); // empty stack
    const ThreadSampleStack& state = MyState(profiler);
    EXPECT_EQ(state.PopCount, 0);
    EXPECT_EQ(state.Current, state.Root);

    profiler.PushQueryImpl("A");
    profiler.PopQueryImpl("B"); // wrong name: asserted, the current node is popped anyway
    EXPECT_EQ(state.Current, state.Root);
    EXPECT_EQ(state.PopCount, 1);

    std::vector<std::string> asserts;
    // Records of kind 'a' are assertions. The captured log keeps them in order, so the empty-stack
    // one comes before the wrong-name one.
    for (const nbtest::LogRecord& record : log.Records())
        if (record.kind == 'a')
            asserts.push_back(record.message);
    ASSERT_EQ(asserts.size(), 2u);
    EXPECT_EQ(asserts[0], "false == threadSampleStack->Stack.empty()");
    EXPECT_EQ(asserts[1], "(0 == name) || (hash == node->GetHash() && strcmp(name, node->GetName()) == 0)");
}

TEST(ProfilerTests, DeepAndLongNamesDoNotOverflowTheNameColumn)
{
    LogCapture log;
    ProfilerImpl profiler;
    const std::string longName(200, 'n');
    // The name repeats, so this builds a chain 70 levels deep and not 70 siblings.
    for (int i = 0; i < 70; ++i)
        profiler.PushQueryImpl(longName.c_str());
    for (int i = 0; i < 70; ++i)
        profiler.PopQueryImpl(nullptr);
    const SampleNode* node = MyState(profiler).Root->GetChildren().at(0);
    // A node keeps the first 127 characters of a longer name.
    EXPECT_EQ(std::string(node->GetName()), std::string(127, 'n'));
    profiler.ReportImpl();
    bool asserted = false;
    for (const nbtest::LogRecord& record : log.Records())
        asserted |= record.kind == 'a';
    EXPECT_TRUE(asserted); // depth 65 and more: indentation exceeds the column buffer
}

TEST(ProfilerTests, MainThreadFirstThenOthersByAscendingId)
{
    LogCapture log;
    // The worker pushes before the main thread does, so the main thread's place at the top of the
    // report cannot come from the order of first use.
    ProfilerImpl profiler;
    uint32_t other = 0;
    std::thread worker(
        [&]
        {
            other = nbprv::GetCurrentThreadId();
            profiler.PushQueryImpl("W");
            profiler.PopQueryImpl("W");
        });
    // Joining first makes it safe to read the worker's id and ends its pushes before the report
    // runs.
    worker.join();
    profiler.PushQueryImpl("M");
    profiler.PopQueryImpl("M");
    profiler.ReportImpl();

    std::vector<std::string> threads;
    for (const std::string& message : log.Messages())
        if (message.rfind("Thread: ", 0) == 0)
            threads.push_back(message);
    const std::string mainLine = "Thread: " + std::to_string(nbprv::GetCurrentThreadId()) + " (main)";
    const std::string otherLine = "Thread: " + std::to_string(other);
    // The list appears twice because both report sections print one line per thread.
    EXPECT_EQ(threads, (std::vector<std::string>{mainLine, otherLine, mainLine, otherLine}));
}

TEST(ProfilerTests, PoolsGrowBy256Nodes)
{
    ProfilerImpl profiler;
    // The first pool exists before any push. With the root in one slot, N0 to N254 fill the other
    // 255, and N255 opens the second pool.
    EXPECT_EQ(profiler.GetAllocator().GetPoolCount(), 1u);
    // The root takes one slot; 256 distinct children fill the first pool and start a second.
    for (int i = 0; i < 256; ++i)
    {
        const std::string name = "N" + std::to_string(i);
        profiler.PushQueryImpl(name.c_str());
        profiler.PopQueryImpl(name.c_str());
    }
    EXPECT_EQ(profiler.GetAllocator().GetPoolCount(), 2u);
    EXPECT_EQ(MyState(profiler).Root->GetChildren().size(), 256u);
}

// A thread gets its state with its first push or pop, so here there is no thread to list, not even
// the main one.
TEST(ProfilerTests, ReportBeforeAnyPushPrintsOnlyHeadings)
{
    LogCapture log;
    ProfilerImpl profiler;
    profiler.ReportImpl();
    EXPECT_EQ(log.Messages(),
              (std::vector<std::string>{"Profiler results:", "Profiler results (per function):"}));
}

TEST(ProfilerTests, FreeFunctionsAndScopeUseTheProcessProfiler)
{
    nbprv::Profiler* profiler = nbprv::Profiler::GetInstance();
    ASSERT_NE(profiler, nullptr);
    EXPECT_EQ(profiler, nbprv::Profiler::GetInstance());
    // The process profiler keeps its counts for the process (an earlier pass of this test
    // counted too): the scope adds one hit to what the report said before it.
    const auto reportedHits = []
    {
        // A fresh capture for each call holds just the messages of that report.
        LogCapture log;
        nbprv::ProfilerReport();
        // Stays 0 if the region was never entered. A match in the per-function section, which
        // comes later, overwrites the one from the tree section.
        int hits = 0;
        for (const std::string& message : log.Messages())
            if (message.rfind("ProfilerTests.Scope", 0) == 0 &&
                message.find_first_not_of(' ', std::strlen("ProfilerTests.Scope")) == message.find(':'))
            {
                // The hit count stands between the last '#' before " hits" and that word; atoi
                // skips the padding in front of the digits.
                const size_t end = message.find(" hits");
                const size_t start = message.rfind('#', end);
                if (end != std::string::npos && start != std::string::npos)
                    hits = std::atoi(message.c_str() + start + 1);
            }
        return hits;
    };
    const int before = reportedHits();
    {
        // The braces end the scope before the second report, so the region is closed by then.
        nbprv::ProfilerScope scope("ProfilerTests.Scope");
    }
    EXPECT_EQ(reportedHits(), before + 1);
}
