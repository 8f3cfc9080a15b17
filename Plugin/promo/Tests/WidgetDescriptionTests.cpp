// Tag widgets built from JSON descriptions by the dashboard's factory.
#include <gtest/gtest.h>

#include <string>

#include "Plugin/promo/Tests/DashboardTestsSupport.h"
#include "Plugin/promo/UI/Dashboard.h"
#include "Plugin/promo/UI/Widgets/BasicWidgets.h"

namespace
{
// Gives each test a hosted, fully built dashboard and a 200 by 50 parent widget, the size on which
// the expected placements rest. The package it writes holds a single text resource, "text.badge"
// with the text "Hot".
class WidgetDescriptionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        nbtest::WriteDashboardPackage(host, {}, {nbtest::TextResourceJson("text.badge", 1, "Hot")});
        // The address is replaced before the client exists, so the client never starts with the
        // one from the environment; TearDown reads that one back for later tests.
        nbx::PromoClient::SetServiceAddress("http://127.0.0.1:9/");
        client = nbx::Client::Create("game", "en");
        ASSERT_NE(client, nullptr);
        dashboard = nbx::DashboardUI::Create(&display, false);
        ASSERT_TRUE(dashboard);
        ASSERT_NE(client->HostUI(dashboard), nullptr);
        dashboard->WaitForBuild();
        parent = std::make_unique<nbx::Widget>(dashboard.get());
        parent->SetRect(0, 0, 200, 50);
    }
    void TearDown() override
    {
        // The parent was built on a raw pointer to the dashboard, so it goes first, along with the
        // widgets a test attached to it. The dashboard handle follows, and the client that hosts
        // it comes last.
        parent.reset();
        dashboard.reset();
        nbx::Client::Destroy();
        nbx::PromoClient::ReadServiceAddressFromEnvironment();
    }

    nbtest::PromoTestHost host;
    // Declared after host, so it is destroyed first and never refers to a dead host.
    nbtest::ScopedHost registered{&host};
    nbtest::RecordingDisplay display;
    nbx::Client* client = nullptr;
    std::shared_ptr<nbx::DashboardUI> dashboard;
    std::unique_ptr<nbx::Widget> parent;
};

TEST_F(WidgetDescriptionTest, PlacementFromPositionPivotAndSize)
{
    // A coordinate is position times parent size minus pivot times own size. In the second row x
    // is 1 * 200 - 1 * 40 = 160 and y is 0.5 * 50 - 0.5 * 20 = 15. Without a parent, position 0.5
    // is expected to give 50, so there the fraction is taken of 100. The default size is 100 by
    // 100.
    const struct
    {
        const char* json;
        bool withParent;
        nbx::RectF rect;
    } cases[] = {
        {R"({"type":"widget","position":{"x":0,"y":0},"pivot":{"x":0,"y":0}})", true, {0, 0, 100, 100}},
        {R"({"type":"widget","size":{"x":40,"y":20},"position":{"x":1,"y":0.5},"pivot":{"x":1,"y":0.5}})",
         true,
         {160, 15, 40, 20}},
        {R"({"type":"widget","position":{"x":0.5,"y":0.5},"pivot":{"x":0,"y":0}})",
         false,
         {50, 50, 100, 100}},
        // Missing coordinates count as 0; a size member of another kind keeps its default.
        {R"({"type":"widget","size":{"x":"wide","y":10},"position":{"y":1},"pivot":{}})",
         true,
         {0, 50, 100, 10}},
        {R"({"type":"image","content":"image.ui.button.close","size":{"x":10,"y":10}})",
         true,
         {0, 0, 10, 10}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases) << ": " << c.json);
        nbx::Widget* widget = dashboard->CreateTagWidget(c.json, c.withParent ? parent.get() : nullptr);
        ASSERT_NE(widget, nullptr) << c.json;
        const nbx::RectF& r = widget->GetRect();
        EXPECT_FLOAT_EQ(r.x, c.rect.x) << c.json;
        EXPECT_FLOAT_EQ(r.y, c.rect.y) << c.json;
        EXPECT_FLOAT_EQ(r.width, c.rect.width) << c.json;
        EXPECT_FLOAT_EQ(r.height, c.rect.height) << c.json;
        EXPECT_EQ(widget->GetParent(), c.withParent ? parent.get() : nullptr);
        // A widget created without a parent belongs to the caller; the others stay attached to the
        // fixture's parent.
        if (!c.withParent)
            delete widget;
    }
    // Scale members default to 1, unlike the coordinates, which default to 0: giving only x leaves
    // y at 1.
    nbx::Widget* turned =
        dashboard->CreateTagWidget(R"({"type":"widget","rotation":90,"scale":{"x":2}})", parent.get());
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(turned->GetRotation(), 90.0f);
    EXPECT_EQ(turned->GetScale().x, 2.0f);
    EXPECT_EQ(turned->GetScale().y, 1.0f);
}

