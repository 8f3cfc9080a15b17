/*
 * Turns the living particles of a system, and of the descendants it draws, into vertices in
 * dynamic vertex buffer chunks and issues the draws. Drawing starts by syncing the particle jobs
 * and counting the particles. That count sizes the arrays and chunks, so the particles must not
 * change before the draw ends. RenderParticles then gathers or sorts the store, computes colours,
 * sizes and sheet frames, builds a setup for the camera and writes either quads or mesh copies.
 * DrawBatches lets several renderers share one chunk by giving each a place to write to. The mesh
 * slots filled on load feed the mesh mode and are emptied when a mesh is deleted.
 */
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/BatchInstance.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Declared ahead because the visibility callbacks use it before its definition in the second
// unnamed namespace.
ParticleSystem* SystemOf(const BaseRenderer* renderer);

void RegisterParticleSystemRendererOnly()
{
    ParticleSystemRenderer::RegisterClass();
}

// Handler for the mesh deletion message. The receiver is cast without a check, so it may be
// registered for this class alone.
void RendererMeshDeleted(void* receiver, int, MessageData& data)
{
    static_cast<ParticleSystemRenderer*>(receiver)->OnMeshDeleted(data.GetDataPtr<Mesh>());
}

// The systems a renderer draws: its own, then depth first every child game object that has a
// ParticleSystem and no ParticleSystemRenderer (a child with a renderer is skipped whole).
template <class F> void VisitRenderedSystems(const ParticleSystem& system, F f)
{
    // The system itself comes before its descendants. The callable is passed on by value, so
    // whatever it accumulates must be captured by reference, as the callers here do.
    f(system);
    Zelva::GameObject* go = system.GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    if (transform == nullptr)
        return;
    for (int i = 0; i < transform->GetChildrenCount(); ++i)
    {
        Zelva::GameObject* child = transform->GetChild(i).GetGameObjectPtr();
        if (child == nullptr || child->QueryComponentImplementation(199) != nullptr)
            continue;
        // The descent continues only through children that have a system. A plain child object
        // ends its branch, even if systems sit further down.
        if (const ParticleSystem* childSystem = child->QueryComponent<ParticleSystem>())
            VisitRenderedSystems(*childSystem, f);
    }
}

// The box moved by a rotation and translation (absolute rotated extents).
AABB TransformAABB(const AABB& box, const Matrix4x4f& m)
{
    // Each new extent sums the old extents weighted by the absolute matrix entries, so the result
    // encloses the turned box. A quarter turn about z changes the extents (1, 2, 3) to (2, 1, 3).
    Vector3f extent(0.0f, 0.0f, 0.0f);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            extent[row] += std::fabs(m.Get(row, col)) * box.GetExtent()[col];
    return AABB(m.MultiplyPoint3(box.GetCenter()), extent);
}

Vector3f Rotate3x3(const Matrix4x4f& m, const Vector3f& v)
{
    return m.MultiplyVector3(v);
}

Vector3f NormalizedOrZero(const Vector3f& v)
{
    // A vector too short to have a usable direction becomes zero, which avoids a division by a
    // tiny or zero length.
    const float length = Magnitude(v);
    return length <= 1e-5f ? Vector3f(0.0f, 0.0f, 0.0f) : v / length;
}

// The vertex of the quad modes. Its field order and size must match the declaration from
// BillboardDeclaration and the stride with which the chunks are requested.
struct BillboardVertex
{
    Vector3f position;
    Vector3f normal;
    uint32_t color;
    float uv[2];
    // No surface tangent: the first two floats hold the texture coordinate in the next sheet
    // frame, the third the blend towards it, and the fourth is zero.
    float tangent[4];
};
// The sum is 12 + 12 + 4 + 8 + 16. The quad generators step by 208 bytes, four such vertices, so a
// change of layout must also change that figure.
static_assert(sizeof(BillboardVertex) == 52, "billboard vertices are 52 bytes");

// Top left, top right, bottom right, bottom left: the order in which the generators hand over
// their corners and FrameUV its coordinates.
const float kCornerUV[4][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};

// Half size after the depth limit.
float HalfSize(const ParticleRenderSetup& setup, const Vector3f& position, float size)
{
    // The third row of the world-view matrix gives the view depth, which is negative in front of
    // the camera. It is applied to the untransformed position, so callers pass the store's
    // position and not the world one.
    const Matrix4x4f& wv = setup.worldView;
    const float depth =
        wv.Get(2, 0) * position.x + wv.Get(2, 1) * position.y + wv.Get(2, 2) * position.z + wv.Get(2, 3);
    // One formula serves both projections, because the setup zeroes the term that does not apply.
    // With a factor of -1 and a depth of -10 the limit is 10, so a size of 30 yields a half size
    // of 5 and a size of 4 yields 2.
    const float m = depth * setup.perspFactor + setup.orthoMax;
    // A negative limit, as for a point behind a perspective camera, leaves the size alone. A limit
    // of zero shrinks the particle to nothing.
    return m < 0.0f ? 0.5f * size : 0.5f * std::min(size, m);
}

// Frames count from the top left, while v grows upwards, so rows are subtracted from the top. In a
// sheet of 4 x 2, frame 5 is column 1, row 1 and covers u 0.25 to 0.5 and v 0 to 0.5. The frame
// number is not wrapped here.
void FrameUV(const ParticleRenderSetup& setup, int frame, float uv[4][2])
{
    const int column = frame % setup.tilesX;
    const int row = frame / setup.tilesX;
    const float left = float(column) * setup.tileWidth, right = left + setup.tileWidth;
    const float bottom = (1.0f - setup.tileHeight) - float(row) * setup.tileHeight,
                top = bottom + setup.tileHeight;
    const float corners[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    std::memcpy(uv, corners, sizeof(corners));
}

// Writes one particle's quad: corners P + A, P + B, P - A, P - B (or the given four corners).
void WriteQuad(uint8_t* out, const ParticleRenderSetup& setup, const ParticleRenderArrays& arrays, size_t i,
               const Vector3f corners[4], const Vector3f offsets[4])
{
    BillboardVertex vertices[4];
    float uv[4][2], next[4][2];
    float blend = 0.0f;
    if (setup.hasFrames && arrays.frames != nullptr)
    {
        // The stored frame is a fraction of the whole sheet. With 8 frames, 0.3 becomes 2.4: frame
        // 2 is shown, frame 3 is next and the blend is 0.4.
        const float f = arrays.frames[i] * setup.frameCount;
        const int n = int(f);
        blend = f - float(n);
        FrameUV(setup, n, uv);
        FrameUV(setup, n + 1, next);
    }
    else
    {
        // Without a sheet both coordinate sets cover the full texture and the blend stays 0, so a
        // shader that blends frames still samples one and the same place.
        std::memcpy(uv, kCornerUV, sizeof(uv));
        std::memcpy(next, kCornerUV, sizeof(next));
    }
    for (int c = 0; c < 4; ++c)
    {
        BillboardVertex& v = vertices[c];
        v.position = corners[c];
        // The offset keeps its length, so the outward share of the normal grows with the
        // particle's size and the sum is not a unit vector.
        v.normal = setup.baseNormal + offsets[c] * setup.cornerNormalFactor;
        v.color = arrays.colors[i].GetUInt32();
        v.uv[0] = uv[c][0];
        v.uv[1] = uv[c][1];
        v.tangent[0] = next[c][0];
        v.tangent[1] = next[c][1];
        v.tangent[2] = blend;
        v.tangent[3] = 0.0f;
    }
    // The quad is built locally and copied as bytes, so the destination needs no particular
    // alignment.
    std::memcpy(out, vertices, sizeof(vertices));
}
} // namespace

