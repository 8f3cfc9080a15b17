#pragma once
// The particle system renderer (class 199): draws the particles of the ParticleSystem on its
// game object, and of every descendant system without a renderer of its own, as camera-facing,
// stretched, horizontal or vertical quads written into the device's dynamic geometry buffer.

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/BaseClasses/BehaviourManager.h"
#include "Runtime/Serialization/PPtr.h"

#include <cstdint>

class ChannelAssigns;
struct BatchInstance;
class DynamicVBO;
class GfxDevice;
class Mesh;
class ParticleBuffer;
class ParticleSystem;
class VertexDeclaration;

enum ParticleRenderMode
{
    kParticleRenderBillboard = 0,
    kParticleRenderStretched = 1,
    kParticleRenderHorizontal = 2,
    kParticleRenderVertical = 3,
    kParticleRenderMesh = 4
};

enum ParticleSortMode
{
    kParticleSortNone = 0,
    kParticleSortByDistance = 1,
    kParticleSortOldestLast = 2,
    kParticleSortYoungestLast = 3
};

struct ParticleRendererSettings
{
    int32_t renderMode = kParticleRenderBillboard;
    float maxParticleSize = 0.5f;
    float cameraVelocityScale = 0.0f;
    float velocityScale = 0.0f;
    float lengthScale = 2.0f;
    float sortingFudge = 0.0f;
    float normalDirection = 1.0f;
    int32_t sortMode = kParticleSortNone;
};

// What the geometry generators need besides the particles.
struct ParticleRenderSetup
{
    const Matrix4x4f* view;
    const Matrix4x4f* localToWorld;
    Matrix4x4f worldView;
    Matrix4x4f cameraToWorld;
    Vector3f cameraVelocity;
    const ParticleRendererSettings* renderer;
    int tilesX, tilesY;
    float perspFactor, orthoMax;
    float frameCount, tileWidth, tileHeight;
    Vector3f axisA, axisB;
    bool hasFrames;
    float cornerNormalFactor;
    Vector3f baseNormal;
};

// The per-particle values the generators read alongside the store.
struct ParticleRenderArrays
{
    const ColorRGBA32* colors;
    const float* sizes;
    const float* frames; // null without a texture sheet
};

// The camera values that limit particle sizes and the stretched mode.
struct ParticleRenderCamera
{
    Matrix4x4f view = Matrix4x4f::identity;
    bool orthographic = false;
    float farPlaneLength = 0.0f; // the far plane's world-space height
    float farClip = 1000.0f;
    Vector3f velocity{0.0f, 0.0f, 0.0f};
};

enum
{
    kParticleVertexStride = 52,
    kParticleChannelMask = 143,
    kMaxParticlesPerChunk = 5333
};

class ParticleSystemRenderer : public Renderer
{
    ZELVA_DECLARE_OBJECT_CLASS(ParticleSystemRenderer, "ParticleSystemRenderer", Renderer, 199, false, true)
public:
    ParticleSystemRenderer(MemLabelId label, ObjectCreationMode mode);
    ~ParticleSystemRenderer() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    static void InitializeClass();
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void UpdateLocalAABB() override;
    void UpdateRenderer() override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    bool AllowsBatching() const override { return m_Settings.renderMode != kParticleRenderMesh; }
    void RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels) override;
    float GetSortingFudge() const override { return m_Settings.sortingFudge; }
    // The renderer's visibility, then the particle system's notice (it culls or resumes).
    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;

    const AABB& GetLocalAABB() const { return m_Bounds; }
    AABB GetWorldAABB() const;
    void SetBounds(const AABB& bounds);
    void RefreshMeshCache();
    void OnMeshDeleted(Mesh* mesh);
    Mesh* GetCachedMesh(int slot) const { return m_CachedMeshes[slot]; }

    int GetRenderMode() const { return m_Settings.renderMode; }
    ParticleRendererSettings& GetSettings() { return m_Settings; }
    const ParticleRendererSettings& GetSettings() const { return m_Settings; }

    // Bounds of the system and of the descendants this renderer draws, in the renderer's space.
    static void CalculateRendererBounds(const ParticleSystem& system, MinMaxAABB& out, bool root);
    static size_t CountRenderedParticles(const ParticleSystem& system);
    // Draws count particles through the buffer in chunks of at most 5333 particles; answers the
    // number of chunks drawn.
    // The mesh mode takes the renderer's cached meshes (renderer may be null for the other
    // modes); device, when given, receives the world matrix of the draw.
    static int RenderParticles(ParticleSystem& system, const ParticleRendererSettings& settings,
                               const ChannelAssigns& channels, DynamicVBO& vbo,
                               VertexDeclaration* declaration, const ParticleRenderCamera& camera,
                               size_t count, const ParticleSystemRenderer* renderer = nullptr,
                               GfxDevice* device = nullptr, uint8_t* output = nullptr);
    // A batch of compatible renderers: entries share one chunk and one draw while their
    // particles fit in 5333; a single larger entry draws alone in chunks. Answers the draws.
    static int DrawBatches(const BatchInstance* instances, size_t count, const ChannelAssigns& channels,
                           DynamicVBO& vbo, VertexDeclaration* declaration,
                           const ParticleRenderCamera& camera, GfxDevice* device);
    const dynamic_array<uint16_t>& GetMeshIndices(int slot) const { return m_MeshIndices[slot]; }

    PPtr<Mesh> meshes[4];

