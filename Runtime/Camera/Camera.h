#pragma once
// The camera component: the serialized settings of one view (clearing, viewport, projection,
// draw order, layers, rendering path, target, HDR, occlusion culling, stereo), the view and
// projection matrices derived from them, the conversions between world, screen and viewport
// coordinates, the target-buffer bookkeeping and the registration with the render manager.

#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/CameraView.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Plane.h"
#include "Runtime/Foundation/Math/Ray.h"
#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Foundation/Utilities/BitField.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"
#include "Runtime/Serialization/PPtr.h"

#include <cstdint>
#include <string>
#include <vector>

class AABB;
class Camera;
class IntermediateRenderers;
struct IndexList;
struct SceneNode;
class Texture;
class RenderEventsContext;
class RenderTexture;
class RenderingCommandBuffer;
struct ImageFilter;
class ShadowMapCache;
struct CullingParameters;
struct CullResults;
struct RenderLoop;
class Shader;
namespace Zelva
{
class Material;
}
namespace ShaderLab
{
class ShaderPassContext;
}

// What the camera asks of a render texture. Installed by the module that owns render
// textures; without them a reference resolves to nothing (no size, no surfaces).
struct CameraRenderTextureQueries
{
    // False when the instance ID names no live render texture.
    bool (*getSize)(int32_t instanceID, int* width, int* height) = nullptr;
    RenderSurfaceHandle (*getColorSurface)(int32_t instanceID) = nullptr;
    RenderSurfaceHandle (*getDepthSurface)(int32_t instanceID) = nullptr;
    // Frees the texture's device surfaces (the camera's clean-up).
    void (*release)(int32_t instanceID) = nullptr;
    // Makes the texture's device surfaces when it has none yet; false when it cannot have any
    // (render textures unsupported, or the creation failed).
    bool (*create)(int32_t instanceID) = nullptr;
};
void SetCameraRenderTextureQueries(const CameraRenderTextureQueries& queries);
const CameraRenderTextureQueries& GetCameraRenderTextureQueries();

// The render manager as the camera sees it: the camera lists sorted by depth (off-screen and
// on-screen ones apart) and the current camera. The render manager installs itself; without
// one the camera keeps its own state only.
class CameraManagerInterface
{
public:
    virtual ~CameraManagerInterface() = default;
    virtual void AddCamera(Camera& camera) = 0;
    virtual void RemoveCamera(Camera& camera) = 0;
    virtual Camera* GetCurrentCamera() = 0;
    virtual void SetCurrentCamera(Camera* camera) = 0;
};
// Null uninstalls.
void SetCameraManagerInterface(CameraManagerInterface* manager);
CameraManagerInterface* GetCameraManagerInterface();

// A temporary switch of a camera's settings (cube-map rendering).
struct CameraTemporarySettings
{
    int renderingPath;
    float fieldOfView;
    float aspect;
    bool implicitAspect;
};

enum StereoscopicEye
{
    kStereoscopicEyeLeft = 0,
    kStereoscopicEyeRight = 1
};

enum
{
    kNumLayers = 32,
    kMaxCameraColorTargets = 8,
    kRenderCameraEventCount = 23,
    kGameCameraType = 1
};

// The camera is the view the render pipeline draws for (CameraView).
class Camera : public Behaviour, public CameraView
{
    ZELVA_DECLARE_OBJECT_CLASS(Camera, "Camera", Behaviour, 20, false, true)
public:
    enum ClearMode
    {
        kSkybox = kCameraClearSkybox,
        kSolidColor = kCameraClearSolidColor,
        kDepthOnly = kCameraClearDepthOnly,
        kDontClear = kCameraClearNothing
    };
    enum OpaqueSortMode
    {
        kOpaqueSortDefault = 0,
        kOpaqueSortFrontToBack = 1,
        kOpaqueSortNoDistanceSort = 2
    };

    // Matrices and their implicit flags saved around a render loop that changes them.
    struct MatrixState
    {
        Matrix4x4f worldToCamera;
        Matrix4x4f projection;
        Matrix4x4f nonObliqueProjection;
        bool implicitWorldToCamera;
        bool implicitProjection;
        bool implicitNonObliqueProjection;
    };

    Camera(MemLabelId label, ObjectCreationMode mode);
    ~Camera() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Class hooks: the transform-changed handler, the old field name and the keywords.
    static void InitializeClass();
    static void CleanupClass();

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    // Type version 2; the 19 fields after the behaviour's (see Camera.cpp).
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    enum
    {
        kSerializedVersion = 2
    };

