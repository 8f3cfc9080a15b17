#include "Runtime/Lighting/ReflectionProbes.h"

#include "Runtime/FoundationHash/SpookyHash.h"
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureDecodeValues.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

int gReflectionProbeRenderCount = 0;

namespace
{
ReflectionProbes* s_ReflectionProbes = nullptr;
ReflectionProbeRenderHooks s_RenderHooks;

// Renderer usages the blending distinguishes (the renderer's own enumeration lives above this
// module).
constexpr int kUsageBlendProbesAndSkybox = 2;
constexpr int kUsageSimple = 3;

int CurrentFrameCount()
{
    TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFrameCount() : 0;
}

int ReflectionBounces()
{
    RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->GetReflectionBounces() : 1;
}

bool ProbeTexturesHaveMipMaps()
{
    return GetGraphicsCaps().shaderCaps > 20;
}

// The texture shape a probe renders into, as the cache's key.
Hash128 ProbeRenderCacheKey(const ReflectionProbe& probe)
{
    uint64_t h1 = 0, h2 = 0;
    auto add = [&](const void* data, size_t size) { SpookyHash::Hash128(data, size, &h1, &h2); };
    // The device keeps a single buffer set here.
    const int32_t bufferIndex = 0;
    const int32_t type = probe.GetType();
    const int32_t resolution = probe.GetResolution();
    const uint8_t hdr = probe.GetHDR() ? 1 : 0;
    const int32_t colorSpace = GetActiveColorSpace();
    const uint8_t sRGB = (colorSpace == 1 && !probe.GetHDR()) ? 1 : 0;
    add(&bufferIndex, 4);
    add(&type, 4);
    add(&resolution, 4);
    add(&hdr, 1);
    add(&colorSpace, 4);
    add(&sRGB, 1);
    Hash128 key;
    key.u64[0] = h1;
    key.u64[1] = h2;
    return key;
}

Vector3f BoxMin(const AABB& box)
{
    return box.m_Center - box.m_Extent;
}
Vector3f BoxMax(const AABB& box)
{
    return box.m_Center + box.m_Extent;
}

// -1 when the boxes are apart on some axis (touching overlaps), else the intersection's
// volume, at least 0.00001.
float OverlapVolume(const AABB& probe, const AABB& bounds)
{
    const Vector3f aMin = BoxMin(probe), aMax = BoxMax(probe);
    const Vector3f bMin = BoxMin(bounds), bMax = BoxMax(bounds);
    float volume = 1.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float low = std::max(aMin[axis], bMin[axis]);
        const float high = std::min(aMax[axis], bMax[axis]);
        if (high < low)
            return -1.0f;
        volume *= high - low;
    }
    return std::max(volume, 0.00001f);
}

bool BoxInside(const AABB& inner, const AABB& outer)
{
    const Vector3f iMin = BoxMin(inner), iMax = BoxMax(inner);
    const Vector3f oMin = BoxMin(outer), oMax = BoxMax(outer);
    for (int axis = 0; axis < 3; ++axis)
        if (iMin[axis] < oMin[axis] || iMax[axis] > oMax[axis])
            return false;
    return true;
}

struct ProbeCandidate
{
    int index;
    float volume;
    int importance;
    float distance; // squared, box centre to bounds centre
    AABB box;
};

bool CompareProbeCandidates(const ProbeCandidate& a, const ProbeCandidate& b)
{
    if (a.importance != b.importance)
        return a.importance > b.importance;
    const float difference = a.volume - b.volume;
    if (difference * difference > 0.00001f)
        return a.volume > b.volume;
    return a.distance < b.distance;
}

float CalculateProbeBlendWeight(const AABB& bounds, const ProbeCandidate& first, const ProbeCandidate* second,
                                int usage)
{
    const Vector3f size = bounds.m_Extent * 2.0f;
    const float v = std::max(size.x * size.y * size.z, 0.00001f);
    const float s = first.volume;
    const float t = second != nullptr ? second->volume : 0.0f;
    if (t > 0.0f)
    {
        const int i = first.importance, j = second->importance;
        if (j < i)
            return s / v;
        if (j > i)
            return 1.0f - t / v;
        if (BoxInside(first.box, second->box))
            return s / v;
        if (BoxInside(second->box, first.box))
            return 1.0f - t / v;
        return s / (s + t);
    }
    if (usage == kUsageBlendProbesAndSkybox)
        return std::clamp(s / v, 0.0f, 1.0f);
    return 1.0f;
}

