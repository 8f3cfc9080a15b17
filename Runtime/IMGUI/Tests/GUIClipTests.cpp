// The clip stack: pushes clipped by their parents, conversions, the balance checks at the end
// of a pass, refused matrices and the clip-texture matrix.

#include "Runtime/IMGUI/Tests/IMGUITestSupport.h"

#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"

#include <cmath>
#include <limits>
#include <memory>

namespace
{
using imguitest::GUIFixture;

// Drives a clip state through one GUI pass at a time and checks it by the event it rewrites, the
// points it converts and the lines it logs. A pass starts with BeginOnGUI, which puts a root clip
// on the stack; pushes and matrices then move the event's mouse position into local coordinates,
// and EndOnGUI hands the event back with the position it came with. Tests that start a pass
// through Begin share the fixture's event and clip state, so the order of calls within a test
// matters. The last test also installs a device and a screen manager, and puts the previous device
// back at its end.
class GUIClipTest : public GUIFixture
{
protected:
    GUIClipState& Clip() { return State().m_Clip; }
    void Begin(int type, float x, float y, float dx = 0.0f, float dy = 0.0f)
    {
        // The position and delta are stored in the event before BeginOnGUI runs, because the pass
        // takes its starting values from the event. The imbalance test relies on this when it
        // expects the same values back at the end.
        SetEvent(type, x, y);
        Event().delta[0] = dx;
        Event().delta[1] = dy;
        Clip().BeginOnGUI(Event());
    }
};

TEST_F(GUIClipTest, APushMovesTheMouseIntoTheGroupAndAPopBringsItBack)
{
    Begin(InputEvent::kMouseDown, 120.0f, 80.0f, 4.0f, 2.0f);
    EXPECT_EQ(Event().mousePosition[0], 120.0f);
    // The group's corner is subtracted from the mouse: 120 - 100 = 20 and 80 - 50 = 30. The delta
    // is a difference between two positions, so a plain move of the origin leaves it at 4.
    Clip().Push(Event(), Rectf(100.0f, 50.0f, 200.0f, 100.0f), 0.0f, 0.0f, Vector2f(), false);
    EXPECT_EQ(Event().mousePosition[0], 20.0f);
    EXPECT_EQ(Event().mousePosition[1], 30.0f);
    EXPECT_EQ(Event().delta[0], 4.0f);
    EXPECT_TRUE(Clip().IsMouseInside());
    EXPECT_EQ(Clip().GetTopmostRect().x, 100.0f);
    // Unclip adds the group's corner back (20 + 100 = 120) and Clip takes it off (80 - 50 = 30),
    // so the two undo each other while the same group is on top.
    EXPECT_EQ(Clip().Unclip(Vector2f(20.0f, 30.0f)).x, 120.0f);
    EXPECT_EQ(Clip().Clip(Vector2f(120.0f, 80.0f)).y, 30.0f);
    Clip().Pop(Event());
    EXPECT_EQ(Event().mousePosition[0], 120.0f);
    Clip().EndOnGUI(Event());
    EXPECT_EQ(CountLogged("GUIClip"), 0);
}

TEST_F(GUIClipTest, AGroupLeftOfItsParentHasNoWidthAndKeepsTheScriptsCoordinates)
{
    Begin(InputEvent::kMouseDown, 0.0f, 0.0f);
    Clip().Push(Event(), Rectf(100.0f, 100.0f, 200.0f, 200.0f), 0.0f, 0.0f, Vector2f(), false);
    // In absolute terms this child covers x from 100 - 300 = -200 to -150, wholly left of its
    // parent's edge at 100. The cut rectangle therefore collapses onto that edge with width 0
    // instead of going negative.
    Clip().Push(Event(), Rectf(-300.0f, 10.0f, 50.0f, 50.0f), 0.0f, 0.0f, Vector2f(), false);
    const Rectf top = Clip().GetTopmostRect();
    EXPECT_EQ(top.x, 100.0f);
    EXPECT_EQ(top.width, 0.0f);
    // The 300 pixels clipped away went into the scroll offset: a point converts as pushed.
    EXPECT_EQ(Clip().Unclip(Vector2f(5.0f, 0.0f)).x, 100.0f - 300.0f + 5.0f);
    // A rectangle without width contains no point, so controls in a fully hidden group cannot see
    // the mouse as inside.
    EXPECT_FALSE(Clip().IsMouseInside());
}

TEST_F(GUIClipTest, PoppingTheRootIsRefusedAndItStays)
{
    Begin(InputEvent::kMouseDown, 0.0f, 0.0f);
    Clip().Push(Event(), Rectf(0.0f, 0.0f, 10.0f, 10.0f), 0.0f, 0.0f, Vector2f(), false);
    // The first pop removes the group pushed above and is legal. The second finds the root alone
    // and is refused, hence one logged message for two pops.
    Clip().Pop(Event());
    Clip().Pop(Event());
    EXPECT_EQ(CountLogged("Invalid GUIClip stack popping"), 1);
    EXPECT_EQ(Clip().GetCount(), 1u);
    // The root's left edge lies at -10000, which tells it apart from the popped group, whose edge
    // was at 0.
    EXPECT_EQ(Clip().GetTopmostRect().x, -10000.0f);
}

TEST_F(GUIClipTest, TheEndReportsImbalanceUnlessTheEventWasIgnoredOrUsed)
{
    // With no message a case expects silence, even with a push left open: an event that has been
    // used may leave its pass early, so the missing pop is not reported.
    struct Case
    {
        const char* name;
        int pushes;
        int pops;
        int type;
        const char* message;
    } cases[] = {
        {"one push left", 1, 0, InputEvent::kMouseDown,
         "GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)"},
        {"root popped by an exception path", 0, 1, InputEvent::kMouseDown,
         "GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)"},
        {"push left in a used event", 1, 0, InputEvent::kUsed, nullptr},
        {"balanced", 1, 1, InputEvent::kMouseDown, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Messages are counted per case, so lines logged by the case before must go first.
        logcapture::Lines().clear();
        Begin(c.type, 50.0f, 60.0f, 1.0f, 1.0f);
        for (int i = 0; i < c.pushes; ++i)
            Clip().Push(Event(), Rectf(10.0f, 10.0f, 100.0f, 100.0f), 0.0f, 0.0f, Vector2f(), false);
        for (int i = 0; i < c.pops; ++i)
        {
            // Pop refuses to remove the root, so a stack with fewer clips than it started with
            // can't be made through it. EndThroughException does take the root away, which sets up
            // the "popping more" message.
            if (c.pushes == 0)
                Clip().EndThroughException();
            else
                Clip().Pop(Event());
        }
        Clip().EndOnGUI(Event());
        if (c.message != nullptr)
            EXPECT_EQ(CountLogged(c.message), 1);
        else
            EXPECT_EQ(CountLogged("GUI Error"), 0);
        // Skips just the case whose root is gone, with 0 pushes and 1 pop, since the end of that
        // pass has no root left to restore the event from. In the others the mouse must read 50,
        // 60 again, even where the group at 10, 10 was never popped.
        if (c.pushes > 0 || c.pops == 0)
        {
            EXPECT_EQ(Event().mousePosition[0], 50.0f);
            EXPECT_EQ(Event().mousePosition[1], 60.0f);
            EXPECT_EQ(Event().delta[0], 1.0f);
        }
    }
}

TEST_F(GUIClipTest, AMatrixWithoutInverseIsRefusedAndThePreviousOneStaysInUse)
{
    Begin(InputEvent::kMouseDown, 40.0f, 40.0f);
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2.0f, 2.0f, 1.0f));
    // The matrix maps local points to the screen, so the mouse goes through its inverse: 40 / 2 =
    // 20.
    Clip().SetMatrix(Event(), scale);
    EXPECT_EQ(Event().mousePosition[0], 20.0f);
    Matrix4x4f flat;
    // A Z scale of 0 makes the determinant 1 * 1 * 0 = 0. The mouse conversion needs the inverse,
    // so such a matrix can't be used even though X and Y look usable.
    flat.SetScale(Vector3f(1.0f, 1.0f, 0.0f));
    Clip().SetMatrix(Event(), flat);
    EXPECT_EQ(
        CountLogged("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did "
                    "you scale by 0 on Z-axis?"),
        1);
    // Both the stored matrix and the conversion must still be those of the first call: 20 * 2 =
    // 40. Checking both catches a refusal that keeps one and loses the other.
    EXPECT_EQ(Clip().GetMatrix().Get(0, 0), 2.0f);
    EXPECT_EQ(Clip().Unclip(Vector2f(20.0f, 0.0f)).x, 40.0f);
}

