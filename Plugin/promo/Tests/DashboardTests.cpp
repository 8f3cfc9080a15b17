/*
 * Checks how the dashboard is created, built, laid out, clicked and released, and what it logs
 * when resources are left out of its package. The fixture writes a package, starts a client on it
 * and hosts a dashboard; ShowPage then waits for the build and renders one frame, so layout checks
 * see a finished page. Widgets are found by name in the tree under the dashboard's root, and
 * failures are read back from captured log messages. Start must run before ShowPage, which uses
 * the client made there. TearDown ends the shared client and restores the service address for the
 * next test.
 */
#include "Plugin/promo/UI/Dashboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "Plugin/kernel/Host/IUIEventHandler.h"
#include "Plugin/promo/Tests/DashboardTestsSupport.h"
#include "Plugin/promo/UI/GfxContext.h"
#include "Plugin/promo/UI/GfxObject.h"
#include "Plugin/promo/UI/IUI.h"
#include "Plugin/promo/UI/Widgets/BasicWidgets.h"
#include "Plugin/promo/UI/Widgets/Rotor.h"

namespace
{
using nbx::Widget;

// Walks depth first and tests a widget before its children, so with duplicate names the first in
// tree order wins. A null root gives null, which lets callers search a dashboard that has no tree.
Widget* FindByName(Widget* root, const std::string& name)
{
    if (root == nullptr)
        return nullptr;
    if (root->GetName() == name)
        return root;
    for (Widget* child : root->GetChildren())
        if (Widget* found = FindByName(child, name))
            return found;
    return nullptr;
}

// Counts messages, not occurrences: a message that holds the part twice still adds 1. An empty
// part would match every message.
size_t CountContaining(const std::vector<std::string>& messages, const std::string& part)
{
    size_t count = 0;
    for (const std::string& message : messages)
        count += message.find(part) != std::string::npos ? 1 : 0;
    return count;
}

// Keeps the clicked names in call order, each copied into a string, so a test can read them after
// the caller's pointer has gone. Dismissals are not recorded.
struct RecordingEvents : nbx::IUIEventHandler
{
    void OnDismissed() override {}
    void OnButtonClicked(const char* name) override { clicks.push_back(name); }
    std::vector<std::string> clicks;
};

class DashboardTest : public ::testing::Test
{
protected:
    // The package and the service address must be in place before Client::Create, because the
    // client is started on them. Identifiers in omit are left out of the package, which is how a
    // test provokes a missing resource.
    void Start(int width, int height, const std::set<std::string>& omit = {})
    {
        nbtest::WriteDashboardPackage(host, omit);
        display.viewport = nbx::Rect{0, 0, width, height};
        // A loopback address keeps any request on this machine.
        nbx::PromoClient::SetServiceAddress("http://127.0.0.1:9/");
        client = nbx::Client::Create("game", "en");
        ASSERT_NE(client, nullptr);
    }
    // Also runs when an assertion ends the test body early. The fixture's own reference is dropped
    // before the client is destroyed, so it cannot keep a dashboard alive past its client.
    void TearDown() override
    {
        dashboard.reset();
        nbx::Client::Destroy();
        nbx::PromoClient::ReadServiceAddressFromEnvironment();
    }

    // Hosts a dashboard and renders frames until the page replaces the loading screen.
    void ShowPage(bool moreGames)
    {
        dashboard = nbx::DashboardUI::Create(&display, moreGames);
        ASSERT_TRUE(dashboard);
        handle = client->HostUI(dashboard);
        ASSERT_NE(handle, nullptr);
        // Waiting here makes the result independent of how long the build takes. The frame that
        // follows is the one that puts the finished page in place, so without it GetRotor would
        // still be null.
        dashboard->WaitForBuild();
        Frame();
    }
    // Advances the fixture's own clock instead of reading the real one, so animation steps are the
    // same on each run. The first frame is drawn at time 1/60.
    void Frame(float dt = 1.0f / 60.0f)
    {
        time += dt;
        dashboard->Render(time, dt);
    }
    Widget* Find(const std::string& name) { return FindByName(dashboard->GetRoot(), name); }