// The anchor's own registered cube probe, or null after moving the bounds to the anchor.
ReflectionProbe* ApplyProbeAnchor(AABB& bounds, Transform* anchor)
{
    if (anchor == nullptr)
        return nullptr;
    Zelva::GameObject* gameObject = anchor->GetGameObjectPtr();
    if (gameObject != nullptr)
    {
        ReflectionProbe* probe = gameObject->QueryComponent<ReflectionProbe>();
        if (probe != nullptr && probe->GetType() == kReflectionProbeTypeCube &&
            probe->GetManagerIndex() != -1)
            return probe;
    }
    // Terrains would give their own world bounds; the terrain module is absent here.
    bounds.m_Center = anchor->GetPosition();
    return nullptr;
}

AABB Enclose(const AABB& a, const AABB& b)
{
    Vector3f low, high;
    const Vector3f aMin = BoxMin(a), aMax = BoxMax(a), bMin = BoxMin(b), bMax = BoxMax(b);
    for (int axis = 0; axis < 3; ++axis)
    {
        low[axis] = std::min(aMin[axis], bMin[axis]);
        high[axis] = std::max(aMax[axis], bMax[axis]);
    }
    return AABB((low + high) * 0.5f, (high - low) * 0.5f);
}
} // namespace

void ClearReflectionProbeBlendData(ReflectionProbeBlendData& data)
{
    std::memset(static_cast<void*>(&data), 0, sizeof(data));
}

ReflectionProbes::ReflectionProbes()
{
    ClearReflectionProbeBlendData(m_DefaultBlendData);
}

ReflectionProbes::~ReflectionProbes()
{
    for (ReflectionProbe* probe : m_Probes)
    {
        probe->SetManagerIndex(-1);
        probe->SetCacheEntry(nullptr);
    }
    for (ProbeRenderCacheEntry* entry : m_RenderCache)
    {
        DestroyProbeTextureIfAlive(entry->target, entry->targetID);
        DestroyProbeTextureIfAlive(entry->scratch, entry->scratchID);
        delete entry;
    }
}

void DestroyProbeTextureIfAlive(RenderTexture* texture, int32_t instanceID)
{
    if (texture != nullptr && instanceID != 0 && Object::IDToPointer(instanceID) == texture)
        Object::DestroySingleObject(texture);
}

void SetReflectionProbeRenderHooks(const ReflectionProbeRenderHooks& hooks)
{
    s_RenderHooks = hooks;
}

const ReflectionProbeRenderHooks& GetReflectionProbeRenderHooks()
{
    return s_RenderHooks;
}

RenderTexture* CreateReflectionProbeTexture(ReflectionProbe& probe, bool mipmaps)
{
    RenderTexture* texture = static_cast<RenderTexture*>(
        Object::AllocateAndAssignInstanceID(RenderTexture::PRODUCE(kMemRenderer, kCreateObjectDefault)));
    texture->Reset();
    texture->SetHideFlags(61);
    if (Zelva::GameObject* gameObject = probe.GetGameObjectPtr())
        texture->SetName(gameObject->GetName());
    texture->SetWidth(probe.GetResolution());
    texture->SetHeight(probe.GetResolution());
    const bool device = IsGfxDevice();
    texture->SetColorFormat(device ? (probe.GetHDR() ? GetGfxDevice().GetDefaultHDRRTFormat()
                                                     : GetGfxDevice().GetDefaultRTFormat())
                                   : RenderTextureFormat(0));
    texture->SetDepthFormat(DepthBufferFormat(0));
    texture->SetDimension(probe.GetType() == kReflectionProbeTypeCube ? kTexDimCube : kTexDim2D);
    texture->SetSRGBReadWrite(GetActiveColorSpace() == 1 && !probe.GetHDR());
    texture->SetMipMap(mipmaps);
    texture->SetGenerateMips(false);
    texture->Create();
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return texture;
}

