/*
 * Creates and destroys the client under different system and passed languages and checks the
 * language list, the run-time variables and the lifetime of the user settings. A second test makes
 * creation fail and checks that nothing stays behind. Both register a test host first, and the
 * client is reached through static Create, Get and Destroy, so one test's client must be gone
 * before the next begins.
 */
#include "Plugin/promo/Client.h"

#include <gtest/gtest.h>

#include "Plugin/promo/Tests/PromoTestsSupport.h"
#include "Plugin/promo/Utilities/RunTimeVariables.h"
#include "Plugin/promo/Utilities/UserSettings.h"

TEST(Client, LanguageListPutsTheExplicitLanguageFirst)
{
    nbtest::PromoTestHost host;
    nbtest::ScopedHost registered(&host);
    // On POSIX systems these two outrank LANG, so a value from the developer's shell could hide
    // the row's language.
    nbtest::ScopedEnvironment all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr);
    struct Case
    {
        const char* system;
        const char* passed;
        std::vector<nb::string> languages;
        const char* explicitLanguage;
    };
    // With de_AT and an explicit "de" the list holds "de" once, not twice. In the last row pt_PT
    // becomes "pp" and goes before the system's "en".
    const Case cases[] = {
        {"en_US.UTF-8", nullptr, {"en"}, ""},
        {"de_AT.UTF-8", "de", {"de"}, "de"},
        {"en_GB.UTF-8", "pt_PT", {"pp", "en"}, "pp"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases) << ": " << c.system);
        nbtest::ScopedEnvironment lang("LANG", c.system);
        nbx::Client* client = nbx::Client::Create("game", c.passed);
        ASSERT_NE(client, nullptr);
        EXPECT_EQ(client->GetLanguages(), c.languages) << c.system;
        EXPECT_EQ(nbx::GetRunTimeVariable("lang_id"), c.languages.front());
        EXPECT_EQ(nbx::GetRunTimeVariable("explicit_lang_id"), c.explicitLanguage);
        EXPECT_EQ(nbx::GetRunTimeVariable("resolution"), "1366 x 768");
        EXPECT_EQ(nbx::ExpandVariables("$(rt:client_id)", "en"), "game");
        EXPECT_TRUE(nbx::GetUserSettings());
        // Destroying the client in each row lets the next row's Create start afresh.
        nbx::Client::Destroy();
        EXPECT_FALSE(nbx::GetUserSettings());
    }
}

TEST(Client, AFailingPromotionClientReleasesWhatWasCreated)
{
    nbtest::PromoTestHost host;
    nbtest::ScopedHost registered(&host);
    nbtest::LogCapture capture;
    // An empty client id makes creation fail; afterwards neither a client nor user settings may
    // remain.
    EXPECT_EQ(nbx::Client::Create("", "en"), nullptr);
    EXPECT_EQ(nbx::Client::Get(), nullptr);
    EXPECT_FALSE(nbx::GetUserSettings());
    const std::vector<std::string> messages = capture.Messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "NbPromo: Failed to create cross promotion."),
              messages.end());
}
