/*
 * Sends a newsletter subscription on a machine without a display and checks that the library
 * reports the start, raises its alert and then reports failure. The child installs delegates that
 * append to g_Seen and print to standard output, ships a package with the alert's texts, and pumps
 * updates until the failure arrives. The child checks the exact sequence of delegate calls itself,
 * since g_Seen lives in its own memory. The parent uses the collected output to check where the
 * alert falls between the two delegate calls.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "Plugin/promo/CrossPromotion/Manifest.h"
#include "Plugin/promo/Tests/BlackBox/PromoLibrary.h"
#include "Plugin/promo/Tests/ZipTestsSupport.h"

namespace
{
using nbtest::Sha1Upper;
using nbtest::Wrap;
// Makes one text resource for the manifest. The arguments are inserted without escaping, so they
// must not contain quotes or backslashes.
std::string Text(const std::string& id, const std::string& text)
{
    return R"({"content":")" + text + R"(","id":")" + id + R"(","type":"text","version":1})";
}

// What the game's subscription delegates saw, in order, printed to the child's log as well.
std::string g_Seen;
// The entry in g_Seen serves the check inside the child; the printed line serves the parent, which
// compares its position with the library's log line.
void OnStarted(void*)
{
    g_Seen += "13;";
    std::printf("delegate 13\n");
}
// A null message is recorded as "(null)", so it can be told apart from an empty one, which leaves
// "15:;".
void OnFailed(void*, const char* message)
{
    g_Seen += std::string("15:") + (message != nullptr ? message : "(null)") + ";";
    std::printf("delegate 15 \"%s\"\n", message != nullptr ? message : "(null)");
}
// Stands in the remaining handler slots. A call to it adds "other;" and so breaks the exact
// comparison with the expected sequence.
void OnOther(void*)
{
    g_Seen += "other;";
}
} // namespace

TEST(SubscriptionLibrary, ANewsletterTheHostCannotMailShowsTheAlertAndFails)
{
    const nbtest::ChildResult result = nbtest::RunInChild(
        [](const std::string& folder)
        {
            // The addresses in this test point at the local machine, so it needs no outside
            // service.
            nbtest::WriteBytes(folder + "/xpromo-bbgame.json",
                               Wrap(R"({"app_id":"bbgame","rotor_categories":[],"rotor_elements":[],)"
                                    R"("update_url":"http://127.0.0.1:9/"})"));
            const std::string file = "x";
            const std::string manifest =
                R"({"app_id":"bbgame","files":[{"checksum":")" + Sha1Upper(file) +
                R"(","filename":"a.txt"}],"package_id":7,"resources":[)" +
                Text("text.common.mail_not_configured_error_title", "No mail") + "," +
                Text("text.common.mail_not_configured_error", "Mail is not set up") + "," +
                Text("text.common.ok", "OK") + R"(],"update_url":"http://127.0.0.1:9/"})";
            nbtest::ZipBuilder()
                .Add("manifest.json", Wrap(manifest))
                .Add("a.txt", file)
                .Write(folder + "/xpromo-bbgame.zip");
            setenv("NIMBO_PROMO_SERVICE_URL", "http://127.0.0.1:9/", 1);
            setenv("NIMBO_PROMO_STATISTICS_URL", "http://127.0.0.1:9/", 1);
            // Both variables are removed so that the result is the same on a developer's desktop
            // as on a machine without a screen. Otherwise a real dialog could open and wait for an
            // answer.
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            nbtest::PromoLibrary library;
            library.SetRecordingDelegates();
            // Slots 13 (started) and 15 (failed) with this test's delegates, the other handler slots ignored.
            using SetDelegates =
                void (*)(void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*,
                         void*, void*, void*, void*, void*, void*, void*, void*, void*);
            void* any = reinterpret_cast<void*>(&nbtest::RecordAny);
            void* other = reinterpret_cast<void*>(&OnOther);
            // This second call passes a full set of slots again, before Initialize. Counting from
            // zero, the two null arguments are slots 2 and 3, the five uses of any are 6 to 10,
            // and OnStarted and OnFailed fall on 13 and 15.
            library.Get<SetDelegates>("NbPromo_SetDelegates")(
                reinterpret_cast<void*>(&nbtest::RecordScreenWidth),
                reinterpret_cast<void*>(&nbtest::RecordScreenHeight), nullptr, nullptr,
                reinterpret_cast<void*>(&nbtest::RecordSetDrawMode),
                reinterpret_cast<void*>(&nbtest::RecordCreateTexture), any, any, any, any, any, other, other,
                reinterpret_cast<void*>(&OnStarted), other, reinterpret_cast<void*>(&OnFailed), other, other,
                nullptr, nullptr, nullptr);
            if (library.Initialize("bbgame", "en", folder) != 1)
                return 2;
            void* newsletter = library.Get<void* (*)()>("NbPromo_GetNewsletter")();
            void* handler = library.Get<void* (*)()>("NbPromo_SubscriptionEventHandler_Create")();
            if (newsletter == nullptr || handler == nullptr)
                return 3;
            // The handler is attached before Send so that the start event isn't missed.
            library.Get<void (*)(void*, void*)>("NbPromo_Subscription_AddEventHandler")(newsletter, handler);
            library.Get<void (*)(void*)>("NbPromo_Subscription_Send")(newsletter);
            // The alert and the failure are awaited by pumping updates, for at most 250 rounds of
            // 20 ms, about five seconds. The loop ends early once slot 15 has been called.
            for (int i = 0; i < 250 && g_Seen.find("15:") == std::string::npos; ++i)
            {
                library.Call("NbPromo_Update");
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            const int sent = library.Get<int32_t (*)(void*)>("NbPromo_Subscription_WasSent")(newsletter);
            // The handler is detached before it is destroyed, so the subscription isn't left with
            // a pointer to a dead object.
            library.Get<void (*)(void*, void*)>("NbPromo_Subscription_RemoveEventHandler")(newsletter,
                                                                                           handler);
            library.Get<void (*)(void*)>("NbPromo_SubscriptionEventHandler_Destroy")(handler);
            // One start, then one failure with an empty but non-null message, and no call to
            // another handler slot.
            if (g_Seen != "13;15:;")
                return 4;
            if (sent != 0)
                return 5;
            if (library.Get<void* (*)()>("NbPromo_GetTellAFriend")() == nullptr ||
                library.Get<void* (*)()>("NbPromo_GetRating")() == nullptr)
                return 6;
            library.Call("NbPromo_Finalize");
            return 0;
        });
    // The exit code names the step that failed: 2 for Initialize, 3 for the handles, 4 for the
    // delegate sequence, 5 for the sent flag and 6 for the other two getters.
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string& log = result.output;
    // Without a display the kernel's dialog has no box: its answer is no button.
    const size_t started = log.find("delegate 13");
    const size_t alert = log.find("AlertDialog: Invalid button index.");
    const size_t failed = log.find("delegate 15 \"\"");
    // The positions are asserted first because npos is the largest size_t value: a missing failure
    // line would otherwise still pass as coming after the alert.
    ASSERT_NE(started, std::string::npos) << log;
    ASSERT_NE(alert, std::string::npos) << log;
    ASSERT_NE(failed, std::string::npos) << log;
    EXPECT_LT(started, alert) << log;
    EXPECT_LT(alert, failed) << log;
}
