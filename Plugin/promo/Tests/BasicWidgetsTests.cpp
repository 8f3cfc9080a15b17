/*
 * Drives buttons, labels, tags, spinners and images in a live widget tree and checks the draw
 * calls that reach a recording display instead of pixels. The fixture sets up the UI, a drawing
 * context and a root covering the screen; tests hang widgets below that root and feed pointer
 * events through the UI. DrawFrame then updates and draws the tree, and CallsOf filters the
 * recorded calls by kind. Calls are recorded in drawing order, so their positions in the list show
 * what lies on top.
 */
#include "Plugin/promo/UI/Widgets/BasicWidgets.h"

#include <gtest/gtest.h>

#include "Plugin/promo/Tests/DrawingTestsSupport.h"
#include "Plugin/promo/UI/GfxObject.h"
#include "Plugin/promo/UI/UI.h"

namespace
{
using nbtest::RecordedCall;

// A UI over a recording display (screen and design both 1366 x 768) with a drawing context.
class BasicWidgetsTest : public ::testing::Test
{
protected:
    // The UI and the context share one display, and the layout is brought up to date before the
    // root is added. A failed ASSERT here keeps the test body from running, so tests use context
    // and root unchecked.
    void SetUp() override
    {
        ASSERT_TRUE(ui.Initialize(&display));
        ui.SetDesignSize(1366, 768);
        ui.UpdateLayout();
        context = nbx::GfxContext::Create(&display);
        ASSERT_TRUE(context);
        root = new nbx::Widget(&ui);
        root->SetRect(0, 0, 1366, 768);
        ui.SetRoot(root, true);
    }

    // Updates and draws the tree in one frame; the calls it made.
    std::vector<RecordedCall> DrawFrame()
    {
        // Dropping the earlier calls first limits the result to this frame. The list is returned
        // by value, so a later frame does not alter one a test still holds.
        display.calls.clear();
        context->BeginFrame();
        root->UpdateTree();
        root->DrawTree(*context);
        context->EndFrame();
        return display.calls;
    }

    // Declared first and so destroyed last: the UI and the context were both given its address.
    nbtest::RecordingDisplay display;
    nbx::UI ui;
    std::shared_ptr<nbx::GfxContext> context;
    nbx::Widget* root = nullptr;
};

TEST_F(BasicWidgetsTest, AReleaseOutsideAPressedButtonIsNoClick)
{
    auto* button = new nbx::ButtonWidget(&ui);
    button->SetRect(100, 100, 50, 50);
    button->SetParent(root);
    int clicks = 0;
    button->SetClickHandler([&clicks](nbx::ButtonWidget*) { ++clicks; });
    struct Step
    {
        // Action 0 is a press and 1 a release. The expected clicks are the running total, not the
        // clicks of that step.
        int x, y, button, action;
        bool pressed;
        int clicks;
    };
    // The button covers 100 to 150 on both axes, so 149 is still inside. The release outside must
    // clear the pressed state, or the button would stay down after the pointer has gone.
    const Step steps[] = {
        {120, 120, 0, 0, true, 0},  // press inside
        {400, 400, 0, 1, false, 0}, // release outside: cleared, no click
        {120, 120, 1, 0, false, 0}, // another button does nothing
        {120, 120, 0, 0, true, 0},  // press inside
        {149, 149, 0, 1, false, 1}, // release inside: a click
    };
    for (const Step& s : steps)
    {
        ui.OnPointer(s.x, s.y, s.button, s.action, 0);
        EXPECT_EQ(button->IsPressed(), s.pressed) << s.x << "," << s.action;
        EXPECT_EQ(clicks, s.clicks) << s.x << "," << s.action;
    }
    // Called directly, with a point in the button's own coordinates: a press with button 2 is
    // reported as not handled.
    EXPECT_FALSE(button->OnPointer(nbx::PointF{1, 1}, 2, 0, 0));
}

TEST_F(BasicWidgetsTest, AButtonWithoutNormalContentDrawsNothingButClicks)
{
    auto* button = new nbx::ButtonWidget(&ui);
    button->SetRect(0, 0, 50, 50);
    button->SetParent(root);
    auto* extra = new nbx::ColorWidget(&ui);
    extra->SetColor(nbx::Color::White);
    extra->SetRect(0, 0, 10, 10);
    extra->SetParent(button);
    int clicks = 0;
    button->SetClickHandler([&clicks](nbx::ButtonWidget*) { ++clicks; });
    // The child is there, but without normal content the button draws none of its children. Hit
    // testing does not depend on that, so the click below still counts.
    EXPECT_EQ(nbtest::CallsOf(DrawFrame(), RecordedCall::kDrawTexturedRect).size(), 0u);
    ui.OnPointer(10, 10, 0, 0, 0);
    ui.OnPointer(10, 10, 0, 1, 0);
    EXPECT_EQ(clicks, 1);

    // With normal content: the content, then the other children.
    auto* normal = new nbx::ColorWidget(&ui);
    normal->SetColor(nbx::Color(0xFF0000FFu));
    normal->SetRect(0, 0, 50, 50);
    button->SetNormalImage(normal);
    EXPECT_TRUE(button->HasChild(normal));
    ui.OnPointer(300, 300, 0, 0, 0); // the pointer leaves: not hovered
    ui.OnPointer(300, 300, 0, 1, 0);
    const std::vector<RecordedCall> draws = nbtest::CallsOf(DrawFrame(), RecordedCall::kDrawTexturedRect);
    // Checked fatally since the next lines index the list. The normal content comes first although
    // it was added after the other child.
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].color, 0xFF0000FFu);
    EXPECT_EQ(draws[1].color, 0xFFFFFFFFu);
    // Replacing the content destroys the old one.
    button->SetNormalImage(nullptr);
    // Only the extra child remains of the two.
    EXPECT_EQ(button->GetChildren().size(), 1u);
}

