/*
 * Writes values through nbx::UserSettings, then checks them at two levels: through the getters,
 * and as rows that the sqlite3 command-line tool reads from the database below the test host's
 * folder. The remaining tests cover rejected names and the process-wide settings slot. Each test
 * builds a PromoTestHost and registers it before it creates any settings.
 */
#include "Plugin/promo/Utilities/UserSettings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "Plugin/promo/Tests/PromoTestsSupport.h"

namespace
{
// The rows of the database as the sqlite3 tool lists them: "name|type|value".
std::set<std::string> Rows(const std::string& database)
{
    std::set<std::string> rows;
    // The path stands in single quotes for the shell, so it must not contain one itself.
    const std::string command = "sqlite3 '" + database + "' 'SELECT name, type, value FROM store'";
    FILE* pipe = popen(command.c_str(), "r");
    // A failed popen gives an empty set, so the caller's comparison reports it as missing rows.
    if (!pipe)
        return rows;
    char line[1024];
    // A row must fit in 1023 characters; fgets would deliver a longer one in pieces, each inserted
    // as its own row.
    while (std::fgets(line, sizeof(line), pipe))
    {
        std::string row = line;
        while (!row.empty() && (row.back() == '\n' || row.back() == '\r'))
            row.pop_back();
        rows.insert(row);
    }
    pclose(pipe);
    return rows;
}
} // namespace

TEST(UserSettings, KeysBecomeRowsOfTheLibraryDatabase)
{
    nbtest::PromoTestHost host;
    nbtest::ScopedHost registered(&host);
    {
        // This block ends the life of the local settings handles before another process opens the
        // database.
        std::shared_ptr<nbx::UserSettings> settings = nbx::UserSettings::CreateDefault();
        ASSERT_TRUE(settings);
        settings->SetString("K", "text");
        std::shared_ptr<nbx::UserSettings> rating = settings->GetCategory("Rating");
        ASSERT_TRUE(rating);
        rating->SetBool("K", true);
        std::shared_ptr<nbx::UserSettings> a = settings->GetCategory("A");
        std::shared_ptr<nbx::UserSettings> b = a->GetCategory("B");
        ASSERT_TRUE(b);
        b->SetInt("K", 42);
        std::shared_ptr<nbx::UserSettings> named = nbx::UserSettings::Create("N");
        ASSERT_TRUE(named);
        named->SetFloat("K", 1.5f);

        EXPECT_EQ(settings->GetString("K", nullptr), "text");
        EXPECT_TRUE(rating->GetBool("K", false));
        EXPECT_EQ(b->GetInt("K", 0), 42);
        EXPECT_EQ(named->GetFloat("K", 0.0f), 1.5f);
        // Another type or an absent key gives the default.
        EXPECT_EQ(rating->GetInt("K", 7), 7);
        EXPECT_EQ(settings->GetString("absent", nullptr), "");
    }
    // The type column reads 0 for bool, 1 for int, 2 for float and 3 for string. A category taken
    // straight from the default settings has an empty parent part, hence "Category..Rating", while
    // B inside A gives "Category.A.B".
    const std::set<std::string> expected = {
        "custom.NimboPromo.UserSettings.Plain.Default.K|3|text",
        "custom.NimboPromo.UserSettings.Plain.Category..Rating.K|0|true",
        "custom.NimboPromo.UserSettings.Plain.Category.A.B.K|1|42",
        "custom.NimboPromo.UserSettings.Plain.Store.N.K|2|1.5",
    };
    EXPECT_EQ(Rows(host.folder + "/data/.nimbo_promo_db"), expected);
}

TEST(UserSettings, NamesAreRequired)
{
    nbtest::PromoTestHost host;
    nbtest::ScopedHost registered(&host);
    nbtest::LogCapture capture;
    EXPECT_FALSE(nbx::UserSettings::Create(""));
    EXPECT_FALSE(nbx::UserSettings::Create(nullptr));
    std::shared_ptr<nbx::UserSettings> settings = nbx::UserSettings::CreateDefault();
    ASSERT_TRUE(settings);
    EXPECT_FALSE(settings->GetCategory(""));
    const std::vector<std::string> messages = capture.Messages();
    // The empty and the null name log the same message, once each.
    EXPECT_EQ(
        std::count(
            messages.begin(), messages.end(),
            "Cannot create shared preferences object without name. Consider using default preferences."),
        2);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Cannot create category without name."), 1);
}

TEST(UserSettings, TheProcessWideDefaultIsACopyUntilCleared)
{
    nbtest::PromoTestHost host;
    nbtest::ScopedHost registered(&host);
    std::shared_ptr<nbx::UserSettings> settings = nbx::UserSettings::CreateDefault();
    nbx::SetUserSettings(settings);
    EXPECT_EQ(nbx::GetUserSettings(), settings);
    // Null empties the slot, so the settings object does not outlive this test's host.
    nbx::SetUserSettings(nullptr);
    EXPECT_FALSE(nbx::GetUserSettings());
}
