#include <gtest/gtest.h>

#include <dlfcn.h>
#include <netdb.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "Plugin/promo/Tests/BlackBox/PromoLibrary.h"

using nbtest::PromoLibrary;
using nbtest::RunInChild;

namespace
{
const char* const kExportNames[] = {"NbPromo_SetDelegates",
                                    "NbPromo_CopyMemory",
                                    "NbPromo_StrLen",
                                    "NbPromo_Initialize",
                                    "NbPromo_Finalize",
                                    "NbPromo_Update",
                                    "NbPromo_Pause",
                                    "NbPromo_Resume",
                                    "NbPromo_CreateDashboard",
                                    "NbPromo_CreateMoreGames",
                                    "NbPromo_ReleaseUI",
                                    "NbPromo_GetNewsletter",
                                    "NbPromo_GetTellAFriend",
                                    "NbPromo_GetRating",
                                    "NbPromo_GetReporting",
                                    "NbPromo_UIEventHandler_Create",
                                    "NbPromo_UIEventHandler_Destroy",
                                    "NbPromo_SubscriptionEventHandler_Create",
                                    "NbPromo_SubscriptionEventHandler_Destroy",
                                    "NbPromo_UI_Dismiss",
                                    "NbPromo_UI_Render",
                                    "NbPromo_UI_SetVisible",
                                    "NbPromo_UI_IsVisible",
                                    "NbPromo_UI_OnKey",
                                    "NbPromo_UI_OnChar",
                                    "NbPromo_UI_OnPointer",
                                    "NbPromo_UI_OnPointerMove",
                                    "NbPromo_UI_SetEventHandler",
                                    "NbPromo_UI_GetEventHandler",
                                    "NbPromo_Subscription_Send",
                                    "NbPromo_Subscription_WasSent",
                                    "NbPromo_Subscription_Reset",
                                    "NbPromo_Subscription_AddEventHandler",
                                    "NbPromo_Subscription_RemoveEventHandler",
                                    "NbPromo_Rating_Rate",
                                    "NbPromo_Rating_ShowRatePrompt",
                                    "NbPromo_Rating_WasRated",
                                    "NbPromo_Rating_Reset",
                                    "NbPromo_Reporting_ReportEvent"};

// Name lookups as slow as on a machine whose name server never answers (about five seconds
// each), while set. This program's own definition takes the place of the C library's for every
// library the process loads, the promotion library's transfer library among them.
std::atomic<bool> g_SlowNameLookups{false};
} // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** result)
{
    using Lookup = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const Lookup real = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    if (g_SlowNameLookups.load())
        sleep(5);
    return real(node, service, hints, result);
}

namespace
{
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

void SetLanguage(const char* lang)
{
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", lang, 1);
}
} // namespace

namespace
{
// Starts the library and runs ten frames, 20 ms apart: by then the update services have their
// first requests out.
bool StartAndRunFrames(const PromoLibrary& library, const std::string& folder)
{
    if (library.Initialize("id", "en", folder) != 1)
        return false;
    for (int frame = 0; frame < 10; ++frame)
    {
        library.Call("NbPromo_Update");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}
} // namespace

TEST(PromoExports, ExportsExactlyTheNbPromoFunctions)
{
    const std::string command = std::string("nm -D --defined-only '") + NB_PROMO_LIBRARY_PATH + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof(line), pipe))
    {
        char address[64], type[8], name[400];
        if (std::sscanf(line, "%63s %7s %399s", address, type, name) == 3)
            names.insert(name);
    }
    ASSERT_EQ(pclose(pipe), 0);
    const std::set<std::string> expected(std::begin(kExportNames), std::end(kExportNames));
    EXPECT_EQ(expected.size(), 39u);
    EXPECT_EQ(names, expected);
}

