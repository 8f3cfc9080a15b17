/*
 * Tests the kernel's platform calls for opening URLs, starting programs, ending the process and
 * using window services. Where a return value proves too little, a test has the launched program
 * write what it saw into a fresh temporary folder and polls for that file. Such programs write
 * under a temporary name and rename the result, so the poll never reads a half-written file under
 * the final name. Process exit is checked in child processes, since a passing case ends the
 * process it runs in.
 */
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "Plugin/kernel/Platform/Folders.h"
#include "Plugin/kernel/Platform/Shell.h"
#include "Plugin/kernel/Tests/HostTestsSupport.h"
#include "Plugin/kernel/Utilities/TextUtils.h"

namespace
{
TEST(ShellTest, OnlyHttpHttpsAndMailtoUrlsAreOpened)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://example.com/rate?id=1", true},
        {"http://example.com", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"mailto:news@example.com", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"--help", false},
        {"-https://x", false},
        {"example.com", false},
        {"https:", false},
        {"https://", false},
        {"https:x", false},
        {"mailto:", false},
        {"https://example.com/\nsecond", false},
        {"https://example.com/\x7F", false},
        {"", false},
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(nbprv::Internal::IsOpenableUrl(url), expected) << url;
    // The refusal must also reach callers of OpenUrl as false, tried here once with each value of
    // its second argument.
    EXPECT_FALSE(nbprv::Internal::OpenUrl("file:///etc/passwd", false));
    EXPECT_FALSE(nbprv::Internal::OpenUrl("", true));
}

TEST(ShellTest, StartProcessReportsWhetherTheProgramStarted)
{
    EXPECT_TRUE(nbprv::Internal::StartProcess({"true"}));
    // True has to mean that the program was really executed, not merely that a child was created.
    // A missing path, a name not on PATH, an empty list and an empty program name therefore all
    // give false.
    EXPECT_FALSE(nbprv::Internal::StartProcess({"/no/such/program-anywhere"}));
    EXPECT_FALSE(nbprv::Internal::StartProcess({"no-such-program-on-path-7f3a"}));
    EXPECT_FALSE(nbprv::Internal::StartProcess({}));
    EXPECT_FALSE(nbprv::Internal::StartProcess({""}));
}