    nbtest::PromoTestHost host;
    // Holds the address of host and so must be declared after it: members are destroyed in reverse
    // order, and the registration ends while the host still exists.
    nbtest::ScopedHost registered{&host};
    nbtest::RecordingDisplay display;
    nbx::Client* client = nullptr;
    std::shared_ptr<nbx::DashboardUI> dashboard;
    nbx::IUI* handle = nullptr;
    float time = 0.0f;
};

struct Rectangle
{
    float x, y, w, h;
};

// Compares the rectangle a widget has inside its parent, not its place on screen. A null widget
// fails with the name in what rather than being dereferenced.
void ExpectRect(const Widget* widget, Rectangle expected, const char* what)
{
    ASSERT_NE(widget, nullptr) << what;
    const nbx::RectF& r = widget->GetRect();
    EXPECT_NEAR(r.x, expected.x, 0.01f) << what;
    EXPECT_NEAR(r.y, expected.y, 0.01f) << what;
    EXPECT_NEAR(r.width, expected.w, 0.01f) << what;
    EXPECT_NEAR(r.height, expected.h, 0.01f) << what;
}

// The page's pieces on a wide and on a 4:3 screen, and the more-games form.
struct PageCase
{
    // Expected values for one screen. Positions are relative to each widget's parent, in design
    // units; width and height are the viewport handed to Start.
    const char* name;
    int width, height;
    bool moreGames;
    Rectangle close;
    Rectangle featured; // w 0: no featured tile
    Rectangle rotor;
    // Left edge of the rotor's content inside the rotor: 75 in the more-games form, where the
    // rotor spans the whole width, and 0 beside a featured tile.
    float rotorInset;
    float firstCategoryX;
    Rectangle footer;
    float groupX, groupWidth;
    float slotWidth;
};

// A failure names the case, not the bytes of its parameter.
void PrintTo(const PageCase& c, std::ostream* out)
{
    *out << c.name;
}

class DashboardPageTest : public DashboardTest, public ::testing::WithParamInterface<PageCase>
{
};

// Runs once per PageCase. The rotor exists only after the page has been adopted, so it is checked
// first; otherwise each later lookup would fail for the same single reason.
TEST_P(DashboardPageTest, PlacesThePiecesForTheVisibleArea)
{
    const PageCase& c = GetParam();
    Start(c.width, c.height);
    ShowPage(c.moreGames);
    ASSERT_NE(dashboard->GetRotor(), nullptr) << "the page was not adopted";

    Widget* close = Find("ui.button.close");
    ExpectRect(close, c.close, "close button");
    // The button is wider than its image: 20 + 90 + 20 = 130. With the button at x 1256 on the
    // wide screen, the image covers 1276 to 1366 and touches the right edge.
    EXPECT_NEAR(close->GetContentRect().width, 90.0f, 0.01f);
    EXPECT_NEAR(close->GetContentRect().x, 20.0f, 0.01f);

    Widget* tile = Find("crosspromo.button.tile");
    // The more-games form must have no tile at all. In the other cases the expected rectangle
    // belongs to the tile's container, and a missing tile is passed on as null so that ExpectRect
    // reports it.
    if (c.featured.w == 0)
        EXPECT_EQ(tile, nullptr);
    else
        ExpectRect(tile ? tile->GetParent() : nullptr, c.featured, "featured tile container");

    ExpectRect(dashboard->GetRotor(), c.rotor, "rotor");
    EXPECT_NEAR(dashboard->GetRotor()->GetContentRect().x, c.rotorInset, 0.01f);

    Widget* category = Find("ui.category.all");
    ASSERT_NE(category, nullptr);
    EXPECT_NEAR(category->GetRect().x, c.firstCategoryX, 0.01f);

    Widget* share = Find("crosspromo.button.share.twitter");
    ASSERT_NE(share, nullptr);
    // The share button sits two levels below the group, whose own parent is the footer. A change
    // in that nesting breaks these checks even if nothing moves on screen.
    Widget* group = share->GetParent()->GetParent();
    ExpectRect(group->GetParent(), c.footer, "footer");
    EXPECT_NEAR(group->GetRect().x, c.groupX, 0.01f);
    EXPECT_NEAR(group->GetRect().width, c.groupWidth, 0.01f);
    Widget* banner = Find("newsletter");
    ASSERT_NE(banner, nullptr);
    EXPECT_NEAR(banner->GetParent()->GetWidth(), c.slotWidth, 0.01f);
    EXPECT_NEAR(banner->GetParent()->GetHeight(), 80.0f, 0.01f);
}

// The 4:3 numbers come from centring 1024 units in a 1366 wide design: (1366 - 1024) / 2 = 171, so
// the visible area runs from 171 to 1195. The footer starts at 171, and the close button's image
// ends at 1085 + 20 + 90 = 1195.
INSTANTIATE_TEST_SUITE_P(Screens, DashboardPageTest,
                         ::testing::Values(PageCase{"Wide",
                                                    1366,
                                                    768,
                                                    false,
                                                    {1256, -20, 130, 131},
                                                    {100, 120, 324, 517},
                                                    {499, 200, 792, 330},
                                                    0,
                                                    573,
                                                    {0, 688, 1366, 80},
                                                    629,
                                                    737,
                                                    725},
                                           PageCase{"FourByThree",
                                                    1024,
                                                    768,
                                                    false,
                                                    {1085, -20, 130, 131},
                                                    {186, 120, 324, 517},
                                                    {535, 200, 635, 330},
                                                    0,
                                                    423,
                                                    {171, 688, 1024, 80},
                                                    415,
                                                    737,
                                                    511},
                                           PageCase{"MoreGamesWide",
                                                    1366,
                                                    768,
                                                    true,
                                                    {1256, -20, 130, 131},
                                                    {0, 0, 0, 0},
                                                    {0, 85, 1366, 440},
                                                    75,
                                                    573,
                                                    {0, 688, 1366, 80},
                                                    629,
                                                    737,
                                                    725}),
                         [](const ::testing::TestParamInfo<PageCase>& info) { return info.param.name; });

// The expected width is the larger of text + 40 and 128, so the minimum applies to texts narrower
// than 88: a text of 60 gives 128, one of 100 gives 140.
TEST_F(DashboardTest, CategoryButtonsAreTheTextWidthPlus40AndAtLeast128)
{
    Start(1366, 768);
    ShowPage(false);
    nbx::GfxContext* gfx = dashboard->GetContext();
    std::shared_ptr<nbx::GfxFont> font = gfx->GetFont("font.default");
    ASSERT_TRUE(font);
    // Must match the style the category buttons are measured with, or the expected widths no
    // longer agree with theirs.
    nbx::TextStyle style;
    style.align = 0x12;
    style.size = 18;
    style.singleLine = true;
    const struct
    {
        const char* id;
        const char* text;
    } cases[] = {{"ui.category.all", "All games"}, {"ui.category.puzzle", "Puzzles"}};
    // Same start as firstCategoryX in the Wide case. The buttons follow each other without a gap,
    // so each one starts where the previous one ends.
    float x = 573;
    for (const auto& c : cases)
    {
        Widget* button = Find(c.id);
        ASSERT_NE(button, nullptr) << c.id;
        const float measured = gfx->MeasureText(font, c.text, style).width;
        EXPECT_NEAR(button->GetWidth(), std::max(measured + 40.0f, 128.0f), 0.01f) << c.id;
        EXPECT_NEAR(button->GetRect().x, x, 0.01f) << c.id;
        x += button->GetWidth();
    }
    // The rotor starts on the first category.
    EXPECT_EQ(dashboard->GetRotor()->GetShownTiles().size(), 3u);
}

TEST_F(DashboardTest, AMissingBackgroundKeepsTheLoadingScreen)
{
    Start(1366, 768, {"image.ui.background_box"});
    nbtest::LogCapture capture;
    ShowPage(false);
    // A second frame after the failed build: the error must still have been logged once only, not
    // once per frame.
    Frame();
    EXPECT_EQ(
        CountContaining(capture.Messages(), "Dashboard: Missing required resource: image.ui.background_box"),
        1u);
    EXPECT_EQ(dashboard->GetRotor(), nullptr);
    // The loading screen: a black backdrop with the progress indicator and the logo.
    Widget* root = dashboard->GetRoot();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->GetChildren().size(), 1u);
    Widget* backdrop = root->GetChildren()[0];
    ASSERT_NE(dynamic_cast<nbx::ColorWidget*>(backdrop), nullptr);
    ASSERT_EQ(backdrop->GetChildren().size(), 2u);
    // The sizes are those of the packaged images. Both pieces share a centre line at 721: 693 + 28
    // for the progress indicator and 689 + 32 for the logo.
    ExpectRect(backdrop->GetChildren()[0], {1366 - 75, 768 - 75, 56, 56}, "progress");
    ExpectRect(backdrop->GetChildren()[1], {1366 - 425, 768 - 79, 326, 64}, "logo");
}