TEST(PromoExports, GuardedExportsEndTheProcessWithoutAHost)
{
    // Before the start, and after a stop that followed a few frames: by then the update services
    // have their first requests out, their service address still being looked up, as on a machine
    // whose name server never answers. Neither the stop nor the process's end may wait for that.
    struct Case
    {
        const char* name;
        bool initializeFirst;
    };
    const Case cases[] = {
        {"NbPromo_Update", false},
        {"NbPromo_Finalize", false},
        {"NbPromo_Pause", false},
        {"NbPromo_GetReporting", false},
        {"NbPromo_Update", true},
        {"NbPromo_Finalize", true},
        {"NbPromo_Resume", true},
        {"NbPromo_CreateDashboard", true},
        {"NbPromo_GetNewsletter", true},
        {"NbPromo_UIEventHandler_Create", true},
        {"NbPromo_SubscriptionEventHandler_Destroy", true},
    };
    using Clock = std::chrono::steady_clock;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + (c.initializeFirst ? " after finalize" : " before initialize"));
        const nbtest::ChildResult result = RunInChild(
            [&](const std::string& folder)
            {
                g_SlowNameLookups = true;
                PromoLibrary library;
                if (!library.IsLoaded())
                    return 1;
                library.SetRecordingDelegates();
                if (c.initializeFirst)
                {
                    if (!StartAndRunFrames(library, folder))
                        return 2;
                    const Clock::time_point before = Clock::now();
                    library.Call("NbPromo_Finalize");
                    std::printf("finalize took %.3f s\n",
                                std::chrono::duration<double>(Clock::now() - before).count());
                }
                // The clock is the machine's, shared by both processes; the exit writes the line.
                std::printf("calling at %lld\n",
                            static_cast<long long>(Clock::now().time_since_epoch().count()));
                library.Call(c.name);
                return 0; // not reached when the guard ends the process
            });
        const int64_t ended = Clock::now().time_since_epoch().count();
        EXPECT_EQ(result.exitCode, 214) << result.output; // exit(-42)
        // What the child printed after label; null when it did not print it.
        const auto after = [&](const char* label) -> const char*
        {
            const size_t at = result.output.find(label);
            return at == std::string::npos ? nullptr : result.output.c_str() + at + std::strlen(label);
        };
        ASSERT_NE(after("calling at "), nullptr) << result.output;
        const int64_t calledAt = std::strtoll(after("calling at "), nullptr, 10);
        // The end is not held by the five seconds a name lookup waits: the bound lies halfway,
        // as the finalize's below. The time also holds the child's exit and the parent's read of
        // its output, which a busy machine stretched past a second (1.3 and 2.0 s were seen).
        EXPECT_LT(std::chrono::duration<double>(Clock::duration(ended - calledAt)).count(), 2.5)
            << result.output;
        if (c.initializeFirst)
        {
            ASSERT_NE(after("finalize took "), nullptr) << result.output;
            // Far below the five seconds a name lookup waits for an answer.
            EXPECT_LT(std::strtod(after("finalize took "), nullptr), 2.5) << result.output;
        }
    }
}

TEST(PromoExports, AGameEndingWithoutFinalizeEndsPromptly)
{
    // The client is stopped by the process's exit handlers, with the transfers it started still
    // looking up their address; the transfer host and the logger are still there for it.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point started = Clock::now();
    const nbtest::ChildResult result = RunInChild(
        [&](const std::string& folder)
        {
            g_SlowNameLookups = true;
            PromoLibrary library;
            if (!library.IsLoaded())
                return 1;
            library.SetRecordingDelegates();
            if (!StartAndRunFrames(library, folder))
                return 2;
            std::fflush(stdout);
            std::exit(7); // as the game's own end does, exit handlers and all
        });
    EXPECT_EQ(result.exitCode, 7) << result.output;
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - started).count(), 3.0) << result.output;
}

TEST(PromoExports, UnguardedExportsWorkWithoutInitializingAndRefuseBadInput)
{
    const nbtest::ChildResult result = RunInChild(
        [](const std::string&)
        {
            PromoLibrary library;
            if (!library.IsLoaded())
                return 1;
            auto strLen = library.Get<int32_t (*)(const char*)>("NbPromo_StrLen");
            auto copy = library.Get<void (*)(void*, const void*, int32_t)>("NbPromo_CopyMemory");
            if (strLen("abc") != 3 || strLen("") != 0 || strLen(nullptr) != 0)
                return 2;
            char text[] = "abcdef";
            copy(text + 1, text, 4); // overlapping: as if through a temporary buffer
            if (std::strcmp(text, "aabcdf") != 0)
                return 3;
            copy(text, "zz", -1);
            copy(nullptr, "zz", 2);
            if (std::strcmp(text, "aabcdf") != 0)
                return 4;
            // Null handles and texts of the unguarded exports: logged, zero results.
            library.Get<void (*)(void*)>("NbPromo_UI_Dismiss")(nullptr);
            if (library.Get<int32_t (*)(void*)>("NbPromo_UI_Render")(nullptr) != 0)
                return 5;
            if (library.Get<int32_t (*)(void*)>("NbPromo_Rating_WasRated")(nullptr) != 0)
                return 6;
            if (library.Get<void* (*)(void*)>("NbPromo_UI_GetEventHandler")(nullptr) != nullptr)
                return 7;
            library.Get<void (*)(void*, const char*)>("NbPromo_Reporting_ReportEvent")(nullptr, "{}");
            library.Get<void (*)(void*)>("NbPromo_Subscription_Send")(nullptr);
            return 0;
        });
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(Contains(result.output, "NbPromo: NbPromo_StrLen called with a null handle."))
        << result.output;
    EXPECT_TRUE(Contains(result.output, "negative byte count (-1)")) << result.output;
    EXPECT_TRUE(Contains(result.output, "NbPromo: NbPromo_Reporting_ReportEvent called with a null handle."));
}

