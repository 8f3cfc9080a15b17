/*
 * Tests the debug console, which takes log records from any thread, queues them and has a back end
 * draw them as coloured pieces. Memory back ends record what was drawn, one variant holds each
 * line at a gate so that the queue can be filled on purpose, and another forwards to a record that
 * survives the console. Since drawing is not finished when Write returns, tests wait for lines
 * before they look at them. The fixture at the end runs the same console behind the logger, whose
 * shared state it resets around each test.
 */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Plugin/kernel/Logger/Console.h"
#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Logger/LoggerImpl.h"

using namespace nbprv;
using nbprv::Internal::LoggerImpl;
namespace fs = std::filesystem;

namespace
{
using Clock = std::chrono::steady_clock;

// Waits (at most five seconds) until the condition holds.
template <class Condition> bool WaitFor(Condition condition)
{
    // The steady clock is not moved by changes to the system time. The condition is checked before
    // the deadline, so one that already holds returns at once.
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (!condition())
    {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A memory back end whose drawing stops at a gate: each line waits for one permit.
class GatedBackEnd : public MemoryConsoleBackEnd
{
public:
    // Counts the line as entered before it waits, so a test can see that drawing has begun while
    // GetLines is still empty. The permit is used up only while the gate is closed. The lock ends
    // before the base class draws, so Permit and Entered never wait for the drawing itself.
    void DrawLine(const ConsoleSpan* spans, size_t count) override
    {
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            ++m_Entered;
            m_Changed.notify_all();
            m_Changed.wait(lock, [this] { return m_Open || m_Permits > 0; });
            if (!m_Open)
                --m_Permits;
        }
        MemoryConsoleBackEnd::DrawLine(spans, count);
    }
    // Permits add up and are kept until used, so it does not matter whether the drawing side is
    // already waiting.
    void Permit(int count)
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_Permits += count;
        m_Changed.notify_all();
    }
    // Nothing closes the gate again; lines that come later pass without using permits.
    void OpenGate()
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_Open = true;
        m_Changed.notify_all();
    }
    // Includes the line currently held at the gate, so it can be one ahead of the lines drawn.
    int Entered()
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_Entered;
    }

private:
    // Guards the three values below, which the drawing side and the test thread share.
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    int m_Permits = 0;
    int m_Entered = 0;
    bool m_Open = false;
};

// Hands every call to a memory back end that outlives the console.
class ForwardingBackEnd : public IConsoleBackEnd
{
public:
    // Shares ownership of the target, so a test can read the record after the console has
    // destroyed this object.
    explicit ForwardingBackEnd(std::shared_ptr<MemoryConsoleBackEnd> target) : m_Target(std::move(target)) {}
    bool Open() override { return m_Target->Open(); }
    bool HasColours() const override { return m_Target->HasColours(); }
    void SetVisible(bool visible) override { m_Target->SetVisible(visible); }
    void DrawLine(const ConsoleSpan* spans, size_t count) override { m_Target->DrawLine(spans, count); }
    void Close() override { m_Target->Close(); }

private:
    std::shared_ptr<MemoryConsoleBackEnd> m_Target;
};

// The console owns the back end, and the raw pointer only looks at it. It is valid only while the
// console lives, so tests assert the console before they use it.
struct Made
{
    std::shared_ptr<ConsoleImpl> console;
    MemoryConsoleBackEnd* backEnd;
};

Made MakeConsole(bool colours = true)
{
    auto backEnd = std::make_unique<MemoryConsoleBackEnd>(true, colours);
    // Taken before the move, which leaves the unique_ptr empty.
    MemoryConsoleBackEnd* raw = backEnd.get();
    return {ConsoleImpl::Create(std::move(backEnd)), raw};
}

std::vector<nb::string> WaitForLines(const MemoryConsoleBackEnd& backEnd, size_t count)
{
    // The result of the wait is ignored: after a timeout the lines so far are returned, and the
    // caller's check of the count reports the failure.
    WaitFor([&] { return backEnd.GetLines().size() >= count; });
    return backEnd.GetLines();
}
} // namespace

