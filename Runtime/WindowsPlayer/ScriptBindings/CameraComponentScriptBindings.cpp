// Internal calls of ZelvaEngine.Camera: the camera's settings, matrices and conversions, on-
// demand rendering, the camera lists of the render manager and the mouse-event ray casts.

#include "Runtime/WindowsPlayer/ScriptBindings/PlayerScriptBindings.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Rendering/RenderingCommandBuffer.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Foundation/Interfaces/IRaycast.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Ray.h"
#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Foundation/Interfaces/IPhysics2D.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Physics2D/PhysicsQuery2D.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Camera/CameraScriptBindings.h"
#include "Runtime/Mono/ScriptApiCommon.h"
#include "Runtime/Textures/TexturesScriptBindings.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
// Returns a reference, so the bindings use the result without a null test. Where a binding checks
// its arguments before calling this, a bad argument is reported ahead of a bad camera, and moving
// the call up would change which error a script sees.
Camera& Self(MonoObject* self)
{
    return ScriptingSelf<Camera>(self);
}

// Translates the managed struct into the camera's own form: the surface value is wrapped in a
// handle, and the render texture travels as an instance ID, not as a pointer.
Camera::ScriptRenderBuffer ToScriptRenderBuffer(const ManagedRenderBuffer& buffer)
{
    Camera::ScriptRenderBuffer result;
    result.surface = RenderSurfaceHandle(buffer.surface);
    result.renderTextureInstanceID = buffer.renderTextureInstanceID;
    return result;
}

// The cameras of both lists: on-screen by depth, then off-screen by depth.
std::vector<Object*> AllCameras()
{
    // Gets one element for every list entry, with each PPtr resolved to a pointer, so its size
    // equals CameraCount() as long as the lists do not change in between.
    std::vector<Object*> cameras;
    const RenderManager& manager = GetRenderManager();
    for (const RenderManager::CameraContainer* list :
         {&manager.GetOnscreenCameras(), &manager.GetOffscreenCameras()})
        for (const PPtr<Camera>& camera : *list)
            cameras.push_back(static_cast<Camera*>(camera));
    return cameras;
}
// Adds up the same two lists that AllCameras walks, without resolving any pointer. The two must
// stay in step, because scripts size the array for Camera_GetAllCameras from this count.
int32_t CameraCount()
{
    const RenderManager& manager = GetRenderManager();
    return static_cast<int32_t>(manager.GetOnscreenCameras().size() + manager.GetOffscreenCameras().size());
}