// The loading screen itself needs the logo, so its absence already stops creation. A missing
// background is found later, during the build, and leaves a working loading screen.
TEST_F(DashboardTest, WithoutTheLogoNoUIIsMade)
{
    Start(1366, 768, {"image.crosspromo.hb_horizontal_logo"});
    nbtest::LogCapture capture;
    EXPECT_EQ(client->CreateDashboard(&display), nullptr);
    EXPECT_EQ(CountContaining(capture.Messages(),
                              "Dashboard: Missing resource: image.crosspromo.hb_horizontal_logo"),
              1u);
}

// Does not use Start, since that would write a package. Each of the two attempts logs its own
// message, hence the count of 2.
TEST_F(DashboardTest, WithoutAPromotionContextNoUIIsMade)
{
    // No shipped configuration or package: the promotion client has no context.
    host.SetApplicationFolder(host.folder + "/empty");
    nbx::PromoClient::SetServiceAddress("http://127.0.0.1:9/");
    client = nbx::Client::Create("game", "en");
    ASSERT_NE(client, nullptr);
    nbtest::LogCapture capture;
    EXPECT_EQ(client->CreateDashboard(&display), nullptr);
    EXPECT_EQ(client->CreateMoreGames(&display), nullptr);
    EXPECT_EQ(CountContaining(capture.Messages(), "Dashboard: Resources are not available."), 2u);
}

