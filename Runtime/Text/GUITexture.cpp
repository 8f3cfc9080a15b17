#include "Runtime/Text/GUITexture.h"

#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"
#include "Runtime/SceneLoading/ResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
// Position, colour and the first texture coordinate.
enum
{
    kGUIVertexChannels = 13
};
static_assert(sizeof(GUITextureVertex) == 24, "a GUI vertex is 24 bytes");

// The nine cells of the 4 x 4 grid, row by row, two triangles each.
struct NineSliceIndices
{
    uint16_t values[54];
    NineSliceIndices()
    {
        int i = 0;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
            {
                const uint16_t v = uint16_t(4 * row + column);
                const uint16_t cell[6] = {
                    v, uint16_t(v + 4), uint16_t(v + 1), uint16_t(v + 1), uint16_t(v + 4), uint16_t(v + 5)};
                for (uint16_t index : cell)
                    values[i++] = index;
            }
    }
};
const NineSliceIndices kGUITextureNineSliceIndices;

Zelva::Material* s_GUITextureMaterial = nullptr;

// The material over the built-in GUI texture shader that every GUI texture draws with.
Zelva::Material* GetGUITextureMaterial()
{
    if (s_GUITextureMaterial == nullptr)
    {
        Object* shader =
            GetBuiltinResourceManager().GetResource(Shader::GetClassIDStatic(), "Internal-GUITexture.shader");
        if (shader != nullptr)
            s_GUITextureMaterial = Zelva::Material::CreateMaterial(shader, 61);
    }
    return s_GUITextureMaterial;
}
// The 16 vertices of the nine-slice grid (4 * row + column) over the given screen rows, bottom
// row first in texture space: columns at the rectangle's snapped edges and the left and right
// borders, texture coordinates at the borders in texels of the source rectangle.
void FillNineSliceGrid(const Rectf& rect, const float rows[4], int textureWidth, int textureHeight,
                       const Rectf& source, int left, int right, int top, int bottom, ColorRGBA32 color,
                       GUITextureVertex* out)
{
    const float x0 = std::floor(rect.x + 0.5f), x1 = std::floor(rect.x + rect.width + 0.5f);
    const float texW = float(textureWidth > 0 ? textureWidth : 1),
                texH = float(textureHeight > 0 ? textureHeight : 1);
    const float xs[4] = {x0, x0 + float(left), x1 - float(right), x1};
    const float us[4] = {source.x, source.x + float(left) / texW,
                         source.x + source.width - float(right) / texW, source.x + source.width};
    const float vs[4] = {source.y, source.y + float(bottom) / texH,
                         source.y + source.height - float(top) / texH, source.y + source.height};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            out[4 * row + column] = GUITextureVertex{xs[column], rows[row], 0.0f, color, us[column], vs[row]};
}
} // namespace

// The rectangle's edges snapped to whole pixels (halves upward); inner columns and rows at
// the borders, in pixels on screen and in texels of the source rectangle. Borders wider than
// the rectangle make the inner lines cross; they are drawn as computed.
void BuildGUITextureNineSlice(const Rectf& rect, int textureWidth, int textureHeight, const Rectf& source,
                              int left, int right, int top, int bottom, ColorRGBA32 color,
                              GUITextureVertex* out)
{
    const float y0 = std::floor(rect.y + 0.5f), y1 = std::floor(rect.y + rect.height + 0.5f);
    const float rows[4] = {y0, y0 + float(bottom), y1 - float(top), y1};
    FillNineSliceGrid(rect, rows, textureWidth, textureHeight, source, left, right, top, bottom, color, out);
}

GUITexture::GUITexture(MemLabelId label, ObjectCreationMode mode)
    : GUIElement(label, mode), m_PixelInset(0.0f, 0.0f, 0.0f, 0.0f),
      m_CachedMipSkip(Texture::GetMasterTextureLimit())
{
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(GUITexture)

void GUITexture::Reset()
{
    GUIElement::Reset();
    m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    m_PixelInset = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    m_LeftBorder = m_RightBorder = m_TopBorder = m_BottomBorder = 0;
}

void GUITexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    GUIElement::AwakeFromLoad(mode);
    if (Texture* texture = GetTexture())
        RefreshTextureSize(*texture);
}

Texture* GUITexture::GetTexture() const
{
    return m_Texture;
}

bool GUITexture::RefreshTextureSize(const Texture& texture)
{
    const int32_t width = texture.GetDataWidth(), height = texture.GetDataHeight();
    const int32_t mipSkip = texture.HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
    const bool changed = width != m_CachedWidth || height != m_CachedHeight || mipSkip != m_CachedMipSkip;
    m_CachedWidth = width;
    m_CachedHeight = height;
    m_CachedMipSkip = mipSkip;
    return changed;
}

void GUITexture::SetTexture(Texture* texture)
{
    m_Texture = texture;
    if (texture != nullptr)
        RefreshTextureSize(*texture);
    else
        m_CachedMipSkip = Texture::GetMasterTextureLimit();
}

