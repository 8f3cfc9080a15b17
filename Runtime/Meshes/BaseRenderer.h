#pragma once
// What every drawable thing shares, whether a scene renderer component or a one-frame
// intermediate renderer: its type, a cached placement with world and local bounds kept
// lazily up to date, lightmap indices and scale/offsets, shadow and probe settings, a
// per-renderer property block, a 32-bit sorting key, and the virtual operations through which
// culling, the renderer scene and the render loops ask for materials, sub-sets and the draw.

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/PPtr.h"

#include <cstdint>

class ChannelAssigns;
class Material;
class MaterialPropertyBlock;
struct RenderMultipleMeshData;

// Kind of a renderer, fixed at construction. Below kRendererIntermediate: scene components.
enum RendererType : uint8_t
{
    kRendererMesh = 1,
    kRendererSkinnedMesh = 2,
    kRendererSprite = 4,
    kRendererParticle = 5,
    kRendererTrail = 6,
    kRendererLine = 7,
    kRendererParticleSystem = 8,
    kRendererBillboard = 9,
    kRendererIntermediate = 10
};

// Baked or real-time lightmaps; each renderer keeps one index and scale/offset per type.
enum LightmapType
{
    kStaticLightmap = 0,
    kDynamicLightmap = 1,
    kLightmapTypeCount = 2
};

enum ShadowCastingMode : uint8_t
{
    kShadowCastingOff = 0,
    kShadowCastingOn = 1,
    kShadowCastingTwoSided = 2,
    kShadowCastingShadowsOnly = 3
};

enum ReflectionProbeUsage : int32_t
{
    kReflectionProbesOff = 0,
    kReflectionProbesBlendProbes = 1,
    kReflectionProbesBlendProbesAndSkybox = 2,
    kReflectionProbesSimple = 3
};

enum LightProbeMode : int32_t
{
    kLightProbesOff = 0,
    kLightProbesBlend = 1
};

// The stored index that means "no lightmap".
constexpr uint16_t kNoLightmapIndex = 0xFFFF;

// Static index first, then dynamic.
struct LightmapIndices
{
    uint16_t indices[kLightmapTypeCount] = {kNoLightmapIndex, kNoLightmapIndex};

    bool operator==(const LightmapIndices& other) const
    {
        return indices[0] == other.indices[0] && indices[1] == other.indices[1];
    }
    bool operator!=(const LightmapIndices& other) const { return !(*this == other); }
};

// Stores a requested lightmap index (taken as 32-bit unsigned) into a 16-bit slot: -1 and
// anything above 0xFFFF become "no lightmap", the latter with an error; 0-65535 are kept
// (65535 therefore reads back as no lightmap). True when the stored value changed.
bool AssignLightmapIndex(uint16_t& slot, int index);

// The renderer's cached placement: world matrix, world and local bounds, and the transform
// type flags (uniform, non-uniform, odd negative scale) of the world matrix.
struct TransformInfo
{
    Matrix4x4f worldMatrix;
    AABB worldAABB;
    AABB localAABB;
    uint32_t transformType = kNoScaleType;
};

// 32-bit sorting key: high half sorting-layer value + 32768, low half sorting order + 32768,
// so that an unsigned comparison orders by layer, then by order. 0x80008000 is layer 0,
// order 0.
typedef uint32_t GlobalLayeringData;
constexpr GlobalLayeringData kDefaultGlobalLayeringData = 0x80008000u;

// The key of a sorting-layer value and sorting order, both signed 16-bit.
constexpr GlobalLayeringData MakeGlobalLayeringData(int16_t layerValue, int16_t order)
{
    return (uint32_t(int32_t(layerValue)) << 16) + uint32_t(int32_t(order)) - 0x7FFF8000u;
}

class BaseRenderer
{
public:
    explicit BaseRenderer(RendererType type);
    BaseRenderer(const BaseRenderer& other) = default;
    BaseRenderer& operator=(const BaseRenderer& other) = default;
    virtual ~BaseRenderer();

