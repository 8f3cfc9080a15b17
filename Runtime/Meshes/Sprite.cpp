/*
 * Builds, stores and checks a sprite's mesh and works out its texture coordinates, bounds, border
 * and padding. Positions are kept in units relative to the pivot, while rectangles, border and
 * offset are in pixels; uvTransform leads from a position back to texture pixels. Creating a
 * sprite only builds the geometry and marks the coordinates dirty, and a later update with a
 * texture present computes them. Custom geometry is checked completely before it replaces the old
 * mesh, and loaded geometry that fails its check is dropped.
 */
#include "Runtime/Meshes/Sprite.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SpriteOutline.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
void RegisterSpriteClassOnly()
{
    Sprite::RegisterClass();
}

// A tight mesh needs at least this many pixels in each direction.
const float kMinTightMeshSize = 32.0f;
} // namespace

void RegisterSpriteClass()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    // Set before the call, so the callback is registered once however often this function runs.
    // The guard has no lock.
    s_Registered = true;
    RegisterInitializeClassCallback(Sprite::GetClassIDStatic(), &RegisterSpriteClassOnly, nullptr, nullptr,
                                    nullptr);
}

// ---- SpriteRenderData

template <class TransferFunction> void SpriteRenderData::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the stored layout, for reading and writing alike. The indices
    // are 16 bits wide, so an odd number of them can leave the stream unaligned, which is why
    // Align follows them directly.
    transfer.Transfer(texture, "texture");
    transfer.Transfer(alphaTexture, "alphaTexture");
    transfer.Transfer(vertices, "vertices");
    transfer.Transfer(indices, "indices");
    transfer.Align();
    transfer.Transfer(textureRect, "textureRect");
    transfer.Transfer(textureRectOffset, "textureRectOffset");
    transfer.Transfer(settingsRaw, "settingsRaw");
    transfer.Transfer(uvTransform, "uvTransform");
}

// An empty mesh passes. Otherwise the indices must form whole triangles and each must lie below
// the vertex count: with 4 vertices, index 3 is accepted and 4 is not.
bool SpriteRenderData::IsMeshValid() const
{
    if (indices.size() % 3 != 0 || vertices.size() > size_t(Sprite::kMaxVertices))
        return false;
    for (uint16_t index : indices)
        if (index >= vertices.size())
            return false;
    return true;
}

// Maps each position to texture pixels through uvTransform and divides by the texture size, then
// applies the packing rotation. Does nothing when the coordinates are not dirty, unless forced.
void SpriteRenderData::UpdateUVs(bool force, const Vector2f& pivot, const Rectf& rect)
{
    if (!uvDirty && !force)
        return;
    Texture2D* tex = texture;
    // Without a texture there is no size to divide by. A dirty flag stays set, so a later call can
    // still do the work.
    if (tex == nullptr)
        return;
    const float W = float(tex->GetGLWidth()), H = float(tex->GetGLHeight());
    const float sx = uvTransform.x, ox = uvTransform.y, sy = uvTransform.z, oy = uvTransform.w;
    const int rot = GetPackingRotation();
    // Rotation values past the last handled one keep their stored coordinates and merely count as
    // up to date.
    if (rot > kSpriteRotation90)
    {
        uvDirty = false;
        return;
    }
    // The edges of the packed area in pixels, used for mirroring. A flip maps u to left plus right
    // minus u: with edges at 10 and 110, pixel 10 becomes 110 and pixel 30 becomes 90.
    const float right = ox - rect.width * pivot.x + textureRect.width;
    const float left = right - textureRect.width;
    const float top = oy - rect.height * pivot.y + textureRect.height;
    const float bottom = top - textureRect.height;
    for (SpriteVertex& v : vertices)
    {
        const float x = v.pos.x, y = v.pos.y;
        float u = (x * sx + ox) / W, t = (y * sy + oy) / H;
        switch (rot)
        {
        case kSpriteRotationFlipHorizontal:
            u = (right + left) / W - u;
            break;
        case kSpriteRotationFlipVertical:
            t = (top + bottom) / H - t;
            break;
        case kSpriteRotation180:
            u = (right + left) / W - u;
            t = (top + bottom) / H - t;
            break;
        case kSpriteRotation90:
            // A quarter turn swaps the axes, so y drives u and x drives t, each with the scale and
            // offset of the coordinate it produces.
            u = (y * sx + ox) / W;
            t = (x * sy + oy) / H;
            break;
        default:
            break;
        }
        v.uv = Vector2f(u, t);
    }
    uvDirty = false;
}