// The transform's world position is the centre and its lossy scale the size, both in units
// of the camera rectangle; the inset is added in pixels. Not rounded.
Rectf GUITexture::GetScreenRect(const Rectf& cameraRect)
{
    Vector3f position(0.0f, 0.0f, 0.0f), scale(1.0f, 1.0f, 1.0f);
    if (const Zelva::GameObject* go = GetGameObjectPtr())
        if (const Transform* transform = go->QueryComponentTransform())
        {
            position = transform->GetPosition();
            scale = transform->GetWorldScaleLossy();
        }
    const float width = cameraRect.width, height = cameraRect.height;
    const Rectf& inset = m_PixelInset;
    const float left = (position.x - scale.x * 0.5f) * width + inset.x;
    const float right = (position.x + scale.x * 0.5f) * width + inset.x + inset.width;
    const float bottom = (position.y - scale.y * 0.5f) * height + inset.y;
    const float top = (position.y + scale.y * 0.5f) * height + inset.y + inset.height;
    return Rectf(left, bottom, right - left, top - bottom);
}

Vector2f GUITextureNPOTScale(int dataWidth, int dataHeight, int deviceWidth, int deviceHeight, int mipSkip)
{
    const int gw = deviceWidth >> mipSkip, gh = deviceHeight >> mipSkip;
    return Vector2f(gw < 1 ? 1.0f : float(dataWidth >> mipSkip) / float(gw),
                    gh < 1 ? 1.0f : float(dataHeight >> mipSkip) / float(gh));
}

namespace
{
bool IsPowerOfTwo(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}
} // namespace

void UpdateGUIMainTexScale(ShaderLab::PropertySheet& sheet, const Texture& texture, int width, int height)
{
    static const ShaderLab::FastPropertyName kMainTex("_MainTex");
    ShaderLab::TexEnv* env = sheet.SetTexture(kMainTex.index, &texture);
    if (env == nullptr)
        return;
    // A 2D texture whose size is not a power of two and that the device could not take as it
    // is has two copies: the main one resized to the device size, and the padded one that
    // keeps the stored texels unscaled in its lower left. The GUI draws the padded copy,
    // sampled only where the data lies; every other texture samples all of its own.
    const bool padded = texture.GetDimension() == kTexDim2D &&
                        !(IsPowerOfTwo(width) && IsPowerOfTwo(height)) && !texture.IsNPOTAllowed() &&
                        texture.GetUsageMode() != 6;
    if (!padded)
    {
        sheet.SetTextureScale(kMainTex.index, 1.0f, 1.0f);
        sheet.SetTextureOffset(kMainTex.index, 0.0f, 0.0f);
        return;
    }
    const int mipSkip = texture.HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
    const Vector2f scale = GUITextureNPOTScale(texture.GetDataWidth(), texture.GetDataHeight(),
                                               texture.GetGLWidth(), texture.GetGLHeight(), mipSkip);
    env->SetTexture(texture.GetUnscaledTextureID(), texture.GetDimension(), &texture, env->GetSTOffset());
    sheet.SetTextureScale(kMainTex.index, scale.x, scale.y);
    sheet.SetTextureOffset(kMainTex.index, 0.0f, 0.0f);
}

void ApplyGUIMainTex(Zelva::Material& material, Texture& texture, int width, int height)
{
    static const ShaderLab::FastPropertyName kMainTex("_MainTex");
    material.SetTexture(kMainTex, &texture);
    material.SetTextureOffset(kMainTex, Vector2f(0.0f, 0.0f));
    if (ShaderLab::PropertySheet* sheet = material.GetWritableProperties())
        UpdateGUIMainTexScale(*sheet, texture, width, height);
}

void DrawGUIChunkWithEveryPass(Zelva::Material& material, DynamicVBO& vbo, DynamicVBOChunkHandle& chunk)
{
    static MeshVertexFormat* format =
        GetMeshVertexFormatCache().GetMeshVertexFormatForChannels(kGUIVertexChannels);
    for (int pass = 0; pass < material.GetPassCount(); ++pass)
    {
        ShaderLab::ShaderPassContext context;
        const ChannelAssigns* channels = material.SetPassSlow(pass, context, ShaderKeywordSet(), 0, true);
        if (channels != nullptr)
            vbo.DrawChunk(chunk, *channels, format->GetVertexDeclaration(channels->GetSourceMap(), nullptr));
    }
    vbo.FreeChunk(chunk);
}

ColorRGBA32 GUIVertexColor(ColorRGBA32 color)
{
    if (Mesh::GetDeviceVertexSupport().swizzleColors)
        std::swap(color.r, color.b);
    return color;
}

void GUITexture::CleanupClass()
{
    s_GUITextureMaterial = nullptr;
}

