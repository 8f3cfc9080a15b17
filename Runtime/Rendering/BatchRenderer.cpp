/*
 * Queues consecutive objects that share a channel binding and renderer type, and draws them
 * together when an object that does not fit arrives, on Flush or on destruction. Material
 * properties wait in a pending block until the next Add or DrawNow sends them to the device. That
 * step does not flush the queue, so whoever fills the block has to flush first, as ObjectSHState
 * does before it writes new lighting constants. The free functions set or compare LOD fade values,
 * set the handedness constant and pack lighting coefficients.
 */
#include "Runtime/Rendering/BatchRenderer.h"

#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/BaseRenderer.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr size_t kBatchQueueInitialCapacity = 128;

// Names, slots and the values of SHConstants run in the same order, since ObjectSHState::Write
// uses one index for the three.
const char* const kBatchSHConstantNames[7] = {"zelva_SHAr", "zelva_SHAg", "zelva_SHAb", "zelva_SHBr",
                                              "zelva_SHBg", "zelva_SHBb", "zelva_SHC"};
const int kBatchSHConstantSlots[7] = {kShaderVecSHAr, kShaderVecSHAg, kShaderVecSHAb, kShaderVecSHBr,
                                      kShaderVecSHBg, kShaderVecSHBb, kShaderVecSHC};

enum BatchFadeClass
{
    kBatchFadeZero,
    kBatchFadePositive,
    kBatchFadeNegative
};

// Classified by bit pattern so that -0 counts as zero and the sign bit decides the rest.
BatchFadeClass ClassifyBatchFade(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    if ((bits & 0x7FFFFFFFu) == 0)
        return kBatchFadeZero;
    return (bits & 0x80000000u) != 0 ? kBatchFadeNegative : kBatchFadePositive;
}
} // namespace

BatchRenderer::BatchRenderer() : BatchRenderer(GetGfxDevice()) {}

BatchRenderer::BatchRenderer(GfxDevice& device)
    : m_BuiltinParams(&device.GetBuiltinParamValues()), m_Device(&device), m_Instances(kMemTempAlloc)
{
    m_PendingProperties.ComputeZeroHash();
    m_Instances.reserve(kBatchQueueInitialCapacity);
}

// Draws what is still queued, so the device and the queued renderers must outlive this object.
BatchRenderer::~BatchRenderer()
{
    Flush();
}

void BatchRenderer::ApplyPendingProperties()
{
    if (m_PendingProperties.IsEmpty())
        return;
    m_Device->SetMaterialProperties(m_PendingProperties);
    m_PendingProperties.Clear();
    m_PendingProperties.ComputeZeroHash();
}

void BatchRenderer::Add(BaseRenderer* renderer, const TransformInfo& transform, int subsetIndex,
                        const ChannelAssigns* channels, uint32_t batchFlags)
{
    ApplyPendingProperties();
    // Merging needs the positions: a pass that reads none draws each object alone.
    const bool canBatch = renderer->AllowsBatching() && channels != nullptr &&
                          (channels->GetSourceMap() & (1u << kShaderChannelVertex)) != 0;
    const uint8_t type = uint8_t(renderer->GetRendererType());
    // canBatch is tested here as well because an object that must be drawn alone may share its
    // binding and type with the queue.
    if (channels != m_CurrentBinding || type != m_CurrentRendererType || !canBatch)
    {
        // Has to come before the binding changes: Flush draws the queued objects with
        // m_CurrentBinding.
        Flush();
        m_CurrentBinding = channels;
        m_CurrentRendererType = type;
        if (!canBatch)
        {
            SetupObjectMatrix(transform.worldMatrix, int(transform.transformType));
            if (channels != nullptr)
                renderer->Render(subsetIndex, *channels);
            return;
        }
    }
    if (m_Instances.size() == m_Instances.capacity())
        m_Instances.reserve(m_Instances.capacity() == 0 ? kBatchQueueInitialCapacity
                                                        : m_Instances.capacity() * 2);
    BatchInstance& instance = m_Instances.emplace_back();
    instance.worldMatrix = transform.worldMatrix;
    instance.renderer = renderer;
    instance.subsetIndex = subsetIndex;
    instance.transformType = transform.transformType;
    instance.batchFlags = batchFlags;
}

// Objects are queued only with a non-null binding, and a change of binding empties the queue
// first, so m_CurrentBinding can be dereferenced whenever the count is not zero.
void BatchRenderer::Flush()
{
    const size_t count = m_Instances.size();
    if (count == 0)
        return;
    if (count == 1)
    {
        const BatchInstance& instance = m_Instances[0];
        SetupObjectMatrix(instance.worldMatrix, int(instance.transformType));
        instance.renderer->Render(instance.subsetIndex, *m_CurrentBinding);
    }
    else
    {
        RenderMultipleMeshData data;
        data.instances = m_Instances.begin();
        data.count = count;
        data.dynamicBatching = m_DynamicBatchingAllowed;
        // The first instance's renderer can take the whole run because Add keeps a single renderer
        // type in the queue.
        m_Instances[0].renderer->RenderMultiple(data, *m_CurrentBinding);
    }
    // Keeps the storage for the next run of the queue.
    m_Instances.resize_uninitialized(0);
}