void ProbeRenderCacheEntry::RenderFaces(ReflectionProbe& probe, int faceMask, bool occlusionCulling)
{
    if (target == nullptr)
        return;
    if (probe.GetType() != kReflectionProbeTypeCube && probe.GetType() != kReflectionProbeTypeCard)
        return;
    const bool cube = probe.GetType() == kReflectionProbeTypeCube;
    if (cube)
    {
        target->DiscardContents(faceMask == 63, true);
        ++gReflectionProbeRenderCount;
    }
    // The probe's own shadow distance while it renders.
    QualitySettings* quality = GetQualitySettings();
    const float shadowDistance = quality != nullptr ? quality->GetShadowDistance() : 0.0f;
    if (quality != nullptr)
        quality->SetShadowDistance(probe.GetShadowDistance());
    if (cube && s_RenderHooks.renderCubeProbe != nullptr)
        s_RenderHooks.renderCubeProbe(probe, *target, faceMask, occlusionCulling);
    else if (!cube && s_RenderHooks.renderCardProbe != nullptr)
        s_RenderHooks.renderCardProbe(probe, *target, occlusionCulling);
    if (quality != nullptr)
        quality->SetShadowDistance(shadowDistance);
    if (cube)
        --gReflectionProbeRenderCount;
}

void ProbeRenderCacheEntry::Filter(int step)
{
    if (target == nullptr || scratch == nullptr || !target->HasMipMap() ||
        s_RenderHooks.convolveCubemap == nullptr)
        return;
    if (step == 1)
        s_RenderHooks.convolveCubemap(*target, *scratch, 63, 1, 1, false);
    else
        s_RenderHooks.convolveCubemap(*target, *scratch, 63, 2, -1, true);
}

bool ReflectionProbes::IsRegistered(const ReflectionProbe& probe) const
{
    return std::find(m_Probes.begin(), m_Probes.end(), &probe) != m_Probes.end();
}

void ReflectionProbes::AddRequest(int kind, ReflectionProbe& probe, int faceMask)
{
    if (!IsRegistered(probe))
        return;
    if (kind == kProbeRequestComplete)
    {
        for (const ReflectionProbeRenderRequest& request : m_ImmediateRequests)
            if (request.probe == &probe)
                return;
        m_ImmediateRequests.push_back(ReflectionProbeRenderRequest{&probe, faceMask, kind});
        probe.SetRenderInProgress(true);
        return;
    }
    m_QueuedRequests.push_back(ReflectionProbeRenderRequest{&probe, faceMask, kind});
}

void ReflectionProbes::Update()
{
    ScheduleEveryFrameProbes();
    RebuildProbeData();
    ProcessRenderRequests();
}

void ReflectionProbes::ScheduleEveryFrameProbes()
{
    // Scheduling may not change the list, but iterate over a copy all the same.
    const std::vector<ReflectionProbe*> probes(m_Probes.begin(), m_Probes.end());
    for (ReflectionProbe* probe : probes)
        if (probe->GetRefreshMode() == kReflectionProbeRefreshEveryFrame &&
            probe->GetMode() == kReflectionProbeModeRealtime)
            probe->ScheduleRender(probe->GetTimeSlicingMode(), PPtr<Texture>(), false);
}

void ReflectionProbes::ProcessRenderRequests()
{
    QualitySettings* quality = GetQualitySettings();
    m_RealtimeProbesAllowed = quality != nullptr && quality->GetCurrent().realtimeReflectionProbes ? 1 : 0;
    if (m_RealtimeProbesAllowed == 0)
        return;
    // A request may add others (a finish marks nothing dirty), so run a copy.
    dynamic_array<ReflectionProbeRenderRequest> immediate;
    immediate.swap(m_ImmediateRequests);
    for (const ReflectionProbeRenderRequest& request : immediate)
        RunRequest(request);
    if (!m_QueuedRequests.empty())
    {
        const ReflectionProbeRenderRequest front = m_QueuedRequests.front();
        m_QueuedRequests.pop_front();
        RunRequest(front);
    }
}

