/*
 * Supplies renderers for a mesh, a sprite or a canvas batch that take their placement from a
 * matrix given to Initialize instead of from a transform. Each kind stores its own geometry and
 * passes the common part to the base Initialize; Render later sets the material properties and
 * issues the draws. Memory comes from one pool per kind, made at start-up or on the first
 * allocation. Mesh and sprite renderers link their node into the asset's user list, through which
 * deletion and bounds changes reach them.
 */
#include "Runtime/Meshes/IntermediateRenderer.h"

#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Memory/MemoryPool.h"
#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/DrawUtil.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshBatching.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Shaders/Material.h"

#include <new>

MemoryPool* MeshIntermediateRenderer::s_PoolAllocator = nullptr;
MemoryPool* SpriteIntermediateRenderer::s_PoolAllocator = nullptr;
MemoryPool* CanvasBatchIntermediateRenderer::s_PoolAllocator = nullptr;

namespace
{
// The pools themselves do not lock: one lock serves the three, so that renderers may be made
// and freed from any thread.
Mutex& PoolMutex()
{
    // A function-local static exists from its first use, so the lock works even for a caller that
    // runs during static initialisation.
    static Mutex s_Mutex;
    return s_Mutex;
}

// Builds the pool object by placement new in tracked memory and registers it with the static
// pools, which release it later; nothing here deletes it.
MemoryPool* CreatePool(const char* name, size_t blockSize, size_t bubbleSize)
{
    void* memory = malloc_internal(sizeof(MemoryPool), 16, MemLabelId(kMemPoolAllocId), kAllocateOptionNone,
                                   __FILE__, __LINE__);
    MemoryPool* pool =
        new (memory) MemoryPool(true, name, blockSize, bubbleSize, MemLabelId(kMemPoolAllocId), 16);
    MemoryPool::RegisterStaticMemoryPool(pool);
    return pool;
}

// The caller must hold PoolMutex. Each pointer is tested on its own, so repeated calls create only
// what is missing.
void EnsurePoolsLocked()
{
    if (MeshIntermediateRenderer::s_PoolAllocator == nullptr)
        MeshIntermediateRenderer::s_PoolAllocator =
            CreatePool("MeshIntermediateRenderer", sizeof(MeshIntermediateRenderer),
                       MeshIntermediateRenderer::s_PoolSize);
    if (SpriteIntermediateRenderer::s_PoolAllocator == nullptr)
        SpriteIntermediateRenderer::s_PoolAllocator =
            CreatePool("SpriteIntermediateRenderer", sizeof(SpriteIntermediateRenderer),
                       SpriteIntermediateRenderer::s_PoolSize);
    if (CanvasBatchIntermediateRenderer::s_PoolAllocator == nullptr)
        CanvasBatchIntermediateRenderer::s_PoolAllocator =
            CreatePool("CanvasBatchIntermediateRenderer", sizeof(CanvasBatchIntermediateRenderer),
                       CanvasBatchIntermediateRenderer::s_PoolSize);
}

// Takes the pool pointer by reference: when it is null, EnsurePoolsLocked fills in the static it
// refers to, and the Allocate below sees the new pool.
void* AllocateFromPool(MemoryPool*& pool)
{
    Mutex::AutoLock lock(PoolMutex());
    if (pool == nullptr)
        EnsurePoolsLocked();
    return pool->Allocate();
}

void FreeToPool(MemoryPool* pool, void* block)
{
    if (block == nullptr)
        return;
    Mutex::AutoLock lock(PoolMutex());
    // The pointer is null once the statics are destroyed; the block is then left alone, as its
    // memory belongs to the pool.
    if (pool != nullptr)
        pool->Deallocate(block);
}

// Adapter with the signature the mesh code expects; it passes the event on as a plain int.
void IntermediateUserNotifier(IntermediateRenderer& renderer, Mesh::IntermediateUserEvent event)
{
    IntermediateRenderer::NotifyAssetEvent(renderer, int(event));
}

void IntermediateRendererStartup(void*)
{
    IntermediateRendererStaticInitialize();
}

void IntermediateRendererShutdown(void*)
{
    IntermediateRendererStaticDestroy();
}

// The constructor of the static object below registers the start-up and shutdown pair before main
// runs.
struct RegisterIntermediateRendererStatics
{
    RegisterIntermediateRendererStatics()
    {
        StartupCallbackRegistry::Register(&IntermediateRendererStartup, &IntermediateRendererShutdown, 0);
    }
} s_RegisterIntermediateRendererStatics;
} // namespace

void IntermediateRendererStaticInitialize()
{
    Mutex::AutoLock lock(PoolMutex());
    EnsurePoolsLocked();
    // Installs the callback through which asset events reach the renderers linked as users.
    Mesh::SetIntermediateUserNotifier(&IntermediateUserNotifier);
}

void IntermediateRendererStaticDestroy()
{
    // The pools are released with the other registered static pools; only the pointers go.
    Mutex::AutoLock lock(PoolMutex());
    MeshIntermediateRenderer::s_PoolAllocator = nullptr;
    SpriteIntermediateRenderer::s_PoolAllocator = nullptr;
    CanvasBatchIntermediateRenderer::s_PoolAllocator = nullptr;
}

