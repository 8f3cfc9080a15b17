// Reads the scene's light data from arbitrary bytes, as a scene's data file would hand it
// over: bit 0 of the first byte picks the native or byte-swapping streamed reader, bit 1 the
// light-probe asset or the lightmap manager (with its GI scene mapping), bit 2 arms the
// reader's resource-image mode for the object's first array (over a fixed 4 KiB image, so
// fuzzed counts and offsets meet real bounds), the rest is the object. The probes are then interpolated at a
// few points from kept and fresh cells, every probe and probe set is looked up; the mapping is searched by
// instance ID and its scene parts are removed. Nothing may read outside the data or the object's arrays, and
// nothing may hang.
#include "Fuzz/FuzzTargets.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Tests/IgnoredLogHandler.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Serialization/Files/FileSystem.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
template <class T> T* NewFuzzedObject()
{
    static bool ready = []
    {
        Object::StaticInitialize();
        CreateLogOnceSet();
        LightProbes::RegisterClass();
        LightmapSettings::RegisterClass();
        Object::InitializeAllClasses();
        for (Object::RTTI* record : {Object::ClassIDToRTTI(LightProbes::GetClassIDStatic()),
                                     Object::ClassIDToRTTI(LightmapSettings::GetClassIDStatic())})
            if (record != nullptr && record->factory == nullptr)
                record->factory = record->classID == LightProbes::GetClassIDStatic()
                                      ? &LightProbes::PRODUCE
                                      : &LightmapSettings::PRODUCE;
        ignoredlog::Install();
        return true;
    }();
    (void)ready;
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

// A 4 KiB image of fixed bytes, read once from a temporary file.
ResourceImage& FuzzImage()
{
    static ResourceImage* image = []
    {
        std::vector<uint8_t> bytes(4096);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i * 37u + 11u);
        const std::string path = std::string(ZelvaFuzzScratchFolder()) + "/image";
        WriteBytesToFile(bytes.data(), bytes.size(), path.c_str());
        ResourceImage* made = new ResourceImage(path, true);
        DeleteFileOrDirectory(path.c_str());
        return made;
    }();
    return *image;
}

template <bool kSwap> void Read(Object& object, const uint8_t* body, size_t size, bool resourceImage)
{
    MemoryCacheReader cacher(body, size);
    StreamedBinaryRead<kSwap> reader;
    reader.Init(0).StartReading(cacher, 0, size);
    if (resourceImage)
    {
        ResourceImageGroup group;
        group.resourceImages[kStreamingResourceImage] = &FuzzImage();
        reader.GetCachedReader().SetResourceImageGroup(group);
        reader.EnableResourceImage(kStreamingResourceImage);
    }
    object.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
}

void Exercise(LightProbes& probes)
{
    const Vector3f points[4] = {Vector3f(0.25f, 0.25f, 0.25f), Vector3f(-3.0f, 1.0f, 2.0f),
                                Vector3f(100.0f, -50.0f, 7.0f), Vector3f(0.0f, 0.0f, 0.0f)};
    int kept = -1;
    for (const Vector3f& point : points)
    {
        Vector4f weights;
        float t = 0.0f;
        SphericalHarmonicsL2 probe;
        probes.GetInterpolatedProbeAtPosition(point, 1.0f, kept, weights, t, probe);
        int fresh = 7;
        probes.GetInterpolatedProbeAtPosition(point, 0.5f, fresh, weights, t, probe);
    }
    const int count = probes.GetProbeCount();
    for (int i = -1; i <= count && i < 64; ++i)
    {
        SphericalHarmonicsL2 probe;
        probes.GetProbeCoefficients(i, 1.0f, probe);
    }
    probes.RebuildProbeSetLookup();
    for (const ProbeSetIndex& set : probes.GetData().m_ProbeSets)
    {
        probes.GetProbeSetOffset(set.m_Hash);
        probes.GetNonTetrahedralizedProbeSetRange(set.m_Hash);
    }
}

void Exercise(LightmapSettings& settings)
{
    GISceneMapping& mapping = settings.GetGISceneMapping();
    for (size_t i = 0; i < mapping.renderers.size() && i < 16; ++i)
    {
        const int32_t id = mapping.renderers[i].renderer.GetInstanceID();
        mapping.GetRendererInputSystemHash(id);
        mapping.GetInstanceHashWithTerrain(id);
    }
    for (size_t i = 0; i < mapping.systems.size() && i < 16; ++i)
    {
        mapping.GetSystemAtlas(&mapping.systems[i]);
        mapping.GetSystemRenderer(int(i));
    }
    settings.ResolveLightmapTextures();
    settings.GetLightmapTextureIDsForIndex(int(settings.GetLightmaps().size()) + 3);
    mapping.ResetSceneParts(1);
    GISceneMapping copy = mapping;
    mapping.AppendSceneMapping(2, copy);
    while (!mapping.sceneParts.empty())
        mapping.RemoveScenePart(0);
    settings.AppendLightmaps(3, settings.GetLightmaps());
    settings.RemoveLightmapsForScene(3);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    const bool swap = (bytes[0] & 1) != 0;
    const bool image = (bytes[0] & 4) != 0;
    Object* object = nullptr;
    if ((bytes[0] & 2) == 0)
    {
        LightProbes* probes = NewFuzzedObject<LightProbes>();
        swap ? Read<true>(*probes, bytes + 1, size - 1, image)
             : Read<false>(*probes, bytes + 1, size - 1, image);
        Exercise(*probes);
        object = probes;
    }
    else
    {
        LightmapSettings* settings = NewFuzzedObject<LightmapSettings>();
        swap ? Read<true>(*settings, bytes + 1, size - 1, image)
             : Read<false>(*settings, bytes + 1, size - 1, image);
        Exercise(*settings);
        object = settings;
    }
    Object::DestroySingleObject(object);
    return 0;
}
