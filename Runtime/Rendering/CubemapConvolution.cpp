/*
 * Draws into cube map faces with full-screen quads, either to blend two cube maps or to build a
 * blurred mip chain. ConvolveCubemap alternates between two cubes, so that each mip is blurred
 * from the one above it, and then gathers the result in the first. Every draw fills a
 * CubemapDrawState with material, texture and floats, then calls DrawCubemapFace, which sends the
 * properties and empties them, so they must be added again for the next face. The materials are
 * cached in file-level pointers shared by all calls and cleared by ResetCubemapMaterials.
 */
#include "Runtime/Rendering/CubemapConvolution.h"

#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>
#include <cmath>

namespace
{
// Texture coordinates of the quad corners (0,0), (1,0), (1,1), (0,1) per face.
const float kFaceCorners[6][4][3] = {
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}}, {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}}, {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}}, {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
};
// Equals 1 - 1/65536, one depth step in front of the far value 1.
const float kStartDepth = 0.99998474f;
const float kDepthStep = 1.0f / 65536.0f;
const int kFilterPoint = 0;
const int kFilterTrilinear = 2;
const int kHideAndDontSave = 61;

// Only success is cached: if the mapper or shader is missing, null is returned and the next call
// looks again.
Zelva::Material* SharedMaterial(const char* shaderName, Zelva::Material*& cached)
{
    if (cached != nullptr)
        return cached;
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(shaderName) : nullptr;
    if (shader == nullptr)
        return nullptr;
    cached = Zelva::Material::CreateMaterial(shader, kHideAndDontSave);
    return cached;
}

Zelva::Material* s_BlendMaterial = nullptr;
Zelva::Material* s_CopyMaterial = nullptr;
Zelva::Material* s_BlurMaterial = nullptr;
StartupCallbackRegistrar s_ResetCubemapMaterialsAtShutdown(nullptr, &ResetCubemapMaterials, 0, nullptr);

// Gives 0 past the last mip, which ends the mip loops: width 128 gives 1 at mip 7 and 0 at mip 8.
// The test for 31 keeps the shift within the width of an int.
int FaceSize(const Texture& texture, unsigned mip)
{
    return mip >= 31 ? 0 : texture.GetDataWidth() >> mip;
}

bool FaceInMask(unsigned mask, int face)
{
    return (mask & (1u << face)) != 0;
}

// One pass (copy or blur) of every face in the mask from the source's level into the target's
// mip, each face a little nearer than the last.
void DrawFaces(CubemapDrawState& state, Zelva::Material* material, Texture& source, Texture& target, int mip,
               float level, unsigned mask, float& depth, const float* blur)
{
    for (int face = 0; face < 6; ++face)
    {
        if (!FaceInMask(mask, face))
            continue;
        state.SetMaterial(material);
        state.SetTexture("_MainTex", source);
        MaterialPropertyBlock& properties = state.GetProperties();
        properties.AddPropertyFloat(ShaderLab::FastPropertyName("_Level"), level);
        if (blur != nullptr)
        {
            properties.AddPropertyFloat(ShaderLab::FastPropertyName("_Texel"), blur[0]);
            properties.AddPropertyFloat(ShaderLab::FastPropertyName("_Scale"), blur[1]);
            properties.AddPropertyFloat(ShaderLab::FastPropertyName("_Radius"), blur[2]);
        }
        DrawCubemapFace(mip, &target, state.GetDevice(), state, face, depth);
        // The depth is the caller's variable, so it keeps falling across passes and no two draws
        // of one convolution share a value.
        depth -= kDepthStep;
    }
}
} // namespace

CubemapDrawState::CubemapDrawState(GfxDevice& device) : m_Properties(kMemTempAlloc), m_Device(device)
{
    m_Properties.ComputeZeroHash();
}