TEST_F(GUIClipTest, TheScrollWheelDeltaIsNeverConverted)
{
    // For a wheel event the delta is an amount of scrolling, not a distance between two points.
    // Neither the scale of 2 nor the push below may change the 3.
    Begin(InputEvent::kScrollWheel, 10.0f, 10.0f, 0.0f, 3.0f);
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2.0f, 2.0f, 1.0f));
    Clip().SetMatrix(Event(), scale);
    Clip().Push(Event(), Rectf(5.0f, 5.0f, 10.0f, 10.0f), 0.0f, 0.0f, Vector2f(), false);
    EXPECT_EQ(Event().delta[1], 3.0f);
}

TEST_F(GUIClipTest, AnEmptyStackAnswersZerosAndRefusesPushes)
{
    InputEvent event;
    // A state of its own, on which BeginOnGUI is not called, so it has no root. The push is logged
    // and dropped, and the queries answer zeros instead of reading an entry that isn't there: the
    // point 3, 4 comes back with x = 0.
    GUIClipState clip;
    clip.Push(event, Rectf(0, 0, 1, 1), 0, 0, Vector2f(), false);
    EXPECT_EQ(CountLogged("GUIClip pushing empty stack not allowed."), 1);
    EXPECT_EQ(clip.GetTopRect().width, 0.0f);
    EXPECT_EQ(clip.GetTopmostRect().width, 0.0f);
    EXPECT_EQ(clip.Unclip(Vector2f(3.0f, 4.0f)).x, 0.0f);
    EXPECT_EQ(clip.Clip(Rectf(3.0f, 4.0f, 5.0f, 6.0f)).width, 0.0f);
}