// Makes a quad over the whole rectangle with the pivot at the origin. For x 10, width 100, offset
// -50 and 100 pixels per unit, the corners lie at 0 and 1 and the transform's x offset is 10, so
// they map back to pixels 10 and 110.
void SpriteRenderData::GenerateFullRectMesh(const Rectf& rect, const Vector2f& offset, float ppu)
{
    const float hw = rect.width / 2.0f, hh = rect.height / 2.0f;
    uvTransform = Vector4f(ppu, rect.x + hw + offset.x, ppu, rect.y + hh + offset.y);
    vertices.resize(4);
    const float xs[2] = {(-hw - offset.x) / ppu, (hw - offset.x) / ppu};
    const float ys[2] = {(hh - offset.y) / ppu, (-hh - offset.y) / ppu};
    for (int i = 0; i < 4; ++i)
    {
        // Bit 0 of i picks left or right and bit 1 top or bottom, giving the order top left, top
        // right, bottom left, bottom right that the indices rely on.
        vertices[i].pos = Vector3f(xs[i & 1], ys[i >> 1], 0.0f);
        vertices[i].uv = Vector2f(0.0f, 0.0f);
    }
    indices = {0, 1, 2, 2, 1, 3};
}

// Takes points in pixels from the rectangle's lower corner. The count must not be negative;
// OverrideGeometry has checked that.
void SpriteRenderData::SetVertices(const Vector2f* points, int count, const Sprite& sprite)
{
    vertices.resize(size_t(count));
    const Vector2f pivot = sprite.GetPivotInPixels();
    const float ppu = sprite.GetPixelsToUnits();
    for (int i = 0; i < count; ++i)
    {
        vertices[i].pos = Vector3f((points[i].x - pivot.x) / ppu, (points[i].y - pivot.y) / ppu, 0.0f);
        vertices[i].uv = Vector2f(0.0f, 0.0f);
    }
    // Forced, because the coordinates were just zeroed and the dirty flag may not be set.
    UpdateUVs(true, sprite.GetPivotNormalized(), sprite.GetRect());
}

void SpriteRenderData::SetIndices(const uint16_t* source, int count)
{
    indices.assign(source, source + count);
}

// ---- Sprite

Sprite::Sprite(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}

Sprite::~Sprite() = default;

template <class TransferFunction> void Sprite::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Rect, "m_Rect");
    transfer.Transfer(m_Offset, "m_Offset");
    transfer.Transfer(m_Border, "m_Border");
    transfer.Transfer(m_PixelsToUnits, "m_PixelsToUnits");
    transfer.Transfer(m_Extrude, "m_Extrude");
    transfer.Transfer(m_RD, "m_RD");
    transfer.Align();
    // Checked only on reading. Both arrays are cleared together, since indices without their
    // vertices would be just as invalid.
    if (transfer.IsReading() && !m_RD.IsMeshValid())
    {
        // Stored data that would make the renderers read outside the vertex array.
        ErrorStringObject(
            Format("Sprite '%s' has an invalid mesh (%d vertices, %d indices); it is left without one.",
                   GetName(), int(m_RD.vertices.size()), int(m_RD.indices.size()))
                .c_str(),
            GetInstanceID());
        m_RD.vertices.clear();
        m_RD.indices.clear();
    }
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(Sprite)

void Sprite::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Not forced: loaded coordinates are kept unless they were marked dirty.
    m_RD.UpdateUVs(false, GetPivotNormalized(), m_Rect);
}

void Sprite::MainThreadCleanup()
{
    // Waits for work still pending on the sprite before its users are told that it is going away
    // and before the base class cleans up.
    if (m_FencePending)
    {
        GetGfxDevice().WaitOnCPUFence(m_Fence);
        m_FencePending = false;
    }
    Mesh::NotifyIntermediateUserList(m_Users, Mesh::kIntermediateUserAssetDeleted);
    m_Users.Clear();
    Super::MainThreadCleanup();
}

