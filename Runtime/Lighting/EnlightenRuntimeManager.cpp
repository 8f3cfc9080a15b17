/*
 * Keeps realtime global illumination running for the loaded scene: it loads precomputed radiosity
 * data, registers systems and probe sets with an update manager, feeds them materials, environment
 * and lights, and uploads the solved textures. Scene hooks call LoadGIData, which compares
 * required hashes with loaded ones and registers the difference. Setters queue system IDs in
 * sorted lists that Update drains in order: materials, environment, lights, solve settings, buffer
 * uploads, solve, texture upload. One global manager serves the engine interface and the output
 * callbacks; the data store must outlive the systems using it.
 */
#include "Runtime/Lighting/EnlightenRuntimeManager.h"

#include "Runtime/FoundationHash/SpookyHash.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/GfxDevice/TextureImage.h"
#include "Runtime/Lighting/GIDataFiles.h"
#include "Runtime/Lighting/GIMetaPass.h"
#include "Runtime/Lighting/GIUpdateManager.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Textures/LightAttenuation.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/SkyboxAmbientProbe.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/SceneLoading/SceneManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <thread>

namespace
{
// Null before initialisation and after clean-up, so the free functions test it before use.
EnlightenRuntimeManager* gManager = nullptr;

const float kPi = 3.14159265358979323846f;

// Keeps the queues sorted and free of duplicates, so a system touched by several renderers in one
// frame is rendered and uploaded once. The search is binary, so the vector must already be in
// GIHashLess order.
void AddSortedUnique(std::vector<Hash128>& set, const Hash128& id)
{
    GIHashLess less;
    auto it = std::lower_bound(set.begin(), set.end(), id, less);
    if (it == set.end() || *it != id)
        set.insert(it, id);
}

// Chains the bytes onto a running 128-bit hash.
void HashBytes(Hash128& hash, const void* data, std::size_t size)
{
    // The two words go in as seeds and come out as the result, so each call depends on the ones
    // before it. Reordering HashBytes calls therefore changes the final hash.
    SpookyHash::Hash128(data, size, &hash.u64[0], &hash.u64[1]);
}

Hash128 HashOf(const void* data, std::size_t size)
{
    Hash128 hash;
    HashBytes(hash, data, size);
    return hash;
}

// Works in thousandths so that small float noise in a matrix or direction rarely counts as a
// change: 0.70711 becomes 707.11, plus 0.5, cut to 707.
std::int32_t Quantise(float value)
{
    return std::int32_t(double(value) * 1000.0 + 0.5);
}

// The pointer refers to a member of the current LightmapSettings, so callers fetch it anew instead
// of keeping it. Null means that there are no settings.
GISceneMapping* GetMapping()
{
    LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? &settings->GetGISceneMapping() : nullptr;
}

// Entry point for output requests, forwarded to the global manager. With no manager both results
// are cleared, so a late request gets neither memory nor an atlas record.
void* OutputPointerService(const Hash128& systemId, GIAtlasTextures** atlas, int slot)
{
    if (gManager == nullptr)
    {
        *atlas = nullptr;
        return nullptr;
    }
    return gManager->GetSystemOutputPointer(systemId, atlas, slot);
}

int AtlasSizeService(const Hash128& systemId)
{
    return gManager != nullptr ? gManager->GetSystemAtlasSize(systemId) : 0;
}

// Textures are kept as instance IDs, so each use looks the object up again rather than trusting an
// old pointer. ID 0 and an object of another class both give null, and GetSystemOutputPointer then
// creates a new texture.
Texture2D* ResolveTexture(int instanceID)
{
    return instanceID != 0 ? dynamic_cast<Texture2D*>(Object::IDToPointer(instanceID)) : nullptr;
}

// Returns null for a size of zero or less. If InitTexture fails, the half-made object is destroyed
// here, so the caller has nothing to clean up.
Texture2D* CreateOutputTexture(int atlasSize, bool directionality)
{
    if (atlasSize <= 0)
        return nullptr;
    Texture2D* texture = static_cast<Texture2D*>(
        Object::AllocateAndAssignInstanceID(Texture2D::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->SetHideFlags(61);
    texture->SetName(directionality ? "Zelva GI SystemTex Directionality" : "Zelva GI SystemTex RGBM");
    if (!texture->InitTexture(atlasSize, atlasSize, kTexFormatRGBA32, 0, 1, -1, 0))
    {
        Object::DestroySingleObject(texture);
        return nullptr;
    }
    texture->SetUsageModeNoDirtyNoApply(TextureUsageMode(directionality ? 0 : 2));
    // Systems write only their own rectangles of an atlas, so the whole image is zeroed first to
    // keep the unwritten texels defined. It happens before AwakeFromLoad so that the texture wakes
    // with these contents.
    if (std::uint8_t* data = texture->GetWritableImageData(0))
        std::memset(data, 0, std::size_t(texture->GetRawImageDataSize()));
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return texture;
}

// Destroys the textures but leaves the record itself to the caller. Each ID is zeroed, so
// ResolveTexture answers null for it afterwards.
void ReleaseAtlasTextures(GIAtlasTextures& atlas)
{
    if (atlas.referenceCount.load() > 0)
    {
        ErrorString("Attempting to release atlas texture that is in use. Cannot release texture.");
        return;
    }
    for (int& id : atlas.textures)
    {
        if (Object* texture = id != 0 ? Object::IDToPointer(id) : nullptr)
            Object::DestroySingleObject(texture);
        id = 0;
    }
}

// Scene load and unload hooks: the scene's GI data follows the scene mapping.
void LoadGIDataAfterSceneAwake(int sceneHandle, AwakeFromLoadQueue&, int)
{
    if (gManager != nullptr)
        gManager->LoadGIDataForScene(sceneHandle);
}

// No folder is passed because nothing new is wanted: LoadGIData compares the store with what the
// current mapping and light probes still list, and drops the rest.
void UnloadGIDataAfterSceneUnload(int)
{
    if (gManager != nullptr)
        gManager->LoadGIData(std::string());
}

// sRGB to linear of one 0-1 (or brighter) channel value.
float ConvertChannel(float v)
{
    // Examples: 0.04 takes the linear part and gives about 0.0031, 0.5 gives about 0.214, and 1.0
    // already takes the plain power, which also gives 1, so the two curves meet there.
    if (v <= 0.04045f)
        return v / 12.92f;
    if (v < 1.0f)
        return std::pow((v + 0.055f) / 1.055f, 2.4f);
    return std::pow(v, 2.2f);
}
// The hash of a material's saved values: one hash per property (its name, then its texture
// scale and offset, float or colour), sorted, then the GI flags and the keyword text.
Hash128 GetMaterialHash(const Zelva::Material* material)
{
    if (material == nullptr)
        return Hash128();
    const ZelvaPropertySheet& sheet = material->GetSavedProperties();
    std::vector<Hash128> entries;
    auto nameHash = [](const ShaderLab::FastPropertyName& name)
    {
        const char* text = name.GetName();
        return HashOf(text, text != nullptr ? std::strlen(text) : 0);
    };
    for (const auto& entry : sheet.m_TexEnvs)
    {
        // Starting from the name makes two properties that swap their values produce different
        // hashes.
        Hash128 hash = nameHash(entry.first);
        const float scale[2] = {entry.second.m_Scale.x, entry.second.m_Scale.y};
        const float offset[2] = {entry.second.m_Offset.x, entry.second.m_Offset.y};
        HashBytes(hash, scale, 8);
        HashBytes(hash, offset, 8);
        entries.push_back(hash);
    }
    for (const auto& entry : sheet.m_Floats)
    {
        Hash128 hash = nameHash(entry.first);
        HashBytes(hash, &entry.second, 4);
        entries.push_back(hash);
    }
    for (const auto& entry : sheet.m_Colors)
    {
        Hash128 hash = nameHash(entry.first);
        const float colour[4] = {entry.second.r, entry.second.g, entry.second.b, entry.second.a};
        HashBytes(hash, colour, 16);
        entries.push_back(hash);
    }
    // Sorting the per-property hashes makes the result independent of the order in which the sheet
    // lists its properties.
    std::sort(entries.begin(), entries.end(), GIHashLess());
    Hash128 hash = HashOf(entries.data(), entries.size() * sizeof(Hash128));
    const std::uint32_t flags = material->GetGlobalIlluminationFlags();
    HashBytes(hash, &flags, 4);
    const std::string& keywords = material->GetShaderKeywords();
    HashBytes(hash, keywords.data(), keywords.size());
    return hash;
}

// An ID that resolves to nothing, or to an object of another class, counts as no skybox; the
// environment code then falls back to the flat sky colour.
Zelva::Material* GetSkyboxMaterial(const RenderSettings& settings)
{
    const int id = settings.GetSkyboxMaterialID();
    return id != 0 ? dynamic_cast<Zelva::Material*>(Object::IDToPointer(id)) : nullptr;
}

// The sun's direction for the sky: (0, 0, -1) turned by the sun light's rotation.
Vector3f GetSkySunDirection(const RenderSettings& settings)
{
    if (Light* light = settings.GetSun())
    {
        // The world direction of local -Z: minus the third row of the world-to-local rotation.
        const Matrix4x4f& m = light->GetWorldToLocalMatrix();
        Vector3f d(-m.Get(2, 0), -m.Get(2, 1), -m.Get(2, 2));
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // Normalising removes any scale in the matrix. A row of zero length cannot be normalised
        // and yields the unrotated direction.
        return length > 0 ? Vector3f(d.x / length, d.y / length, d.z / length) : Vector3f(0, 0, -1);
    }
    return Vector3f(0, 0, -1);
}

// Travels as the untyped user pointer from BuildEnvironment to ConvertEnvironmentFace. The buffer
// must hold 6 x resolution x resolution x 4 floats. The struct lives on BuildEnvironment's stack,
// so it is valid only until RenderSkyboxFaces returns.
struct EnvironmentFaceTarget
{
    float* buffer;
    int resolution;
    float outputScale;
};

// Converts a read-back ARGB32 or ARGBFloat face (alpha, red, green, blue per texel) into the
// face's RGBA float texels, scaled; colours are converted from sRGB unless the image is float
// and the colour space linear. Other formats write nothing.
void ConvertEnvironmentFace(void* userData, const ImageReference& image, int face, const Vector3f&, const Vector3f&,
                            const Vector3f&)
{
    const EnvironmentFaceTarget& target = *static_cast<EnvironmentFaceTarget*>(userData);
    const bool isFloat = image.GetFormat() == kTexFormatARGBFloat;
    if ((!isFloat && image.GetFormat() != kTexFormatARGB32) || face < 0 || face > 5)
        return;
    // A float image in linear colour space already holds linear values, and a second conversion
    // would darken it.
    const bool convert = !(isFloat && GetActiveColorSpace() == 1);
    const float inputScale = isFloat ? 1.0f : 1.0f / 255.0f;
    const int r = target.resolution;
    // Faces lie one after another. With resolution 4, face 2 starts at float 2 x 4 x 4 x 4 = 128.
    float* out = target.buffer + std::size_t(face) * std::size_t(r) * std::size_t(r) * 4;
    // The loops are bounded by both sizes: a larger image is cropped, and a smaller one leaves the
    // remaining texels of the face as they were.
    for (int y = 0; y < r && y < image.GetHeight(); ++y)
    {
        const std::uint8_t* row = image.GetRowPtr(y);
        for (int x = 0; x < r && x < image.GetWidth(); ++x)
        {
            float argb[4];
            if (isFloat)
                std::memcpy(argb, row + std::size_t(x) * 16, 16);
            else
                for (int c = 0; c < 4; ++c)
                    argb[c] = float(row[std::size_t(x) * 4 + std::size_t(c)]);
            float* texel = out + (std::size_t(y) * std::size_t(r) + std::size_t(x)) * 4;
            for (int c = 0; c < 3; ++c)
            {
                // Index c + 1 steps over alpha, which comes first in both source formats.
                const float v = argb[c + 1] * inputScale;
                texel[c] = (convert ? ConvertChannel(v) : v) * target.outputScale;
            }
            texel[3] = 1.0f;
        }
    }
}
} // namespace

// Places the data beside the scene: "Levels/Town.scene" gives "Levels/GI/Town", and a bare
// "Town.scene" gives "GI/Town". The extension is cut from the file name alone, so a dot in a
// directory name stays.
std::string GetGIFolderForScenePath(const std::string& scenePath)
{
    const std::size_t slash = scenePath.rfind('/');
    const std::string directory = slash != std::string::npos ? scenePath.substr(0, slash) : std::string();
    std::string name = slash != std::string::npos ? scenePath.substr(slash + 1) : scenePath;
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return (directory.empty() ? std::string() : directory + "/") + "GI/" + name;
}

// Rounds down but never below one worker: 8 processors at 25 percent give 2, while 2 processors at
// 25 percent give 0.5, cut to 0 and raised to 1. Percentages outside 0 to 100 are clamped first.
int GetGIWorkerCount(int processorCount, int usagePercent)
{
    const float fraction = std::min(std::max(float(usagePercent) / 100.0f, 0.0f), 1.0f);
    const int count = std::min(int(float(processorCount) * fraction), processorCount);
    return std::max(count, 1);
}

// ---------------------------------------------------------------------------------------------
// Lights and environment

Hash128 GetLightStateHash(const Light& light)
{
    // UpdateLights uses the result both to detect changes and as the light's ID in the update
    // manager. A light property that ConvertLightToInputLight reads therefore has to be hashed
    // here as well, or a change to it would go unnoticed.
    const std::int32_t type = light.GetType();
    Hash128 hash = HashOf(&type, sizeof(type));
    Matrix4x4f matrix = light.GetWorldToLocalMatrix();
    if (type == kLightDirectional)
    {
        // Elements 12 to 14 hold the translation. A directional light lights the scene by its
        // direction alone, so clearing them keeps a moved but unrotated light from being removed
        // and added again.
        matrix.m_Data[12] = matrix.m_Data[13] = matrix.m_Data[14] = 0.0f;
        matrix.m_Data[15] = 1.0f;
    }
    std::int32_t quantised[16];
    for (int i = 0; i < 16; ++i)
        quantised[i] = Quantise(matrix.m_Data[i]);
    const Hash128 matrixHash = HashOf(quantised, sizeof(quantised));
    HashBytes(hash, &matrixHash, sizeof(matrixHash));
    const float range = light.GetRange(), spot = light.GetSpotAngle();
    HashBytes(hash, &range, 4);
    HashBytes(hash, &spot, 4);
    const ColorRGBAf colour = light.GetColor();
    const float channels[4] = {colour.r, colour.g, colour.b, colour.a};
    HashBytes(hash, channels, 16);
    const float intensity = light.GetIntensity(), bounce = light.GetBounceIntensity();
    HashBytes(hash, &intensity, 4);
    HashBytes(hash, &bounce, 4);
    const std::int32_t shadows = light.GetShadows();
    HashBytes(hash, &shadows, 4);
    const std::uint64_t zero = 0;
    HashBytes(hash, &zero, 4);
    HashBytes(hash, &zero, 4);
    HashBytes(hash, &zero, 8);
    return hash;
}

// Samples the attenuation curve from far to near. The curve takes a squared distance, so the
// sample at 0.25 (i = 6) is evaluated at 0.0625 and stored in values[8].
void FillLightFalloffTable(Enlighten::LightFalloffTable& table)
{
    static const float kDistances[13] = {0.68138516f, 0.5345225f,  0.44320264f, 0.37796447f, 0.32732683f,
                                         0.2857143f,  0.25f,       0.2182179f,  0.18898223f, 0.1611646f,
                                         0.13363062f, 0.10482848f, 0.071428575f};
    table.values[0] = 0.0f;
    table.values[1] = 0.0f;
    for (int i = 0; i < 13; ++i)
        table.values[2 + i] = LightAttenuationCurve(kDistances[i] * kDistances[i]);
}

// Fills the kit's record for one light, with type 0 for spot, 1 for point and 2 for directional.
// After a false return the record is only partly filled and must not be sent.
bool ConvertLightToInputLight(const Light& light, const Enlighten::LightFalloffTable* falloff,
                              Enlighten::InputLight& record)
{
    switch (light.GetType())
    {
    case kLightSpot:
        record.type = 0;
        break;
    case kLightDirectional:
        record.type = 2;
        break;
    case kLightPoint:
        record.type = 1;
        break;
    default:
        record.type = -1;
        return false;
    }
    // Bounce intensity multiplies the colour below, so zero could only give a black light.
    if (light.GetBounceIntensity() == 0.0f)
        return false;
    const Vector3f& position = light.GetWorldPosition();
    record.position[0] = position.x;
    record.position[1] = position.y;
    record.position[2] = position.z;
    record.position[3] = 1.0f;
    // A point light shines in all directions, so the direction is zeroed instead of being left
    // undefined.
    if (record.type == 1)
        std::fill(record.direction, record.direction + 4, 0.0f);
    else
    {
        // The world direction of the light's +Z: the third row of its world-to-local rotation.
        const Matrix4x4f& m = light.GetWorldToLocalMatrix();
        float d[3] = {m.Get(2, 0), m.Get(2, 1), m.Get(2, 2)};
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int i = 0; i < 3; ++i)
            record.direction[i] = length > 0 ? d[i] / length : 0.0f;
        record.direction[3] = 0.0f;
    }
    const ColorRGBAf& c = light.GetColor();
    // Both intensities are multiplied in before the conversion to linear, so they pass through the
    // same curve as the colour. Multiplying them in afterwards would change the brightness
    // wherever that curve is not a straight line.
    const float scale = light.GetIntensity() * light.GetBounceIntensity();
    const ColorRGBAf linear = GammaToLinearSpace(ColorRGBAf(c.r * scale, c.g * scale, c.b * scale, c.a * scale));
    record.colour[0] = linear.r;
    record.colour[1] = linear.g;
    record.colour[2] = linear.b;
    record.colour[3] = linear.a;
    record.reserved2 = 0.0f;
    record.range = light.GetRange();
    if (record.type == 0)
    {
        // Degrees become radians, and the inner cone is narrowed in tangent space. For 90 degrees,
        // radians is about 1.571, tan of the half angle is 1, and innerAngle is 2 x atan(0.71875),
        // about 1.246 or 71 degrees.
        const float radians = light.GetSpotAngle() / 360.0f * 2.0f * kPi;
        record.spotAngle = radians;
        record.innerAngle = 2.0f * std::atan(0.71875f * std::tan(radians / 2.0f));
    }
    else
        record.spotAngle = record.innerAngle = 0.0f;
    // The record holds a pointer to the shared table and not a copy, so the table has to outlive
    // the use of the record.
    record.falloff = falloff;
    return true;
}

// The empty hash has a meaning here: no environment light. It is returned for an intensity of zero
// or less and for a flat sky of pure black, and UpdateEnvironment then removes the environment
// instead of building one.
Hash128 GetEnvironmentHash(const RenderSettings& settings)
{
    const float intensity = settings.GetAmbientIntensity();
    if (intensity <= 0.0f)
        return Hash128();
    const std::int32_t linear = GetActiveColorSpace() == 1 ? 1 : 0;
    auto scaled = [intensity](const ColorRGBAf& c)
    {
        return std::array<float, 4>{c.r * intensity, c.g * intensity, c.b * intensity, c.a * intensity};
    };
    // This test has no else branch: skybox mode without a usable material runs on to the flat
    // colour at the end, just as BuildEnvironment does.
    if (settings.GetAmbientMode() == kAmbientModeSkybox)
        if (Zelva::Material* material = GetSkyboxMaterial(settings))
        {
            // The skybox hash: the material's hash as seeds, then the quantised sun direction.
            const Vector3f sun = GetSkySunDirection(settings);
            const std::int32_t quantised[3] = {Quantise(sun.x), Quantise(sun.y), Quantise(sun.z)};
            const Hash128 q = HashOf(quantised, sizeof(quantised));
            Hash128 hash = GetMaterialHash(material);
            HashBytes(hash, &q, sizeof(q));
            HashBytes(hash, &linear, 4);
            HashBytes(hash, &intensity, 4);
            return hash;
        }
    if (settings.GetAmbientMode() == kAmbientModeTrilight)
    {
        // The intensity is already part of the scaled colours, so halving it while doubling each
        // colour leaves the hash unchanged, and the built faces would be the same too.
        const auto sky = scaled(settings.GetAmbientSkyColor());
        const auto equator = scaled(settings.GetAmbientEquatorColor());
        const auto ground = scaled(settings.GetAmbientGroundColor());
        Hash128 hash = HashOf(sky.data(), 16);
        HashBytes(hash, equator.data(), 16);
        HashBytes(hash, ground.data(), 16);
        HashBytes(hash, &linear, 4);
        return hash;
    }
    const auto sky = scaled(settings.GetAmbientSkyColor());
    if (sky[0] == 0.0f && sky[1] == 0.0f && sky[2] == 0.0f)
        return Hash128();
    return HashOf(sky.data(), 16);
}

// Fills six faces of RGBA floats in the caller's buffer, resolution x resolution x 24 floats in
// all. The branches mirror those of GetEnvironmentHash and must stay in step with them: a setting
// read only here would not cause a rebuild when it changes.
bool BuildEnvironment(const RenderSettings& settings, int resolution, float* buffer)
{
    if (buffer == nullptr || resolution <= 0)
        return false;
    const float intensity = settings.GetAmbientIntensity();
    const std::size_t faceTexels = std::size_t(resolution) * std::size_t(resolution);
    const int mode = settings.GetAmbientMode();
    if (mode == kAmbientModeSkybox)
        if (Zelva::Material* material = GetSkyboxMaterial(settings))
        {
            EnvironmentFaceTarget target = {buffer, resolution, GammaToLinearSpace(intensity)};
            return RenderSkyboxFaces(*material, resolution, &ConvertEnvironmentFace, &target);
        }
    if (mode == kAmbientModeTrilight)
    {
        const ColorRGBAf& equator = settings.GetAmbientEquatorColor();
        // Face 2 points up and takes the sky colour, face 3 points down and takes the ground
        // colour, and the four sides take the equator colour.
        const ColorRGBAf* faces[6] = {&equator, &equator, &settings.GetAmbientSkyColor(),
                                      &settings.GetAmbientGroundColor(), &equator, &equator};
        const float outputScale = GammaToLinearSpace(1.0f);
        for (int face = 0; face < 6; ++face)
        {
            const float channels[3] = {faces[face]->r, faces[face]->g, faces[face]->b};
            float texel[4];
            for (int c = 0; c < 3; ++c)
            {
                // Each channel is clamped to 0-1 and rounded to 8 bits before conversion. A
                // channel of 0.5 at intensity 1 gives 127.5 + 0.5 = 128, and 128/255 converts to
                // about 0.216, still to be multiplied by outputScale.
                const float clamped = std::min(std::max(channels[c] * intensity, 0.0f), 1.0f);
                const float byte = float(int(clamped * 255.0f + 0.5f));
                texel[c] = ConvertChannel(byte / 255.0f) * outputScale;
            }
            texel[3] = 1.0f;
            float* out = buffer + std::size_t(face) * faceTexels * 4;
            for (std::size_t i = 0; i < faceTexels; ++i)
                std::memcpy(out + i * 4, texel, sizeof(texel));
        }
        return true;
    }
    // Reached in flat mode and in skybox mode without a material. Unlike the trilight colours,
    // this one is neither clamped nor rounded here, so an intensity above 1 can brighten it beyond
    // the 0-1 range.
    const ColorRGBAf& sky = settings.GetAmbientSkyColor();
    const ColorRGBAf colour =
        GammaToLinearSpace(ColorRGBAf(sky.r * intensity, sky.g * intensity, sky.b * intensity, sky.a * intensity));
    const float texel[4] = {colour.r, colour.g, colour.b, colour.a};
    for (std::size_t i = 0; i < faceTexels * 6; ++i)
        std::memcpy(buffer + i * 4, texel, sizeof(texel));
    return true;
}

// ---------------------------------------------------------------------------------------------
// The manager

EnlightenRuntimeManager::EnlightenRuntimeManager(int processorCount) : m_ProcessorCount(processorCount)
{
    // One fixed ID names the environment. UpdateEnvironment registers the faces under it, and
    // SyncSystems and AddProbeSet pass the same ID to each new system and probe set, so all three
    // places must agree.
    m_EnvironmentId.u64[0] = 0;
    m_EnvironmentId.u64[1] = 8;
}

EnlightenRuntimeManager::~EnlightenRuntimeManager()
{
    // LightProbes holds a pointer into m_RealtimeProbes, which dies with this object, so the
    // pointer is withdrawn first.
    if (LightProbes* probes = GetCurrentLightProbes(); probes != nullptr && !m_RealtimeProbes.empty())
        probes->SetRealtimeProbes(nullptr, 0);
    // Clear needs the update manager to take its systems and probe sets out, so it runs before
    // that manager is destroyed.
    Clear();
    if (m_UpdateManager != nullptr)
        DestroyGIUpdateManager(m_UpdateManager);
    m_UpdateManager = nullptr;
    // Light records point at this table, so it goes after the update manager. The store's data is
    // released last, when no system is left to read it.
    delete m_LightFalloffTable;
    m_Store.ReleaseAll();
}

int EnlightenRuntimeManager::CurrentWorkerCount() const
{
    const LightmapSettings* settings = GetLightmapSettings();
    // Without settings, 25 percent of the processors is assumed.
    return GetGIWorkerCount(m_ProcessorCount, settings != nullptr ? settings->GetRuntimeCPUUsage() : 25);
}

// UpdateLights accepts a light when all bits of its bake mode lie inside this mask. With mask 4, a
// light of mode 4 passes and one of mode 1 does not; mask 7 passes any mode made of the three
// lowest bits.
int EnlightenRuntimeManager::GetLightMask() const
{
    LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return 0;
    const GISettings& gi = settings->GetGISettings();
    if (!gi.enableBakedLightmaps)
        return 7;
    return gi.enableRealtimeLightmaps ? 4 : 0;
}

// Writes the colour straight into the system's emission buffer and queues the buffers for the next
// Update. A material update of the same system renders emission afresh and overwrites this colour,
// even when both are queued in the same frame, because material updates are processed first.
bool EnlightenRuntimeManager::SetEmissive(int rendererInstanceID, const ColorRGBAf& colour)
{
    GISceneMapping* mapping = GetMapping();
    const GIRendererInformation* renderer =
        mapping != nullptr ? mapping->GetRendererInformation(rendererInstanceID) : nullptr;
    if (renderer == nullptr)
        return false;
    const Hash128 systemId = mapping->GetRendererInputSystemHash(rendererInstanceID);
    RadiosityData* radiosity = FindSystemRadiosityData(systemId);
    if (!WriteEmission(renderer->dynamicLightmapSTInSystem, radiosity, colour))
        return false;
    AddSortedUnique(m_AlbedoUploads, systemId);
    return true;
}

// Only queues the system; rendering waits for ProcessMaterialUpdates. An empty hash means that the
// renderer feeds no known system, and the caller is told so by false.
bool EnlightenRuntimeManager::UpdateMaterialsForRenderer(int rendererInstanceID)
{
    GISceneMapping* mapping = GetMapping();
    const Hash128 systemId =
        mapping != nullptr ? mapping->GetRendererInputSystemHash(rendererInstanceID) : Hash128();
    if (systemId == Hash128())
        return false;
    AddSortedUnique(m_MaterialUpdates, systemId);
    return true;
}

// The rectangle is in fractions of the terrain, 0 to 1 along each side. A terrain without chunk
// information is treated as an ordinary renderer.
bool EnlightenRuntimeManager::UpdateMaterialsForTerrain(int terrainInstanceID, float x, float y, float width,
                                                        float height)
{
    GISceneMapping* mapping = GetMapping();
    int first = 0, nx = 0, ny = 0;
    if (mapping == nullptr || !mapping->GetTerrainChunksInfo(terrainInstanceID, first, nx, ny) || nx <= 0 ||
        ny <= 0)
        return UpdateMaterialsForRenderer(terrainInstanceID);
    // First indices are rounded down and last ones up, so chunks touched only in part are
    // included. With nx = 4, x = 0.3 and width = 0.3, the range runs from floor(1.2) = 1 up to but
    // excluding ceil(2.4) = 3, which is columns 1 and 2.
    const float chunkWidth = 1.0f / float(nx), chunkHeight = 1.0f / float(ny);
    const int column0 = std::max(0, int(std::floor(x / chunkWidth)));
    const int column1 = std::min(nx, int(std::ceil((x + width) / chunkWidth)));
    const int row0 = std::max(0, int(std::floor(y / chunkHeight)));
    const int row1 = std::min(ny, int(std::ceil((y + height) / chunkHeight)));
    for (int row = row0; row < row1; ++row)
        for (int column = column0; column < column1; ++column)
        {
            // Chunk systems lie row by row from first on. The bound test skips chunks that the
            // mapping has no system for.
            const std::size_t index = std::size_t(first + row * nx + column);
            if (index < mapping->systems.size())
                AddSortedUnique(m_MaterialUpdates, mapping->systems[index].inputSystemHash);
        }
    return true;
}

void EnlightenRuntimeManager::UpdateAllMaterials()
{
    for (const GIRegisteredObject& entry : m_LoadedSystems.Elements())
        AddSortedUnique(m_MaterialUpdates, entry.id);
}

// A handle without a scene leaves the loaded data as it is.
void EnlightenRuntimeManager::LoadGIDataForScene(int sceneHandle)
{
    SceneManager* scenes = GetSceneManagerPtr();
    ZelvaScene* scene = scenes != nullptr ? scenes->GetScene(sceneHandle) : nullptr;
    if (scene == nullptr)
        return;
    LoadGIData(GetGIFolderForScenePath(scene->GetPath()));
}

// Brings store, update manager and probe array in line with the current scene mapping and light
// probes. The order matters: load, make the probe array ready, commit, unload, and only then
// register, because registration reads the committed data and hands out pointers into the array.
void EnlightenRuntimeManager::LoadGIData(const std::string& folder)
{
    LightProbes* lightProbes = GetCurrentLightProbes();
    GIHashSet requiredSystems;
    if (GISceneMapping* mapping = GetMapping())
        for (const GISystemInformation& system : mapping->systems)
            requiredSystems.Append(system.radiositySystemHash);
    GIHashSet requiredProbeSets;
    if (lightProbes != nullptr)
    {
        for (const ProbeSetIndex& set : lightProbes->GetData().m_ProbeSets)
            requiredProbeSets.Append(set.m_Hash);
        // AddProbeSet asks this lookup for each set's offset, so it must be current before the
        // probe sets are synchronised below.
        lightProbes->RebuildProbeSetLookup();
    }
    m_Store.LoadSystems(folder, requiredSystems);
    m_Store.LoadProbeSets(folder, requiredProbeSets);

    const int probeCount = lightProbes != nullptr ? lightProbes->GetProbeCount() : 0;
    // Resizing or clearing the array while a solve still writes into it would corrupt the results,
    // so the manager is flushed first.
    if (std::size_t(probeCount) != m_RealtimeProbes.size() ||
        m_Store.loadedProbeSets.GetCombinedHash() != requiredProbeSets.GetCombinedHash())
    {
        if (m_UpdateManager != nullptr)
            m_UpdateManager->Flush();
        // The kit's probe sets point into the array: they are registered again below.
        if (std::size_t(probeCount) != m_RealtimeProbes.size())
        {
            // Syncing against an empty set unregisters every probe set. With unload false their
            // data stays in the store, ready to be registered again.
            GIHashSet none;
            SyncProbeSets(none, false, nullptr);
        }
        // With an unchanged count, assign reuses the storage, so sets that stay registered keep
        // valid pointers and just see their values reset.
        m_RealtimeProbes.assign(std::size_t(probeCount), SHProbeL1{});
    }
    m_Store.CommitPending();
    m_Store.UnloadSystemsNotIn(requiredSystems);
    m_Store.UnloadProbeSetsNotIn(requiredProbeSets);
    // ResetUpdateManager already registers what the store holds, so after it the two syncs below
    // find no difference. If no manager could be created, they return at once.
    if (m_UpdateManager == nullptr)
        ResetUpdateManager();
    SyncSystems(m_Store.loadedSystems, true);
    SyncProbeSets(m_Store.loadedProbeSets, true, lightProbes);
    // The array may have moved, so its address is handed over again; an empty array is passed as
    // null.
    if (lightProbes != nullptr)
        lightProbes->SetRealtimeProbes(m_RealtimeProbes.empty() ? nullptr : m_RealtimeProbes.data(),
                                       int(m_RealtimeProbes.size()));
    InvalidateEnvironment();
    // Comes after SyncSystems because the table finds textures through the registered systems.
    UpdateOutputTextureTable();
}

// All bits set differs from the empty hash, and a real hash is most unlikely to match it, so the
// next UpdateEnvironment sends or removes the environment even if the settings did not change.
void EnlightenRuntimeManager::InvalidateEnvironment()
{
    m_EnvironmentHash.u64[0] = m_EnvironmentHash.u64[1] = ~std::uint64_t(0);
}

void EnlightenRuntimeManager::ReleaseInputBuffers()
{
    m_Store.ReleaseInputBuffers();
}

// ---------------------------------------------------------------------------------------------
// The debug snapshots' data

RadiosityData* EnlightenRuntimeManager::FindSystemRadiosityData(const Hash128& systemId)
{
    // Two steps are needed because systems are known by their ID, while the store files data under
    // the hash of the data. The map holds only registered systems.
    auto dataHash = m_SystemDataHash.find(systemId);
    return m_Store.FindSystemData(dataHash != m_SystemDataHash.end() ? dataHash->second : Hash128());
}

bool EnlightenRuntimeManager::GetInputBuffer(const Hash128& systemId, int type, int& width, int& height,
                                             const std::uint8_t*& texels)
{
    const RadiosityData* data = FindSystemRadiosityData(systemId);
    if (data == nullptr || (type != kGISnapshotAlbedo && type != kGISnapshotEmission))
        return false;
    const std::uint32_t* buffer = type == kGISnapshotAlbedo ? data->albedoBuffer : data->emissionBuffer;
    if (buffer == nullptr || !data->GetInputSize(width, height))
        return false;
    // The texels are the live input buffer, not a copy, at four bytes per texel. They stay valid
    // only while the store keeps that buffer.
    texels = reinterpret_cast<const std::uint8_t*>(buffer);
    return true;
}

bool EnlightenRuntimeManager::GetOutputSize(const Hash128& systemId, int& width, int& height)
{
    const RadiosityData* data = FindSystemRadiosityData(systemId);
    // Local variables receive the size, so the caller's width and height stay untouched on
    // failure.
    std::int32_t w = 0, h = 0;
    if (data == nullptr || data->radiosityCore == nullptr ||
        !Enlighten::GetRadiosityCoreOutputSize(*data->radiosityCore, &w, &h))
        return false;
    width = w;
    height = h;
    return true;
}

int EnlightenRuntimeManager::GetInputPointCount(const Hash128&)
{
    return 0;
}

bool EnlightenRuntimeManager::ReadInputLighting(const Hash128& systemId, std::vector<GIInputLightingPoint>& out)
{
    out.clear();
    const RadiosityData* data = FindSystemRadiosityData(systemId);
    return data != nullptr && m_UpdateManager != nullptr && data->inputWorkspace != nullptr &&
           m_Systems.count(systemId) != 0;
}

const GISceneMapping* EnlightenRuntimeManager::GetSceneMapping()
{
    return GetMapping();
}

// Makes the registered systems match the required data hashes. In each entry, key is the data hash
// and id is the system's own ID. A system that cannot be added gets no entry, so the next sync
// tries it again.
void EnlightenRuntimeManager::SyncSystems(GIHashSet& required, bool unload)
{
    std::vector<Hash128> added;
    std::vector<GIRegisteredObject> removed;
    if (SortedHashArrayDifference(m_LoadedSystems, required, added, removed) == 0 || m_UpdateManager == nullptr)
        return;
    // Removal comes first because a system with new data keeps its ID but changes its key, and so
    // appears in both lists. Adding it first would be refused as a duplicate, and the erases here
    // would then hit the new entry.
    for (const GIRegisteredObject& entry : removed)
    {
        m_UpdateManager->RemoveSystem(HashToGeoGuid(entry.id), 0);
        m_SystemDataHash.erase(entry.id);
        m_Systems.erase(entry.id);
        m_LoadedSystems.Erase(entry.key);
    }
    for (const Hash128& hash : added)
    {
        RadiosityData* data = m_Store.FindSystemData(hash);
        if (data == nullptr || data->radiosityCore == nullptr)
            continue;
        const Enlighten::GeoGuid guid = Enlighten::GetRadiosityCoreSystemId(data->radiosityCore);
        Enlighten::CpuSystem* system =
            m_UpdateManager->CreateSystem(data->radiosityCore, data->inputWorkspace, data->visibility, 1);
        if (system == nullptr)
        {
            ErrorString("Error adding system: Failed to allocate system.");
            continue;
        }
        if (!m_UpdateManager->AddSystem(system))
        {
            // A refused duplicate must not take the registered system with it.
            if (m_Systems.count(GeoGuidToHash(guid)) == 0)
                m_UpdateManager->RemoveSystem(guid, 0);
            m_UpdateManager->DestroySystem(system);
            ErrorString("Error adding system: Failed to add system to manager.");
            continue;
        }
        // The environment ID is set through a command, so the update manager applies it in its own
        // order of work.
        GISystemCommand command(GeoGuidToHash(guid), &Enlighten::CpuSystem::SetEnvironmentId,
                                m_EnvironmentId.u64[0], m_EnvironmentId.u64[1]);
        m_UpdateManager->PostCommand(command);
        const Hash128 id = GeoGuidToHash(guid);
        GIRegisteredObject entry;
        entry.key = hash;
        entry.id = id;
        m_LoadedSystems.Append(entry);
        // The cast is unchecked and holds only while CreateSystem hands out AtlasedSystem objects.
        m_Systems[id] = static_cast<AtlasedSystem*>(system);
        m_SystemDataHash[id] = hash;
        // A new system still needs its albedo and emission rendered, so it is queued for the next
        // Update.
        AddSortedUnique(m_MaterialUpdates, id);
    }
    m_UpdateManager->RefreshAll(-1);
    // The data is released only after a flush, because work already posted may still read it.
    // Callers that mean to register the same systems again pass false and keep the data.
    if (unload)
        for (const GIRegisteredObject& entry : removed)
        {
            m_UpdateManager->Flush();
            m_Store.ReleaseSystem(entry.key);
        }
}

// Follows the same steps as SyncSystems for probe sets. Without a lookup no set can be added,
// since AddProbeSet then finds no offset; that is enough for calls that only remove.
void EnlightenRuntimeManager::SyncProbeSets(GIHashSet& required, bool unload, LightProbes* lookup)
{
    std::vector<Hash128> added;
    std::vector<GIRegisteredObject> removed;
    if (SortedHashArrayDifference(m_LoadedProbeSets, required, added, removed) == 0 || m_UpdateManager == nullptr)
        return;
    for (const GIRegisteredObject& entry : removed)
    {
        m_UpdateManager->RemoveProbeSet(HashToGeoGuid(entry.id), 0);
        m_SystemDataHash.erase(entry.id);
        m_ProbeSets.erase(entry.id);
        m_LoadedProbeSets.Erase(entry.key);
    }
    for (const Hash128& hash : added)
    {
        const Enlighten::KitObject* core = m_Store.FindProbeSetCore(hash);
        if (core == nullptr || !AddProbeSet(hash, core, lookup))
            continue;
        GIRegisteredObject entry;
        entry.key = hash;
        entry.id = GeoGuidToHash(Enlighten::GetProbeSetCoreId(core));
        m_LoadedProbeSets.Append(entry);
    }
    m_UpdateManager->RefreshAll(-1);
    if (unload)
        for (const GIRegisteredObject& entry : removed)
        {
            m_UpdateManager->Flush();
            m_Store.ReleaseProbeSet(entry.key);
        }
}

// Gives one probe set its slice of m_RealtimeProbes to write into. A set that the lookup does not
// know has offset -1 and is left out without an error message.
bool EnlightenRuntimeManager::AddProbeSet(const Hash128& hash, const Enlighten::KitObject* core,
                                          LightProbes* lookup)
{
    const int offset = lookup != nullptr ? lookup->GetProbeSetOffset(hash) : -1;
    if (offset < 0 || m_UpdateManager == nullptr)
        return false;
    std::uint32_t count = 0;
    // The kit writes one record per probe from the offset on: the set must fit the array.
    if (Enlighten::GetProbeSetCoreProbeCount(*core, &count) &&
        (std::size_t(offset) > m_RealtimeProbes.size() || count > m_RealtimeProbes.size() - std::size_t(offset)))
    {
        ErrorString("Error adding probe set: Failed to allocate probe set.");
        return false;
    }
    // The array is handed over through a reinterpret_cast, so a size mismatch would shift every
    // record after the first.
    static_assert(sizeof(RealtimeProbeL1) == sizeof(Enlighten::ProbeOutputL1), "probe records match");
    Enlighten::CpuProbeSet* probeSet = m_UpdateManager->CreateProbeSet(
        core, 0, 0, 4, reinterpret_cast<Enlighten::ProbeOutputL1*>(m_RealtimeProbes.data() + offset));
    if (probeSet == nullptr)
    {
        ErrorString("Error adding probe set: Failed to allocate probe set.");
        return false;
    }
    // Until the manager accepts the set it belongs to this function, which has to delete it on
    // refusal.
    if (!m_UpdateManager->AddProbeSet(probeSet))
    {
        delete probeSet;
        ErrorString("Error adding probe set: Failed to add probe set to manager.");
        return false;
    }
    const Hash128 id = GeoGuidToHash(probeSet->GetId());
    GIProbeSetCommand command(id, &Enlighten::CpuProbeSet::SetEnvironmentId, m_EnvironmentId.u64[0],
                              m_EnvironmentId.u64[1]);
    m_UpdateManager->PostCommand(command);
    m_ProbeSets[id] = probeSet;
    m_SystemDataHash[id] = hash;
    return true;
}

// Syncing against an empty set removes everything that is registered. With unloadData false the
// store keeps the data for a later sync.
void EnlightenRuntimeManager::RemoveAll(bool unloadData)
{
    GIHashSet none;
    SyncSystems(none, unloadData);
    SyncProbeSets(none, unloadData, nullptr);
}

// Replaces the update manager, for instance when the worker count changes. The data stays in the
// store, so systems and probe sets are registered again without loading files.
void EnlightenRuntimeManager::ResetUpdateManager()
{
    RemoveAll(false);
    if (m_UpdateManager != nullptr)
        DestroyGIUpdateManager(m_UpdateManager);
    m_UpdateManager = nullptr;
    // The new manager knows no lights and no environment. Forgetting what was sent makes the next
    // Update send all of it again.
    ClearLights();
    // Remembered so that Update can tell when the processor usage setting asks for a different
    // number.
    m_WorkerCount = CurrentWorkerCount();
    m_UpdateManager = CreateGIUpdateManager(m_WorkerCount, &m_TextureAllocator);
    if (m_UpdateManager == nullptr)
        return;
    // Forced because m_SolveProperties may already equal the settings, although the new manager
    // has not received them.
    RefreshSolveProperties(true);
    SyncSystems(m_Store.loadedSystems, false);
    SyncProbeSets(m_Store.loadedProbeSets, false, GetCurrentLightProbes());
}

void EnlightenRuntimeManager::RefreshSolveProperties(bool force)
{
    float bounce = 1.0f, indirect = 1.0f, threshold = 1.0f;
    if (LightmapSettings* settings = GetLightmapSettings())
    {
        const GISettings& gi = settings->GetGISettings();
        bounce = gi.bounceScale;
        indirect = gi.indirectOutputScale;
        threshold = gi.temporalCoherenceThreshold;
    }
    Enlighten::SolveProperties& p = m_SolveProperties;
    // Exact float comparison is right here, since the stored values are plain copies of the
    // settings. When nothing differs, the refresh of all systems at the end is avoided.
    if (!force && p.bounceScale == bounce && p.indirectOutputScale == indirect &&
        p.temporalCoherenceThreshold == threshold && p.flags[5] == 0 && p.mode == 2)
        return;
    p.mode = 2;
    p.reserved1 = 0.2f;
    p.flags[0] = 0;
    p.flags[5] = 0;
    p.bounceScale = bounce;
    p.indirectOutputScale = indirect;
    p.temporalCoherenceThreshold = threshold;
    // The values are stored even without a manager; ResetUpdateManager sends them once there is
    // one.
    if (m_UpdateManager == nullptr)
        return;
    m_UpdateManager->SetSolveProperties(p);
    m_UpdateManager->RefreshAll(-1);
}

// Forgets what was sent without posting any removal. UpdateLights then sees each light as new.
void EnlightenRuntimeManager::ClearLights()
{
    m_Lights.Clear();
    m_EnvironmentHash = Hash128();
}

// One update runs between removing the systems and releasing the atlases, giving posted removals a
// chance to finish. ReleaseAtlasTextures refuses textures that are still referenced.
void EnlightenRuntimeManager::Clear()
{
    RemoveAll(true);
    if (m_UpdateManager != nullptr)
        m_UpdateManager->Update();
    m_MaterialUpdates.clear();
    m_AlbedoUploads.clear();
    ReleaseAllAtlases();
    ClearLights();
}

// ---------------------------------------------------------------------------------------------
// Output textures

int EnlightenRuntimeManager::GetSystemAtlasSize(const Hash128& systemId) const
{
    GISceneMapping* mapping = GetMapping();
    const GISystemAtlasInformation* atlas = mapping != nullptr ? mapping->GetSystemAtlasByHash(systemId) : nullptr;
    return atlas != nullptr ? atlas->atlasSize : 0;
}

// Returns the address of the system's first texel inside its atlas, creating the textures on first
// use. Until the end *atlasOut stays null, so a failed call never leaves the caller with a record
// but no memory.
void* EnlightenRuntimeManager::GetSystemOutputPointer(const Hash128& systemId, GIAtlasTextures** atlasOut, int slot)
{
    *atlasOut = nullptr;
    GISceneMapping* mapping = GetMapping();
    const GISystemInformation* system = mapping != nullptr ? mapping->FindSystemByHash(systemId) : nullptr;
    const GISystemAtlasInformation* atlas = mapping != nullptr ? mapping->GetSystemAtlas(system) : nullptr;
    if (system == nullptr || atlas == nullptr || atlas->atlasSize <= 0)
        return nullptr;
    // The system's output rectangle must lie inside its atlas: the kit writes all of it.
    int width = 0, height = 0;
    auto dataHash = m_SystemDataHash.find(systemId);
    RadiosityData* data = dataHash != m_SystemDataHash.end() ? m_Store.FindSystemData(dataHash->second) : nullptr;
    // The sums are made in 64 bits so that a large offset cannot overflow and slip through. For an
    // atlas of 256, offset 200 and width 64 reach 264, and the system is refused. The test comes
    // before any record is created.
    if (data == nullptr || !data->GetInputSize(width, height) || system->atlasOffsetX < 0 ||
        system->atlasOffsetY < 0 || std::int64_t(system->atlasOffsetX) + width > atlas->atlasSize ||
        std::int64_t(system->atlasOffsetY) + height > atlas->atlasSize)
        return nullptr;

    // A reference to the map's slot: assigning to it stores the new record in m_Atlases.
    GIAtlasTextures*& record = m_Atlases[atlas->atlasHash];
    if (record == nullptr)
    {
        record = new GIAtlasTextures();
        // A new record has no users yet. The guard keeps it from looking unused to the last loop
        // of Update until its textures are in place.
        record->constructionGuard.store(1);
    }
    // Slot 1 writes texture 1 and also fills texture 2 with directionality; any other slot uses
    // texture 0.
    const int t = slot == 1 ? 1 : 0;
    Texture2D* texture = ResolveTexture(record->textures[t]);
    if (texture == nullptr)
    {
        texture = CreateOutputTexture(atlas->atlasSize, false);
        record->textures[t] = texture != nullptr ? texture->GetInstanceID() : 0;
        // Marks the texture for Apply in the next Update, which clears the flag.
        record->dirty[t] = true;
    }
    if (slot == 1)
    {
        Texture2D* directionality = ResolveTexture(record->textures[2]);
        if (directionality == nullptr)
        {
            directionality = CreateOutputTexture(atlas->atlasSize, true);
            record->textures[2] = directionality != nullptr ? directionality->GetInstanceID() : 0;
        }
        const GIRadiosityNormalTexture* normals = data->normalTexture;
        if (directionality != nullptr && normals != nullptr)
        {
            directionality->UnshareTextureData();
            std::uint8_t* image = directionality->GetWritableImageData(0);
            const int rowBytes = GetRowBytesFromWidthAndFormat(atlas->atlasSize, kTexFormatRGBA32);
            // Rows and columns are cut at the atlas edge, because the normal texture has its own
            // size, which the rectangle test above did not cover.
            const int rows = std::min(normals->height, atlas->atlasSize - system->atlasOffsetY);
            const int columns = std::min(normals->width, atlas->atlasSize - system->atlasOffsetX);
            for (int y = 0; image != nullptr && y < rows; ++y)
                std::memcpy(image + std::size_t(system->atlasOffsetY + y) * std::size_t(rowBytes) +
                                std::size_t(system->atlasOffsetX) * 4,
                            normals->texels + std::size_t(y) * std::size_t(normals->width),
                            std::size_t(columns) * 4);
            record->dirty[2] = true;
        }
    }
    // From here on only the reference count protects the record. If no texture could be made and
    // nobody refers to the record, Update drops it.
    record->constructionGuard.store(0);
    if (texture == nullptr)
        return nullptr;
    texture->UnshareTextureData();
    std::uint8_t* texels = texture->GetWritableImageData(0);
    if (texels == nullptr)
        return nullptr;
    *atlasOut = record;
    const int rowBytes = GetRowBytesFromWidthAndFormat(atlas->atlasSize, kTexFormatRGBA32);
    // Each texel takes 4 bytes. In an atlas 256 wide a row has 1024 bytes, so offset (16, 8) lies
    // 64 + 8192 = 8256 bytes from the start.
    return texels + std::size_t(system->atlasOffsetX) * 4 + std::size_t(system->atlasOffsetY) * std::size_t(rowBytes);
}

GIAtlasTextures* EnlightenRuntimeManager::FindAtlas(const Hash128& atlasHash) const
{
    auto it = m_Atlases.find(atlasHash);
    return it != m_Atlases.end() ? it->second : nullptr;
}

// Takes the hash of the data, not the system ID that GetSystemOutputPointer takes, and so searches
// the entries by key. The texture is reached through the system's own atlas, which is null until
// it has one.
Texture2D* EnlightenRuntimeManager::GetSystemOutputTexture(const Hash128& dataHash, int index)
{
    if (index < 0 || index > 2)
        return nullptr;
    for (const GIRegisteredObject& entry : m_LoadedSystems.Elements())
    {
        if (entry.key != dataHash)
            continue;
        auto system = m_Systems.find(entry.id);
        GIAtlasTextures* atlas = system != m_Systems.end() ? system->second->GetAtlas() : nullptr;
        return atlas != nullptr ? ResolveTexture(atlas->textures[index]) : nullptr;
    }
    return nullptr;
}

// Builds one table entry per atlas in the order of the mapping. An atlas without textures still
// gets an entry, filled with black, because skipping it would shift the index of each later atlas.
void EnlightenRuntimeManager::UpdateOutputTextureTable()
{
    LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return;
    const GISceneMapping& mapping = settings->GetGISceneMapping();
    std::vector<RealtimeLightmapTextureIDs> table;
    Texture2D* black = GetBlackTexture();
    const TextureID blackID = black != nullptr ? black->GetTextureID() : TextureID(0);
    for (const GISystemAtlasInformation& atlas : mapping.systemAtlases)
    {
        RealtimeLightmapTextureIDs entry;
        // An atlas whose first system lies outside the list counts as unknown and gets black
        // textures.
        const bool known = atlas.firstSystemId >= 0 && std::size_t(atlas.firstSystemId) < mapping.systems.size();
        const GISystemInformation* system = known ? &mapping.systems[std::size_t(atlas.firstSystemId)] : nullptr;
        const Hash128 dataHash = system != nullptr ? system->radiositySystemHash : Hash128();
        for (int i = 0; i < 3; ++i)
        {
            Texture2D* texture = system != nullptr ? GetSystemOutputTexture(dataHash, i) : nullptr;
            // Only texture 0 brings a warning; a missing texture 1 or 2 is replaced by black
            // silently.
            if (i == 0 && texture == nullptr)
                WarningString(Format("GI output for inputsystem: %s (%s) is missing.",
                                     Hash128ToString(system != nullptr ? system->inputSystemHash : Hash128()).c_str(),
                                     Hash128ToString(dataHash).c_str())
                                  .c_str());
            entry.ids[i] = texture != nullptr ? texture->GetTextureID() : blackID;
        }
        table.push_back(entry);
    }
    settings->SetGIOutputRecords(table.data(), int(table.size()));
}

void EnlightenRuntimeManager::ReleaseAllAtlases()
{
    for (auto& entry : m_Atlases)
    {
        ReleaseAtlasTextures(*entry.second);
        delete entry.second;
    }
    m_Atlases.clear();
}

// ---------------------------------------------------------------------------------------------
// Albedo and emission inputs

void EnlightenRuntimeManager::ProcessMaterialUpdates()
{
    // Without settings, emission is rendered and baked emission left out. With settings, baked
    // emission is included when baked lightmaps are turned off.
    bool emission = true, includeBaked = false;
    if (LightmapSettings* settings = GetLightmapSettings())
    {
        emission = settings->GetGISettings().enableRealtimeLightmaps;
        includeBaked = !settings->GetGISettings().enableBakedLightmaps;
    }
    // Systems whose inputs were rendered move on to the upload queue. Failed ones are dropped,
    // since the list is cleared either way, and come back only when queued again.
    for (const Hash128& id : m_MaterialUpdates)
        if (RenderSystemInputs(id, emission, includeBaked))
            AddSortedUnique(m_AlbedoUploads, id);
    m_MaterialUpdates.clear();
}

// Renders the albedo and emission of a system's renderers into its input buffers. False means that
// nothing should be uploaded for it.
bool EnlightenRuntimeManager::RenderSystemInputs(const Hash128& systemId, bool emission, bool includeBaked)
{
    if (m_UpdateManager == nullptr)
        return false;
    RadiosityData* data = FindSystemRadiosityData(systemId);
    if (data == nullptr)
        return false;
    std::uint32_t* albedo = data->GetAlbedoBuffer();
    std::uint32_t* emissionBuffer = data->GetEmissionBuffer();
    int w = 0, h = 0;
    if (albedo == nullptr || emissionBuffer == nullptr || !data->GetInputSize(w, h))
        return false;
    // The scratch buffer has one texel per input texel although the passes are asked for twice the
    // width and height, so the result has to come back at input size. It also keeps the old albedo
    // intact when the render fails.
    std::vector<std::uint32_t> scratch(std::size_t(w) * std::size_t(h));

    std::vector<GIMetaRenderer> renderers;
    if (GISceneMapping* mapping = GetMapping())
    {
        const int index = mapping->FindSystemIndexByHash(systemId);
        const std::uint32_t n = mapping->GetSystemRendererCount(index);
        const GIRendererInformation* first = mapping->GetSystemRenderer(index);
        // The renderers of one system lie next to each other in the mapping, so a pointer to the
        // first and a count are enough. The null test covers a system without any.
        for (std::uint32_t i = 0; first != nullptr && i < n; ++i)
        {
            const GIRendererInformation& record = first[i];
            GIMetaRenderer entry = {};
            entry.instanceID = record.renderer.GetInstanceID();
            const Vector4f st = GISceneMapping::GetDynamicLightmapST(record, nullptr);
            entry.atlasScaleOffset[0] = st.x;
            entry.atlasScaleOffset[1] = st.y;
            entry.atlasScaleOffset[2] = st.z;
            entry.atlasScaleOffset[3] = st.w;
            entry.terrainUVScale[0] = entry.terrainUVScale[1] = 1.0f;
            renderers.push_back(entry);
        }
    }
    const GIMetaRenderer* list = renderers.empty() ? nullptr : renderers.data();
    if (!RenderGIAlbedo(2 * w, 2 * h, list, int(renderers.size()), scratch.data(), 1, 1, kGIMetaAlbedoInEmission,
                        true, data->chartIdMap))
        return false;
    std::memcpy(albedo, scratch.data(), scratch.size() * 4);
    if (emission)
    {
        const std::uint32_t flags = includeBaked ? 6u : 2u;
        if (!RenderGIEmission(2 * w, 2 * h, list, int(renderers.size()), scratch.data(), 1, 1, flags, true,
                              data->chartIdMap))
            return false;
        std::memcpy(emissionBuffer, scratch.data(), scratch.size() * 4);
    }
    else
        std::memset(emissionBuffer, 0, scratch.size() * 4);
    return true;
}

bool EnlightenRuntimeManager::IssueAlbedoUpdate(const Hash128& systemId)
{
    RadiosityData* data = FindSystemRadiosityData(systemId);
    if (data == nullptr || m_UpdateManager == nullptr)
        return false;
    std::uint32_t* albedo = data->GetAlbedoBuffer();
    std::uint32_t* emission = data->GetEmissionBuffer();
    // The command carries bare addresses as 64-bit values, so the buffers must stay where they are
    // until it has run and while the system reads them.
    GISystemCommand command(systemId, &Enlighten::CpuSystem::SetInputBuffers, std::uint64_t(std::uintptr_t(albedo)),
                            std::uint64_t(std::uintptr_t(emission)));
    m_UpdateManager->PostCommand(command);
    return true;
}

// Fills one renderer's rectangle of the emission buffer with a single colour, converted to linear
// first. Needs the albedo workspace material, without which nothing is written.
bool EnlightenRuntimeManager::WriteEmission(const Vector4f& scaleOffset, RadiosityData* data, const ColorRGBAf& colour)
{
    int w = 0, h = 0;
    if (data == nullptr || !data->GetInputSize(w, h) || data->albedoWorkspaceMaterial == nullptr)
        return false;
    std::uint32_t* emission = data->GetEmissionBuffer();
    if (emission == nullptr)
        return false;
    const ColorRGBAf linear = GammaToLinearSpace(colour);
    const float rgb[3] = {linear.r, linear.g, linear.b};
    const float rectangle[4] = {scaleOffset.x, scaleOffset.y, scaleOffset.z, scaleOffset.w};
    // The size in bytes is rounded up to 8-byte words, which also gives the scratch memory 8-byte
    // alignment. 20 bytes need 3 words; the extra one makes 4 and keeps the vector from being
    // empty at size 0.
    std::vector<std::uint64_t> scratch(
        (Enlighten::GetEmissionWriterScratchSize(data->albedoWorkspaceMaterial) + 7) / 8 + 1);
    return Enlighten::WriteEmissionRectangle(data->albedoWorkspaceMaterial, emission, w, h, rectangle, rgb,
                                             scratch.data());
}

// ---------------------------------------------------------------------------------------------
// Environment and lights

void EnlightenRuntimeManager::UpdateEnvironment()
{
    if (m_UpdateManager == nullptr)
        return;
    RenderSettings* render = GetRenderSettings();
    LightmapSettings* settings = GetLightmapSettings();
    bool takesPart = true;
    if (settings != nullptr)
    {
        const GISettings& gi = settings->GetGISettings();
        // Takes part when lighting mode 0 is combined with realtime lightmaps, or whenever baked
        // lightmaps are off. Without settings it takes part too.
        takesPart = (gi.environmentLightingMode == 0 && gi.enableRealtimeLightmaps) || !gi.enableBakedLightmaps;
    }
    Hash128 hash;
    if (takesPart && render != nullptr)
    {
        const auto colour = [](float(&to)[4], const ColorRGBAf& c)
        {
            to[0] = c.r;
            to[1] = c.g;
            to[2] = c.b;
            to[3] = c.a;
        };
        EnvironmentInputs inputs;
        inputs.intensity = render->GetAmbientIntensity();
        inputs.mode = render->GetAmbientMode();
        inputs.linear = GetActiveColorSpace() == 1 ? 1 : 0;
        colour(inputs.sky, render->GetAmbientSkyColor());
        colour(inputs.equator, render->GetAmbientEquatorColor());
        colour(inputs.ground, render->GetAmbientGroundColor());
        const bool material = inputs.mode == kAmbientModeSkybox && GetSkyboxMaterial(*render) != nullptr;
        // The kept hash is reused only without a skybox material, whose properties can change
        // without showing in these inputs; with one, the hash is computed anew each time. The
        // comparison is bytewise, so EnvironmentInputs should not gain padding.
        if (!material && m_EnvironmentInputsKept &&
            std::memcmp(&inputs, &m_EnvironmentInputs, sizeof(inputs)) == 0)
            hash = m_EnvironmentInputsHash;
        else
        {
            hash = GetEnvironmentHash(*render);
            m_EnvironmentInputs = inputs;
            m_EnvironmentInputsHash = hash;
            m_EnvironmentInputsKept = !material;
        }
    }
    if (hash == m_EnvironmentHash)
        return;
    const Enlighten::GeoGuid id = HashToGeoGuid(m_EnvironmentId);
    if (hash != Hash128())
    {
        // 24 is six faces times four channels. At resolution 8 that makes 8 x 8 x 24 = 1536
        // floats.
        const std::size_t floats = std::size_t(m_EnvironmentResolution) * std::size_t(m_EnvironmentResolution) * 24;
        if (m_EnvironmentBuffer.size() != floats)
            m_EnvironmentBuffer.assign(floats, 0.0f);
        if (BuildEnvironment(*render, m_EnvironmentResolution, m_EnvironmentBuffer.data()))
        {
            m_UpdateManager->SetEnvironment(id, m_EnvironmentResolution, m_EnvironmentBuffer.data());
            m_UpdateManager->ApplyEnvironment();
            m_EnvironmentHash = hash;
            return;
        }
    }
    // Also reached when the build failed. The hash is stored in that case as well, so the build is
    // not tried again until the hash changes or InvalidateEnvironment is called.
    m_UpdateManager->RemoveEnvironment(id);
    m_UpdateManager->ApplyEnvironment();
    m_EnvironmentHash = hash;
}

// Made on first use and shared by all light records; the destructor frees it.
const Enlighten::LightFalloffTable* EnlightenRuntimeManager::GetLightFalloffTable()
{
    if (m_LightFalloffTable == nullptr)
    {
        m_LightFalloffTable = new Enlighten::LightFalloffTable();
        FillLightFalloffTable(*m_LightFalloffTable);
    }
    return m_LightFalloffTable;
}

// Compares the state hashes of the lights in use with those from the last call. A changed light
// has a new hash, so it appears as one removal and one addition and needs no separate update path.
void EnlightenRuntimeManager::UpdateLights()
{
    if (m_UpdateManager == nullptr)
        return;
    const int mask = GetLightMask();
    SortedHashArray<GILightEntry> current;
    if (LightManager* lights = GetLightManager())
        for (Light* light : lights->GetAllLights())
        {
            if (light == nullptr || light->IsPersistent() || !light->GetEnabled())
                continue;
            Zelva::GameObject* owner = light->GetGameObjectPtr();
            const int mode = light->GetBakeLightmappingMode();
            // A light is left out if any bit of its mode lies outside the mask.
            if (owner == nullptr || !owner->IsActive() || (mode & mask) != mode)
                continue;
            GILightEntry entry;
            entry.key = GetLightStateHash(*light);
            entry.instanceID = light->GetInstanceID();
            current.Append(entry);
        }
    std::vector<Hash128> added;
    std::vector<GILightEntry> removed;
    if (SortedHashArrayDifference(m_Lights, current, added, removed) == 0)
        return;
    for (const GILightEntry& entry : removed)
    {
        m_UpdateManager->RemoveLight(HashToGeoGuid(entry.key));
        m_Lights.Erase(entry.key);
    }
    for (const Hash128& key : added)
    {
        const GILightEntry* entry = current.Find(key);
        // Recorded before conversion, so a light that is not sent, such as one with zero bounce,
        // is not converted again each frame. Find succeeds because each added key comes from
        // current.
        m_Lights.Append(*entry);
        Light* light = dynamic_cast<Light*>(Object::IDToPointer(entry->instanceID));
        Enlighten::InputLight record;
        if (light != nullptr && ConvertLightToInputLight(*light, GetLightFalloffTable(), record))
            m_UpdateManager->UpdateLight(HashToGeoGuid(key), record, 1, 0, 0, 1);
    }
}

// ---------------------------------------------------------------------------------------------
// The frame

void EnlightenRuntimeManager::Update()
{
    if (m_UpdateManager == nullptr)
        return;
    if (CurrentWorkerCount() != m_WorkerCount)
        ResetUpdateManager();
    // Tested again because the reset above can fail and leave no manager.
    if (m_UpdateManager == nullptr || (m_UpdateManager->IsBusy() && !m_SynchronousMode))
        return;
    ProcessMaterialUpdates();
    UpdateEnvironment();
    UpdateLights();
    RefreshSolveProperties(false);
    // Follows ProcessMaterialUpdates, so systems rendered in this frame are uploaded in it,
    // together with those queued by SetEmissive.
    if (!m_AlbedoUploads.empty())
    {
        for (const Hash128& id : m_AlbedoUploads)
            if (!IssueAlbedoUpdate(id))
                ErrorString("Failed to issue albedo update.");
        ++m_AlbedoBatches;
        m_AlbedoUploads.clear();
    }
    if (m_SynchronousMode)
    {
        // Each system is given one pending update, and the loop solves until none is left, so the
        // results are complete on return. With no systems the body runs once.
        for (auto& entry : m_Systems)
            entry.second->SetPendingUpdates(1);
        bool pending = true;
        while (pending)
        {
            m_UpdateManager->Update();
            ++m_FrameCounter;
            pending = false;
            for (auto& entry : m_Systems)
                pending |= entry.second->GetPendingUpdates() > 0;
        }
    }
    else
    {
        m_UpdateManager->Update();
        ++m_FrameCounter;
    }

    // However many textures were changed, the output version rises by at most one per call.
    bool uploaded = false;
    for (auto& entry : m_Atlases)
        for (int i = 0; i < 3; ++i)
        {
            GIAtlasTextures& atlas = *entry.second;
            if (!atlas.dirty[i])
                continue;
            // Cleared even when the texture no longer exists, so a lost texture is not looked up
            // each frame.
            atlas.dirty[i] = false;
            uploaded = true;
            if (Texture2D* texture = ResolveTexture(atlas.textures[i]))
                texture->Apply(false, false);
        }
    if (uploaded)
        ++m_OutputVersion;

    for (auto it = m_Atlases.begin(); it != m_Atlases.end();)
    {
        GIAtlasTextures* atlas = it->second;
        // Both counters must be zero: the count covers systems using the atlas, the guard a record
        // still being built. Erase returns the next iterator, so the loop advances by hand only
        // when the record is kept.
        if (atlas->referenceCount.load() == 0 && atlas->constructionGuard.load() == 0)
        {
            ReleaseAtlasTextures(*atlas);
            delete atlas;
            it = m_Atlases.erase(it);
        }
        else
            ++it;
    }
}

EnlightenRuntimeManager* GetGIRuntimeManager()
{
    return gManager;
}

bool HasGIRuntimeManager()
{
    return gManager != nullptr;
}

namespace
{
// Runs from the engine clean-up (before the objects are destroyed) or the player's uninstall,
// whichever comes first.
void DestroyGIRuntimeManager()
{
    // Makes a second call harmless, which is needed because two paths lead here.
    if (gManager == nullptr)
        return;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // The hooks and the public interface are withdrawn before the delete, so no caller can reach a
    // manager that is being destroyed.
    callbacks.afterSceneAwake.Unregister(&LoadGIDataAfterSceneAwake);
    callbacks.didUnloadSceneHandle.Unregister(&UnloadGIDataAfterSceneUnload);
    SetIEnlighten(nullptr);
    // Another snapshot source may have been installed since, and it must stay.
    if (GetGISnapshotSource() == gManager)
        SetGISnapshotSource(nullptr);
    delete gManager;
    // Cleared only after the delete, so an output request made during the destructor still reaches
    // the manager. The output functions are unset last.
    gManager = nullptr;
    SetGISystemOutputFunctions(nullptr, nullptr);
}
} // namespace

// Creates the manager and connects it to the engine. While a manager exists, further calls change
// nothing, so the hooks are not registered twice.
void InitializeGIRuntimeManager()
{
    if (gManager != nullptr)
        return;
    // The standard allows hardware_concurrency to return 0 when the count is unknown; one
    // processor is assumed then.
    const unsigned processors = std::thread::hardware_concurrency();
    gManager = new EnlightenRuntimeManager(processors > 0 ? int(processors) : 1);
    SetIEnlighten(gManager);
    SetGISnapshotSource(gManager);
    SetGISystemOutputFunctions(&OutputPointerService, &AtlasSizeService);
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // After the lightmap settings' own hooks, so a merged scene mapping is complete.
    callbacks.afterSceneAwake.Register(&LoadGIDataAfterSceneAwake);
    callbacks.didUnloadSceneHandle.Register(&UnloadGIDataAfterSceneUnload);
    // DestroyGIRuntimeManager does not take back its own registration, so one may remain from an
    // earlier run. Unregistering first keeps it single.
    callbacks.beforeCleanupEngine.Unregister(&DestroyGIRuntimeManager);
    callbacks.beforeCleanupEngine.Register(&DestroyGIRuntimeManager);
}

// May be called after the engine clean-up has already destroyed the manager; the destroy step then
// returns at once.
void CleanupGIRuntimeManager()
{
    GlobalCallbacks::Get().beforeCleanupEngine.Unregister(&DestroyGIRuntimeManager);
    DestroyGIRuntimeManager();
}

void UpdateGIRuntimeManager()
{
    if (gManager != nullptr)
        gManager->Update();
}