void RegisterParticleSystemRendererClass()
{
    // Repeated calls return at once, so the class callbacks are registered a single time.
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterInitializeClassCallback(ParticleSystemRenderer::GetClassIDStatic(),
                                    &RegisterParticleSystemRendererOnly,
                                    &ParticleSystemRenderer::InitializeClass, nullptr, nullptr);
}

ParticleSystemRenderer::ParticleSystemRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(kRendererParticleSystem, label, mode)
{
    // A new renderer starts hidden. UpdateRenderer shows it once its game object turns out to have
    // a particle system.
    SetVisible(false);
}

ParticleSystemRenderer::~ParticleSystemRenderer() = default;

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(ParticleSystemRenderer)

void ParticleSystemRenderer::InitializeClass()
{
    Zelva::GameObject::RegisterMessageHandler(GetClassIDStatic(), kDidDeleteMesh, &RendererMeshDeleted, 43);
}

void ParticleSystemRenderer::MainThreadCleanup()
{
    // The list nodes are members of this object, so they must leave the meshes' user lists before
    // the object goes away. Otherwise a mesh would keep a link to freed memory.
    for (int slot = 0; slot < 4; ++slot)
    {
        m_MeshUsers[slot].RemoveFromList();
        m_CachedMeshes[slot] = nullptr;
    }
    Renderer::MainThreadCleanup();
}

void ParticleSystemRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Renderer::AwakeFromLoad(mode);
    // The mesh references may have changed with the loaded data, so the resolved slots are rebuilt
    // from them.
    RefreshMeshCache();
}

void ParticleSystemRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    // Written as a negated comparison so that NaN, which fails every comparison, also becomes 0
    // along with the negative values.
    if (!(m_Settings.maxParticleSize > 0.0f))
        m_Settings.maxParticleSize = 0.0f;
    m_Settings.normalDirection = std::clamp(m_Settings.normalDirection, 0.0f, 1.0f);
    // NaN passes through the clamp unchanged and is the one value that differs from itself, so
    // this test catches it.
    if (!(m_Settings.normalDirection == m_Settings.normalDirection))
        m_Settings.normalDirection = 0.0f;
}

void ParticleSystemRenderer::Reset()
{
    Renderer::Reset();
    m_Settings = ParticleRendererSettings();
    // Only the references are cleared here. The resolved slots follow at the next
    // RefreshMeshCache.
    for (PPtr<Mesh>& mesh : meshes)
        mesh = PPtr<Mesh>();
    m_Bounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
}

void ParticleSystemRenderer::RefreshMeshCache()
{
    // Every slot is released before any is filled, so the method can be repeated without linking a
    // node twice or keeping a mesh that is no longer referenced.
    for (int i = 0; i < 4; ++i)
    {
        m_MeshUsers[i].RemoveFromList();
        m_CachedMeshes[i] = nullptr;
    }
    // Slots are filled without gaps: references to A, nothing and B give the slots A and B.
    // GatherParticleMeshes stops at the first empty slot and relies on this.
    int slot = 0;
    for (const PPtr<Mesh>& reference : meshes)
    {
        Mesh* mesh = reference.IsNull() ? nullptr : static_cast<Mesh*>(reference);
        // A mesh takes a slot only if it has exactly one submesh, since just the indices of
        // submesh 0 are cached.
        if (mesh == nullptr || mesh->GetSubMeshCount() != 1)
            continue;
        m_CachedMeshes[slot] = mesh;
        std::vector<uint32_t> triangles;
        const GfxPrimitiveType topology = mesh->GetSubMeshFast(0).topology;
        // Any other topology leaves the index list empty. The mesh still takes its slot, so it
        // takes part in the random choice among the meshes.
        if (topology == kPrimitiveTriangles || topology == kPrimitiveTriangleStrip)
            mesh->GetTriangles(triangles, 0);
        m_MeshIndices[slot].clear();
        for (uint32_t index : triangles)
            m_MeshIndices[slot].push_back(uint16_t(index));
        // The renderer enters each mesh's user list once.
        bool listed = false;
        // Looks for the mesh in the earlier slots. When it is found there, this slot's node stays
        // unlinked.
        for (int k = 0; k < slot; ++k)
            listed = listed || m_CachedMeshes[k] == mesh;
        if (!listed)
        {
            m_MeshUsers[slot].SetData(this);
            mesh->AddObjectUser(m_MeshUsers[slot]);
        }
        ++slot;
    }
}

void ParticleSystemRenderer::OnMeshDeleted(Mesh* mesh)
{
    // The search goes on after a hit because one mesh can fill several slots, of which only the
    // first is linked. A null mesh empties every slot. The gap is not closed, so later slots stay
    // out of use until the next refresh.
    for (int slot = 0; slot < 4; ++slot)
        if (mesh == nullptr || m_CachedMeshes[slot] == mesh)
        {
            m_CachedMeshes[slot] = nullptr;
            m_MeshUsers[slot].RemoveFromList();
        }
}

void ParticleSystemRenderer::RendererBecameVisible()
{
    Renderer::RendererBecameVisible();
    if (ParticleSystem* system = SystemOf(this))
    {
        // The jobs are synced before the system is told, the same order that Render keeps before
        // it reads particles.
        ParticleSystem::SyncJobs();
        system->OnBecameVisible();
    }
}

void ParticleSystemRenderer::RendererBecameInvisible()
{
    Renderer::RendererBecameInvisible();
    if (ParticleSystem* system = SystemOf(this))
    {
        ParticleSystem::SyncJobs();
        system->OnBecameInvisible();
    }
}

void ParticleSystemRenderer::UpdateLocalAABB()
{
    m_TransformInfo.localAABB = m_Bounds;
}

AABB ParticleSystemRenderer::GetWorldAABB() const
{
    Transform* transform =
        GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->QueryComponentTransform() : nullptr;
    if (transform == nullptr)
        return m_Bounds;
    // The bounds were brought into the renderer's space by a matrix without scale, so the way back
    // must leave the scale out too. The scaled matrix would apply it where it was never removed.
    return TransformAABB(m_Bounds, transform->GetLocalToWorldMatrixNoScale());
}

void ParticleSystemRenderer::SetBounds(const AABB& bounds)
{
    // Stored before the manager is updated, so whatever asks for the local or world box during
    // that update gets the new one.
    m_Bounds = bounds;
    UpdateManagerState(true);
}

void ParticleSystemRenderer::UpdateRenderer()
{
    Zelva::GameObject* go = GetGameObjectPtr();
    // The system is looked up each time, so a component added later is noticed. Without one, the
    // renderer is withdrawn from the manager. The base update runs in both cases.
    if (go != nullptr && go->QueryComponent<ParticleSystem>() != nullptr)
    {
        SetVisible(true);
        BoundsChanged();
    }
    else
        UpdateManagerState(false);
    Renderer::UpdateRenderer();
}

