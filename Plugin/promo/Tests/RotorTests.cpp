#include "Plugin/promo/UI/Widgets/Rotor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "Plugin/promo/Tests/DashboardTestsSupport.h"
#include "Plugin/promo/UI/Dashboard.h"
#include "Plugin/promo/UI/Widgets/BasicWidgets.h"
#include "Plugin/promo/Utilities/RunTimeVariables.h"

namespace
{
using nbx::RotorWidget;

// The rotor of a built dashboard page (792 x 330 on a wide screen, tiles 24 x 33: 240 wide).
class RotorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        nbtest::WriteDashboardPackage(host);
        nbx::PromoClient::SetServiceAddress("http://127.0.0.1:9/");
        client = nbx::Client::Create("game", "en");
        ASSERT_NE(client, nullptr);
        dashboard = nbx::DashboardUI::Create(&display, false);
        ASSERT_TRUE(dashboard);
        ASSERT_NE(client->HostUI(dashboard), nullptr);
        dashboard->WaitForBuild();
        Frame(); // adopts the page
        Frame(); // the rotor's first update
        rotor = dashboard->GetRotor();
        ASSERT_NE(rotor, nullptr);
    }
    void TearDown() override
    {
        dashboard.reset();
        nbx::Client::Destroy();
        nbx::PromoClient::ReadServiceAddressFromEnvironment();
    }
    void Frame(float dt = 1.0f / 60.0f)
    {
        time += dt;
        dashboard->Render(time, dt);
    }
    // What the widgets logged, on the test's thread. The client's services (update checks,
    // statistics, their transfers) fail against the unreachable service address on their own
    // threads, at any moment of a test, and log that; no rotor test is about those.
    static std::vector<std::string> WidgetMessages(const nbtest::LogCapture& capture)
    {
        std::vector<std::string> messages;
        for (const nbtest::LogRecord& record : capture.Records())
            if (record.thread == std::this_thread::get_id())
                messages.push_back(record.message);
        return messages;
    }
    // The slot showing offset i from the centre index.
    RotorWidget::TileWidget* SlotAt(float offset)
    {
        for (RotorWidget::TileWidget* slot : rotor->GetSlots())
            if (slot->GetSlotOffset() == offset)
                return slot;
        return nullptr;
    }

    nbtest::PromoTestHost host;
    nbtest::ScopedHost registered{&host};
    nbtest::RecordingDisplay display;
    nbx::Client* client = nullptr;
    std::shared_ptr<nbx::DashboardUI> dashboard;
    RotorWidget* rotor = nullptr;
    float time = 0.0f;
};

TEST_F(RotorTest, AtRestTheRowCurvesFromTheCentreToTheSides)
{
    const float W = rotor->GetContainer()->GetWidth();
    ASSERT_NEAR(W, 792.0f, 0.01f);
    const float Tw = 240.0f;
    const float R = 0.5f * W - 0.25f * Tw;
    ASSERT_LT(0.45f * Tw, R);
    const struct
    {
        float offset;
        float x, depth, angle;
        uint8_t alpha;
    } cases[] = {
        {0, 0.5f * W, 0, 0, 255},
        {3, 0.5f * W + R, 1, 30, 128},
        {-3, 0.5f * W - R, 1, -30, 128},
    };
    for (const auto& c : cases)
    {
        const RotorWidget::SlotLayout layout = rotor->GetSlotLayout(c.offset);
        EXPECT_NEAR(layout.x, c.x, 0.01f) << c.offset;
        EXPECT_NEAR(layout.depth, c.depth, 1e-5f) << c.offset;
        EXPECT_NEAR(layout.angle, c.angle, 1e-5f) << c.offset;
        RotorWidget::TileWidget* slot = SlotAt(c.offset);
        ASSERT_NE(slot, nullptr) << c.offset;
        EXPECT_EQ(slot->GetColor().Alpha(), c.alpha) << c.offset;
        EXPECT_NEAR(slot->GetDepth(), c.depth, 1e-5f) << c.offset;
    }
    // Fade: opaque within n - 0.5 tiles, invisible past n + 0.5 and at +-(n + 1).
    EXPECT_EQ(rotor->GetSlotLayout(2.5f).fade, 0.0f);
    EXPECT_EQ(rotor->GetSlotLayout(3.5f).fade, 1.0f);
    EXPECT_EQ(SlotAt(4)->GetColor().Alpha(), 0);
    EXPECT_EQ(SlotAt(-4)->GetColor().Alpha(), 0);
    // The centre slot stands unchanged: its corners map to themselves.
    RotorWidget::TileWidget* centre = SlotAt(0);
    const nbx::PointF corner = centre->LocalToGlobal(nbx::PointF{0, 0});
    const nbx::PointF origin = rotor->GetContainer()->LocalToGlobal(centre->GetPosition());
    EXPECT_NEAR(corner.x, origin.x, 0.01f);
    EXPECT_NEAR(corner.y, origin.y, 0.01f);
    // Calibration found an exponent for which the slots half a tile away meet.
    EXPECT_NE(rotor->GetCurveExponent(), 1.0f);
}

