#pragma once
// Helpers that passes outside the ordinary camera set-up use on the graphics device:
// full-screen and pixel-space orthographic projections (with the half-texel shift of devices
// that map pixel centres half a texel away), saving and restoring the device matrices around
// a helper pass, the viewport from a floating-point rectangle, frustum planes from a matrix
// and the shader clip planes kept in step with the device matrices.

#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Plane.h"
#include "Runtime/Foundation/Math/Rect.h"

class GfxDevice;

// True for devices whose pixel centres lie half a texel away (the Direct3D 9 device).
bool DeviceUsesHalfTexelOffset(const GfxDevice& device);
// True while a render texture, not the back buffer, is the device's colour target 0.
bool IsDeviceRenderTextureActive(GfxDevice& device);

// Projection = the unit box shifted by the half-texel offset in viewport units; view =
// identity. The world matrix is left alone.
void LoadFullScreenOrthoMatrix(float nearPlane, float farPlane, bool noHalfTexelOffset, GfxDevice& device);
// Projection = the box over the rectangle (near -1, far 100) shifted by half a pixel; view =
// identity when asked. flipOffsetY reverses the vertical shift.
void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool setIdentityView, bool flipOffsetY);
// The viewport over the whole screen, the pixel matrix for it and an identity view.
void SetupFullScreenViewportAndPixelMatrix(GfxDevice& device);
void SetViewportFromRect(const Rectf& rect, GfxDevice& device);
// The orthographic box of LoadPixelMatrix, unshifted, without touching a device.
void MakePixelOrthoMatrix(const Rectf& rect, Matrix4x4f& out);
// The half-texel shift of LoadPixelMatrix applied to a matrix.
void AdjustPixelMatrixForHalfTexel(GfxDevice& device, bool flipOffsetY, Matrix4x4f& matrix);

// The six planes left, right, bottom, top, near, far of clip space (row 3 plus or minus rows
// 0, 1, 2), each normalised. With a world-to-clip matrix they are in world space and face
// inwards.
void ExtractProjectionPlanes(const Matrix4x4f& matrix, Plane planes[6]);
void ExtractProjectionNearPlane(const Matrix4x4f& matrix, Plane& plane);

// The planes of the device's adjusted projection times its view, stored in the built-in
// vectors "zelva_CameraWorldClipPlanes0" to "5".
void UpdateCameraWorldClipPlanes(GfxDevice& device);

// Saves world, view and projection (as set, not device-adjusted); the destructor sets them
// back and updates the clip planes.
class DeviceMVPMatricesState
{
public:
    explicit DeviceMVPMatricesState(GfxDevice& device);
    ~DeviceMVPMatricesState();
    DeviceMVPMatricesState(const DeviceMVPMatricesState&) = delete;
    DeviceMVPMatricesState& operator=(const DeviceMVPMatricesState&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// The same for view and projection only.
class DeviceViewProjectionMatricesState
{
public:
    explicit DeviceViewProjectionMatricesState(GfxDevice& device);
    ~DeviceViewProjectionMatricesState();
    DeviceViewProjectionMatricesState(const DeviceViewProjectionMatricesState&) = delete;
    DeviceViewProjectionMatricesState& operator=(const DeviceViewProjectionMatricesState&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};