// --- IntermediateRenderer ---

IntermediateRenderer::IntermediateRenderer() : BaseRenderer(kRendererIntermediate), m_Node(this)
{
    m_Properties.ComputeZeroHash();
}

IntermediateRenderer::~IntermediateRenderer()
{
    m_Visible = false;
    // Unlinks from the asset's user list, which would otherwise keep a node inside freed memory
    // and notify a dead renderer.
    m_Node.RemoveFromList();
}

// Fills in the whole transform record from the arguments, so no transform component is needed. The
// concrete classes call this last, after storing their geometry.
void IntermediateRenderer::Initialize(const Matrix4x4f& matrix, const AABB& localBounds,
                                      PPtr<Material> material, int layer, ShadowCastingMode castShadows,
                                      bool receiveShadows)
{
    m_Material = material;
    // Layers run from 0 to 31; anything else, such as -1 or 32, falls back to layer 0.
    m_Layer = layer >= 0 && layer < 32 ? layer : 0;
    m_ShadowCastingMode = castShadows;
    m_ReceiveShadows = receiveShadows;
    m_TransformInfo.worldMatrix = matrix;
    m_TransformInfo.transformType = uint32_t(ComputeMatrixScaleType(matrix, 0.00001f));
    m_TransformInfo.localAABB = localBounds;
    // The world box encloses the local box after the matrix is applied, so under rotation it can
    // be larger than the local one.
    TransformAABB(localBounds, matrix, m_TransformInfo.worldAABB);
    RendererBecameVisible();
    // The record was just computed from the arguments, so neither part is left marked for an
    // update.
    m_TransformDirty = false;
    m_BoundsDirty = false;
}

void IntermediateRenderer::SetPropertyBlock(const MaterialPropertyBlock& block)
{
    // Keeps its own copy, because the caller's block may be a local, as in the sprite's
    // Initialize. The hash is computed after the copy and before the block is shared, so that it
    // matches the contents.
    m_Properties = block;
    m_Properties.ComputeHash();
    SetCustomPropertiesShared(&m_Properties);
}

void IntermediateRenderer::ApplyCustomProperties() const
{
    if (const MaterialPropertyBlock* block = GetCustomProperties())
        GetGfxDevice().SetMaterialProperties(*block);
}

// Turns the event number into a virtual call on the concrete renderer; any other number is
// ignored.
void IntermediateRenderer::NotifyAssetEvent(IntermediateRenderer& renderer, int event)
{
    if (event == Mesh::kIntermediateUserAssetDeleted)
        renderer.OnAssetDeleted();
    else if (event == Mesh::kIntermediateUserBoundsChanged)
        renderer.OnAssetBoundsChanged();
}

// --- Mesh ---

void* MeshIntermediateRenderer::operator new(std::size_t)
{
    // The requested size is ignored, as pool blocks are exactly the size of this class. A derived
    // class that adds fields needs its own pool and operators.
    return AllocateFromPool(s_PoolAllocator);
}

void MeshIntermediateRenderer::operator delete(void* block)
{
    FreeToPool(s_PoolAllocator, block);
}

void MeshIntermediateRenderer::Initialize(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localBounds,
                                          PPtr<Material> material, int layer, ShadowCastingMode castShadows,
                                          bool receiveShadows, int subMeshIndex)
{
    m_Mesh = mesh;
    if (mesh != nullptr)
    {
        // From here on the mesh can report its deletion and bounds changes; the base destructor
        // undoes the link.
        mesh->AddIntermediateUser(m_Node);
        // An index out of range selects the first sub-mesh, unlike in DrawUtil, which takes the
        // last: with 2 sub-meshes, index 2 becomes 0.
        if (subMeshIndex < 0 || size_t(subMeshIndex) >= mesh->GetSubMeshCount())
            subMeshIndex = 0;
    }
    m_SubMeshIndex = subMeshIndex;
    IntermediateRenderer::Initialize(matrix, localBounds, material, layer, castShadows, receiveShadows);
}

// Ignores the subset it is asked for, since this renderer stands for the one sub-mesh chosen in
// Initialize.
void MeshIntermediateRenderer::Render(int, const ChannelAssigns& channels)
{
    RenderSubMesh(m_SubMeshIndex, channels);
}

void MeshIntermediateRenderer::RenderSubMesh(int subMeshIndex, const ChannelAssigns& channels)
{
    if (m_Mesh == nullptr)
        return;
    // The properties must reach the device before the draw that uses them.
    ApplyCustomProperties();
    DrawUtil::DrawMeshRaw(channels, *m_Mesh, subMeshIndex, 0, nullptr);
}

void MeshIntermediateRenderer::RenderMultiple(const RenderMultipleMeshData& data,
                                              const ChannelAssigns& channels)
{
    RenderMultipleMeshes(data, channels);
}

uint32_t MeshIntermediateRenderer::GetMeshIDSmall() const
{
    return m_Mesh != nullptr ? m_Mesh->GetInternalMeshID() : 0;
}