TEST_F(GUIClipTest, TheClipTextureMatrixMapsTheRectangleIntoTheInnerTexels)
{
    const Matrix4x4f m = CalculateGUIClipTextureMatrix(Rectf(10.0f, 20.0f, 100.0f, 50.0f));
    // Across the width of 100 the result runs from 0.0625 to 0.9375, so the scale is 0.875 / 100 =
    // 0.00875 and the offset 0.0625 - 10 * 0.00875 = -0.025. On Y the far edge is 20 + 50 = 70.
    EXPECT_FLOAT_EQ(m.Get(0, 0) * 10.0f + m.Get(0, 3), 0.0625f);
    EXPECT_FLOAT_EQ(m.Get(0, 0) * 110.0f + m.Get(0, 3), 0.9375f);
    EXPECT_FLOAT_EQ(m.Get(1, 1) * 70.0f + m.Get(1, 3), 0.9375f);
    // The third row has no Z factor and an offset of 1, so a point's own depth has no influence on
    // the third coordinate.
    EXPECT_EQ(m.Get(2, 2), 0.0f);
    EXPECT_EQ(m.Get(2, 3), 1.0f);
    const Matrix4x4f flat = CalculateGUIClipTextureMatrix(Rectf(0.0f, 0.0f, 0.0f, 5.0f));
    // A width of 0 is divided by as it stands, which gives infinity in floating point; callers may
    // meet it for an empty group.
    EXPECT_EQ(flat.Get(0, 0), std::numeric_limits<float>::infinity());
}