void CubemapDrawState::SetMaterial(Zelva::Material* material)
{
    // Compares the pointer only. Values changed on a material that is already set are not applied
    // again, so set them before the first call.
    if (material == m_Material)
        return;
    m_Material = material;
    if (material == nullptr)
    {
        m_Channels = nullptr;
        return;
    }
    ShaderLab::ShaderPassContext context;
    context.properties = ShaderLab::GetGlobalPropertySheet();
    m_Channels = material->SetPassSlow(0, context, ShaderKeywordSet(), 0, false);
}

void CubemapDrawState::SetTexture(const char* name, Texture& texture)
{
    m_Properties.AddPropertyTexture(ShaderLab::FastPropertyName(name), texture.GetDimension(),
                                    texture.GetTextureID());
}

void DrawCubemapFace(int mip, Texture* target, GfxDevice& device, CubemapDrawState& state, int face,
                     float depth)
{
    // For a target that is not a render texture, nothing is bound and the quad goes to whatever
    // target is active.
    if (RenderTexture* renderTarget = dynamic_cast<RenderTexture*>(target))
        RenderTexture::SetActive(renderTarget, mip, face);
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.gles.clearOnDontCareLoad || caps.gles.invalidateOnDontCareLoad)
        device.Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    LoadFullScreenOrthoMatrix(-1.0f, 100.0f, false, device);
    device.SetMaterialProperties(state.GetProperties());
    state.GetProperties().Clear();
    state.GetProperties().ComputeZeroHash();
    const float screen[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    const int corner[4] = {0, 3, 2, 1}; // the screen corners above in the face table's order
    device.ImmediateBegin(kPrimitiveQuads, state.GetChannels());
    for (int i = 0; i < 4; ++i)
    {
        // At i = 1 the screen corner is (0,1), which is entry 3 of the table; for face 0 that is
        // the direction (1, -1, 1).
        const float* direction = kFaceCorners[face][corner[i]];
        device.ImmediateTexCoordAll(direction[0], direction[1], direction[2]);
        device.ImmediateVertex(screen[i][0], screen[i][1], depth);
    }
    device.ImmediateEnd();
}

bool BlendCubemap(Texture* a, Texture* b, float t, Texture* destination)
{
    Zelva::Material* material = SharedMaterial("Hidden/CubeBlend", s_BlendMaterial);
    if (material == nullptr || a == nullptr || b == nullptr || destination == nullptr)
        return false;
    material->SetTexture(ShaderLab::FastPropertyName("_TexA"), a);
    material->SetTexture(ShaderLab::FastPropertyName("_TexB"), b);
    material->SetFloat(ShaderLab::FastPropertyName("_value"), std::clamp(t, 0.0f, 1.0f));
    GfxDevice& device = GetGfxDevice();
    CubemapDrawState state(device);
    // Covers all mips of the destination, reading the sources at the same level. The depth can
    // stay constant because each draw has its own face and mip.
    for (unsigned mip = 0; FaceSize(*destination, mip) >= 1; ++mip)
    {
        for (int face = 0; face < 6; ++face)
        {
            state.SetMaterial(material);
            state.GetProperties().AddPropertyFloat(ShaderLab::FastPropertyName("_Level"), float(mip));
            DrawCubemapFace(int(mip), destination, device, state, face, kStartDepth);
        }
    }
    RenderTexture::SetActive(nullptr);
    return true;
}