ProbeRenderCacheEntry& ReflectionProbes::EntryOf(ReflectionProbe& probe)
{
    ProbeRenderCacheEntry* entry = static_cast<ProbeRenderCacheEntry*>(probe.GetCacheEntry());
    if (entry == nullptr)
    {
        entry = AcquireRenderCacheEntry(probe);
        probe.SetCacheEntry(entry);
    }
    return *entry;
}

void ReflectionProbes::RunRequest(const ReflectionProbeRenderRequest& request)
{
    ReflectionProbe& probe = *request.probe;
    switch (request.kind)
    {
    case kProbeRequestRenderFaces:
        RenderProbeFaces(probe, request.faceMask);
        break;
    case kProbeRequestFilterFirst:
        EntryOf(probe).Filter(1);
        break;
    case kProbeRequestFilterSecondAndFinish:
        EntryOf(probe).Filter(2);
        FinishProbe(probe);
        break;
    case kProbeRequestComplete:
    {
        const int bounces = ReflectionBounces();
        for (int bounce = 0; bounce < std::max(bounces, 1); ++bounce)
        {
            RenderProbeFaces(probe, 63);
            EntryOf(probe).Filter(1);
            EntryOf(probe).Filter(2);
            FinishProbe(probe);
        }
        break;
    }
    default:
        break;
    }
}

void ReflectionProbes::RenderProbeFaces(ReflectionProbe& probe, int faceMask)
{
    const bool oneBounce = ReflectionBounces() == 1;
    // With one bounce no probe may see another probe's reflection.
    if (oneBounce)
        for (ReflectionProbe* other : m_Probes)
            SetProbeTexture(*other, nullptr);
    EntryOf(probe).RenderFaces(probe, faceMask, probe.GetUseOcclusionCulling());
    if (oneBounce)
        RebuildProbeData();
}

ProbeRenderCacheEntry* ReflectionProbes::AcquireRenderCacheEntry(ReflectionProbe& probe)
{
    const Hash128 key = ProbeRenderCacheKey(probe);
    for (ProbeRenderCacheEntry* entry : m_RenderCache)
    {
        if (entry->free && entry->key == key)
        {
            entry->free = false;
            return entry;
        }
    }
    ProbeRenderCacheEntry* entry = new ProbeRenderCacheEntry();
    entry->key = key;
    entry->free = false;
    const bool mipmaps = ProbeTexturesHaveMipMaps();
    entry->target = CreateReflectionProbeTexture(probe, mipmaps);
    entry->scratch = CreateReflectionProbeTexture(probe, mipmaps);
    entry->targetID = entry->target->GetInstanceID();
    entry->scratchID = entry->scratch->GetInstanceID();
    m_RenderCache.push_back(entry);
    return entry;
}

void ReflectionProbes::CopyProbeResult(ReflectionProbe& probe, ProbeRenderCacheEntry& entry)
{
    Texture* target = probe.GetTargetTexture();
    if (target != nullptr)
    {
        if (s_RenderHooks.blendCubemap != nullptr && entry.target != nullptr)
            s_RenderHooks.blendCubemap(*entry.target, *entry.target, 1.0f, *target);
        probe.DestroyRealtimeTexture();
    }
    else
    {
        RenderTexture* own = probe.GetRealtimeTexture();
        if (own == nullptr || Object::IDToPointer(probe.GetRealtimeTextureID()) != own)
            own = CreateReflectionProbeTexture(probe, ProbeTexturesHaveMipMaps());
        if (s_RenderHooks.blendCubemap != nullptr && entry.target != nullptr)
            s_RenderHooks.blendCubemap(*entry.target, *entry.target, 1.0f, *own);
        probe.SetRealtimeTexture(own, true);
    }
    probe.SetRenderInProgress(false);
    probe.SetLastFinishedFrame(CurrentFrameCount());
}

