#pragma once
// What the render pipeline knows of a light: one plain record per light, which the light
// component fills from its serialized description and its transform whenever either changes,
// and the light manager hands to each render as a list (LightRenderRecords). The pipeline
// culls, shadows and shades lights from these records alone; it never reads the component.
// The record holds values only (textures by instance ID), so a list stays valid after the
// lights it was made from change or are destroyed. Main thread only.

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Foundation/Math/Vector4.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// Values of "m_Type". The engine assembly names 3 Area; natively it is the light that only
// bakes. A scene or a script may set any other value: the light keeps it until its consistency
// check clamps it into 0..3, and the light culling and the vertex lighting log it as
// unsupported meanwhile, so the type has the stored field's 32-bit width.
enum LightType : int32_t
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightBakedOnly = 3,
};

enum LightShadows
{
    kShadowNone = 0,
    kShadowHard = 1,
    kShadowSoft = 2,
};

enum LightRenderMode
{
    kLightRenderModeAuto = 0,
    kLightRenderModeImportant = 1,
    kLightRenderModeNotImportant = 2,
};

// How the attenuation texture is projected.
enum LightAttenuationKind
{
    kLightAttenuationSpot = 0,
    kLightAttenuationPoint = 1,
    kLightAttenuationDirectionalCookie = 2,
    kLightAttenuationDirectional = 3,
};

// The first five built-in shader keywords, one per light kind.
enum LightKeyword
{
    kLightKeywordSpot = 0,
    kLightKeywordDirectional = 1,
    kLightKeywordDirectionalCookie = 2,
    kLightKeywordPoint = 3,
    kLightKeywordPointCookie = 4,
};

// Added to a light's attenuated brightness, by render mode, when lights are ranked.
extern const float kLightRenderModeSortBias[3];

struct ShadowSettings
{
    int32_t m_Type = kShadowNone;
    int32_t m_Resolution = -1;
    float m_Strength = 1.0f;
    float m_Bias = 0.05f;
    float m_NormalBias = 0.4f;

    void Reset() { *this = ShadowSettings(); }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Type, "m_Type", 0x800);
        transfer.Transfer(m_Resolution, "m_Resolution");
        transfer.Transfer(m_Strength, "m_Strength");
        transfer.Transfer(m_Bias, "m_Bias");
        transfer.Transfer(m_NormalBias, "m_NormalBias");
    }
    static const char* GetTypeString() { return "ShadowSettings"; }
};

// One light as the fixed-function vertex lighting takes it.
struct VertexLightData
{
    Vector4f position = Vector4f(0.0f, 0.0f, 0.0f, 1.0f);
    Vector4f spotDirection = Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    ColorRGBAf color = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
    float range = 0.0f;
    float quadAtten = 0.0f;
    float spotAngle = 0.0f;
    int32_t type = kLightDirectional;
};
static_assert(sizeof(VertexLightData) == 64, "sixteen 32-bit values");

enum
{
    kMaxVertexLights = 8
};

struct LightRenderData
{
    // The light's instance ID: what its command buffers are kept under, and what logs name.
    int32_t instanceID = 0;
    int32_t type = kLightDirectional;
    // The final colour: colour x intensity, in linear space when the game renders in linear
    // space. Every path shades with it.
    ColorRGBAf finalColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    // The serialized colour and intensity, which rank the lights (in the colour space they
    // are authored in).
    ColorRGBAf color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    float intensity = 1.0f;
    float range = 10.0f;
    float spotAngle = 30.0f;
    float cotanHalfSpotAngle = 0.0f;
    float invCosHalfSpotAngle = 0.0f;
    float cookieSize = 10.0f;
    // Follow the light's transform: its position, the direction it shines in (+z), the
    // world-to-light matrix without scale and, from it, the attenuation texture's matrix
    // (identity for a directional light without a cookie).
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f forward = Vector3f(0.0f, 0.0f, 1.0f);
    Matrix4x4f worldToLocal = Matrix4x4f::identity;
    Matrix4x4f lightTextureMatrix = Matrix4x4f::identity;
    // The cookie and the texture the light projects (the cookie, the default spot cookie or
    // the built-in attenuation texture), by instance ID (0: none), with its projection kind
    // and the light's keyword.
    int32_t cookieID = 0;
    int32_t attenuationTextureID = 0;
    int32_t attenuationKind = kLightAttenuationSpot;
    int32_t keyword = kLightKeywordDirectional;
    ShadowSettings shadows;
    int32_t renderMode = kLightRenderModeAuto;
    uint32_t cullingMask = 0xFFFFFFFFu;
    int32_t lightmappingMode = 4;
    bool actuallyLightmapped = false;
    // False for degenerate spot and point lights.
    bool renderable = true;
    VertexLightData vertexLight;

    // 2 area; 1 actually lightmapped with mixed mode; 2 other lightmapped; 0 realtime.
    int LightmapBakeType() const;
    // 2 for baked-only lights, else the lightmapping mode.
    int BakeLightmappingMode() const { return type == kLightBakedOnly ? 2 : lightmappingMode; }
    bool HasShadows() const { return shadows.m_Type != kShadowNone; }
};

// The lights of one render, in the light manager's order. The list is shared: whoever holds a
// LightRenderRecords keeps the records it points at alive, so a render may hold it across the
// script callbacks that change or destroy lights.
class LightRenderRecords
{
public:
    LightRenderRecords() = default;
    explicit LightRenderRecords(std::vector<LightRenderData> records)
        : m_List(std::make_shared<const std::vector<LightRenderData>>(std::move(records)))
    {
    }

    std::span<const LightRenderData> Span() const
    {
        return m_List != nullptr ? std::span<const LightRenderData>(*m_List) : std::span<const LightRenderData>();
    }
    bool Empty() const { return m_List == nullptr || m_List->empty(); }
    size_t Size() const { return m_List != nullptr ? m_List->size() : 0; }
    const LightRenderData* begin() const { return Span().data(); }
    const LightRenderData* end() const { return Span().data() + Size(); }

private:
    std::shared_ptr<const std::vector<LightRenderData>> m_List;
};

// 25 / range², in double rounded to float.
float LightQuadraticAttenuation(float range);
// 0.3 R + 0.59 G + 0.11 B of the colour, times intensity.
float LightLuminance(const ColorRGBAf& color, float intensity);

// Index of the brightest light that is not "not important", or -1. Shadowed lights count 16
// times brighter; the first of equals wins. Null entries are skipped.
int FindBrightestLightIndex(const LightRenderData* const* lights, int count);
