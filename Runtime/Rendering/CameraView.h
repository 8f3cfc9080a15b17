#pragma once
// The view the render pipeline draws for: what the render loops, the culling, the shadows,
// the depth textures, the image filters and the command buffers read of the camera that is
// rendering (its matrices, clip planes, viewport, targets, HDR, depth-texture mode, clear
// flags, stereo and shadow distance) and the few steps they ask of it (target set-up, clears,
// the skybox, render events). The camera component implements it; the pipeline holds a view,
// never the component, so it sits beneath the camera's library. Every call answers the
// camera's state at the moment of the call (scripts may change the camera between the steps
// of one render). Main thread only.

#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Plane.h"
#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Serialization/PPtr.h"

#include <cstdint>

class IntermediateRenderers;
struct CameraRenderRecord;
struct RenderLoop;
namespace ShaderLab
{
class ShaderPassContext;
}

// The render texture a camera draws into, referenced by instance ID and serialized as
// "PPtr<RenderTexture>". The render-texture class belongs to the textures module; the camera
// reads what it needs of one through CameraRenderTextureQueries.
struct CameraRenderTextureTag
{
    static const char* GetPPtrTypeString() { return "PPtr<RenderTexture>"; }
};
typedef PPtr<CameraRenderTextureTag> RenderTextureRef;

// Values of the clear flags ("m_ClearFlags").
enum CameraClearMode
{
    kCameraClearSkybox = 1,
    kCameraClearSolidColor = 2,
    kCameraClearDepthOnly = 3,
    kCameraClearNothing = 4
};

// Values of "m_RenderingPath".
enum RenderingPath
{
    kRenderPathUsePlayerSettings = -1,
    kRenderPathVertex = 0,
    kRenderPathForward = 1,
    kRenderPathPrePass = 2,
    kRenderPathDeferred = 3,
    kRenderPathCount = 4
};

class CameraView
{
public:
    enum TransparencySortMode
    {
        kTransparencySortDefault = 0,
        kTransparencySortPerspective = 1,
        kTransparencySortOrthographic = 2
    };
    enum DepthTextureMode
    {
        kDepthTexDepthBit = 1,
        kDepthTexDepthNormalsBit = 2
    };

    // Settings.
    virtual float GetFov() const = 0;
    virtual float GetFar() const = 0;
    virtual bool GetOrthographic() const = 0;
    virtual int GetClearFlags() const = 0;
    virtual uint32_t GetCullingMask() const = 0;
    virtual bool GetUsingHDR() const = 0;
    virtual int GetTransparencySortMode() const = 0;
    virtual RenderTextureRef GetTargetTexture() const = 0;
    virtual RenderTextureRef GetCurrentTargetTexture() const = 0;
    virtual void SetCurrentTargetTexture(RenderTextureRef texture) = 0;
    virtual int GetDepthTextureMode() const = 0;
    virtual bool GetClearStencilAfterLightingPass() const = 0;

    // Matrices and clip planes.
    virtual const Matrix4x4f& GetWorldToCameraMatrix() const = 0;
    virtual Matrix4x4f GetCameraToWorldMatrix() const = 0;
    virtual const Matrix4x4f& GetWorldToClipMatrix() const = 0;
    virtual void GetImplicitProjectionMatrix(float overrideNear, float overrideFar,
                                             Matrix4x4f& out) const = 0;
    virtual float GetProjectionNear() const = 0;
    virtual float GetProjectionFar() const = 0;
    virtual void CalculateFrustumPlanes(Plane planes[6], const Matrix4x4f& worldToClip, float farDistance,
                                        float& baseFar, bool forceImplicitNearFar) const = 0;
    virtual float CalculateShadowDistance() const = 0;

    // Rectangles, stereo, conversions.
    virtual Rectf GetScreenViewportRect() const = 0;
    virtual Rectf GetRenderRectangle() const = 0;
    virtual bool GetStereoEnabled() const = 0;
    virtual bool GetShouldUseOpaqueDepthSorting() const = 0;
    virtual Vector3f ViewportToWorldPoint(const Vector3f& point) const = 0;
    virtual Vector3f ViewportToCameraPoint(const Vector3f& point) const = 0;

    // A render's decisions and the camera's per-render state.
    virtual bool CalculateNeedsToRenderIntoRT() const = 0;
    virtual bool GetUsesScreenForCompositing(bool needsRT) const = 0;
    virtual bool CalculateCanDoShadows() const = 0;
    virtual RenderLoop& GetRenderLoop() = 0;
    virtual const RenderLoop& GetRenderLoop() const = 0;
    // The record of the render under way (the loop's record): what the render reads besides
    // the view.
    virtual const CameraRenderRecord& GetRenderRecord() const = 0;
    virtual IntermediateRenderers& GetIntermediateRenderers() = 0;

    // Steps of a render: the target and pass set-up (flags of CameraRenderFlags), the clears,
    // the skybox, and the command buffers of one render event.
    virtual void SetupRender(ShaderLab::ShaderPassContext& context, int flags) = 0;
    virtual void Clear() = 0;
    virtual void ClearNoSkybox(bool colorOnly) = 0;
    virtual void RenderSkybox() = 0;
    virtual void InvokeRenderEventCB(int event) = 0;

protected:
    ~CameraView() = default;
};