    // Draws one sub-set (material slot) with the given vertex-channel assignments.
    virtual void Render(int subsetIndex, const ChannelAssigns& channels) = 0;
    virtual bool AllowsBatching() const { return false; }
    // Draws several batched instances at once; only batchable renderers implement it.
    virtual void RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels) {}
    virtual void RendererBecameVisible() { m_Visible = true; }
    virtual void RendererBecameInvisible() { m_Visible = false; }
    // The layer (0-31) of the renderer.
    virtual int GetLayer() const = 0;
    virtual float GetSortingFudge() const { return 0.0f; }
    virtual int GetMaterialCount() const = 0;
    virtual PPtr<Material> GetMaterial(int index) const = 0;
    virtual int GetSubsetIndex(int materialIndex) const { return materialIndex; }
    // 0: not part of a static batch.
    virtual int GetStaticBatchIndex() const { return 0; }
    // 0: no mesh.
    virtual uint32_t GetMeshIDSmall() const { return 0; }
    virtual uint16_t GetDistanceSortPriority() const { return 0; }
    // Recomputes the transform info from the owner's transform and bounds.
    virtual void UpdateTransformInfo() = 0;

    RendererType GetRendererType() const { return m_RendererType; }
    bool IsRenderer() const { return m_RendererType < kRendererIntermediate; }
    bool IsIntermediateRenderer() const { return m_RendererType >= kRendererIntermediate; }

    // Placement and bounds, brought up to date first when a dirty flag is set.
    const TransformInfo& GetTransformInfo();
    // The cached record as it is (for callers that have already updated).
    const TransformInfo& GetTransformInfoDoNotUpdate() const { return m_TransformInfo; }
    void GetWorldAABB(AABB& result);
    void GetLocalAABB(AABB& result);
    uint32_t GetLayerMask() const { return 1u << (GetLayer() & 31); }

    // Set by the owner: a transform change sets both, a change of the local bounds sets the
    // bounds flag.
    void SetTransformDirty() { m_TransformDirty = true; }
    void SetBoundsDirty() { m_BoundsDirty = true; }
    bool IsTransformDirty() const { return m_TransformDirty; }
    bool IsBoundsDirty() const { return m_BoundsDirty; }

    uint16_t GetLightmapIndex(LightmapType type = kStaticLightmap) const
    {
        return m_LightmapIndices.indices[type];
    }
    int GetLightmapIndexInt(LightmapType type = kStaticLightmap) const
    {
        const uint16_t index = m_LightmapIndices.indices[type];
        return index == kNoLightmapIndex ? -1 : int(index);
    }
    const LightmapIndices& GetLightmapIndices() const { return m_LightmapIndices; }
    void SetLightmapIndices(const LightmapIndices& indices) { m_LightmapIndices = indices; }
    // Stores through AssignLightmapIndex; marks nothing dirty and notifies nobody.
    void SetLightmapIndexIntNoDirty(int index, LightmapType type = kStaticLightmap);
    const Vector4f& GetLightmapST(LightmapType type = kStaticLightmap) const { return m_LightmapST[type]; }
    const Vector4f* GetLightmapSTArray() const { return m_LightmapST; }
    void SetLightmapSTNoDirty(const Vector4f& st, LightmapType type = kStaticLightmap)
    {
        m_LightmapST[type] = st;
    }

    ShadowCastingMode GetShadowCastingMode() const { return m_ShadowCastingMode; }
    bool GetReceiveShadows() const { return m_ReceiveShadows; }
    ReflectionProbeUsage GetReflectionProbeUsage() const { return m_ReflectionProbeUsage; }
    void SetReflectionProbeUsage(ReflectionProbeUsage usage) { m_ReflectionProbeUsage = usage; }
    const PPtr<Transform>& GetProbeAnchor() const { return m_ProbeAnchor; }
    void SetProbeAnchor(const PPtr<Transform>& anchor) { m_ProbeAnchor = anchor; }
    LightProbeMode GetLightProbeMode() const { return m_LightProbeMode; }
    int GetSpecifiedLightProbeIndex() const { return m_LastLightProbeTetIndex; }
    // The last tetrahedron the probe position was found in: the next search starts there.
    int& GetLastLightProbeTetIndex() { return m_LastLightProbeTetIndex; }

    const MaterialPropertyBlock* GetCustomProperties() const { return m_CustomProperties; }
    // Stores the pointer only: no copy, no hash update, no ownership.
    void SetCustomPropertiesShared(MaterialPropertyBlock* block) { m_CustomProperties = block; }
    // The block's stored hash, 0 without a block.
    uint32_t GetCustomPropertiesHash() const;

    GlobalLayeringData GetGlobalLayeringData() const { return m_GlobalLayeringData; }
    void SetGlobalLayeringData(GlobalLayeringData data) { m_GlobalLayeringData = data; }

    bool IsVisibleInScene() const { return m_Visible; }

protected:
    Vector4f m_LightmapST[kLightmapTypeCount];
    LightmapIndices m_LightmapIndices;
    RendererType m_RendererType;
    ShadowCastingMode m_ShadowCastingMode = kShadowCastingOn;
    bool m_ReceiveShadows = true;
    bool m_Visible = false;
    ReflectionProbeUsage m_ReflectionProbeUsage = kReflectionProbesOff;
    bool m_TransformDirty = true;
    bool m_BoundsDirty = true;
    TransformInfo m_TransformInfo;
    MaterialPropertyBlock* m_CustomProperties = nullptr;
    GlobalLayeringData m_GlobalLayeringData = kDefaultGlobalLayeringData;
    LightProbeMode m_LightProbeMode = kLightProbesOff;
    int m_LastLightProbeTetIndex = -1;
    PPtr<Transform> m_ProbeAnchor;
};