TEST_F(RotorTest, TheCentreIndexRoundsAndWrapsThroughTheShownTiles)
{
    for (int i = 4; i <= 5; ++i)
        rotor->AddTile("extra" + std::to_string(i), 0, 0, 0, 0, {});
    ASSERT_EQ(rotor->GetShownTiles().size(), 5u);
    const struct
    {
        float position;
        int32_t centre;
        int32_t leftTile;
    } cases[] = {{-0.3f, 0, 4}, {0.5f, 1, 0}, {-0.5f, -1, 3}, {7.2f, 7, 1}, {-6.0f, -6, 3}};
    for (const auto& c : cases)
    {
        rotor->SetRowPosition(c.position);
        EXPECT_EQ(rotor->GetCentreIndex(), c.centre) << c.position;
        EXPECT_EQ(rotor->GetTileAt(c.centre - 1), rotor->GetShownTiles()[size_t(c.leftTile)]) << c.position;
    }
}

TEST_F(RotorTest, NextEasesToTheFollowingTileAndEndsExactlyOnIt)
{
    rotor->SetRowPosition(2);
    rotor->Next();
    EXPECT_EQ(rotor->GetTarget(), 3.0f);
    EXPECT_NEAR(rotor->GetEaseDuration(), 0.35f, 1e-6f);
    for (int i = 0; i < 40; ++i)
        Frame();
    EXPECT_EQ(rotor->GetRowPosition(), 3.0f);
    rotor->Previous();
    EXPECT_EQ(rotor->GetTarget(), 2.0f);
}

TEST(RotorMotion, TheFlingPredictionAndItsTarget)
{
    float p = 0.0f;
    float v = 20.0f;
    int32_t steps = 0;
    const float duration = RotorWidget::Advance(p, v, 0.01f, RotorWidget::AdvanceMode::kPrediction, &steps);
    EXPECT_EQ(steps, 88);
    EXPECT_NEAR(duration, 1.408f, 1e-4f);
    EXPECT_NEAR(p, 7.90f, 0.005f);

    // Consuming: a budget of one step or more runs trunc(x/h) + 1 steps and keeps the rest.
    const struct
    {
        float budget;
        int32_t steps;
        float left;
    } budgets[] = {{0.0167f, 2, 0.0007f}, {0.0159f, 0, 0.0159f}, {0.05f, 4, 0.002f}};
    for (const auto& b : budgets)
    {
        float q = 0.0f, w = 1.0f;
        int32_t k = 0;
        EXPECT_NEAR(RotorWidget::Advance(q, w, b.budget, RotorWidget::AdvanceMode::kConsume, &k), b.left,
                    1e-5f)
            << b.budget;
        EXPECT_EQ(k, b.steps) << b.budget;
    }
}

TEST_F(RotorTest, FlingsAndEasesChooseTheirTargets)
{
    const struct
    {
        float from, to, velocity;
        float target, ease;
    } cases[] = {
        {-1.0f, 0.0f, 20.0f, 8.0f, 0.704f}, // fling: rest predicted short of 8
        {0.0f, 0.3f, 0.0f, 1.0f, 0.283f},   // more than 0.17 of a tile carries on
        {0.0f, 0.1f, 0.0f, 0.0f, 0.108f},   // less settles back
        {0.0f, 2.0f, 0.0f, 2.0f, 0.35f},    // a whole move without velocity
    };
    for (const auto& c : cases)
    {
        rotor->ScrollTo(c.from, c.to, c.velocity);
        EXPECT_EQ(rotor->GetTarget(), c.target) << c.to;
        EXPECT_NEAR(rotor->GetEaseDuration(), c.ease, 0.002f) << c.to;
    }
    // A huge velocity that 0.1 no longer lowers ends the search instead of repeating it.
    rotor->ScrollTo(0.0f, 5.0f, 1.0e9f);
    EXPECT_TRUE(std::isfinite(rotor->GetTarget()));
}

TEST_F(RotorTest, DraggingMovesTheRowAndLeavingTheTopEdgeCancels)
{
    rotor->SetRowPosition(0);
    const float ww = rotor->GetWidth();
    ASSERT_TRUE(rotor->BeginDrag(nbx::PointF{400, 100}));
    EXPECT_FALSE(rotor->BeginDrag(nbx::PointF{400, 100}));
    ASSERT_TRUE(rotor->Drag(nbx::PointF{400 - 0.1f * ww, 100}));
    EXPECT_NEAR(rotor->GetRowPosition(), 0.3f, 1e-4f); // a whole width moves 3 tiles
    EXPECT_FALSE(rotor->Drag(nbx::PointF{2.0e6f, 100}));
    // Moving above the UI's top edge puts the row back.
    EXPECT_TRUE(rotor->OnPointerMove(rotor->GlobalToLocal(nbx::PointF{300, -5})));
    EXPECT_FALSE(rotor->IsDragging());
    EXPECT_EQ(rotor->GetRowPosition(), 0.0f);
}

