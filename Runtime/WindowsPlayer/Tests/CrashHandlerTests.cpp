#include "Runtime/WindowsPlayer/Platform/CrashExceptionFilter.h"
#include "Runtime/WindowsPlayer/Platform/CrashHandler.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>
#include <vector>

namespace
{
struct FakeEnvironment : zelva::ExecutionEnvironment
{
    bool debugger = false;
    bool IsDebuggerAttached() override { return debugger; }
};

struct RecordingReporter : zelva::CrashReporter
{
    std::vector<std::string> entries;
    bool accept = true;
    void AddValue(const char* name, const char* value) override
    {
        entries.push_back(std::string("value ") + name + "=" + value);
    }
    void AddFile(const char* description, const char* path) override
    {
        entries.push_back(std::string("file ") + description + "=" + path);
    }
    bool Submit(const char*) override
    {
        entries.push_back("submit");
        return accept;
    }
};

std::vector<std::string> gCallbackFolders;
void RecordCallback(const char* folder)
{
    gCallbackFolders.push_back(folder);
}

std::string ReadAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class CrashHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zelva-crash-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        gCallbackFolders.clear();
    }
    void TearDown() override { std::system(("rm -rf '" + m_Folder + "'").c_str()); }

    // A fault record as the signal handler would hand it: SIGSEGV writing address 0.
    zelva::CrashExceptionPointers MakeWriteFault()
    {
        std::memset(&m_Info, 0, sizeof(m_Info));
        m_Info.si_signo = SIGSEGV;
        m_Info.si_code = SEGV_MAPERR;
        m_Info.si_addr = nullptr;
        getcontext(&m_Context);
        m_Context.uc_mcontext.gregs[REG_ERR] = 2 | 4;
        m_Context.uc_mcontext.gregs[REG_RIP] = greg_t(reinterpret_cast<uintptr_t>(&ReadAll));
        zelva::CrashExceptionPointers pointers;
        pointers.signalNumber = SIGSEGV;
        pointers.signalInfo = &m_Info;
        pointers.context = &m_Context;
        return pointers;
    }

    std::string m_Folder;
    siginfo_t m_Info;
    ucontext_t m_Context;
};

TEST(CrashDescriptions, SignalsMapToExceptionCodesAndTheirTexts)
{
    struct Case
    {
        int signalNumber;
        int code;
        uint32_t exception;
        const char* text;
    };
    const std::vector<Case> cases = {
        {SIGSEGV, SEGV_MAPERR, 0xC0000005u, "an Access Violation"},
        {SIGFPE, FPE_INTDIV, 0xC0000094u, "an Integer Divide by Zero"},
        {SIGFPE, FPE_FLTDIV, 0xC000008Eu, "a Float Divide by Zero"},
        {SIGILL, ILL_ILLOPC, 0xC000001Du, "an Illegal Instruction"},
        {SIGILL, ILL_PRVOPC, 0xC0000096u, "a Privileged Instruction"},
        {SIGBUS, BUS_ADRALN, 0x80000002u, "a Datatype Misalignment"},
        {SIGABRT, SI_TKILL, 0x40000015u, "an Unknown exception type"},
    };
    for (const Case& c : cases)
    {
        siginfo_t info = {};
        info.si_signo = c.signalNumber;
        info.si_code = c.code;
        zelva::CrashExceptionPointers pointers;
        pointers.signalNumber = c.signalNumber;
        pointers.signalInfo = &info;
        EXPECT_EQ(zelva::GetCrashExceptionCode(pointers), c.exception) << c.signalNumber;
        EXPECT_STREQ(zelva::GetExceptionDescription(c.exception), c.text) << c.signalNumber;
    }
    EXPECT_STREQ(zelva::GetExceptionDescription(0xC00000FDu), "a Stack Overflow");
    EXPECT_STREQ(zelva::GetExceptionDescription(0xE06D7363u), "a C++ Exception");
}

TEST(CrashDescriptions, TimeTextHasTwoSecondSteps)
{
    setenv("TZ", "UTC", 1);
    tzset();
    // 2021-03-04 05:06:07 UTC
    EXPECT_EQ(zelva::FormatCrashTime(1614834367), "2021-03-04_050606");
    EXPECT_EQ(zelva::FormatCrashTime(1614834366), "2021-03-04_050606");
    EXPECT_EQ(zelva::FormatCrashTime(0), ""); // before 1980: no packed form
}

