/*
 * Returns a mesh for a string and its layout settings, building one when no stored entry has the
 * same key. A look-up first normalises the font size and alignment, then hashes the key and
 * compares the entries in that hash slot; on a miss it fills a new entry and has TextMeshGenerator
 * lay it out. The entry list owns the objects while the index holds plain pointers to them, so an
 * entry must leave the index before it is destroyed. Look-ups stamp the current frame, and
 * ReleaseUnusedTextMeshes judges age by that stamp. Cursor queries use the rectangle and positions
 * that the last build stored.
 */
#include "Runtime/Text/TextMeshCache.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/BaseClasses/GameObjectUtility.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>

namespace
{
// The entries in the order they were made, and an index of them by the hash of their key less
// the anchor and alignment (a look-up for any anchor takes the first of its text in that
// order). Each slot of the index lists its entries in the order they were made.
struct TextMeshCache
{
    std::vector<std::unique_ptr<CachedTextMesh>> entries;
    std::unordered_map<size_t, std::vector<CachedTextMesh*>> index;
};

// Null until Cache() first runs and again after clean-up. FlushTextMeshCache and
// GetTextMeshCacheSize test for null so that they do not create it.
TextMeshCache* gTextMeshCache = nullptr;
uint64_t gKeyComparisons = 0;

TextMeshCache& Cache()
{
    if (gTextMeshCache == nullptr)
        gTextMeshCache = new TextMeshCache();
    return *gTextMeshCache;
}

// Mixing depends on the order of the calls, so every hash of a key must feed its fields in the
// same sequence.
void HashInto(size_t& seed, size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

// Floats that compare equal hash the same (0 and -0).
size_t FloatBits(float v)
{
    if (v == 0.0f)
        return 0;
    uint32_t bits = 0;
    // Copying the bytes reads the float's bit pattern without breaking the aliasing rules.
    std::memcpy(&bits, &v, sizeof(bits));
    return bits;
}

// A field compared in GetCachedTextMesh may be left out here, as anchor and alignment are, but a
// field hashed here must also be part of the comparison.
size_t KeyHash(std::u16string_view text, int32_t fontID, float width, float tabSize, float lineSpacing,
               bool richText, bool pixelCorrect, ColorRGBA32 color, float sizeScale, int fontSize,
               int fontStyle)
{
    size_t seed = std::hash<std::u16string_view>()(text);
    HashInto(seed, static_cast<size_t>(static_cast<uint32_t>(fontID)));
    HashInto(seed, FloatBits(width));
    HashInto(seed, FloatBits(tabSize));
    HashInto(seed, FloatBits(lineSpacing));
    HashInto(seed, FloatBits(sizeScale));
    HashInto(seed, static_cast<size_t>(static_cast<uint32_t>(fontSize)));
    HashInto(seed, static_cast<size_t>(static_cast<uint32_t>(fontStyle)));
    // Both flags share one value: rich text alone gives 1, pixel correct alone 2, both 3.
    HashInto(seed, (richText ? 1u : 0u) | (pixelCorrect ? 2u : 0u));
    HashInto(seed, (size_t(color.r) << 24) | (size_t(color.g) << 16) | (size_t(color.b) << 8) | color.a);
    return seed;
}

// Recomputes the hash from the stored fields, so changing a key field of an entry that is already
// indexed would send RemoveFromIndex to the wrong slot.
size_t KeyHash(const CachedTextMesh& entry)
{
    return KeyHash(entry.m_Text, entry.m_Font.GetInstanceID(), entry.m_Width, entry.m_TabSize,
                   entry.m_LineSpacing, entry.m_RichText, entry.m_PixelCorrect, entry.m_Color,
                   entry.m_SizeScale, entry.m_FontSize, entry.m_FontStyle);
}

// Reads the entry's fields to find its slot, so the entry must still be alive. An entry that is
// not indexed is ignored.
void RemoveFromIndex(TextMeshCache& cache, CachedTextMesh* entry)
{
    const auto slot = cache.index.find(KeyHash(*entry));
    if (slot == cache.index.end())
        return;
    std::vector<CachedTextMesh*>& list = slot->second;
    // std::remove keeps the order of the others, which the first-made rule for kTextAnchorAny
    // relies on.
    list.erase(std::remove(list.begin(), list.end(), entry), list.end());
    // Dropping empty slots keeps the index from growing with every text ever shown.
    if (list.empty())
        cache.index.erase(slot);
}

void InitializeTextMeshCacheCallback(void*)
{
    InitializeTextMeshCache();
}

void CleanupTextMeshCacheCallback(void*)
{
    CleanupTextMeshCache();
}

// The cache's list lives between the run-time's initialisation and its clean-up.
struct TextMeshCacheHooks
{
    TextMeshCacheHooks()
    {
        StartupCallbackRegistry::Register(&InitializeTextMeshCacheCallback, &CleanupTextMeshCacheCallback, 0);
    }
} s_TextMeshCacheHooks;

// Halves round up: 2.5 becomes 3 and -2.5 becomes -2.
float Round(float v, bool pixelCorrect)
{
    return pixelCorrect ? std::floor(v + 0.5f) : v;
}
} // namespace

// The entry owns its mesh, so a mesh pointer obtained from GetMesh must not be kept longer than
// the entry.
CachedTextMesh::~CachedTextMesh()
{
    if (Mesh* mesh = GetMesh())
        Object::DestroySingleObject(mesh);
}

Mesh* CachedTextMesh::GetMesh() const
{
    return m_MeshID != 0 ? dynamic_zelva_object_cast<Mesh>(Object::IDToPointer(m_MeshID)) : nullptr;
}

// Reads the key fields, so they must be set first. Without a font it returns early and leaves the
// mesh, rectangle and cursor positions as they were.
void CachedTextMesh::Build()
{
    Font* font = m_Font;
    if (font == nullptr)
        return;
    // Four vertices per character, plus four for the closing newline that Generate handles after
    // the text. "abc" needs 16, from which Prepare works out room for 3 characters.
    std::vector<UIVertex> vertices(4 * m_Text.size() + 4);
    TextMeshGeneratorSettings settings;
    settings.text = m_Text;
    settings.font = font;
    settings.color = m_Color;
    settings.fontSize = m_FontSize;
    settings.scale = 1.0f;
    // The unlimited height means text is never cut for lack of vertical room; the width alone
    // decides where lines wrap, and 0 or less turns wrapping off.
    settings.extents = Vector2f(m_Width, FLT_MAX);
    settings.richText = m_RichText;
    settings.fontStyle = m_FontStyle;
    settings.lineSpacing = m_LineSpacing;
    settings.alignment = m_Alignment;
    // Whole tab sizes only: 4.7 lays out as 4, although the key keeps 4.7.
    settings.tabSize = static_cast<float>(static_cast<int>(m_TabSize));
    settings.pixelCorrect = m_PixelCorrect;
    settings.sizeScale = m_SizeScale;
    settings.convertColors = true;
    settings.generateOutOfBounds = false;
    // The generator writes straight into this vector, so it must not be resized before the copy
    // loop below has read it.
    settings.vertices = vertices.data();
    settings.vertexCapacity = static_cast<int>(vertices.size());
    TextMeshGenerator generator;
    generator.Setup(settings);
    generator.Prepare();
    generator.Generate();
    m_TextRect = generator.GetTextRect();

    // Fill the mesh.
    Mesh* mesh = GetMesh();
    // A rebuild reuses the existing mesh, which keeps its instance ID unchanged.
    if (mesh != nullptr)
        mesh->Clear(true);
    else
    {
        mesh = static_cast<Mesh*>(
            Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        if (mesh == nullptr)
            return;
        SmartResetObject(*mesh);
        mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        mesh->SetHideFlags(61);
        m_MeshID = mesh->GetInstanceID();
    }
    // Uses the same device flag that makes VertexColor swap red and blue, so the mesh's setting
    // agrees with the colours copied in below.
    mesh->SetVertexColorsSwizzled(Mesh::GetDeviceVertexSupport().swizzleColors);
    const int count = generator.GetVertexCount();
    mesh->ResizeVertices(static_cast<uint32_t>(count), (1u << kShaderChannelVertex) |
                                                           (1u << kShaderChannelColor) |
                                                           (1u << kShaderChannelTexCoord0));
    // The iterators are taken after the resize because they must point into the resized channels.
    StrideIterator<Vector3f> position = mesh->GetVertexBegin();
    StrideIterator<ColorRGBA32> color = mesh->GetColorBegin();
    StrideIterator<Vector2f> uv = mesh->GetUvBegin(0);
    for (int i = 0; i < count; ++i, ++position, ++color, ++uv)
    {
        *position = vertices[i].position;
        *color = vertices[i].color;
        *uv = vertices[i].uv0;
    }
    mesh->SetSubMeshCount(static_cast<size_t>(generator.GetSubMeshCount()), false);
    for (int material = 0; material < generator.GetSubMeshCount(); ++material)
    {
        const std::vector<uint16_t>& indices = generator.GetIndices(material);
        // The bounds are not recalculated from the vertices, since they are set from the text
        // rectangle below.
        if (!indices.empty())
            mesh->SetIndicesComplex(indices.data(), indices.size(), static_cast<size_t>(material),
                                    kPrimitiveTriangles,
                                    Mesh::kIndices16Bit | Mesh::kIndicesDontRecalculateBounds);
    }
    const Rectf& r = m_TextRect;
    // Centre and half size: a rectangle at x -50, y 0, 100 wide and 20 high gives centre (0, 10)
    // and half size (50, 10).
    mesh->SetLocalAABB(AABB(Vector3f(r.x + r.width / 2, r.y + r.height / 2, 0.0f),
                            Vector3f(r.width / 2, r.height / 2, 0.0f)));
    mesh->SetChannelsDirty(
        (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0), true);
    m_CursorPositions = generator.GetCursorPositions();
}

// Anchors form a 3 by 3 grid: anchor % 3 picks left, middle or right and anchor / 3 picks top,
// middle or bottom. Only y subtracts the text's size, because aligned text already extends to the
// proper side of x 0.
Vector2f CachedTextMesh::GetTextOffset(const Rectf& rect) const
{
    const float rx = rect.x, ry = rect.y, rw = rect.width, rh = rect.height;
    const float th = m_TextRect.height;
    float x = 0.0f, y = 0.0f;
    switch (m_Anchor)
    {
    case 0:
        x = rx;
        y = ry;
        break;
    case 1:
        x = rx + rw / 2;
        y = ry;
        break;
    case 2:
        x = rx + rw;
        y = ry;
        break;
    case 3:
        x = rx;
        y = (ry + rh + ry - th) / 2;
        break;
    case 4:
        x = rx + rw / 2;
        // With a rectangle at y 10, 100 high, and text 20 high this gives 50, so the text spans 50
        // to 70 around the centre at 60.
        y = (ry + rh + ry - th) / 2;
        break;
    case 5:
        x = rx + rw;
        y = (ry + rh + ry - th) / 2;
        break;
    case 6:
        x = rx;
        y = ry + rh - th;
        break;
    case 7:
        x = (rx + rw + rx) / 2;
        y = ry + rh - th;
        break;
    case 8:
        x = rx + rw;
        y = ry + rh - th;
        break;
    default:
        break;
    }
    return Vector2f(Round(x, m_PixelCorrect), Round(y, m_PixelCorrect));
}

Vector2f CachedTextMesh::GetCursorPosition(const Rectf& rect, int index) const
{
    if (m_CursorPositions.empty())
        return GetTextOffset(rect);
    index = std::clamp(index, 0, static_cast<int>(m_Text.size()));
    // Mirrors the cut in Prepare: index 16383 would need 65536 vertices, so it falls back to the
    // last allowed position.
    if (4 * static_cast<int64_t>(index) + 4 > 65535)
        index = kTextMaxCharacters;
    index = std::min(index, static_cast<int>(m_CursorPositions.size()) - 1);
    const Vector2f offset = GetTextOffset(rect);
    return Vector2f(offset.x + m_CursorPositions[index].x, offset.y + m_CursorPositions[index].y);
}

// Binary search over the cursor positions, which run line by line and left to right within a line.
// The result is the position whose half-way points to its neighbours enclose the point.
int CachedTextMesh::GetCursorIndexAtPosition(const Rectf& rect, const Vector2f& point) const
{
    const Vector2f offset = GetTextOffset(rect);
    const Vector2f p(point.x - offset.x, point.y - offset.y);
    const Font* font = m_Font;
    float lineHeight = 0.0f;
    if (font != nullptr)
    {
        if (m_FontSize != 0 && font->m_FontSize != 0)
            lineHeight =
                font->m_LineSpacing * std::min(m_FontSize, static_cast<int>(kFontMaxSize)) / font->m_FontSize;
        else
            lineHeight = font->m_LineSpacing;
    }
    lineHeight = Round(lineHeight, m_PixelCorrect);
    const int n = static_cast<int>(m_CursorPositions.size());
    int low = 0, high = n - 1;
    while (low <= high)
    {
        const int m = (low + high) / 2;
        const Vector2f& c = m_CursorPositions[m];
        if (p.y - lineHeight >= c.y)
        {
            low = m + 1;
            continue;
        }
        if (p.y < c.y)
        {
            high = m - 1;
            continue;
        }
        const int rightIndex = std::min(m + 1, n - 1);
        const int leftIndex = std::max(m - 1, 0);
        const Vector2f& right = m_CursorPositions[rightIndex];
        const Vector2f& left = m_CursorPositions[leftIndex];
        // A neighbour on another line is replaced by a far-away x, so a point beyond a line's end
        // stays with that line. With c.x 10 and the right neighbour at 20, the search moves right
        // once p.x passes 15.
        const float rightX = right.y == c.y ? right.x : 10000.0f;
        const float leftX = left.y == c.y ? left.x : -10000.0f;
        if (p.x > (c.x + rightX) * 0.5f)
            low = m + 1;
        else if (p.x < (c.x + leftX) * 0.5f)
            high = m - 1;
        else
            return m;
    }
    // Reached when no position encloses the point. Above the first line, or with no positions,
    // high is -1 and the result is 0; below the last line it is the last index.
    return high < 0 ? 0 : high;
}

// The cache keeps ownership; the returned pointer is valid until the entry is released or flushed.
// Null comes back only when there is no built-in font to fall back on.
CachedTextMesh* GetCachedTextMesh(std::u16string_view text, Font* font, int anchor, int alignment,
                                  float width, float tabSize, float lineSpacing, bool richText,
                                  bool pixelCorrect, ColorRGBA32 color, float sizeScale, int fontSize,
                                  int fontStyle)
{
    if (font == nullptr)
        font = GetBuiltinFont();
    if (font == nullptr)
        return nullptr;
    bool warn = false;
    // Normalising before hashing lets requests that would look the same share an entry, such as
    // two sizes above kFontMaxSize.
    if (font->IsDynamic())
        fontSize = std::min(fontSize, static_cast<int>(kFontMaxSize));
    else if (fontSize != 0 || fontStyle != 0)
    {
        warn = true;
        fontSize = 0;
        fontStyle = 0;
    }
    // Anchor 5 gives alignment 2. With kTextAnchorAny the value stays as passed, and AlignLine
    // treats anything but 1 and 2 as left.
    if (alignment == kTextAlignmentFromAnchor && anchor >= 0 && anchor <= 8)
        alignment = anchor % 3;

    const int frame = GetTextFrameCount();
    const int32_t fontID = font->GetInstanceID();
    TextMeshCache& cache = Cache();
    const size_t hash = KeyHash(text, fontID, width, tabSize, lineSpacing, richText, pixelCorrect, color,
                                sizeScale, fontSize, fontStyle);
    const auto slot = cache.index.find(hash);
    if (slot != cache.index.end())
    {
        for (CachedTextMesh* entry : slot->second)
        {
            ++gKeyComparisons;
            // Different keys can share a hash, so every field is compared before a hit counts.
            if (entry->m_Font.GetInstanceID() == fontID && entry->m_Width == width &&
                entry->m_TabSize == tabSize && entry->m_LineSpacing == lineSpacing && entry->m_Text == text &&
                entry->m_FontSize == fontSize && entry->m_SizeScale == sizeScale &&
                entry->m_FontStyle == fontStyle && entry->m_RichText == richText &&
                entry->m_PixelCorrect == pixelCorrect && entry->m_Color == color &&
                (anchor == kTextAnchorAny || (entry->m_Anchor == anchor && entry->m_Alignment == alignment)))
            {
                entry->SetLastUsedFrame(frame);
                return entry;
            }
        }
    }
    // Warning only after a miss keeps text that is drawn every frame from repeating it while its
    // entry lives.
    if (warn)
        WarningString("Font size and style overrides are only supported for dynamic fonts.");
    if (anchor == kTextAnchorAny)
        anchor = 0;
    std::unique_ptr<CachedTextMesh> entry(new CachedTextMesh());
    entry->m_Font = font;
    entry->m_Anchor = anchor;
    entry->m_Alignment = alignment;
    entry->m_PixelCorrect = pixelCorrect;
    entry->m_Width = width;
    entry->m_LineSpacing = lineSpacing;
    entry->m_TabSize = tabSize;
    entry->m_RichText = richText;
    entry->m_FontSize = fontSize;
    entry->m_SizeScale = sizeScale;
    entry->m_FontStyle = fontStyle;
    entry->m_Color = color;
    entry->m_Text = std::u16string(text);
    // Building comes before insertion: rasterising can rebuild a font texture, and a flush at that
    // point would destroy an entry already listed. The slot is also looked up afresh afterwards,
    // since a flush invalidates the earlier iterator.
    entry->Build();
    entry->SetLastUsedFrame(frame);
    CachedTextMesh* made = entry.get();
    cache.entries.push_back(std::move(entry));
    cache.index[hash].push_back(made);
    return made;
}

// An entry last used in frame 10 survives a call in frame 15 and goes in frame 16.
void ReleaseUnusedTextMeshes()
{
    TextMeshCache& cache = Cache();
    const int frame = GetTextFrameCount();
    // One pass that keeps the order of the entries left.
    const auto kept =
        std::stable_partition(cache.entries.begin(), cache.entries.end(),
                              [frame](const std::unique_ptr<CachedTextMesh>& entry)
                              { return frame - entry->GetLastUsedFrame() <= kTextMeshMaxUnusedFrames; });
    for (auto it = kept; it != cache.entries.end(); ++it)
        RemoveFromIndex(cache, it->get());
    // Erasing runs the destructors, which destroy the meshes.
    cache.entries.erase(kept, cache.entries.end());
}

// Empties the cache but keeps the object itself, so references to it held during a build stay
// valid.
void FlushTextMeshCache()
{
    if (gTextMeshCache != nullptr)
    {
        gTextMeshCache->index.clear();
        gTextMeshCache->entries.clear();
    }
}

size_t GetTextMeshCacheSize()
{
    return gTextMeshCache != nullptr ? gTextMeshCache->entries.size() : 0;
}

uint64_t GetTextMeshCacheKeyComparisons()
{
    return gKeyComparisons;
}

void InitializeTextMeshCache()
{
    Cache();
}

// Deleting the cache destroys its entries and their meshes. The pointer is reset so that a later
// Cache() call starts a new one.
void CleanupTextMeshCache()
{
    delete gTextMeshCache;
    gTextMeshCache = nullptr;
}
