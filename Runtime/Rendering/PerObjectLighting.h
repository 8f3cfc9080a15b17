#pragma once
// Per-object lighting set-up shared by the render loops: whether a renderer is lit by light
// probes, the lightmap keywords and textures of its lightmap indices, the lightmap decode
// values and the soft-vegetation pass option. (The replacement sub-shader rule lives with
// the render loop: ReplacementSubShaderIndex in RenderLoop.h.)

#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <vector>

class BaseRenderer;
class GfxDevice;
class LightmapSettings;
struct QualitySetting;
struct LightmapIndices;
struct ShaderKeywordSet;
namespace ShaderLab
{
class Pass;
class PropertySheet;
} // namespace ShaderLab

// Light probe mode that uses one probe given by index (the renderer's probe index field).
enum
{
    kLightProbeModeIndexedProbe = 2
};

// Probe-lit: interpolated probes (mode 1) or one indexed probe (mode 2) are available, and
// the renderer uses neither a baked nor a realtime lightmap.
bool UsesLightProbes(const BaseRenderer& renderer, bool interpolationAvailable, bool indexedProbesAvailable);

// The light-probe spherical harmonics (27 floats) of a renderer at a position, from the render's
// light-map settings (null: none). This build has no light-probe data, so no renderer finds
// probe lighting: always false, `out` untouched.
bool GetLightProbeSH(const LightmapSettings* lightmaps, BaseRenderer& renderer, const Vector3f& position,
                     float out[27]);
// The renderer's ambient spherical harmonics: its probe lighting at `position` when it uses
// probes and finds them, else a copy of `defaultSH`.
void GetObjectSH(const LightmapSettings* lightmaps, BaseRenderer* renderer, const Vector3f& position,
                 const float defaultSH[27], bool useProbes, float out[27]);

// The lightmap textures the scene's lightmap settings provide.
struct LightmapTexturePair
{
    TextureID color = 0;
    TextureID directional = 0;
};
struct RealtimeLightmapTextures
{
    TextureID color = 0;
    TextureID directionality = 0;
    TextureID normal = 0;
};
struct LightmapBindingSource
{
    int legacyLightmapsMode = 0;
    // 0 non-directional, 1 combined, 2 separate.
    int directionalMode = 0;
    std::vector<LightmapTexturePair> baked;
    LightmapTexturePair defaultBaked;
    std::vector<RealtimeLightmapTextures> realtime;
    RealtimeLightmapTextures defaultRealtime;
};

// The binding table of the scene's lightmap manager (empty lists without one): its lightmaps
// mode, one pair per baked lightmap, one record per real-time GI atlas (colour,
// directionality, normal), and the black texture for indices past either list.
void FillLightmapBindingSource(const LightmapSettings* settings, LightmapBindingSource& out);

// Sets one keyword of each lightmap group (baked, directional, realtime) from the renderer's
// lightmap indices and binds the lightmap textures to the device's built-in textures; an
// index past the end of a list binds the default textures.
void SetupLightmaps(GfxDevice& device, ShaderKeywordSet& keywords, const LightmapBindingSource& source,
                    const LightmapIndices& indices);

// "zelva_Lightmap_HDR" from the first lightmap's decode values (null: the default ones) and
// "zelva_DynamicLightmap_HDR" = (5, 1/2.2 in gamma colour space or 1 in linear, 0, 0).
void SetLightmapDecodeValues(ShaderLab::PropertySheet& properties, const Vector4f* firstLightmapDecodeValues);

// The quality level's soft-vegetation flag (false without a level: no quality settings).
bool SoftVegetationEnabled(const QualitySetting* quality);
// A pass that requires soft vegetation is usable only when the level enables it; others always.
bool PassOptionsSatisfied(const ShaderLab::Pass& pass, const QualitySetting* quality);
// Lightmapped vertex-lit objects take their "VERTEXLMRGBM" passes: the device has shader
// level 3 or more and reads RGBM-encoded lightmaps.
bool UsesRGBMLightmaps();
