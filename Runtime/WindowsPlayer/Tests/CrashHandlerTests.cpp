#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/WindowsPlayer/Platform/CrashExceptionFilter.h"
#include "Runtime/WindowsPlayer/Platform/CrashHandler.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <pthread.h>
#include <sstream>
#include <string>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <ucontext.h>
#include <unistd.h>
#include <vector>

// glibc: the stack pointer at the program's entry; the main thread's stack frames lie below.
extern "C" void* __libc_stack_end;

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

// The raw stack section of an error log, read back: the addresses it covers, the bytes it
// shows as characters, and how it ended.
struct StackDump
{
    bool found = false;
    bool wellFormed = true; // consecutive lines, four words each but the last, padded
    uint64_t start = 0, end = 0;
    size_t words = 0;
    std::string characters;
    bool faultMessage = false;
};

StackDump ParseStackDump(const std::string& log)
{
    StackDump dump;
    const std::string header = "\r\n\r\nStack:\r\n";
    size_t at = log.find(header);
    if (at == std::string::npos)
        return dump;
    dump.found = true;
    at += header.size();
    bool shortLineSeen = false;
    while (at < log.size())
    {
        const size_t lineEnd = log.find("\r\n", at);
        if (lineEnd == std::string::npos)
        {
            dump.wellFormed = false;
            break;
        }
        const std::string line = log.substr(at, lineEnd - at);
        at = lineEnd + 2;
        if (line.empty())
            break; // the dump's closing line
        if (line == "Exception encountered during stack dump.")
        {
            dump.faultMessage = true;
            break;
        }
        const size_t colon = line.find(": ");
        if (line.rfind("0x", 0) != 0 || colon == std::string::npos || line.size() < colon + 2 + 36 ||
            shortLineSeen)
        {
            dump.wellFormed = false;
            break;
        }
        const uint64_t address = std::strtoull(line.c_str() + 2, nullptr, 16);
        if (dump.words == 0)
            dump.start = address;
        else if (address != dump.start + 4 * dump.words)
            dump.wellFormed = false;
        // Four fields of nine characters: "%08x " or nine blanks.
        size_t wordsOnLine = 0;
        for (size_t field = 0; field < 4; ++field)
        {
            const std::string text = line.substr(colon + 2 + 9 * field, 9);
            if (text == std::string(9, ' '))
                continue;
            if (text.size() != 9 || text[8] != ' ' || text.find_first_not_of("0123456789abcdef") != 8 ||
                wordsOnLine != field)
                dump.wellFormed = false;
            ++wordsOnLine;
        }
        const std::string characters = line.substr(colon + 2 + 36);
        if (characters.size() != 4 * wordsOnLine)
            dump.wellFormed = false;
        dump.characters += characters;
        dump.words += wordsOnLine;
        shortLineSeen = wordsOnLine < 4;
    }
    dump.end = dump.start + 4 * dump.words;
    return dump;
}

