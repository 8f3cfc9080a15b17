/*
 * Builds orthographic projections for helper passes, shifts them by half a texel on Direct3D 9 and
 * hands them to the device together with an identity view where wanted. The shift depends on the
 * current colour target, and for the full-screen box also on the viewport, so both must be set
 * before a projection is loaded. Two scope objects copy the device matrices on construction and
 * put them back on destruction, then recompute the world-space clip planes from the restored
 * projection and view.
 */
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"

#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"

#include <cmath>

bool DeviceUsesHalfTexelOffset(const GfxDevice& device)
{
    return device.GetRenderer() == kGfxRendererD3D9;
}

bool IsDeviceRenderTextureActive(GfxDevice& device)
{
    // The handle is tested before its object is read; an invalid colour surface counts as no
    // render texture, so the vertical shift then takes the back-buffer sign.
    const RenderSurfaceHandle color = device.GetActiveRenderColorSurface(0);
    return color.IsValid() && color.object->backBuffer == 0;
}

namespace
{
// +0.5 pixel while a render texture is the target, -0.5 on the back buffer; 0 without the
// half-texel capability.
float DeviceMatricesVerticalHalfTexel(GfxDevice& device)
{
    if (!DeviceUsesHalfTexelOffset(device))
        return 0.0f;
    return IsDeviceRenderTextureActive(device) ? 0.5f : -0.5f;
}
} // namespace

void LoadFullScreenOrthoMatrix(float nearPlane, float farPlane, bool noHalfTexelOffset, GfxDevice& device)
{
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    if (!noHalfTexelOffset && DeviceUsesHalfTexelOffset(device))
    {
        // The box is one unit wide and high, so half a pixel is 0.5 divided by the viewport size.
        // On a 200 by 100 back buffer, x runs from 0.0025 to 1.0025 and y from -0.005 to 0.995. A
        // zero dimension keeps its offset at 0 instead of dividing by zero.
        const RectInt viewport = device.GetViewport();
        if (viewport.width != 0)
            offsetX = 0.5f / static_cast<float>(viewport.width);
        if (viewport.height != 0)
            offsetY = DeviceMatricesVerticalHalfTexel(device) / static_cast<float>(viewport.height);
    }
    Matrix4x4f projection;
    projection.SetOrtho(offsetX, offsetX + 1.0f, offsetY, offsetY + 1.0f, nearPlane, farPlane);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f());
}

void MakePixelOrthoMatrix(const Rectf& rect, Matrix4x4f& out)
{
    out.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
}

void AdjustPixelMatrixForHalfTexel(GfxDevice& device, bool flipOffsetY, Matrix4x4f& matrix)
{
    if (!DeviceUsesHalfTexelOffset(device))
        return;
    float offsetY = DeviceMatricesVerticalHalfTexel(device);
    if (flipOffsetY)
        offsetY = -offsetY;
    // Moving the input by half a pixel changes the translation by the scale times that half. With
    // a rectangle 200 wide the x scale is 2/200 = 0.01, so the translation drops by 0.005. This
    // relies on a matrix without rotation or perspective, as MakePixelOrthoMatrix produces.
    matrix.Get(0, 3) -= matrix.Get(0, 0) * 0.5f;
    matrix.Get(1, 3) -= matrix.Get(1, 1) * offsetY;
}

void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool setIdentityView, bool flipOffsetY)
{
    Matrix4x4f projection;
    MakePixelOrthoMatrix(rect, projection);
    AdjustPixelMatrixForHalfTexel(device, flipOffsetY, projection);
    device.SetProjectionMatrix(projection);
    if (setIdentityView)
        device.SetViewMatrix(Matrix4x4f());
}

void SetupFullScreenViewportAndPixelMatrix(GfxDevice& device)
{
    int width = 0;
    int height = 0;
    if (ScreenManager* screen = GetScreenManagerPtr())
    {
        width = screen->GetWidth();
        height = screen->GetHeight();
    }
    device.SetViewport(RectInt(0, 0, width, height));
    LoadPixelMatrix(Rectf(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)), device, true,
                    false);
}

void SetViewportFromRect(const Rectf& rect, GfxDevice& device)
{
    device.SetViewport(RectfToRectInt(rect));
}

namespace
{
Plane DeviceMatricesNormalizedPlane(const Vector4f& v)
{
    // The distance is scaled along with the normal, so the plane stays where it was: (0, 0, 2, 6)
    // becomes normal (0, 0, 1) and distance 3. A zero normal gives an all-zero plane rather than a
    // division by zero.
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    const float inverse = length > 0.0f ? 1.0f / length : 0.0f;
    return Plane(v.x * inverse, v.y * inverse, v.z * inverse, v.w * inverse);
}
} // namespace

void ExtractProjectionPlanes(const Matrix4x4f& matrix, Plane planes[6])
{
    const Vector4f row0 = matrix.GetRow(0);
    const Vector4f row1 = matrix.GetRow(1);
    const Vector4f row2 = matrix.GetRow(2);
    const Vector4f row3 = matrix.GetRow(3);
    // A point is inside when -w <= x <= w, and likewise for y and z. The left side reads x + w >=
    // 0, which is row 3 plus row 0 applied to the point; the right side takes the difference.
    planes[0] = DeviceMatricesNormalizedPlane(row3 + row0);
    planes[1] = DeviceMatricesNormalizedPlane(row3 - row0);
    planes[2] = DeviceMatricesNormalizedPlane(row3 + row1);
    planes[3] = DeviceMatricesNormalizedPlane(row3 - row1);
    planes[4] = DeviceMatricesNormalizedPlane(row3 + row2);
    planes[5] = DeviceMatricesNormalizedPlane(row3 - row2);
}

void ExtractProjectionNearPlane(const Matrix4x4f& matrix, Plane& plane)
{
    plane = DeviceMatricesNormalizedPlane(matrix.GetRow(3) + matrix.GetRow(2));
}

void UpdateCameraWorldClipPlanes(GfxDevice& device)
{
    Matrix4x4f viewProjection;
    // Projection times view leaves out the world matrix, which is why the planes come out in world
    // space.
    MultiplyMatrices4x4(&device.GetDeviceProjectionMatrix(), &device.GetViewMatrix(), &viewProjection);
    Plane planes[6];
    ExtractProjectionPlanes(viewProjection, planes);
    // The slots come from the built-in name table; without it the planes have nowhere to go.
    int firstSlot = -1;
    if (!FindBuiltinVectorParam("zelva_CameraWorldClipPlanes0", &firstSlot))
        return;
    // Only the first name is looked up, so the six vectors must occupy consecutive slots in the
    // order ExtractProjectionPlanes fills them.
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    for (int i = 0; i < 6; ++i)
        values.SetVectorParam(firstSlot + i, Vector4f(planes[i].normal, planes[i].distance));
}

DeviceMVPMatricesState::DeviceMVPMatricesState(GfxDevice& device)
    : m_Device(device), m_World(device.GetWorldMatrix()), m_View(device.GetViewMatrix()),
      m_Projection(device.GetProjectionMatrix())
{
}

DeviceMVPMatricesState::~DeviceMVPMatricesState()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    m_Device.SetWorldMatrix(m_World);
    // Must come after the projection and view are restored, since it reads both back from the
    // device; earlier it would store the helper pass's planes.
    UpdateCameraWorldClipPlanes(m_Device);
}

DeviceViewProjectionMatricesState::DeviceViewProjectionMatricesState(GfxDevice& device)
    : m_Device(device), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix())
{
}

DeviceViewProjectionMatricesState::~DeviceViewProjectionMatricesState()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    UpdateCameraWorldClipPlanes(m_Device);
}