// While the first UI is hosted a second request gets null; releasing the first makes room again.
// The last UI is left for Client::Destroy in TearDown.
TEST_F(DashboardTest, TheClientMakesOneUIAtATime)
{
    Start(1366, 768);
    nbx::IUI* first = client->CreateDashboard(&display);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(client->CreateMoreGames(&display), nullptr);
    client->ReleaseUI(first);
    EXPECT_NE(client->CreateMoreGames(&display), nullptr);
}

// No frame is rendered before the release, so the page cannot have been adopted, whether or not
// the build had finished. The fixture's reference keeps the object alive so its state can still be
// read.
TEST_F(DashboardTest, ReleasingWhileBuildingShowsNoPageAndLeavesNoListener)
{
    Start(1366, 768);
    dashboard = nbx::DashboardUI::Create(&display, false);
    ASSERT_TRUE(dashboard);
    handle = client->HostUI(dashboard);
    ASSERT_NE(handle, nullptr);
    client->ReleaseUI(handle);
    EXPECT_FALSE(dashboard->HasPendingPage());
    EXPECT_EQ(dashboard->GetRoot(), nullptr);
    EXPECT_EQ(dashboard->GetRotor(), nullptr);
    EXPECT_FALSE(dashboard->Render(1.0f, 0.016f));
}

// Clicks through the pointer: what the game hears and what is traced.
TEST_F(DashboardTest, ButtonsAreHandledByName)
{
    Start(1366, 768, {}); // screen pixels equal design units
    ShowPage(false);
    RecordingEvents events;
    dashboard->SetEventHandler(&events);
    nbtest::LogCapture capture;
    // The two pointer calls differ only in the fourth argument, 0 and then 1, at the same spot.
    // The frame afterwards lets the page update before the checks.
    auto click = [&](float x, float y)
    {
        dashboard->OnPointer(int32_t(x), int32_t(y), 0, 0, 0);
        dashboard->OnPointer(int32_t(x), int32_t(y), 0, 1, 0);
        Frame();
    };
    click(1320, 45); // the close button's image
    ASSERT_EQ(events.clicks.size(), 1u);
    EXPECT_EQ(events.clicks[0], "ui.button.close");
    EXPECT_EQ(CountContaining(capture.Messages(), "Dashboard: OnClick(\"ui.button.close\")"), 1u);

    Widget* puzzle = Find("ui.category.puzzle");
    ASSERT_NE(puzzle, nullptr);
    // Pointer positions are screen positions, while GetRect is relative to the parent, so the
    // point is converted from the button's own space.
    const nbx::PointF centre = puzzle->LocalToGlobal(nbx::PointF{puzzle->GetWidth() / 2, 30});
    click(centre.x, centre.y);
    ASSERT_EQ(events.clicks.size(), 2u);
    EXPECT_EQ(events.clicks[1], "ui.category.puzzle");
    EXPECT_EQ(dashboard->GetRotor()->GetShownTiles().size(), 2u); // game1 and game3

    // A button named exactly as the prefix selects nothing but is reported.
    nbx::ButtonWidget bare(dashboard.get());
    // This button is not part of the page; handing it straight to OnButtonClick tests the handling
    // of names without the pointer.
    bare.SetName("ui.category.");
    dashboard->OnButtonClick(&bare);
    EXPECT_EQ(events.clicks.back(), "ui.category.");
    EXPECT_EQ(dashboard->GetRotor()->GetShownTiles().size(), 2u);

    // The rotor arrows move its target; an empty name does nothing.
    const float target = dashboard->GetRotor()->GetTarget();
    bare.SetName("ui.button.rotor_next");
    dashboard->OnButtonClick(&bare);
    EXPECT_EQ(dashboard->GetRotor()->GetTarget(), target + 1);
    bare.SetName("");
    const size_t before = events.clicks.size();
    dashboard->OnButtonClick(&bare);
    EXPECT_EQ(events.clicks.size(), before);
    // events is local to the test, while the dashboard lives until TearDown, so the pointer must
    // be taken back here.
    dashboard->SetEventHandler(nullptr);
}