// Fields 48 and 50 of /proc/self/stat: where the kernel put the argument and environment
// strings.
void ReadArgumentAndEnvironmentStart(uint64_t& argStart, uint64_t& envStart)
{
    const std::string stat = ReadAll("/proc/self/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    argStart = envStart = 0;
    for (int number = 3; fields >> field; ++number)
    {
        if (number == 48)
            argStart = std::strtoull(field.c_str(), nullptr, 10);
        if (number == 50)
            envStart = std::strtoull(field.c_str(), nullptr, 10);
    }
}

// A child forked while the managed runtime runs in this process (an earlier test started it
// and kept it) inherits the runtime's crash-signal handlers, which take the child's faults
// before the handler under test: such a test needs a process of its own, as CTest runs it.
#define SKIP_IF_THE_MANAGED_RUNTIME_RUNS()                                                                   \
    if (HasMonoRuntimeStarted() && !HasMonoRuntimeEnded())                                                   \
    GTEST_SKIP() << "needs a process of its own (as CTest runs it): the managed runtime an earlier test "    \
                    "started handles the crash signals of forked children"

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

    // Writes a report for a fault whose stack pointer is sp, into its own folder (handlers made
    // within the same two seconds share a folder name), and returns the error log.
    std::string ReportWithStackPointer(uint64_t sp, const std::string& name)
    {
        FakeEnvironment environment;
        RecordingReporter reporter;
        const std::string base = m_Folder + "/" + name;
        mkdir(base.c_str(), 0755);
        auto* handler =
            new zelva::CrashHandler(nullptr, "App", "Info", base.c_str(), &environment, &reporter);
        zelva::CrashExceptionPointers pointers = MakeWriteFault();
        m_Context.uc_mcontext.gregs[REG_RSP] = greg_t(sp);
        EXPECT_TRUE(handler->ProcessCrash(pointers)) << name;
        const std::string log = ReadAll(handler->GetErrorLogPath());
        handler->UninstallAndDestroy();
        return log;
    }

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
        {SIGBUS, BUS_ADRERR, 0xC0000006u, "an In Page Error"},
        {SIGQUIT, SI_USER, 0x40010008u, "a Control-Break"},
        {SIGQUIT, SI_KERNEL, 0x40010008u, "a Control-Break"},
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
    // ELF modules have no version resource: empty texts and zero versions.
    EXPECT_NE(log.find("Version:\r\n   Company:    \r\n   Product:    \r\n   FileDesc:   \r\n"
                       "   FileVer:    0.0.0.0\r\n   ProdVer:    0.0.0.0\r\n\r\n"),
              std::string::npos)
        << log;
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

TEST_F(CrashHandlerTest, TheReportIsPrivateAndGoesOnlyIntoAFolderItMade)
{
    FakeEnvironment environment;
    RecordingReporter reporter;
    // Written: a folder only its user can enter, an error log only its user can read.
    {
        auto* handler =
            new zelva::CrashHandler(nullptr, "App", "Info", m_Folder.c_str(), &environment, &reporter);
        ASSERT_TRUE(handler->ProcessCrash(MakeWriteFault()));
        struct stat folder = {}, log = {};
        ASSERT_EQ(lstat(handler->GetFolderPath().c_str(), &folder), 0);
        ASSERT_EQ(lstat(handler->GetErrorLogPath().c_str(), &log), 0);
        EXPECT_TRUE(S_ISDIR(folder.st_mode));
        EXPECT_EQ(folder.st_mode & 07777, 0700u);
        EXPECT_TRUE(S_ISREG(log.st_mode));
        EXPECT_EQ(log.st_mode & 07777, 0600u);
        handler->UninstallAndDestroy();
    }
    // Refused: whatever already stands where the folder goes (the name is predictable).
    struct Case
    {
        const char* name;
        void (*place)(const std::string& folder, const std::string& elsewhere);
    };
    const Case cases[] = {
        {"a link to another folder", [](const std::string& folder, const std::string& elsewhere)
         { symlink(elsewhere.c_str(), folder.c_str()); }},
        {"a folder with a link as its error log",
         [](const std::string& folder, const std::string& elsewhere)
         {
             mkdir(folder.c_str(), 0777);
             symlink((elsewhere + "/error.log").c_str(), (folder + "/error.log").c_str());
         }},
        {"a folder left open to others",
         [](const std::string& folder, const std::string&) { mkdir(folder.c_str(), 0777); }},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string base = m_Folder + "/case" + std::to_string(index++);
        const std::string elsewhere = base + "-elsewhere";
        ASSERT_EQ(mkdir(base.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
        auto* handler =
            new zelva::CrashHandler(nullptr, "App", "Info", base.c_str(), &environment, &reporter);
        std::string folder = handler->GetFolderPath();
        folder.pop_back(); // the trailing '/'
        c.place(folder, elsewhere);
        EXPECT_FALSE(handler->ProcessCrash(MakeWriteFault()));
        struct stat written = {};
        EXPECT_NE(lstat((elsewhere + "/error.log").c_str(), &written), 0)
            << "nothing is written through a link";
        EXPECT_NE(stat((folder + "/error.log").c_str(), &written), 0);
        handler->UninstallAndDestroy();
    }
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

// The raw stack dump covers the words from the stack pointer up to the end of the thread's
// stack and never more than 2048 of them; it never reads on into a neighbouring mapping, and
// on the main thread it stops before the arguments and the environment.
TEST_F(CrashHandlerTest, TheStackDumpEndsAtTheStackEndOrAfter2048Words)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    // Eight pages of "stack" and, right above them, a readable page of another mapping (a
    // different protection keeps the two apart) holding a text that must not be dumped.
    const size_t stackSize = 8 * page;
    char* block = static_cast<char*>(
        mmap(nullptr, stackSize + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(block, MAP_FAILED);
    const char kNeighbourText[] = "NEIGHBOUR-MAPPING-TEXT";
    std::memcpy(block + stackSize, kNeighbourText, sizeof(kNeighbourText));
    ASSERT_EQ(mprotect(block + stackSize, page, PROT_READ), 0);
    std::memset(block, 'x', stackSize);
    const uint64_t stackEnd = uint64_t(reinterpret_cast<uintptr_t>(block + stackSize));
    void* unreadable = mmap(nullptr, page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(unreadable, MAP_FAILED);

    // The main thread: a stack pointer close to where its first frame starts. The strings of
    // the arguments and the environment, and the random bytes the kernel passes, lie above.
    const uint64_t mainStackBase = uint64_t(reinterpret_cast<uintptr_t>(__libc_stack_end));
    uint64_t argStart = 0, envStart = 0;
    ReadArgumentAndEnvironmentStart(argStart, envStart);
    ASSERT_GT(argStart, mainStackBase);
    ASSERT_GT(envStart, mainStackBase);
    const uint64_t randomBytes = uint64_t(getauxval(AT_RANDOM));
    ASSERT_GT(randomBytes, mainStackBase);

    struct Case
    {
        const char* name;
        uint64_t sp;    // on another thread: found on that thread
        uint64_t limit; // the dump ends at or below it
        long words;     // exact word count, or -1 for "at least one"
        bool faultMessage;
        bool otherThread = false;
    };
    const std::vector<Case> cases = {
        {"100 bytes below the stack end", stackEnd - 100, stackEnd, 25, false},
        {"a short last line", stackEnd - 36, stackEnd, 9, false},
        {"the last word of the stack", stackEnd - 4, stackEnd, 1, false},
        {"far below the stack end", stackEnd - stackSize, stackEnd, 2048, false},
        {"in an unreadable page", uint64_t(reinterpret_cast<uintptr_t>(unreadable)), 0, 0, true},
        {"near the main thread's first frame", mainStackBase - 256, mainStackBase, 64, false},
        // The report is written on the thread the signal interrupted: here a thread whose
        // stack pointer is 200 bytes below its descriptor at the top of its stack block.
        {"near the top of another thread's stack", 0, 0, -1, false, true},
    };
    const std::string neighbourStart(kNeighbourText, 8);
    for (Case c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string log;
        if (!c.otherThread)
            log = ReportWithStackPointer(c.sp, "dump");
        else
            std::thread(
                [&]
                {
                    // The stack block as the thread library reports it.
                    pthread_attr_t attributes;
                    void* low = nullptr;
                    size_t size = 0;
                    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
                    pthread_attr_getstack(&attributes, &low, &size);
                    pthread_attr_destroy(&attributes);
                    c.limit = uint64_t(reinterpret_cast<uintptr_t>(low)) + size;
                    const uint64_t descriptor = uint64_t(uintptr_t(pthread_self()));
                    ASSERT_GT(descriptor, uint64_t(reinterpret_cast<uintptr_t>(low)) + 4096);
                    ASSERT_LT(descriptor, c.limit);
                    c.sp = (descriptor - 200) & ~uint64_t(15);
                    log = ReportWithStackPointer(c.sp, "dump");
                })
                .join();
        const StackDump dump = ParseStackDump(log);
        ASSERT_TRUE(dump.found) << c.name;
        EXPECT_TRUE(dump.wellFormed) << c.name << "\n" << log;
        EXPECT_EQ(dump.faultMessage, c.faultMessage) << c.name;
        if (c.words >= 0)
        {
            EXPECT_EQ(dump.words, size_t(c.words)) << c.name;
        }
        else
        {
            EXPECT_GT(dump.words, 0u) << c.name;
        }
        EXPECT_LE(dump.words, 2048u) << c.name;
        if (dump.words > 0)
        {
            EXPECT_EQ(dump.start, c.sp) << c.name;
            EXPECT_LE(dump.end, c.limit) << c.name;
        }
        EXPECT_EQ(dump.characters.find(neighbourStart), std::string::npos) << c.name;
        // A text file: every byte of the character column is printable ASCII.
        for (char character : dump.characters)
            ASSERT_TRUE(character >= 32 && character < 127)
                << c.name << ": byte " << int((unsigned char)character);
        EXPECT_NE(log.find("\r\n== [end of error.log] ==\r\n"), std::string::npos) << c.name;
        if (c.sp < mainStackBase && c.sp + 8192 >= mainStackBase)
        {
            EXPECT_LE(dump.end, argStart) << c.name;
            EXPECT_LE(dump.end, envStart) << c.name;
            EXPECT_LE(dump.end, randomBytes) << c.name;
        }
        std::system(("rm -rf '" + m_Folder + "/dump'").c_str());
    }
    munmap(unreadable, page);
    munmap(block, stackSize + page);
}

// A signal another process sent carries its sender where a fault carries the fault address:
// the report names the sender and has no access-violation line.
TEST_F(CrashHandlerTest, ASentSignalNamesItsSenderInsteadOfAFaultAddress)
{
    struct Case
    {
        int signalNumber;
        int code;
        const char* description;
        const char* line; // expected; null when the access-violation line is expected instead
    };
    const std::vector<Case> cases = {
        {SIGSEGV, SI_USER, "an Access Violation", "Signal sent by process 4242 (user 1000).\r\n"},
        {SIGSEGV, SI_QUEUE, "an Access Violation", "Signal sent by process 4242 (user 1000).\r\n"},
        {SIGILL, SI_TKILL, "an Illegal Instruction", "Signal sent by process 4242 (user 1000).\r\n"},
        {SIGQUIT, SI_USER, "a Control-Break", "Signal sent by process 4242 (user 1000).\r\n"},
        {SIGFPE, SI_USER, "an Integer Divide by Zero", "Signal sent by process 4242 (user 1000).\r\n"},
        {SIGBUS, SI_USER, "a Datatype Misalignment", "Signal sent by process 4242 (user 1000).\r\n"},
        {SIGSEGV, SI_TIMER, "an Access Violation", "Signal sent by the system (code -2).\r\n"},
        {SIGSEGV, SEGV_MAPERR, "an Access Violation", nullptr},
    };
    for (const Case& c : cases)
    {
        FakeEnvironment environment;
        RecordingReporter reporter;
        const std::string base = m_Folder + "/sent";
        mkdir(base.c_str(), 0755);
        auto* handler =
            new zelva::CrashHandler(nullptr, "App", "Info", base.c_str(), &environment, &reporter);
        zelva::CrashExceptionPointers pointers = MakeWriteFault();
        pointers.signalNumber = c.signalNumber;
        std::memset(&m_Info, 0, sizeof(m_Info));
        m_Info.si_signo = c.signalNumber;
        m_Info.si_code = c.code;
        if (c.line != nullptr)
        {
            m_Info.si_pid = 4242;
            m_Info.si_uid = 1000;
        }
        else
            m_Info.si_addr = reinterpret_cast<void*>(uintptr_t(0x1234));
        ASSERT_TRUE(handler->ProcessCrash(pointers)) << c.signalNumber << " " << c.code;
        const std::string log = ReadAll(handler->GetErrorLogPath());
        handler->UninstallAndDestroy();
        std::system(("rm -rf '" + base + "'").c_str());

        EXPECT_NE(log.find(std::string(" caused ") + c.description + " ("), std::string::npos) << log;
        if (c.line != nullptr)
        {
            EXPECT_NE(log.find(c.line), std::string::npos) << c.signalNumber << " " << c.code << "\n" << log;
            EXPECT_EQ(log.find("caused an access violation"), std::string::npos) << log;
        }
        else
        {
            EXPECT_NE(log.find("Write to location 00001234 caused an access violation.\r\n"),
                      std::string::npos)
                << log;
            EXPECT_EQ(log.find("Signal sent by"), std::string::npos) << log;
        }
    }
}

// Real crashes in a child process: the filter writes the banner lines and the report, then
// the signal goes on to the handler that was there before, or the default action ends the
// child with it. Under the address sanitizer its own handler comes before the default and
// ends the child with an error instead.
enum class ChildCrash
{
    WriteToFirstPage,
    CallThroughBrokenPointer,
    IllegalInstruction,
    QuitSentWhileIgnored,
    // The managed runtime gives the thread a 16 KB signal stack when it starts; the player
    // then gives the crash path's own stack back to the thread.
    WriteAfterASmallSignalStack,
    // A thread the managed runtime attached keeps its 16 KB signal stack, on which the runtime
    // runs SIGSEGV: the crash path moves to a stack of its own.
    WriteOnAThreadWithASmallSignalStack,
    SegvSentToAThreadWithASmallSignalStack,
};

// The crash on a thread whose signal stack is 16 KB with an inaccessible page below it, as the
// managed runtime gives the threads it attaches.
void CrashWithASmallSignalStack(bool sent)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t size = 16 * 1024;
    void* mapped = mmap(nullptr, page + size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED || mprotect(mapped, page, PROT_NONE) != 0)
        _exit(4);
    stack_t small = {};
    small.ss_sp = static_cast<char*>(mapped) + page;
    small.ss_size = size;
    if (sigaltstack(&small, nullptr) != 0)
        _exit(5);
    if (sent)
        pthread_kill(pthread_self(), SIGSEGV);
    volatile int* volatile nowhere = reinterpret_cast<volatile int*>(uintptr_t(16));
    *nowhere = 1;
}

void CrashChild(ChildCrash crash)
{
    switch (crash)
    {
    case ChildCrash::WriteToFirstPage:
    {
        // An address in the never-mapped first page (not null: the undefined-behaviour
        // checker would stop at a null store before the fault).
        volatile int* volatile nowhere = reinterpret_cast<volatile int*>(uintptr_t(16));
        *nowhere = 1;
        break;
    }
    case ChildCrash::CallThroughBrokenPointer:
    {
        // The instruction address becomes 1: an unwinder that reads the code at the frame's
        // address to recognise a signal frame faults inside the stack walk.
        void (*volatile broken)() = reinterpret_cast<void (*)()>(uintptr_t(1));
        broken();
        break;
    }
    case ChildCrash::IllegalInstruction:
        __builtin_trap();
    case ChildCrash::QuitSentWhileIgnored:
        kill(getpid(), SIGQUIT);
        break;
    case ChildCrash::WriteAfterASmallSignalStack:
    {
        static char smallStack[16 * 1024];
        stack_t alternate = {};
        alternate.ss_sp = smallStack;
        alternate.ss_size = sizeof(smallStack);
        sigaltstack(&alternate, nullptr);
        if (!UseCrashAlternateStack())
            _exit(3);
        volatile int* volatile nowhere = reinterpret_cast<volatile int*>(uintptr_t(16));
        *nowhere = 1;
        break;
    }
    case ChildCrash::WriteOnAThreadWithASmallSignalStack:
        std::thread(CrashWithASmallSignalStack, false).join();
        break;
    case ChildCrash::SegvSentToAThreadWithASmallSignalStack:
        std::thread(CrashWithASmallSignalStack, true).join();
        break;
    }
}

TEST_F(CrashHandlerTest, RealCrashesWriteTheTraceAndTheReportThenEndWithTheirSignal)
{
    SKIP_IF_THE_MANAGED_RUNTIME_RUNS();
    struct Case
    {
        const char* name;
        ChildCrash crash;
        int signalNumber;
        std::vector<std::string> logTexts;
    };
    const std::string child = "process ";
    const std::vector<Case> cases = {
        {"write to the first page",
         ChildCrash::WriteToFirstPage,
         SIGSEGV,
         {"an Access Violation", "Write to location 00000010 caused an access violation."}},
        {"call through a broken pointer",
         ChildCrash::CallThroughBrokenPointer,
         SIGSEGV,
         {"an Access Violation", "in module Unknown at ",
          "Read from location 00000001 caused an access violation."}},
        {"illegal instruction", ChildCrash::IllegalInstruction, SIGILL, {"an Illegal Instruction"}},
        {"quit sent while ignored",
         ChildCrash::QuitSentWhileIgnored,
         SIGQUIT,
         {"a Control-Break", "Signal sent by process "}},
        {"write after a small signal stack was set",
         ChildCrash::WriteAfterASmallSignalStack,
         SIGSEGV,
         {"an Access Violation", "Write to location 00000010 caused an access violation."}},
        {"write on a thread with a small signal stack",
         ChildCrash::WriteOnAThreadWithASmallSignalStack,
         SIGSEGV,
         {"an Access Violation", "Write to location 00000010 caused an access violation."}},
        {"SIGSEGV sent to a thread with a small signal stack",
         ChildCrash::SegvSentToAThreadWithASmallSignalStack,
         SIGSEGV,
         {"an Access Violation", "Signal sent by process "}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string base = m_Folder + "/child";
        mkdir(base.c_str(), 0755);
        const std::string out = m_Folder + "/child.txt";
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
        {
            FILE* redirected = freopen(out.c_str(), "w", stdout);
            (void)redirected;
            // A shell starts background jobs with the quit signal ignored.
            if (c.crash == ChildCrash::QuitSentWhileIgnored)
                signal(SIGQUIT, SIG_IGN);
            auto* handler = new zelva::CrashHandler(nullptr, "Zelva Player", "Info", base.c_str());
            handler->SetCrashCallback(RecordCallback, true);
            handler->Install();
            InstallCrashExceptionFilter();
            CrashChild(c.crash);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (WIFSIGNALED(status))
        {
            EXPECT_EQ(WTERMSIG(status), c.signalNumber) << c.name;
        }
        else
        {
            EXPECT_NE(WEXITSTATUS(status), 0) << c.name;
        }
        const std::string text = ReadAll(out);
        EXPECT_NE(text.find("Crash!!!\n"), std::string::npos) << c.name << "\n" << text;
        EXPECT_NE(text.find("========== OUTPUTING STACK TRACE =================="), std::string::npos)
            << c.name;
        EXPECT_NE(text.find("========== END OF STACKTRACE ==========="), std::string::npos) << c.name;
        EXPECT_EQ(text.find("Crash in winutils::ProcessInternalCrash"), std::string::npos) << c.name;

        std::string listing;
        FILE* pipe = popen(("ls '" + base + "' | grep '^Crash_'").c_str(), "r");
        char line[256];
        while (pipe != nullptr && fgets(line, sizeof(line), pipe) != nullptr)
            listing += line;
        if (pipe != nullptr)
            pclose(pipe);
        ASSERT_FALSE(listing.empty()) << c.name << "\n" << text;
        const std::string log = ReadAll(base + "/" + listing.substr(0, listing.find('\n')) + "/error.log");
        for (const std::string& expected : c.logTexts)
            EXPECT_NE(log.find(expected), std::string::npos) << c.name << ": " << expected << "\n" << log;
        if (c.crash == ChildCrash::QuitSentWhileIgnored)
        {
            EXPECT_NE(log.find(child + std::to_string(pid) + " (user "), std::string::npos) << log;
        }
        EXPECT_NE(log.find("\r\n== [end of error.log] ==\r\n"), std::string::npos) << c.name;
        std::system(("rm -rf '" + base + "' '" + out + "'").c_str());
    }
}

void FaultingCrashCallback(const char*)
{
    volatile int* volatile nowhere = reinterpret_cast<volatile int*>(uintptr_t(24));
    *nowhere = 1;
}

// A fault inside the crash handling (here the player's crash callback) is told once on the
// console; it starts no second trace or report, and the process ends with the fault's signal.
TEST_F(CrashHandlerTest, ACrashInsideTheCrashHandlingIsToldOnce)
{
    SKIP_IF_THE_MANAGED_RUNTIME_RUNS();
    const std::string base = m_Folder + "/nested";
    mkdir(base.c_str(), 0755);
    const std::string out = m_Folder + "/nested.txt";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        FILE* redirected = freopen(out.c_str(), "w", stdout);
        (void)redirected;
        auto* handler = new zelva::CrashHandler(nullptr, "Zelva Player", "Info", base.c_str());
        handler->SetCrashCallback(FaultingCrashCallback, true);
        handler->Install();
        InstallCrashExceptionFilter();
        CrashChild(ChildCrash::WriteToFirstPage);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Under the address sanitizer its own handler, reached after ours, ends the child with an
    // error instead of the signal.
    if (WIFSIGNALED(status))
    {
        EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    }
    else
    {
        EXPECT_NE(WEXITSTATUS(status), 0);
    }
    const std::string text = ReadAll(out);
    const std::string told = "Crash in winutils::ProcessInternalCrash(PEXCEPTION_POINTERS pExInfo)";
    const size_t first = text.find(told);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(told, first + 1), std::string::npos) << text;
    const size_t trace = text.find("Crash!!!\n");
    ASSERT_NE(trace, std::string::npos) << text;
    EXPECT_EQ(text.find("Crash!!!\n", trace + 1), std::string::npos) << text;
    std::system(("rm -rf '" + base + "' '" + out + "'").c_str());
}

// A stand-in for the managed runtime's handlers, installed after the crash handler's: it takes
// every fault signal for its own (as the runtime does in code it compiled) and ends the child
// with its own code.
constexpr int kRuntimeTookTheSignal = 7;
void RuntimeStandIn(int, siginfo_t*, void*)
{
    _exit(kRuntimeTookTheSignal);
}
MonoDomain* NoDomain()
{
    return nullptr;
}

// With the front handlers in place before the runtime's, a sent fault signal and a fault on a
// thread the runtime does not know reach the crash path; a fault the processor raised on a
// thread the runtime knows goes to the runtime first, as before.
TEST_F(CrashHandlerTest, TheRuntimeGetsOnlyTheFaultsItCanTake)
{
    SKIP_IF_THE_MANAGED_RUNTIME_RUNS();
    enum class How
    {
        Sent,
        RaisedOnAThreadTheRuntimeDoesNotKnow,
        RaisedOnAThreadTheRuntimeKnows
    };
    struct Case
    {
        const char* name;
        int signalNumber;
        How how;
        bool crashPath;
    };
    const Case cases[] = {
        {"sent SIGFPE", SIGFPE, How::Sent, true},
        {"sent SIGSEGV", SIGSEGV, How::Sent, true},
        {"sent SIGILL", SIGILL, How::Sent, true},
        {"SIGSEGV raised on a thread the runtime does not know", SIGSEGV,
         How::RaisedOnAThreadTheRuntimeDoesNotKnow, true},
        {"SIGSEGV raised on a thread the runtime knows", SIGSEGV, How::RaisedOnAThreadTheRuntimeKnows, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string base = m_Folder + "/front";
        mkdir(base.c_str(), 0755);
        const std::string out = m_Folder + "/front.txt";
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
        {
            FILE* redirected = freopen(out.c_str(), "w", stdout);
            (void)redirected;
            auto* handler = new zelva::CrashHandler(nullptr, "Zelva Player", "Info", base.c_str());
            handler->SetCrashCallback(RecordCallback, true);
            handler->Install();
            InstallCrashExceptionFilter();
            struct sigaction runtime = {};
            runtime.sa_sigaction = RuntimeStandIn;
            runtime.sa_flags = SA_SIGINFO;
            sigemptyset(&runtime.sa_mask);
            for (int signalNumber : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
                sigaction(signalNumber, &runtime, nullptr);
            if (!InstallCrashFrontHandlers())
                _exit(3);
            if (c.how == How::RaisedOnAThreadTheRuntimeDoesNotKnow)
                gMonoFunctions.mono_domain_get = &NoDomain;
            if (c.how == How::Sent)
                kill(getpid(), c.signalNumber);
            else
                CrashChild(ChildCrash::WriteToFirstPage);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        const std::string text = ReadAll(out);
        if (!c.crashPath)
        {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), kRuntimeTookTheSignal);
            EXPECT_EQ(text.find("Crash!!!\n"), std::string::npos) << text;
        }
        else
        {
            EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == kRuntimeTookTheSignal)
                << "the runtime's handler took the signal";
            if (WIFSIGNALED(status))
            {
                EXPECT_EQ(WTERMSIG(status), c.signalNumber);
            }
            EXPECT_NE(text.find("Crash!!!\n"), std::string::npos) << text;
            EXPECT_NE(text.find("========== END OF STACKTRACE ==========="), std::string::npos) << text;
            EXPECT_EQ(std::system(("ls '" + base + "' | grep -q '^Crash_'").c_str()), 0)
                << "no report folder";
        }
        std::system(("rm -rf '" + base + "' '" + out + "'").c_str());
    }
}
} // namespace
