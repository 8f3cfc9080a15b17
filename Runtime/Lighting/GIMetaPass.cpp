/*
 * Renders the albedo or emission of a renderer list into an atlas-space texture and returns the
 * texels as packed 32-bit values. The two public entry points differ in mode and meet in
 * RenderGIMeta, which publishes the global shader values, fetches the raw image through
 * RenderGIMetaImage, then post-processes or copies it. The draw itself is a callback held in
 * gMetaDraw, so one has to be installed before a render can show more than the clear colour. The
 * shader values must be set before that callback runs, because the meta passes read them.
 */
#include "Runtime/Lighting/GIMetaPass.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/GIDataFiles.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabObjects.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/TextureImage.h"

#include <cstring>
#include <vector>

namespace
{
// Null until SetGIMetaDrawFunction installs a callback; RenderGIMetaImage tests it before drawing.
GIMetaDrawFunction gMetaDraw = nullptr;

const int kLightModeMeta = 11;

// One dilation step from source to target, which must be separate buffers: neighbours are read
// from source while results are written, so a texel filled in this step cannot feed another one
// until the next step.
void Dilate(const std::uint8_t* source, std::uint8_t* target, int width, int height,
            const GIChartIdMap* chartMap)
{
    // A chart map whose size differs from the image cannot be indexed by texel, so it is ignored
    // and neighbours of every chart then count.
    const bool useCharts = chartMap != nullptr && chartMap->ids != nullptr && chartMap->width == width &&
                           chartMap->height == height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const std::size_t index = std::size_t(y) * std::size_t(width) + std::size_t(x);
            const std::uint8_t* texel = source + index * 4;
            // Any non-zero alpha counts as drawn. Such texels are copied unchanged, so dilation
            // never alters rendered colour.
            if (texel[3] != 0)
            {
                std::memcpy(target + index * 4, texel, 4);
                continue;
            }
            float weights = 0, sums[3] = {0, 0, 0};
            int counted = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                        continue;
                    const std::size_t neighbour = std::size_t(ny) * std::size_t(width) + std::size_t(nx);
                    if (useCharts && chartMap->ids[neighbour] != chartMap->ids[index])
                        continue;
                    // Counts every neighbour that is inside the image and on the same chart, empty
                    // ones and the centre included. An interior texel without charts reaches 9, a
                    // corner texel 4.
                    ++counted;
                    const std::uint8_t* n = source + neighbour * 4;
                    if (n[3] == 0)
                        continue;
                    // Alpha is the weight, so faint texels from an earlier step pull the colour
                    // less than fully rendered ones.
                    const float w = float(n[3]) / 255.0f;
                    weights += w;
                    for (int c = 0; c < 3; ++c)
                        sums[c] += w * float(n[c]) / 255.0f;
                }
            // Nothing to fill from: the target texel is left as it was. That works across swapped
            // buffers because the second buffer starts zeroed and a texel with alpha is always
            // carried over, so what remains there also has alpha 0.
            if (counted == 0 || weights <= 0)
                continue;
            std::uint8_t* out = target + index * 4;
            for (int c = 0; c < 3; ++c)
                out[c] = std::uint8_t(int(sums[c] / weights * 255.0f));
            // Colour is divided by the summed weights, alpha by the neighbour count. One opaque
            // neighbour with red 255 among 9 counted texels gives red 255 but alpha 28 (255 / 9,
            // truncated), so coverage fades with distance from the rendered area.
            out[3] = std::uint8_t(int(weights / float(counted) * 255.0f));
        }
}

// Shared path of both modes. With postProcess the output receives the reduced image; without it,
// downsamples, dilations and chartMap are ignored and the output must have room for the full width
// x height texels.
bool RenderGIMeta(GIMetaMode mode, int width, int height, const GIMetaRenderer* renderers, int rendererCount,
                  std::uint32_t* output, int downsamples, int dilations, std::uint32_t requestFlags,
                  bool postProcess, const GIChartIdMap* chartMap)
{
    if (width <= 0 || height <= 0 || output == nullptr)
        return false;
    LightmapSettings* settings = GetLightmapSettings();
    // Has to come before the render, since the draw callback runs with these globals. Without
    // lightmap settings the boost is 1, which leaves the output scale neutral.
    SetGIMetaPassProperties(mode, requestFlags,
                            settings != nullptr ? settings->GetGISettings().albedoBoost : 1.0f,
                            GetActiveColorSpace() == 1);
    std::vector<std::uint8_t> image(std::size_t(width) * std::size_t(height) * 4, 0);
    if (!RenderGIMetaImage(mode, width, height, renderers, rendererCount, requestFlags, image.data()))
        return false;
    if (postProcess)
        PostProcessGIMetaImage(image.data(), width, height, downsamples, dilations, chartMap, output);
    else
        std::memcpy(output, image.data(), image.size());
    return true;
}
} // namespace