void ParticleSystemRenderer::CalculateRendererBounds(const ParticleSystem& root, MinMaxAABB& out, bool)
{
    Zelva::GameObject* rootObject = root.GetGameObjectPtr();
    Transform* rootTransform = rootObject != nullptr ? rootObject->QueryComponentTransform() : nullptr;
    // Stays the identity for a root without a transform, which leaves the resulting box in world
    // space.
    Matrix4x4f worldToRenderer = Matrix4x4f::identity;
    if (rootTransform != nullptr)
        worldToRenderer = rootTransform->GetWorldToLocalMatrixNoScale();
    bool first = true;
    VisitRenderedSystems(root,
                         [&](const ParticleSystem& system)
                         {
                             const MinMaxAABB& bounds = system.GetState().bounds;
                             AABB box(bounds.GetCenter(), bounds.GetExtent());
                             // Three cases: a system simulated in world space is carried into the
                             // renderer's space, a local descendant goes through the world first,
                             // and the root's own local box is already in the right space.
                             if (!system.GetSettings().moveWithTransform)
                                 box = TransformAABB(box, worldToRenderer);
                             else if (&system != &root)
                             {
                                 // A local-space descendant: its own space, then the renderer's.
                                 Matrix4x4f toRenderer;
                                 MultiplyMatrices4x4(&worldToRenderer, &system.GetState().localToWorld,
                                                     &toRenderer);
                                 box = TransformAABB(box, toRenderer);
                             }
                             // The first box replaces whatever the caller passed in, so the output
                             // needs no initial value. The root is visited in any case, so the
                             // output is written even when there are no descendants.
                             if (first)
                                 out = MinMaxAABB(box.GetMin(), box.GetMax());
                             else
                                 out.Encapsulate(MinMaxAABB(box.GetMin(), box.GetMax()));
                             first = false;
                         });
}

size_t ParticleSystemRenderer::CountRenderedParticles(const ParticleSystem& system)
{
    size_t count = 0;
    // Walks the same systems as the gathering in RenderParticles. The two must stay alike, since
    // this count sizes the arrays that the gathering fills.
    VisitRenderedSystems(system, [&count](const ParticleSystem& s) { count += s.GetParticles().Count(); });
    return count;
}

namespace
{
ParticleRenderCamera CurrentRenderCamera(GfxDevice& device)
{
    ParticleRenderCamera camera;
    // The view comes from the device and is set in any case. Without a current camera the
    // remaining fields keep the defaults of their type.
    camera.view = device.GetViewMatrix();
    if (CameraManagerInterface* cameras = GetCameraManagerInterface())
        if (Camera* current = cameras->GetCurrentCamera())
        {
            camera.orthographic = current->GetOrthographic();
            camera.farPlaneLength = current->CalculateFarPlaneWorldSpaceLength();
            camera.farClip = current->GetFar();
            camera.velocity = current->GetVelocity();
        }
    return camera;
}

// The declaration of the 52-byte billboard vertex for the shader's channels.
VertexDeclaration* BillboardDeclaration(const ChannelAssigns& channels)
{
    // The vertex format depends on a constant mask and is looked up once. The declaration depends
    // on the shader's channels, so it is requested on each call.
    static MeshVertexFormat* s_Format = nullptr;
    if (s_Format == nullptr)
        s_Format = GetMeshVertexFormatCache().GetMeshVertexFormatForChannels(kParticleChannelMask);
    return s_Format->GetVertexDeclaration(channels.GetSourceMap(), nullptr);
}

ParticleSystem* SystemOf(const BaseRenderer* renderer)
{
    // The cast is unchecked: the argument must be a particle renderer or null. A missing renderer,
    // game object or system each gives null.
    const auto* particleRenderer = static_cast<const ParticleSystemRenderer*>(renderer);
    Zelva::GameObject* go = particleRenderer != nullptr ? particleRenderer->GetGameObjectPtr() : nullptr;
    return go != nullptr ? go->QueryComponent<ParticleSystem>() : nullptr;
}
} // namespace