// The nine-slice grid of the element's rectangle in a pixel projection of the camera
// rectangle, once per pass of the GUI texture material.
void GUITexture::RenderGUIElement(const Rectf& cameraRect)
{
    Texture* texture = GetTexture();
    if (texture == nullptr)
        return;
    RefreshTextureSize(*texture);
    Zelva::Material* material = GetGUITextureMaterial();
    if (material == nullptr)
        return;
    ApplyGUIMainTex(*material, *texture, m_CachedWidth, m_CachedHeight);

    GfxDevice& device = GetGfxDevice();
    DeviceMVPMatricesState saved(device);
    LoadPixelMatrix(Rectf(0.0f, 0.0f, cameraRect.width, cameraRect.height), device, true, false);
    const ColorRGBA32 color = GUIVertexColor(ToColorRGBA32(m_Color));
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    if (!vbo.GetChunk(sizeof(GUITextureVertex), 16, 54, kPrimitiveTriangles, chunk))
        return;
    BuildGUITextureNineSlice(GetScreenRect(cameraRect), m_CachedWidth, m_CachedHeight,
                             Rectf(0.0f, 0.0f, 1.0f, 1.0f), m_LeftBorder, m_RightBorder, m_TopBorder,
                             m_BottomBorder, color, static_cast<GUITextureVertex*>(chunk.vbPtr));
    std::copy(kGUITextureNineSliceIndices.values, kGUITextureNineSliceIndices.values + 54, chunk.ibPtr);
    vbo.ReleaseChunk(chunk, 16, 54);
    DrawGUIChunkWithEveryPass(*material, vbo, chunk);
}

int BuildDrawTextureGeometry(const Rectf& rect, int textureWidth, int textureHeight, const Rectf& source,
                             int left, int right, int top, int bottom, ColorRGBA32 color,
                             GUITextureVertex* vertices, uint16_t* indices, int& indexCount)
{
    const float x0 = std::floor(rect.x + 0.5f), x1 = std::floor(rect.x + rect.width + 0.5f);
    const float y0 = std::floor(rect.y + 0.5f), y1 = std::floor(rect.y + rect.height + 0.5f);
    const float sx = source.x, sy = source.y, sw = source.width, sh = source.height;
    if (left == 0 && right == 0 && top == 0 && bottom == 0)
    {
        vertices[0] = GUITextureVertex{x0, y1, 0.0f, color, sx, sy};
        vertices[1] = GUITextureVertex{x1, y1, 0.0f, color, sx + sw, sy};
        vertices[2] = GUITextureVertex{x0, y0, 0.0f, color, sx, sy + sh};
        vertices[3] = GUITextureVertex{x1, y0, 0.0f, color, sx + sw, sy + sh};
        const uint16_t quad[6] = {0, 2, 1, 1, 2, 3};
        std::copy(quad, quad + 6, indices);
        indexCount = 6;
        return 4;
    }
    // y grows downward: the texture's bottom row lies on the rectangle's lower edge (y + height).
    const float rows[4] = {y1, y1 - float(bottom), y0 + float(top), y0};
    FillNineSliceGrid(rect, rows, textureWidth, textureHeight, source, left, right, top, bottom, color,
                      vertices);
    std::copy(kGUITextureNineSliceIndices.values, kGUITextureNineSliceIndices.values + 54, indices);
    indexCount = 54;
    return 16;
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int left, int right,
                    int top, int bottom, ColorRGBA32 color, Zelva::Material* material)
{
    Zelva::Material* shared = GetGUITextureMaterial();
    if (texture == nullptr)
    {
        ErrorString("DrawGUITexture: texture is null");
        return;
    }
    color = GUIVertexColor(color);
    GUITextureVertex vertices[16];
    uint16_t indices[54];
    int indexCount = 0;
    const int vertexCount =
        BuildDrawTextureGeometry(screenRect, texture->GetDataWidth(), texture->GetDataHeight(), sourceRect,
                                 left, right, top, bottom, color, vertices, indices, indexCount);
    Zelva::Material* drawWith = material != nullptr ? material : shared;
    if (drawWith == nullptr)
        return;
    DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    if (!vbo.GetChunk(sizeof(GUITextureVertex), vertexCount, indexCount, kPrimitiveTriangles, chunk))
        return;
    std::copy(vertices, vertices + vertexCount, static_cast<GUITextureVertex*>(chunk.vbPtr));
    std::copy(indices, indices + indexCount, chunk.ibPtr);
    vbo.ReleaseChunk(chunk, vertexCount, indexCount);
    // The material samples this texture from now on (only the share a padded device copy fills).
    ApplyGUIMainTex(*drawWith, *texture, texture->GetDataWidth(), texture->GetDataHeight());
    DrawGUIChunkWithEveryPass(*drawWith, vbo, chunk);
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, int left, int right, int top, int bottom,
                    ColorRGBA32 color, Zelva::Material* material)
{
    DrawGUITexture(screenRect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), left, right, top, bottom, color,
                   material);
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Zelva::Material* material)
{
    DrawGUITexture(screenRect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, 0, 0, 0, color, material);
}
