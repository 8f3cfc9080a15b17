#pragma once
// The draw machine every render loop goes through for one pass over its list: consecutive
// objects with the same pass channel binding and the same renderer type are queued and
// handed to their renderer in one call (which may merge them); everything else is drawn at
// once. Beside it sit the setters of the per-object constants that break batches: the LOD
// fade value and its keywords, the handedness sign and the ambient spherical harmonics.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Meshes/BatchInstance.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

#include <cstdint>

class BaseRenderer;
class BuiltinShaderParamValues;
class ChannelAssigns;
class GfxDevice;
struct ShaderKeywordSet;
struct TransformInfo;

// Built-in vector slots of the per-object constants.
enum
{
    kShaderVecWorldTransformParams = 37,
    kShaderVecSHAr = 63,
    kShaderVecSHAg = 64,
    kShaderVecSHAb = 65,
    kShaderVecSHBr = 66,
    kShaderVecSHBg = 67,
    kShaderVecSHBb = 68,
    kShaderVecSHC = 69,
};

// Built-in keyword indices of the two LOD fade modes.
enum
{
    kShaderKeywordLodFadePercentage = 29,
    kShaderKeywordLodFadeCrossfadeBit = 30,
};

// Second-order RGB spherical harmonics: 9 coefficients per channel, red 0-8, green 9-17,
// blue 18-26.
enum
{
    kSHCoefficientCount = 27
};

class BatchRenderer
{
public:
    // Binds to the current device.
    BatchRenderer();
    explicit BatchRenderer(GfxDevice& device);
    // Draws whatever is still queued, so no object is lost when a pass forgets to flush.
    ~BatchRenderer();
    BatchRenderer(const BatchRenderer&) = delete;
    BatchRenderer& operator=(const BatchRenderer&) = delete;

    // Queues one object, or draws it at once when it cannot batch; a change of binding or
    // renderer type first draws the queue. batchFlags (kBatchInstanceNotBatchable) go with
    // the queued object to its renderer's batch entry.
    void Add(BaseRenderer* renderer, const TransformInfo& transform, int subsetIndex,
             const ChannelAssigns* channels, uint32_t batchFlags = 0);
    // Draws what is queued: one object with Render, several with one RenderMultiple.
    void Flush();
    // Applies the pending properties, sets the object matrix and draws; the queue is left
    // as it is (callers flush first where order matters).
    void DrawNow(BaseRenderer* renderer, const TransformInfo& transform, int subsetIndex,
                 const ChannelAssigns* channels);
    // Hands a non-empty pending block to the device and empties it.
    void ApplyPendingProperties();

    MaterialPropertyBlock& GetPendingProperties() { return m_PendingProperties; }
    BuiltinShaderParamValues& GetBuiltinParams() { return *m_BuiltinParams; }
    GfxDevice& GetDevice() { return *m_Device; }
    size_t GetQueuedCount() const { return m_Instances.size(); }
    size_t GetQueueCapacity() const { return m_Instances.capacity(); }
    void SetDynamicBatchingAllowed(bool allowed) { m_DynamicBatchingAllowed = allowed; }
    bool GetDynamicBatchingAllowed() const { return m_DynamicBatchingAllowed; }

private:
    MaterialPropertyBlock m_PendingProperties;
    BuiltinShaderParamValues* m_BuiltinParams;
    GfxDevice* m_Device;
    dynamic_array<BatchInstance> m_Instances;
    const ChannelAssigns* m_CurrentBinding = nullptr;
    uint8_t m_CurrentRendererType = 0;
    bool m_DynamicBatchingAllowed = true;
};

// zelva_LODFade = (|fade|, min(floor(16 |fade|), 15) / 16, 0, 0) on the device; the keywords
// select the fade mode: none for 0, cross-fade for a positive fade, percentage for a
// negative one.
void SetLODFadeConstants(GfxDevice& device, ShaderKeywordSet& keywords, float fade);
// The w of zelva_WorldTransformParams: -1 for an odd negative scale, else 1.
void SetHandednessConstant(GfxDevice& device, bool oddNegativeScale);
// Whether two objects' LOD fade values may share a batch: both zero (either sign), both
// negative within 1e-6, or both positive in the same sixteenth.
bool FadeValuesMatch(float a, float b);

// The seven ambient constants of a spherical-harmonics set, in the order SHAr, SHAg, SHAb,
// SHBr, SHBg, SHBb, SHC.
struct SHConstants
{
    Vector4f values[7];
};
SHConstants ComputeSHConstants(const float sh[kSHCoefficientCount]);

// The spherical harmonics bound for the current batch.
class ObjectSHState
{
public:
    // Binds the zero set: flushes a non-empty queue, writes its constants to the device's
    // built-in vectors and to the pending properties.
    void Init(BatchRenderer& batch);
    // Binds a different set (callers compare first): flushes a non-empty queue, stores it
    // and writes its constants like Init.
    void Set(const float sh[kSHCoefficientCount]);
    const float* GetBound() const { return m_Bound; }

private:
    void Write(const float sh[kSHCoefficientCount]);

    float m_Zero[kSHCoefficientCount] = {};
    float m_Bound[kSHCoefficientCount] = {};
    BatchRenderer* m_Batch = nullptr;
};
