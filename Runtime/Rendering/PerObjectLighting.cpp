/*
 * Decides how one renderer receives baked, realtime and probe lighting, and writes the result to
 * shader keywords, device textures and a property sheet. FillLightmapBindingSource turns the
 * scene's lightmap settings into a plain table, and SetupLightmaps then reads that table with a
 * renderer's two lightmap indices, so the table must be filled first. GetObjectSH supplies 27
 * harmonics floats from the probes or from a given default. The remaining functions answer
 * yes-or-no questions about quality level and graphics capabilities.
 */
#include "Runtime/Rendering/PerObjectLighting.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

#include "Runtime/Foundation/Math/SphericalHarmonicsL2.h"
#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Meshes/BaseRenderer.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderLabObjects.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/TextureDecodeValues.h"

#include <cstring>
#include <initializer_list>

namespace
{
// Both 0xFFFE and 0xFFFF mean "no lightmap".
bool PerObjectIsNoLightmapIndex(uint16_t index)
{
    // Masking off the lowest bit folds both markers into one value: 0xFFFF becomes 0xFFFE, while
    // 0xFFFD becomes 0xFFFC and stays a real index.
    return (index & 0xFFFE) == 0xFFFE;
}

// Enables `chosen` and disables the other keywords of its exclusive group. The lightmap
// keywords are built-in ones with fixed indices: this runs at every pass set-up.
void SelectLightmapKeyword(ShaderKeywordSet& keywords, std::initializer_list<int> group, int chosen)
{
    // A `chosen` value that is not in `group` leaves the whole group disabled, so callers pass a
    // member of the same list.
    for (const int index : group)
    {
        if (index == chosen)
            keywords.Enable(index);
        else
            keywords.Disable(index);
    }
}

// Each list must name every keyword of its group; one left out would stay enabled from an earlier
// object when another is chosen.
const std::initializer_list<int> kLightmapBakedKeywords = {kShaderKeywordLightmapOff,
                                                           kShaderKeywordLightmapOn};
const std::initializer_list<int> kLightmapDirKeywords = {
    kShaderKeywordDirLightmapOff, kShaderKeywordDirLightmapCombined, kShaderKeywordDirLightmapSeparate};
const std::initializer_list<int> kLightmapDynamicKeywords = {kShaderKeywordDynamicLightmapOff,
                                                             kShaderKeywordDynamicLightmapOn};

// Writes straight into the device's built-in texture slot for `name`. A name without a slot is
// ignored and nothing is bound.
void BindLightmapTexture(GfxDevice& device, const char* name, TextureID texture)
{
    int slot = -1;
    if (!FindBuiltinTexEnvParam(name, &slot))
        return;
    BuiltinTexEnv& env = device.GetBuiltinParamValues().GetWritableTexEnvParam(slot);
    env.words[0] = kTexDim2D;
    // The same id goes into two words of the slot, so both have to change together; words[1] is
    // left as it was.
    env.words[2] = texture;
    env.words[3] = texture;
}
} // namespace

// BuildObjectLightSet applies the same rule to its own inputs, so a change here has to be made
// there too, or the two would disagree on whether an object is probe-lit.
bool UsesLightProbes(const BaseRenderer& renderer, bool interpolationAvailable, bool indexedProbesAvailable)
{
    const int mode = int(renderer.GetLightProbeMode());
    const bool available = (mode == kLightProbesBlend && interpolationAvailable) ||
                           (mode == kLightProbeModeIndexedProbe && indexedProbesAvailable);
    // Both indices must be free: a renderer with only a realtime lightmap is already excluded from
    // probes.
    return available && PerObjectIsNoLightmapIndex(renderer.GetLightmapIndex(kStaticLightmap)) &&
           PerObjectIsNoLightmapIndex(renderer.GetLightmapIndex(kDynamicLightmap));
}

bool GetLightProbeSH(const LightmapSettings* settings, BaseRenderer& renderer, const Vector3f& position,
                     float out[27])
{
    // The scene's probes through the lightmap manager, walking on from the renderer's last cell.
    if (settings == nullptr || !settings->HasLightProbeTetrahedra())
        return false;
    SphericalHarmonicsL2 probe;
    settings->GetInterpolatedLightProbe(position, renderer.GetLastLightProbeTetIndex(), probe);
    // The count covers 9 coefficients for each of 3 colour channels. `out` is written only on this
    // path.
    std::memcpy(out, probe.sh, 27 * sizeof(float));
    return true;
}

// `out` is completely written on either path, so callers need not clear it. A null renderer falls
// back to `defaultSH`, which must hold 27 floats and not overlap `out`.
void GetObjectSH(const LightmapSettings* lightmaps, BaseRenderer* renderer, const Vector3f& position,
                 const float defaultSH[27], bool useProbes, float out[27])
{
    if (useProbes && renderer != nullptr && GetLightProbeSH(lightmaps, *renderer, position, out))
        return;
    std::memcpy(out, defaultSH, 27 * sizeof(float));
}

