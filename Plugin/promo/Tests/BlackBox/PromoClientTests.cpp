/*
 * Runs the promotion library in a child process against a local HTTP server and checks that it
 * loads the configuration and package on disk, then fetches a newer configuration. The parent
 * starts the server and prepares its answer before the fork; the child writes the shipped files,
 * sets the service addresses, initializes the library and plays the part of the game loop. Results
 * come back in two ways: the child's log, searched for state changes, and the requests the server
 * recorded.
 */
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "Plugin/promo/Tests/BlackBox/PromoLibrary.h"
#include "Plugin/promo/Tests/PromoTestServer.h"
#include "Plugin/promo/Tests/ZipTestsSupport.h"

namespace
{
using nbtest::MachineLooksOnline;
using nbtest::Sha1Upper;
using nbtest::Wrap;
// Builds the configuration in compact form, with no spaces and the keys in order, because Wrap
// hashes exactly this text. The element id is what makes the shipped and the downloaded
// configuration differ.
std::string ConfigContent(const std::string& element)
{
    return "{\"app_id\":\"bbgame\",\"rotor_categories\":[],\"rotor_elements\":[{\"id\":\"" + element +
           "\"}],\"update_url\":\"http://unused.example/\"}";
}
} // namespace

TEST(PromoClientLibrary, StartsFromTheShippedFilesAndInstallsANewerConfiguration)
{
    if (!MachineLooksOnline())
        GTEST_SKIP() << "no network interface is up: the library makes no update checks";
    nbtest::PromoTestServer server;
    ASSERT_TRUE(server.Start());
    const std::string address = server.Url("/");
    const std::string downloaded = Wrap(ConfigContent("downloaded"));
    // Package-Hash covers the whole wrapped document, while the checksum inside it covers the
    // compact content plus the integrity text, so two different digests are involved.
    server.SetResponse(
        "/nbpromo/json/1",
        {200, {{"Package-Version", "1"}, {"Package-Hash", Sha1Upper(downloaded)}}, downloaded});

    const nbtest::ChildResult result = nbtest::RunInChild(
        [&](const std::string& folder)
        {
            nbtest::WriteBytes(folder + "/xpromo-bbgame.json", Wrap(ConfigContent("shipped")));
            const std::string file = "tile";
            const std::string manifest =
                "{\"app_id\":\"bbgame\",\"files\":[{\"checksum\":\"" + Sha1Upper(file) +
                "\",\"filename\":\"a.txt\"}],\"package_id\":7,\"resources\":[],\"update_url\":\"" + address +
                "bb/resources/1?app_id=bbgame&package_id=7\"}";
            // The manifest lists the checksum of the same bytes that are stored as a.txt, so the
            // entry and its listing agree.
            nbtest::ZipBuilder()
                .Add("manifest.json", Wrap(manifest))
                .Add("a.txt", file)
                .Write(folder + "/xpromo-bbgame.zip");
            // The environment is set before Initialize and changes the child alone.
            setenv("NIMBO_PROMO_SERVICE_URL", address.c_str(), 1);
            setenv("NIMBO_PROMO_STATISTICS_URL", (address + "stats").c_str(), 1);
            nbtest::PromoLibrary library;
            library.SetRecordingDelegates();
            if (library.Initialize("bbgame", "en", folder) != 1)
                return 2;
            // The game's frames: the checks run meanwhile on the library's own threads.
            for (int i = 0; i < 100; ++i)
            {
                // 100 frames of 20 ms give the checks at least two seconds to finish before
                // Finalize.
                library.Call("NbPromo_Update");
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            library.Call("NbPromo_Finalize");
            return 0;
        });
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::string& log = result.output;
    EXPECT_NE(log.find("PromoClient: Configuration of \"bbgame\" loaded."), std::string::npos) << log;
    EXPECT_NE(log.find("xpromo-bbgame.zip\" (revision 7) loaded."), std::string::npos) << log;
    EXPECT_NE(log.find("UpdateService(/nbpromo/json/1): Changing state Idle -> Working."), std::string::npos)
        << log;
    EXPECT_NE(log.find("UpdateService(/nbpromo/json/1): Changing state Working -> UpdateReady."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("PromoClient: Configuration updated."), std::string::npos) << log;
    EXPECT_NE(log.find("PromoClient: Finalized."), std::string::npos) << log;

    // RunInChild has waited for the child to end, so no further requests from it can arrive here.
    const auto config = server.RequestsTo("/nbpromo/json/1");
    ASSERT_EQ(config.size(), 1u);
    EXPECT_EQ(config[0].target, "/nbpromo/json/1?app_id=bbgame&package_id=0");
    // The package check goes where the shipped package's manifest says.
    const auto package = server.RequestsTo("/bb/resources/1");
    // The size is asserted because the next line indexes the first element.
    ASSERT_EQ(package.size(), 1u);
    EXPECT_EQ(package[0].target, "/bb/resources/1?app_id=bbgame&package_id=7");
}
