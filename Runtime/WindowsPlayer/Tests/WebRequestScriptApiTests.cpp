// The web-request bindings called from managed code inside the engine started as the player
// starts it: the refusals of a sent request and their messages, the redirect limit's bounds,
// the header errors as exceptions, handler creation, results of a finished request, and
// script download handlers fed by the frame pump; the ads and analytics settings' calls; the
// cloud service's refusals and files.

#ifndef ZELVA_MONO_TEST_DATA
#define ZELVA_MONO_TEST_DATA ZELVA_BINDINGS_TEST_DATA
#endif
#include "Runtime/Foundation/Files/DataPaths.h"
#include "Runtime/Foundation/Jobs/JobQueue.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Web/Tests/TestHttpServer.h"
#include "Runtime/Web/WebRequestModule.h"
#include "Runtime/WindowsPlayer/Tests/EngineScriptApiFixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

using webtest::Response;
using webtest::TestHttpServer;

namespace
{
MonoString* Text(const std::string& text)
{
    return scripting_string_new(text);
}

// Runs frames' worth of the main-thread work a request needs (its completion call, the
// script handlers' pump) until `done` says so, bounded.
template <class Done> bool PumpUntil(Done done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        ExecuteOneJobOnMainThreadGlobal();
        UpdateScriptDownloadHandlers();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
} // namespace

TEST_F(EngineScriptApiTest, WebRequestRefusalsAndLimits)
{
    ASSERT_TRUE(IsWebRequestSystemInitialized());
    ASSERT_NE(GetWebRequestJobQueue(), nullptr);
    EXPECT_EQ(CallOn("WebRequestProbe", "Limits"),
              "ArgumentException:Cannot set a redirect limit higher than 128 redirects|ok|128|"
              "InvalidOperationException:Cannot override system-specified headers|"
              "InvalidOperationException:Header name contains invalid characters|"
              "InvalidOperationException:Header value contains invalid characters|-1|-1000|"
              "NullReferenceException:ZelvaWebRequest has already been destroyed");
    EXPECT_EQ(
        CallOn("WebRequestProbe", "Handlers"),
        "ArgumentException:Cannot create a data handler without payload data|0|3|text/plain|[]|True,True");
}

TEST_F(EngineScriptApiTest, WebRequestSentRefusesChangesAndReportsItsResults)
{
    TestHttpServer server;
    server.Set("/error",
               Response{"HTTP/1.1 500 Internal Server Error", {"Content-Type: text/x-fault"}, "boom"});
    const std::string url = server.Url("/error");
    EXPECT_EQ(CallOn("WebRequestProbe", "Send", {Text(url)}), "sent");
    const std::string sent = "InvalidOperationException:ZelvaWebRequest has already been sent";
    EXPECT_EQ(CallOn("WebRequestProbe", "RefusalsOfASentRequest"),
              sent + "; cannot begin sending the request again|" + sent + " and its URL cannot be altered|" +
                  sent + " and its request method can no longer be altered|" + sent +
                  " and its request headers cannot be altered|" + sent +
                  "; cannot modify the download handler|" + sent + "; cannot modify the upload handler|" +
                  sent + " and its chunked transfer encoding setting cannot be altered|" + sent +
                  " and its 100-Continue setting cannot be altered|" + sent +
                  " and its redirect limit cannot be altered|" + std::to_string(url.size()));
    ASSERT_TRUE(PumpUntil([&] { return CallOn("WebRequestProbe", "IsDone") == "True"; }));
    // A 500 is an answer, not a transfer error.
    EXPECT_EQ(CallOn("WebRequestProbe", "Results"), "500|False|null|0|boom|text/x-fault|1000");
}

TEST_F(EngineScriptApiTest, WebRequestScriptHandlerGetsChunksOfItsBuffer)
{
    TestHttpServer server;
    server.Set("/ten", Response{"HTTP/1.1 200 OK", {}, "0123456789"});
    bool accept = false;
    EXPECT_EQ(CallOn("WebRequestProbe", "SendToScript", {Text(server.Url("/ten")), &accept}), "sent");
    std::string log;
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            log = CallOn("WebRequestProbe", "ScriptLog");
            return log.find("C;") != std::string::npos;
        }))
        << log;
    // The announced length first, then one record in chunks of the 3-byte buffer, then the end;
    // the script's progress of 2.5 reads as 1.
    EXPECT_EQ(log, "L10;R3:012;R3:345;R3:678;R1:9;C;|True|0|1000");

    // A handler refusing the first chunk stops the transfer: the next block the job offers is
    // refused, the request ends with error 11 and "CompleteContent" never comes. The body is
    // large enough to arrive in several blocks.
    server.Set("/large", Response{"HTTP/1.1 200 OK", {}, std::string(300000, 'x')});
    bool refuse = true;
    EXPECT_EQ(CallOn("WebRequestProbe", "SendToScript", {Text(server.Url("/large")), &refuse}), "sent");
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            log = CallOn("WebRequestProbe", "ScriptLog");
            return log.find("|True|11|") != std::string::npos;
        }))
        << log;
    EXPECT_EQ(log, "L300000;R3:xxx;|True|11|1000");
}

// The ads and analytics settings of the sample data through their managed classes.
TEST_F(EngineScriptApiTest, AdsAndAnalyticsSettingsFromScripts)
{
    EXPECT_EQ(CallOn("SettingsProbe", "Ads"), "False|True|False|True|ios-game|[]");
    EXPECT_EQ(monotest::CountLogged("Error: Trying to get gameId on unsupported platform"), 1);
    EXPECT_EQ(CallOn("SettingsProbe", "Analytics"), "False|True|False|http://127.0.0.1/events|[]|False");
}

// The analytics module's device identifier is the one the player's system information gives.
TEST_F(EngineScriptApiTest, AnalyticsDeviceIdentifierFromScripts)
{
    EXPECT_EQ(CallOn("SettingsProbe", "DeviceIdentifier"), "40|True");
}

// The cloud service of the sample data's manager through its managed class.
TEST_F(EngineScriptApiTest, CloudServiceFromScripts)
{
    const std::string destroyed = "NullReferenceException:CloudServiceHandler has already been destroyed";
    EXPECT_EQ(CallOn("CloudServiceProbe", "Refusals"),
              destroyed + "|" + destroyed +
                  "|NullReferenceException:eventData is null|NullReferenceException:ProjectId is null|"
                  "NullReferenceException:sessionInfo is null|NullReferenceException:serviceConfig is null|"
                  "NullReferenceException:fileName is null|NullReferenceException:data is null|"
                  "NullReferenceException:url is null|NullReferenceException:fileName is null|False|" +
                  destroyed);
    EXPECT_EQ(monotest::CountLogged("Unable to initialize CloudServiceHandler"), 2);

    // A project of this process only, removed afterwards: the persistent data folder is the
    // user's.
    const std::string project = "script-api-" + std::to_string(::getpid());
    const std::string files = CallOn("CloudServiceProbe", "Files", {Text(project)});
    const std::string folder = GetPersistentDataPath() + "/Zelva/" + project + "/Analytics";
    EXPECT_EQ(files, "True|False|True|kept text|True|False|True|" + folder);
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/ArchivedEvents"));
    std::error_code ignored;
    std::filesystem::remove_all(GetPersistentDataPath() + "/Zelva/" + project, ignored);
}
