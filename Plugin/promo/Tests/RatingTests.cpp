#include "Plugin/promo/Rating/Rating.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Plugin/promo/Tests/StartedClientTestsSupport.h"
#include "Plugin/promo/Utilities/UserSettings.h"

namespace
{
const std::vector<std::string> kPromptTexts = {
    nbtest::TextResourceJson("text.rate.title", 1, "Rate us"),
    nbtest::TextResourceJson("text.rate.message", 1, "Do you like it?"),
    nbtest::TextResourceJson("text.rate.button_rate", 1, "Rate"),
    nbtest::TextResourceJson("text.rate.button_later", 1, "Later"),
    nbtest::TextResourceJson("text.rate.button_never", 1, "Never"),
};

std::string LinkJson(const std::string& url)
{
    return R"({"type":"link","id":"link.rate.rate_url","version":1,"content":")" + url + "\"}";
}

class RatingTest : public nbtest::StartedClientTest
{
protected:
    // The package's prompt texts and rating link; a recording opener first on PATH.
    void StartWithLink(const std::string& url)
    {
        std::vector<std::string> resources = kPromptTexts;
        resources.push_back(LinkJson(url));
        Start({{"filler.txt", "x"}}, resources);
        const std::string bin = host.folder + "/bin";
        mkdir(bin.c_str(), 0700);
        opened = host.folder + "/opened.txt";
        nbtest::WriteBytes(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + opened + "'\n");
        chmod((bin + "/xdg-open").c_str(), 0700);
        path.emplace("PATH", (bin + ":/usr/bin:/bin").c_str());
    }
    // The captions of every box shown so far.
    std::vector<std::vector<std::string>> Boxes()
    {
        std::vector<std::vector<std::string>> boxes;
        for (const nbprv::RecordingAlertBox::Shown& shown : box->GetShown())
            boxes.emplace_back(shown.captions.begin(), shown.captions.end());
        return boxes;
    }
    std::string WaitForOpened()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::string text;
        while ((text = nbtest::ReadBytes(opened)).empty() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return text;
    }
    bool StoredFlag(const char* key, bool defaultValue)
    {
        return nbx::GetUserSettings()->GetCategory("Rating")->GetBool(key, defaultValue);
    }

    std::string opened;
    std::optional<nbtest::ScopedEnvironment> path;
};

const std::vector<std::string> kFirst = {"Rate", "Later"};
const std::vector<std::string> kLater = {"Rate", "Later", "Never"};

TEST_F(RatingTest, PromptsOfferNeverFromTheSecondOnAndStopAfterNeverOrARate)
{
    struct Case
    {
        const char* name;
        int answer; // display index pressed in the second prompt
        bool promptsAgain;
        bool rated;
    };
    const std::vector<Case> cases = {
        {"later", 1, true, false},
        {"never", 2, false, false},
        {"rate", 0, false, true},
    };
    StartWithLink("https://rate.example.com/game");
    nbx::IRating* rating = client->GetRating();
    ASSERT_NE(rating, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        rating->Reset();
        std::remove(opened.c_str());
        const size_t before = box->GetShown().size();
        // The first prompt is consumed as soon as it is requested, before any answer.
        box->AddAnswer(1);
        rating->ShowRatePrompt();
        EXPECT_FALSE(StoredFlag("FirstPrompt", true));
        Drain();
        box->AddAnswer(c.answer);
        rating->ShowRatePrompt();
        Drain();
        if (c.promptsAgain)
            box->AddAnswer(1);
        rating->ShowRatePrompt();
        Drain();
        const std::vector<std::vector<std::string>> boxes = Boxes();
        std::vector<std::vector<std::string>> expected = {kFirst, kLater};
        if (c.promptsAgain)
            expected.push_back(kLater);
        EXPECT_EQ(std::vector<std::vector<std::string>>(boxes.begin() + long(before), boxes.end()), expected);
        EXPECT_EQ(rating->WasRated(), c.rated);
        if (c.rated)
            EXPECT_EQ(WaitForOpened(), "https://rate.example.com/game\n");
    }
    EXPECT_EQ(box->GetShown().front().title, "Rate us");
    EXPECT_EQ(box->GetShown().front().message, "Do you like it?");
    EXPECT_TRUE(Logged("Showing rating prompt..."));
}

