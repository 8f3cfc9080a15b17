#include <csignal>
#include <gtest/gtest.h>
#include <pthread.h>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Plugin/kernel/Platform/CallStack.h"
#include "Plugin/kernel/Tests/HostTestsSupport.h"

using namespace nbprv;
using nbprv::Internal::CallStackParts;

namespace
{
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

const std::regex kSymbolLine(R"((SymInit: Symbol-SearchPath: '.*', symOptions: \d+, UserName: '.*')|)"
                             R"((OS-Version: \d+\.\d+\.\d+ \(.*\) 0x[0-9a-f]+-0x[0-9a-f]+))");
const std::regex
    kModuleLine(R"(.+:[^/]+ \(0x[0-9a-f]+\), size: \d+ \(result: 0\), SymType: '-exported-', PDB: '')");
const std::regex kFrameLine(R"((0x[0-9a-f]+|\(nil\)) \(.+\): \(filename not available\): .+)");
const std::regex kErrorLine(R"(ERROR: .+, GetLastError: -?\d+ \(Address: .+\))");

int KindOf(const std::string& line)
{
    if (std::regex_match(line, kSymbolLine))
        return CallStackParts::Symbols;
    if (std::regex_match(line, kModuleLine))
        return CallStackParts::Modules;
    if (std::regex_match(line, kFrameLine))
        return CallStackParts::Frames;
    if (std::regex_match(line, kErrorLine))
        return CallStackParts::Errors;
    return -1;
}
} // namespace

// Named frames for the walk to find (exported from the test program, which links with its
// dynamic symbol table).
// The walk's text goes out through a pointer: a C function returns no C++ class.
extern "C" __attribute__((noinline)) void NbCallStackProbeInner(int parts, std::string* text)
{
    *text = Internal::GetCallStack(parts);
    asm volatile("" ::: "memory"); // no tail call
}

extern "C" __attribute__((noinline)) void NbCallStackProbeOuter(int parts, std::string* text)
{
    NbCallStackProbeInner(parts, text);
    asm volatile("" ::: "memory");
}

static std::string ProbeCallStack(int parts)
{
    std::string text;
    NbCallStackProbeOuter(parts, &text);
    return text;
}

TEST(CallStackTest, EachPartsBitKeepsOnlyItsKindOfLine)
{
    for (int parts : {0, 1, 2, 4, 8, 3, 5, 6, 15})
    {
        const std::vector<std::string> lines = Lines(ProbeCallStack(parts));
        int seen = 0;
        for (const std::string& line : lines)
        {
            const int kind = KindOf(line);
            EXPECT_NE(kind, -1) << line;
            EXPECT_NE(kind & parts, 0) << "parts " << parts << ": " << line;
            seen |= kind;
        }
        // Every asked kind but errors (none happen on this walk) is there.
        EXPECT_EQ(seen, parts & ~CallStackParts::Errors) << parts;
        if (parts == 0)
        {
            EXPECT_TRUE(lines.empty());
        }
        if (parts & CallStackParts::Symbols)
        {
            EXPECT_EQ(lines[0].rfind("SymInit: ", 0), 0u);
            EXPECT_EQ(lines[1].rfind("OS-Version: ", 0), 0u);
        }
    }
}

TEST(CallStackTest, FramesRunFromTheCallerOutwardsWithTheirNames)
{
    const std::vector<std::string> lines = Lines(ProbeCallStack(CallStackParts::Frames));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_NE(lines[0].find(": nbprv::Internal::GetCallStack"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(": NbCallStackProbeInner"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find(": NbCallStackProbeOuter"), std::string::npos) << lines[2];
    EXPECT_NE(lines[1].find(" (nbkernel_tests): "), std::string::npos) << lines[1];
    bool startsTheProcess = false;
    for (const std::string& line : lines)
        startsTheProcess = startsTheProcess || line.find(" (libc.so.6): ") != std::string::npos;
    EXPECT_TRUE(startsTheProcess);
}

TEST(CallStackTest, ModulesNameTheProgramAndTheCLibrary)
{
    const std::string text = Internal::GetCallStack(CallStackParts::Modules);
    EXPECT_NE(text.find(":nbkernel_tests (0x"), std::string::npos) << text;
    EXPECT_NE(text.find(":libc.so.6 (0x"), std::string::npos) << text;
}

TEST(CallStackTest, AnotherThreadCannotBeWalkedAndSaysSo)
{
    std::thread other([] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
    const pthread_t handle = other.native_handle();
    const std::string text = Internal::GetCallStack(CallStackParts::Frames | CallStackParts::Errors, &handle);
    other.join();
    EXPECT_EQ(text, "ERROR: StackWalker::Walk, GetLastError: 95 (Address: (nil))\n");
    const pthread_t self = pthread_self();
    EXPECT_NE(Internal::GetCallStack(CallStackParts::Frames, &self).find("TestBody()"), std::string::npos);
}

namespace
{
std::string g_SignalStack;

extern "C" void NbCallStackSignalHandler(int, siginfo_t*, void* context)
{
    g_SignalStack = Internal::GetCallStack(CallStackParts::Frames, nullptr, context);
}
} // namespace

extern "C" __attribute__((noinline)) void NbCallStackRaisingProbe()
{
    raise(SIGUSR1);
    asm volatile("" ::: "memory");
}

#if defined(__SANITIZE_THREAD__)
#define NB_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define NB_THREAD_SANITIZER 1
#endif
#endif

TEST(CallStackTest, ASignalContextStartsAtTheInterruptedInstruction)
{
#if defined(NB_THREAD_SANITIZER)
    // The walk allocates, so it is no call for a signal handler; the plug-in never walks from
    // one, only this test does, to get a real signal context. ThreadSanitizer reports every
    // allocation of the walk.
    GTEST_SKIP() << "walks inside a signal handler";
#endif
    struct sigaction action = {};
    struct sigaction previous = {};
    action.sa_sigaction = &NbCallStackSignalHandler;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    NbCallStackRaisingProbe();
    sigaction(SIGUSR1, &previous, nullptr);

    const std::vector<std::string> lines = Lines(g_SignalStack);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(g_SignalStack.find("NbCallStackSignalHandler"), std::string::npos) << g_SignalStack;
    EXPECT_EQ(g_SignalStack.find("GetCallStack"), std::string::npos) << g_SignalStack;
    EXPECT_NE(g_SignalStack.find(": NbCallStackRaisingProbe"), std::string::npos) << g_SignalStack;
    EXPECT_NE(lines[0].find(" (libc.so.6): "), std::string::npos) << lines[0]; // inside raise
}

TEST(CallStackTest, PrintCallStackLogsTheFramesAtTraceLevel)
{
    nbtest::LogCapture log;
    Internal::PrintCallStack(CallStackParts::Frames);
    const auto records = log.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, 't');
    EXPECT_EQ(records[0].function, "nbprv::Internal::PrintCallStack");
    ASSERT_EQ(records[0].message.rfind("Stack trace:\n", 0), 0u) << records[0].message;
    const std::vector<std::string> lines = Lines(records[0].message.substr(13));
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines)
        EXPECT_EQ(KindOf(line), CallStackParts::Frames) << line;
}