private:
    ParticleRendererSettings m_Settings;
    AABB m_Bounds{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)};
    Mesh* m_CachedMeshes[4] = {nullptr, nullptr, nullptr, nullptr};
    // The renderer in each cached mesh's list of users (one link per slot).
    ListNode<Object> m_MeshUsers[4];
    // Each cached mesh's sub-mesh 0 as a triangle list.
    dynamic_array<uint16_t> m_MeshIndices[4] = {
        dynamic_array<uint16_t>(kMemParticles), dynamic_array<uint16_t>(kMemParticles),
        dynamic_array<uint16_t>(kMemParticles), dynamic_array<uint16_t>(kMemParticles)};
};

// The mesh mode: one copy of a cached mesh per particle, in chunks of at most 65,535 vertices
// and 31,999 indices; answers the number of chunks drawn.
int RenderMeshParticles(const ParticleRenderSetup& setup, const ParticleSystemRenderer& renderer,
                        const ParticleBuffer& store, const ParticleRenderArrays& arrays,
                        const ChannelAssigns& channels, DynamicVBO& vbo);

// The in-place order of a sort mode: SwapParticles reorders the store (and the arrays given).
void SortParticles(const Matrix4x4f& matrix, ParticleBuffer& store, int sortMode, ColorRGBA32* colors,
                   float* sizes, float* frames);

// The billboard generator of the setup's render mode (any other mode writes nothing).
void GenerateQuads(uint8_t* out, const ParticleRenderSetup& setup, const ParticleBuffer& store,
                   const ParticleRenderArrays& arrays, size_t first, size_t end);
// The billboard generators: four 52-byte vertices per particle in [first, end).
void GenerateBillboardQuads(uint8_t* out, const ParticleRenderSetup& setup, const ParticleBuffer& store,
                            const ParticleRenderArrays& arrays, size_t first, size_t end);
void GenerateStretchedQuads(uint8_t* out, const ParticleRenderSetup& setup, const ParticleBuffer& store,
                            const ParticleRenderArrays& arrays, size_t first, size_t end);
void GenerateAxisQuads(uint8_t* out, const ParticleRenderSetup& setup, const ParticleBuffer& store,
                       const ParticleRenderArrays& arrays, size_t first, size_t end);
// Fills the setup for a render mode, view, camera and local-to-world matrix.
void BuildParticleRenderSetup(ParticleRenderSetup& setup, const ParticleRendererSettings& settings,
                              const ParticleRenderCamera& camera, const Matrix4x4f& localToWorld);

void RegisterParticleSystemRendererClass();

template <class TransferFunction> void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Settings.renderMode, "m_RenderMode");
    transfer.Transfer(m_Settings.maxParticleSize, "m_MaxParticleSize");
    transfer.Transfer(m_Settings.cameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_Settings.velocityScale, "m_VelocityScale");
    transfer.Transfer(m_Settings.lengthScale, "m_LengthScale");
    transfer.Transfer(m_Settings.sortingFudge, "m_SortingFudge");
    transfer.Transfer(m_Settings.normalDirection, "m_NormalDirection");
    transfer.Transfer(m_Settings.sortMode, "m_SortMode");
    transfer.Transfer(meshes[0], "m_Mesh");
    transfer.Transfer(meshes[1], "m_Mesh1");
    transfer.Transfer(meshes[2], "m_Mesh2");
    transfer.Transfer(meshes[3], "m_Mesh3");
}