void ParticleSystemRenderer::Render(int, const ChannelAssigns& channels)
{
    ParticleSystem::SyncJobs();
    ParticleSystem* system = SystemOf(this);
    if (system == nullptr)
        return;
    // Includes the descendants. With a count of zero, no chunk is requested and no device state is
    // touched.
    const size_t count = CountRenderedParticles(*system);
    if (count == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    if (const MaterialPropertyBlock* properties = GetCustomProperties())
        device.SetMaterialProperties(*properties);
    // No output place is passed, so RenderParticles takes and draws its own chunks. The renderer
    // goes along because the mesh mode reads its cached meshes.
    RenderParticles(*system, m_Settings, channels, device.GetDynamicVBO(), BillboardDeclaration(channels),
                    CurrentRenderCamera(device), count, this, &device);
}

void ParticleSystemRenderer::RenderMultiple(const RenderMultipleMeshData& data,
                                            const ChannelAssigns& channels)
{
    ParticleSystem::SyncJobs();
    if (data.instances == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    DrawBatches(data.instances, data.count, channels, device.GetDynamicVBO(), BillboardDeclaration(channels),
                CurrentRenderCamera(device), &device);
}

// Joins neighbouring entries in their given order until the next one would exceed the chunk limit.
// Counts of 3000, 2000 and 1000 give a chunk of 5000 and one of 1000. Answers the number of chunks
// drawn.
int ParticleSystemRenderer::DrawBatches(const BatchInstance* instances, size_t count,
                                        const ChannelAssigns& channels, DynamicVBO& vbo,
                                        VertexDeclaration* declaration, const ParticleRenderCamera& camera,
                                        GfxDevice* device)
{
    int draws = 0;
    // Draws entries [first, end) holding total particles, sharing one chunk up to 5333.
    auto draw = [&](size_t first, size_t end, size_t total)
    {
        // The first entry's property block applies to the whole batch, so the entries joined here
        // have to be drawable with the same properties.
        const auto* head = static_cast<const ParticleSystemRenderer*>(instances[first].renderer);
        if (device != nullptr)
            if (const MaterialPropertyBlock* properties = head->GetCustomProperties())
                device->SetMaterialProperties(*properties);
        // Reached only through the single-entry call below, because joined sums never pass the
        // limit. An entry of 6000 particles is split into 5333 and 667 and adds two draws.
        if (total > kMaxParticlesPerChunk)
        {
            // One system alone: it takes its own chunks.
            if (ParticleSystem* system = SystemOf(head))
                draws += RenderParticles(*system, head->GetSettings(), channels, vbo, declaration, camera,
                                         total, head, device);
            return;
        }
        DynamicVBOChunkHandle handle;
        // Without a chunk the whole batch is left out and not counted as a draw.
        if (!vbo.GetChunk(kParticleVertexStride, uint32_t(total * 4), 0, kPrimitiveQuads, handle))
            return;
        uint8_t* place = static_cast<uint8_t*>(handle.vbPtr);
        for (size_t i = first; i < end; ++i)
        {
            const auto* renderer = static_cast<const ParticleSystemRenderer*>(instances[i].renderer);
            ParticleSystem* system = SystemOf(renderer);
            // Counted a second time; the sum over the batch must equal the total for which the
            // chunk was requested. Entries without particles or without a system take no space.
            const size_t n = system != nullptr ? CountRenderedParticles(*system) : 0;
            if (n == 0)
                continue;
            // Given an output place, RenderParticles only writes there. The null device keeps it
            // from setting a world matrix, which is set once below for the whole chunk.
            RenderParticles(*system, renderer->GetSettings(), channels, vbo, declaration, camera, n, renderer,
                            nullptr, place);
            place += n * 4 * kParticleVertexStride;
        }
        vbo.ReleaseChunk(handle, uint32_t(total * 4), 0);
        // The quads are already in world space, whatever space their system simulates in, so one
        // identity matrix fits every entry of the chunk.
        if (device != nullptr)
            device->SetWorldMatrixAndType(Matrix4x4f::identity, TransformType(0));
        vbo.DrawChunk(handle, channels, declaration);
        // Two triangles and four vertices per particle. A lone entry saved no draw and is not
        // reported as a batch.
        if (device != nullptr && end - first > 1)
            device->AddBatchedDrawStats(int(total * 2), int(total * 4), int(end - first));
        ++draws;
    };
    size_t pendingFirst = 0, pending = 0;
    // The loop has no step of its own, because an entry that does not fit is looked at again after
    // the pending batch has been drawn.
    for (size_t i = 0; i < count;)
    {
        ParticleSystem* system = SystemOf(instances[i].renderer);
        const size_t n = system != nullptr ? CountRenderedParticles(*system) : 0;
        if (pending + n > kMaxParticlesPerChunk)
        {
            if (pending > 0)
            {
                draw(pendingFirst, i, pending);
                pendingFirst = i;
                pending = 0;
                continue; // the current entry again, with an empty sum
            }
            // Nothing is pending here, so the entry alone exceeds the limit. The next batch starts
            // behind it.
            draw(i, i + 1, n);
            pendingFirst = i + 1;
            ++i;
            continue;
        }
        pending += n;
        ++i;
    }
    // The last batch has no following entry to trigger it. When the remaining entries are empty,
    // the sum is 0 and nothing is drawn.
    if (pending > 0)
        draw(pendingFirst, count, pending);
    return draws;
}

void BuildParticleRenderSetup(ParticleRenderSetup& setup, const ParticleRendererSettings& settings,
                              const ParticleRenderCamera& camera, const Matrix4x4f& localToWorld)
{
    // The setup keeps pointers to the view, the matrix and the settings, so these must outlive it.
    setup.view = &camera.view;
    setup.localToWorld = &localToWorld;
    MultiplyMatrices4x4(&camera.view, &localToWorld, &setup.worldView);
    Matrix4x4f::Invert_General3D(camera.view, setup.cameraToWorld);
    // Turned into view space, where GenerateStretchedQuads subtracts it from the particle's
    // velocity.
    setup.cameraVelocity = Rotate3x3(camera.view, camera.velocity);
    setup.renderer = &settings;
    setup.tilesX = setup.tilesY = 1;
    if (camera.orthographic)
    {
        // An orthographic view has the same extent at any depth, so the size limit is a constant.
        setup.orthoMax = camera.farPlaneLength * settings.maxParticleSize;
        setup.perspFactor = 0.0f;
    }
    else
    {
        setup.orthoMax = 0.0f;
        // In perspective the limit grows with depth: a far plane length of 200, a maximum of 0.5
        // and a far clip of 100 give -1, hence a limit of 10 at depth -10. The minus offsets the
        // negative depth. A far clip of zero gives a zero limit instead of a division by zero.
        setup.perspFactor = camera.farClip != 0.0f
                                ? -(camera.farPlaneLength * settings.maxParticleSize) / camera.farClip
                                : 0.0f;
    }
    // A sheet of one frame is the starting state. RenderParticles overwrites the tile values and
    // the frame flag once it knows the system's sheet.
    setup.frameCount = 1.0f;
    setup.tileWidth = setup.tileHeight = 1.0f;
    setup.axisA = Vector3f(-1.0f, 0.0f, 0.0f);
    setup.axisB = Vector3f(0.0f, 0.0f, 1.0f);
    if (settings.renderMode == kParticleRenderHorizontal || settings.renderMode == kParticleRenderVertical)
    {
        if (settings.renderMode == kParticleRenderVertical)
        {
            const Vector3f d = Rotate3x3(camera.view, Vector3f(0.0f, 0.0f, 1.0f));
            // Crossing with the world's up axis makes this axis horizontal. When the two are
            // parallel it becomes zero instead of undefined.
            setup.axisA = NormalizedOrZero(Cross(Vector3f(0.0f, 1.0f, 0.0f), d));
            setup.axisB = Vector3f(0.0f, 1.0f, 0.0f);
        }
        // Both axes are kept in view space, because GenerateAxisQuads turns them back with the
        // camera's matrix.
        setup.axisA = Rotate3x3(camera.view, setup.axisA);
        setup.axisB = Rotate3x3(camera.view, setup.axisB);
    }
    setup.hasFrames = false;
    // The setting runs from 0 to 1 over a quarter turn. At 0 the cosine is 1 and normals point
    // outwards from the centre to the corners; at 1 the sine is 1 and only the common base normal
    // remains.
    const float a = settings.normalDirection * 90.0f * 0.01745329238474369f;
    // Billboard corners lie at half size times the square root of 2 from the centre, the offsets
    // of the other modes at half size. The factor brings them to the same length before they enter
    // the normal.
    const float cornerScale = settings.renderMode == kParticleRenderBillboard ? 0.70710677f : 1.0f;
    setup.cornerNormalFactor = std::cos(a) * cornerScale;
    Vector3f n(0.0f, 0.0f, 1.0f);
    if (settings.renderMode == kParticleRenderHorizontal || settings.renderMode == kParticleRenderVertical)
        n = Rotate3x3(camera.view, NormalizedOrZero(Cross(setup.axisA, setup.axisB)));
    setup.baseNormal = Rotate3x3(setup.cameraToWorld, n) * std::sin(a);
}

void GenerateBillboardQuads(uint8_t* out, const ParticleRenderSetup& setup, const ParticleBuffer& store,
                            const ParticleRenderArrays& arrays, size_t first, size_t end)
{
    // The first two columns of the camera's matrix are its right and up directions in world space,
    // so the quads face the view plane.
    const Vector3f right(setup.cameraToWorld.Get(0, 0), setup.cameraToWorld.Get(1, 0),
                         setup.cameraToWorld.Get(2, 0));
    const Vector3f up(setup.cameraToWorld.Get(0, 1), setup.cameraToWorld.Get(1, 1),
                      setup.cameraToWorld.Get(2, 1));
    for (size_t i = first; i < end; ++i)
    {
        const Vector3f P = setup.localToWorld->MultiplyPoint3(store.position[i]);
        const float h = HalfSize(setup, store.position[i], arrays.sizes[i]);
        // Unrotated, c is the half size and s is 0, so A points to the top left and B to the top
        // right, matching the corner order of the texture coordinates. At a quarter turn A points
        // to the top right, so positive angles turn clockwise on screen.
        const float c = std::cos(store.rotation[i]) * h, s = std::sin(store.rotation[i]) * h;
        const Vector3f A = up * (c + s) + right * (s - c);
        const Vector3f B = up * (c - s) + right * (c + s);
        const Vector3f corners[4] = {P + A, P + B, P - A, P - B};
        const Vector3f offsets[4] = {A, B, -A, -B};
        // The output pointer stands for particle first, not particle 0, so a chunk is filled from
        // its start whatever range it holds.
        WriteQuad(out + (i - first) * 208, setup, arrays, i, corners, offsets);
    }
}

void GenerateStretchedQuads(uint8_t* out, const ParticleRenderSetup& setup, const ParticleBuffer& store,
                            const ParticleRenderArrays& arrays, size_t first, size_t end)
{
    const ParticleRendererSettings& r = *setup.renderer;
    for (size_t i = first; i < end; ++i)
    {
        const Vector3f P = setup.localToWorld->MultiplyPoint3(store.position[i]);
        const float size = arrays.sizes[i];
        const float h = HalfSize(setup, store.position[i], size);
        // Velocity in view space, relative to a chosen share of the camera's own motion, so a
        // moving camera can stretch particles as well.
        const Vector3f v = Rotate3x3(setup.worldView, store.velocity[i] + store.animatedVelocity[i]) -
                           setup.cameraVelocity * r.cameraVelocityScale;
        const float speed2 = float(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
        Vector3f tail = P;
        Vector3f side(h, 0.0f, 0.0f);
        // A nearly still particle has no direction to stretch along. Its tail stays at the head,
        // so the quad has no area.
        if (speed2 > 1e-5f)
        {
            const Vector3f H = setup.view->MultiplyPoint3(P);
            // The tail's distance is the speed times k, that is lengthScale x size + velocityScale
            // x speed. With a length scale of 2, a size of 2, a velocity scale of 0.1 and a speed
            // of 5, k is 0.9 and the distance 4.5. The depth limit affects the width only.
            const float k = r.lengthScale * size * (1.0f / std::sqrt(speed2)) + r.velocityScale;
            const Vector3f T = H - v * k;
            tail = setup.cameraToWorld.MultiplyPoint3(T);
            // The eye is the origin of view space, so this cross product is perpendicular to the
            // plane through eye, head and tail, which gives the width direction on screen. Motion
            // straight along the line of sight makes it zero and the quad collapses.
            const Vector3f cross = Cross(T, H);
            const float length = std::sqrt(cross.x * cross.x + cross.y * cross.y);
            side = length > 0.0f ? Vector3f(cross.x / length * h, cross.y / length * h, 0.0f)
                                 : Vector3f(0.0f, 0.0f, 0.0f);
        }
        const Vector3f S = Rotate3x3(setup.cameraToWorld, side);
        const Vector3f corners[4] = {P + S, tail + S, tail - S, P - S};
        // Both corners on one side share an offset, so normals change across the strip and stay
        // the same along it.
        const Vector3f offsets[4] = {S, S, -S, -S};
        WriteQuad(out + (i - first) * 208, setup, arrays, i, corners, offsets);
    }
}

void GenerateAxisQuads(uint8_t* out, const ParticleRenderSetup& setup, const ParticleBuffer& store,
                       const ParticleRenderArrays& arrays, size_t first, size_t end)
{
    for (size_t i = first; i < end; ++i)
    {
        const Vector3f P = setup.localToWorld->MultiplyPoint3(store.position[i]);
        const float h = HalfSize(setup, store.position[i], arrays.sizes[i]);
        const float c = std::cos(store.rotation[i]) * h, s = std::sin(store.rotation[i]) * h;
        // The corners lie on the two turned axes at the half size from the centre, so unrotated
        // quads stand on a tip relative to these axes, unlike billboards, whose sides lie at that
        // distance.
        const Vector3f A = Rotate3x3(setup.cameraToWorld, setup.axisA * c + setup.axisB * s);
        const Vector3f B = Rotate3x3(setup.cameraToWorld, setup.axisB * c - setup.axisA * s);
        const Vector3f corners[4] = {P + A, P + B, P - A, P - B};
        const Vector3f offsets[4] = {A, B, -A, -B};
        WriteQuad(out + (i - first) * 208, setup, arrays, i, corners, offsets);
    }
}

void GenerateQuads(uint8_t* out, const ParticleRenderSetup& setup, const ParticleBuffer& store,
                   const ParticleRenderArrays& arrays, size_t first, size_t end)
{
    // Writes four vertices for each particle of the range; the output must have room for that.
    // Mesh particles take another path in RenderParticles and never get here.
    switch (setup.renderer->renderMode)
    {
    case kParticleRenderBillboard:
        GenerateBillboardQuads(out, setup, store, arrays, first, end);
        break;
    case kParticleRenderStretched:
        GenerateStretchedQuads(out, setup, store, arrays, first, end);
        break;
    case kParticleRenderHorizontal:
    case kParticleRenderVertical:
        GenerateAxisQuads(out, setup, store, arrays, first, end);
        break;
    default:
        break; // any other value writes nothing
    }
}

// Reorders the store in place together with those per-particle arrays that are given. Null arrays
// are allowed for values not computed yet.
void SortParticles(const Matrix4x4f& m, ParticleBuffer& store, int sortMode, ColorRGBA32* colors,
                   float* sizes, float* frames)
{
    const size_t count = store.Count();
    if (sortMode == kParticleSortNone || count < 2)
        return;
    struct Pair
    {
        uint32_t index;
        uint32_t key;
    };
    std::vector<Pair> pairs(count);
    const float* e = m.m_Data;
    const Vector3f n(e[2], e[6], e[10]);
    const float d = -(e[12] * e[2] + e[13] * e[6] + e[14] * e[10]);
    for (size_t i = 0; i < count; ++i)
    {
        float key;
        if (sortMode == kParticleSortByDistance)
        {
            const Vector3f& p = store.position[i];
            const float plane = float(double(n.x) * p.x + double(n.y) * p.y + double(n.z) * p.z) + d;
            // The cap makes each key negative. Read as unsigned bits, negative floats grow with
            // their magnitude, so -5 ranks above -2 and comes first in the descending order.
            // Values above the cap share one key.
            key = std::min(plane, -1.1920929e-7f);
        }
        else if (sortMode == kParticleSortOldestLast)
            key = 100.0f - store.agePercent[i];
        else
            key = store.agePercent[i];
        uint32_t bits;
        std::memcpy(&bits, &key, 4);
        pairs[i] = Pair{uint32_t(i), bits};
    }
    // Comparing integers stays a valid order even if a key were NaN. The sort is not stable, so
    // particles with equal keys may change places.
    std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.key > b.key; });
    // Apply the order in place: position i takes particle pairs[i].index, followed by swaps.
    std::vector<uint32_t> where(count), at(count);
    // Two inverse tables: where gives the current place of an original particle, at the original
    // particle now in a place. Both are updated after each swap, because later steps ask for
    // particles that have moved in the meantime.
    for (size_t i = 0; i < count; ++i)
        where[i] = at[i] = uint32_t(i);
    for (size_t i = 0; i < count; ++i)
    {
        const uint32_t wanted = pairs[i].index;
        // For the wanted order 2, 0, 1 the first step swaps places 0 and 2, giving 2, 1, 0. The
        // second finds particle 0 at place 2 and swaps it with place 1, giving 2, 0, 1.
        const uint32_t from = where[wanted];
        if (from == i)
            continue;
        store.SwapParticles(i, from);
        // The parallel arrays take the same swap, or a particle would be drawn with another one's
        // colour, size or frame.
        if (colors != nullptr)
            std::swap(colors[i], colors[from]);
        if (sizes != nullptr)
            std::swap(sizes[i], sizes[from]);
        if (frames != nullptr)
            std::swap(frames[i], frames[from]);
        const uint32_t displaced = at[i];
        at[from] = displaced;
        where[displaced] = from;
        at[i] = wanted;
        where[wanted] = uint32_t(i);
    }
}

int ParticleSystemRenderer::RenderParticles(ParticleSystem& system, const ParticleRendererSettings& settings,
                                            const ChannelAssigns& channels, DynamicVBO& vbo,
                                            VertexDeclaration* declaration,
                                            const ParticleRenderCamera& camera, size_t count,
                                            const ParticleSystemRenderer* renderer, GfxDevice* device,
                                            uint8_t* output)
{
    // A mode outside the known range, or the mesh mode without a renderer to supply the meshes,
    // draws nothing and answers 0.
    const bool meshMode = settings.renderMode == kParticleRenderMesh;
    if (settings.renderMode < kParticleRenderBillboard || settings.renderMode > kParticleRenderMesh ||
        (meshMode && renderer == nullptr))
        return 0;
    // Done before any store is read, because the mesh writer takes each particle's axis from it.
    // The cast is needed because the visitor hands out const systems.
    if (meshMode)
        VisitRenderedSystems(system, [](const ParticleSystem& s)
                             { const_cast<ParticleSystem&>(s).EnsureAxisOfRotation(); });
    ParticleBuffer gathered;
    ParticleBuffer* store = &system.GetParticles();
    // Sized by the caller's count, which must be the result of CountRenderedParticles for this
    // same system.
    std::vector<ColorRGBA32> colors(count);
    std::vector<float> sizes(count);
    // The frame array exists only when a drawn system animates a texture sheet.
    bool anyFrames = false;
    VisitRenderedSystems(system,
                         [&anyFrames](const ParticleSystem& s) { anyFrames |= s.GetUVModule().enabled; });
    std::vector<float> frameValues(anyFrames ? count : 0);
    float* frames = anyFrames ? frameValues.data() : nullptr;
    // Backs the gathered buffer, which only wraps this memory. It is declared out here so that it
    // lives until the drawing is done.
    std::vector<uint8_t> block;
    Matrix4x4f localToWorld =
        system.GetSettings().moveWithTransform ? system.GetState().localToWorld : Matrix4x4f::identity;
    // The count exceeds the root's own only when descendants contribute. Otherwise the root's
    // buffer is used directly and nothing is copied.
    if (count > store->Count())
    {
        // Descendant systems are drawn too: gather everything in world space.
        gathered.hasAxisOfRotation = meshMode;
        // The axis flag is set before the block is measured and wrapped, so both steps see the
        // same set of arrays.
        block.resize(gathered.BlockSize(count));
        gathered.WrapExternal(block.data(), count);
        size_t offset = 0;
        VisitRenderedSystems(
            system,
            [&](const ParticleSystem& s)
            {
                const ParticleBuffer& source = s.GetParticles();
                // The bound keeps the copy inside the arrays even if a store held more than was
                // counted.
                const size_t n = std::min(source.Count(), count - offset);
                if (n == 0)
                    return;
                for (size_t i = 0; i < n; ++i)
                {
                    gathered.position[offset + i] = source.position[i];
                    gathered.velocity[offset + i] = source.velocity[i];
                    gathered.animatedVelocity[offset + i] = source.animatedVelocity[i];
                    gathered.rotation[offset + i] = source.rotation[i];
                    gathered.size[offset + i] = source.size[i];
                    gathered.color[offset + i] = source.color[i];
                    gathered.randomSeed[offset + i] = source.randomSeed[i];
                    gathered.agePercent[offset + i] = source.agePercent[i];
                    gathered.invStartLifetime[offset + i] = source.invStartLifetime[i];
                }
                // Systems simulated in world space are copied as they are; local ones are
                // transformed, so the joined store has a single space and needs only an identity
                // matrix.
                if (s.GetSettings().moveWithTransform)
                {
                    const Matrix4x4f& m = s.GetState().localToWorld;
                    for (size_t i = offset; i < offset + n; ++i)
                    {
                        gathered.position[i] = m.MultiplyPoint3(gathered.position[i]);
                        gathered.velocity[i] = m.MultiplyVector3(gathered.velocity[i]);
                        gathered.animatedVelocity[i] = m.MultiplyVector3(gathered.animatedVelocity[i]);
                    }
                }
                // Each system's own modules compute the values for its range. This has to come
                // before the sort, which mixes the ranges.
                s.ComputeRenderValues(gathered, colors.data(), sizes.data(), offset, offset + n, frames);
                offset += n;
            });
        store = &gathered;
        localToWorld = Matrix4x4f::identity;
        Matrix4x4f cameraToWorld;
        Matrix4x4f::Invert_Full(camera.view, cameraToWorld);
        // The values already exist here, so they are passed along to be swapped with the
        // particles.
        SortParticles(cameraToWorld, *store, settings.sortMode, colors.data(), sizes.data(), frames);
    }
    else
    {
        if (settings.sortMode != kParticleSortNone)
        {
            Matrix4x4f cameraToWorld, sortMatrix;
            Matrix4x4f::Invert_Full(camera.view, cameraToWorld);
            MultiplyMatrices3x4(cameraToWorld, localToWorld, sortMatrix);
            // This reorders the system's own particles. The values are computed afterwards from
            // the sorted store, so there are no arrays to swap yet.
            SortParticles(sortMatrix, *store, settings.sortMode, nullptr, nullptr, nullptr);
        }
        system.ComputeRenderValues(*store, colors.data(), sizes.data(), 0, count, frames);
    }

    ParticleRenderSetup setup;
    BuildParticleRenderSetup(setup, settings, camera, localToWorld);
    // The root's sheet layout applies to the gathered descendants as well. Both tile counts must
    // be at least 1 because of the divisions below.
    system.GetTextureSheetTiles(setup.tilesX, setup.tilesY);
    setup.frameCount = float(setup.tilesX * setup.tilesY);
    setup.tileWidth = 1.0f / float(setup.tilesX);
    setup.tileHeight = 1.0f / float(setup.tilesY);
    setup.hasFrames = frames != nullptr;
    ParticleRenderArrays arrays = {colors.data(), sizes.data(), frames};
    if (meshMode)
    {
        // Mesh particles are written in their own space.
        if (device != nullptr)
            device->SetWorldMatrix(localToWorld);
        return RenderMeshParticles(setup, *renderer, *store, arrays, channels, vbo);
    }
    if (output != nullptr)
    {
        // A place in a chunk that the batch owns.
        GenerateQuads(output, setup, *store, arrays, 0, count);
        // The caller releases and draws the shared chunk, so no chunk is counted here.
        return 0;
    }
    if (device != nullptr)
        device->SetWorldMatrix(Matrix4x4f::identity);
    int chunks = 0;
    for (size_t first = 0; first < count;)
    {
        // Large counts are split: 12000 particles become chunks of 5333, 5333 and 1334.
        const size_t n = std::min<size_t>(count - first, kMaxParticlesPerChunk);
        DynamicVBOChunkHandle handle;
        // If no chunk is available, the remaining particles are left out and the chunks drawn so
        // far are answered.
        if (!vbo.GetChunk(kParticleVertexStride, uint32_t(n * 4), 0, kPrimitiveQuads, handle))
            break;
        GenerateQuads(static_cast<uint8_t*>(handle.vbPtr), setup, *store, arrays, first, first + n);
        vbo.ReleaseChunk(handle, uint32_t(n * 4), 0);
        vbo.DrawChunk(handle, channels, declaration);
        ++chunks;
        first += n;
    }
    return chunks;
}

namespace
{
// Borrowed views of one mesh's data, used within a single draw. A channel the mesh lacks has an
// iterator with a null pointer, which the writer tests before reading.
struct MeshRecord
{
    uint32_t vertexCount = 0;
    StrideIterator<Vector3f> positions;
    StrideIterator<Vector3f> normals;
    StrideIterator<Vector4f> tangents;
    StrideIterator<ColorRGBA32> colors;
    StrideIterator<Vector2f> uvs[4];
    int uvDimensions[4] = {0, 0, 0, 0}; // floats per coordinate in the mesh (2 to 4)
    const dynamic_array<uint16_t>* indices = nullptr;
};

enum
{
    // Indices in a chunk are 16 bits wide, so a batch of this many vertices can still be
    // addressed.
    kMeshMaxVertices = 65535,
    kMeshMaxIndices = 31999
};

// The interleaved layout of the mesh mode: vertex, normal, colour, the texture coordinates,
// tangent, each in its default format, in shader channel order.
ChannelInfoArray MeshParticleLayout(uint32_t mask, const int uvDimensions[4], uint32_t& stride)
{
    static const uint8_t kFormats[kShaderChannelCount] = {
        kChannelFormatFloat, kChannelFormatFloat, kChannelFormatColor, kChannelFormatFloat,
        kChannelFormatFloat, kChannelFormatFloat, kChannelFormatFloat, kChannelFormatFloat};
    static const uint8_t kDimensions[kShaderChannelCount] = {3, 3, 4, 2, 2, 2, 2, 4};
    ChannelInfoArray layout;
    stride = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
        if ((mask & (1u << c)) != 0)
        {
            // Each channel starts where the previous one ended. Position, normal, colour and one
            // two-component coordinate get the offsets 0, 12, 24 and 28 and a stride of 36.
            layout.channels[c].stream = 0;
            layout.channels[c].offset = uint8_t(stride);
            layout.channels[c].format = kFormats[c];
            layout.channels[c].dimension = kDimensions[c];
            if (c >= kShaderChannelTexCoord0 && c < kShaderChannelTexCoord0 + 4)
                layout.channels[c].dimension =
                    uint8_t(std::max(2, std::min(4, uvDimensions[c - kShaderChannelTexCoord0])));
            stride += layout.channels[c].CalcSize();
        }
    return layout;
}

// The renderer's meshes, up to the first missing or empty one, with the texture coordinates the shader asks
// for.
int GatherParticleMeshes(const ParticleSystemRenderer& renderer, uint32_t requested, MeshRecord records[4],
                         int& highestUV)
{
    int meshCount = 0;
    for (int slot = 0; slot < 4; ++slot)
    {
        const Mesh* mesh = renderer.GetCachedMesh(slot);
        // Stops instead of skipping, so the records match the slots of the same number.
        if (mesh == nullptr || mesh->GetVertexCount() == 0 || mesh->GetVertexBegin().GetPointer() == nullptr)
            break;
        MeshRecord& r = records[meshCount++];
        r.vertexCount = mesh->GetVertexCount();
        r.positions = mesh->GetVertexBegin();
        r.normals = mesh->GetNormalBegin();
        r.tangents = mesh->GetTangentBegin();
        r.colors = mesh->GetColorBegin();
        for (int uv = 0; uv < 4; ++uv)
            if ((requested & (1u << (kShaderChannelTexCoord0 + uv))) != 0)
            {
                r.uvs[uv] = mesh->GetUvBegin(uv);
                r.uvDimensions[uv] = std::min<int>(
                    4, mesh->GetVertexData().GetChannel(kShaderChannelTexCoord0 + uv).dimension);
                // Only coordinates that a mesh really has raise this. The caller starts it at -1,
                // so with none present the layout gets no texture coordinates at all.
                if (r.uvs[uv].GetPointer() != nullptr)
                    highestUV = std::max(highestUV, uv);
            }
        r.indices = &renderer.GetMeshIndices(slot);
    }
    return meshCount;
}

// Which of the meshes a particle shows, picked by its random seed.
int ChooseParticleMesh(const ParticleBuffer& store, size_t i, int meshCount)
{
    // Depends on the particle's seed alone, so a particle keeps its mesh from frame to frame, and
    // the sizing and writing passes of a batch agree on it.
    const float u = ParticleRandom(store.randomSeed[i], uint32_t(-1135456673));
    // Equal intervals: with 3 meshes, 0.5 lies between 1/3 and 2/3 and picks mesh 1. A value on a
    // border goes to the lower mesh, and one that no interval holds falls back to mesh 0.
    for (int j = 0; j < meshCount; ++j)
        if (float(j) / float(meshCount) <= u && u <= float(j + 1) / float(meshCount))
            return j;
    return 0;
}

// Writes a particle's copy of its mesh, placed, turned, sized and coloured by the particle, into the chunk.
struct MeshParticleWriter
{
    // The references make a writer usable only inside the call that created it.
    const ParticleRenderSetup& setup;
    const ParticleBuffer& store;
    const ParticleRenderArrays& arrays;
    const ChannelInfoArray& layout;
    uint32_t stride;
    bool wantNormal;
    bool wantTangent;
    int highestUV;

    void Write(const MeshRecord& r, size_t i, uint8_t* out, uint32_t written) const
    {
        // Particles without an axis, or with one of almost no length, turn about the y axis.
        Vector3f axis = store.hasAxisOfRotation ? store.axisOfRotation[i] : Vector3f(0.0f, 1.0f, 0.0f);
        const float length = Magnitude(axis);
        axis = length > 1e-5f ? axis / length : Vector3f(0.0f, 1.0f, 0.0f);
        // A quaternion takes half the angle: the axis times its sine, and its cosine as the fourth
        // part.
        const float half = store.rotation[i] * 0.5f;
        const Vector3f v = axis * std::sin(half);
        Matrix4x4f R;
        R.SetTR(store.position[i], Quaternionf(v.x, v.y, v.z, std::cos(half)));
        // M adds the size to the rotation columns and leaves the translation alone. Normals and
        // tangents use the unscaled R, so their lengths do not change with the particle's size.
        Matrix4x4f M = R;
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                M.Get(row, col) *= arrays.sizes[i];
        const ColorRGBA32 particleColor = arrays.colors[i];
        int column = 0, row = 0;
        float blend = 0.0f;
        if (setup.hasFrames && arrays.frames != nullptr)
        {
            const float f = arrays.frames[i] * setup.frameCount;
            const int n = int(f);
            blend = f - float(n);
            column = n % setup.tilesX;
            row = n / setup.tilesX;
        }
        for (uint32_t k = 0; k < r.vertexCount; ++k)
        {
            // The index counts from the start of the chunk, behind the vertices that earlier
            // particles of the batch have written.
            uint8_t* vertex = out + size_t(written + k) * stride;
            const Vector3f position = M.MultiplyPoint3(r.positions[k]);
            std::memcpy(vertex + layout.channels[kShaderChannelVertex].offset, &position, 12);
            if (wantNormal)
            {
                const Vector3f normal = r.normals.GetPointer() != nullptr ? R.MultiplyVector3(r.normals[k])
                                                                          : Vector3f(0.0f, 0.0f, 0.0f);
                std::memcpy(vertex + layout.channels[kShaderChannelNormal].offset, &normal, 12);
            }
            if (wantTangent)
            {
                float tangent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                if (r.tangents.GetPointer() != nullptr)
                {
                    const Vector4f& t = r.tangents[k];
                    const Vector3f turned = R.MultiplyVector3(Vector3f(t.x, t.y, t.z));
                    // The fourth component is the tangent's handedness and must not be rotated.
                    tangent[0] = turned.x, tangent[1] = turned.y, tangent[2] = turned.z, tangent[3] = t.w;
                }
                std::memcpy(vertex + layout.channels[kShaderChannelTangent].offset, tangent, 16);
            }
            const ColorRGBA32 vertexColor =
                r.colors.GetPointer() != nullptr ? r.colors[k] : ColorRGBA32(255, 255, 255, 255);
            ColorRGBA32 color;
            // The added 1 lets a shift stand in for a division by 255: with 200 and 255 the result
            // is 200, with 200 and 128 it is 100. A mesh without colours counts as white and
            // leaves the particle's colour as it is.
            for (int c = 0; c < 4; ++c)
                color[c] = uint8_t((uint32_t(particleColor[c]) * (uint32_t(vertexColor[c]) + 1)) >> 8);
            std::memcpy(vertex + layout.channels[kShaderChannelColor].offset, &color, 4);
            for (int uv = 0; uv <= highestUV; ++uv)
            {
                // The mesh's own components, padded with zeros to the layout's dimension.
                float value[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                const int dimension = r.uvDimensions[uv];
                if (r.uvs[uv].GetPointer() != nullptr)
                {
                    // Copies as many components as the mesh has, at least two, which may reach
                    // past the iterator's two-component type into the following floats of the same
                    // coordinate.
                    std::memcpy(value, &r.uvs[uv][k], size_t(std::max(2, dimension)) * 4);
                    if (setup.hasFrames)
                    {
                        // Maps the mesh's coordinate into the current tile. In a sheet of 4 x 2 at
                        // column 1, row 1, the point (0.5, 0.5) becomes (0.375, 0.25).
                        value[0] = value[0] * setup.tileWidth + float(column) * setup.tileWidth;
                        value[1] = value[1] * setup.tileHeight + (1.0f - setup.tileHeight) -
                                   float(row) * setup.tileHeight;
                        // A third component carries the blend towards the next frame.
                        if (dimension > 2)
                            value[2] = blend;
                        if (dimension > 3)
                            value[3] = 0.0f;
                    }
                }
                const ChannelInfo& channel = layout.channels[kShaderChannelTexCoord0 + uv];
                // The layout may have more components than this mesh when another mesh has them;
                // the zeros above fill the difference.
                std::memcpy(vertex + channel.offset, value, size_t(channel.dimension) * 4);
            }
        }
    }
};
} // namespace

int RenderMeshParticles(const ParticleRenderSetup& setup, const ParticleSystemRenderer& renderer,
                        const ParticleBuffer& store, const ParticleRenderArrays& arrays,
                        const ChannelAssigns& channels, DynamicVBO& vbo)
{
    const uint32_t requested = channels.GetSourceMap();
    MeshRecord records[4];
    int highestUV = -1;
    const int meshCount = GatherParticleMeshes(renderer, requested, records, highestUV);
    if (meshCount == 0 || store.Count() == 0)
        return 0;
    const bool wantTangent = (requested & (1u << kShaderChannelTangent)) != 0;
    // A shader that asks for tangents gets normals as well, even if it did not request them.
    const bool wantNormal = wantTangent || (requested & (1u << kShaderChannelNormal)) != 0;
    // Position and colour are in the layout in any case, because the writer stores both without a
    // test.
    uint32_t mask = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);
    if (wantNormal)
        mask |= 1u << kShaderChannelNormal;
    if (wantTangent)
        mask |= 1u << kShaderChannelTangent;
    // Runs without gaps up to the highest coordinate found. One that no mesh supplies is still
    // laid out and written as zeros, matching the writer's loop.
    for (int uv = 0; uv <= highestUV; ++uv)
        mask |= 1u << (kShaderChannelTexCoord0 + uv);
    uint32_t stride = 0;
    // Each texture coordinate has the larger of 2 and the largest dimension any used mesh has.
    int uvDimensions[4] = {2, 2, 2, 2};
    // Meshes of one draw share a single vertex layout, so each coordinate must be wide enough for
    // the mesh with the most components.
    for (int m = 0; m < meshCount; ++m)
        for (int uv = 0; uv < 4; ++uv)
            if (records[m].uvs[uv].GetPointer() != nullptr)
                uvDimensions[uv] = std::max(uvDimensions[uv], records[m].uvDimensions[uv]);
    const ChannelInfoArray layout = MeshParticleLayout(mask, uvDimensions, stride);
    VertexDeclaration* declaration =
        GetMeshVertexFormatCache().GetMeshVertexFormat(layout)->GetVertexDeclaration(requested, nullptr);
    const MeshParticleWriter writer{setup, store, arrays, layout, stride, wantNormal, wantTangent, highestUV};
    const size_t count = store.Count();
    int chunks = 0;
    for (size_t first = 0; first < count;)
    {
        // The batch: particles while the totals stay within the chunk limits (at least one).
        uint32_t vertices = 0, indices = 0;
        size_t end = first;
        while (end < count)
        {
            const MeshRecord& r = records[ChooseParticleMesh(store, end, meshCount)];
            const uint32_t indexCount = uint32_t(r.indices->size());
            // With a mesh of 24 vertices and 36 indices the index limit decides: 888 copies use
            // 31968 indices, and one more would exceed it. The first particle skips the test, so a
            // mesh beyond the limits gets a batch of its own and the loop still advances.
            if (end > first &&
                (vertices + r.vertexCount > kMeshMaxVertices || indices + indexCount > kMeshMaxIndices))
                break;
            vertices += r.vertexCount;
            indices += indexCount;
            ++end;
        }
        DynamicVBOChunkHandle handle;
        if (!vbo.GetChunk(stride, vertices, indices, kPrimitiveTriangles, handle))
            break;
        uint8_t* out = static_cast<uint8_t*>(handle.vbPtr);
        uint16_t* outIndices = handle.ibPtr;
        uint32_t written = 0;
        for (size_t i = first; i < end; ++i)
        {
            const MeshRecord& r = records[ChooseParticleMesh(store, i, meshCount)];
            writer.Write(r, i, out, written);
            // Indices are written only if the chunk has an index buffer. Each is moved by the
            // vertices already written: index 5 of a second copy of a 24-vertex mesh becomes 29.
            if (outIndices != nullptr)
                for (uint16_t index : *r.indices)
                    *outIndices++ = uint16_t(index + written);
            written += r.vertexCount;
        }
        vbo.ReleaseChunk(handle, vertices, indices);
        vbo.DrawChunk(handle, channels, declaration);
        ++chunks;
        // The next batch begins at the particle that did not fit, so none is skipped or drawn
        // twice.
        first = end;
    }
    return chunks;
}
