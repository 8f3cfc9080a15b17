// Device matrix helpers: full-screen and pixel projections with and without the half-texel
// shift, matrix saving and restoring, viewport rounding, plane extraction and the shader clip
// planes, and the rectangle helpers they use.

#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"

#include <gtest/gtest.h>

namespace
{
// Keeps the matrices and viewport it is given; the colour target is the back buffer or a
// render-texture surface as the test chooses.
class MatrixKeepingDevice : public GfxDevice
{
public:
    explicit MatrixKeepingDevice(GfxDeviceRenderer renderer) : GfxDevice(renderer)
    {
        // Both surfaces are marked as colour surfaces and differ only in the backBuffer mark. That
        // mark is what lets one test see the vertical half-texel shift change sign between a back
        // buffer and a render texture.
        m_BackBuffer.backBuffer = 1;
        m_BackBuffer.colorSurface = 1;
        m_Texture.colorSurface = 1;
    }
    void SetWorldMatrix(const Matrix4x4f& m) override { world = m; }
    void SetViewMatrix(const Matrix4x4f& m) override { view = m; }
    void SetProjectionMatrix(const Matrix4x4f& m) override { projection = m; }
    const Matrix4x4f& GetWorldMatrix() const override { return world; }
    const Matrix4x4f& GetViewMatrix() const override { return view; }
    const Matrix4x4f& GetProjectionMatrix() const override { return projection; }
    void SetViewport(const RectInt& rect) override { viewport = rect; }
    RectInt GetViewport() const override { return viewport; }
    // The index is ignored, and the handle points at a member, so it must not outlive the device.
    RenderSurfaceHandle GetActiveRenderColorSurface(int) override
    {
        return RenderSurfaceHandle(renderTextureActive ? &m_Texture : &m_BackBuffer);
    }

    Matrix4x4f world, view, projection;
    // At 100 by 50 pixels half a texel is 0.5 / 100 = 0.005 across and 0.5 / 50 = 0.01 down, which
    // keeps the two axes distinguishable in the expected offsets.
    RectInt viewport{0, 0, 100, 50};
    bool renderTextureActive = false;

private:
    RenderSurfaceBase m_BackBuffer;
    RenderSurfaceBase m_Texture;
};

// The translation lands in the last column, so the tests read x back with Get(0, 3) and y with
// Get(1, 3).
Matrix4x4f TranslatedMatrixForDeviceTest(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}
} // namespace

