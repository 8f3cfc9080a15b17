// Screen fitting of root canvases, the screen-point test of RectTransformUtility, pixel
// adjustment on world-space canvases and the packed sorting value of canvas batches.

#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRegistry.h"
#include "Runtime/UI/CanvasScreenFitting.h"
#include "Runtime/UI/Tests/UITestSupport.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace
{
// Screen fitting is tested against a screen of fixed size, so the expected values follow from
// arithmetic and not from the machine's display. The fixture installs that screen first, then
// builds a game object with a RectTransform and a canvas; the fitting tests call the canvas and
// read the result back from the RectTransform. Teardown runs the other way: the canvas leaves the
// shared registry, the object is destroyed and the screen is released last. The packing test works
// on plain integers and needs no fixture.
class FixedSizeScreen : public ScreenManager
{
public:
    FixedSizeScreen(int width, int height) : m_Width(width), m_Height(height) {}
    int GetWidth() override { return m_Width; }
    int GetHeight() override { return m_Height; }

private:
    int m_Width;
    int m_Height;
};

// A root canvas on a game object whose transform is a RectTransform, on a 1920 x 1080 screen.
class CanvasFittingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetScreenManager(new FixedSizeScreen(1920, 1080));
        go = gotest::NewGameObject("canvas");
        rect = gotest::NewTransformOf<RectTransform>(go);
        canvas = uitest::Produce<Canvas>();
        go->AddComponentInternal(canvas);
    }
    void TearDown() override
    {
        // The registry outlives the test and lists raw canvas pointers, so the canvas is unlisted
        // before it is destroyed.
        GetCanvasRegistry().RemoveRootCanvas(canvas);
        gotest::DestroyWithComponents(go);
        ReleaseScreenManager();
    }

    // Made with the fixture object, before SetUp, and gone only after TearDown, so the scope
    // covers both making and destroying the transform.
    std::unique_ptr<gotest::TransformFactoryScope> transforms =
        std::make_unique<gotest::TransformFactoryScope>();
    Zelva::GameObject* go = nullptr;
    RectTransform* rect = nullptr;
    Canvas* canvas = nullptr;
};

TEST_F(CanvasFittingTest, OverlayCanvasCoversTheScreenAtItsScaleFactor)
{
    // A quarter turn about y, so that the identity rotation read below must come from the fit.
    rect->SetRotationWithoutNotification(Quaternionf(0.0f, 0.7071068f, 0.0f, 0.7071068f));
    canvas->SetOwnRenderModeInternal(kCanvasScreenSpaceOverlay);
    canvas->SetScaleFactor(2.0f);
    EXPECT_EQ(canvas->GetScaleFactor(), 2.0f);
    // 1920 / 2 = 960 and 1080 / 2 = 540: the local scale multiplies the size back, so the canvas
    // still covers the whole screen.
    EXPECT_EQ(rect->GetSizeDelta().x, 960.0f);
    EXPECT_EQ(rect->GetSizeDelta().y, 540.0f);
    EXPECT_EQ(rect->GetLocalScale().x, 2.0f);
    EXPECT_EQ(rect->GetLocalScale().y, 2.0f);
    EXPECT_EQ(rect->GetLocalScale().z, 2.0f);
    EXPECT_EQ(rect->GetAnchoredPosition().x, 960.0f);
    EXPECT_EQ(rect->GetAnchoredPosition().y, 540.0f);
    EXPECT_EQ(rect->GetPivot().x, 0.5f);
    EXPECT_EQ(rect->GetAnchorMax().x, 0.0f);
    const Quaternionf rotation = rect->GetRotation();
    EXPECT_EQ(rotation.y, 0.0f);
    EXPECT_EQ(rotation.w, 1.0f);
    EXPECT_TRUE(rect->GetChangedFlag());

    // Nothing changed since: fitting again tells nobody.
    rect->SetChangedFlag(false);
    canvas->FitToScreen(false);
    EXPECT_FALSE(rect->GetChangedFlag());
}

TEST_F(CanvasFittingTest, ScaleFactorIgnoresEqualAndNaNAndHoldsAMinimum)
{
    canvas->SetOwnRenderModeInternal(kCanvasScreenSpaceOverlay);
    // NaN compares unequal to 1, so an equality check alone would let it through.
    canvas->SetScaleFactor(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(canvas->GetScaleFactor(), 1.0f);
    // The size is the screen divided by this factor, so zero is raised to a small minimum instead
    // of giving an infinite size.
    canvas->SetScaleFactor(0.0f);
    EXPECT_FLOAT_EQ(canvas->GetScaleFactor(), 0.0001f);
    canvas->SetReferencePixelsPerUnit(-5.0f);
    EXPECT_FLOAT_EQ(canvas->GetReferencePixelsPerUnit(), 0.0001f);
}

TEST_F(CanvasFittingTest, WorldSpaceCanvasIsNotFittedAndPointsStayUnsnapped)
{
    rect->SetLocalScale(Vector3f(3.0f, 3.0f, 3.0f));
    canvas->FitToScreen(false);
    EXPECT_EQ(rect->GetLocalScale().x, 3.0f);
    const Vector2f p(10.3f, 4.7f);
    const Vector2f adjusted = PixelAdjustPoint(p, rect, canvas);
    EXPECT_EQ(adjusted.x, p.x);
    EXPECT_EQ(adjusted.y, p.y);
    EXPECT_EQ(PixelAdjustPoint(p, nullptr, canvas).x, p.x);
    const Rectf none = PixelAdjustRect(nullptr, canvas);
    EXPECT_EQ(none.width, 0.0f);
}

TEST_F(CanvasFittingTest, ScreenPointTestWithoutCameraCountsTheBoundary)
{
    rect->SetSizeDelta(Vector2f(100.0f, 50.0f));
    // The points are built from the rect itself, since its origin depends on the pivot: with a
    // centred pivot x starts at -50, not at 0.
    const Rectf r = rect->GetRect();
    struct Case
    {
        const char* name;
        Vector2f point;
        bool inside;
    };
    const Case cases[] = {
        {"centre", Vector2f(r.x + 50.0f, r.y + 25.0f), true},
        {"on the left edge", Vector2f(r.x, r.y + 10.0f), true},
        {"on the top edge", Vector2f(r.x + 30.0f, r.y + r.height), true},
        {"on a corner", Vector2f(r.x + r.width, r.y), true},
        {"just outside", Vector2f(r.x - 0.01f, r.y + 10.0f), false},
        {"far away", Vector2f(1000.0f, 1000.0f), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RectangleContainsScreenPoint(c.point, *rect, nullptr), c.inside);
    }
}

TEST(CanvasSortingValueTest, LayerAndOrderArePackedOffsetBy32768)
{
    struct Case
    {
        const char* name;
        int layer;
        int order;
        uint32_t high;
        uint32_t low;
    };
    // Adding 32768 makes both signed values unsigned, so packed values compare by layer first and
    // order second: -1 and 5 give 0x7FFF8005, below 0x80008000 for 0 and 0.
    const Case cases[] = {
        {"layer -1, order 5", -1, 5, 32767, 32773},
        {"layer 0, order 0", 0, 0, 32768, 32768},
        {"extremes", -32768, 32767, 0, 65535},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const uint32_t packed = PackCanvasSortingValue(c.layer, c.order);
        EXPECT_EQ(packed >> 16, c.high);
        EXPECT_EQ(packed & 0xFFFFu, c.low);
    }
}
} // namespace
