#pragma once
// The lights of one rendered object: from its importance-ordered light list, the main
// directional light, the per-pixel lights up to the quality level's limit, up to four
// per-vertex lights and the rest folded into spherical-harmonics ambient, with fades at the
// pixel and vertex limits so that lights do not pop as importances change. The set is
// appended to the pass's byte buffer as a header followed by light pointers.

#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Foundation/Math/SphericalHarmonicsL2.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One light of an object's list: index into the visible lights and its importance.
struct LightPair
{
    int32_t lightIndex = 0;
    float importance = 0.0f;
};

// Header of one object's light set; pixelLightCount then vertexLightCount VisibleLight
// pointers follow it in the buffer (pixel lights first).
struct ObjectLightSet
{
    float sh[SphericalHarmonicsL2::kFloatCount];
    const VisibleLight* mainLight;
    int32_t pixelLightCount;
    int32_t vertexLightCount;
    float lastPixelLightFade;
    float lastVertexLightFade;

    const VisibleLight* const* GetLights() const
    {
        return reinterpret_cast<const VisibleLight* const*>(reinterpret_cast<const uint8_t*>(this) +
                                                            sizeof(ObjectLightSet));
    }
    const VisibleLight* const* GetVertexLights() const { return GetLights() + pixelLightCount; }
    size_t GetTotalSize() const
    {
        return sizeof(ObjectLightSet) +
               sizeof(const VisibleLight*) * size_t(pixelLightCount + vertexLightCount);
    }
};
// 27 floats, then the pointer at the next 8-byte offset, two counts and two fades.
static_assert(offsetof(ObjectLightSet, mainLight) == 112, "pointer on an 8-byte offset after the SH");
static_assert(sizeof(ObjectLightSet) == 136, "header size keeps the following pointers aligned");

// Bytes reserved per object when a pass sizes its light-set buffer: a header and three
// light pointers.
constexpr size_t kObjectLightSetReserveBytes = sizeof(ObjectLightSet) + 3 * sizeof(const VisibleLight*);

// Vertex-lit loop list: a count (at most 8), padding to the pointer alignment, then pointers.
struct VertexLightList
{
    int32_t count;
    const VisibleLight* const* GetLights() const
    {
        return reinterpret_cast<const VisibleLight* const*>(reinterpret_cast<const uint8_t*>(this) +
                                                            sizeof(VertexLightList));
    }
    // Keeps the pointers that follow on an 8-byte offset.
    int32_t padding;
};
static_assert(sizeof(VertexLightList) == 8, "pointers follow at offset 8");

enum ObjectLightSetFlags
{
    kObjectLightUsesLightmap = 1 << 0,
    kObjectLightVertexLitPass = 1 << 1,
    kObjectLightNoAdditivePass = 1 << 2,
    kObjectLightProbesAvailable = 1 << 3,
    kObjectLightIndexedProbesAvailable = 1 << 4,
};

enum
{
    kMaxForwardVertexLights = 4,
    kMaxVertexLitLights = 8
};

struct ObjectLightSetSettings
{
    uint32_t flags = 0;
    int pixelLightLimit = 4;
    const float* ambientSH = nullptr; // 27 floats, null for zero
};

// What the light set reads from the object.
struct ObjectLightingInput
{
    int layer = 0;
    Vector3f center;
    Vector3f extents;
    int lightProbeUsage = 0; // 0 off, 1 interpolated probes, 2 the probe given by index
    uint16_t staticLightmapIndex = 0xFFFF;
    uint16_t dynamicLightmapIndex = 0xFFFF;
    bool inViewLightsOnly = false;
    // The probe lookup's result, null when it failed or there are no probes.
    const SphericalHarmonicsL2* probeSH = nullptr;
};

// Appends one object's light set to buffer and returns its offset in the buffer.
size_t BuildObjectLightSet(std::vector<uint8_t>& buffer, const LightPair* lights, int count,
                           const VisibleLightList& visibleLights, const ObjectLightingInput& object,
                           const ObjectLightSetSettings& settings);

// The set at an offset BuildObjectLightSet returned.
inline const ObjectLightSet& GetObjectLightSet(const std::vector<uint8_t>& buffer, size_t offset)
{
    return *reinterpret_cast<const ObjectLightSet*>(buffer.data() + offset);
}

// Appends a vertex light list of the first min(count, 8) lights; returns its offset.
size_t WriteVertexLightList(std::vector<uint8_t>& buffer, const LightPair* lights, int count,
                            const VisibleLightList& visibleLights);

// Colour of a light at an object, for the SH (direction out through `direction`).
ColorRGBAf LightColorAtObject(const VisibleLight& light, const Vector3f& center, const Vector3f& extents,
                              Vector3f& direction);

// Light constants of a forward base pass: up to four vertex lights in the four-light arrays
// (the faded pixel light at 1 - lastPixelLightFade, the last at lastVertexLightFade),
// VERTEXLIGHT_ON, and the main light's direction, matrix, keyword and colour (zero colour
// without a main light).
void SetupForwardBaseLights(const ObjectLightSet& set);
// The single light of a forward additive pass at a fade.
void SetupForwardAddLight(const VisibleLight& light, float fade);
// Up to eight lights in the fixed-function slots, in view space (the device's view matrix);
// sets the SPOT or POINT light keyword when any light is of that kind.
void SetupVertexLightParams(int count, const VisibleLight* const* lights);
// The vertex-lit loop's entry: at most eight lights, each colour taken at the record's fade.
void SetupVertexLightsForLights(int count, const VisibleLight* const* lights);
// Clears the five light-type keywords of the global pass keywords and sets that one.
void ApplyLightTypeKeyword(int keyword);

// The vertex-light hand-over to the graphics device: count and up to eight records, in world
// space. The device back end installs it; without one the records are kept for
// GetLastVertexLights.
typedef void (*VertexLightSetupFunction)(int count, const VertexLightData* lights);
void SetVertexLightSetupFunction(VertexLightSetupFunction function);
// The last count and eight records SetupVertexLights handed over.
int GetLastVertexLights(VertexLightData out[kMaxVertexLights]);
// Loads the vertex lights of the first eight non-null records into the vertex lighting and
// writes the fixed-function ambient colour.
void SetupVertexLights(const ColorRGBAf& ambient, const LightRenderData* const* lights, int count);
