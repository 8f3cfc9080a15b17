/*
 * Checks the logger end to end by calling the free Log functions and then inspecting what reached
 * files, streams, listeners, standard output and a pseudo-terminal. The LoggerTest fixture
 * releases the logger and console singletons, so the next use creates them under the settings the
 * test has just made. The helpers read the out folder back, split it into lines and rebuild the
 * expected columns. The environment, working folder, standard error and singletons belong to the
 * whole process, so these tests must not run at the same time within one process.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Plugin/kernel/IO/Stream.h"
#include "Plugin/kernel/IO/StreamWriter.h"
#include "Plugin/kernel/Logger/Console.h"
#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Logger/LoggerImpl.h"
#include "Plugin/kernel/Threading/Thread.h"
#include "Plugin/kernel/Utilities/TextUtils.h"

using namespace nbprv;
using nbprv::Internal::LoggerImpl;
namespace fs = std::filesystem;

namespace
{
// Binary mode keeps the byte order mark and the line ends as they are on disk, since tests compare
// them byte by byte. A file that cannot be opened gives an empty string.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Looks under the current directory, which the fixture has set to the temporary folder. The result
// is sorted because directory_iterator promises no order. A missing folder gives an empty list,
// which is how tests see that no file was opened.
std::vector<fs::path> OutFiles()
{
    std::vector<fs::path> files;
    if (fs::exists("out"))
        for (const auto& entry : fs::directory_iterator("out"))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Splits at LF and drops it. A final LF adds no empty line, so "a\nb\n" gives two lines, while
// "a\n\nb" gives three with an empty one in the middle. Text after the last LF still counts as a
// line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Counts matches that do not overlap, because the search resumes after the whole match: "aa" is
// found once in "aaa". The part must not be empty, or the search would never advance.
size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Builds the three leading columns of a text log line. Names are padded on the right to 35 and 45
// characters and the line number on the left to 4, so "plain.cpp" is followed by 26 spaces. Longer
// names widen their column instead of being cut. Callers pass the base name, as the log shows no
// folders.
std::string Prefix(const char* file, int line, const char* function)
{
    char prefix[256];
    std::snprintf(prefix, sizeof(prefix), "[%-35s][%4d][%-45s]", file, line, function);
    return prefix;
}

// Gives local time to the minute, in the form used in log file names. The result has 13
// characters, so it fits the 16-byte buffer with its terminator.
std::string StampNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[16];
    std::strftime(stamp, sizeof(stamp), "%Y%m%d_%H%M", &local);
    return stamp;
}

// A byte sink standing in for a file or network stream.
class MemoryStream : public BaseStream
{
public:
    uint32_t Write(const void* buffer, uint32_t count) override
    {
        // Takes the whole buffer every time, so data holds exactly the bytes that were sent, in
        // order.
        data.append(static_cast<const char*>(buffer), count);
        return count;
    }
    bool CanWrite() override { return true; }
    std::string data;
};

// Owns its strings, so a record stays valid after OnLog returns, whatever happens to the pointers
// it was given.
struct Record
{
    char kind;
    std::string file;
    int line;
    std::string function;
    int level;
    std::string message;
};

// Keeps every record with all its fields; optionally logs from inside OnLog.
class RecordingListener : public ILogListener
{
public:
    void OnLog(char kind, const char* file, int line, const char* function, int level,
               const char* message) override
    {
        {
            std::lock_guard<std::mutex> guard(m_Mutex);
            m_Records.push_back({kind, file, line, function, level, message});
        }
        // The mutex has been released by now. If this call came back into OnLog on the same thread
        // while it was held, the thread would lock a non-recursive mutex twice.
        if (logInside)
            LogError(__FILE__, __LINE__, "RecordingListener::OnLog", 0, "from inside a listener");
    }
    // Returns a copy made under the mutex, so a test can walk it while other threads go on
    // logging.
    std::vector<Record> Records()
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_Records;
    }
    // Read without the mutex, so change it only while no other thread is logging.
    bool logInside = false;

private:
    std::mutex m_Mutex;
    std::vector<Record> m_Records;
};

// Every test gets a fresh logger in an empty working folder, with standard error on /dev/null
// (so no console) unless the test puts a terminal there.
class LoggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A writable array is needed because mkdtemp replaces the X characters in place. m_Folder
        // is then taken from the changed text.
        char pattern[] = "/tmp/nbkernel-logger-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        m_PreviousFolder = fs::current_path();
        fs::current_path(m_Folder);
        // A value inherited from the shell would change the default outputs that many tests
        // expect.
        unsetenv("NB_LOG_CONFIG");
        m_SavedStderr = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        // Standard error now has its own duplicate of the descriptor, so closing this one leaves
        // it open.
        close(null);
        // Comes last, so that the next logger is created with the new folder, the cleared
        // configuration and the redirected standard error already in place.
        Reset();
    }

    void TearDown() override
    {
        // Released while the temporary folder and the redirected standard error are still in
        // place, so that anything written during release stays inside the test's own surroundings.
        LoggerImpl::Release();
        ConsoleImpl::Release();
        dup2(m_SavedStderr, STDERR_FILENO);
        close(m_SavedStderr);
        unsetenv("NB_LOG_CONFIG");
        // The process leaves the temporary folder before that folder is deleted, so it is not left
        // with a working directory that no longer exists.
        fs::current_path(m_PreviousFolder);
        fs::remove_all(m_Folder);
    }

    static void Reset()
    {
        LoggerImpl::Release();
        ConsoleImpl::Release();
    }

    // The variable is set before the release, so the logger created on next use finds it. An
    // earlier value is overwritten, which lets a test call this in a loop. TearDown clears the
    // variable again.
    static void ResetWithConfig(const char* config)
    {
        setenv("NB_LOG_CONFIG", config, 1);
        Reset();
    }

    fs::path m_Folder;
    fs::path m_PreviousFolder;
    int m_SavedStderr = -1;
};
} // namespace

TEST_F(LoggerTest, FirstRecordCreatesTheTextLogWithMarkAndPrefix)
{
    // Two stamps enclose the calls that first use the logger, since the minute may turn in
    // between. The second is taken before any record is written, so the test also expects the file
    // name to be settled by then and not when the file is opened.
    const std::string stampBefore = StampNow();
    EXPECT_EQ(LogGetOutputs(), LogOutput::File | LogOutput::Stream);
    EXPECT_FALSE(LogHasConsole());
    EXPECT_TRUE(OutFiles().empty()); // nothing is opened before the first record
    const std::string stampAfter = StampNow();

    LogError("/src/deep/folder/source.cpp", 12, "nbprv::Sample::Run", 0, "value %d", 5);
    LogWarning("C:\\win\\path\\other.cpp", 1234, "f", 1, "warning");
    LogMessage("plain.cpp", 7, "g", 5, "message");
    LogTrace("plain.cpp", 8, "h", 0, "trace");
    LogAssert(true, "plain.cpp", 9, "i", 0, "never written");
    LogAssert(false, "plain.cpp", 10, "j", 0, "assert %s", "failed");

    const std::vector<fs::path> files = OutFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    EXPECT_TRUE(name == "log_" + stampBefore + ".txt" || name == "log_" + stampAfter + ".txt") << name;
    EXPECT_EQ(fs::path(LoggerImpl::GetInstance()->GetTextFilePath()).filename(), name);

    const std::string content = ReadFile(files[0]);
    ASSERT_GE(content.size(), 3u);
    EXPECT_EQ(content.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(content.find('\r'), std::string::npos); // LF line ends
    EXPECT_EQ(content.back(), '\n');
    // The first 3 bytes are the byte order mark checked above. Six calls give five lines because
    // an assert whose condition holds writes nothing.
    const std::vector<std::string> lines = Lines(content.substr(3));
    ASSERT_EQ(lines.size(), 5u);

    struct Expected
    {
        std::string prefix;
        std::string tail;
    };
    const Expected expected[] = {
        {Prefix("source.cpp", 12, "nbprv::Sample::Run"), ":E:0: value 5"},
        {Prefix("other.cpp", 1234, "f"), ":W:1: warning"},
        {Prefix("plain.cpp", 7, "g"), ":I:5: message"},
        {Prefix("plain.cpp", 8, "h"), ":D:0: trace"},
        {Prefix("plain.cpp", 10, "j"), ":#:0: assert failed"},
    };
    // The time stamp is 11 characters wide, with the minutes padded to three, as in "[  0:00.01]".
    // That is why the code below cuts each rest at 11. Minute 0 is expected because the logger has
    // only just been created.
    const std::regex time(R"(\[  0:\d\d\.\d\d\])");
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const std::string& line = lines[i];
        // This must stop the test on a mismatch. A line shorter than the prefix would make the
        // next substr throw.
        ASSERT_EQ(line.substr(0, expected[i].prefix.size()), expected[i].prefix) << line;
        const std::string rest = line.substr(expected[i].prefix.size());
        EXPECT_TRUE(std::regex_search(rest.substr(0, 11), time)) << rest;
        EXPECT_EQ(rest.substr(11), expected[i].tail) << line;
    }
    // The HTML path can be asked for even when that output is off, but no file may appear there.
    EXPECT_FALSE(fs::exists(LoggerImpl::GetInstance()->GetHtmlFilePath()));
}

TEST_F(LoggerTest, ElapsedTimeStamps)
{
    ResetWithConfig("-all +stdout +html");
    // Records logged 61 s and 100 min after the logger's creation (plus the test's own run time,
    // far below a second).
    struct Case
    {
        uint64_t back;
        const char* text;
        const char* html;
    };
    // The shifts add up because the logger is not reset between rows. The second row therefore
    // moves the start only by the remainder: 61000 + 5939000 = 6000000 ms, which is 100 min. In
    // text the minutes are padded to three characters, while the HTML cell has no padding.
    const Case cases[] = {
        {61000, "[  1:01.",
         "<td class=\"time\">1<span class=\"symbol\">:</span>01<span class=\"symbol\">.</span>"},
        {6000000 - 61000, "[100:00.",
         "<td class=\"time\">100<span class=\"symbol\">:</span>00<span class=\"symbol\">.</span>"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        LoggerImpl::GetInstance()->MoveStartTimeBack(c.back);
        testing::internal::CaptureStdout();
        LogError("/src/folder/source.cpp", 12, "f", 0, "late");
        std::fflush(stdout);
        const std::string shown = testing::internal::GetCapturedStdout();
        // The hundredths depend on how long the test has run, so only the first 8 characters, up
        // to the dot, are compared exactly. The rest is matched by pattern.
        EXPECT_EQ(shown.substr(0, 8), c.text) << shown;
        EXPECT_TRUE(std::regex_match(shown.substr(8), std::regex(R"(\d\d\]:E:0: late\n)"))) << shown;
        EXPECT_NE(ReadFile(LoggerImpl::GetInstance()->GetHtmlFilePath()).find(c.html), std::string::npos);
    }
}

TEST_F(LoggerTest, ConfigWordsSelectOutputs)
{
    const int32_t kDefault = LogOutput::File | LogOutput::Stream;
    struct Case
    {
        const char* config;
        int32_t outputs;
    };
    // Words change the default set, File and Stream, in the order they are given: "-all +html"
    // clears everything and then adds Html alone. "+html+file" has no space inside, so it is one
    // unknown word and changes nothing. Console is missing even after "+all", because standard
    // error is not a terminal here.
    const Case cases[] = {
        {"", kDefault},
        {"-all +html", LogOutput::Html},
        {"+FILE", kDefault}, // words are case-sensitive
        {"html", kDefault},  // no sign: ignored
        {"-file", LogOutput::Stream},
        {" \t+stdout\r\n ", kDefault | LogOutput::Stdout}, // pieces are trimmed
        {"+console", kDefault},                            // no console here
        {"+all", LogOutput::All & ~LogOutput::Console},
        {"-all", 0},
        {"+debug -stream", LogOutput::File | LogOutput::Debug},
        {"+all -html -debug", LogOutput::File | LogOutput::Stream | LogOutput::Stdout},
        {"+html+file", kDefault},
        {"-", kDefault},
    };
    for (const Case& c : cases)
    {
        ResetWithConfig(c.config);
        EXPECT_EQ(LogGetOutputs(), c.outputs) << "\"" << c.config << "\"";
    }
    // This continues with the logger of the last row, whose configuration left the default set
    // unchanged.
    LogEnableOutputs(LogOutput::Html | 0x100);
    EXPECT_EQ(LogGetOutputs(), kDefault | LogOutput::Html); // only the six known bits
    LogDisableOutputs(LogOutput::All);
    EXPECT_EQ(LogGetOutputs(), 0);
}

TEST_F(LoggerTest, HtmlOnlyPageIsCompleteAfterEveryRecord)
{
    ResetWithConfig("-all +html");
    LogError("/a/b/unit.cpp", 21, "nbprv::A::B", 0, "first <b>&</b>");
    std::vector<fs::path> files = OutFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".html");
    EXPECT_EQ(files[0].filename().string().rfind("log_", 0), 0u);

    std::string page = ReadFile(files[0]);
    EXPECT_EQ(page.rfind("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">", 0), 0u);
    EXPECT_NE(page.find("charset=utf-8"), std::string::npos);
    EXPECT_NE(page.find("Toggle Details"), std::string::npos);
    // Markup characters in a message must be escaped, or the message would become part of the
    // page's own structure.
    EXPECT_NE(page.find("&lt;b&gt;&amp;&lt;/b&gt;"), std::string::npos);
    EXPECT_NE(page.find("<td class=\"file\">unit.cpp</td>"), std::string::npos);
    EXPECT_NE(page.find("<td class=\"line\">21</td>"), std::string::npos);
    EXPECT_NE(page.find("<td class=\"kind-error\">E</td>"), std::string::npos);

    LogTrace("x.cpp", 1, "t", 0, "trace");
    LogAssert(false, "x.cpp", 2, "a", 3, "assert");
    LogWarning("x.cpp", 3, "w", 0, "warning");
    // The page is read while the logger is still alive, so the closing tags must already be there
    // without any shutdown step.
    page = ReadFile(files[0]);
    const std::string end = "</table></body></html>";
    ASSERT_GE(page.size(), end.size());
    EXPECT_EQ(page.substr(page.size() - end.size()), end);
    // One closing sequence after four records shows that each new row replaces the old ending and
    // does not follow it.
    EXPECT_EQ(Count(page, end), 1u);
    EXPECT_EQ(Count(page, "<tr>"), 4u);
    // The page has its own letters: a trace shows # and a failed assert shows I, while the text
    // log writes D and # for them.
    EXPECT_NE(page.find("<td class=\"kind-debug\">#</td>"), std::string::npos);
    EXPECT_NE(
        page.find("<td class=\"kind-assert\">I</td><td class=\"symbol\">:</td><td class=\"level\">3</td>"),
        std::string::npos);
    EXPECT_NE(page.find("<td class=\"message-warning\">warning</td></tr>"), std::string::npos);
    EXPECT_EQ(OutFiles().size(), 1u); // no text file
}

TEST_F(LoggerTest, LongMessagesAreLoggedWhole)
{
    // The pair 1023 and 1024 would reveal a 1024-byte buffer, which has room for 1023 characters
    // and a terminator. The larger lengths go far beyond any such limit.
    for (size_t length : {1023u, 1024u, 5000u, 100000u})
    {
        // The logger is released before its folder is removed. Without the removal, the file of
        // the previous round would still be there and the count of one file below would fail.
        Reset();
        fs::remove_all("out");
        const std::string message(length, 'm');
        LogMessage("f.cpp", 1, "f", 0, "%s", message.c_str());
        const std::vector<fs::path> files = OutFiles();
        ASSERT_EQ(files.size(), 1u);
        const std::vector<std::string> lines = Lines(ReadFile(files[0]).substr(3));
        ASSERT_EQ(lines.size(), 1u);
        // The 11 is the time stamp and the 6 is ":I:0: ". The prefix has 90 characters here, so a
        // message of 1023 gives a line of 1130.
        EXPECT_EQ(lines[0].size(), Prefix("f.cpp", 1, "f").size() + 11 + 6 + length);
        EXPECT_EQ(lines[0].substr(lines[0].size() - length), message);
    }
}

TEST_F(LoggerTest, NameCanChangeOnlyBeforeAFileIsOpen)
{
    EXPECT_EQ(LogGetName(), "log");
    EXPECT_TRUE(LogSetName("NimboPromo"));
    EXPECT_EQ(LogGetName(), "NimboPromo");
    LogMessage("f.cpp", 1, "f", 0, "named");
    // The file is open under the first name by now, so the change is refused and the next record
    // goes on in the same file.
    EXPECT_FALSE(LogSetName("Other"));
    EXPECT_EQ(LogGetName(), "NimboPromo");
    LogMessage("f.cpp", 2, "f", 0, "still named");
    const std::vector<fs::path> files = OutFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename().string().rfind("NimboPromo_", 0), 0u);
    EXPECT_EQ(Lines(ReadFile(files[0]).substr(3)).size(), 2u);

    Reset();
    // A null name is accepted and becomes an empty one, so the file name begins with the
    // underscore that joins name and stamp.
    EXPECT_TRUE(LogSetName(nullptr));
    EXPECT_EQ(LogGetName(), "");
    EXPECT_EQ(fs::path(LoggerImpl::GetInstance()->GetTextFilePath()).filename().string().rfind("_", 0), 0u);
}

TEST_F(LoggerTest, AnEarlierRunsLogIsKept)
{
    // The path is available before any record is written, which lets the test occupy it first.
    // std::ofstream creates no folders, so this relies on the path's folder existing already.
    const std::string planned = LoggerImpl::GetInstance()->GetTextFilePath();
    // Removes ".txt", 4 characters, so that a number can be put before the extension.
    const std::string stem = planned.substr(0, planned.size() - 4);
    std::ofstream(planned) << "first run";
    std::ofstream(stem + "_2.txt") << "second run";
    LogMessage("f.cpp", 1, "f", 0, "third run");
    EXPECT_EQ(ReadFile(planned), "first run");
    EXPECT_EQ(ReadFile(stem + "_2.txt"), "second run");
    // With the plain name and "_2" both taken, the logger moves on to "_3". The reported path
    // changes from the planned one to the one in use, which is why the planned path was saved
    // earlier.
    EXPECT_EQ(LoggerImpl::GetInstance()->GetTextFilePath(), stem + "_3.txt");
    const std::string third = ReadFile(stem + "_3.txt");
    EXPECT_NE(third.find("third run"), std::string::npos);

    ResetWithConfig("-file +html");
    const std::string plannedHtml = LoggerImpl::GetInstance()->GetHtmlFilePath();
    std::ofstream(plannedHtml) << "old page";
    LogMessage("f.cpp", 1, "f", 0, "new page");
    EXPECT_EQ(ReadFile(plannedHtml), "old page");
    const std::string used = LoggerImpl::GetInstance()->GetHtmlFilePath();
    EXPECT_EQ(used, plannedHtml.substr(0, plannedHtml.size() - 5) + "_2.html");
    EXPECT_NE(ReadFile(used).find("new page"), std::string::npos);
}

TEST_F(LoggerTest, OutputIsAlwaysUtf8)
{
    auto capture = std::make_shared<RecordingListener>();
    LogAddListener(capture);
    LogMessage("f.cpp", 1, "f", 0, "%s", "caf\xE9");          // legacy Windows-1250 bytes
    LogMessage("f.cpp", 2, "f", 0, "%s", "caf\xC3\xA9");      // UTF-8 stays as it is
    LogMessage("f.cpp", 3, "f", 0, "%s", "\x8A\xC3\xA9\xFF"); // not valid UTF-8 as a whole
    LogRemoveListener(capture);

    const std::vector<fs::path> files = OutFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::string content = ReadFile(files[0]);
    EXPECT_TRUE(Util::IsValidUtf8(content.data(), content.size()));
    const std::vector<std::string> lines = Lines(content.substr(3));
    ASSERT_EQ(lines.size(), 3u); // the conversions themselves log nothing
    EXPECT_NE(lines[0].find(": caf\xC3\xA9"), std::string::npos);
    EXPECT_NE(lines[1].find(": caf\xC3\xA9"), std::string::npos);
    // C3 83 is what the byte C3 turns into when UTF-8 text is taken for Latin-1 and encoded a
    // second time.
    EXPECT_EQ(lines[1].find("\xC3\x83"), std::string::npos);
    // One invalid byte makes the whole message count as Windows-1250, even the pair C3 A9, which
    // alone would be valid UTF-8. So 8A, C3, A9 and FF become C5 A0, C4 82, C2 A9 and CB 99.
    EXPECT_NE(lines[2].find(": \xC5\xA0\xC4\x82\xC2\xA9\xCB\x99"), std::string::npos);
    // Listeners get the raw message.
    ASSERT_EQ(capture->Records().size(), 3u);
    EXPECT_EQ(capture->Records()[0].message, "caf\xE9");
}

TEST_F(LoggerTest, ListenersGetEveryRecordAndCannotRecurse)
{
    ResetWithConfig("-all");
    auto capture = std::make_shared<RecordingListener>();
    LogAddListener(capture);
    LogError("/p/a.cpp", 1, "fe", 0, "e%d", 1);
    LogWarning("/p/a.cpp", 2, "fw", 1, "w");
    LogMessage("/p/a.cpp", 3, "fm", 2, "m");
    LogTrace("/p/a.cpp", 4, "ft", 3, "t");
    LogAssert(false, "/p/a.cpp", 5, "fa", 4, "a");
    ASSERT_EQ(capture->Records().size(), 5u);
    // Listeners get a lower-case letter for the kind, and a failed assert has its own, unlike the
    // letters in the files.
    const char letters[] = {'e', 'w', 'm', 't', 'a'};
    const std::vector<Record> records = capture->Records();
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(records[i].kind, letters[i]);
        // Listeners receive the path as the caller gave it, while the text log shows only the base
        // name.
        EXPECT_EQ(records[i].file, "/p/a.cpp");
        EXPECT_EQ(records[i].line, i + 1);
        EXPECT_EQ(records[i].level, i);
    }
    EXPECT_EQ(capture->Records()[0].message, "e1");
    EXPECT_TRUE(OutFiles().empty()); // every output is off

    // A listener that logs: its record is dropped, nothing recurses or deadlocks.
    capture->logInside = true;
    LogError("/p/a.cpp", 6, "f", 0, "outer");
    // Only the outer record is added to the five before it. Had the nested one been delivered as
    // well, there would be more than six.
    EXPECT_EQ(capture->Records().size(), 6u);
    LogRemoveListener(capture);
    LogError("/p/a.cpp", 7, "f", 0, "after removal");
    EXPECT_EQ(capture->Records().size(), 6u);
}

TEST_F(LoggerTest, StreamsGetTheRecordAfterItsPrefix)
{
    auto stream = std::make_shared<MemoryStream>();
    std::shared_ptr<IStreamWriter> writer = StreamWriter::Create(stream, false);
    ASSERT_TRUE(writer);
    LogAddStream(writer);
    LogError("/x/y.cpp", 5, "fn", 0, "to the stream");
    LogRemoveStream(writer);
    LogError("/x/y.cpp", 6, "fn", 0, "not to the stream");
    // regex_match must cover all the data, so this also proves that the record logged after
    // LogRemoveStream did not arrive. The file, line and function columns are not sent to streams.
    const std::regex expected(R"(\[  0:\d\d\.\d\d\]:E:0: to the stream\n)");
    EXPECT_TRUE(std::regex_match(stream->data, expected)) << stream->data;
}

TEST_F(LoggerTest, StdoutGetsTheRecordAfterItsPrefix)
{
    ResetWithConfig("-all +stdout");
    testing::internal::CaptureStdout();
    LogMessage("/x/y.cpp", 5, "fn", 0, "to stdout");
    std::fflush(stdout);
    const std::string captured = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(std::regex_match(captured, std::regex(R"(\[  0:\d\d\.\d\d\]:I:0: to stdout\n)"))) << captured;
    EXPECT_TRUE(OutFiles().empty());
}

TEST_F(LoggerTest, RecordsFromManyThreadsNeverInterleave)
{
    constexpr int kThreads = 4;
    constexpr int kRecords = 250;
    std::vector<std::unique_ptr<Thread>> threads;
    // The index itself travels in the pointer parameter, so it needs an integer type as wide as a
    // pointer. No thread then depends on a loop variable that changes or goes away.
    for (intptr_t t = 0; t < kThreads; ++t)
    {
        threads.push_back(std::make_unique<Thread>());
        ASSERT_TRUE(threads.back()->Start(
            [](void* parameter, Thread*) -> int32_t
            {
                const int index = static_cast<int>(reinterpret_cast<intptr_t>(parameter));
                for (int r = 0; r < kRecords; ++r)
                    LogMessage("worker.cpp", r, "nbprv::Worker::Run", 0, "thread %d record %d", index, r);
                return 0;
            },
            65536, reinterpret_cast<void*>(t)));
    }
    for (auto& thread : threads)
        thread->Join();
    const std::vector<fs::path> files = OutFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::vector<std::string> lines = Lines(ReadFile(files[0]).substr(3));
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kRecords));
    // The counts are the column padding: "worker.cpp" has 10 characters, leaving 25 of 35, and
    // "nbprv::Worker::Run" has 18, leaving 27 of 45.
    const std::regex shape(R"(\[worker\.cpp {25}\]\[ {0,3}(\d+)\]\[nbprv::Worker::Run {27}\])"
                           R"(\[  0:\d\d\.\d\d\]:I:0: thread (\d) record (\d+))");
    // With exactly 1000 lines, 1000 different pairs of thread and record mean that nothing was
    // lost or written twice.
    std::set<std::pair<int, int>> seen;
    for (const std::string& line : lines)
    {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, shape)) << line;
        // Each worker passes r both as the line number and inside the message. Unequal values
        // would mean that the columns of one record were joined to the text of another.
        EXPECT_EQ(match[1], match[3]);
        seen.insert({std::stoi(match[2]), std::stoi(match[3])});
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kRecords));
}

TEST_F(LoggerTest, ConsoleExistsOnlyOnATerminal)
{
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        GTEST_SKIP() << "no pseudo-terminal available";
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    dup2(terminal, STDERR_FILENO);
    close(terminal);
    // SetUp prepared the logger while standard error was on /dev/null. Releasing again lets the
    // console be created anew and find the terminal.
    Reset();

    EXPECT_TRUE(LogHasConsole());
    EXPECT_TRUE(LogIsConsoleVisible());
    EXPECT_EQ(LogGetOutputs(), LogOutput::File | LogOutput::Stream | LogOutput::Console);

    // Collects output until the terminal has been quiet for 200 ms. Each call also drains what it
    // reads, so the next check sees only newer output.
    auto readAll = [master]
    {
        std::string text;
        char buffer[4096];
        pollfd ready{master, POLLIN, 0};
        while (poll(&ready, 1, 200) > 0)
        {
            const ssize_t count = read(master, buffer, sizeof(buffer));
            if (count <= 0)
                break;
            text.append(buffer, static_cast<size_t>(count));
        }
        return text;
    };
    LogError("/x/y.cpp", 5, "fn", 7, "hello %s", "console");
    const std::string shown = readAll();
    EXPECT_NE(shown.find("hello console"), std::string::npos) << shown;
    EXPECT_NE(shown.find("E"), std::string::npos);
    EXPECT_EQ(shown.find("y.cpp"), std::string::npos); // file, line and function are not shown

    const std::string longMessage(2000, 'x');
    LogMessage("/x/y.cpp", 6, "fn", 0, "%s", longMessage.c_str());
    // The console cuts this message of 2000 characters at 1023, although the text log keeps long
    // ones whole. The x in the path does not disturb the count because the console shows no file
    // name.
    EXPECT_EQ(Count(readAll(), "x"), 1023u);

    LogShowConsole(false);
    EXPECT_FALSE(LogIsConsoleVisible());
    LogError("/x/y.cpp", 7, "fn", 0, "hidden");
    EXPECT_EQ(readAll().find("hidden"), std::string::npos);
    close(master);
}