void FillLightmapBindingSource(const LightmapSettings* settings, LightmapBindingSource& out)
{
    // Resetting first lets a caller reuse one table: without it the push_back calls below would
    // append to the previous scene's lists.
    out = LightmapBindingSource();
    // The defaults are set before the null check, so even without settings an out-of-range index
    // resolves to a black texture.
    const TextureID black = GetBlackTextureID();
    out.defaultBaked.color = black;
    out.defaultBaked.directional = black;
    out.defaultRealtime.color = black;
    out.defaultRealtime.directionality = black;
    out.defaultRealtime.normal = black;
    if (settings == nullptr)
        return;
    out.legacyLightmapsMode = settings->GetLightmapsMode();
    // Order matters: a renderer's lightmap index is used directly as the subscript into these
    // lists, so no entry may be skipped or sorted.
    for (const LightmapTextureIDs& ids : settings->GetLightmapTextureIDs())
    {
        LightmapTexturePair pair;
        pair.color = ids.lightmap;
        pair.directional = ids.indirectLightmap;
        out.baked.push_back(pair);
    }
    for (const RealtimeLightmapTextureIDs& record : settings->GetGIOutputRecords())
    {
        RealtimeLightmapTextures textures;
        // Atlas textures with id 0 are replaced by black one by one, so a record may mix real and
        // black textures. The baked ids above are copied unchanged.
        textures.color = record.ids[0] != 0 ? record.ids[0] : black;
        textures.directionality = record.ids[1] != 0 ? record.ids[1] : black;
        textures.normal = record.ids[2] != 0 ? record.ids[2] : black;
        out.realtime.push_back(textures);
    }
}

// Every path selects one keyword in each of the three groups, because the keyword set carries over
// what the previous object chose.
void SetupLightmaps(GfxDevice& device, ShaderKeywordSet& keywords, const LightmapBindingSource& source,
                    const LightmapIndices& indices)
{
    const uint16_t baked = indices.indices[kStaticLightmap];
    const uint16_t realtime = indices.indices[kDynamicLightmap];
    const bool noRealtime = PerObjectIsNoLightmapIndex(realtime);
    // An object with no lightmap returns early with all three groups off. Textures bound for an
    // earlier object stay bound.
    if (baked >= 0xFFFE && noRealtime)
    {
        SelectLightmapKeyword(keywords, kLightmapDirKeywords, kShaderKeywordDirLightmapOff);
        SelectLightmapKeyword(keywords, kLightmapBakedKeywords, kShaderKeywordLightmapOff);
        SelectLightmapKeyword(keywords, kLightmapDynamicKeywords, kShaderKeywordDynamicLightmapOff);
        return;
    }

    int dir = kShaderKeywordDirLightmapOff;
    // Legacy mode 2 blocks only the combined variant: directional mode 1 then ends as off, while
    // directional mode 2 selects separate whatever the legacy mode is.
    if (source.legacyLightmapsMode != 2 && source.directionalMode == 1)
        dir = kShaderKeywordDirLightmapCombined;
    else if (source.directionalMode == 2)
        dir = kShaderKeywordDirLightmapSeparate;
    SelectLightmapKeyword(keywords, kLightmapDirKeywords, dir);

    if (PerObjectIsNoLightmapIndex(baked))
        SelectLightmapKeyword(keywords, kLightmapBakedKeywords, kShaderKeywordLightmapOff);
    else
    {
        SelectLightmapKeyword(keywords, kLightmapBakedKeywords, kShaderKeywordLightmapOn);
        // With three baked lightmaps, index 2 takes baked[2] and index 5 takes defaultBaked; the
        // lightmap keyword is on in both cases.
        const LightmapTexturePair& pair =
            baked < source.baked.size() ? source.baked[baked] : source.defaultBaked;
        BindLightmapTexture(device, "zelva_Lightmap", pair.color);
        BindLightmapTexture(device, "zelva_LightmapInd", pair.directional);
    }

    if (noRealtime)
        SelectLightmapKeyword(keywords, kLightmapDynamicKeywords, kShaderKeywordDynamicLightmapOff);
    else
    {
        SelectLightmapKeyword(keywords, kLightmapDynamicKeywords, kShaderKeywordDynamicLightmapOn);
        const RealtimeLightmapTextures& textures =
            realtime < source.realtime.size() ? source.realtime[realtime] : source.defaultRealtime;
        BindLightmapTexture(device, "zelva_DynamicLightmap", textures.color);
        // The directionality texture is bound in modes 1 and 2 and the normal texture in mode 2
        // alone; in the other modes those slots keep their earlier content.
        if (source.directionalMode != 0)
            BindLightmapTexture(device, "zelva_DynamicDirectionality", textures.directionality);
        if (source.directionalMode == 2)
            BindLightmapTexture(device, "zelva_DynamicNormal", textures.normal);
    }
}

void SetLightmapDecodeValues(ShaderLab::PropertySheet& properties, const Vector4f* firstLightmapDecodeValues)
{
    // (5, 1/2.2, 0, 0) in gamma colour space, (5, 1, 0, 0) in linear; also the baked values
    // without a lightmap.
    const Vector4f dynamicDecode = GetLightmapDecodeValues();
    const Vector4f bakedDecode =
        firstLightmapDecodeValues != nullptr ? *firstLightmapDecodeValues : dynamicDecode;
    // Both vectors are written on each call, so decode values from an earlier lightmap do not
    // linger when the pointer is null.
    properties.SetVector(PropertyNameToID("zelva_Lightmap_HDR"), bakedDecode);
    properties.SetVector(PropertyNameToID("zelva_DynamicLightmap_HDR"), dynamicDecode);
}

bool SoftVegetationEnabled(const QualitySetting* quality)
{
    return quality != nullptr && quality->softVegetation;
}

bool PassOptionsSatisfied(const ShaderLab::Pass& pass, const QualitySetting* quality)
{
    // The quality level is consulted only for passes that ask for soft vegetation, so a null level
    // rejects just those.
    return !pass.RequiresSoftVegetation() || SoftVegetationEnabled(quality);
}

bool UsesRGBMLightmaps()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Shader levels are compared as tens: 30 passes, 25 does not, whatever the RGBM flag says.
    return caps.shaderCaps >= 30 && caps.hasRGBMLightmaps;
}