void Sprite::Initialize(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float pixelsToUnits,
                        unsigned extrude, int meshType, const Vector4f& border)
{
    m_Rect = rect;
    // The offset runs from the rectangle's centre to the pivot, in pixels: a pivot of 0.25 on a
    // width of 100 gives -25. The rectangle's position cancels out.
    m_Offset.x = (rect.x + pivot.x * rect.width) - (rect.x + rect.width / 2.0f);
    m_Offset.y = (rect.y + pivot.y * rect.height) - (rect.y + rect.height / 2.0f);
    m_Extrude = extrude;
    m_PixelsToUnits = pixelsToUnits;
    m_Border = border;
    m_RD.texture = PPtr<Texture2D>(texture);

    const bool readable =
        texture != nullptr && texture->GetIsReadable() && texture->GetTextureData() != nullptr;
    // A tight outline needs pixel data that can be read. A small rectangle or an unreadable
    // texture falls back to the full quad, though the type bit still records the requested type.
    if (meshType == 1 && rect.width >= kMinTightMeshSize && rect.height >= kMinTightMeshSize && readable)
    {
        SpriteOutlineSettings settings;
        settings.pixelsToUnits = pixelsToUnits;
        settings.rect = m_Rect;
        settings.offset = m_Offset;
        settings.detail = -1.0f;
        settings.alphaTolerance = 0;
        settings.holeDetection = true;
        settings.extrude = extrude;
        Rectf covered(0.0f, 0.0f, 0.0f, 0.0f);
        SpriteOutlineOutputs outputs;
        outputs.vertices = &m_RD.vertices;
        outputs.indices = &m_RD.indices;
        outputs.outRect = &covered;
        outputs.uvTransform = &m_RD.uvTransform;
        GenerateSpriteOutline(m_RD.texture, settings, outputs);
        // The outline reports its area relative to the sprite's rectangle; adding the origin turns
        // it into texture pixels.
        m_RD.textureRect = Rectf(covered.x + rect.x, covered.y + rect.y, covered.width, covered.height);
        m_RD.settingsRaw |= kSpriteMeshTypeBit;
    }
    else
    {
        m_RD.GenerateFullRectMesh(m_Rect, m_Offset, pixelsToUnits);
        m_RD.textureRect = m_Rect;
        m_RD.settingsRaw =
            (m_RD.settingsRaw & ~kSpriteMeshTypeBit) | ((meshType & 1) ? kSpriteMeshTypeBit : 0u);
    }
    m_RD.uvDirty = true;
    m_RD.textureRectOffset = Vector2f(m_RD.textureRect.x - rect.x, m_RD.textureRect.y - rect.y);
}

// Only the paths output is set, so the sprite's own mesh stays as it is. A negative extrude
// selects the sprite's stored value.
void Sprite::GenerateOutline(float detail, uint8_t alphaTolerance, bool holeDetection,
                             std::vector<dynamic_array<Vector2f>>& paths, int extrude) const
{
    SpriteOutlineSettings settings;
    settings.pixelsToUnits = m_PixelsToUnits;
    settings.rect = m_Rect;
    settings.offset = m_Offset;
    settings.detail = detail;
    settings.alphaTolerance = alphaTolerance;
    settings.holeDetection = holeDetection;
    settings.extrude = extrude < 0 ? m_Extrude : unsigned(extrude);
    SpriteOutlineOutputs outputs;
    outputs.paths = &paths;
    GenerateSpriteOutline(m_RD.texture, settings, outputs);
}

// Every check comes before the first write, so a false result leaves the old mesh untouched. Zero
// vertices with zero indices are accepted and empty the mesh.
bool Sprite::OverrideGeometry(const Vector2f* vertices, int vertexCount, const uint16_t* indices,
                              int indexCount)
{
    if (vertexCount > kMaxVertices)
    {
        ErrorStringObject(
            Format("Vertex array is too large. A sprite mesh may not have more than %d vertices.",
                   int(kMaxVertices))
                .c_str(),
            GetInstanceID());
        return false;
    }
    if (vertexCount < 0 || indexCount < 0 || indexCount % 3 != 0 ||
        (vertexCount > 0 && vertices == nullptr) || (indexCount > 0 && indices == nullptr))
    {
        ErrorStringObject(
            "Invalid triangle index count. The number of supplied triangle indices must be a multiple of 3.",
            GetInstanceID());
        return false;
    }
    for (int i = 0; i < indexCount; ++i)
        if (indices[i] >= vertexCount)
        {
            ErrorStringObject(
                Format("Invalid triangle index array. Some indices are referencing out of bounds "
                       "vertices. IndexCount: %d, VertexCount: %d.",
                       indexCount, vertexCount)
                    .c_str(),
                GetInstanceID());
            return false;
        }
    for (int i = 0; i < vertexCount; ++i)
    {
        const Vector2f& v = vertices[i];
        // Written as a negated range test so that NaN coordinates are refused too, since every
        // comparison with NaN is false.
        if (!(v.x >= 0.0f && v.y >= 0.0f && v.x <= m_Rect.width && v.y <= m_Rect.height))
        {
            ErrorStringObject(
                Format("Invalid vertex array. Some vertices are outside of the Sprite rectangle: (%f, %f).",
                       m_Rect.width, m_Rect.height)
                    .c_str(),
                GetInstanceID());
            return false;
        }
    }
    m_RD.SetVertices(vertices, vertexCount, *this);
    m_RD.SetIndices(indices, indexCount);
    return true;
}

