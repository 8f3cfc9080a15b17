/*
 * Draws sprites by copying their vertices into the device's dynamic buffers, one at a time in
 * Render or merged in RenderMultiple. SetSprite and AwakeFromLoad mark the bounds dirty and refill
 * the property block with the sprite's textures; both draw paths hand that block to the device
 * before any geometry. The tint stays out of the block and travels as a vertex colour, so sprites
 * of different colours can share a batch. The default material is file-wide state: a
 * graphics-initialised callback fills it and SmartReset reads it, so a reset before that callback
 * assigns a null material.
 */
#include "Runtime/Meshes/SpriteRenderer.h"

#include "Runtime/Meshes/RendererAnimationBinding.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/BatchInstance.h"
#include "Runtime/Meshes/DrawUtil.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/UI/RectTransform.h"
#include "Runtime/SceneLoading/ResourceManager.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// Null until LoadDefaultSpriteMaterial has run and again after CleanupClass.
PPtr<Object> g_DefaultSpriteMaterial;
const int kMaterialClassID = 21;

void RegisterSpriteRendererClassOnly()
{
    SpriteRenderer::RegisterClass();
}

// What a rect transform's SmartReset sizes itself from.
bool SpriteSizingOf(const Zelva::GameObject& gameObject, RectTransform::SpriteSizing& sizing)
{
    const SpriteRenderer* renderer = gameObject.QueryComponent<SpriteRenderer>();
    // False means there is no sprite renderer at all. A renderer with an empty sprite slot returns
    // true with hasSprite false and leaves the other fields of sizing untouched.
    if (renderer == nullptr)
        return false;
    const PPtr<Sprite> reference = renderer->GetSprite();
    const Sprite* sprite = reference.IsNull() ? nullptr : static_cast<Sprite*>(reference);
    sizing.hasSprite = sprite != nullptr;
    if (sprite != nullptr)
    {
        const AABB bounds = sprite->GetBounds();
        sizing.rectSize = Vector2f(sprite->GetRect().width, sprite->GetRect().height);
        sizing.pixelsToUnits = sprite->GetPixelsToUnits();
        // The lower left corner, centre minus extent: a centre of (0.5, 0) with an extent of (1,
        // 2) gives (-0.5, -2).
        sizing.boundsMin = Vector2f(bounds.GetCenter().x - bounds.GetExtent().x,
                                    bounds.GetCenter().y - bounds.GetExtent().y);
    }
    return true;
}

void InitializeSpriteRendererClass()
{
    RegisterSpriteRendererAnimationBinding();
    InstallRectTransformSpriteSizing();
}

// Undoes InitializeSpriteRendererClass and drops the default material; the null query takes
// SpriteSizingOf out of RectTransform again.
void CleanupSpriteRendererClass()
{
    SpriteRenderer::CleanupClass();
    CleanupSpriteRendererAnimationBinding();
    RectTransform::SetSpriteSizingQuery(nullptr);
}

// The vertex declaration and stride of the single interleaved stream of the mask.
VertexDeclaration* SpriteVertexDeclaration(uint32_t mask)
{
    ChannelsVertexFormat format(mask);
    return format.GetVertexDeclaration(mask);
}

DynamicBatchSpriteData SpriteBatchData(const SpriteRenderData& rd, uint32_t color)
{
    // Borrows the sprite's arrays instead of copying them, so the result is valid only while the
    // vectors in rd keep their storage. The vertices are passed as plain floats, which ties this
    // code to the memory layout of SpriteVertex.
    DynamicBatchSpriteData data;
    data.positionsAndUVs = reinterpret_cast<const float*>(rd.vertices.data());
    data.vertexCount = int(rd.vertices.size());
    data.indices = rd.indices.data();
    data.indexCount = int(rd.indices.size());
    data.color = color;
    return data;
}
} // namespace

void InstallRectTransformSpriteSizing()
{
    RectTransform::SetSpriteSizingQuery(&SpriteSizingOf);
}