// Returns -1 if nothing could be started, 1 when the chain's last step was done for face 5, else
// 0. Work can be split over calls by face and mip range.
int ConvolveCubemap(Texture* first, Texture* second, bool noInitialCopy, unsigned faceMask, unsigned firstMip,
                    unsigned lastMip, bool finish)
{
    if (first == nullptr || second == nullptr)
        return -1;
    Zelva::Material* copy = SharedMaterial("Hidden/CubeCopy", s_CopyMaterial);
    Zelva::Material* blur = SharedMaterial("Hidden/CubeBlur", s_BlurMaterial);
    if (copy == nullptr || blur == nullptr)
        return -1;
    first->SetFilterMode(kFilterPoint);
    second->SetFilterMode(kFilterPoint);
    GfxDevice& device = GetGfxDevice();
    DeviceMVPMatricesState savedMatrices(device);
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
        device.BeginFrame();

    CubemapDrawState state(device);
    float depth = kStartDepth;
    const bool distinct = first != second;
    bool reachedLast = false;
    for (unsigned m = 1; FaceSize(*first, m) >= 1; ++m)
    {
        const int size = FaceSize(*first, m);
        if (m <= lastMip && m >= firstMip)
        {
            const float values[3] = {1.0f / float(size), 1.0f, 3.0f};
            // Odd mips go from first to second, even ones from second to first. Mip 1 reads
            // first's mip 0, mip 2 reads second's mip 1, so the level needed is in the source.
            Texture& source = (m % 2 == 1) ? *first : *second;
            Texture& target = (m % 2 == 1) ? *second : *first;
            DrawFaces(state, blur, source, target, int(m), float(m - 1), faceMask, depth, values);
        }
        // A run starting at an even mip reads its source from second. With firstMip 4, mip 3 is
        // copied there just before mip 4 is blurred.
        if (m <= lastMip && m + 1 == firstMip && distinct && m % 2 == 1 && !noInitialCopy)
            DrawFaces(state, copy, *first, *second, int(m), float(m), faceMask, depth, nullptr);
        if (size == 1)
            reachedLast = m <= lastMip;
    }

    int result = 0;
    if (reachedLast && finish)
    {
        int levels = 0;
        // Fills second with the mips the blur left in first, so it holds the whole chain before
        // being read back. It also counts the levels.
        for (unsigned m = 0; FaceSize(*first, m) >= 1; ++m, ++levels)
            if (m < firstMip || m % 2 == 0)
                DrawFaces(state, copy, *first, *second, int(m), float(m), faceMask, depth, nullptr);
        // The levels computed below are fractional, so second must blend between mips.
        second->SetFilterMode(kFilterTrilinear);
        const float k = levels > 1 ? 1.0f / float(levels - 1) : 0.0f;
        const float width = float(first->GetDataWidth());
        for (unsigned m = 1; FaceSize(*first, m) >= 1; ++m)
        {
            float level = 7.0f;
            if (FaceSize(*first, m) > 1)
            {
                const float g = float(m) * k;
                // For width 128 (8 levels) and m = 3: g = 3/7 and target is about 71.8. The loop
                // stops at l = 5, span is 64 and level about 5.12. A target below 2 is held at
                // level 0.
                const float target = std::pow(g, 1.5f) * 2.0f * width;
                int l = 7;
                if (target < 256.0f)
                {
                    l = 0;
                    while (l < 7 && std::ldexp(1.0f, l + 2) <= target)
                        ++l;
                }
                const float span = std::ldexp(1.0f, l + 1);
                level = float(l) + std::max(0.0f, (target - span) / span);
            }
            DrawFaces(state, copy, *second, *first, int(m), level, faceMask, depth, nullptr);
        }
        result = FaceInMask(faceMask, 5) ? 1 : 0;
    }
    else if (distinct)
    {
        // Without the final step, the blurred odd mips exist only in second; copying them back
        // gives first its full range.
        for (unsigned m = 1; FaceSize(*first, m) >= 1; m += 2)
        {
            if (m < firstMip || m > lastMip)
                continue;
            for (int face = 0; face < 6; ++face)
            {
                if (!FaceInMask(faceMask, face))
                    continue;
                DrawFaces(state, copy, *second, *first, int(m), float(m), 1u << face, depth, nullptr);
                result = FaceSize(*first, m) == 1 && FaceInMask(faceMask, 5) ? 1 : 0;
            }
        }
    }

    RenderTexture::SetActive(nullptr);
    if (result == 1)
        first->SetFilterMode(kFilterTrilinear);
    if (beganFrame)
        device.EndFrame();
    return result;
}

// Only forgets the pointers and destroys nothing; the next use creates the materials anew.
void ResetCubemapMaterials(void*)
{
    s_BlendMaterial = nullptr;
    s_CopyMaterial = nullptr;
    s_BlurMaterial = nullptr;
}