// Leaves the queue alone: objects added earlier and still queued are drawn after this one unless
// the caller flushes first.
void BatchRenderer::DrawNow(BaseRenderer* renderer, const TransformInfo& transform, int subsetIndex,
                            const ChannelAssigns* channels)
{
    ApplyPendingProperties();
    SetupObjectMatrix(transform.worldMatrix, int(transform.transformType));
    if (channels != nullptr)
        renderer->Render(subsetIndex, *channels);
}

// The device gets the magnitude and the keywords carry the sign, with at most one of the two
// enabled: -0.25 stores 0.25 and enables the percentage keyword. Zero of either sign disables
// both.
void SetLODFadeConstants(GfxDevice& device, ShaderKeywordSet& keywords, float fade)
{
    device.SetLODFade(std::fabs(fade));
    if (fade == 0.0f)
    {
        keywords.Disable(kShaderKeywordLodFadePercentage);
        keywords.Disable(kShaderKeywordLodFadeCrossfadeBit);
    }
    else if (fade > 0.0f)
    {
        keywords.Enable(kShaderKeywordLodFadeCrossfadeBit);
        keywords.Disable(kShaderKeywordLodFadePercentage);
    }
    else
    {
        keywords.Enable(kShaderKeywordLodFadePercentage);
        keywords.Disable(kShaderKeywordLodFadeCrossfadeBit);
    }
}

void SetHandednessConstant(GfxDevice& device, bool oddNegativeScale)
{
    device.GetBuiltinParamValues().GetWritableVectorParam(kShaderVecWorldTransformParams).w =
        oddNegativeScale ? -1.0f : 1.0f;
}

bool FadeValuesMatch(float a, float b)
{
    const BatchFadeClass classA = ClassifyBatchFade(a);
    if (classA != ClassifyBatchFade(b))
        return false;
    if (classA == kBatchFadeNegative)
        return std::fabs(a - b) <= 1e-6f;
    return std::floor(16.0f * a) == std::floor(16.0f * b);
}

// The input holds nine coefficients per colour channel, one channel after the other. c[6] scales
// 3z² - 1, so its -1 part is folded into the constant term and its factor 3 goes into the
// quadratic vector.
SHConstants ComputeSHConstants(const float sh[kSHCoefficientCount])
{
    SHConstants out;
    for (int channel = 0; channel < 3; ++channel)
    {
        const float* c = sh + channel * 9;
        out.values[channel] = Vector4f(c[3], c[1], c[2], c[0] - c[6]);
        out.values[3 + channel] = Vector4f(c[4], c[5], 3.0f * c[6], c[7]);
    }
    out.values[6] = Vector4f(sh[8], sh[17], sh[26], 1.0f);
    return out;
}

// Must run before Set, which does nothing without a batch. Writing zeros keeps lighting from
// earlier objects out of the next draws.
void ObjectSHState::Init(BatchRenderer& batch)
{
    m_Batch = &batch;
    std::memset(m_Zero, 0, sizeof(m_Zero));
    std::memset(m_Bound, 0, sizeof(m_Bound));
    if (batch.GetQueuedCount() != 0)
        batch.Flush();
    Write(m_Zero);
}

void ObjectSHState::Set(const float sh[kSHCoefficientCount])
{
    if (m_Batch == nullptr)
        return;
    // Queued objects were added under the old constants and have to be drawn before those are
    // replaced.
    if (m_Batch->GetQueuedCount() != 0)
        m_Batch->Flush();
    std::memcpy(m_Bound, sh, sizeof(m_Bound));
    Write(m_Bound);
}

// Stores the constants in two places: the builtin parameters at once, and the pending block, which
// reaches the device with the next Add or DrawNow.
void ObjectSHState::Write(const float sh[kSHCoefficientCount])
{
    const SHConstants constants = ComputeSHConstants(sh);
    BuiltinShaderParamValues& params = m_Batch->GetBuiltinParams();
    MaterialPropertyBlock& pending = m_Batch->GetPendingProperties();
    for (int i = 0; i < 7; ++i)
    {
        params.SetVectorParam(kBatchSHConstantSlots[i], constants.values[i]);
        pending.ReplacePropertyVector(ShaderLab::FastPropertyName(kBatchSHConstantNames[i]),
                                      constants.values[i]);
    }
}