// --- Sprite ---

void* SpriteIntermediateRenderer::operator new(std::size_t)
{
    return AllocateFromPool(s_PoolAllocator);
}

void SpriteIntermediateRenderer::operator delete(void* block)
{
    FreeToPool(s_PoolAllocator, block);
}

void SpriteIntermediateRenderer::Initialize(const Matrix4x4f& matrix, Sprite* sprite, const AABB& localBounds,
                                            PPtr<Material> material, int layer, const ColorRGBA32& color)
{
    m_Sprite = sprite;
    // The base constructor set up the node, so it can be linked here, before the base Initialize
    // runs.
    if (sprite != nullptr)
        sprite->AddIntermediateUser(m_Node);
    // Maps bytes 0 to 255 onto 0 to 1, so 128 becomes about 0.502.
    m_Color = ColorRGBAf(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
    // Looks the material up by instance ID to see whether it really exists. If not, the default
    // sprite material takes its place, and if that is absent too, ID 0 leaves the renderer without
    // a material.
    Zelva::Material* resolved = PPtr<Zelva::Material>::FromInstanceID(material.GetInstanceID());
    if (resolved == nullptr)
    {
        Zelva::Material* fallback =
            PPtr<Zelva::Material>::FromInstanceID(SpriteRenderer::GetDefaultSpriteMaterial().GetInstanceID());
        material = PPtr<Material>::FromInstanceID(fallback != nullptr ? fallback->GetInstanceID() : 0);
    }
    if (sprite != nullptr)
    {
        // Carries the values taken from the sprite's render data; SetPropertyBlock copies it
        // before it goes out of scope.
        MaterialPropertyBlock block;
        SetupSpritePropertyBlock(block, sprite->GetRenderData());
        SetPropertyBlock(block);
    }
    // Sprites drawn this way neither cast nor receive shadows.
    IntermediateRenderer::Initialize(matrix, localBounds, material, layer, kShadowCastingOff, false);
}

void SpriteIntermediateRenderer::Render(int, const ChannelAssigns& channels)
{
    if (m_Sprite == nullptr)
        return;
    ApplyCustomProperties();
    DrawUtil::DrawSpriteRaw(channels, *m_Sprite, m_Color);
}

// --- Canvas batch ---

void* CanvasBatchIntermediateRenderer::operator new(std::size_t)
{
    return AllocateFromPool(s_PoolAllocator);
}

void CanvasBatchIntermediateRenderer::operator delete(void* block)
{
    FreeToPool(s_PoolAllocator, block);
}

void CanvasBatchIntermediateRenderer::Initialize(VertexBuffer* vertexBuffer, VertexDeclaration* declaration,
                                                 uint32_t stride, IndexBuffer* indexBuffer,
                                                 const Matrix4x4f& matrix, uint16_t distanceSortPriority,
                                                 const AABB& localBounds, PPtr<Material> material, int layer,
                                                 ShadowCastingMode castShadows, bool receiveShadows)
{
    // The buffers and the declaration are kept as plain pointers and not released here, so they
    // must stay valid until the last Render.
    m_VertexBuffer = vertexBuffer;
    m_Declaration = declaration;
    m_Stride = stride;
    m_IndexBuffer = indexBuffer;
    m_DistanceSortPriority = distanceSortPriority;
    IntermediateRenderer::Initialize(matrix, localBounds, material, layer, castShadows, receiveShadows);
}

void CanvasBatchIntermediateRenderer::AddSubBatch(const DrawBuffersRange& range,
                                                  const MaterialPropertyBlock* properties)
{
    // Doubles the capacity when full, going 1, 2, 4, 8: adding a fifth sub-batch to a full four
    // reserves eight.
    if (m_SubBatches.capacity() == m_SubBatches.size())
        m_SubBatches.reserve(m_SubBatches.capacity() == 0 ? 1 : m_SubBatches.capacity() * 2);
    SubBatch batch;
    batch.range = range;
    // Stored as a pointer, not a copy, so the block must outlive the renderer's draws; null means
    // no properties of its own.
    batch.properties = properties;
    m_SubBatches.push_back(batch);
}

void CanvasBatchIntermediateRenderer::Render(int, const ChannelAssigns& channels)
{
    if (m_SubBatches.empty())
        return;
    GfxDevice& device = GetGfxDevice();
    VertexStreamSource stream;
    stream.buffer = m_VertexBuffer;
    stream.stride = m_Stride;
    // Sub-batches share one vertex stream and index buffer and differ in range and properties.
    // They are drawn in the order they were added, one device call each.
    for (const SubBatch& batch : m_SubBatches)
    {
        if (batch.properties != nullptr)
            device.SetMaterialProperties(*batch.properties);
        device.DrawBuffers(m_IndexBuffer, &stream, 1, &batch.range, 1, m_Declaration, channels);
    }
}

void CanvasBatchIntermediateRenderer::OnAssetDeleted()
{
    // With the list emptied, Render returns at its first test and no longer uses the buffers or
    // the property pointers.
    m_SubBatches.clear_dealloc();
}
