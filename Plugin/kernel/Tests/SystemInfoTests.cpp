#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

#include "Plugin/kernel/Platform/Clock.h"
#include "Plugin/kernel/Platform/DynamicLibrary.h"
#include "Plugin/kernel/Platform/SystemInfo.h"
#include "Plugin/kernel/Tests/HostTestsSupport.h"

namespace
{
TEST(SystemInfoTest, SystemNames)
{
    EXPECT_EQ(nbprv::Internal::GetOsName(), "Linux");
    EXPECT_EQ(nbprv::Internal::GetDeviceName(), "Desktop");
    EXPECT_EQ(nbprv::Internal::GetCpuArchitecture(), "x86_64");
    const nb::string version = nbprv::Internal::GetOsVersion();
    EXPECT_NE(version, "?");
    EXPECT_NE(version.find('.'), nb::string::npos);
}

TEST(SystemInfoTest, FormatOsVersionTakesMajorAndMinor)
{
    const std::pair<const char*, const char*> cases[] = {
        {"6.1.0-18-amd64", "6.1"},
        {"10.0", "10.0"},
        {"6.4", "6.4"},
        {"5.15.0-91-generic", "5.15"},
        {"6", "?"},
        {"", "?"},
        {"x.y", "?"},
        {"99999999999.1", "?"},
    };
    for (const auto& [release, expected] : cases)
        EXPECT_EQ(nbprv::Internal::FormatOsVersion(release), expected) << release;
    EXPECT_EQ(nbprv::Internal::FormatOsVersion(nullptr), "?");
}

TEST(SystemInfoTest, NormalizeLanguageTagCases)
{
    const std::pair<const char*, const char*> cases[] = {
        {"en-US", "en"},  {"pt_PT", "pp"}, {"pt-PT", "pp"}, {"pt-BR", "pt"}, {"zh-Hant-TW", "zt"},
        {"zh_TW", "zt"},  {"zh-CN", "zh"}, {"EN", "en"},    {"PT-PT", "pt"}, {"zh-Hant", "zt"},
        {"zh-TWx", "zt"}, {"zh-tw", "zh"}, {"", ""},        {"-", ""},       {"_US", ""},
    };
    for (const auto& [tag, expected] : cases)
    {
        nb::string text = tag;
        nbprv::Internal::NormalizeLanguageTag(text);
        EXPECT_EQ(text, expected) << tag;
    }
}

TEST(SystemInfoTest, LocaleNamesBecomeTags)
{
    const std::pair<const char*, const char*> cases[] = {
        {"en_US.UTF-8", "en-US"}, {"de_AT", "de-AT"}, {"fr", "fr-"},
        {"sr_RS@latin", "sr-RS"}, {"C", "-"},         {"POSIX", "-"},
        {"POSIX@x", "-"},         {"C.UTF-8", "-"},   {"verylonglang_US", "-US"},
        {"pt_VERYLONGCC", "pt-"}, {"", "-"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(nbprv::Internal::LocaleNameToTag(name), expected) << name;
    EXPECT_EQ(nbprv::Internal::LocaleNameToTag(nullptr), "-");
}

TEST(SystemInfoTest, PreferredLanguagesFollowTheLocaleVariables)
{
    struct Case
    {
        const char* all;
        const char* messages;
        const char* lang;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, "pt_PT.UTF-8", "pp"},
        {nullptr, "de_AT.UTF-8", "pt_PT.UTF-8", "de"},
        {"zh_TW.UTF-8", "de_AT", "pt_PT", "zt"},
        {"", "", "en_GB", "en"},
        {nullptr, nullptr, "C", ""}, // no readable language: one empty tag
        {nullptr, nullptr, nullptr, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases) << ": " << c.all);
        nbtest::ScopedEnvironment all("LC_ALL", c.all);
        nbtest::ScopedEnvironment messages("LC_MESSAGES", c.messages);
        nbtest::ScopedEnvironment lang("LANG", c.lang);
        std::vector<nb::string> languages = {"stale", "entries"};
        nbprv::Internal::GetPreferredLanguages(languages);
        EXPECT_EQ(languages, std::vector<nb::string>{c.expected});
    }
}

TEST(SystemInfoTest, ScreenResolutionComesFromTheHost)
{
    nbtest::TestHost host;
    host.screenWidth = 1920;
    host.screenHeight = 1080;
    int w = -1, h = -1, maxW = -1, maxH = -1;
    nbprv::Internal::GetScreenResolution(&host, w, h, maxW, maxH);
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
    EXPECT_EQ(maxW, 1920);
    EXPECT_EQ(maxH, 1080);
    nbprv::Internal::GetScreenResolution(nullptr, w, h, maxW, maxH);
    EXPECT_EQ(w | h | maxW | maxH, 0);
}

TEST(ClockTest, MillisecondsAreMonotonicAndAdvance)
{
    const uint64_t start = nbprv::Internal::GetMilliseconds();
    const uint64_t ticks = nbprv::Internal::GetSystemTicks();
    EXPECT_LE(start, ticks); // measured from the library's load, not from the clock's start
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const uint64_t later = nbprv::Internal::GetMilliseconds();
    EXPECT_GE(later - start, 20u);
    EXPECT_GE(nbprv::Internal::GetSystemTicks() - ticks, 20u);

    EXPECT_EQ(nbprv::Internal::GetPerformanceFrequency(), 1000000000);
    const int64_t counter = nbprv::Internal::GetPerformanceCounter();
    EXPECT_GE(nbprv::Internal::GetPerformanceCounter(), counter);
}

TEST(DynamicLibraryTest, LoadsByNameWithTheDllSuffixMapped)
{
    // "z.dll" is tried as "z.so", then as "libz.so" (the zlib development package is installed).
    for (const char16_t* name : {u"z.dll", u"libz.DLL", u"libz.so"})
    {
        void* module = nbprv::Internal::LoadDynamicLibrary(name);
        ASSERT_NE(module, nullptr);
        EXPECT_NE(nbprv::Internal::GetLibraryFunction(module, "deflate"), nullptr);
        EXPECT_EQ(nbprv::Internal::GetLibraryFunction(module, "no_such_function_here"), nullptr);
        nbprv::Internal::FreeDynamicLibrary(module);
    }
    EXPECT_EQ(nbprv::Internal::LoadDynamicLibrary(u"no_such_library.dll"), nullptr);
    EXPECT_EQ(nbprv::Internal::LoadDynamicLibrary(u""), nullptr);
    EXPECT_EQ(nbprv::Internal::GetLibraryFunction(nullptr, "deflate"), nullptr);
    nbprv::Internal::FreeDynamicLibrary(nullptr);
    EXPECT_TRUE(nbprv::Internal::LoadCoCreateGuid());
}
} // namespace
