#pragma once
// Set-up shared by the pipeline's tests: the shader system, shader (class 48) and material
// (class 21) with their factories and class hooks, objects held until the end of a test, and a
// view the test fills itself (its own loop and record), so that a test drives the loops, the
// shadows and the filters without a camera component or the scene's managers.

#include "Runtime/Rendering/CameraView.h"
#include "Runtime/Rendering/IntermediateRenderers.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderingCommandBuffer.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/Lighting/ShadowMapCache.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderSystem.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace pipetest
{
inline void EnsureShaderAndMaterialClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    gotest::EnsureGameObjectClasses();
    InitializeShaderSystem();
    classtest::RegisterAbsent<Zelva::Material>();
    Object::InitializeAllClasses();
    classtest::FillFactories<Shader, Zelva::Material>();
    Zelva::Material::InitializeClass();
}

// Cleans an object up and destroys it.
struct HeldObjectDeleter
{
    void operator()(Object* object) const
    {
        object->MainThreadCleanup();
        Object::DestroySingleObject(object);
    }
};
template <class T> using Held = std::unique_ptr<T, HeldObjectDeleter>;

// A new object of class T with an instance ID, destroyed when the holder goes.
template <class T> Held<T> ProduceHeld()
{
    EnsureShaderAndMaterialClasses();
    return Held<T>(static_cast<T*>(Object::AllocateAndAssignInstanceID(
        Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault))));
}

// As ProduceHeld, for a class the test program may not have registered yet (textures and
// other classes of lower modules): registered and given its factory on first use.
template <class T> Held<T> ProduceHeldRegistering()
{
    EnsureShaderAndMaterialClasses();
    classtest::EnsureClasses<T>();
    return ProduceHeld<T>();
}

// Colour and depth surface records of a pixel size, not back-buffer surfaces.
struct TargetSurfaces
{
    explicit TargetSurfaces(int width, int height)
    {
        color.width = depth.width = width;
        color.height = depth.height = height;
        color.colorSurface = 1;
    }
    RenderSurfaceHandle Color() { return RenderSurfaceHandle(&color); }
    RenderSurfaceHandle Depth() { return RenderSurfaceHandle(&depth); }
    RenderSurfaceBase color;
    RenderSurfaceBase depth;
};

// A view of plain values: a perspective eye at `position` looking down +z of the world (the
// view's -z), fov 60, near 0.3, far 1000, a 64 x 32 pixel viewport, clearing to the skybox.
// The steps of a render (set-up, clears, skybox, the view's own render events) are recorded
// in `steps`; the clears reach the device as a camera's with a sky do. (The loops run the
// command buffers through the record's service, which the test sets.) Change a value,
// then call Update() for the matrices.
class TestView final : public CameraView
{
public:
    TestView() : m_Loop(CreateRenderLoop(*this)) { Update(); }
    ~TestView() { DeleteRenderLoop(m_Loop); }
    TestView(const TestView&) = delete;
    TestView& operator=(const TestView&) = delete;

    // Recomputes the matrices from the position, the field of view, the clip planes and the
    // viewport.
    void Update()
    {
        Matrix4x4f flipZ;
        flipZ.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        Matrix4x4f translate;
        translate.SetTranslate(-position);
        MultiplyMatrices4x4(&flipZ, &translate, &worldToCamera);
        Matrix4x4f back;
        back.SetTranslate(position);
        MultiplyMatrices4x4(&back, &flipZ, &cameraToWorld);
        GetImplicitProjectionMatrix(nearClip, farClip, projection);
        MultiplyMatrices4x4(&projection, &worldToCamera, &worldToClip);
    }

    // Values the test sets.
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    float fov = 60.0f;
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    bool orthographic = false;
    float orthographicSize = 5.0f;
    int clearFlags = kCameraClearSkybox;
    uint32_t cullingMask = 0xFFFFFFFFu;
    bool hdr = false;
    int transparencySortMode = kTransparencySortDefault;
    RenderTextureRef targetTexture;
    RenderTextureRef currentTargetTexture;
    int depthTextureMode = 0;
    bool clearStencilAfterLightingPass = false;
    Rectf viewport = Rectf(0.0f, 0.0f, 64.0f, 32.0f);
    bool stereo = false;
    bool opaqueDepthSorting = true;
    bool needsRT = false;
    float shadowDistance = 1000.0f;
    std::vector<std::string> steps;
    // The view's cache of shadow maps, as a camera keeps one.
    ShadowMapCache shadowCache;

    // Derived by Update().
    Matrix4x4f worldToCamera, cameraToWorld, projection, worldToClip;

    float GetFov() const override { return fov; }
    float GetFar() const override { return farClip; }
    bool GetOrthographic() const override { return orthographic; }
    int GetClearFlags() const override { return clearFlags; }
    uint32_t GetCullingMask() const override { return cullingMask; }
    bool GetUsingHDR() const override { return hdr; }
    int GetTransparencySortMode() const override { return transparencySortMode; }
    RenderTextureRef GetTargetTexture() const override { return targetTexture; }
    RenderTextureRef GetCurrentTargetTexture() const override { return currentTargetTexture; }
    void SetCurrentTargetTexture(RenderTextureRef texture) override { currentTargetTexture = texture; }
    int GetDepthTextureMode() const override { return depthTextureMode; }
    bool GetClearStencilAfterLightingPass() const override { return clearStencilAfterLightingPass; }

