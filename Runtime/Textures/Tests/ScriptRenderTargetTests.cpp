// Script render-target selection: the script buffer layout, buffers whose ID or surface does
// not hold (stale, foreign, not created), the list bound at most eight long, the pending
// actions of the simple forms, and the screen when render textures are unusable.

#include "Runtime/Textures/ScriptRenderTarget.h"
#include "Runtime/Textures/Tests/RenderTextureTestSupport.h"

#include <cstddef>

namespace
{
// Checks how script buffers, each an instance ID with a surface pointer, become device bindings.
// Helpers create small textures and wrap their surfaces; the tests pass these buffers to the
// simple, multiple and full-setup calls, then compare the device's bound state with
// RenderTexture::GetActive. A colour buffer whose ID and surface do not belong together leads to
// the back buffer. Load and store actions live on the surfaces until a simple bind uses them, and
// the enabled switch is global, so tests put it back.
class ScriptRenderTargetTest : public RenderTextureTestBase
{
protected:
    // The size is set before Create because a created texture refuses it. A failed Create is
    // recorded as a test failure, and the texture is returned all the same.
    RenderTexture* MakeCreated()
    {
        RenderTexture* texture = MakeRenderTexture();
        texture->SetWidth(32);
        texture->SetHeight(32);
        EXPECT_TRUE(texture->Create());
        return texture;
    }
    // The buffer holds the surface pointer as it is at this moment. Releasing or destroying the
    // texture afterwards leaves the buffer stale, which one test uses on purpose.
    static ScriptingRenderBuffer ColorOf(RenderTexture* texture)
    {
        return ScriptingRenderBuffer{texture->GetInstanceID(), texture->GetColorSurfaceHandle().object};
    }
    static ScriptingRenderBuffer DepthOf(RenderTexture* texture)
    {
        return ScriptingRenderBuffer{texture->GetInstanceID(), texture->GetDepthSurfaceHandle().object};
    }
};

TEST_F(ScriptRenderTargetTest, TheScriptBufferIsAnIDAndAPointerSizedSurface)
{
    EXPECT_EQ(sizeof(ScriptingRenderBuffer), 16u);
    // The ID takes four bytes and four more pad it, so the eight-byte pointer starts at 8 and the
    // whole struct is 16 bytes on a 64-bit build.
    EXPECT_EQ(offsetof(ScriptingRenderBuffer, m_BufferPtr), 8u);
}

TEST_F(ScriptRenderTargetTest, OnlyABufferThatHoldsIsBoundElseTheScreen)
{
    RenderTexture* texture = MakeCreated();
    RenderTexture* other = MakeCreated();
    // Made last of the three, so that the pop_back below removes this texture from the fixture's
    // list and not another one.
    RenderTexture* destroyed = MakeCreated();
    // Copied while the texture still lives; after its destruction neither its ID nor its surface
    // could be asked for.
    const ScriptingRenderBuffer stale = ColorOf(destroyed);
    // The fixture's list must not keep a pointer to a texture that this test destroys itself.
    m_Textures.pop_back();
    destroyed->MainThreadCleanup();
    Object::DestroySingleObject(destroyed);
    // Left without surfaces, so that the last row can show the bind creating them.
    RenderTexture* fresh = MakeRenderTexture();

    struct Case
    {
        const char* what;
        ScriptingRenderBuffer color;
        // Null means that the screen is expected, in which case the device must have its back
        // buffer bound as colour.
        RenderTexture* expectedActive;
    };
    const Case cases[] = {
        {"its own surface", ColorOf(texture), texture},
        {"an ID that no longer resolves", stale, nullptr},
        {"another texture's surface",
         ScriptingRenderBuffer{texture->GetInstanceID(), other->GetColorSurfaceHandle().object}, nullptr},
        {"a depth surface as colour",
         ScriptingRenderBuffer{texture->GetInstanceID(), texture->GetDepthSurfaceHandle().object}, nullptr},
        {"the screen", ScriptingRenderBuffer{0, &m_Device.backColor}, nullptr},
        {"a texture without surfaces is created", ScriptingRenderBuffer{fresh->GetInstanceID(), nullptr},
         fresh},
    };
    for (const Case& c : cases)
    {
        // No row expects this texture, so a call that quietly left the target unchanged would fail
        // the check.
        RenderTexture::SetActive(other);
        SetRenderTargetSimple(c.color, DepthOf(texture), 0, -1);
        EXPECT_EQ(RenderTexture::GetActive(), c.expectedActive) << c.what;
        if (c.expectedActive == nullptr)
            EXPECT_EQ(m_Device.bound.color[0], &m_Device.backColor) << c.what;
        else
            EXPECT_EQ(m_Device.bound.color[0], c.expectedActive->GetColorSurfaceHandle().object) << c.what;
    }
    EXPECT_TRUE(fresh->IsCreated());

    // A stale depth buffer binds the back buffer's depth, never the stale pointer.
    SetRenderTargetSimple(ColorOf(texture),
                          ScriptingRenderBuffer{texture->GetInstanceID(), &m_Device.backColor}, 0, -1);
    // Colour and depth are judged separately: the colour buffer still holds and stays bound, and
    // only the depth falls back to the screen's.
    EXPECT_EQ(RenderTexture::GetActive(), texture);
    EXPECT_EQ(m_Device.bound.depth, &m_Device.backDepth);
}

TEST_F(ScriptRenderTargetTest, NineBuffersBindEightAndDisabledTexturesBindTheScreen)
{
    ScriptingRenderBuffer buffers[9];
    RenderTexture* textures[9];
    for (int i = 0; i < 9; ++i)
    {
        textures[i] = MakeCreated();
        buffers[i] = ColorOf(textures[i]);
    }
    // One buffer more than the eight slots. The ninth is dropped without refusing the call, and
    // slot 7 is the last one filled.
    SetMultipleRenderTargetsSimple(buffers, 9, DepthOf(textures[0]), 0, -1);
    EXPECT_EQ(m_Device.bound.colorCount, 8);
    EXPECT_EQ(m_Device.bound.color[7], textures[7]->GetColorSurfaceHandle().object);
    EXPECT_EQ(RenderTexture::GetActive(7), textures[7]);

    // The first action has a bit set above its low byte: 0x102 reaches the device as 2.
    const int32_t loads[9] = {0x102, 1, 2, 0, 1, 2, 0, 1, 2};
    const int32_t stores[9] = {};
    SetMultipleRenderTargetsFullSetup(buffers, 9, DepthOf(textures[0]), 0, -1, loads, stores, 1, 0);
    EXPECT_EQ(m_Device.bound.colorCount, 8);
    EXPECT_EQ(m_Device.colorLoadAtBind, 2) << "the low byte of the action";
    EXPECT_EQ(m_Device.depthLoadAtBind, 1);

    RenderTexture::SetEnabled(false);
    // With render textures switched off, the four requested targets shrink to one, the back
    // buffer, although the buffers themselves are still valid.
    SetMultipleRenderTargetsSimple(buffers, 4, DepthOf(textures[0]), 0, -1);
    EXPECT_EQ(m_Device.bound.colorCount, 1);
    EXPECT_EQ(m_Device.bound.color[0], &m_Device.backColor);
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    RenderTexture::SetEnabled(true);
}

TEST_F(ScriptRenderTargetTest, TheSimpleFormUsesAndConsumesThePendingActions)
{
    RenderTexture* texture = MakeCreated();
    RenderSurfaceBase* color = texture->GetColorSurfaceHandle().object;
    RenderSurfaceBase* depth = texture->GetDepthSurfaceHandle().object;
    // These actions wait on the surfaces. The simple call takes no action arguments, so this is
    // the only way it can learn of them.
    color->loadAction = 2;
    color->storeAction = 1;
    depth->loadAction = 1;
    depth->storeAction = 1;
    SetRenderTargetSimple(ColorOf(texture), DepthOf(texture), 0, -1);
    EXPECT_EQ(m_Device.colorLoadAtBind, 2);
    EXPECT_EQ(m_Device.depthLoadAtBind, 1);
    // The bind sets all four back to 0, so the next simple bind does not repeat them.
    EXPECT_EQ(color->loadAction + color->storeAction + depth->loadAction + depth->storeAction, 0);

    // Mip level and face are passed unclamped.
    SetRenderTargetFullSetup(ColorOf(texture), DepthOf(texture), 9, 3, 0, 0, 0, 0);
    // A 32 x 32 texture has at most levels 0 to 5, and this one is no cube, so clamping would have
    // changed both numbers.
    EXPECT_EQ(m_Device.bound.mipLevel, 9);
    EXPECT_EQ(m_Device.bound.cubemapFace, 3);

    // The array starts uninitialized. The resolve call writes null into the entries after the two
    // it was given as well, which the check of entry 7 relies on.
    RenderTexture* resolved[kMaxSupportedRenderTargets];
    const ScriptingRenderBuffer list[2] = {ColorOf(texture), ScriptingRenderBuffer{0, nullptr}};
    ResolveRenderBufferTextures(resolved, list, 2);
    EXPECT_EQ(resolved[0], texture);
    EXPECT_EQ(resolved[1], nullptr);
    EXPECT_EQ(resolved[7], nullptr);
}
} // namespace