TEST_F(RatingTest, RatesThatCannotOpenThePageLeaveTheFlagUnset)
{
    struct Case
    {
        const char* url;
        const char* error;
        bool emptyAlert;
    };
    const std::vector<Case> cases = {
        {"/", "Failed to rate application. Cannot resolve rate URL.", true},
        {"ftp://rate.example.com/",
         "Failed to rate application. Cannot open URL \"ftp://rate.example.com/\".", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.url);
        StartWithLink(c.url);
        client->GetRating()->Rate();
        Drain();
        EXPECT_TRUE(Logged(c.error));
        EXPECT_FALSE(client->GetRating()->WasRated());
        const std::vector<nbprv::RecordingAlertBox::Shown> shown = box->GetShown();
        ASSERT_EQ(shown.size(), c.emptyAlert ? 1u : 0u);
        if (c.emptyAlert)
        {
            EXPECT_EQ(shown[0].title, "Empty rate URL");
            EXPECT_EQ(shown[0].message, "Failed to rate application. Cannot resolve rate URL.");
            EXPECT_EQ(shown[0].captions, std::vector<nb::string>{"Ok"});
        }
        nbx::Client::Destroy();
        box = std::make_shared<nbprv::RecordingAlertBox>();
        log.Clear();
    }
}

TEST_F(RatingTest, WithoutAPackageNothingIsPromptedAndTheFirstPromptIsKept)
{
    host.SetApplicationFolder(host.folder + "/empty");
    StartWithoutPackage();
    nbx::IRating* rating = client->GetRating();
    rating->ShowRatePrompt();
    Drain();
    EXPECT_TRUE(Logged("Internal Error: Failed to acquire resource lock."));
    EXPECT_TRUE(StoredFlag("FirstPrompt", true));
    EXPECT_TRUE(box->GetShown().empty());

    log.Clear();
    rating->Rate();
    Drain();
    EXPECT_TRUE(Logged("Internal Error: Failed to acquire resource lock."));
    EXPECT_TRUE(Logged("Failed to rate application. Cannot resolve rate URL."));
    ASSERT_EQ(box->GetShown().size(), 1u);
    EXPECT_EQ(box->GetShown()[0].title, "Empty rate URL");
}

TEST_F(RatingTest, AnAnswerAfterTheServiceIsGoneIsDropped)
{
    StartWithLink("https://rate.example.com/game");
    box->AddAnswer(0);
    client->GetRating()->ShowRatePrompt();
    // The library finishes before the game's next update shows the box.
    nbx::Client::Destroy();
    Drain();
    EXPECT_TRUE(nbtest::ReadBytes(opened).empty());
}
} // namespace

namespace
{
// The answers of the alert the prompt falls back to when no dialog can be made.
TEST_F(RatingTest, FallbackAlertAnswersRateOrStoreNeverOnlyWhereOffered)
{
    struct Case
    {
        int index;
        bool neverOffered;
        bool never;
        bool rated;
    };
    const std::vector<Case> cases = {
        {0, false, false, true}, {1, false, false, false}, {1, true, true, false},
        {2, true, false, false}, {-1, true, false, false},
    };
    StartWithLink("https://rate.example.com/game");
    auto* rating = static_cast<nbx::Rating*>(client->GetRating());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.index << (c.neverOffered ? " with never" : ""));
        rating->Reset();
        rating->OnAlertButton(c.index, c.neverOffered);
        EXPECT_EQ(StoredFlag("NeverPromptAgain", false), c.never);
        EXPECT_EQ(rating->WasRated(), c.rated);
    }
}
} // namespace