void ReflectionProbes::FinishProbe(ReflectionProbe& probe)
{
    ProbeRenderCacheEntry& entry = EntryOf(probe);
    CopyProbeResult(probe, entry);
    UpdateProbeData(probe, probe.GetManagerIndex());
    probe.ClearDirty();
    entry.free = true;
    probe.SetCacheEntry(nullptr);
}

void ReflectionProbes::SetDefaultReflection(int32_t cubemapInstanceID, float intensity)
{
    m_DefaultReflectionID = cubemapInstanceID;
    m_DefaultReflectionIntensity = intensity;
    ++m_UpdateCount;
    RebuildProbeData();
}

Texture* ReflectionProbes::GetDefaultReflectionTexture() const
{
    Texture* texture = PPtr<Texture>::FromInstanceID(m_DefaultReflectionID);
    return texture != nullptr ? texture : GetBlackCubeTexture();
}

Vector4f ReflectionProbes::GetDefaultReflectionDecodeValues() const
{
    Texture* texture = PPtr<Texture>::FromInstanceID(m_DefaultReflectionID);
    return GetProbeTextureDecodeValues(texture, m_DefaultReflectionIntensity);
}

void ReflectionProbes::RebuildDefaultBlendData()
{
    ClearReflectionProbeBlendData(m_DefaultBlendData);
    Texture* texture = PPtr<Texture>::FromInstanceID(m_DefaultReflectionID);
    const float infinity = std::numeric_limits<float>::infinity();
    for (ReflectionProbeRenderData& entry : m_DefaultBlendData.entries)
    {
        entry.box = AABB(Vector3f::zero, Vector3f(infinity, infinity, infinity));
        entry.texture = texture != nullptr ? texture->GetTextureID() : GetBlackCubeTextureID();
        entry.decodeValues = GetProbeTextureDecodeValues(texture, m_DefaultReflectionIntensity);
        entry.probePosition = Vector3f::zero;
        entry.boxProjection = 0.0f;
    }
    m_DefaultBlendData.weight = 0.0f;
}

void ReflectionProbes::AddProbe(ReflectionProbe& probe)
{
    if (std::find(m_Probes.begin(), m_Probes.end(), &probe) == m_Probes.end())
        m_Probes.push_back(&probe);
}

void ReflectionProbes::RemoveProbe(ReflectionProbe& probe)
{
    probe.SetManagerIndex(-1);
    auto found = std::find(m_Probes.begin(), m_Probes.end(), &probe);
    if (found != m_Probes.end())
    {
        *found = m_Probes.back();
        m_Probes.pop_back();
    }
    // Its pending render steps go; the others keep their order.
    auto ofProbe = [&probe](const ReflectionProbeRenderRequest& request) { return request.probe == &probe; };
    m_ImmediateRequests.erase(std::remove_if(m_ImmediateRequests.begin(), m_ImmediateRequests.end(), ofProbe),
                              m_ImmediateRequests.end());
    m_QueuedRequests.erase(std::remove_if(m_QueuedRequests.begin(), m_QueuedRequests.end(), ofProbe),
                           m_QueuedRequests.end());
    // A cache entry it held serves other probes again.
    if (ProbeRenderCacheEntry* entry = static_cast<ProbeRenderCacheEntry*>(probe.GetCacheEntry()))
        entry->free = true;
    probe.SetCacheEntry(nullptr);
}

void ReflectionProbes::RebuildProbeData()
{
    m_CubeBounds.clear();
    m_CubeData.clear();
    m_CardFrames.clear();
    m_CardData.clear();
    m_CubeBounds.reserve(m_Probes.size());
    m_CubeData.reserve(m_Probes.size());
    m_CardFrames.reserve(m_Probes.size());
    m_CardData.reserve(m_Probes.size());
    RebuildDefaultBlendData();
    for (ReflectionProbe* probe : m_Probes)
    {
        if (probe->GetType() == kReflectionProbeTypeCube)
        {
            m_CubeBounds.push_back(AABB());
            m_CubeData.push_back(ReflectionProbeCubeData());
            UpdateProbeData(*probe, int(m_CubeData.size()) - 1);
        }
        else if (probe->GetType() == kReflectionProbeTypeCard)
        {
            m_CardFrames.push_back(ReflectionProbeCardFrame());
            m_CardData.push_back(ReflectionProbeCardData());
            UpdateProbeData(*probe, int(m_CardData.size()) - 1);
        }
        else
            probe->SetManagerIndex(-1);
    }
}