// The box covers the full rectangle, not the tight mesh, and gets a small depth. With width 100,
// 100 pixels per unit and offset -50, x runs from 0 to 1.
AABB Sprite::GetBounds() const
{
    const float ppu = m_PixelsToUnits;
    const float hw = m_Rect.width / ppu * 0.5f, hh = m_Rect.height / ppu * 0.5f;
    const float ox = m_Offset.x / ppu, oy = m_Offset.y / ppu;
    const Vector3f minimum(-(ox + hw), -(oy + hh), -0.1f);
    const Vector3f maximum(hw - ox, hh - oy, 0.1f);
    return AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
}

Vector2f Sprite::GetPivotInPixels() const
{
    // Moves the origin from the centre to the lower corner: an offset of -25 on a width of 100
    // gives 25.
    return Vector2f(m_Offset.x + m_Rect.width / 2.0f, m_Offset.y + m_Rect.height / 2.0f);
}

Vector2f Sprite::GetPivotNormalized() const
{
    const Rectf& r = m_RD.textureRect;
    const float x = ((r.x + r.width / 2.0f + m_Offset.x) - r.x) / r.width;
    const float y = ((r.y + r.height / 2.0f + m_Offset.y) - r.y) / r.height;
    return Vector2f(x, y);
}

Vector4f Sprite::GetOuterUVs() const
{
    Texture2D* tex = m_RD.texture;
    if (tex == nullptr)
        return Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    const float iw = 1.0f / float(tex->GetGLWidth()), ih = 1.0f / float(tex->GetGLHeight());
    const Rectf& r = m_RD.textureRect;
    return Vector4f(r.x * iw, r.y * ih, (r.x + r.width) * iw, (r.y + r.height) * ih);
}

// The border is measured from the full rectangle, so padding that was trimmed away is taken off
// it. With rectangle x 10 and width 100, texture rectangle x 15 and width 80, offset 5 and borders
// of 20, the inner edges fall at pixels 30 and 90.
Vector4f Sprite::GetInnerUVs() const
{
    Texture2D* tex = m_RD.texture;
    if (tex == nullptr)
        return Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    const float W = float(tex->GetGLWidth()), H = float(tex->GetGLHeight());
    const Rectf& R = m_RD.textureRect;
    const Vector2f& O = m_RD.textureRectOffset;
    const Vector4f& B = m_Border;
    const Rectf& S = m_Rect;
    return Vector4f((B.x + R.x - O.x) / W, (B.y + R.y - O.y) / H,
                    (R.width + R.x - (B.z - (S.width - (R.width + O.x)))) / W,
                    (R.height + R.y - (B.w - (S.height - (R.height + O.y)))) / H);
}

Vector4f Sprite::GetPadding() const
{
    const Rectf& R = m_RD.textureRect;
    const Vector2f& O = m_RD.textureRectOffset;
    // Left, bottom, right, top in pixels: a width of 100 with a texture width of 80 at offset 5
    // leaves 5 on the left and 15 on the right.
    return Vector4f(O.x, O.y, m_Rect.width - (R.width + O.x), m_Rect.height - (R.height + O.y));
}

void MarkAllSpritesUVDirty()
{
    std::vector<Object*> sprites;
    Object::FindObjectsOfType(Sprite::GetClassIDStatic(), sprites);
    // Only sets the flag; each sprite's coordinates change at its next UpdateUVs call that finds a
    // texture.
    for (Object* object : sprites)
        static_cast<Sprite*>(object)->GetRenderData().uvDirty = true;
}