TEST(GfxDeviceMatrices, FullScreenOrthoShiftsByHalfATexelOnlyWhereTheDeviceNeedsIt)
{
    struct Case
    {
        const char* what;
        GfxDeviceRenderer renderer;
        RectInt viewport;
        bool renderTexture;
        bool noOffset;
        float offsetX, offsetY;
    };
    // Only the D3D9 rows shift. The y offset is negative for the back buffer and positive for a
    // render texture, and a viewport of zero height must give an offset of 0 instead of dividing
    // by zero.
    const Case cases[] = {
        {"GL device", kGfxRendererOpenGLCore, {0, 0, 100, 50}, false, false, 0.0f, 0.0f},
        {"back buffer", kGfxRendererD3D9, {0, 0, 100, 50}, false, false, 0.005f, -0.01f},
        {"render texture", kGfxRendererD3D9, {0, 0, 100, 50}, true, false, 0.005f, 0.01f},
        {"zero height", kGfxRendererD3D9, {0, 0, 100, 0}, false, false, 0.005f, 0.0f},
        {"offset refused", kGfxRendererD3D9, {0, 0, 100, 50}, false, true, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        MatrixKeepingDevice device(c.renderer);
        device.viewport = c.viewport;
        device.renderTextureActive = c.renderTexture;
        // View and world start with different translations, so the checks below can tell a view
        // that was reset (x goes from 1 to 0) from a world matrix that was left alone (x stays 4).
        device.view = TranslatedMatrixForDeviceTest(1.0f, 2.0f, 3.0f);
        device.world = TranslatedMatrixForDeviceTest(4.0f, 5.0f, 6.0f);
        LoadFullScreenOrthoMatrix(-1.0f, 100.0f, c.noOffset, device);
        Matrix4x4f expected;
        // The unit square keeps its size and is only moved by the offset. For the D3D9 back buffer
        // it spans 0.005 to 1.005 in x and -0.01 to 0.99 in y.
        expected.SetOrtho(c.offsetX, c.offsetX + 1.0f, c.offsetY, c.offsetY + 1.0f, -1.0f, 100.0f);
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(expected[i], device.projection[i]) << c.what << " element " << i;
        EXPECT_EQ(0.0f, device.view.Get(0, 3)) << c.what;
        EXPECT_EQ(4.0f, device.world.Get(0, 3)) << c.what;
    }
}

TEST(GfxDeviceMatrices, PixelMatrixOffsetAndFlip)
{
    const Rectf rect(10.0f, 20.0f, 200.0f, 100.0f);
    Matrix4x4f plain;
    MakePixelOrthoMatrix(rect, plain);
    Matrix4x4f expected;
    // Right and top are position plus size: 10 + 200 = 210 and 20 + 100 = 120.
    expected.SetOrtho(10.0f, 210.0f, 20.0f, 120.0f, -1.0f, 100.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(expected[i], plain[i]) << i;

    struct Case
    {
        GfxDeviceRenderer renderer;
        bool flip;
        float yShift; // in pixels, before the flip
    };
    const Case cases[] = {{kGfxRendererOpenGLCore, false, 0.0f},
                          {kGfxRendererD3D9, false, -0.5f},
                          {kGfxRendererD3D9, true, 0.5f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        MatrixKeepingDevice device(c.renderer);
        device.view = TranslatedMatrixForDeviceTest(1.0f, 0.0f, 0.0f);
        LoadPixelMatrix(rect, device, false, c.flip);
        const bool shifted = c.renderer == kGfxRendererD3D9;
        // One pixel is 2 / 200 = 0.01 in clip space, so half a pixel moves the x translation from
        // -1.1 to -1.105 on D3D9. OpenGL keeps -1.1.
        EXPECT_FLOAT_EQ(plain.Get(0, 3) - (shifted ? plain.Get(0, 0) * 0.5f : 0.0f),
                        device.projection.Get(0, 3));
        // Here a pixel is 2 / 100 = 0.02. The translation of -1.4 becomes -1.39 for a shift of
        // -0.5 and -1.41 for the flipped 0.5.
        EXPECT_FLOAT_EQ(plain.Get(1, 3) - plain.Get(1, 1) * c.yShift, device.projection.Get(1, 3));
        EXPECT_EQ(1.0f, device.view.Get(0, 3)); // the view is kept without setIdentityView
        // The same device is used again, so the view still holds its x of 1 and a result of 0 can
        // only come from this call.
        LoadPixelMatrix(rect, device, true, c.flip);
        EXPECT_EQ(0.0f, device.view.Get(0, 3));
    }
}

TEST(GfxDeviceMatrices, SavedMatricesComeBackWithTheClipPlanes)
{
    // The built-in names are registered first because the clip plane slot is looked up by name
    // further down.
    InitializeBuiltinParamNames();
    MatrixKeepingDevice device(kGfxRendererOpenGLCore);
    device.world = TranslatedMatrixForDeviceTest(1.0f, 0.0f, 0.0f);
    device.view = TranslatedMatrixForDeviceTest(0.0f, 2.0f, 0.0f);
    device.projection.SetOrtho(-10.0f, 10.0f, -10.0f, 10.0f, 1.0f, 50.0f);
    // This has to be a copy, since the full-screen projection overwrites the device's own matrix
    // inside the block.
    const Matrix4x4f savedProjection = device.projection;
    {
        // The constructor takes the matrices and the destructor puts them back, so the inner
        // braces decide when the restore happens. World, view and projection are all changed
        // before it.
        DeviceMVPMatricesState saved(device);
        device.SetWorldMatrix(Matrix4x4f());
        LoadFullScreenOrthoMatrix(-1.0f, 100.0f, false, device);
    }
    EXPECT_EQ(1.0f, device.world.Get(0, 3));
    EXPECT_EQ(2.0f, device.view.Get(1, 3));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(savedProjection[i], device.projection[i]);
    int slot = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("zelva_CameraWorldClipPlanes0", &slot));
    // Left plane of the box x >= -10 in view space, the view moved by +2 in y: normal +x.
    const Vector4f left = device.GetBuiltinParamValues().GetVectorParam(slot);
    // The plane is x + 10 = 0, which a point at x = -10 satisfies. The full-screen projection has
    // its left edge at x = 0 and would give w = 0, so 10 shows that the planes follow the restored
    // matrices.
    EXPECT_FLOAT_EQ(1.0f, left.x);
    EXPECT_FLOAT_EQ(10.0f, left.w);

    {
        // The narrower state restores view and projection only, so the world matrix set inside the
        // block survives it.
        DeviceViewProjectionMatricesState saved(device);
        device.SetViewMatrix(Matrix4x4f());
        device.SetProjectionMatrix(Matrix4x4f());
        device.SetWorldMatrix(Matrix4x4f());
    }
    EXPECT_EQ(2.0f, device.view.Get(1, 3));
    EXPECT_EQ(savedProjection[0], device.projection[0]);
    EXPECT_EQ(0.0f, device.world.Get(0, 3)); // not part of this state
    CleanupBuiltinParamNames();
}

TEST(GfxDeviceMatrices, PlanesOfAnOrthographicBoxFaceInwards)
{
    Matrix4x4f ortho;
    ortho.SetOrtho(-2.0f, 4.0f, -1.0f, 3.0f, 0.5f, 10.0f);
    Plane planes[6];
    ExtractProjectionPlanes(ortho, planes);
    // The planes come in opposite pairs: left and right, bottom and top, then near and far. Two
    // unit normals that face each other have a dot product of -1.
    EXPECT_FLOAT_EQ(-1.0f, Dot(planes[0].normal, planes[1].normal));
    EXPECT_FLOAT_EQ(-1.0f, Dot(planes[2].normal, planes[3].normal));
    // Each plane passes through its face of the box; view space looks along -z.
    const Vector3f onFaces[6] = {Vector3f(-2.0f, 0.0f, -1.0f), Vector3f(4.0f, 0.0f, -1.0f),
                                 Vector3f(0.0f, -1.0f, -1.0f), Vector3f(0.0f, 3.0f, -1.0f),
                                 Vector3f(0.0f, 0.0f, -0.5f),  Vector3f(0.0f, 0.0f, -10.0f)};
    // A point within all six faces must be at a positive distance from each plane, which fixes the
    // direction of the normals. For the left plane that is 1 + 2 = 3.
    const Vector3f inside(1.0f, 1.0f, -5.0f);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_NEAR(1.0f, Magnitude(planes[i].normal), 1e-6f) << i;
        EXPECT_NEAR(0.0f, planes[i].GetDistanceToPoint(onFaces[i]), 1e-5f) << i;
        EXPECT_GT(planes[i].GetDistanceToPoint(inside), 0.0f) << i;
    }
    // The single-plane function must agree exactly with entry 4 of the full set, hence no
    // tolerance.
    Plane nearPlane;
    ExtractProjectionNearPlane(ortho, nearPlane);
    EXPECT_EQ(planes[4].normal, nearPlane.normal);
    EXPECT_EQ(planes[4].distance, nearPlane.distance);
}

TEST(GfxDeviceMatrices, ViewportRoundsEdgesAndRectanglesClamp)
{
    MatrixKeepingDevice device(kGfxRendererOpenGLCore);
    // The edges are rounded, not the size: 0.4 goes to 0 and 0.4 + 0.4 = 0.8 goes to 1, leaving a
    // width of 1. Rounding the width by itself would give an empty viewport.
    SetViewportFromRect(Rectf(0.4f, 0.4f, 0.4f, 0.4f), device);
    EXPECT_EQ(RectInt(0, 0, 1, 1), device.viewport);
    // Left 10.6 becomes 11 and right 110.4 becomes 110, so the width is 99 although 99.8 alone
    // would round to 100. In y, 0.2 becomes 0 and 50.1 becomes 50.
    SetViewportFromRect(Rectf(10.6f, 0.2f, 99.8f, 49.9f), device);
    EXPECT_EQ(RectInt(11, 0, 99, 50), device.viewport);

    struct Case
    {
        Rectf rect, bounds, clamped;
    };
    // The first rectangle spans -5 to 15 in x and is cut to 0 to 10. The second starts beyond the
    // right bound at 10: it keeps its x of 12 and its width drops to 0 rather than going negative.
    // The third already fits and must not change.
    const Case cases[] = {
        {Rectf(-5.0f, 2.0f, 20.0f, 4.0f), Rectf(0.0f, 0.0f, 10.0f, 10.0f), Rectf(0.0f, 2.0f, 10.0f, 4.0f)},
        {Rectf(12.0f, 0.0f, 5.0f, 5.0f), Rectf(0.0f, 0.0f, 10.0f, 10.0f), Rectf(12.0f, 0.0f, 0.0f, 5.0f)},
        {Rectf(1.0f, 1.0f, 2.0f, 2.0f), Rectf(0.0f, 0.0f, 10.0f, 10.0f), Rectf(1.0f, 1.0f, 2.0f, 2.0f)}};
    for (const Case& c : cases)
    {
        Rectf r = c.rect;
        r.Clamp(c.bounds);
        EXPECT_EQ(c.clamped, r) << r.x << " " << r.y << " " << r.width << " " << r.height;
    }
    Rectf scaled(1.0f, 2.0f, 3.0f, 4.0f);
    // Scaling applies to the position as well as the size, so y goes from 2 to 1 along with the
    // height from 4 to 2.
    scaled.Scale(2.0f, 0.5f);
    EXPECT_EQ(Rectf(2.0f, 1.0f, 6.0f, 2.0f), scaled);
    RectInt edges(2, 3, 0, 0);
    // Setting an edge changes the size and leaves the origin: 10 - 2 = 8 wide and 5 - 3 = 2 high.
    edges.SetRight(10);
    edges.SetBottom(5);
    EXPECT_EQ(RectInt(2, 3, 8, 2), edges);
}