void ReflectionProbes::WriteCubeEntry(ReflectionProbe& probe, int index, Texture* texture)
{
    ReflectionProbeCubeData& data = m_CubeData[size_t(index)];
    data.texture = texture != nullptr ? texture->GetTextureID() : GetBlackCubeTextureID();
    data.decodeValues = GetProbeTextureDecodeValues(texture, probe.GetIntensityMultiplier());
}

void ReflectionProbes::WriteCardEntry(ReflectionProbe& probe, int index, Texture* texture)
{
    ReflectionProbeCardData& data = m_CardData[size_t(index)];
    data.texture = texture != nullptr ? texture->GetTextureID() : GetBlackTextureID();
    data.decodeValues = GetProbeTextureDecodeValues(texture, probe.GetIntensityMultiplier());
}

void ReflectionProbes::UpdateProbeData(ReflectionProbe& probe, int index)
{
    if (index == -1)
        return;
    Texture* texture = probe.GetTexture();
    if (probe.GetType() == kReflectionProbeTypeCube)
    {
        if (index < 0 || size_t(index) >= m_CubeData.size())
            return;
        probe.SetManagerIndex(index);
        m_CubeBounds[size_t(index)] = probe.GetGlobalAABB();
        WriteCubeEntry(probe, index, texture);
        ReflectionProbeCubeData& data = m_CubeData[size_t(index)];
        data.probePosition = probe.GetPosition();
        data.boxProjection = probe.GetBoxProjection() ? 1.0f : 0.0f;
        data.importance = probe.GetImportance();
    }
    else if (probe.GetType() == kReflectionProbeTypeCard)
    {
        if (index < 0 || size_t(index) >= m_CardData.size())
            return;
        probe.SetManagerIndex(index);
        Zelva::GameObject* gameObject = probe.GetGameObjectPtr();
        Transform* transform = gameObject != nullptr ? gameObject->QueryComponentTransform() : nullptr;
        const Matrix4x4f matrix =
            transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
        const Vector3f scale = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f::one;
        ReflectionProbeCardFrame& frame = m_CardFrames[size_t(index)];
        frame.position = transform != nullptr ? transform->GetPosition() : Vector3f::zero;
        frame.forward = matrix.GetAxisZ();
        ReflectionProbeCardData& data = m_CardData[size_t(index)];
        data.xAxis = matrix.GetAxisX() / std::max(scale.x, 0.01f);
        data.yAxis = matrix.GetAxisY() / std::max(scale.y, 0.01f);
        WriteCardEntry(probe, index, texture);
    }
}

void ReflectionProbes::SetProbeTexture(ReflectionProbe& probe, Texture* texture)
{
    const int index = probe.GetManagerIndex();
    if (index < 0)
        return;
    if (probe.GetType() == kReflectionProbeTypeCube && size_t(index) < m_CubeData.size())
        WriteCubeEntry(probe, index, texture);
    else if (probe.GetType() == kReflectionProbeTypeCard && size_t(index) < m_CardData.size())
        WriteCardEntry(probe, index, texture);
}

