#include "Runtime/Rendering/LightLists.h"

#include "Runtime/Rendering/PerObjectLighting.h"
#include "Runtime/Foundation/Jobs/JobFence.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/Meshes/BaseRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabObjects.h"

#include <algorithm>

float LightImportanceForObject(const VisibleLight& light, const Vector3f& objectCenter)
{
    float importance;
    if (light.type == kLightDirectional)
        importance = light.hasShadows ? light.luminance * 16.0f : light.luminance;
    else
    {
        const float sqrRange = light.range * light.range;
        importance =
            light.luminance / (1.0f + 25.0f * SqrMagnitude(objectCenter - light.position) / sqrRange);
    }
    const int mode = light.renderMode;
    if (mode >= 0 && mode < 3)
        importance += kLightImportanceBias[mode];
    return importance;
}

namespace
{
bool LightListSpotReachesObject(const LightListObject& object, const VisibleLight& light)
{
    if (!IntersectAABBAABB(object.transformInfo.worldAABB, light.bounds))
        return false;
    // The spot's frustum in the object's local space: projection x z-flip x world-to-light x
    // object-to-world; the local box is outside when fully behind one of the six planes.
    const float cotan = 1.0f / std::tan(light.spotAngle * 0.5f * 0.017453292519943295f);
    Matrix4x4f projection;
    projection.SetPerspectiveCotan(cotan, std::max(light.range * 0.00001f, 0.0001f), light.range);
    Matrix4x4f flipZ;
    flipZ.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f lightSpace, objectToLight, objectToClip;
    MultiplyMatrices4x4(&flipZ, &light.worldToLocal, &lightSpace);
    MultiplyMatrices4x4(&lightSpace, &object.transformInfo.worldMatrix, &objectToLight);
    MultiplyMatrices4x4(&projection, &objectToLight, &objectToClip);
    Plane planes[6];
    ExtractProjectionPlanes(objectToClip, planes);
    return IntersectAABBPlanes(object.transformInfo.localAABB, planes, 6);
}

bool LightListsHasDeferredPass(Zelva::Material& material, int renderingPath)
{
    const Shader* shader = dynamic_cast<Shader*>(material.GetShader());
    const ShaderLab::ParsedShader* parsed = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    if (parsed == nullptr || parsed->GetSubShaderCount() == 0)
        return false;
    const ShaderLab::SubShader& sub = parsed->GetActiveSubShader();
    if (renderingPath == 2)
        return sub.FindPassWithLightMode(ShaderLab::kLightModePrePassBase) >= 0 ||
               sub.FindPassWithLightMode(ShaderLab::kLightModePrePassFinal) >= 0;
    return sub.FindPassWithLightMode(ShaderLab::kLightModeDeferred) >= 0;
}

bool LightListPointReachesObject(const LightListObject& object, const VisibleLight& light)
{
    const float sqrRange = light.range * light.range;
    if (!(CalculateSqrDistance(light.position, object.transformInfo.worldAABB) < sqrRange))
        return false;
    return IntersectTransformedAABBSphere(object.transformInfo.localAABB, object.transformInfo.worldMatrix,
                                          int(object.transformInfo.transformType),
                                          Sphere(light.position, light.range));
}
} // namespace

bool CollectObjectLights(const LightListObject& object, const VisibleLightList& lights,
                         std::vector<LightPair>& out)
{
    const Vector3f center = object.transformInfo.worldAABB.GetCenter();
    auto qualifies = [&](const VisibleLight& light)
    {
        return (light.cullingMask & object.layerMask) != 0 &&
               !(object.lightmapped && light.lightmapBakeType == 1);
    };
    auto append = [&](int index) {
        out.push_back(LightPair{index, LightImportanceForObject(lights.lights[index], center)});
    };
    int index = 0;
    for (int i = 0; i < lights.directionalCount; ++i, ++index)
        if (qualifies(lights.lights[index]))
            append(index);
    const int groups[4] = {lights.spotCount, lights.pointCount, lights.offViewSpotCount,
                           lights.offViewPointCount};
    bool offView = false;
    for (int group = 0; group < 4; ++group)
        for (int i = 0; i < groups[group]; ++i, ++index)
        {
            const VisibleLight& light = lights.lights[index];
            if (!qualifies(light))
                continue;
            const bool reaches = (group % 2 == 0) ? LightListSpotReachesObject(object, light)
                                                  : LightListPointReachesObject(object, light);
            if (!reaches)
                continue;
            append(index);
            if (group >= 2)
                offView = true;
        }
    return offView;
}

LightListObject MakeLightListObject(const VisibleRendererRecord& record, int renderingPath,
                                    bool probesAvailable, bool indexedProbesAvailable)
{
    LightListObject object;
    object.transformInfo = record.transformInfo;
    if (record.renderer != nullptr)
    {
        object.layerMask = record.renderer->GetLayerMask();
        const bool baked = (record.renderer->GetLightmapIndex(kStaticLightmap) & 0xFFFE) != 0xFFFE;
        const bool probes =
            renderingPath != 0 && UsesLightProbes(*record.renderer, probesAvailable, indexedProbesAvailable);
        object.lightmapped = baked || probes;
    }
    return object;
}

