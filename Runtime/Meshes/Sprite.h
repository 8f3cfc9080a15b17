#pragma once
// Sprite: a rectangle of a 2D texture made drawable. It keeps where the rectangle lies, its
// pivot, the pixels per world unit, a nine-slice border and a small mesh that covers the
// whole rectangle or only its opaque outline (SpriteOutline.h).

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Meshes/SpriteVertex.h"
#include "Runtime/Objects/BaseClasses/BehaviourManager.h"
#include "Runtime/Objects/BaseClasses/NamedObject.h"
#include "Runtime/Serialization/PPtr.h"

#include <cstdint>
#include <vector>

class Texture2D;
class IntermediateRenderer;
class Sprite;

enum SpriteSettingsBits : uint32_t
{
    kSpritePackedBit = 1u << 0,
    kSpritePackingModeBit = 1u << 1,
    kSpritePackingRotationShift = 2,
    kSpritePackingRotationMask = 0xFu << 2,
    kSpriteMeshTypeBit = 1u << 6
};

enum SpritePackingRotation
{
    kSpriteRotationNone = 0,
    kSpriteRotationFlipHorizontal = 1,
    kSpriteRotationFlipVertical = 2,
    kSpriteRotation180 = 3,
    kSpriteRotation90 = 4
};

struct SpriteRenderData
{
    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    std::vector<SpriteVertex> vertices;
    std::vector<uint16_t> indices;
    Rectf textureRect;
    Vector2f textureRectOffset;
    uint32_t settingsRaw = 0;
    Vector4f uvTransform{1.0f, 0.0f, 1.0f, 0.0f};
    bool uvDirty = true;

    static const char* GetTypeString() { return "SpriteRenderData"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    int GetPackingRotation() const
    {
        return int((settingsRaw & kSpritePackingRotationMask) >> kSpritePackingRotationShift);
    }
    // Recomputes the texture coordinates when dirty or forced and the texture resolves.
    void UpdateUVs(bool force, const Vector2f& normalizedPivot, const Rectf& rect);
    void GenerateFullRectMesh(const Rectf& rect, const Vector2f& offset, float pixelsToUnits);
    // Points in pixels from the bottom-left corner of the sprite's rectangle.
    void SetVertices(const Vector2f* points, int count, const Sprite& sprite);
    void SetIndices(const uint16_t* indices, int count);
    // Whether every index names a vertex and the indices make whole triangles.
    bool IsMeshValid() const;
};

class Sprite : public NamedObject
{
    ZELVA_DECLARE_OBJECT_CLASS(Sprite, "Sprite", NamedObject, 213, false, false)
public:
    enum
    {
        kMaxVertices = 65535
    };

    Sprite(MemLabelId label, ObjectCreationMode mode);
    ~Sprite() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    void Initialize(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float pixelsToUnits,
                    unsigned extrude, int meshType, const Vector4f& border);
    // Negative extrude: the sprite's own.
    void GenerateOutline(float detail, uint8_t alphaTolerance, bool holeDetection,
                         std::vector<dynamic_array<Vector2f>>& paths, int extrude) const;
    // Vertices in pixels from the bottom-left corner of the rectangle.
    bool OverrideGeometry(const Vector2f* vertices, int vertexCount, const uint16_t* indices, int indexCount);

    SpriteRenderData& GetRenderData() { return m_RD; }
    const SpriteRenderData& GetRenderData() const { return m_RD; }
    AABB GetBounds() const;
    bool HasTightMesh() const { return (m_RD.settingsRaw & kSpriteMeshTypeBit) != 0; }
    Vector2f GetPivotInPixels() const;
    Vector2f GetPivotNormalized() const;
    Vector4f GetOuterUVs() const;
    Vector4f GetInnerUVs() const;
    Vector4f GetPadding() const;
    Vector2f GetMinSize() const { return Vector2f(m_Border.x + m_Border.z, m_Border.y + m_Border.w); }

    const Rectf& GetRect() const { return m_Rect; }
    const Vector2f& GetOffset() const { return m_Offset; }
    const Vector4f& GetBorder() const { return m_Border; }
    float GetPixelsToUnits() const { return m_PixelsToUnits; }
    unsigned GetExtrude() const { return m_Extrude; }

    // The batched draw records the fence after which the render thread is done with the arrays.
    void SetPendingFence(uint32_t fence)
    {
        m_Fence = fence;
        m_FencePending = true;
    }
    bool IsFencePending() const { return m_FencePending; }

    void AddIntermediateUser(ListNode<IntermediateRenderer>& node) { m_Users.push_back(node); }
    List<IntermediateRenderer>& GetIntermediateUserList() { return m_Users; }

private:
    Rectf m_Rect;
    Vector2f m_Offset;
    Vector4f m_Border;
    SpriteRenderData m_RD;
    float m_PixelsToUnits = 100.0f;
    uint32_t m_Extrude = 0;
    uint32_t m_Fence = 0;
    bool m_FencePending = false;
    List<IntermediateRenderer> m_Users;
};

// Sets the texture coordinates of every loaded sprite dirty (the textures' mip limit changed).
void MarkAllSpritesUVDirty();
// The class with the object system.
void RegisterSpriteClass();