void ReflectionProbes::GetProbeBlendData(const AABB& rendererBounds, Transform* anchor, int usage,
                                         ReflectionProbeBlendData& out) const
{
    if (m_CubeData.empty())
    {
        out = m_DefaultBlendData;
        return;
    }
    AABB bounds = rendererBounds;
    std::vector<ProbeCandidate> candidates;
    if (ReflectionProbe* own = ApplyProbeAnchor(bounds, anchor))
    {
        const int index = own->GetManagerIndex();
        if (size_t(index) < m_CubeData.size())
            candidates.push_back(ProbeCandidate{index, 1.0f, m_CubeData[size_t(index)].importance, 0.0f,
                                                m_CubeBounds[size_t(index)]});
        usage = kUsageSimple;
    }
    else
    {
        for (size_t i = 0; i < m_CubeData.size(); ++i)
        {
            const float volume = OverlapVolume(m_CubeBounds[i], bounds);
            if (volume > 0.0f)
                candidates.push_back(ProbeCandidate{int(i), volume, m_CubeData[i].importance,
                                                    SqrMagnitude(m_CubeBounds[i].m_Center - bounds.m_Center),
                                                    m_CubeBounds[i]});
        }
        std::sort(candidates.begin(), candidates.end(), &CompareProbeCandidates);
    }
    if (candidates.empty())
    {
        out = m_DefaultBlendData;
        return;
    }

    ClearReflectionProbeBlendData(out);
    auto fill = [this](ReflectionProbeRenderData& entry, int index)
    {
        const ReflectionProbeCubeData& data = m_CubeData[size_t(index)];
        entry.box = m_CubeBounds[size_t(index)];
        entry.texture = data.texture;
        entry.decodeValues = data.decodeValues;
        entry.probePosition = data.probePosition;
        entry.boxProjection = data.boxProjection;
    };
    fill(out.entries[0], candidates[0].index);
    if (candidates.size() > 1)
        fill(out.entries[1], candidates[1].index);
    else
        out.entries[1] = m_DefaultBlendData.entries[1];
    out.weight = usage == kUsageSimple
                     ? 1.0f
                     : CalculateProbeBlendWeight(bounds, candidates[0],
                                                 candidates.size() > 1 ? &candidates[1] : nullptr, usage);
    for (ReflectionProbeRenderData& entry : out.entries)
        if (entry.boxProjection > 0.0f)
            entry.box = Enclose(entry.box, bounds);
}

void GetClosestReflectionProbes(const AABB& rendererBounds, Transform* anchor, int usage,
                                std::vector<ReflectionProbeBlendInfo>& out)
{
    std::vector<ReflectionProbeBlendInfo>().swap(out);
    ReflectionProbes* manager = GetReflectionProbes();
    if (manager == nullptr)
        return;
    AABB bounds = rendererBounds;
    if (ReflectionProbe* own = ApplyProbeAnchor(bounds, anchor))
    {
        out.push_back(ReflectionProbeBlendInfo{own, 1.0f});
        return;
    }
    std::vector<ProbeCandidate> candidates;
    const dynamic_array<ReflectionProbe*>& probes = manager->GetProbes();
    for (size_t i = 0; i < probes.size(); ++i)
    {
        const AABB box = probes[i]->GetGlobalAABB();
        const float volume = OverlapVolume(box, bounds);
        if (volume > 0.0f)
            candidates.push_back(ProbeCandidate{int(i), volume, probes[i]->GetImportance(),
                                                SqrMagnitude(box.m_Center - bounds.m_Center), box});
    }
    if (candidates.empty())
        return;
    std::sort(candidates.begin(), candidates.end(), &CompareProbeCandidates);
    for (const ProbeCandidate& candidate : candidates)
        out.push_back(ReflectionProbeBlendInfo{probes[size_t(candidate.index)], 0.0f});
    if (usage == kUsageSimple)
    {
        out[0].weight = 1.0f;
        return;
    }
    out[0].weight = CalculateProbeBlendWeight(bounds, candidates[0],
                                              candidates.size() > 1 ? &candidates[1] : nullptr, usage);
    if (out.size() > 1)
        out[1].weight = 1.0f - out[0].weight;
}

ReflectionProbes* GetReflectionProbes()
{
    return s_ReflectionProbes;
}

void CreateReflectionProbes()
{
    if (s_ReflectionProbes == nullptr)
        s_ReflectionProbes = new ReflectionProbes();
}

void DestroyReflectionProbes()
{
    delete s_ReflectionProbes;
    s_ReflectionProbes = nullptr;
}
