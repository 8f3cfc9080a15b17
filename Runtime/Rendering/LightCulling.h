#pragma once
// Light culling of one camera: which lights can affect what the camera sees. Directional
// lights are always kept; spot and point lights are culled by their bounding sphere against
// the culling planes. A light just outside the planes (closer than twice its radius) is kept
// "off view" with a fade so that objects near the frustum edge keep being lit smoothly. The
// result, a VisibleLightList in a fixed group order, is what the per-object light lists and
// the render loops read.

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Plane.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Lighting/LightRenderData.h"

#include <cstdint>
#include <span>
#include <vector>

class Texture;
struct ShadowedLight;
struct UmbraVisibility;

// One local light's culling sphere: radius = range for a point light, the cone's slant
// length (range / cos(angle / 2)) for a spot light.
struct LightCullSphere
{
    Vector3f position;
    float radius = 0.0f;
};

// Normalized viewport rectangle (origin bottom-left); onScreen when it is not empty.
struct LightScreenRect
{
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    bool onScreen = false;
};

struct VisibleLight
{
    // The light's record in the render's list (which the list of visible lights keeps alive);
    // null for a visible light made without one.
    const LightRenderData* data = nullptr;
    ShadowedLight* shadowedLight = nullptr;
    bool castsShadowsInView = false;
    bool lightsView = false;
    int32_t lightmapBakeType = 0; // 0 realtime, 1 mixed, 2 baked
    uint32_t cullingMask = 0xFFFFFFFFu;
    bool intersectsNear = false;
    bool intersectsFar = false;
    AABB bounds;
    float screenRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool hasCookie = false;
    int32_t renderMode = 0; // 0 automatic, 1 forced per-pixel, 2 forced per-vertex
    int32_t type = 1;       // 0 spot, 1 directional, 2 point, 3 area
    int32_t visibleIndex = -1;
    Vector3f position;
    float range = 0.0f;
    float luminance = 0.0f;
    bool offView = false;
    float fade = 1.0f;
    // Copies of the record's values that the per-object tests read.
    bool hasShadows = false;
    // The light's final colour (colour x intensity, linear in a linear-space game): the one
    // colour every path shades with.
    ColorRGBAf color = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
    Vector3f forward = Vector3f(0.0f, 0.0f, 1.0f);
    float spotAngle = 0.0f;
    Matrix4x4f worldToLocal;
};

struct VisibleLightList
{
    std::vector<VisibleLight> lights;
    // The records the lights point at.
    LightRenderRecords records;
    bool hasMainLight = false;
    int32_t directionalCount = 0;
    int32_t spotCount = 0;
    int32_t pointCount = 0;
    int32_t offViewSpotCount = 0;
    int32_t offViewPointCount = 0;
    bool anyDirectionalShadows = false;

    void Clear();
};

// What light culling reads from the camera.
struct LightCullingCamera
{
    Vector3f position;
    Vector3f viewDirection = Vector3f(0.0f, 0.0f, 1.0f);
    float nearPlane = 0.3f;
    float farPlane = 1000.0f;
    float shadowDistance = 0.0f;
    Matrix4x4f worldToClip;
    const Plane* planes = nullptr;
    int planeCount = 0;
    uint32_t cullingMask = 0xFFFFFFFFu;
    // The cull's occlusion result; when set (and the occlusion module is present) every
    // range drops the in-view lights it reports hidden.
    const UmbraVisibility* occlusion = nullptr;
    // The scene's lights, from the camera's record (empty: none are culled).
    LightRenderRecords lights;
};

// An off-view local light: index into the local lights and its fade.
struct OffViewLight
{
    int index = 0;
    float fade = 1.0f;
};

// The temporary arrays of one culling pass.
struct LocalLightCullOutput
{
    std::vector<int> visible;
    std::vector<OffViewLight> offView;
    std::vector<LightScreenRect> screenRects; // one per local light
};

// The camera's lights in the records' order: directional ones, and the local ones with their
// spheres and "has shadows" flags. Skipped: area lights, baked-only lights, lights outside
// the mask, lights dimmer than 0.001, degenerate lights; another type logs an error.
void GatherCameraLights(std::span<const LightRenderData> lights, uint32_t cameraCullingMask,
                        std::vector<const LightRenderData*>& directional,
                        std::vector<const LightRenderData*>& local, std::vector<LightCullSphere>& spheres,
                        std::vector<bool>& localShadows);

// Main directional light first, then the others in order; sets the directional counts.
void AddDirectionalVisibleLights(const LightRenderData* const* lights, int count, VisibleLightList& list);

// Culls spheres [start, start + count) against the planes: in view when the radius exceeds
// the distance behind the planes, off view with fade 1 - (d - r) / r when twice the radius
// does.
void CullLocalLightRange(const LightCullSphere* spheres, int start, int count, const Plane* planes,
                         int planeCount, std::vector<int>& visible, std::vector<OffViewLight>& offView);

// The normalized screen rectangle of a light volume given by its corners (8 for a box, 5 for
// a spot pyramid with the apex first), clipped against the pushed-out near plane.
LightScreenRect ComputeLightScreenRect(const Vector3f* corners, int cornerCount, float range,
                                       const LightCullingCamera& camera);

// Builds the in-view and off-view local records, spots then points.
void AddLocalVisibleLights(const LightCullingCamera& camera, const LightRenderData* const* local,
                           const LightCullSphere* spheres, LocalLightCullOutput& culled,
                           VisibleLightList& list);

// The whole light culling of one camera from its render's light records: gathering, the
// directional records, the local spheres culled in ranges on the job queue (waited for),
// then the local records. The list keeps the records alive.
void CullCameraLights(const LightCullingCamera& camera, VisibleLightList& list);

// The texture a record names by instance ID (a cookie or an attenuation texture), or null
// when there is none or it is gone.
Texture* LightTexture(int32_t instanceID);

// The one conversion of a light's record into a visible light: the values every visible
// light takes from its record (the local and directional records add the view's).
void FillVisibleLight(const LightRenderData& light, VisibleLight& out);