std::vector<bool> ComputeNeedsLightsBits(int renderingPath, const VisibleRendererRecord* records, int count)
{
    std::vector<bool> bits(size_t(std::max(count, 0)), true);
    if (renderingPath == 0 || renderingPath == 1)
        return bits;
    // Deferred paths: a record needs lights when a material is transparent or the active
    // sub-shader of its shader has no pass of the path's deferred kind (the light-prepass
    // base or final pass on path 2, the deferred pass on path 3).
    for (int i = 0; i < count; ++i)
    {
        bool needs = false;
        if (BaseRenderer* renderer = records[i].renderer)
            for (int m = 0; m < renderer->GetMaterialCount() && !needs; ++m)
            {
                Zelva::Material* material =
                    PPtr<Zelva::Material>::FromInstanceID(renderer->GetMaterial(m).GetInstanceID());
                if (material == nullptr)
                    material = Zelva::Material::GetDefault();
                if (material == nullptr)
                    continue;
                needs = material->GetActualRenderQueue() > 2500 ||
                        !LightListsHasDeferredPass(*material, renderingPath);
            }
        bits[size_t(i)] = needs;
    }
    return bits;
}

namespace
{
struct LightListsJobData
{
    int renderingPath = 0;
    VisibleRendererRecord* records = nullptr;
    const VisibleLightList* lights = nullptr;
    const std::vector<bool>* needsLights = nullptr;
    bool probesAvailable = false;
    bool indexedProbesAvailable = false;
    std::vector<LightPair>* pairsOut = nullptr;
    std::vector<int>* offsetsOut = nullptr;
    int recordCount = 0;
    JobRange ranges[16];
    unsigned rangeCount = 0;
    std::vector<LightPair> rangePairs[16];
};

// Record i's offset is written relative to its range; the combine job shifts it.
void LightListsRangeJob(void* userData, unsigned index)
{
    auto& job = *static_cast<LightListsJobData*>(userData);
    const JobRange& range = job.ranges[index];
    std::vector<LightPair>& pairs = job.rangePairs[index];
    pairs.reserve(size_t(range.rangeSize) * 5);
    std::vector<int>& offsets = *job.offsetsOut;
    for (unsigned r = range.startIndex; r < range.startIndex + range.rangeSize; ++r)
    {
        VisibleRendererRecord& record = job.records[r];
        offsets[r] = static_cast<int>(pairs.size());
        if (r >= job.needsLights->size() || !(*job.needsLights)[r])
        {
            record.litByOffViewLight = false;
            continue;
        }
        const size_t first = pairs.size();
        const bool offView = CollectObjectLights(
            MakeLightListObject(record, job.renderingPath, job.probesAvailable, job.indexedProbesAvailable),
            *job.lights, pairs);
        std::sort(pairs.begin() + first, pairs.end(),
                  [](const LightPair& a, const LightPair& b) { return a.importance > b.importance; });
        record.litByOffViewLight = offView;
    }
}

void LightListsCombineJob(void* userData)
{
    auto& job = *static_cast<LightListsJobData*>(userData);
    size_t total = 0;
    for (unsigned i = 0; i < job.rangeCount; ++i)
        total += job.rangePairs[i].size();
    std::vector<LightPair>& pairs = *job.pairsOut;
    std::vector<int>& offsets = *job.offsetsOut;
    pairs.reserve(total);
    for (unsigned i = 0; i < job.rangeCount; ++i)
    {
        const JobRange& range = job.ranges[i];
        const int shift = static_cast<int>(pairs.size());
        for (unsigned r = range.startIndex; r < range.startIndex + range.rangeSize; ++r)
            offsets[r] += shift;
        pairs.insert(pairs.end(), job.rangePairs[i].begin(), job.rangePairs[i].end());
    }
    offsets[size_t(job.recordCount)] = static_cast<int>(pairs.size());
}
} // namespace

void BuildPerObjectLightLists(int renderingPath, VisibleRendererRecord* records, int count,
                              const VisibleLightList& lights, const std::vector<bool>& needsLights,
                              std::vector<LightPair>& pairs, std::vector<int>& offsets, bool probesAvailable,
                              bool indexedProbesAvailable)
{
    pairs.clear();
    offsets.clear();
    if (count <= 0 || lights.lights.empty())
        return;
    offsets.resize(size_t(count) + 1);
    // About 500 object-light tests per job.
    const long long tests = (long long)lights.lights.size() * count;
    const int blocks = static_cast<int>((tests + 499) / 500);
    const unsigned blockSize = unsigned(std::max(1, count / std::max(1, blocks)));

    LightListsJobData job;
    job.renderingPath = renderingPath;
    job.records = records;
    job.lights = &lights;
    job.needsLights = &needsLights;
    job.probesAvailable = probesAvailable;
    job.indexedProbesAvailable = indexedProbesAvailable;
    job.pairsOut = &pairs;
    job.offsetsOut = &offsets;
    job.recordCount = count;
    job.rangeCount = ConfigureBlockRangesWithMinCount(job.ranges, unsigned(count), blockSize);
    JobFence fence;
    ScheduleJobForEachFence(fence, &LightListsRangeJob, &job, job.rangeCount, &LightListsCombineJob);
    SyncFence(fence);
}