float Camera_get_fieldOfView(MonoObject* self)
{
    return Self(self).GetFov();
}
// The value is passed on as it came; this layer applies no range check. The same holds for the
// clip planes, size, depth and aspect setters below.
void Camera_set_fieldOfView(MonoObject* self, float value)
{
    Self(self).SetFov(value);
}
float Camera_get_nearClipPlane(MonoObject* self)
{
    return Self(self).GetNear();
}
void Camera_set_nearClipPlane(MonoObject* self, float value)
{
    Self(self).SetNear(value);
}
float Camera_get_farClipPlane(MonoObject* self)
{
    return Self(self).GetFar();
}
void Camera_set_farClipPlane(MonoObject* self, float value)
{
    Self(self).SetFar(value);
}
int32_t Camera_get_renderingPath(MonoObject* self)
{
    return Self(self).GetRenderingPath();
}
void Camera_set_renderingPath(MonoObject* self, int32_t value)
{
    Self(self).SetRenderingPath(value);
}
// Computed by the camera on each call instead of read from the setting, so it can differ from the
// value behind renderingPath.
int32_t Camera_get_actualRenderingPath(MonoObject* self)
{
    return Self(self).CalculateRenderingPath();
}
// Reports the calculated HDR state, while the setter below stores a wish. A script that sets true
// is therefore not certain to read true back.
ManagedBool Camera_get_hdr(MonoObject* self)
{
    return Self(self).CalculateUsingHDR() ? 1 : 0;
}
void Camera_set_hdr(MonoObject* self, ManagedBool value)
{
    // A managed bool arrives as a number and any nonzero value counts as true; the getters answer
    // with exactly 1 or 0.
    Self(self).SetHDR(value != 0);
}
MonoArray* Camera_GetHDRWarnings(MonoObject* self)
{
    return StringVectorToScriptingArray(Self(self).GetHDRWarnings());
}
float Camera_get_orthographicSize(MonoObject* self)
{
    return Self(self).GetOrthographicSize();
}
void Camera_set_orthographicSize(MonoObject* self, float value)
{
    Self(self).SetOrthographicSize(value);
}
ManagedBool Camera_get_orthographic(MonoObject* self)
{
    return Self(self).GetOrthographic() ? 1 : 0;
}
void Camera_set_orthographic(MonoObject* self, ManagedBool value)
{
    Self(self).SetOrthographic(value != 0);
}
int32_t Camera_get_opaqueSortMode(MonoObject* self)
{
    return Self(self).GetOpaqueSortMode();
}
void Camera_set_opaqueSortMode(MonoObject* self, int32_t value)
{
    Self(self).SetOpaqueSortMode(value);
}
int32_t Camera_get_transparencySortMode(MonoObject* self)
{
    return Self(self).GetTransparencySortMode();
}
void Camera_set_transparencySortMode(MonoObject* self, int32_t value)
{
    Self(self).SetTransparencySortMode(value);
}
float Camera_get_depth(MonoObject* self)
{
    return Self(self).GetDepth();
}
void Camera_set_depth(MonoObject* self, float value)
{
    Self(self).SetDepth(value);
}
float Camera_get_aspect(MonoObject* self)
{
    return Self(self).GetAspect();
}
void Camera_set_aspect(MonoObject* self, float value)
{
    Self(self).SetAspect(value);
}
// The mask is unsigned natively and signed in managed code, and the cast keeps the bits: with all
// 32 layers set, the script sees -1.
int32_t Camera_get_cullingMask(MonoObject* self)
{
    return static_cast<int32_t>(Self(self).GetCullingMask());
}
void Camera_set_cullingMask(MonoObject* self, int32_t value)
{
    // The reverse cast is well defined for negative input: -1 becomes 4294967295, which is every
    // layer bit set.
    Self(self).SetCullingMask(static_cast<uint32_t>(value));
}
// A layer index, not a mask, and the same for all cameras, so no self is needed. Index 31 is the
// highest bit of a 32-bit culling mask, 1u << 31.
int32_t Camera_get_PreviewCullingLayer()
{
    return 31;
}
int32_t Camera_get_eventMask(MonoObject* self)
{
    return static_cast<int32_t>(Self(self).GetEventMask());
}
// Together with the culling mask this decides which layers the mouse ray casts can hit; see
// MouseLayerMask.
void Camera_set_eventMask(MonoObject* self, int32_t value)
{
    Self(self).SetEventMask(static_cast<uint32_t>(value));
}
// Structs cross this boundary by address: getters write into storage the managed caller provides,
// and setters read from it during the call. The pointers are dereferenced without a test.
void Camera_INTERNAL_get_backgroundColor(MonoObject* self, ColorRGBAf* value)
{
    *value = Self(self).GetBackgroundColor();
}
void Camera_INTERNAL_set_backgroundColor(MonoObject* self, const ColorRGBAf* value)
{
    Self(self).SetBackgroundColor(*value);
}
// This pair works on the normalised viewport rectangle, while the pixelRect pair below works on
// the screen rectangle. Both describe the same viewport, so the two must not be mixed up when
// values are copied between cameras.
void Camera_INTERNAL_get_rect(MonoObject* self, Rectf* value)
{
    *value = Self(self).GetNormalizedViewportRect();
}
void Camera_INTERNAL_set_rect(MonoObject* self, const Rectf* value)
{
    Self(self).SetNormalizedViewportRect(*value);
}
void Camera_INTERNAL_get_pixelRect(MonoObject* self, Rectf* value)
{
    *value = Self(self).GetScreenViewportRect();
}
void Camera_INTERNAL_set_pixelRect(MonoObject* self, const Rectf* value)
{
    Self(self).SetScreenViewportRect(*value);
}
MonoObject* Camera_get_targetTexture(MonoObject* self)
{
    // Goes by way of the instance ID, so the texture object is looked up at the time of the call.
    const int32_t id = Self(self).GetTargetTexture().GetInstanceID();
    return Scripting::ScriptingWrapperFor(static_cast<Object*>(PPtr<Object>::FromInstanceID(id)));
}
void Camera_set_targetTexture(MonoObject* self, MonoObject* texture)
{
    Camera& camera = Self(self);
    RenderTexture* target = ScriptingObjectOf<RenderTexture>(texture);
    // A null or destroyed texture becomes ID 0, the null reference, so assigning null in a script
    // removes the target texture.
    camera.SetTargetTexture(
        RenderTextureRef::FromInstanceID(target != nullptr ? target->GetInstanceID() : 0));
}
void Camera_SetTargetBuffersImpl(MonoObject* self, const ManagedRenderBuffer* color,
                                 const ManagedRenderBuffer* depth)
{
    // Kept in a named local because the camera takes the colour buffers by pointer. One buffer is
    // passed as an array of length 1, the same form the MRT variant uses for up to eight.
    const Camera::ScriptRenderBuffer colorBuffer = ToScriptRenderBuffer(*color);
    Self(self).SetTargetBuffersScript(1, &colorBuffer, ToScriptRenderBuffer(*depth));
}
// The count is tested before self.
void Camera_SetTargetBuffersMRTImpl(MonoObject* self, MonoArray* colors, const ManagedRenderBuffer* depth)
{
    const uint32_t count = scripting_array_length_safe(colors);
    // Accepts 1 to 8 colour buffers. An empty array or one of 9 is logged and ignored without an
    // exception, and the camera keeps its earlier targets.
    if (count < 1 || count > 8)
    {
        ErrorString("Invalid color buffer count for SetTargetBuffers");
        return;
    }
    Camera& camera = Self(self);
    // Managed elements are converted into a contiguous native array because the camera expects its
    // own struct type. The vector is local, so the pointer handed over is valid for the length of
    // that call.
    std::vector<Camera::ScriptRenderBuffer> buffers;
    // The element size passed for the address is the stride through the managed array, so
    // ManagedRenderBuffer must have the same layout as its managed counterpart.
    for (uint32_t i = 0; i < count; ++i)
        buffers.push_back(ToScriptRenderBuffer(*static_cast<const ManagedRenderBuffer*>(
            scripting_array_element_ptr(colors, i, sizeof(ManagedRenderBuffer)))));
    camera.SetTargetBuffersScript(static_cast<int>(count), buffers.data(), ToScriptRenderBuffer(*depth));
}
int32_t Camera_get_pixelWidth(MonoObject* self)
{
    // Taken from the integer viewport rectangle, not from the float one behind pixelRect, so the
    // rounding is the camera's own and pixelHeight follows the same rule.
    return Self(self).GetScreenViewportRectInt().width;
}
int32_t Camera_get_pixelHeight(MonoObject* self)
{
    return Self(self).GetScreenViewportRectInt().height;
}
void Camera_INTERNAL_get_cameraToWorldMatrix(MonoObject* self, Matrix4x4f* value)
{
    *value = Self(self).GetCameraToWorldMatrix();
}
void Camera_INTERNAL_get_worldToCameraMatrix(MonoObject* self, Matrix4x4f* value)
{
    *value = Self(self).GetWorldToCameraMatrix();
}
// Replaces the view matrix with one supplied by the script. Camera_ResetWorldToCameraMatrix is the
// counterpart to call when the script is done with it.
void Camera_INTERNAL_set_worldToCameraMatrix(MonoObject* self, const Matrix4x4f* value)
{
    Self(self).SetWorldToCameraMatrix(*value);
}
void Camera_ResetWorldToCameraMatrix(MonoObject* self)
{
    Self(self).ResetWorldToCameraMatrix();
}
void Camera_INTERNAL_get_projectionMatrix(MonoObject* self, Matrix4x4f* value)
{
    *value = Self(self).GetProjectionMatrix();
}
// The matrix is stored as given, without a check that it can be inverted.
// Camera_CalculateObliqueMatrix starts from whatever GetProjectionMatrix returns, so a custom
// projection feeds into it as well.
void Camera_INTERNAL_set_projectionMatrix(MonoObject* self, const Matrix4x4f* value)
{
    Self(self).SetProjectionMatrix(*value);
}
void Camera_ResetProjectionMatrix(MonoObject* self)
{
    Self(self).ResetProjectionMatrix();
}
// Aspect and projection are reset separately: this call leaves it to Camera_ResetProjectionMatrix
// to deal with a projection set by a script.
void Camera_ResetAspect(MonoObject* self)
{
    Self(self).ResetAspect();
}
void Camera_INTERNAL_get_velocity(MonoObject* self, Vector3f* value)
{
    *value = Self(self).GetVelocity();
}
int32_t Camera_get_clearFlags(MonoObject* self)
{
    return Self(self).GetClearFlags();
}
void Camera_set_clearFlags(MonoObject* self, int32_t value)
{
    Self(self).SetClearFlags(value);
}
ManagedBool Camera_get_stereoEnabled(MonoObject* self)
{
    return Self(self).GetStereoEnabled() ? 1 : 0;
}
float Camera_get_stereoSeparation(MonoObject* self)
{
    return Self(self).GetStereoSeparation();
}
void Camera_set_stereoSeparation(MonoObject* self, float value)
{
    Self(self).SetStereoSeparation(value);
}
float Camera_get_stereoConvergence(MonoObject* self)
{
    return Self(self).GetStereoConvergence();
}
void Camera_set_stereoConvergence(MonoObject* self, float value)
{
    Self(self).SetStereoConvergence(value);
}
// Enum-like settings such as this one cross as plain integers and are not checked against the
// valid values here.
int32_t Camera_get_cameraType(MonoObject* self)
{
    return Self(self).GetCameraType();
}
void Camera_set_cameraType(MonoObject* self, int32_t value)
{
    Self(self).SetCameraType(value);
}
ManagedBool Camera_get_stereoMirrorMode(MonoObject* self)
{
    return Self(self).GetStereoMirrorMode() ? 1 : 0;
}
void Camera_set_stereoMirrorMode(MonoObject* self, ManagedBool value)
{
    Self(self).SetStereoMirrorMode(value != 0);
}
int32_t Camera_get_targetDisplay(MonoObject* self)
{
    return Self(self).GetTargetDisplay();
}
void Camera_set_targetDisplay(MonoObject* self, int32_t value)
{
    Self(self).SetTargetDisplay(value);
}
// The point comes in by address and the result goes back by value, so the script's own vector is
// not changed. The other point conversions below work the same way.
Vector3f Camera_WorldToScreenPoint(MonoObject* self, const Vector3f* point)
{
    return Self(self).WorldToScreenPoint(*point);
}
Vector3f Camera_WorldToViewportPoint(MonoObject* self, const Vector3f* point)
{
    return Self(self).WorldToViewportPoint(*point);
}
Vector3f Camera_ViewportToWorldPoint(MonoObject* self, const Vector3f* point)
{
    return Self(self).ViewportToWorldPoint(*point);
}
Vector3f Camera_ScreenToWorldPoint(MonoObject* self, const Vector3f* point)
{
    return Self(self).ScreenToWorldPoint(*point);
}
Vector3f Camera_ScreenToViewportPoint(MonoObject* self, const Vector3f* point)
{
    return Self(self).ScreenToViewportPoint(*point);
}
Vector3f Camera_ViewportToScreenPoint(MonoObject* self, const Vector3f* point)
{
    return Self(self).ViewportToScreenPoint(*point);
}
Ray Camera_ViewportPointToRay(MonoObject* self, const Vector3f* point)
{
    // Only x and y are used: (0.5, 0.5, 0) and (0.5, 0.5, 7) give the same ray.
    // Camera_ScreenPointToRay drops z in the same way.
    return Self(self).ViewportPointToRay(Vector2f(point->x, point->y));
}
Ray Camera_ScreenPointToRay(MonoObject* self, const Vector3f* point)
{
    return Self(self).ScreenPointToRay(Vector2f(point->x, point->y));
}
MonoObject* Camera_get_current()
{
    // The current camera belongs to the render manager, not to a Camera object, so this binding
    // takes no self. Camera_SetupCurrent with a null camera clears it.
    return Scripting::ScriptingWrapperFor(GetRenderManager().GetCurrentCamera());
}
MonoArray* Camera_get_allCameras()
{
    // Collected once and used for both the length and the contents, so the array fits the list
    // exactly. Each call builds a new array; Camera_GetAllCameras lets a script reuse its own.
    const std::vector<Object*> cameras = AllCameras();
    const CommonScriptingClasses* common = GetScriptApiCommonClasses();
    // The class lookup tolerates missing common classes by passing a null class on, and a null
    // array in return is handed to the script unfilled.
    MonoArray* array = scripting_array_new(common != nullptr ? common->camera : nullptr, sizeof(MonoObject*),
                                           static_cast<uint32_t>(cameras.size()));
    if (array != nullptr)
        ObjectListToScriptingArray(array, cameras, 0);
    return array;
}
int32_t Camera_get_allCamerasCount()
{
    return CameraCount();
}
int32_t Camera_GetAllCameras(MonoArray* cameras)
{
    // The null test has to come first because the length is read from the array below.
    Scripting::RaiseIfNull(cameras);
    const std::vector<Object*> list = AllCameras();
    // The array may be larger than needed but not smaller: with 3 cameras, a length of 2 raises
    // while 3 and 5 pass. The check relies on the raise not returning, since the fill that follows
    // uses the whole list.
    if (scripting_array_length(cameras) < list.size())
        Scripting::RaiseArgumentException(
            "Passed in array to fill with cameras is to small to hold the number of "
            "cameras. Use Camera.allCamerasCount to get the needed size.");
    return ObjectListToScriptingArray(cameras, list, 0);
}
void Camera_Render(MonoObject* self)
{
    // No replacement shader and an empty tag mean an ordinary render with the camera's own
    // settings.
    Self(self).StandaloneRender(kRenderFlagSetRenderTarget, nullptr, std::string());
}
// The tag is converted before self is tested.
void Camera_RenderWithShader(MonoObject* self, MonoObject* shader, MonoString* tag)
{
    const std::string text = ICallString{tag}.AsUTF8();
    // The shader applies to this one render and is not stored on the camera. A null shader with an
    // empty tag makes the same call as Camera_Render.
    Self(self).StandaloneRender(kRenderFlagSetRenderTarget, ScriptingObjectOf<Shader>(shader), text);
}
// Stores the shader and tag on the camera, unlike Camera_RenderWithShader, so they stay in force
// until replaced or cleared by Camera_ResetReplacementShader.
void Camera_SetReplacementShader(MonoObject* self, MonoObject* shader, MonoString* tag)
{
    Self(self).SetReplacementShader(PPtr<Shader>(ScriptingObjectOf<Shader>(shader)),
                                    ICallString{tag}.AsUTF8());
}
void Camera_ResetReplacementShader(MonoObject* self)
{
    // There is no separate native reset: a null shader reference with an empty tag takes the place
    // of the stored pair.
    Self(self).SetReplacementShader(PPtr<Shader>(), std::string());
}
ManagedBool Camera_get_useOcclusionCulling(MonoObject* self)
{
    return Self(self).GetUseOcclusionCulling() ? 1 : 0;
}
void Camera_set_useOcclusionCulling(MonoObject* self, ManagedBool value)
{
    Self(self).SetUseOcclusionCulling(value != 0);
}
void Camera_RenderDontRestore(MonoObject* self)
{
    // The same render as Camera_Render with one more flag, which leaves the render state as the
    // camera set it. Code that runs afterwards must not count on the earlier state.
    Self(self).StandaloneRender(kRenderFlagSetRenderTarget | kRenderFlagDontRestoreRenderState, nullptr,
                                std::string());
}
// Never raises: a null or destroyed camera makes the screen the target again.
void Camera_SetupCurrent(MonoObject* camera)
{
    // Gives null both for a null argument and for a managed object whose native camera is gone,
    // which is why Self is not used here.
    Camera* live = ScriptingObjectOf<Camera>(camera);
    RenderManager& manager = GetRenderManager();
    if (live == nullptr)
    {
        manager.SetCurrentCamera(nullptr);
        // Goes together with clearing the current camera; leaving it out would keep the last
        // render texture active although no camera is current.
        RenderTexture::SetActive(nullptr, 0, -1, 0);
        return;
    }
    ShaderLab::ShaderPassContext context;
    // The context starts from the global shader properties, so the setup sees the values shared by
    // all shaders. It is a local and ends with this call.
    context.properties = ShaderLab::GetGlobalPropertySheet();
    live->StandaloneSetup(context);
}
// The texture is tested before self.
ManagedBool Camera_Internal_RenderToCubemap(MonoObject* self, MonoObject* texture, int32_t faceMask)
{
    // Looked up as the base class Texture because two managed calls are bound to this function,
    // one for render textures and one for cubemaps.
    Texture* target = ScriptingObjectOf<Texture>(texture);
    if (target == nullptr)
    {
        ErrorString("Cubemap must not be null");
        // Failure is told twice, by a log message and by the false result; no exception is raised
        // for a missing texture.
        return 0;
    }
    return Self(self).StandaloneRenderToCubemap(target, faceMask) ? 1 : 0;
}
MonoArray* Camera_get_layerCullDistances(MonoObject* self)
{
    // Points at the camera's own kNumLayers floats. They are copied below, so a script that edits
    // the returned array changes nothing until it assigns the array back.
    const float* distances = Self(self).GetLayerCullDistances();
    const CommonScriptingClasses* common = GetScriptApiCommonClasses();
    MonoArray* array =
        scripting_array_new(common != nullptr ? common->floatSingle : nullptr, sizeof(float), kNumLayers);
    if (array != nullptr)
        std::memcpy(scripting_array_element_ptr(array, 0, sizeof(float)), distances,
                    kNumLayers * sizeof(float));
    return array;
}
// Both array checks come before the test of self.
void Camera_set_layerCullDistances(MonoObject* self, MonoArray* distances)
{
    Scripting::RaiseIfNull(distances);
    // The camera receives a bare pointer without a length, so the count has to match exactly: 31
    // floats would be read past their end, and 33 are refused as well.
    if (scripting_array_length(distances) != kNumLayers)
        Scripting::RaiseZelvaException(" Array needs to contain exactly 32 floats for layerCullDistances.");
    Self(self).SetLayerCullDistances(
        static_cast<const float*>(scripting_array_element_ptr(distances, 0, sizeof(float))));
}
ManagedBool Camera_get_layerCullSpherical(MonoObject* self)
{
    return Self(self).GetLayerCullSpherical() ? 1 : 0;
}
void Camera_set_layerCullSpherical(MonoObject* self, ManagedBool value)
{
    Self(self).SetLayerCullSpherical(value != 0);
}
// A missing source is logged before self is tested.
void Camera_CopyFrom(MonoObject* self, MonoObject* other)
{
    Camera* source = ScriptingObjectOf<Camera>(other);
    // A destroyed source camera counts as missing too. The target is left untouched and the script
    // sees a log message, not an exception.
    if (source == nullptr)
    {
        ErrorString("Camera to copy from must not be null");
        return;
    }
    Self(self).CopyFrom(*source);
}
int32_t Camera_get_depthTextureMode(MonoObject* self)
{
    return Self(self).GetDepthTextureMode();
}
void Camera_set_depthTextureMode(MonoObject* self, int32_t value)
{
    Self(self).SetDepthTextureMode(value);
}
ManagedBool Camera_get_clearStencilAfterLightingPass(MonoObject* self)
{
    return Self(self).GetClearStencilAfterLightingPass() ? 1 : 0;
}
void Camera_set_clearStencilAfterLightingPass(MonoObject* self, ManagedBool value)
{
    Self(self).SetClearStencilAfterLightingPass(value != 0);
}