TEST(PromoExports, InitializeReportsTheLanguageAndRefusesASecondStart)
{
    const nbtest::ChildResult result = RunInChild(
        [](const std::string& folder)
        {
            SetLanguage("en_GB.UTF-8");
            PromoLibrary library;
            if (!library.IsLoaded())
                return 1;
            library.SetRecordingDelegates();
            if (library.Initialize("id", "pt_PT", folder) != 1)
                return 2;
            if (library.Initialize("id", "pt_PT", folder) != 0)
                return 3;
            if (library.Get<void* (*)()>("NbPromo_GetReporting")() == nullptr)
                return 4;
            // Not built in this library yet: no UI exists.
            if (library.Get<void* (*)()>("NbPromo_CreateDashboard")() != nullptr)
                return 5;
            // The started client owns its newsletter, tell-a-friend and rating services.
            if (library.Get<void* (*)()>("NbPromo_GetNewsletter")() == nullptr ||
                library.Get<void* (*)()>("NbPromo_GetTellAFriend")() == nullptr ||
                library.Get<void* (*)()>("NbPromo_GetRating")() == nullptr)
                return 8;
            library.Call("NbPromo_Update");
            library.Call("NbPromo_Pause");
            library.Call("NbPromo_Resume");
            library.Call("NbPromo_Finalize");
            return 0;
        });
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(Contains(result.output, "NbPromo: Initialized for \"id\".")) << result.output;
    EXPECT_TRUE(Contains(result.output, "NbPromo: Language \"pp\" (overrided).")) << result.output;
    EXPECT_TRUE(
        Contains(result.output,
                 "NbPromo: Already initialized. Subsequent calls to NbPromoInitialize are not allowed."));
    EXPECT_TRUE(Contains(result.output, "[RTV] resolution: 1366 x 768")) << result.output;
    EXPECT_TRUE(Contains(result.output, "[RTV] lang_id: pp")) << result.output;
    EXPECT_TRUE(Contains(result.output, "[RTV] default_lang_id: en")) << result.output;
    EXPECT_TRUE(Contains(result.output, "[RTV] build_architecture: 64-bit")) << result.output;
    EXPECT_TRUE(Contains(result.output, "[RTV] device_os_name: Linux")) << result.output;
    EXPECT_TRUE(Contains(result.output, "[RTV] device_os_architecture: x86_64")) << result.output;
}

TEST(PromoExports, InitializeWithoutALanguageAutoDetectsIt)
{
    const nbtest::ChildResult result = RunInChild(
        [](const std::string& folder)
        {
            SetLanguage("de_AT.UTF-8");
            PromoLibrary library;
            library.SetRecordingDelegates();
            if (library.Initialize("game", nullptr, folder) != 1)
                return 2;
            library.Call("NbPromo_Finalize");
            return 0;
        });
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(Contains(result.output, "NbPromo: Language \"de\" (auto-detected).")) << result.output;
    EXPECT_TRUE(Contains(result.output, "[RTV] explicit_lang_id: \n") ||
                Contains(result.output, "[RTV] explicit_lang_id: \r"))
        << result.output;
}

TEST(PromoExports, InitializeWithNullTextsCreatesNothing)
{
    const nbtest::ChildResult result = RunInChild(
        [](const std::string&)
        {
            PromoLibrary library;
            library.SetRecordingDelegates();
            using Fn = int32_t (*)(const char*, const char*, const char*, const char*, const char*);
            auto initialize = library.Get<Fn>("NbPromo_Initialize");
            if (initialize(nullptr, "en", "d", "c", "a") != 0 ||
                initialize("id", "en", "d", nullptr, "a") != 0)
                return 2;
            library.Call("NbPromo_Update"); // no host was created: the guard ends the process
            return 0;
        });
    EXPECT_EQ(result.exitCode, 214) << result.output;
    EXPECT_TRUE(Contains(result.output, "NbPromo_Initialize needs a client id and three folders"))
        << result.output;
}

TEST(PromoExports, FailingPromotionClientStopsTheStart)
{
    // An empty client id is refused by the promotion client, the third service of the start.
    const nbtest::ChildResult result = RunInChild(
        [](const std::string& folder)
        {
            PromoLibrary library;
            library.SetRecordingDelegates();
            if (library.Initialize("", "en", folder) != 0)
                return 2;
            // The host stays, but no client remains behind it.
            if (library.Get<void* (*)()>("NbPromo_GetReporting")() != nullptr)
                return 3;
            library.Call("NbPromo_Finalize");
            return 0;
        });
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(Contains(result.output, "NbPromo: Failed to create cross promotion.")) << result.output;
    EXPECT_TRUE(Contains(result.output, "NbPromo: Failed to initialize.")) << result.output;
    EXPECT_TRUE(Contains(result.output, "NbPromo: Already finalized.")) << result.output;
}