TEST(DebugConsoleTest, LinesHoldTimeKindLetterLevelAndMessageInTheirColours)
{
    Made made = MakeConsole();
    ASSERT_TRUE(made.console);
    EXPECT_TRUE(made.console->IsVisible());
    EXPECT_TRUE(made.backEnd->IsVisible());

    struct Case
    {
        int kind;
        int level;
        const char* message;
        const char* letter;
        uint32_t kindColour;
        uint32_t messageColour;
    };
    // Kinds 0 to 4 have their own letter and colours; anything outside, here 9 and -1, falls back
    // to a blank letter and greys. Levels are printed as they are, negative ones included.
    const Case cases[] = {
        {0, 7, "error text", "E", 0xFF4719, 0xFF704D}, {1, 0, "warning", "W", 0xFFFF2D, 0xFFFF80},
        {2, -3, "info", "I", 0x3399FF, 0x8AC5FF},      {3, 12, "trace", "D", 0x36FF36, 0x80FF80},
        {4, 1, "assert", "#", 0xFF1921, 0xFF3D44},     {9, 5, "other", " ", 0xE1E1E1, 0xC0C0C0},
        {-1, 5, "negative", " ", 0xE1E1E1, 0xC0C0C0},
    };
    for (const Case& c : cases)
        made.console->Write("/src/file.cpp", 42, "nbprv::Fn", c.kind, c.level, c.message);
    const std::vector<nb::string> lines = WaitForLines(*made.backEnd, std::size(cases));
    const auto pieces = made.backEnd->GetPieces();
    ASSERT_EQ(lines.size(), std::size(cases));

    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        // Matches a whole line such as "[  0:01.25]:E:7: error text": minutes padded to three
        // places, then seconds and hundredths. The time itself is left open, as it depends on when
        // the test runs.
        const std::regex shape(R"(\[ {0,2}\d{1,3}:\d\d\.\d\d\]:)" + std::string(c.letter) + ":" +
                               std::to_string(c.level) + ": " + c.message + "\r\n");
        EXPECT_TRUE(std::regex_match(lines[i], shape)) << lines[i];
        EXPECT_EQ(lines[i].find("file.cpp"), nb::string::npos); // file, line, function not shown
        EXPECT_EQ(lines[i].find("Fn"), nb::string::npos);

        // One colour for each of the thirteen pieces: bracket, minutes, colon, seconds, dot,
        // hundredths, "]:", letter, colon, level, ": ", message and line end. Punctuation is grey,
        // and the line end takes the message's colour.
        const std::vector<uint32_t> colours = {0xC0C0C0, 0x80FF00,        0xC0C0C0,       0x80FF00, 0xC0C0C0,
                                               0x80FF00, 0xC0C0C0,        c.kindColour,   0xC0C0C0, 0xFFC58A,
                                               0xC0C0C0, c.messageColour, c.messageColour};
        ASSERT_EQ(pieces[i].size(), colours.size());
        for (size_t k = 0; k < colours.size(); ++k)
            EXPECT_EQ(pieces[i][k].colour, colours[k]) << "line " << i << " piece " << k;
        EXPECT_EQ(pieces[i][0].text, "[");
        EXPECT_EQ(pieces[i][1].text.size(), 3u); // minutes with "%3d"
        EXPECT_EQ(pieces[i][3].text.size(), 2u); // seconds with "%02d"
        EXPECT_EQ(pieces[i][5].text.size(), 2u); // hundredths with "%02d"
        EXPECT_EQ(pieces[i][6].text, "]:");
        EXPECT_EQ(pieces[i][7].text, c.letter);
        EXPECT_EQ(pieces[i][10].text, ": ");
        EXPECT_EQ(pieces[i][12].text, "\r\n");
    }
}

TEST(DebugConsoleTest, EmptyMessageStillGivesTimeLetterAndLevel)
{
    Made made = MakeConsole();
    ASSERT_TRUE(made.console);
    made.console->Write("f", 1, "g", 2, 4, "");
    // A null message must be treated like an empty one, with the space after the level still
    // written.
    made.console->Write("f", 1, "g", 1, 5, nullptr);
    const auto lines = WaitForLines(*made.backEnd, 2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\[  0:\d\d\.\d\d\]:I:4: \r\n)"))) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(\[  0:\d\d\.\d\d\]:W:5: \r\n)"))) << lines[1];
    // One fewer than the usual thirteen, so the line end moves from index 11 + 1 to 11. Code that
    // looks up pieces by index has to allow for this.
    EXPECT_EQ(made.backEnd->GetPieces()[0].size(), 12u); // the empty message piece is skipped
}

TEST(DebugConsoleTest, MessagesAreCutAt1023Bytes)
{
    Made made = MakeConsole();
    ASSERT_TRUE(made.console);
    struct Case
    {
        std::string message;
        size_t shown;
    };
    // The limit counts bytes, not characters. In the last row byte 1023 would be the first half of
    // the two-byte character, so the cut moves back to 1022.
    const Case cases[] = {
        {std::string(2000, 'x'), 1023},
        {std::string(1023, 'x'), 1023},
        {std::string(1022, 'x'), 1022},
        // A two-byte character across the limit is dropped whole, not split.
        {std::string(1022, 'x') + "\xC3\xA9" + "tail", 1022},
    };
    for (const Case& c : cases)
        made.console->Write("f", 1, "g", 2, 0, c.message.c_str());
    WaitForLines(*made.backEnd, std::size(cases));
    const auto pieces = made.backEnd->GetPieces();
    ASSERT_EQ(pieces.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << cases[i].message);
        // Guards the lookup of piece 11, the message, on the next line.
        ASSERT_EQ(pieces[i].size(), 13u);
        EXPECT_EQ(pieces[i][11].text, cases[i].message.substr(0, cases[i].shown)) << i;
    }
}