TEST_F(BasicWidgetsTest, AHoveredButtonShowsItsHoverContentOrOverlaysIt)
{
    auto* button = new nbx::ButtonWidget(&ui);
    button->SetRect(0, 0, 50, 50);
    button->SetParent(root);
    auto* normal = new nbx::ColorWidget(&ui);
    normal->SetColor(nbx::Color(0xFF0000FFu));
    normal->SetRect(0, 0, 50, 50);
    auto* hover = new nbx::ColorWidget(&ui);
    hover->SetColor(nbx::Color(0xFF00FF00u));
    hover->SetRect(0, 0, 50, 50);
    button->SetNormalImage(normal);
    button->SetHoverImage(hover);
    ui.OnPointerMove(10, 10);
    ASSERT_TRUE(button->IsHovered());
    std::vector<RecordedCall> draws = nbtest::CallsOf(DrawFrame(), RecordedCall::kDrawTexturedRect);
    // One call: by default the hover content takes the place of the normal content instead of
    // covering it.
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].color, 0xFF00FF00u);
    // Now both are drawn, normal content first, and the frame's last draw mode change is to mode 1
    // for the overlay.
    button->SetHoverOverlay(true);
    const std::vector<RecordedCall> calls = DrawFrame();
    draws = nbtest::CallsOf(calls, RecordedCall::kDrawTexturedRect);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].color, 0xFF0000FFu);
    EXPECT_EQ(draws[1].color, 0xFF00FF00u);
    const std::vector<RecordedCall> modes = nbtest::CallsOf(calls, RecordedCall::kSetDrawMode);
    // Calling back() on an empty vector would be undefined, so this check must be fatal.
    ASSERT_FALSE(modes.empty());
    EXPECT_EQ(modes.back().mode, 1);
}

TEST_F(BasicWidgetsTest, ALabelThatFitsIsDrawnAtTheStyleSizeShadowFirst)
{
    std::shared_ptr<nbx::GfxFont> font = context->GetDebugFont();
    auto* label = new nbx::LabelWidget(&ui);
    label->SetRect(0, 0, 400, 60);
    label->SetParent(root);
    label->SetFont(font);
    label->SetText("Fits");
    nbx::TextStyle style;
    style.size = 20;
    style.align = nbx::TextStyle::kCenter | nbx::TextStyle::kMiddle;
    style.color = nbx::Color(0xFFFFFFFFu);
    label->SetTextStyle(style);
    // No blur and an offset of (3, 3): shadow and text then have the same shapes and can be
    // compared vertex by vertex.
    label->SetShadow(0.0f, nbx::PointF{3, 3}, nbx::Color(0xFF000000u));
    const std::vector<RecordedCall> lists = nbtest::CallsOf(DrawFrame(), RecordedCall::kDrawTriangles);
    EXPECT_EQ(label->GetFittedSize(), 20.0f);
    // One list: the shadow's glyphs come first, in the shadow colour.
    ASSERT_EQ(lists.size(), 1u);
    // Two passes of four glyphs with six vertices each make 48 colours. Vertices 0 to 23 are the
    // shadow and 24 to 47 the text. Positions hold x and y per vertex, so the text starts at index
    // 24 * 2 = 48, to be compared with index 0.
    ASSERT_EQ(lists[0].colors.size(), 2u * 4u * 6u);
    EXPECT_EQ(lists[0].colors.front(), 0xFF000000u);
    EXPECT_EQ(lists[0].colors.back(), 0xFFFFFFFFu);
    // The shadow is offset by (3, 3) (without blur its glyph cells are the same).
    EXPECT_NEAR(lists[0].positions[24 * 2] + 3.0f, lists[0].positions[0], 0.01f);
    EXPECT_NEAR(lists[0].positions[24 * 2 + 1] + 3.0f, lists[0].positions[1], 0.01f);

    // Text too long for the label shrinks below the style size.
    label->SetText("This text is far too long for a label of this width");
    // Drawn only for its effect: the fitted size is worked out anew when the label is drawn.
    DrawFrame();
    EXPECT_LT(label->GetFittedSize(), 20.0f);
    EXPECT_GE(label->GetFittedSize(), 1.0f);
    // No font: nothing drawn, the children still are.
    label->SetFont(nullptr);
    auto* child = new nbx::ColorWidget(&ui);
    child->SetColor(nbx::Color::White);
    child->SetRect(0, 0, 5, 5);
    child->SetParent(label);
    const std::vector<RecordedCall> calls = DrawFrame();
    EXPECT_EQ(nbtest::CallsOf(calls, RecordedCall::kDrawTriangles).size(), 0u);
    EXPECT_EQ(nbtest::CallsOf(calls, RecordedCall::kDrawTexturedRect).size(), 1u);
}