// The ray is normalised first; the early returns come before self is tested.
bool PrepareMouseRay(const Ray* ray, float distance, Ray& normalised)
{
    // The limit is the float epsilon, 2 to the power of -23. Zero, negative and vanishingly short
    // distances are all turned away, so no ray cast is started for them.
    if (distance < 1.1920929e-7f)
        return false;
    const Vector3f& d = ray->direction;
    // Squares are summed in double because they can leave the float range: a component of 1e20
    // squares to 1e40, above the float maximum of about 3.4e38, while the root, 1e20, fits again.
    const float length =
        static_cast<float>(std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z));
    // Rejects directions of about 0.00001 or shorter, which protects the division below from a
    // zero length.
    if (length <= 9.99999974738e-6f)
        return false;
    // Written on success alone, so callers must not read it after a false result. Direction (3, 4,
    // 0) has length 5 and becomes (0.6, 0.8, 0). With a unit direction the distance passed to the
    // ray cast is a true length.
    normalised = Ray(ray->origin, d / length);
    return true;
}
uint32_t MouseLayerMask(const Camera& camera)
{
    // A layer must be in both masks, and layer 2 is left out whatever they say. Culling mask 0xFF
    // and event mask 0x0F give 0x0F, and clearing bit 2 leaves 0x0B, which is layers 0, 1 and 3.
    return camera.GetCullingMask() & camera.GetEventMask() & ~(1u << 2);
}
// Command buffers at the camera's render events: the native record behind a managed
// CommandBuffer, each list entry holding one reference.
RenderingCommandBuffer* CameraCommandBufferOf(MonoObject* buffer)
{
    // The pointer is returned without an added reference, so whoever keeps it has to take one.
    // Camera_GetCommandBuffers does this for its new wrappers.
    return buffer != nullptr ? static_cast<RenderingCommandBuffer*>(GetNativePointerOfManaged(buffer))
                             : nullptr;
}
void Camera_AddCommandBuffer(MonoObject* self, int32_t event, MonoObject* buffer)
{
    Camera& camera = Self(self);
    // A null or released buffer is refused by the camera with its message.
    camera.AddCommandBuffer(event, CameraCommandBufferOf(buffer));
}
void Camera_RemoveCommandBuffer(MonoObject* self, int32_t event, MonoObject* buffer)
{
    Camera& camera = Self(self);
    // Removing a null or released buffer is silently ignored, in contrast to adding one, since
    // there is no record to look for.
    if (RenderingCommandBuffer* record = CameraCommandBufferOf(buffer))
        camera.RemoveCommandBuffer(event, record);
}
void Camera_RemoveCommandBuffers(MonoObject* self, int32_t event)
{
    // Clears one event; Camera_RemoveAllCommandBuffers clears the buffers of all events.
    Self(self).RemoveCommandBuffers(event);
}
void Camera_RemoveAllCommandBuffers(MonoObject* self)
{
    Self(self).RemoveAllCommandBuffers();
}
// A new managed CommandBuffer per list entry (made without its constructor), each holding a
// reference of its own that its release gives back.
MonoArray* Camera_GetCommandBuffers(MonoObject* self, int32_t event)
{
    Camera& camera = Self(self);
    int count = 0;
    // The result leads into the camera's own list and the count comes back through the second
    // argument. The list is read in the loop below before anything else could alter it.
    RenderingCommandBuffer* const* buffers = camera.GetCommandBuffers(event, count);
    MonoClass* klass = GetBuiltinMonoClass("CommandBuffer", "ZelvaEngine.Rendering", true);
    if (klass == nullptr)
        return nullptr;
    // An event without buffers gives an array of length 0. A null array is returned when the class
    // is missing or the allocation fails.
    MonoArray* array =
        scripting_array_new(klass, sizeof(MonoObject*), uint32_t(buffers != nullptr ? count : 0));
    for (int i = 0; array != nullptr && buffers != nullptr && i < count; ++i)
    {
        MonoObject* managed = scripting_object_new(klass);
        // Stops before a reference is taken, so a failed allocation leaks none. Slots from this
        // index on stay null in the returned array.
        if (managed == nullptr)
            break;
        // Taken before the pointer is stored, so the wrapper owns a reference apart from the
        // camera's. Without it, releasing the wrapper would give back the reference the camera's
        // list relies on.
        buffers[i]->AddRef();
        SetNativePointerOfManaged(managed, buffers[i]);
        scripting_array_set_object(array, uint32_t(i), managed);
    }
    return array;
}
int32_t Camera_get_commandBufferCount(MonoObject* self)
{
    return Self(self).GetCommandBufferCount();
}

