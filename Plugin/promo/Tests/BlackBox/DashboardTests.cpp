// The dashboard export as a game calls it: without a promotion context (no shipped
// configuration or package, no reachable service) the library gives no UI and says why.
#include <gtest/gtest.h>

#include <string>

#include "Plugin/promo/Tests/BlackBox/PromoLibrary.h"

TEST(DashboardLibrary, GivesNoDashboardWithoutAPromotionContext)
{
    const nbtest::ChildResult result = nbtest::RunInChild(
        [](const std::string& folder)
        {
            setenv("NIMBO_PROMO_SERVICE_URL", "http://127.0.0.1:9/", 1);
            nbtest::PromoLibrary library;
            if (!library.IsLoaded())
                return 1;
            library.SetRecordingDelegates();
            if (library.Initialize("bbgame", "en", folder) != 1)
                return 2;
            if (library.Get<void* (*)()>("NbPromo_CreateDashboard")() != nullptr)
                return 3;
            if (library.Get<void* (*)()>("NbPromo_CreateMoreGames")() != nullptr)
                return 4;
            library.Call("NbPromo_Finalize");
            return 0;
        });
    EXPECT_EQ(result.exitCode, 0) << result.output;
    size_t count = 0;
    for (size_t at = result.output.find("Dashboard: Resources are not available."); at != std::string::npos;
         at = result.output.find("Dashboard: Resources are not available.", at + 1))
        ++count;
    EXPECT_EQ(count, 2u) << result.output;
}