TEST_F(BasicWidgetsTest, TagsStayAnchoredWhenTheParentResizes)
{
    auto* parent = new nbx::Widget(&ui);
    parent->SetRect(0, 0, 200, 100);
    parent->SetParent(root);
    auto* tag = new nbx::TagWidget(&ui);
    tag->SetRect(0, 0, 20, 10);
    tag->SetParent(parent);
    tag->SetPivot(nbx::PointF{0.5f, 0.5f});
    tag->SetAnchor(nbx::PointF{0.5f, 0.5f});
    // The tag's pivot is put on the parent's anchor point: x is 0.5 * 200 - 0.5 * 20 = 90 and y is
    // 0.5 * 100 - 0.5 * 10 = 45.
    nbx::PointF p = tag->LocalToGlobal(nbx::PointF{0, 0});
    EXPECT_FLOAT_EQ(p.x, 90.0f);
    EXPECT_FLOAT_EQ(p.y, 45.0f);
    // Only the parent is touched, and no frame is drawn before the next check. The tag follows by
    // itself: 200 - 10 = 190 and 150 - 5 = 145.
    parent->SetSize(400, 300);
    p = tag->LocalToGlobal(nbx::PointF{0, 0});
    EXPECT_FLOAT_EQ(p.x, 190.0f);
    EXPECT_FLOAT_EQ(p.y, 145.0f);
}

TEST_F(BasicWidgetsTest, SpinnersTurnBothWaysAndImagesStretch)
{
    const nbtest::Bytes png = nbtest::MakePng(10, 10, 4, nbtest::SolidPixels(10, 10, 4, {1, 2, 3, 255}));
    std::shared_ptr<nbx::GfxImage> image =
        nbx::GfxImage::CreateFromStream(context.get(), nbtest::StreamOf(png), nbx::CancellationToken());
    ASSERT_TRUE(image);
    auto* spinner = new nbx::ProgressWidget(&ui);
    spinner->SetRect(0, 0, 40, 40);
    spinner->SetImage(image);
    spinner->SetParent(root);
    DrawFrame(); // the UI's frame time is 0 outside a rendered frame
    EXPECT_EQ(spinner->GetAngleA(), 0.0f);
    // The spinner draws its one image twice per frame, which is why the picture added next is the
    // third call.
    EXPECT_EQ(nbtest::CallsOf(DrawFrame(), RecordedCall::kDrawTexturedRect).size(), 2u);

    auto* picture = new nbx::ImageWidget(&ui);
    picture->SetRect(100, 0, 20, 40);
    picture->SetImage(image);
    picture->SetParent(root);
    const std::vector<RecordedCall> draws = nbtest::CallsOf(DrawFrame(), RecordedCall::kDrawTexturedRect);
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[2].matrix[0], 2.0f); // 10 pixels over 20 units
    // Elements 0 and 5 scale x and y: 40 units over 10 pixels give 4, so the image is stretched
    // without keeping its proportions. Element 12 is the x position.
    EXPECT_EQ(draws[2].matrix[5], 4.0f);
    EXPECT_EQ(draws[2].matrix[12], 100.0f);
    // Lets go of the image while the context it was made with still exists. Members are destroyed
    // in reverse order, so the context would otherwise go before the UI.
    image.reset();
    spinner->SetImage(nullptr);
    picture->SetImage(nullptr);
}
} // namespace