// A text counts as complete once it ends in a newline, so writers must finish with one. After the
// time limit the result is empty, which makes the caller's comparison fail.
std::string WaitForFile(const std::string& path)
{
    // The opener runs on its own; wait (up to 20 s) until it has written its file.
    for (int i = 0; i < 2000; ++i)
    {
        // The file is opened anew each round because it may not exist yet. A missing file leaves
        // the text empty and the loop goes on.
        std::ifstream file(path);
        std::stringstream content;
        content << file.rdbuf();
        const std::string text = content.str();
        if (!text.empty() && text.back() == '\n')
            return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::string();
}

TEST(ShellTest, OpenUrlPassesTheUrlAsOneArgumentWithoutAShell)
{
    // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/nbshell.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    // A stand-in opener that records its arguments, one per line.
    const std::string opener = folder + "/xdg-open";
    {
        // The inner block closes the stream before the script is run, so its text is on disk and
        // no writer still holds the file open.
        std::ofstream script(opener);
        // Each argument is followed by "|" and the list by one newline. A URL passed whole gives
        // "url|", while one split in two would show a second "|".
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\"; done > \"" << folder
               << "/args.tmp\"\necho >> \"" << folder << "/args.tmp\"\nmv \"" << folder << "/args.tmp\" \""
               << folder << "/args\"\n";
    }
    ASSERT_EQ(chmod(opener.c_str(), 0755), 0);

    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath != nullptr ? oldPath : "";
    // The test folder comes first so that its xdg-open is found before an installed one. The old
    // entries stay because the script still needs mv.
    setenv("PATH", (folder + ":" + savedPath).c_str(), 1);
    // The space, quotes, semicolon, ampersand and both forms of command substitution would be
    // split or run if a shell ever parsed this text.
    const std::string url = "https://example.com/a b?x=$(touch " + folder + "/pwned);y='1'&z=`id`";
    const bool opened = nbprv::Internal::OpenUrl(url, false);
    setenv("PATH", savedPath.c_str(), 1);

    EXPECT_TRUE(opened);
    EXPECT_EQ(WaitForFile(folder + "/args"), url + "|\n");
    struct stat status
    {
    };
    // A missing file shows that the touch command inside the URL never ran. The check comes after
    // the wait, when the opener has already recorded its arguments.
    EXPECT_NE(stat((folder + "/pwned").c_str(), &status), 0);
    nbprv::Internal::DeleteDirectory(nbprv::Util::ToWideString(folder), true);
}

TEST(ShellTest, StartedProgramsInheritNoDescriptorsAndReadFromDevNull)
{
    char pattern[] = "/tmp/nbshell.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const int descriptor = open("/dev/null", O_RDONLY); // deliberately without O_CLOEXEC
    // Numbers 0 to 2 are the standard streams, which a child has open anyway, so only a higher
    // number can show whether a descriptor was inherited.
    ASSERT_GE(descriptor, 3);
    const std::string out = folder + "/result";
    const std::string script = "if [ -e /proc/self/fd/$1 ]; then r=open; else r=closed; fi; "
                               "echo \"$r $(readlink /proc/self/fd/0)\" > \"$2.tmp\"; mv \"$2.tmp\" \"$2\"";
    // The second "sh" fills $0, which makes the descriptor number $1 and the result path $2.
    EXPECT_TRUE(nbprv::Internal::StartProcess({"sh", "-c", script, "sh", std::to_string(descriptor), out}));
    EXPECT_EQ(WaitForFile(out), "closed /dev/null\n");
    close(descriptor);
    nbprv::Internal::DeleteDirectory(nbprv::Util::ToWideString(folder), true);
}

class ExitingHost : public nbtest::TestHost
{
public:
    // Adding 40 marks the exit as the host's own: code 2 ends the child with 42, while an exit
    // that bypassed the host would give 2.
    void Exit(int exitCode) override { _exit(exitCode + 40); }
};

class ReturningHost : public nbtest::TestHost
{
public:
    void Exit(int) override {}
};

TEST(ShellTest, ExitGoesThroughTheHostWhenOneIsRegistered)
{
    // This style runs the test program anew for each child instead of continuing from a bare fork,
    // which is unreliable once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The host is registered inside the child, so the parent and the later cases never see it. The
    // empty pattern accepts whatever the child prints to stderr.
    EXPECT_EXIT(
        {
            static ExitingHost host;
            nbprv::HostInterface::SetHost(&host);
            nbprv::Internal::Exit(2);
        },
        ::testing::ExitedWithCode(42), "");
    EXPECT_EXIT(
        {
            static ReturningHost host;
            nbprv::HostInterface::SetHost(&host);
            nbprv::Internal::Exit(5); // a host whose Exit returns still ends the process
        },
        ::testing::ExitedWithCode(5), "");
    EXPECT_EXIT(
        {
            nbprv::LogDisableOutputs(nbprv::LogOutput::All);
            nbprv::HostInterface::SetHost(nullptr);
            nbprv::Internal::Exit(3);
        },
        ::testing::ExitedWithCode(3), "");
}

TEST(ShellTest, WithoutAWindowSystemTheWindowServicesReportFailure)
{
    nbtest::LogCapture log;
    nbtest::TestHost host;
    EXPECT_FALSE(nbprv::Internal::CloseHostWindow(&host));
    EXPECT_FALSE(nbprv::Internal::CloseHostWindow(nullptr));

    EXPECT_EQ(nbprv::Internal::GetClipboardText(), "");
    EXPECT_TRUE(log.Records().empty()); // no text available is not an error
    nbprv::Internal::SetClipboardText("abc");
    // The read above logged nothing, so the single record expected here can come only from the
    // failed write.
    const std::vector<nbtest::LogRecord> records = log.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, 'e');
    EXPECT_EQ(records[0].message, "Win32: Failed to open clipboard");

    ::testing::internal::CaptureStderr();
    // Without a window the text goes to stderr with the second argument in front, and the result
    // is 0.
    const int result = nbprv::Internal::ShowErrorMessage("Disk full", "Error");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error: Disk full\n");
    EXPECT_EQ(result, 0);
}
} // namespace