// The clip shaders read the matrix under its built-in name, which a pass takes from the device,
// never from the material; a repaint push loads the group's visible area, in the group's own
// coordinates, cut by its parent.
TEST_F(GUIClipTest, ARepaintPushLoadsTheVisibleAreaAsTheDevicesBuiltinClipMatrix)
{
    StartupCallbackRegistry::ExecuteInitializations();
    // The built-in names are set up before name.Init looks one up, so that the index found there
    // resolves as a built-in.
    InitializeBuiltinParamNames();
    std::unique_ptr<GfxDevice> device(CreateNullGfxDevice());
    // The device belongs to this function's unique_ptr, so the previous one is kept and set again
    // at the end; otherwise the global device would point at a destroyed object.
    GfxDevice* previous = SetGfxDevice(device.get());
    struct FixedScreen : ScreenManager
    {
        int GetWidth() override { return 640; }
        int GetHeight() override { return 480; }
    };
    SetScreenManager(new FixedScreen);
    ShaderLab::FastPropertyName name;
    name.Init("_GUIClipTextureMatrix");
    ShaderLab::PropertySheet material;
    // An identity matrix under the same name is a decoy: if the lookup preferred the material, the
    // source check in shaderReads would fail.
    material.SetMatrix(name.index, Matrix4x4f::identity);
    auto shaderReads = [&]
    {
        // Starts at a value that is no expected source, so a lookup that finds nothing fails the
        // check too.
        int source = -1;
        const Matrix4x4f m =
            ShaderLab::PropertySheet::ResolveMatrix(name.index, &material, nullptr, device->GetBuiltinParamValues(), &source);
        EXPECT_EQ(source, ShaderLab::kPropertySourceBuiltin);
        return m;
    };
    struct Case
    {
        const char* what;
        Rectf parent;  // pushed first, when it has a width
        Rectf group;   // in the parent's coordinates
        float farX, farY; // the group-local point that maps onto the last inner texel edge
    };
    // In the second case the group spans x from 80 to 130 but its parent ends at 100, so 20 of its
    // 50 units stay visible and farX is 20. Its height fits, from 10 to 50, so farY stays 40.
    const Case cases[] = {
        {"a group on the screen", Rectf(), Rectf(300.0f, 110.0f, 60.0f, 30.0f), 60.0f, 30.0f},
        {"a group cut by its parent's right edge", Rectf(0.0f, 0.0f, 100.0f, 100.0f),
         Rectf(80.0f, 10.0f, 50.0f, 40.0f), 20.0f, 40.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Begin(InputEvent::kRepaint, 0.0f, 0.0f);
        if (c.parent.width > 0.0f)
            Clip().Push(Event(), c.parent, 0.0f, 0.0f, Vector2f(), false);
        Clip().Push(Event(), c.group, 0.0f, 0.0f, Vector2f(), false);
        const Matrix4x4f m = shaderReads();
        // The visible area starts at the group's local 0, so the offset alone must give the near
        // edge. An area loaded in screen coordinates would fail here, since the groups start at
        // 300 and 80.
        EXPECT_FLOAT_EQ(m.Get(0, 3), 0.0625f);
        EXPECT_FLOAT_EQ(m.Get(1, 3), 0.0625f);
        EXPECT_FLOAT_EQ(m.Get(0, 0) * c.farX + m.Get(0, 3), 0.9375f);
        EXPECT_FLOAT_EQ(m.Get(1, 1) * c.farY + m.Get(1, 3), 0.9375f);
        // The groups are still pushed, so the pass is dropped this way rather than through
        // EndOnGUI, which would report the imbalance.
        Clip().EndThroughException();
    }
    ReleaseScreenManager();
    SetGfxDevice(previous);
}
} // namespace