TEST_F(CrashHandlerTest, AReportFolderHoldsTheErrorLogAndIsWrittenOncePerHandler)
{
    FakeEnvironment environment;
    RecordingReporter reporter;
    zelva::CrashHandler* handler = new zelva::CrashHandler(nullptr, "Zelva Player", "Zelva 1.0.0f1_test",
                                                           m_Folder.c_str(), &environment, &reporter);
    handler->SetCrashCallback(RecordCallback, true);
    handler->AddFile("/some/output_log.txt", "Output log file");
    ASSERT_TRUE(handler->Install());
    EXPECT_TRUE(handler->IsInstalled());
    EXPECT_EQ(zelva::GetInstalledCrashHandler(), handler);

    const std::string folder = handler->GetFolderPath();
    EXPECT_EQ(folder.rfind(m_Folder + "/Crash_", 0), 0u) << folder;
    EXPECT_EQ(folder.back(), '/');

    ASSERT_TRUE(handler->ProcessCrash(MakeWriteFault()));
    ASSERT_EQ(gCallbackFolders.size(), 1u);
    EXPECT_EQ(gCallbackFolders[0], folder);

    const std::string log = ReadAll(handler->GetErrorLogPath());
    EXPECT_EQ(log.rfind("Zelva Player [version: Zelva 1.0.0f1_test]\r\n\r\n", 0), 0u) << log;
    EXPECT_NE(log.find(" caused an Access Violation (0xc0000005)\r\n  in module "), std::string::npos) << log;
    EXPECT_NE(log.find("Write to location 00000000 caused an access violation.\r\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Context:\r\n"), std::string::npos);
    EXPECT_NE(log.find("\r\nBytes at CS:EIP:\r\n"), std::string::npos);
    EXPECT_NE(log.find("\r\n\r\nStack:\r\n"), std::string::npos);
    EXPECT_NE(log.find("Module 1\r\n"), std::string::npos);
    EXPECT_NE(log.find("\r\n== [end of error.log] ==\r\n"), std::string::npos);

    // The sink heard the values and files in the reporter's order.
    ASSERT_GE(reporter.entries.size(), 6u);
    EXPECT_EQ(reporter.entries[0], "value AppName=Zelva Player");
    EXPECT_EQ(reporter.entries[1], "value Info=Zelva 1.0.0f1_test");
    EXPECT_EQ(reporter.entries[2], "value FilesPath=" + folder);
    EXPECT_EQ(reporter.entries[3], "file Error log=" + folder + "error.log");
    EXPECT_EQ(reporter.entries[4].rfind("value Time=", 0), 0u);
    EXPECT_EQ(reporter.entries.back(), "file Output log file=/some/output_log.txt");

    // Once per handler.
    EXPECT_FALSE(handler->ProcessCrash(MakeWriteFault()));
    EXPECT_EQ(gCallbackFolders.size(), 1u);
    handler->UninstallAndDestroy();
    EXPECT_EQ(zelva::GetInstalledCrashHandler(), nullptr);
}

TEST_F(CrashHandlerTest, ADebuggerOrAnUnwritableFolderMeansNoReport)
{
    FakeEnvironment environment;
    environment.debugger = true;
    RecordingReporter reporter;
    auto* handler =
        new zelva::CrashHandler(nullptr, "App", "Info", m_Folder.c_str(), &environment, &reporter);
    EXPECT_FALSE(handler->ProcessCrash(MakeWriteFault()));
    EXPECT_TRUE(reporter.entries.empty());
    handler->UninstallAndDestroy();

    environment.debugger = false;
    auto* unwritable = new zelva::CrashHandler(nullptr, "App", "Info", (m_Folder + "/missing/deeper").c_str(),
                                               &environment, &reporter);
    EXPECT_FALSE(unwritable->ProcessCrash(MakeWriteFault()));
    unwritable->UninstallAndDestroy();
    // Only one handler is installed at a time.
    auto* first = new zelva::CrashHandler(nullptr, "A", "I", m_Folder.c_str(), &environment, &reporter);
    auto* second = new zelva::CrashHandler(nullptr, "B", "I", m_Folder.c_str(), &environment, &reporter);
    EXPECT_TRUE(first->Install());
    EXPECT_FALSE(second->Install());
    EXPECT_TRUE(first->Install());
    second->UninstallAndDestroy();
    first->UninstallAndDestroy();
}

TEST_F(CrashHandlerTest, ADeclinedSubmissionRemovesTheFolder)
{
    FakeEnvironment environment;
    RecordingReporter reporter;
    reporter.accept = false;
    auto* handler = new zelva::CrashHandler("target", "App", "Info", nullptr, &environment, &reporter);
    EXPECT_NE(handler->GetFolderPath().find("/crash_"), std::string::npos);
    EXPECT_FALSE(handler->ProcessCrash(MakeWriteFault()));
    EXPECT_EQ(reporter.entries.back(), "submit");
    struct stat info;
    EXPECT_NE(stat(handler->GetFolderPath().c_str(), &info), 0);
    handler->UninstallAndDestroy();
}

// A real fault in a child process: the filter writes the banner lines and the report, then the
// earlier handler (or the default action) ends the child.
TEST_F(CrashHandlerTest, ARealFaultWritesTheTraceAndTheReportThenEndsWithTheSignal)
{
    const std::string out = m_Folder + "/child.txt";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        FILE* redirected = freopen(out.c_str(), "w", stdout);
        (void)redirected;
        auto* handler = new zelva::CrashHandler(nullptr, "Zelva Player", "Info", m_Folder.c_str());
        handler->SetCrashCallback(RecordCallback, true);
        handler->Install();
        InstallCrashExceptionFilter();
        // An address in the never-mapped first page (not null: the undefined-behaviour checker
        // would stop at a null store before the fault).
        volatile int* nowhere = reinterpret_cast<volatile int*>(uintptr_t(16));
        *nowhere = 1;
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The signal goes on to the handler that was there before: the default action ends the
    // child with SIGSEGV; under the address sanitizer its own handler ends it with an error.
    if (WIFSIGNALED(status))
        EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    else
        EXPECT_NE(WEXITSTATUS(status), 0);
    const std::string text = ReadAll(out);
    EXPECT_NE(text.find("Crash!!!\n"), std::string::npos) << text;
    EXPECT_NE(text.find("========== OUTPUTING STACK TRACE =================="), std::string::npos) << text;
    EXPECT_NE(text.find("========== END OF STACKTRACE ==========="), std::string::npos) << text;
    std::string listing;
    FILE* pipe = popen(("ls '" + m_Folder + "' | grep '^Crash_'").c_str(), "r");
    char line[256];
    while (pipe != nullptr && fgets(line, sizeof(line), pipe) != nullptr)
        listing += line;
    if (pipe != nullptr)
        pclose(pipe);
    ASSERT_FALSE(listing.empty());
    const std::string folder = m_Folder + "/" + listing.substr(0, listing.find('\n'));
    EXPECT_NE(ReadAll(folder + "/error.log").find("an Access Violation"), std::string::npos);
}
} // namespace