TEST(DebugConsoleTest, WithoutColoursEveryPieceIsPlainGreen)
{
    Made made = MakeConsole(false);
    ASSERT_TRUE(made.console);
    made.console->Write("f", 1, "g", 0, 1, "plain");
    WaitForLines(*made.backEnd, 1);
    const auto pieces = made.backEnd->GetPieces();
    ASSERT_EQ(pieces.size(), 1u);
    // Without colours, neither the kind nor the role of a piece may influence its colour.
    for (const auto& piece : pieces[0])
        EXPECT_EQ(piece.colour, 0x80FF80u) << piece.text;
}

TEST(DebugConsoleTest, ABackEndThatCannotOpenGivesNoConsole)
{
    EXPECT_FALSE(ConsoleImpl::Create(std::make_unique<MemoryConsoleBackEnd>(false)));
    EXPECT_FALSE(ConsoleImpl::Create(nullptr));
}

TEST(DebugConsoleTest, HiddenAndShownAgain)
{
    Made made = MakeConsole();
    ASSERT_TRUE(made.console);
    made.console->Show(false);
    // Both sides are checked, because the console's own state and the back end's must change
    // together.
    EXPECT_FALSE(made.console->IsVisible());
    EXPECT_FALSE(made.backEnd->IsVisible());
    made.console->Show(true);
    EXPECT_TRUE(made.console->IsVisible());
    EXPECT_TRUE(made.backEnd->IsVisible());
}

TEST(DebugConsoleTest, DestructionDrawsEveryQueuedRecordInOrderAndCloses)
{
    auto record = std::make_shared<MemoryConsoleBackEnd>();
    std::shared_ptr<ConsoleImpl> console = ConsoleImpl::Create(std::make_unique<ForwardingBackEnd>(record));
    ASSERT_TRUE(console);
    // More records than the queue's 128 entries, so the order must also hold when entries are
    // reused.
    for (int i = 0; i < 300; ++i)
        console->Write("f", 1, "g", 2, 0, std::to_string(i).c_str());
    // Drops the last reference. Destruction finishes the queue before it returns, which is why the
    // lines below are read without waiting.
    console.reset();

    EXPECT_TRUE(record->IsClosed());
    const auto lines = record->GetLines();
    ASSERT_EQ(lines.size(), 300u);
    // The separator and line end around the number keep 7 from matching the line of 17 or 70.
    for (int i = 0; i < 300; ++i)
        EXPECT_NE(lines[i].find(": " + std::to_string(i) + "\r\n"), nb::string::npos) << lines[i];
}

TEST(DebugConsoleTest, The129thRecordWaitsUntilOneRecordIsDrawn)
{
    auto owned = std::make_unique<GatedBackEnd>();
    GatedBackEnd* backEnd = owned.get();
    std::shared_ptr<ConsoleImpl> console = ConsoleImpl::Create(std::move(owned));
    ASSERT_TRUE(console);

    // Written by one thread and polled by another, hence atomic.
    std::atomic<int> written{0};
    std::thread writer(
        [&]
        {
            for (int i = 0; i < 129; ++i)
            {
                console->Write("f", 1, "g", 2, 0, std::to_string(i).c_str());
                // Counted only after Write returns, so a value of 128 means that the 129th call
                // has not come back.
                ++written;
            }
        });
    // The first record is held at the gate while drawn; its entry stays taken until then, so
    // 128 records fill the queue and the 129th waits.
    ASSERT_TRUE(WaitFor([&] { return written == 128 && backEnd->Entered() == 1; }));
    // Reaching 128 could be a passing moment on the way to 129. The pause gives a writer that is
    // not blocked time to go on and fail the next check.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(written.load(), 128);
    EXPECT_TRUE(backEnd->GetLines().empty());

    backEnd->Permit(1); // one record drawn: its entry comes back and wakes the writer
    EXPECT_TRUE(WaitFor([&] { return written == 129; }));
    // Needs no wait: the writer could continue only because the first line was drawn and its entry
    // given back, and the second line is held at the gate.
    EXPECT_EQ(backEnd->GetLines().size(), 1u);

    // The gate has to be open before the console goes away, since its destruction draws what is
    // still queued and would otherwise wait for permits that never come.
    backEnd->OpenGate();
    writer.join();
    const auto lines = WaitForLines(*backEnd, 129);
    ASSERT_EQ(lines.size(), 129u);
    for (int i = 0; i < 129; ++i)
        EXPECT_NE(lines[i].find(": " + std::to_string(i) + "\r\n"), nb::string::npos) << lines[i];
}