    const Matrix4x4f& GetWorldToCameraMatrix() const override { return worldToCamera; }
    Matrix4x4f GetCameraToWorldMatrix() const override { return cameraToWorld; }
    const Matrix4x4f& GetWorldToClipMatrix() const override { return worldToClip; }
    void GetImplicitProjectionMatrix(float overrideNear, float overrideFar, Matrix4x4f& out) const override
    {
        const float aspect = viewport.height > 0.0f ? viewport.width / viewport.height : 1.0f;
        if (orthographic)
            out.SetOrtho(-orthographicSize * aspect, orthographicSize * aspect, -orthographicSize,
                         orthographicSize, overrideNear, overrideFar);
        else
            out.SetPerspective(fov, aspect, overrideNear, overrideFar);
    }
    float GetProjectionNear() const override { return nearClip; }
    float GetProjectionFar() const override { return farClip; }
    void CalculateFrustumPlanes(Plane planes[6], const Matrix4x4f& clip, float farDistance, float& baseFar,
                                bool) const override
    {
        ExtractProjectionPlanes(clip, planes);
        const Vector3f forward(0.0f, 0.0f, 1.0f);
        const float along = Dot(forward, position);
        planes[4] = Plane(forward, -along - nearClip);
        planes[5] = Plane(-forward, along + farDistance);
        baseFar = along;
    }
    float CalculateShadowDistance() const override
    {
        return shadowDistance < farClip ? shadowDistance : farClip;
    }

    Rectf GetScreenViewportRect() const override { return viewport; }
    Rectf GetRenderRectangle() const override { return viewport; }
    bool GetStereoEnabled() const override { return stereo; }
    bool GetShouldUseOpaqueDepthSorting() const override { return opaqueDepthSorting; }
    // At distance z along the view: the viewport's point on the plane at that distance.
    Vector3f ViewportToCameraPoint(const Vector3f& point) const override
    {
        const float aspect = viewport.height > 0.0f ? viewport.width / viewport.height : 1.0f;
        const float halfHeight =
            orthographic ? orthographicSize : point.z * std::tan(fov * 0.5f * 3.14159265358979f / 180.0f);
        return Vector3f((2.0f * point.x - 1.0f) * halfHeight * aspect, (2.0f * point.y - 1.0f) * halfHeight,
                        point.z);
    }
    Vector3f ViewportToWorldPoint(const Vector3f& point) const override
    {
        const Vector3f local = ViewportToCameraPoint(point);
        return cameraToWorld.MultiplyPoint3(Vector3f(local.x, local.y, -local.z));
    }

    bool CalculateNeedsToRenderIntoRT() const override { return needsRT; }
    bool GetUsesScreenForCompositing(bool) const override { return false; }
    bool CalculateCanDoShadows() const override { return CalculateShadowDistance() > 0.0f; }
    RenderLoop& GetRenderLoop() override { return *m_Loop; }
    const RenderLoop& GetRenderLoop() const override { return *m_Loop; }
    const CameraRenderRecord& GetRenderRecord() const override { return m_Loop->record; }
    IntermediateRenderers& GetIntermediateRenderers() override { return m_Intermediate; }

    void SetupRender(ShaderLab::ShaderPassContext&, int flags) override
    {
        steps.push_back("setup " + std::to_string(flags));
    }
    // The clears of a camera with a sky: the sky covers the colour, "nothing" clears nothing.
    void Clear() override
    {
        steps.push_back("clear");
        uint32_t flags = 0;
        if (clearFlags == kCameraClearSkybox || clearFlags == kCameraClearDepthOnly)
            flags = kGfxClearDepth | kGfxClearStencil;
        else if (clearFlags == kCameraClearSolidColor)
            flags = kGfxClearAll;
        ClearDevice(flags);
        RenderSkybox();
    }
    void ClearNoSkybox(bool colorOnly) override
    {
        steps.push_back(colorOnly ? "clear color" : "clear no sky");
        uint32_t flags = kGfxClearAll;
        if (clearFlags == kCameraClearDepthOnly)
            flags = kGfxClearDepth | kGfxClearStencil;
        else if (clearFlags == kCameraClearNothing)
            flags = 0;
        if (colorOnly)
            flags &= ~static_cast<uint32_t>(kGfxClearDepth | kGfxClearStencil);
        ClearDevice(flags);
    }
    // The sky's render events around the (not drawn) sky, when the view clears to it.
    void RenderSkybox() override
    {
        if (clearFlags != kCameraClearSkybox)
            return;
        InvokeRenderEventCB(kCameraEventBeforeSkybox);
        steps.push_back("skybox");
        InvokeRenderEventCB(kCameraEventAfterSkybox);
    }
    // The view's own command buffers of the event (a test has none): recorded as a step.
    void InvokeRenderEventCB(int event) override { steps.push_back("event " + std::to_string(event)); }

private:
    static void ClearDevice(uint32_t flags)
    {
        if (flags != 0 && IsGfxDevice())
            GetGfxDevice().Clear(flags, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    }

    RenderLoop* m_Loop;
    IntermediateRenderers m_Intermediate;
};
} // namespace pipetest