MonoObject* Camera_RaycastTry(MonoObject* self, const Ray* ray, float distance, int32_t, int32_t triggerMode)
{
    const IRaycast* raycast = GetRaycastInterface();
    Ray normalised;
    // A missing physics module and an unusable ray both answer null, the same as a miss. This
    // happens before self is resolved, so such a call does not report a bad camera.
    if (raycast == nullptr || !PrepareMouseRay(ray, distance, normalised))
        return nullptr;
    const Camera& camera = Self(self);
    RaycastHit hit;
    // The layers come from the camera's own masks, and the trigger mode is passed on as the script
    // gave it. `hit` is read just after a successful cast.
    if (!raycast->Raycast(normalised, distance, MouseLayerMask(camera), triggerMode, hit))
        return nullptr;
    return Scripting::ScriptingWrapperFor(raycast->GetGameObject(hit));
}
// The 2D counterpart of Camera_RaycastTry, with the same early returns and the same camera masks.
// It takes no trigger mode and hands over the ray as separate origin and direction.
MonoObject* Camera_RaycastTry2D(MonoObject* self, const Ray* ray, float distance)
{
    const IPhysics2D* physics = GetIPhysics2D();
    Ray normalised;
    if (physics == nullptr || !PrepareMouseRay(ray, distance, normalised))
        return nullptr;
    const Camera& camera = Self(self);
    RaycastHit2D hit;
    // The cast to int keeps the mask's bits; a mask that includes layer 31 becomes negative but
    // still selects the same layers.
    if (!physics->GetRayIntersectionFirst(normalised.origin, normalised.direction, distance,
                                          static_cast<int>(MouseLayerMask(camera)), hit))
        return nullptr;
    return Scripting::ScriptingWrapperFor(physics->GetHitGameObject(hit));
}
// Zero maps to 0, not to 1: inputs -3, 0 and 5 give -1, 0 and 1. A plane with no tilt in x or y
// therefore picks the middle of that axis in the corner below.
float Sign(float value)
{
    return value > 0.0f ? 1.0f : (value < 0.0f ? -1.0f : 0.0f);
}
// The projection whose near plane is the camera-space clip plane; the camera is not changed.
Matrix4x4f Camera_CalculateObliqueMatrix(MonoObject* self, const Vector4f* plane)
{
    // A copy, which is changed and returned. Its bottom row stays as it is, so x, y and the
    // perspective divide are unaffected and just the depth row is rebuilt.
    Matrix4x4f projection = Self(self).GetProjectionMatrix();
    Matrix4x4f inverse;
    Matrix4x4f::Invert_Full(projection, inverse);
    // The clip-space point on the far plane, at z = 1 and w = 1, towards the side the plane's
    // normal points to. Multiplying it by the inverse projection gives q, the same point in camera
    // space.
    const Vector4f corner(Sign(plane->x), Sign(plane->y), 1.0f, 1.0f);
    Vector4f q;
    for (int row = 0; row < 4; ++row)
        (&q.x)[row] = inverse.Get(row, 0) * corner.x + inverse.Get(row, 1) * corner.y +
                      inverse.Get(row, 2) * corner.z + inverse.Get(row, 3) * corner.w;
    // Scales the plane so that q keeps depth 1. With near 1 and far 3 the last two rows are (0, 0,
    // -2, -3) and (0, 0, -1, 0); for the plane (0, 0, -1, -2), q is (0, 0, -1, 1/3), the dot
    // product is 1/3 and s is 6. A plane through q would make the divisor 0.
    const float s = 2.0f / (plane->x * q.x + plane->y * q.y + plane->z * q.z + plane->w * q.w);
    const float c[4] = {plane->x, plane->y, plane->z, plane->w};
    // Subtracting the bottom row makes depth divided by w equal -1 on the plane, the near limit.
    // The numbers above give the row (0, 0, -5, -12): at z = -2 depth is -2 and w is 2, so -1; at
    // z = -3 both are 3, so 1. The loop writes row 2 and reads row 3, so column order does not
    // matter.
    for (int column = 0; column < 4; ++column)
        projection.Get(2, column) = c[column] * s - projection.Get(3, column);
    return projection;
}