TEST_F(WidgetDescriptionTest, LabelFontSettings)
{
    nbtest::LogCapture capture;
    // Colours hold red in the lowest byte and alpha in the highest, with alpha 255 by default: r
    // 255 gives 0xFF0000FF. A red of 256 ends up as 0, while a of 128 gives 0x80000000. In align
    // the low digit is horizontal (1 left, 2 center, 4 right) and the high digit vertical (1
    // middle, 2 bottom), so left with bottom is 0x21. An unknown word resets its own axis only: a
    // bad valign beside "right" gives 0x14.
    const struct
    {
        const char* font;
        uint32_t color;
        int32_t align;
        float size;
        const char* message;
    } cases[] = {
        {"", 0xFF000000, 0x12, 12, nullptr},
        {R"(,"font":{"color":{"r":255}})", 0xFF0000FF, 0x12, 12, nullptr},
        {R"(,"font":{"color":{"r":256,"a":128}})", 0x80000000, 0x12, 12, nullptr},
        {R"(,"font":{"size":30,"halign":"left","valign":"bottom"})", 0xFF000000, 0x21, 30, nullptr},
        {R"(,"font":{"halign":"justify"})", 0xFF000000, 0x12, 12,
         "DashboardUI. Unknown align value justify encountered while creating  tag. Reseting to center"},
        {R"(,"font":{"valign":"baseline","halign":"right"})", 0xFF000000, 0x14, 12,
         "DashboardUI. Unknown align value baseline encountered while creating  tag. Reseting to middle"},
    };
    for (const auto& c : cases)
    {
        capture.Clear();
        // Each non-empty font text starts with its own comma, so the joined object is valid JSON
        // with or without it.
        const std::string json = std::string(R"({"type":"label","content":"text.badge")") + c.font + "}";
        auto* label = dynamic_cast<nbx::LabelWidget*>(dashboard->CreateTagWidget(json, parent.get()));
        ASSERT_NE(label, nullptr) << json;
        EXPECT_EQ(label->GetTextStyle().color.value, c.color) << json;
        EXPECT_EQ(label->GetTextStyle().align, c.align) << json;
        EXPECT_EQ(label->GetTextStyle().size, c.size) << json;
        EXPECT_EQ(label->GetText(), "Hot") << json;
        // Only the factory's own messages: the client's update thread may log its failed
        // connection to the unreachable service address at any moment.
        std::vector<std::string> messages;
        for (const std::string& message : capture.Messages())
            if (message.rfind("DashboardUI.", 0) == 0)
                messages.push_back(message);
        if (c.message == nullptr)
            EXPECT_TRUE(messages.empty()) << json;
        else
            EXPECT_EQ(messages, std::vector<std::string>{c.message}) << json;
    }
    // An unknown text id still yields a label, just one without text.
    auto* unnamed = dynamic_cast<nbx::LabelWidget*>(
        dashboard->CreateTagWidget(R"({"type":"label","content":"text.none"})", parent.get()));
    ASSERT_NE(unnamed, nullptr);
    EXPECT_TRUE(unnamed->GetText().empty());
}

TEST_F(WidgetDescriptionTest, BadDescriptionsYieldNullAndLeaveNothingAttached)
{
    nbtest::LogCapture capture;
    // Building stops at the first bad child and the failure passes up to the root: of "circle" and
    // "square" only "circle" is reported. A description without a type, an array and the bare
    // number 7 are reported with an empty type name, which leaves two spaces in the message. Text
    // that is not JSON fails without this message.
    const struct
    {
        const char* json;
        const char* message;
    } cases[] = {
        {"not json", nullptr},
        {"[1,2]", "Unknown widget type  encountered while parsing tag descriptor"},
        {R"({"size":{"x":1,"y":1}})", "Unknown widget type  encountered while parsing tag descriptor"},
        {R"({"type":"circle"})", "Unknown widget type circle encountered while parsing tag descriptor"},
        {R"({"type":"tag","children":[{"type":"widget","children":[{"type":"circle"},{"type":"square"}]}]})",
         "Unknown widget type circle encountered while parsing tag descriptor"},
        {R"({"type":"widget","children":[{"type":"image","content":"image.none"},7]})",
         "Unknown widget type  encountered while parsing tag descriptor"},
    };
    for (const auto& c : cases)
    {
        capture.Clear();
        EXPECT_EQ(dashboard->CreateTagWidget(c.json, parent.get()), nullptr) << c.json;
        // In the last row an image precedes the bad child, so this also checks that a partly built
        // tree does not remain on the parent.
        EXPECT_TRUE(parent->GetChildren().empty()) << c.json;
        std::vector<std::string> errors;
        for (const std::string& m : capture.Messages())
            if (m.find("Unknown widget type") != std::string::npos)
                errors.push_back(m);
        if (c.message == nullptr)
            EXPECT_TRUE(errors.empty()) << c.json;
        else
            EXPECT_EQ(errors, std::vector<std::string>{c.message}) << c.json;
    }
    // An empty children list is valid and must not be mistaken for a failed child.
    nbx::Widget* empty = dashboard->CreateTagWidget(R"({"type":"widget","children":[]})", parent.get());
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->GetChildren().empty());
}

TEST_F(WidgetDescriptionTest, ATagFollowsItsParentsSize)
{
    nbx::Widget* tag = dashboard->CreateTagWidget(
        R"({"type":"tag","size":{"x":20,"y":10},"position":{"x":1,"y":0},"pivot":{"x":1,"y":0}})",
        parent.get());
    ASSERT_NE(tag, nullptr);
    parent->SetSize(300, 80);
    // The local point (20, 0) is the tag's top right corner. With the parent 300 wide, the tag's
    // left edge moves to 300 - 20 = 280, which puts the corner at 300; a placement kept from the
    // old width would give 200.
    const nbx::PointF corner = tag->LocalToGlobal(nbx::PointF{20, 0});
    EXPECT_NEAR(corner.x, 300.0f, 0.01f);
    EXPECT_NEAR(corner.y, 0.0f, 0.01f);
}
} // namespace
