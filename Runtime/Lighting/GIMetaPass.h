#pragma once
// Albedo and emission of GI systems: every renderer of a system is drawn with its material's
// "META" pass into an atlas-space target, read back, dilated along chart edges and reduced to
// the atlas resolution. The drawing itself needs the mesh renderers and the render-texture
// pool, which live above this library; the player installs it (SetGIMetaRenderFunction).

#include <cstdint>

namespace Zelva
{
class Material;
}
struct GIChartIdMap;

struct GIMetaRenderer
{
    std::int32_t instanceID;
    float atlasScaleOffset[4];
    float terrainUVScale[2];
    float terrainUVOffset[2];
};
static_assert(sizeof(GIMetaRenderer) == 36, "GIMetaRenderer is 36 bytes");

enum GIMetaRequestFlags
{
    kGIMetaAlbedoInEmission = 1,
    kGIMetaRealtimeEmission = 2,
    kGIMetaBakedEmission = 4,
    kGIMetaStaticLightmapUVs = 8
};

enum GIMetaMode
{
    kGIMetaAlbedo = 0,
    kGIMetaEmission = 1
};

// The index of the "META" pass in the active sub-shader of the material's shader (searched
// from the last pass), or -1.
int FindMetaPass(Zelva::Material* material);

// Whether a material with these GI flags draws in an emission render with these request
// flags: realtime-emissive (bit 0 without bit 2) with request bit 1, baked-emissive (bit 1
// without bit 2) with request bit 2.
bool ShouldDrawMetaEmission(std::uint32_t requestFlags, std::uint32_t materialFlags);

// The global shader values the meta passes read: vertex and fragment control, the inverse
// albedo boost, the maximum output value and the colour-space switch.
void SetGIMetaPassProperties(GIMetaMode mode, std::uint32_t requestFlags, float albedoBoost,
                             bool linearSpace);

// Fills empty texels (alpha 0) from their 3 x 3 neighbourhood `dilations` times (only
// neighbours of the same chart with a chart map), halves the image `downsamples` times by
// 2 x 2 averaging, and copies the result into `output` (width >> downsamples texels per
// row). The texels are RGBA, 8 bits per channel.
void PostProcessGIMetaImage(const std::uint8_t* image, int width, int height, int downsamples, int dilations,
                            const GIChartIdMap* chartMap, std::uint32_t* output);

// Draws the renderer list of a system with the meta passes into the active target (mode
// albedo or emission, with the request flags). Installed by the player (the mesh renderers
// live above this library); without it the target stays cleared.
using GIMetaDrawFunction = void (*)(GIMetaMode mode, const GIMetaRenderer* renderers, int rendererCount,
                                    std::uint32_t requestFlags);
void SetGIMetaDrawFunction(GIMetaDrawFunction function);

// Renders into a temporary target of width x height under an atlas-space orthographic
// projection, draws the list twice (the second time as wireframe, for triangles smaller than
// a texel), reads it back and leaves RGBA texels in `rgbaImage`; false without a target or
// when the read-back fails.
bool RenderGIMetaImage(GIMetaMode mode, int width, int height, const GIMetaRenderer* renderers,
                       int rendererCount, std::uint32_t requestFlags, std::uint8_t* rgbaImage);

bool RenderGIAlbedo(int width, int height, const GIMetaRenderer* renderers, int rendererCount,
                    std::uint32_t* output, int downsamples, int dilations, std::uint32_t requestFlags,
                    bool postProcess, const GIChartIdMap* chartMap);
bool RenderGIEmission(int width, int height, const GIMetaRenderer* renderers, int rendererCount,
                      std::uint32_t* output, int downsamples, int dilations, std::uint32_t requestFlags,
                      bool postProcess, const GIChartIdMap* chartMap);