// Only the link is omitted; the image is still packaged. The error names the button rather than
// the link's identifier.
TEST_F(DashboardTest, AShareButtonWithoutItsLinkIsLeftOutAndNamedInTheError)
{
    Start(1366, 768, {"link.crosspromo.button.share.twitter"});
    nbtest::LogCapture capture;
    ShowPage(false);
    EXPECT_EQ(Find("crosspromo.button.share.twitter"), nullptr);
    EXPECT_NE(Find("crosspromo.button.share.facebook"), nullptr);
    EXPECT_EQ(CountContaining(capture.Messages(), "Dashboard: Missing resource: ui.button.twitter"), 1u);
    // The newsletter social button exists without a link resource.
    Widget* newsletter = nullptr;
    // Searches the row of the Facebook button instead of calling Find, so a widget named
    // newsletter elsewhere on the page does not count.
    for (Widget* w : Find("crosspromo.button.share.facebook")->GetParent()->GetChildren())
        if (w->GetName() == "newsletter")
            newsletter = w;
    EXPECT_NE(newsletter, nullptr);
}

TEST_F(DashboardTest, AMissingArrowImageLeavesTheArrowOut)
{
    Start(1366, 768, {"image.ui.button.rotor_prev"});
    nbtest::LogCapture capture;
    ShowPage(false);
    EXPECT_EQ(Find("ui.button.rotor_prev"), nullptr);
    EXPECT_NE(Find("ui.button.rotor_next"), nullptr);
    const std::vector<std::string> messages = capture.Messages();
    // Compares whole messages, because the identifier is also the beginning of
    // image.ui.button.rotor_prev_push and a search for a part would count that one too.
    EXPECT_EQ(std::count(messages.begin(), messages.end(),
                         "Dashboard: Missing resource: image.ui.button.rotor_prev"),
              1);
}

// The first count shows that the tile logs nothing else, the second that its one message names the
// link.
TEST_F(DashboardTest, ATileMissingOneResourceLogsItOnceAndShowsTheMissingImage)
{
    Start(1366, 768, {"link.tile.game3"});
    nbtest::LogCapture capture;
    ShowPage(false);
    const std::vector<std::string> messages = capture.Messages();
    EXPECT_EQ(CountContaining(messages, "Tile \"game3\""), 1u);
    EXPECT_EQ(CountContaining(messages, "Tile \"game3\": Missing resource: link.tile.game3"), 1u);
    nbx::RotorWidget* rotor = dashboard->GetRotor();
    ASSERT_NE(rotor, nullptr);
    // Tiles keep the order of rotor_elements in the configuration, so index 2 is game3. Its title
    // is packaged yet stays empty: one missing resource leaves the whole tile unready.
    nbx::RotorWidget::Tile* game3 = rotor->GetTiles()[2];
    EXPECT_FALSE(game3->IsReady());
    EXPECT_EQ(game3->GetImage(), rotor->GetMissingImage());
    EXPECT_TRUE(game3->GetTitle().empty());
    EXPECT_TRUE(game3->GetLink().IsEmpty());
    EXPECT_TRUE(rotor->GetTiles()[0]->IsReady());
    EXPECT_EQ(rotor->GetTiles()[0]->GetTitle(), "Game One");
}
} // namespace
