/*
 * Checks the geometry, hit testing, child search, transforms and drawing of nbx::Widget on small
 * trees built by hand without a UI. Expected numbers combine a widget's position, its insets and
 * those of its ancestors, because local coordinates start at the content origin and not at the
 * outer corner. Children are allocated with new and attached with SetParent, while the tests
 * themselves release just the root.
 */
#include "Plugin/promo/UI/Widgets/Widget.h"

#include <gtest/gtest.h>

#include "Plugin/promo/Tests/Support/RecordingDisplay.h"
#include "Plugin/promo/UI/GfxContext.h"

namespace
{
// A widget that FindWidgetAt accepts when asked for interactive widgets only; a plain nbx::Widget
// is passed over in that mode.
class Interactive : public nbx::Widget
{
public:
    explicit Interactive(nbx::UI* ui = nullptr) : nbx::Widget(ui) { SetFlag(kInteractive, true); }
};

TEST(Widget, ContentRectNeverGoesNegative)
{
    struct Case
    {
        float width, height, left, top, right, bottom;
        float contentWidth, contentHeight;
    };
    // Content size is the outer size minus the insets on both sides: 100 - 10 - 20 = 70 and 50 - 5
    // - 15 = 30. In the second row 10 - 8 - 8 would be -6 and is held at 0, yet the content origin
    // still follows the left and top insets.
    const Case cases[] = {
        {100, 50, 10, 5, 20, 15, 70, 30},
        {10, 10, 8, 8, 8, 8, 0, 0},
        {0, 0, 1, 1, 1, 1, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        nbx::Widget w(nullptr);
        w.SetSize(c.width, c.height);
        w.SetInsets(c.left, c.top, c.right, c.bottom);
        EXPECT_EQ(w.GetContentWidth(), c.contentWidth);
        EXPECT_EQ(w.GetContentHeight(), c.contentHeight);
        EXPECT_EQ(w.GetContentRect().x, c.left);
        EXPECT_EQ(w.GetContentRect().y, c.top);
    }
}

TEST(Widget, HitTestIsHalfOpen)
{
    nbx::Widget w(nullptr);
    w.SetRect(0, 0, 100, 50);
    w.SetInsets(10, 5, 0, 0);
    struct Case
    {
        float x, y;
        bool hit;
    };
    // Local space starts at the content origin: the outer rectangle is (-10, -5) to (90, 45).
    const Case cases[] = {{-10, -5, true}, {89.9f, 44.9f, true}, {90, 0, false},
                          {0, 45, false},  {-10.1f, 0, false},   {0, -5.1f, false}};
    for (const Case& c : cases)
        EXPECT_EQ(w.HitTest(nbx::PointF{c.x, c.y}), c.hit) << c.x << "," << c.y;
}

TEST(Widget, FindWidgetAtPrefersTheLastVisibleInteractiveChild)
{
    nbx::Widget* root = new nbx::Widget(nullptr);
    root->SetRect(0, 0, 500, 500);
    Interactive* first = new Interactive();
    first->SetRect(10, 10, 100, 100);
    first->SetParent(root);
    Interactive* second = new Interactive();
    second->SetRect(50, 50, 100, 100);
    second->SetParent(root);
    nbx::Widget* plain = new nbx::Widget(nullptr);
    plain->SetRect(300, 300, 100, 100);
    plain->SetParent(root);
    Interactive* inner = new Interactive();
    inner->SetRect(10, 10, 20, 20);
    inner->SetParent(plain);

    // The point (60, 60) lies in both first, which spans 10 to 110, and second, which spans 50 to
    // 150; the child attached later wins.
    EXPECT_EQ(root->FindWidgetAt({60, 60}, true), second);
    EXPECT_EQ(root->FindWidgetAt({20, 20}, true), first);
    EXPECT_EQ(root->FindWidgetAt({350, 350}, true), nullptr); // not interactive
    EXPECT_EQ(root->FindWidgetAt({350, 350}, false), plain);
    EXPECT_EQ(root->FindWidgetAt({315, 315}, true), inner);   // found through a plain parent
    EXPECT_EQ(root->FindWidgetAt({150, 150}, true), nullptr); // the right edge of second
    second->Hide();
    EXPECT_EQ(root->FindWidgetAt({60, 60}, true), first);
    plain->Hide();
    EXPECT_EQ(root->FindWidgetAt({315, 315}, true), nullptr);
    first->Destroy();
    EXPECT_FALSE(root->HasChild(first));
    // Hiding does not detach: second and plain still count, and only the destroyed first is gone.
    EXPECT_EQ(root->GetChildren().size(), 2u);
    delete root;
}

TEST(Widget, TransformsFollowRotationScaleAndParents)
{
    nbx::Widget parent(nullptr);
    parent.SetRect(100, 50, 200, 200);
    nbx::Widget* child = new nbx::Widget(nullptr);
    child->SetRect(10, 20, 40, 20);
    child->SetInsets(2, 3, 0, 0);
    child->SetParent(&parent);
    // Positions and insets add up along the chain: 100 + 10 + 2 = 112 and 50 + 20 + 3 = 73.
    nbx::PointF p = child->LocalToGlobal({0, 0});
    EXPECT_FLOAT_EQ(p.x, 112.0f);
    EXPECT_FLOAT_EQ(p.y, 73.0f);
    nbx::PointF back = child->GlobalToLocal(p);
    EXPECT_NEAR(back.x, 0.0f, 1e-4f);
    EXPECT_NEAR(back.y, 0.0f, 1e-4f);
    // A half turn about the centre maps the top-left corner onto the bottom-right one.
    child->SetRotation(180);
    // The centre lies half the full size from the content origin, at (112 + 20, 73 + 10) = (132,
    // 83), so the half turn carries (112, 73) to (152, 93).
    p = child->LocalToGlobal({0, 0});
    EXPECT_NEAR(p.x, 100 + 10 + 2 + 40, 1e-3f);
    EXPECT_NEAR(p.y, 50 + 20 + 3 + 20, 1e-3f);
    // Moving the parent invalidates the child.
    child->SetRotation(0);
    child->SetScale(2, 2);
    parent.SetPosition(0, 0);
    // The earlier calls already computed the child's transform, so a stale one would show here.
    // Scaling starts from the content origin, not from the centre: x is 10 + 2 + 1 * 2 = 14.
    p = child->LocalToGlobal({1, 1});
    EXPECT_FLOAT_EQ(p.x, 12.0f + 2.0f);
    EXPECT_FLOAT_EQ(p.y, 23.0f + 2.0f);
    // A zero scale has no inverse: the zero matrix.
    child->SetScale(0, 0);
    back = child->GlobalToLocal({5, 5});
    EXPECT_EQ(back.x, 0.0f);
    EXPECT_EQ(back.y, 0.0f);
}

TEST(Widget, DrawingPushesTheLocalMatrixAndSkipsHiddenTrees)
{
    nbtest::RecordingDisplay display;
    std::shared_ptr<nbx::GfxContext> context = nbx::GfxContext::Create(&display);
    ASSERT_TRUE(context);
    // Issues one fill per Draw, so the number of recorded rectangles equals the number of widgets
    // drawn.
    struct Filler : nbx::Widget
    {
        Filler() : nbx::Widget(nullptr) {}
        bool Draw(nbx::GfxContext& g) override
        {
            g.FillRect(nbx::RectF{0, 0, 1, 1}, nbx::Color::White);
            return true;
        }
    };
    nbx::Widget root(nullptr);
    root.SetRect(0, 0, 100, 100);
    Filler* shown = new Filler();
    shown->SetRect(30, 40, 10, 10);
    shown->SetParent(&root);
    Filler* hidden = new Filler();
    hidden->SetParent(&root);
    hidden->Hide();
    root.UpdateTree();
    // Drops what was recorded during setup, so the count covers DrawTree alone.
    display.calls.clear();
    root.DrawTree(*context);
    ASSERT_EQ(display.Count(nbtest::RecordedCall::kDrawTexturedRect), 1u);
    const nbtest::RecordedCall& draw = display.calls.back();
    // Elements 12 and 13 hold the translation, here the position of shown inside a root at (0, 0).
    EXPECT_EQ(draw.matrix[12], 30.0f);
    EXPECT_EQ(draw.matrix[13], 40.0f);
    // Every state pushed while walking the tree has been popped again.
    EXPECT_EQ(context->GetStateDepth(), 0u);
}
} // namespace
