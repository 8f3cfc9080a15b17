#pragma once
// One-frame renderers: a draw a script, the UI or a text component asks for without a scene
// component (a sub-mesh of a mesh, a UI canvas batch already in device buffers, a sprite with
// a tint). Each is initialised once with its matrix and bounds, queued on a camera or on the
// renderer scene's global list, culled and drawn like a scene renderer and destroyed when its
// list is cleared. Each kind comes from its own fixed-block pool (64 KB bubbles).

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/BaseRenderer.h"
#include "Runtime/Objects/BaseClasses/BehaviourManager.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

#include <cstddef>
#include <cstdint>

class Mesh;
class MemoryPool;
class Sprite;
class IndexBuffer;
class VertexBuffer;
class VertexDeclaration;

class IntermediateRenderer : public BaseRenderer
{
public:
    IntermediateRenderer();
    // Clears the visible flag and unlinks the renderer from its asset's user list.
    ~IntermediateRenderer() override;
    IntermediateRenderer(const IntermediateRenderer&) = delete;
    IntermediateRenderer& operator=(const IntermediateRenderer&) = delete;

    // A layer outside 0-31 becomes 0. The matrix and bounds are fixed for the renderer's life.
    void Initialize(const Matrix4x4f& matrix, const AABB& localBounds, PPtr<Material> material, int layer,
                    ShadowCastingMode castShadows, bool receiveShadows);
    // Copies the block (and recomputes its hash); the renderer's custom properties point at it.
    void SetPropertyBlock(const MaterialPropertyBlock& block);

    virtual Mesh* GetMesh() const { return nullptr; }
    // The asset this renderer draws was deleted.
    virtual void OnAssetDeleted() = 0;
    virtual void OnAssetBoundsChanged() {}
    virtual void UpdateAABB() {}

    void RenderMultiple(const RenderMultipleMeshData&, const ChannelAssigns&) override {}
    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Material> GetMaterial(int) const override { return m_Material; }
    void UpdateTransformInfo() override {}

    ListNode<IntermediateRenderer>& GetUserNode() { return m_Node; }
    const MaterialPropertyBlock& GetPropertyBlock() const { return m_Properties; }

    // Delivers an asset's event (0 deleted, 1 bounds changed) to a user; the meshes and
    // sprites call it through their notifier.
    static void NotifyAssetEvent(IntermediateRenderer& renderer, int event);

protected:
    // Applies the custom properties (when set) to the bound programs.
    void ApplyCustomProperties() const;

    ListNode<IntermediateRenderer> m_Node;
    PPtr<Material> m_Material;
    MaterialPropertyBlock m_Properties;
    int32_t m_Layer = 0;
};

class MeshIntermediateRenderer final : public IntermediateRenderer
{
public:
    MeshIntermediateRenderer() = default;
    ~MeshIntermediateRenderer() override = default;

    // A sub-mesh index outside the mesh becomes 0 (only when a mesh is given).
    void Initialize(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localBounds, PPtr<Material> material,
                    int layer, ShadowCastingMode castShadows, bool receiveShadows, int subMeshIndex);

    // Draws the renderer's own sub-mesh whatever the subset; nothing without a mesh.
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    void RenderSubMesh(int subMeshIndex, const ChannelAssigns& channels);
    bool AllowsBatching() const override { return m_Mesh != nullptr; }
    void RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels) override;
    int GetSubsetIndex(int) const override { return m_SubMeshIndex; }
    Mesh* GetMesh() const override { return m_Mesh; }
    void OnAssetDeleted() override { m_Mesh = nullptr; }
    uint32_t GetMeshIDSmall() const override;

    static void* operator new(std::size_t size);
    static void operator delete(void* block);
    static MemoryPool* s_PoolAllocator;
    static const std::size_t s_PoolSize = 65536;

private:
    Mesh* m_Mesh = nullptr;
    int32_t m_SubMeshIndex = 0;
};

class SpriteIntermediateRenderer final : public IntermediateRenderer
{
public:
    SpriteIntermediateRenderer() = default;
    ~SpriteIntermediateRenderer() override = default;

    // Never casts or receives shadows. A material that does not resolve is replaced by the
    // built-in sprite material.
    void Initialize(const Matrix4x4f& matrix, Sprite* sprite, const AABB& localBounds,
                    PPtr<Material> material, int layer, const ColorRGBA32& color);

    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    void OnAssetDeleted() override { m_Sprite = nullptr; }
    Sprite* GetSprite() const { return m_Sprite; }
    const ColorRGBAf& GetColor() const { return m_Color; }

    static void* operator new(std::size_t size);
    static void operator delete(void* block);
    static MemoryPool* s_PoolAllocator;
    static const std::size_t s_PoolSize = 65536;

private:
    Sprite* m_Sprite = nullptr;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
};

class CanvasBatchIntermediateRenderer final : public IntermediateRenderer
{
public:
    struct SubBatch
    {
        DrawBuffersRange range;
        const MaterialPropertyBlock* properties = nullptr;
    };

    CanvasBatchIntermediateRenderer() = default;
    ~CanvasBatchIntermediateRenderer() override = default;

    void Initialize(VertexBuffer* vertexBuffer, VertexDeclaration* declaration, uint32_t stride,
                    IndexBuffer* indexBuffer, const Matrix4x4f& matrix, uint16_t distanceSortPriority,
                    const AABB& localBounds, PPtr<Material> material, int layer,
                    ShadowCastingMode castShadows, bool receiveShadows);
    void AddSubBatch(const DrawBuffersRange& range, const MaterialPropertyBlock* properties);
    void SetDistanceSortPriority(uint16_t priority) { m_DistanceSortPriority = priority; }
    uint16_t GetDistanceSortPriority() const override { return m_DistanceSortPriority; }
    size_t GetSubBatchCount() const { return m_SubBatches.size(); }

    // One device draw per sub-batch, in order, each after its own property block.
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    void OnAssetDeleted() override;

    static void* operator new(std::size_t size);
    static void operator delete(void* block);
    static MemoryPool* s_PoolAllocator;
    static const std::size_t s_PoolSize = 65536;

private:
    uint16_t m_DistanceSortPriority = 0;
    VertexBuffer* m_VertexBuffer = nullptr;
    IndexBuffer* m_IndexBuffer = nullptr;
    uint32_t m_Stride = 0;
    VertexDeclaration* m_Declaration = nullptr;
    dynamic_array<SubBatch> m_SubBatches{MemLabelId(kMemRendererId)};
};

// The three pools: created by the start-up registration (or on first use) and destroyed with
// the other static pools.
void IntermediateRendererStaticInitialize();
void IntermediateRendererStaticDestroy();