// Prefixes the class name by joining literals, so CAMERA("Render") is
// "ZelvaEngine.Camera::Render".
#define CAMERA(name) "ZelvaEngine.Camera::" name
// The strings are the managed names and need not match the function names: several carry an
// INTERNAL_CALL_ prefix that the functions lack. Both cubemap names lead to one function, and
// IsFiltered is bound to a shared constant that answers true. A binding that is written above but
// not listed here cannot be found through the table.
#define CAMERA_BINDINGS(X)                                                                                   \
    X(CAMERA("get_fieldOfView"), Camera_get_fieldOfView)                                                     \
    X(CAMERA("set_fieldOfView"), Camera_set_fieldOfView)                                                     \
    X(CAMERA("get_nearClipPlane"), Camera_get_nearClipPlane)                                                 \
    X(CAMERA("set_nearClipPlane"), Camera_set_nearClipPlane)                                                 \
    X(CAMERA("get_farClipPlane"), Camera_get_farClipPlane)                                                   \
    X(CAMERA("set_farClipPlane"), Camera_set_farClipPlane)                                                   \
    X(CAMERA("get_renderingPath"), Camera_get_renderingPath)                                                 \
    X(CAMERA("set_renderingPath"), Camera_set_renderingPath)                                                 \
    X(CAMERA("get_actualRenderingPath"), Camera_get_actualRenderingPath)                                     \
    X(CAMERA("get_hdr"), Camera_get_hdr)                                                                     \
    X(CAMERA("set_hdr"), Camera_set_hdr)                                                                     \
    X(CAMERA("GetHDRWarnings"), Camera_GetHDRWarnings)                                                       \
    X(CAMERA("get_orthographicSize"), Camera_get_orthographicSize)                                           \
    X(CAMERA("set_orthographicSize"), Camera_set_orthographicSize)                                           \
    X(CAMERA("get_orthographic"), Camera_get_orthographic)                                                   \
    X(CAMERA("set_orthographic"), Camera_set_orthographic)                                                   \
    X(CAMERA("get_opaqueSortMode"), Camera_get_opaqueSortMode)                                               \
    X(CAMERA("set_opaqueSortMode"), Camera_set_opaqueSortMode)                                               \
    X(CAMERA("get_transparencySortMode"), Camera_get_transparencySortMode)                                   \
    X(CAMERA("set_transparencySortMode"), Camera_set_transparencySortMode)                                   \
    X(CAMERA("get_depth"), Camera_get_depth)                                                                 \
    X(CAMERA("set_depth"), Camera_set_depth)                                                                 \
    X(CAMERA("get_aspect"), Camera_get_aspect)                                                               \
    X(CAMERA("set_aspect"), Camera_set_aspect)                                                               \
    X(CAMERA("get_cullingMask"), Camera_get_cullingMask)                                                     \
    X(CAMERA("set_cullingMask"), Camera_set_cullingMask)                                                     \
    X(CAMERA("get_PreviewCullingLayer"), Camera_get_PreviewCullingLayer)                                     \
    X(CAMERA("get_eventMask"), Camera_get_eventMask)                                                         \
    X(CAMERA("set_eventMask"), Camera_set_eventMask)                                                         \
    X(CAMERA("INTERNAL_get_backgroundColor"), Camera_INTERNAL_get_backgroundColor)                           \
    X(CAMERA("INTERNAL_set_backgroundColor"), Camera_INTERNAL_set_backgroundColor)                           \
    X(CAMERA("INTERNAL_get_rect"), Camera_INTERNAL_get_rect)                                                 \
    X(CAMERA("INTERNAL_set_rect"), Camera_INTERNAL_set_rect)                                                 \
    X(CAMERA("INTERNAL_get_pixelRect"), Camera_INTERNAL_get_pixelRect)                                       \
    X(CAMERA("INTERNAL_set_pixelRect"), Camera_INTERNAL_set_pixelRect)                                       \
    X(CAMERA("get_targetTexture"), Camera_get_targetTexture)                                                 \
    X(CAMERA("set_targetTexture"), Camera_set_targetTexture)                                                 \
    X(CAMERA("SetTargetBuffersImpl"), Camera_SetTargetBuffersImpl)                                           \
    X(CAMERA("SetTargetBuffersMRTImpl"), Camera_SetTargetBuffersMRTImpl)                                     \
    X(CAMERA("get_pixelWidth"), Camera_get_pixelWidth)                                                       \
    X(CAMERA("get_pixelHeight"), Camera_get_pixelHeight)                                                     \
    X(CAMERA("INTERNAL_get_cameraToWorldMatrix"), Camera_INTERNAL_get_cameraToWorldMatrix)                   \
    X(CAMERA("INTERNAL_get_worldToCameraMatrix"), Camera_INTERNAL_get_worldToCameraMatrix)                   \
    X(CAMERA("INTERNAL_set_worldToCameraMatrix"), Camera_INTERNAL_set_worldToCameraMatrix)                   \
    X(CAMERA("INTERNAL_CALL_ResetWorldToCameraMatrix"), Camera_ResetWorldToCameraMatrix)                     \
    X(CAMERA("INTERNAL_get_projectionMatrix"), Camera_INTERNAL_get_projectionMatrix)                         \
    X(CAMERA("INTERNAL_set_projectionMatrix"), Camera_INTERNAL_set_projectionMatrix)                         \
    X(CAMERA("INTERNAL_CALL_ResetProjectionMatrix"), Camera_ResetProjectionMatrix)                           \
    X(CAMERA("INTERNAL_CALL_ResetAspect"), Camera_ResetAspect)                                               \
    X(CAMERA("INTERNAL_get_velocity"), Camera_INTERNAL_get_velocity)                                         \
    X(CAMERA("get_clearFlags"), Camera_get_clearFlags)                                                       \
    X(CAMERA("set_clearFlags"), Camera_set_clearFlags)                                                       \
    X(CAMERA("get_stereoEnabled"), Camera_get_stereoEnabled)                                                 \
    X(CAMERA("get_stereoSeparation"), Camera_get_stereoSeparation)                                           \
    X(CAMERA("set_stereoSeparation"), Camera_set_stereoSeparation)                                           \
    X(CAMERA("get_stereoConvergence"), Camera_get_stereoConvergence)                                         \
    X(CAMERA("set_stereoConvergence"), Camera_set_stereoConvergence)                                         \
    X(CAMERA("get_cameraType"), Camera_get_cameraType)                                                       \
    X(CAMERA("set_cameraType"), Camera_set_cameraType)                                                       \
    X(CAMERA("get_stereoMirrorMode"), Camera_get_stereoMirrorMode)                                           \
    X(CAMERA("set_stereoMirrorMode"), Camera_set_stereoMirrorMode)                                           \
    X(CAMERA("get_targetDisplay"), Camera_get_targetDisplay)                                                 \
    X(CAMERA("set_targetDisplay"), Camera_set_targetDisplay)                                                 \
    X(CAMERA("INTERNAL_CALL_WorldToScreenPoint"), Camera_WorldToScreenPoint)                                 \
    X(CAMERA("INTERNAL_CALL_WorldToViewportPoint"), Camera_WorldToViewportPoint)                             \
    X(CAMERA("INTERNAL_CALL_ViewportToWorldPoint"), Camera_ViewportToWorldPoint)                             \
    X(CAMERA("INTERNAL_CALL_ScreenToWorldPoint"), Camera_ScreenToWorldPoint)                                 \
    X(CAMERA("INTERNAL_CALL_ScreenToViewportPoint"), Camera_ScreenToViewportPoint)                           \
    X(CAMERA("INTERNAL_CALL_ViewportToScreenPoint"), Camera_ViewportToScreenPoint)                           \
    X(CAMERA("INTERNAL_CALL_ViewportPointToRay"), Camera_ViewportPointToRay)                                 \
    X(CAMERA("INTERNAL_CALL_ScreenPointToRay"), Camera_ScreenPointToRay)                                     \
    X(CAMERA("get_current"), Camera_get_current)                                                             \
    X(CAMERA("get_allCameras"), Camera_get_allCameras)                                                       \
    X(CAMERA("get_allCamerasCount"), Camera_get_allCamerasCount)                                             \
    X(CAMERA("GetAllCameras"), Camera_GetAllCameras)                                                         \
    X(CAMERA("Render"), Camera_Render)                                                                       \
    X(CAMERA("RenderWithShader"), Camera_RenderWithShader)                                                   \
    X(CAMERA("SetReplacementShader"), Camera_SetReplacementShader)                                           \
    X(CAMERA("INTERNAL_CALL_ResetReplacementShader"), Camera_ResetReplacementShader)                         \
    X(CAMERA("get_useOcclusionCulling"), Camera_get_useOcclusionCulling)                                     \
    X(CAMERA("set_useOcclusionCulling"), Camera_set_useOcclusionCulling)                                     \
    X(CAMERA("RenderDontRestore"), Camera_RenderDontRestore)                                                 \
    X(CAMERA("SetupCurrent"), Camera_SetupCurrent)                                                           \
    X(CAMERA("Internal_RenderToCubemapRT"), Camera_Internal_RenderToCubemap)                                 \
    X(CAMERA("Internal_RenderToCubemapTexture"), Camera_Internal_RenderToCubemap)                            \
    X(CAMERA("get_layerCullDistances"), Camera_get_layerCullDistances)                                       \
    X(CAMERA("set_layerCullDistances"), Camera_set_layerCullDistances)                                       \
    X(CAMERA("get_layerCullSpherical"), Camera_get_layerCullSpherical)                                       \
    X(CAMERA("set_layerCullSpherical"), Camera_set_layerCullSpherical)                                       \
    X(CAMERA("CopyFrom"), Camera_CopyFrom)                                                                   \
    X(CAMERA("get_depthTextureMode"), Camera_get_depthTextureMode)                                           \
    X(CAMERA("set_depthTextureMode"), Camera_set_depthTextureMode)                                           \
    X(CAMERA("get_clearStencilAfterLightingPass"), Camera_get_clearStencilAfterLightingPass)                 \
    X(CAMERA("set_clearStencilAfterLightingPass"), Camera_set_clearStencilAfterLightingPass)                 \
    X(CAMERA("IsFiltered"), ScriptingConstant::True)                                                         \
    X(CAMERA("AddCommandBuffer"), Camera_AddCommandBuffer)                                                   \
    X(CAMERA("RemoveCommandBuffer"), Camera_RemoveCommandBuffer)                                             \
    X(CAMERA("RemoveCommandBuffers"), Camera_RemoveCommandBuffers)                                           \
    X(CAMERA("RemoveAllCommandBuffers"), Camera_RemoveAllCommandBuffers)                                     \
    X(CAMERA("GetCommandBuffers"), Camera_GetCommandBuffers)                                                 \
    X(CAMERA("get_commandBufferCount"), Camera_get_commandBufferCount)                                       \
    X(CAMERA("INTERNAL_CALL_RaycastTry"), Camera_RaycastTry)                                                 \
    X(CAMERA("INTERNAL_CALL_RaycastTry2D"), Camera_RaycastTry2D)                                             \
    X(CAMERA("INTERNAL_CALL_CalculateObliqueMatrix"), Camera_CalculateObliqueMatrix)

ZELVA_DEFINE_BINDING_TABLE(kCameraBindings, CAMERA_BINDINGS)
} // namespace

// Stands outside the unnamed namespace so that the table can be reached from elsewhere; the adder
// below takes the address of this getter to register it.
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetCameraBindingTable, kCameraBindings)

// This file's parts of the core tables.
ZELVA_DEFINE_BINDING_TABLE_ADDER(AddCameraBindingTables,
                                 {kCoreTableCamera, kCameraPlaceCamera, &GetCameraBindingTable})