int FindMetaPass(Zelva::Material* material)
{
    if (material == nullptr)
        return -1;
    // A shader object of another class fails the cast and is treated like a missing shader.
    Shader* shader = dynamic_cast<Shader*>(material->GetShader());
    if (shader == nullptr)
        return -1;
    for (int i = shader->GetPassCount() - 1; i >= 0; --i)
        if (ShaderLab::Pass* pass = shader->GetPass(i);
            pass != nullptr && pass->GetLightMode() == kLightModeMeta)
            return i;
    return -1;
}

bool ShouldDrawMetaEmission(std::uint32_t requestFlags, std::uint32_t materialFlags)
{
    // Material bit 2 vetoes emission whatever the other bits say. The two flag sets number their
    // bits differently: request value 2 asks for realtime, while material value 2 means baked.
    // Request 2 with material 1 draws, request 2 with material 2 does not, and material 5 never
    // draws.
    if ((materialFlags & 4) != 0)
        return false;
    const bool realtime = (materialFlags & 1) != 0;
    const bool baked = (materialFlags & 2) != 0;
    return ((requestFlags & kGIMetaRealtimeEmission) != 0 && realtime) ||
           ((requestFlags & kGIMetaBakedEmission) != 0 && baked);
}

void SetGIMetaPassProperties(GIMetaMode mode, std::uint32_t requestFlags, float albedoBoost, bool linearSpace)
{
    ShaderLab::PropertySheet* sheet = ShaderLab::GetGlobalPropertySheet();
    if (sheet == nullptr)
        return;
    // Function-local statics, so each name is turned into an index once, on the first call that
    // finds a property sheet.
    static const ShaderLab::FastPropertyName vertexControl("zelva_MetaVertexControl");
    static const ShaderLab::FastPropertyName fragmentControl("zelva_MetaFragmentControl");
    static const ShaderLab::FastPropertyName oneOverBoost("zelva_OneOverOutputBoost");
    static const ShaderLab::FastPropertyName maxOutput("zelva_MaxOutputValue");
    static const ShaderLab::FastPropertyName useLinear("zelva_UseLinearSpace");
    const bool staticUVs = (requestFlags & kGIMetaStaticLightmapUVs) != 0;
    // Exactly one of x and y is 1: x for static lightmap UVs, y otherwise.
    sheet->SetVector(vertexControl.index, Vector4f(staticUVs ? 1.0f : 0.0f, staticUVs ? 0.0f : 1.0f, 0, 0));
    // Albedo output is on in albedo mode, or in either mode when the request flag asks for it. The
    // emission switch depends on the request flags alone, not on the mode.
    const bool albedo = (requestFlags & kGIMetaAlbedoInEmission) != 0 || mode == kGIMetaAlbedo;
    const bool emission = (requestFlags & (kGIMetaRealtimeEmission | kGIMetaBakedEmission)) != 0;
    sheet->SetVector(fragmentControl.index, Vector4f(albedo ? 1.0f : 0.0f, emission ? 1.0f : 0.0f, 0, 0));
    sheet->SetFloat(oneOverBoost.index, 1.0f / albedoBoost);
    sheet->SetFloat(maxOutput.index, 0.97f);
    sheet->SetFloat(useLinear.index, linearSpace ? 1.0f : 0.0f);
}

void PostProcessGIMetaImage(const std::uint8_t* image, int width, int height, int downsamples, int dilations,
                            const GIChartIdMap* chartMap, std::uint32_t* output)
{
    if (width <= 0 || height <= 0)
        return;
    std::vector<std::uint8_t> a(image, image + std::size_t(width) * std::size_t(height) * 4);
    // Zeroed because Dilate skips texels it cannot fill, and those must read as empty after the
    // swap.
    std::vector<std::uint8_t> b(a.size(), 0);
    for (int i = 0; i < dilations; ++i)
    {
        Dilate(a.data(), b.data(), width, height, chartMap);
        // The result becomes the source of the next step, so n steps grow the filled area by up to
        // n texels.
        a.swap(b);
    }
    // Stops early once either side is down to one texel, so a 4 x 1 image is never halved.
    for (int i = 0; i < downsamples && width >= 2 && height >= 2; ++i)
    {
        const int halfWidth = width / 2, halfHeight = height / 2;
        for (int y = 0; y < halfHeight; ++y)
            for (int x = 0; x < halfWidth; ++x)
                for (int c = 0; c < 4; ++c)
                {
                    const std::size_t row0 = std::size_t(2 * y) * std::size_t(width);
                    const std::size_t row1 = row0 + std::size_t(width);
                    // An odd last row or column is dropped: width 5 gives 2 columns, built from
                    // source columns 0 to 3. The average truncates, so 255, 255, 0, 0 becomes 510
                    // >> 2 = 127.
                    const int sum = a[(row0 + 2 * x) * 4 + c] + a[(row0 + 2 * x + 1) * 4 + c] +
                                    a[(row1 + 2 * x) * 4 + c] + a[(row1 + 2 * x + 1) * 4 + c];
                    // Halving in place works because the write position never passes the first of
                    // the four texels just read, and later blocks read further on. The rows are
                    // packed at the new width.
                    a[(std::size_t(y) * std::size_t(halfWidth) + std::size_t(x)) * 4 + c] =
                        std::uint8_t(sum >> 2);
                }
        width = halfWidth;
        height = halfHeight;
    }
    // Width and height hold the reduced size by now, so only the packed front part of the buffer
    // is copied.
    std::memcpy(output, a.data(), std::size_t(width) * std::size_t(height) * 4);
}