TEST_F(RotorTest, CaptionsFadeOutAndInWhenTheCentreTileChanges)
{
    rotor->SetRowPosition(0);
    for (int i = 0; i < 30; ++i)
        Frame();
    EXPECT_EQ(rotor->GetCaptionState(), 3);
    EXPECT_EQ(rotor->GetCaptionAlpha(), 1.0f);
    rotor->SetRowPosition(1); // game2 at the centre
    Frame(0.05f);
    Frame(0.05f);
    EXPECT_EQ(rotor->GetCaptionState(), 1);
    Frame(0.06f);
    EXPECT_EQ(rotor->GetCaptionState(), 2);
    EXPECT_EQ(rotor->GetCaptionAlpha(), 0.0f);
    for (int i = 0; i < 30; ++i)
        Frame();
    EXPECT_EQ(rotor->GetCaptionState(), 3);
    EXPECT_EQ(rotor->GetCaptionAlpha(), 1.0f);
}

TEST_F(RotorTest, ShownTilesFollowTheCategoryAndTagsArePooledPerSlot)
{
    rotor->ShowCategory("puzzle");
    ASSERT_EQ(rotor->GetShownTiles().size(), 2u);
    Frame();
    // Two shown tiles over nine slots: game1 is in several slots, each with its own tag widget.
    std::set<nbx::TagWidget*> tags;
    int slotsWithGame1 = 0;
    for (RotorWidget::TileWidget* slot : rotor->GetSlots())
        if (slot->GetTile() == rotor->GetTiles()[0])
        {
            ++slotsWithGame1;
            ASSERT_EQ(slot->GetTags().size(), 1u);
            tags.insert(slot->GetTags()[0]);
        }
    EXPECT_GE(slotsWithGame1, 4);
    EXPECT_EQ(int(tags.size()), slotsWithGame1);
    // A frame that keeps the tiles in their slots builds nothing new: the same widgets return.
    Frame();
    std::set<nbx::TagWidget*> again;
    for (RotorWidget::TileWidget* slot : rotor->GetSlots())
        for (nbx::TagWidget* tag : slot->GetTags())
            again.insert(tag);
    EXPECT_EQ(again, tags);
    // A category nobody has hides the row.
    rotor->ShowCategory("none");
    Frame();
    EXPECT_FALSE(rotor->GetContainer()->IsVisible());
    EXPECT_EQ(rotor->GetCentreTile(), nullptr);
}

TEST_F(RotorTest, TagDescriptorsReadTheirParameters)
{
    RotorWidget::Tile* game1 = rotor->GetTiles()[0];
    const auto& descriptors = game1->GetTagDescriptors();
    ASSERT_EQ(descriptors.count("new"), 1u);
    const auto& params = descriptors.at("new").params;
    EXPECT_EQ(params.at("tagparam.label"), "NEW");
    EXPECT_EQ(params.at("tagparam.n"), "5");

    nbtest::LogCapture capture;
    std::string seen;
    const RotorWidget::TagCreator creator = [&seen](const nb::string&, nbx::Widget*) -> nbx::Widget*
    {
        seen = nbx::GetRunTimeVariable("tagparam.half") + "|" + nbx::GetRunTimeVariable("tagparam.big");
        return nullptr;
    };
    picojson::value description;
    ASSERT_TRUE(
        picojson::parse(description, R"({"id":"new","params":{"half":0.5,"big":1234567,"flag":true}})")
            .empty());
    EXPECT_TRUE(game1->AddTagDescriptor(description, creator));
    EXPECT_EQ(WidgetMessages(capture),
              std::vector<std::string>{"Rotor Tile: Unsupported param 'tagparam.flag' in 'new'"});
    EXPECT_EQ(game1->CreateTag("new", nullptr), nullptr);
    EXPECT_EQ(seen, "0.5|1.23457e+06");
    EXPECT_EQ(nbx::GetRunTimeVariable("tagparam.half"), ""); // removed after the build

    const struct
    {
        const char* json;
        bool stored;
        const char* message;
    } refused[] = {
        {R"({"params":{}})", false, "Dashboard: could not create tag - wrong def"},
        {R"({"id":""})", false, "Dashboard: could not create tag - wrong def"},
        {R"({"id":7})", false, "Dashboard: could not create tag - wrong def"},
        {R"({"id":"nodescription"})", false, nullptr}, // no text.tag.nodescription
    };
    for (const auto& r : refused)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&r - refused) << ": " << r.json);
        capture.Clear();
        picojson::value v;
        ASSERT_TRUE(picojson::parse(v, r.json).empty());
        EXPECT_EQ(game1->AddTagDescriptor(v, creator), r.stored) << r.json;
        const std::vector<std::string> expected =
            r.message != nullptr ? std::vector<std::string>{r.message} : std::vector<std::string>{};
        EXPECT_EQ(WidgetMessages(capture), expected) << r.json;
    }
    EXPECT_FALSE(game1->AddTagDescriptor(description, RotorWidget::TagCreator()));
}
} // namespace