    // Plain accessors.
    float GetFov() const override { return m_FieldOfView; }
    float GetNear() const { return m_NearClip; }
    float GetFar() const override { return m_FarClip; }
    bool GetOrthographic() const override { return m_Orthographic; }
    float GetOrthographicSize() const { return m_OrthographicSize; }
    float GetAspect() const { return m_Aspect; }
    float GetDepth() const { return m_Depth; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    int GetClearFlags() const override { return static_cast<int>(m_ClearFlags); }
    void SetClearFlags(int flags) { m_ClearFlags = static_cast<uint32_t>(flags); }
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    uint32_t GetCullingMask() const override { return m_CullingMask.m_Bits; }
    void SetCullingMask(uint32_t mask) { m_CullingMask.m_Bits = mask; }
    uint32_t GetEventMask() const { return m_EventMask; }
    void SetEventMask(uint32_t mask) { m_EventMask = mask; }
    bool GetHDR() const { return m_HDR; }
    void SetHDR(bool hdr) { m_HDR = hdr; }
    bool GetUsingHDR() const override { return m_UsingHDR; }
    int GetRenderingPath() const { return m_RenderingPath; }
    void SetRenderingPath(int path) { m_RenderingPath = path; }
    void SetUseOcclusionCulling(bool use) { m_OcclusionCulling = use; }
    bool GetUseOcclusionCulling() const { return m_OcclusionCulling; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    bool IsImplicitWorldToCameraMatrix() const { return m_ImplicitWorldToCameraMatrix; }
    bool IsImplicitProjectionMatrix() const { return m_ImplicitProjectionMatrix; }
    bool IsImplicitAspect() const { return m_ImplicitAspect; }
    RenderSurfaceHandle GetTargetDepthBuffer() const { return m_TargetDepthBuffer; }
    RenderSurfaceHandle GetTargetColorBuffer(int index) const { return m_TargetColorBuffer[index]; }
    int GetTargetColorBufferCount() const { return m_TargetColorBufferCount; }
    int32_t GetTargetColorTexture(int index) const { return m_TargetColorTextures[index]; }
    const float* GetLayerCullDistances() const { return m_LayerCullDistances; }
    void SetLayerCullDistances(const float distances[kNumLayers]);
    bool GetLayerCullSpherical() const { return m_LayerCullSpherical; }
    void SetLayerCullSpherical(bool spherical) { m_LayerCullSpherical = spherical; }
    int GetOpaqueSortMode() const { return m_OpaqueSortMode; }
    void SetOpaqueSortMode(int mode) { m_OpaqueSortMode = mode; }
    int GetTransparencySortMode() const override { return m_TransparencySortMode; }
    void SetTransparencySortMode(int mode) { m_TransparencySortMode = mode; }
    RenderTextureRef GetTargetTexture() const override { return m_TargetTexture; }
    RenderTextureRef GetCurrentTargetTexture() const override { return m_CurrentTargetTexture; }
    void SetCurrentTargetTexture(RenderTextureRef texture) override { m_CurrentTargetTexture = texture; }
    int GetDepthTextureMode() const override { return m_DepthTextureMode; }
    void SetDepthTextureMode(int mode) { m_DepthTextureMode = mode; }
    bool GetClearStencilAfterLightingPass() const override { return m_ClearStencilAfterLightingPass; }
    void SetClearStencilAfterLightingPass(bool clear) { m_ClearStencilAfterLightingPass = clear; }
    float GetStereoSeparation() const { return m_StereoSeparation; }
    void SetStereoSeparation(float separation) { m_StereoSeparation = separation; }
    float GetStereoConvergence() const { return m_StereoConvergence; }
    void SetStereoConvergence(float convergence) { m_StereoConvergence = convergence; }
    bool GetStereoMirrorMode() const { return m_StereoMirrorMode; }
    void SetStereoMirrorMode(bool mirror) { m_StereoMirrorMode = mirror; }
    int GetTargetDisplay() const { return static_cast<int>(m_TargetDisplay); }
    void SetTargetDisplay(int display) { m_TargetDisplay = static_cast<uint32_t>(display); }
    int GetTargetEye() const { return m_TargetEye; }
    void SetTargetEye(int eye) { m_TargetEye = eye; }
    int GetCameraType() const { return m_CameraType; }
    void SetCameraType(int type) { m_CameraType = type; }
    bool IsCurrentlyRendering() const { return m_IsRendering; }
    ShadowMapCache& GetShadowCache() { return *m_ShadowCache; }
    PPtr<Shader> GetReplacementShader() const { return m_ReplacementShader; }
    const std::string& GetReplacementTag() const { return m_ReplacementTag; }

    // Setters with side effects.
    void SetFov(float fov);
    void SetNear(float nearClip);
    void SetFar(float farClip);
    void SetOrthographicSize(float size);
    void SetOrthographic(bool orthographic);
    void SetAspect(float aspect);
    void ResetAspect();
    void WindowSizeHasChanged();
    void SetNormalizedViewportRect(const Rectf& rect);
    void SetScreenViewportRect(const Rectf& pixelRect);
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    void ResetWorldToCameraMatrix();
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    void ResetProjectionMatrix();
    void TransformChanged();
    void SetDepth(float depth);
    void SetTargetTexture(RenderTextureRef texture);
    void SetTargetBuffers(int count, const RenderSurfaceHandle* colorBuffers, RenderSurfaceHandle depthBuffer,
                          const int32_t* colorTextures);
    // A script's buffers: a surface and the instance ID of its render texture (0: screen).
    struct ScriptRenderBuffer
    {
        RenderSurfaceHandle surface;
        int32_t renderTextureInstanceID;
    };
    // Logs and changes nothing for mixed screen/texture buffers or buffers of other sizes.
    void SetTargetBuffersScript(int count, const ScriptRenderBuffer* colorBuffers,
                                const ScriptRenderBuffer& depthBuffer);
    void SetTargetTextureBuffers(RenderTextureRef texture, int count, const RenderSurfaceHandle* colorBuffers,
                                 RenderSurfaceHandle depthBuffer, const int32_t* colorTextures);
    void SetReplacementShader(PPtr<Shader> shader, const std::string& tag);
    void SetTemporarySettings(const CameraTemporarySettings& settings);
    void GetTemporarySettings(CameraTemporarySettings& settings) const;
    void SaveMatrixState(MatrixState& state) const;
    void RestoreMatrixState(const MatrixState& state);
    // Velocity from the position change since the last call, then the position is kept.
    void UpdateVelocity();

    // Matrices.
    const Matrix4x4f& GetWorldToCameraMatrix() const override;
    Matrix4x4f GetCameraToWorldMatrix() const override;
    const Matrix4x4f& GetProjectionMatrix() const;
    const Matrix4x4f& GetWorldToClipMatrix() const override;
    void GetClipToWorldMatrix(Matrix4x4f& out) const;
    void GetImplicitProjectionMatrix(float overrideNear, Matrix4x4f& out) const;
    void GetImplicitProjectionMatrix(float overrideNear, float overrideFar, Matrix4x4f& out) const override;
    void GetSkyboxProjectionMatrix(float nearClip, Matrix4x4f& out) const;
    float GetProjectionNear() const override;
    float GetProjectionFar() const override;

    // Planes and culling parameters.
    void CalculateFrustumPlanes(Plane planes[6], const Matrix4x4f& worldToClip, float farDistance,
                                float& baseFar, bool forceImplicitNearFar) const override;
    void CalculateFarCullDistances(float distances[kNumLayers], float baseFar) const;
    void CalculateCullingParameters(CullingParameters& params) const;
    void CalculateCustomCullingParameters(CullingParameters& params, const Plane* planes, int count) const;
    float CalculateShadowDistance() const override;
    float CalculateFarPlaneWorldSpaceLength() const;
    float CalculateNearPlaneWorldSpaceLength() const;

    // Rectangles.
    Rectf GetScreenViewportRect() const override;
    Rectf GetPhysicalViewportRect() const { return GetScreenViewportRect(); }
    RectInt GetScreenViewportRectInt() const;
    Rectf GetRenderRectangle() const override;
    // The rectangle the normalized viewport refers to (origin 0, 0).
    Rectf GetCameraTargetRect() const;
    bool IsValidToRender() const;

    // Stereo.
    bool GetStereoEnabled() const override;
    int GetStereoEyeBegin() const;
    int GetStereoEyeEnd() const;

    bool GetShouldUseOpaqueDepthSorting() const override;

    // Conversions.
    Vector3f WorldToScreenPoint(const Vector3f& point, bool* ok = nullptr) const;
    Vector3f ScreenToWorldPoint(const Vector3f& point, bool* ok = nullptr) const;
    Vector3f WorldToViewportPoint(const Vector3f& point) const;
    Vector3f ViewportToWorldPoint(const Vector3f& point) const override;
    Vector3f ScreenToViewportPoint(const Vector3f& point) const;
    Vector3f ViewportToScreenPoint(const Vector3f& point) const;
    Vector3f ViewportToCameraPoint(const Vector3f& point) const override;
    Ray ScreenPointToRay(const Vector2f& point) const;
    Ray ViewportPointToRay(const Vector2f& point) const;

    // Copies another camera's placement and settings.
    void CopyFrom(const Camera& other);

    // Culling: Cull asks for lights and shadows (and occlusion when the camera uses it);
    // CustomCull refuses a second cull of a camera that is culling.
    void Cull(CullResults& results);
    void CustomCull(const CameraCullingParameters& params, CullResults& results);
    void PrepareCullingParameters(const CameraCullingParameters& params, int renderingPath,
                                  CullResults& results);
    void PrepareSceneCullingParameters(const CameraCullingParameters& params, int renderingPath,
                                       CullResults& results);
    void PrepareCullingParametersRendererArrays(const CameraCullingParameters& params, CullResults& results);
    void PrepareLODCullingData(CullResults& results);

    // Rendering of a culled view; a render from inside a render of the same camera is refused.
    void Render(CullResults& results, ShaderLab::ShaderPassContext& context,
                const CameraRenderingParams* params, int flags);
    void Render(CullResults& results, ShaderLab::ShaderPassContext& context, int flags)
    {
        Render(results, context, nullptr, flags);
    }
    typedef void (*RenderFunction)(Camera& camera, RenderLoop& loop, CullResults& results);
    void DoRender(CullResults& results, RenderFunction function, int flags);
    // Fills the render loop's record with what this render reads beyond the camera's own values.
    void BuildRenderRecord();
    void SetupRender(ShaderLab::ShaderPassContext& context, const CameraRenderingParams& params, int flags);
    void SetupRender(ShaderLab::ShaderPassContext& context, int flags) override;
    void Clear() override;
    void ClearNoSkybox(bool colorOnly) override;
    // With clear mode 1 and a sky material: events 14 and 15 around the sky's drawing.
    void RenderSkybox() override;
    // The enabled Skybox component's material when it has one, else the scene's sky material.
    Zelva::Material* GetSkyboxMaterial() const;
    bool ApplyRenderTexture();
    void UpdateDepthTextures(const CullResults& results);
    // The depth texture ("_CameraDepthTexture", events 0 and 1) and the depth-normals texture
    // ("_CameraDepthNormalsTexture", events 2 and 3) of the visible objects.
    void RenderDepthTexture(const CullResults& results, ShaderLab::ShaderPassContext& context);
    void RenderDepthNormalsTexture(const CullResults& results, ShaderLab::ShaderPassContext& context);
    void CleanupDepthTextures();
    RenderTexture* GetDepthTexture() const { return m_DepthTexture; }
    RenderTexture* GetDepthNormalsTexture() const { return m_DepthNormalsTexture; }
    void CleanupAfterRendering(const CullResults* results);
    void DoRenderPostLayers();
    void DoRenderGUILayer();

    // Path, HDR and target decisions of a render.
    int CalculateRenderingPath() const;
    bool CalculateUsingHDR() const;
    std::vector<std::string> GetHDRWarnings() const;
    bool CalculateNeedsToRenderIntoRT() const override;
    bool GetUsesScreenForCompositing(bool needsRT) const override;
    int CalculateAntiAliasingForRT() const;
    bool CalculateCanDoShadows() const override;
    bool IsCurrentlyCulling() const { return m_IsCulling; }
    RenderLoop& GetRenderLoop() override { return *m_RenderLoop; }
    const RenderLoop& GetRenderLoop() const override { return *m_RenderLoop; }
    const CameraRenderRecord& GetRenderRecord() const override;

    // The one-frame renderers queued on this camera; cleared from index 0 at the end of each
    // render unless the render keeps them.
    IntermediateRenderers& GetIntermediateRenderers() override { return *m_IntermediateRenderers; }
    void ClearIntermediateRenderers(int firstIndex = 0);

    // Command buffers by render event (0-22). Adding checks the event and the buffer.
    bool AddCommandBuffer(int event, RenderingCommandBuffer* buffer);
    void RemoveCommandBuffer(int event, RenderingCommandBuffer* buffer);
    void RemoveCommandBuffers(int event);
    void RemoveAllCommandBuffers();
    RenderingCommandBuffer* const* GetCommandBuffers(int event, int& count) const;
    int GetCommandBufferCount() const;
    // Runs the buffers of one event with the global pass context.
    void InvokeRenderEventCB(int event) override;
    RenderEventsContext& GetRenderEventsContext() { return *m_RenderEvents; }

    // The image filters of the camera's script components.
    void AddImageFilter(const ImageFilter& filter);
    void RemoveImageFilter(const ImageFilter& filter);

    // Rendering outside the frame's camera loop (CameraStandaloneRender.cpp). A render now
    // (flags 2; 10 keeps the camera's state on the device), its cull, the set-up for
    // immediate drawing, the faces in the mask of a Cubemap (readable, ARGB32 or RGB24) or a
    // cube render texture (false with an error for other targets), and one stereo frame
    // through the VR device (one cull, a render per eye).
    void StandaloneRender(unsigned flags, Shader* replacement, const std::string& tag);
    void StandaloneCull(Shader* replacement, const std::string& tag, CullResults& results);
    void StandaloneSetup(ShaderLab::ShaderPassContext& context);
    bool StandaloneRenderToCubemap(Texture* target, int faceMask,
                                   void (*filter)(const SceneNode*, const AABB*, IndexList&, void*) = nullptr,
                                   void* userData = nullptr);
    void RenderStereo(int flags);
    bool IsRenderingStereo() const { return m_IsRenderingStereo; }

private:
    Vector3f GetTransformPosition() const;
    Vector3f GetViewingDirection() const;
    void BuildImplicitProjection(float nearClip, float farClip, Matrix4x4f& out) const;
    bool IsAddedToRenderManager() const;
    // The per-camera built-in shader values of a render (position, view and projection forms,
    // projection, screen and depth-buffer parameters).
    void SetCameraShaderProps(const CameraRenderingParams& params);

    // Serialized, in file order.
    uint32_t m_ClearFlags;
    ColorRGBAf m_BackGroundColor;
    Rectf m_NormalizedViewPortRect;
    float m_NearClip;
    float m_FarClip;
    float m_FieldOfView;
    bool m_Orthographic;
    float m_OrthographicSize;
    float m_Depth;
    BitField m_CullingMask;
    int32_t m_RenderingPath;
    RenderTextureRef m_TargetTexture;
    uint32_t m_TargetDisplay;
    int32_t m_TargetEye;
    bool m_HDR;
    bool m_OcclusionCulling;
    float m_StereoConvergence;
    float m_StereoSeparation;
    bool m_StereoMirrorMode;

    // Run-time state.
    mutable Matrix4x4f m_WorldToCameraMatrix;
    mutable Matrix4x4f m_ProjectionMatrix;
    mutable Matrix4x4f m_WorldToClipMatrix;
    mutable Matrix4x4f m_NonObliqueProjectionMatrix;
    ShadowMapCache* m_ShadowCache;
    RenderLoop* m_RenderLoop;
    IntermediateRenderers* m_IntermediateRenderers;
    RenderEventsContext* m_RenderEvents;
    RenderTexture* m_DepthTexture = nullptr;
    RenderTexture* m_DepthNormalsTexture = nullptr;
    RenderSurfaceHandle m_TargetColorBuffer[kMaxCameraColorTargets];
    int m_TargetColorBufferCount;
    RenderSurfaceHandle m_TargetDepthBuffer;
    int32_t m_TargetColorTextures[kMaxCameraColorTargets];
    RenderTextureRef m_CurrentTargetTexture;
    PPtr<Shader> m_ReplacementShader;
    std::string m_ReplacementTag;
    uint32_t m_EventMask;
    Vector3f m_Velocity;
    Vector3f m_LastPosition;
    float m_LayerCullDistances[kNumLayers];
    float m_Aspect;
    int m_OpaqueSortMode;
    int m_TransparencySortMode;
    int m_DepthTextureMode;
    mutable bool m_DirtyWorldToCameraMatrix;
    mutable bool m_DirtyProjectionMatrix;
    mutable bool m_DirtyWorldToClipMatrix;
    mutable bool m_DirtyNonObliqueProjectionMatrix;
    bool m_ImplicitWorldToCameraMatrix;
    bool m_ImplicitProjectionMatrix;
    bool m_ImplicitNonObliqueProjectionMatrix;
    bool m_ImplicitAspect;
    bool m_LayerCullSpherical;
    bool m_UsingHDR;
    bool m_IsRendering;
    bool m_IsRenderingStereo;
    bool m_IsCulling;
    bool m_ClearStencilAfterLightingPass;
    int m_CameraType;
};

// The camera rectangle in pixels, or (0, 0, screen width, screen height) without a camera.
Rectf GetCameraOrScreenRect(const Camera* camera);

// Registers class 20 with its class hooks (start-up).
void RegisterCameraClass();

// The shader keywords the camera's rendering enables, created by the class initialisation
// (-1 before).
int GetSoftParticlesKeyword();
int GetHDRKeyword();
int GetGammaColorSpaceKeyword();