// The logger hands records to the console under its own lock: while one logging thread waits
// for room, a record from any other thread waits as well, and both arrive in order.
class DebugConsoleLoggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/nbkernel-console-XXXXXX";
        // Fatal, because the steps below would change into a folder that does not exist.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        m_PreviousFolder = fs::current_path();
        // Anything written to a relative path during the test lands in the temporary folder, which
        // TearDown removes.
        fs::current_path(m_Folder);
        unsetenv("NB_LOG_CONFIG");
        // Logger and console are shared by the whole process. Releasing them makes the next log
        // call build both anew, under the environment and factory of this test.
        LoggerImpl::Release();
        ConsoleImpl::Release();
    }
    void TearDown() override
    {
        // The objects go first, while their folder and factory still exist. The factory is then
        // reset because a test's lambda may refer to its local variables. The working directory is
        // restored before the folder is deleted, so the process is not left in a removed
        // directory.
        LoggerImpl::Release();
        ConsoleImpl::Release();
        ConsoleImpl::SetBackEndFactory(nullptr);
        unsetenv("NB_LOG_CONFIG");
        fs::current_path(m_PreviousFolder);
        fs::remove_all(m_Folder);
    }
    fs::path m_Folder;
    fs::path m_PreviousFolder;
};

TEST_F(DebugConsoleLoggerTest, AWaitingWriterHoldsTheLoggersLock)
{
    // Filled in by the factory when the console is first needed, which LogHasConsole triggers; the
    // pointer must not be used before that.
    GatedBackEnd* backEnd = nullptr;
    ConsoleImpl::SetBackEndFactory(
        [&backEnd]
        {
            auto made = std::make_unique<GatedBackEnd>();
            backEnd = made.get();
            return made;
        });
    ASSERT_TRUE(LogHasConsole());
    ASSERT_NE(backEnd, nullptr);
    EXPECT_TRUE(LogIsConsoleVisible());
    EXPECT_EQ(LogGetOutputs() & LogOutput::Console, LogOutput::Console);
    // Leaves the console as the only output, so no other output takes part in the timing.
    LogDisableOutputs(LogOutput::All & ~LogOutput::Console);

    std::atomic<int> first{0};
    std::atomic<bool> secondDone{false};
    std::thread a(
        [&]
        {
            for (int i = 0; i < 129; ++i)
            {
                LogMessage("a.cpp", 1, "a", 0, "a%d", i);
                ++first;
            }
        });
    ASSERT_TRUE(WaitFor([&] { return first == 128 && backEnd->Entered() == 1; }));
    // Started only after the first thread has handed over 128 records, so this one finds the queue
    // full.
    std::thread b(
        [&]
        {
            LogWarning("b.cpp", 2, "b", 3, "from b");
            secondDone = true;
        });
    // Gives the second thread time to finish if nothing held it back; without the pause,
    // secondDone could be false merely because the thread had not started.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(first.load(), 128);
    EXPECT_FALSE(secondDone.load());

    // Frees exactly one entry, which goes to the record already waiting, a128. The warning can
    // follow only after that, which gives it index 129.
    backEnd->Permit(1);
    EXPECT_TRUE(WaitFor([&] { return first == 129; }));
    backEnd->OpenGate();
    a.join();
    b.join();
    const auto lines = WaitForLines(*backEnd, 130);
    ASSERT_EQ(lines.size(), 130u);
    EXPECT_TRUE(std::regex_match(lines[128], std::regex(R"(\[  0:\d\d\.\d\d\]:I:0: a128\r\n)")))
        << lines[128];
    EXPECT_TRUE(std::regex_match(lines[129], std::regex(R"(\[  0:\d\d\.\d\d\]:W:3: from b\r\n)")))
        << lines[129];
}

TEST_F(DebugConsoleLoggerTest, NoConsoleWhenTheBackEndFailsAndConsoleWordsDoNothing)
{
    // The configuration asks for the console explicitly, to show that a back end which cannot open
    // wins over it. TearDown removes the variable again.
    setenv("NB_LOG_CONFIG", "+console +all", 1);
    // The false argument makes opening fail, as in the test of ConsoleImpl::Create above.
    ConsoleImpl::SetBackEndFactory([] { return std::make_unique<MemoryConsoleBackEnd>(false); });
    EXPECT_FALSE(LogHasConsole());
    EXPECT_FALSE(LogIsConsoleVisible());
    // The output flag must be off as well, so callers that look only at the outputs are not told
    // of a console that is not there.
    EXPECT_EQ(LogGetOutputs() & LogOutput::Console, 0);
}