void RegisterSpriteRendererClass()
{
    static bool s_Registered = false;
    // Later calls stop here, so the class callbacks and the graphics callback are registered once.
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterInitializeClassCallback(SpriteRenderer::GetClassIDStatic(), &RegisterSpriteRendererClassOnly,
                                    &InitializeSpriteRendererClass, nullptr, &CleanupSpriteRendererClass);
    GlobalCallbacks::Get().initializedEngineGraphics.Register(&SpriteRenderer::LoadDefaultSpriteMaterial);
}

PPtr<Object> SpriteRenderer::GetDefaultSpriteMaterial()
{
    return g_DefaultSpriteMaterial;
}

void SpriteRenderer::LoadDefaultSpriteMaterial()
{
    // The reference only: the material loads when a sprite renderer first draws with it. A
    // resource file without it leaves the slot empty and logs nothing (no sprite may use it).
    g_DefaultSpriteMaterial = PPtr<Object>::FromInstanceID(
        GetBuiltinResourceManager().FindResourceID(kMaterialClassID, "Sprites-Default.mat"));
}

void SpriteRenderer::CleanupClass()
{
    g_DefaultSpriteMaterial = PPtr<Object>();
}

// ---- free helpers

void SetupSpritePropertyBlock(MaterialPropertyBlock& block, const SpriteRenderData& rd)
{
    // Function-local statics: the names are built on the first call, not during static
    // initialisation, and reused afterwards.
    static const ShaderLab::FastPropertyName kMainTex("_MainTex");
    static const ShaderLab::FastPropertyName kMainTexTexelSize("_MainTex_TexelSize");
    static const ShaderLab::FastPropertyName kAlphaTex("_AlphaTex");
    static const ShaderLab::FastPropertyName kAlphaSplitEnabled("_AlphaSplitEnabled");
    Texture2D* texture = rd.texture;
    // Without a texture the entry is still replaced, by an empty ID, so the block cannot keep the
    // texture of the sprite shown before.
    block.ReplacePropertyTexture(kMainTex, kTexDim2D,
                                 texture != nullptr ? texture->GetUnscaledTextureID() : TextureID());
    block.ReplacePropertyVector(
        kMainTexTexelSize, texture != nullptr
                               ? Vector4f(texture->GetTexelSizeX(), texture->GetTexelSizeY(),
                                          float(texture->GetDataWidth()), float(texture->GetDataHeight()))
                               : Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    const bool hasAlpha = !rd.alphaTexture.IsNull();
    // _AlphaTex is written only for a sprite with an alpha reference. Otherwise an entry from an
    // earlier sprite may remain in the block, and the 0 in _AlphaSplitEnabled tells the two cases
    // apart.
    if (hasAlpha)
    {
        Texture2D* alpha = rd.alphaTexture;
        block.ReplacePropertyTexture(kAlphaTex, kTexDim2D,
                                     alpha != nullptr ? alpha->GetUnscaledTextureID() : TextureID());
    }
    block.ReplacePropertyFloat(kAlphaSplitEnabled, hasAlpha ? 1.0f : 0.0f);
}

uint32_t ConvertSpriteColor(const ColorRGBAf& color)
{
    // The conversion comes before the rounding to bytes, because a byte vertex colour gets no
    // gamma conversion from the hardware as an sRGB texture does.
    const ColorRGBAf c = GetActiveColorSpace() == 1 ? GammaToLinearSpace(color) : color;
    uint8_t bytes[4] = {NormalizedFloatToByte(c.r), NormalizedFloatToByte(c.g), NormalizedFloatToByte(c.b),
                        NormalizedFloatToByte(c.a)};
    // Turns r, g, b, a into b, g, r, a: opaque red goes from 255, 0, 0, 255 to 0, 0, 255, 255.
    if (GetGraphicsCaps().usesOtherColorByteOrder)
        std::swap(bytes[0], bytes[2]);
    uint32_t packed;
    // Copying the bytes keeps their memory order on any platform; shifting them together would
    // make it depend on endianness. Opaque red unswapped reads 0xFF0000FF on a little-endian
    // machine.
    std::memcpy(&packed, bytes, 4);
    return packed;
}

uint32_t CalculateSpriteChannelMask(const ChannelAssigns& channels)
{
    // These three are in the mask even when the pass does not read them; only normal and tangent
    // depend on the source map.
    uint32_t mask =
        (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
    const uint32_t source = channels.GetSourceMap();
    if (source & (1u << kShaderChannelNormal))
        mask |= 1u << kShaderChannelNormal;
    if (source & (1u << kShaderChannelTangent))
        mask |= 1u << kShaderChannelTangent;
    return mask;
}

// ---- SpriteRenderer

SpriteRenderer::SpriteRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(kRendererSprite, label, mode)
{
    // Set at construction, so a renderer read from data starts with these values before Transfer
    // runs.
    SetShadowCastingMode(kShadowCastingOff);
    SetReceiveShadows(false);
    SetReflectionProbeUsage(kReflectionProbesOff);
    SetUseLightProbes(false);
}

SpriteRenderer::~SpriteRenderer() = default;

template <class TransferFunction> void SpriteRenderer::Transfer(TransferFunction& transfer)
{
    // Base class first, then sprite, then colour: streamed binary data carries no field names, so
    // changing this order or dropping the Align would misread existing data.
    Super::Transfer(transfer);
    transfer.Transfer(m_Sprite, "m_Sprite");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Align();
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(SpriteRenderer)

Sprite* SpriteRenderer::ResolveSprite() const
{
    // A reference that is not null can still resolve to no object, so callers test the returned
    // pointer as well.
    return m_Sprite.IsNull() ? nullptr : static_cast<Sprite*>(m_Sprite);
}

void SpriteRenderer::RefreshPropertyBlock(const Sprite& sprite)
{
    MaterialPropertyBlock& block = GetPropertyBlockRememberToUpdateHash();
    SetupSpritePropertyBlock(block, sprite.GetRenderData());
    // Comes after the last replacement so that the hash covers the new contents.
    block.ComputeHash();
}

void SpriteRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Renderer::AwakeFromLoad(mode);
    // Loading writes m_Sprite directly, past SetSprite, so the bounds and the property block are
    // brought up to date here.
    BoundsChanged();
    if (Sprite* sprite = ResolveSprite())
        RefreshPropertyBlock(*sprite);
}

void SpriteRenderer::SmartReset()
{
    // One slot only, since Render refuses every subset above 0. The material reference is rebuilt
    // from the instance ID, which does not need the material to be loaded.
    SetMaterialCount(1);
    SetMaterial(PPtr<Material>::FromInstanceID(g_DefaultSpriteMaterial.GetInstanceID()), 0);
}

void SpriteRenderer::SetSprite(PPtr<Sprite> sprite)
{
    // Compares references, not objects, so neither sprite has to be loaded. Setting the same
    // sprite again leaves bounds and block as they are.
    if (sprite.GetInstanceID() == m_Sprite.GetInstanceID())
        return;
    m_Sprite = sprite;
    // Needed for a null sprite too, whose bounds shrink to a point. The block then keeps its old
    // textures, which go unused because nothing is drawn without a sprite.
    BoundsChanged();
    if (Sprite* resolved = ResolveSprite())
        RefreshPropertyBlock(*resolved);
}

void SpriteRenderer::UpdateLocalAABB()
{
    const Sprite* sprite = ResolveSprite();
    // Without a sprite the box has no size, so the world box collapses to the renderer's position.
    m_TransformInfo.localAABB = sprite != nullptr
                                    ? sprite->GetBounds()
                                    : AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
}

void SpriteRenderer::UpdateTransformInfo()
{
    if (m_TransformDirty)
    {
        if (const Transform* transform = GetTransformPtr())
            transform->CalculateTransformMatrix(m_TransformInfo.worldMatrix);
        else
            m_TransformInfo.worldMatrix.SetIdentity();
        // Sprites are drawn as if non-uniformly scaled: their normals are never rescaled and
        // mirrored sprites keep their winding.
        m_TransformInfo.transformType = kNonUniformScaleType;
    }
    if (m_BoundsDirty)
        UpdateLocalAABB();
    // Runs on every call, since a new matrix or new local bounds alone changes the result; both
    // must be current by now.
    TransformAABB(m_TransformInfo.localAABB, m_TransformInfo.worldMatrix, m_TransformInfo.worldAABB);
}

bool SpriteRenderer::GetGeometrySize(int& indexCount, int& vertexCount) const
{
    const Sprite* sprite = ResolveSprite();
    // The counts are written only on success, so callers must not read them after false. Vertices
    // without indices, or the reverse, count as nothing to draw.
    if (sprite == nullptr || sprite->GetRenderData().vertices.empty() ||
        sprite->GetRenderData().indices.empty())
        return false;
    indexCount = int(sprite->GetRenderData().indices.size());
    vertexCount = int(sprite->GetRenderData().vertices.size());
    return true;
}

void SpriteRenderer::GetGeometry(const SpriteVertex*& vertices, const uint16_t*& indices) const
{
    int indexCount, vertexCount;
    // Cleared first so that the early return leaves defined values. On success the pointers lead
    // into the sprite's own vectors and are not the caller's to free.
    vertices = nullptr;
    indices = nullptr;
    if (!GetGeometrySize(indexCount, vertexCount))
        return;
    const SpriteRenderData& rd = ResolveSprite()->GetRenderData();
    vertices = rd.vertices.data();
    indices = rd.indices.data();
}

void SpriteRenderer::Render(int subsetIndex, const ChannelAssigns& channels)
{
    const Sprite* sprite = ResolveSprite();
    if (sprite == nullptr)
        return;
    // A sprite has a single subset. With two materials, subset 0 draws normally and subset 1 ends
    // here with the warning instead of drawing the sprite twice.
    if (subsetIndex >= 1)
    {
        const Zelva::GameObject* owner = GetGameObjectPtr();
        WarningStringObject(
            Format("%s has more than 1 material attached to its SpriteRenderer. Use Debug Inspector "
                   "to reset the SpriteRenderer's material list.",
                   owner != nullptr ? owner->GetName() : "")
                .c_str(),
            GetInstanceID());
        return;
    }
    if (const MaterialPropertyBlock* block = GetCustomProperties())
        GetGfxDevice().SetMaterialProperties(*block);
    DrawUtil::DrawSpriteRaw(channels, *sprite, m_Color);
}

void DrawUtil::DrawSpriteRaw(const ChannelAssigns& channels, const Sprite& sprite, const ColorRGBAf& color)
{
    const SpriteRenderData& rd = sprite.GetRenderData();
    if (rd.vertices.empty() || rd.indices.empty())
        return;
    const int indexCount = int(rd.indices.size());
    const int vertexCount = int(rd.vertices.size());
    const uint32_t mask = CalculateSpriteChannelMask(channels);
    // Chunk stride, written vertices and vertex declaration all come from this one mask; if they
    // differed, the device would read attributes at the wrong offsets.
    const BatchVertexLayout layout = BuildBatchVertexLayout(mask);
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    if (!vbo.GetChunk(layout.stride, uint32_t(vertexCount), uint32_t(indexCount), kPrimitiveTriangles,
                      chunk) ||
        chunk.vbPtr == nullptr || chunk.ibPtr == nullptr)
    {
        // Reached when the request fails or yields null pointers; the handle is given back in both
        // cases.
        vbo.FreeChunk(chunk);
        return;
    }
    // The renderer's world matrix is not applied to these vertices, unlike in RenderBatch, which
    // passes one matrix per sprite.
    WriteSpriteVerticesIntoBatch(static_cast<uint8_t*>(chunk.vbPtr), layout, Matrix4x4f(),
                                 reinterpret_cast<const float*>(rd.vertices.data()), vertexCount,
                                 ConvertSpriteColor(color));
    std::memcpy(chunk.ibPtr, rd.indices.data(), size_t(indexCount) * sizeof(uint16_t));
    // Writing has to end before the draw, and the chunk is freed only after the draw has used it.
    vbo.ReleaseChunk(chunk, uint32_t(vertexCount), uint32_t(indexCount));
    vbo.DrawChunk(chunk, channels, SpriteVertexDeclaration(mask));
    vbo.FreeChunk(chunk);
}

void SpriteRenderer::RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels)
{
    if (data.instances == nullptr)
        return;
    // Greedy split: begin marks the first instance not yet drawn, and the totals cover begin up to
    // i. With 900, 900 and 600 indices the first two add up to 1800; the third would make 2400,
    // over 2048, so the two are drawn and the third starts a new run.
    const size_t n = data.count;
    size_t begin = 0;
    int indices = 0, vertices = 0;
    size_t i = 0;
    while (i < n)
    {
        const SpriteRenderer* renderer = static_cast<const SpriteRenderer*>(data.instances[i].renderer);
        // The instance stays inside the current run but adds nothing to the totals; RenderBatch
        // passes over it again.
        if (renderer == nullptr || renderer->ResolveSprite() == nullptr)
        {
            ++i;
            continue;
        }
        int k = 0, v = 0;
        if (!renderer->GetGeometrySize(k, v))
            k = v = 0;
        if (indices + k <= kMaxBatchIndices)
        {
            indices += k;
            vertices += v;
            ++i;
        }
        else if (indices > 0)
        {
            // i is not advanced: the same instance is tried again with empty totals.
            RenderBatch(data.instances + begin, i - begin, indices, vertices, channels);
            indices = vertices = 0;
            begin = i;
        }
        else
        {
            // A sprite over the limit by itself, say 3000 indices, gets a batch of its own.
            // Instances between begin and i can be dropped because zero indices so far means they
            // had no geometry.
            RenderBatch(data.instances + i, 1, k, v, channels);
            begin = i + 1;
            ++i;
        }
    }
    if (begin < n && indices > 0)
        RenderBatch(data.instances + begin, n - begin, indices, vertices, channels);
}

void SpriteRenderer::RenderBatch(const BatchInstance* instances, size_t count, int indexTotal,
                                 int vertexTotal, const ChannelAssigns& channels)
{
    if (indexTotal == 0 || vertexTotal == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    // The first instance's properties serve the whole batch, so a run must share its textures.
    if (count > 0 && instances[0].renderer != nullptr)
        if (const MaterialPropertyBlock* block = instances[0].renderer->GetCustomProperties())
            device.SetMaterialProperties(*block);
    const uint32_t mask = CalculateSpriteChannelMask(channels);
    // Read before the batch so that each sprite can be tagged with the fence inserted after the
    // draws.
    const uint32_t fence = device.GetNextCPUFence();
    device.BeginDynamicBatching(channels, mask, size_t(vertexTotal), size_t(indexTotal), kPrimitiveTriangles,
                                SpriteVertexDeclaration(mask));
    for (size_t i = 0; i < count; ++i)
    {
        const SpriteRenderer* renderer = static_cast<const SpriteRenderer*>(instances[i].renderer);
        int k, v;
        // The same test as in RenderMultiple, which keeps the geometry sent equal to the totals
        // reserved above. It also guarantees that the sprite below resolves.
        if (renderer == nullptr || !renderer->GetGeometrySize(k, v))
            continue;
        Sprite* sprite = renderer->ResolveSprite();
        sprite->SetPendingFence(fence);
        device.DynamicBatchSprite(
            &instances[i].worldMatrix,
            SpriteBatchData(sprite->GetRenderData(), ConvertSpriteColor(renderer->m_Color)));
    }
    device.EndDynamicBatching(TransformType(0));
    device.InsertCPUFence();
}