void SetGIMetaDrawFunction(GIMetaDrawFunction function)
{
    gMetaDraw = function;
}

bool RenderGIMetaImage(GIMetaMode mode, int width, int height, const GIMetaRenderer* renderers,
                       int rendererCount, std::uint32_t requestFlags, std::uint8_t* rgbaImage)
{
    if (!IsGfxDevice() || width <= 0 || height <= 0)
        return false;
    GfxDevice& device = GetGfxDevice();
    // Opens a frame only when none is running, and each later exit closes it only if it was opened
    // here.
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
        device.BeginFrame();
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    RenderTexture* target =
        pool != nullptr ? pool->GetTempBuffer(width, height, DepthBufferFormat(0), RenderTextureFormat(0), 0,
                                              mode == kGIMetaEmission ? 1 : 0, 1)
                        : nullptr;
    // Also covers a missing pool, which is why the pool can be used without a test further down.
    if (target == nullptr)
    {
        if (beganFrame)
            device.EndFrame();
        return false;
    }
    RenderTexture::SetActive(target, 0, -1, 0);
    device.Clear(7, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);

    // The matrices and the invert switch are saved before being replaced, so the caller's view is
    // back in place after the read-back.
    const Matrix4x4f previousView = device.GetViewMatrix();
    const Matrix4x4f previousWorld = device.GetWorldMatrix();
    const Matrix4x4f previousProjection = device.GetProjectionMatrix();
    const bool previousInvert = device.GetInvertProjectionMatrix();
    device.SetInvertProjectionMatrix(false);
    Matrix4x4f projection;
    // Maps x and y from 0 to 1 onto the whole target. With identity view and world matrices, the
    // callback's positions are atlas coordinates.
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);

    if (gMetaDraw != nullptr)
    {
        gMetaDraw(mode, renderers, rendererCount, requestFlags);
        const bool wireframe = device.GetWireframe();
        device.SetWireframe(true);
        gMetaDraw(mode, renderers, rendererCount, requestFlags);
        device.SetWireframe(wireframe);
    }

    // Zeroed first: a device whose read-back writes nothing leaves the cleared colour, not
    // whatever the allocation held.
    Image image(width, height, kTexFormatARGB32);
    std::memset(image.GetImageData(), 0, std::size_t(image.GetRowBytes()) * std::size_t(height));
    const bool read = device.ReadbackImage(image, 0, 0, width, height, 0, 0);

    device.SetProjectionMatrix(previousProjection);
    device.SetViewMatrix(previousView);
    device.SetWorldMatrix(previousWorld);
    device.SetInvertProjectionMatrix(previousInvert);
    pool->ReleaseTempBuffer(target);
    if (beganFrame)
        device.EndFrame();
    RenderTexture::SetActive(nullptr);
    if (!read)
        return false;
    // The read-back is A, R, G, B per texel; the post-processing works on R, G, B, A.
    for (int y = 0; y < height; ++y)
    {
        // Rows are stepped by GetRowBytes, which may be larger than width * 4, while the output
        // rows are packed.
        const std::uint8_t* row = image.GetImageData() + std::size_t(y) * std::size_t(image.GetRowBytes());
        for (int x = 0; x < width; ++x)
        {
            std::uint8_t* out = rgbaImage + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
            out[0] = row[x * 4 + 1];
            out[1] = row[x * 4 + 2];
            out[2] = row[x * 4 + 3];
            out[3] = row[x * 4 + 0];
        }
    }
    return true;
}

bool RenderGIAlbedo(int width, int height, const GIMetaRenderer* renderers, int rendererCount,
                    std::uint32_t* output, int downsamples, int dilations, std::uint32_t requestFlags,
                    bool postProcess, const GIChartIdMap* chartMap)
{
    // Reported here with an error message; the emission path has no such message and just returns
    // false when there is no device.
    if (!IsGfxDevice() || GetGfxDevice().GetRenderer() == kGfxRendererNull)
    {
        ErrorString("Error: Global Illumination requires a graphics device to render albedo.");
        return false;
    }
    return RenderGIMeta(kGIMetaAlbedo, width, height, renderers, rendererCount, output, downsamples,
                        dilations, requestFlags, postProcess, chartMap);
}

bool RenderGIEmission(int width, int height, const GIMetaRenderer* renderers, int rendererCount,
                      std::uint32_t* output, int downsamples, int dilations, std::uint32_t requestFlags,
                      bool postProcess, const GIChartIdMap* chartMap)
{
    return RenderGIMeta(kGIMetaEmission, width, height, renderers, rendererCount, output, downsamples,
                        dilations, requestFlags, postProcess, chartMap);
}
