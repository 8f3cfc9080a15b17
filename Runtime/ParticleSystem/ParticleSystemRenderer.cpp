#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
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

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
void RegisterParticleSystemRendererOnly()
{
    ParticleSystemRenderer::RegisterClass();
}

void RendererMeshDeleted(void* receiver, int, MessageData& data)
{
    static_cast<ParticleSystemRenderer*>(receiver)->OnMeshDeleted(data.GetDataPtr<Mesh>());
}

// The systems a renderer draws: its own, then depth first every child game object that has a
// ParticleSystem and no ParticleSystemRenderer (a child with a renderer is skipped whole).
template <class F> void VisitRenderedSystems(const ParticleSystem& system, F f)
{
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
        if (const ParticleSystem* childSystem = child->QueryComponent<ParticleSystem>())
            VisitRenderedSystems(*childSystem, f);
    }
}

// The box moved by a rotation and translation (absolute rotated extents).
AABB TransformAABB(const AABB& box, const Matrix4x4f& m)
{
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
    const float length = Magnitude(v);
    return length <= 1e-5f ? Vector3f(0.0f, 0.0f, 0.0f) : v / length;
}

struct BillboardVertex
{
    Vector3f position;
    Vector3f normal;
    uint32_t color;
    float uv[2];
    float tangent[4];
};
static_assert(sizeof(BillboardVertex) == 52, "billboard vertices are 52 bytes");

const float kCornerUV[4][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};

// Half size after the depth limit.
float HalfSize(const ParticleRenderSetup& setup, const Vector3f& position, float size)
{
    const Matrix4x4f& wv = setup.worldView;
    const float depth =
        wv.Get(2, 0) * position.x + wv.Get(2, 1) * position.y + wv.Get(2, 2) * position.z + wv.Get(2, 3);
    const float m = depth * setup.perspFactor + setup.orthoMax;
    return m < 0.0f ? 0.5f * size : 0.5f * std::min(size, m);
}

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
        const float f = arrays.frames[i] * setup.frameCount;
        const int n = int(f);
        blend = f - float(n);
        FrameUV(setup, n, uv);
        FrameUV(setup, n + 1, next);
    }
    else
    {
        std::memcpy(uv, kCornerUV, sizeof(uv));
        std::memcpy(next, kCornerUV, sizeof(next));
    }
    for (int c = 0; c < 4; ++c)
    {
        BillboardVertex& v = vertices[c];
        v.position = corners[c];
        v.normal = setup.baseNormal + offsets[c] * setup.cornerNormalFactor;
        v.color = arrays.colors[i].GetUInt32();
        v.uv[0] = uv[c][0];
        v.uv[1] = uv[c][1];
        v.tangent[0] = next[c][0];
        v.tangent[1] = next[c][1];
        v.tangent[2] = blend;
        v.tangent[3] = 0.0f;
    }
    std::memcpy(out, vertices, sizeof(vertices));
}
} // namespace

void RegisterParticleSystemRendererClass()
{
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
    RefreshMeshCache();
}

void ParticleSystemRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    if (!(m_Settings.maxParticleSize > 0.0f))
        m_Settings.maxParticleSize = 0.0f;
    m_Settings.normalDirection = std::clamp(m_Settings.normalDirection, 0.0f, 1.0f);
    if (!(m_Settings.normalDirection == m_Settings.normalDirection))
        m_Settings.normalDirection = 0.0f;
}

void ParticleSystemRenderer::Reset()
{
    Renderer::Reset();
    m_Settings = ParticleRendererSettings();
    for (PPtr<Mesh>& mesh : meshes)
        mesh = PPtr<Mesh>();
    m_Bounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
}

void ParticleSystemRenderer::RefreshMeshCache()
{
    for (int i = 0; i < 4; ++i)
    {
        m_MeshUsers[i].RemoveFromList();
        m_CachedMeshes[i] = nullptr;
    }
    int slot = 0;
    for (const PPtr<Mesh>& reference : meshes)
    {
        Mesh* mesh = reference.IsNull() ? nullptr : static_cast<Mesh*>(reference);
        if (mesh == nullptr || mesh->GetSubMeshCount() != 1)
            continue;
        m_CachedMeshes[slot] = mesh;
        // The renderer enters each mesh's user list once.
        bool listed = false;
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
    for (int slot = 0; slot < 4; ++slot)
        if (mesh == nullptr || m_CachedMeshes[slot] == mesh)
        {
            m_CachedMeshes[slot] = nullptr;
            m_MeshUsers[slot].RemoveFromList();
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
    return TransformAABB(m_Bounds, transform->GetLocalToWorldMatrixNoScale());
}

void ParticleSystemRenderer::SetBounds(const AABB& bounds)
{
    m_Bounds = bounds;
    UpdateManagerState(true);
}

void ParticleSystemRenderer::UpdateRenderer()
{
    Zelva::GameObject* go = GetGameObjectPtr();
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
    Matrix4x4f worldToRenderer = Matrix4x4f::identity;
    if (rootTransform != nullptr)
        worldToRenderer = rootTransform->GetWorldToLocalMatrixNoScale();
    bool first = true;
    VisitRenderedSystems(root,
                         [&](const ParticleSystem& system)
                         {
                             const MinMaxAABB& bounds = system.GetState().bounds;
                             AABB box(bounds.GetCenter(), bounds.GetExtent());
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
    VisitRenderedSystems(system, [&count](const ParticleSystem& s) { count += s.GetParticles().Count(); });
    return count;
}

void ParticleSystemRenderer::Render(int, const ChannelAssigns& channels)
{
    ParticleSystem::SyncJobs();
    Zelva::GameObject* go = GetGameObjectPtr();
    ParticleSystem* system = go != nullptr ? go->QueryComponent<ParticleSystem>() : nullptr;
    if (system == nullptr)
        return;
    const size_t count = CountRenderedParticles(*system);
    if (count == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    if (const MaterialPropertyBlock* properties = GetCustomProperties())
        device.SetMaterialProperties(*properties);
    ParticleRenderCamera camera;
    camera.view = device.GetViewMatrix();
    if (CameraManagerInterface* cameras = GetCameraManagerInterface())
        if (Camera* current = cameras->GetCurrentCamera())
        {
            camera.orthographic = current->GetOrthographic();
            camera.farPlaneLength = current->CalculateFarPlaneWorldSpaceLength();
            camera.farClip = current->GetFar();
            camera.velocity = current->GetVelocity();
        }
    static MeshVertexFormat* s_Format = nullptr;
    if (s_Format == nullptr)
        s_Format = GetMeshVertexFormatCache().GetMeshVertexFormatForChannels(kParticleChannelMask);
    VertexDeclaration* declaration = s_Format->GetVertexDeclaration(channels.GetSourceMap(), nullptr);
    device.SetWorldMatrix(Matrix4x4f::identity);
    RenderParticles(*system, m_Settings, channels, device.GetDynamicVBO(), declaration, camera, count);
}

void BuildParticleRenderSetup(ParticleRenderSetup& setup, const ParticleRendererSettings& settings,
                              const ParticleRenderCamera& camera, const Matrix4x4f& localToWorld)
{
    setup.view = &camera.view;
    setup.localToWorld = &localToWorld;
    MultiplyMatrices4x4(&camera.view, &localToWorld, &setup.worldView);
    Matrix4x4f::Invert_General3D(camera.view, setup.cameraToWorld);
    setup.cameraVelocity = Rotate3x3(camera.view, camera.velocity);
    setup.renderer = &settings;
    setup.tilesX = setup.tilesY = 1;
    if (camera.orthographic)
    {
        setup.orthoMax = camera.farPlaneLength * settings.maxParticleSize;
        setup.perspFactor = 0.0f;
    }
    else
    {
        setup.orthoMax = 0.0f;
        setup.perspFactor = camera.farClip != 0.0f
                                ? -(camera.farPlaneLength * settings.maxParticleSize) / camera.farClip
                                : 0.0f;
    }
    setup.frameCount = 1.0f;
    setup.tileWidth = setup.tileHeight = 1.0f;
    setup.axisA = Vector3f(-1.0f, 0.0f, 0.0f);
    setup.axisB = Vector3f(0.0f, 0.0f, 1.0f);
    if (settings.renderMode == kParticleRenderHorizontal || settings.renderMode == kParticleRenderVertical)
    {
        if (settings.renderMode == kParticleRenderVertical)
        {
            const Vector3f d = Rotate3x3(camera.view, Vector3f(0.0f, 0.0f, 1.0f));
            setup.axisA = NormalizedOrZero(Cross(Vector3f(0.0f, 1.0f, 0.0f), d));
            setup.axisB = Vector3f(0.0f, 1.0f, 0.0f);
        }
        setup.axisA = Rotate3x3(camera.view, setup.axisA);
        setup.axisB = Rotate3x3(camera.view, setup.axisB);
    }
    setup.hasFrames = false;
    const float a = settings.normalDirection * 90.0f * 0.01745329238474369f;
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
    const Vector3f right(setup.cameraToWorld.Get(0, 0), setup.cameraToWorld.Get(1, 0),
                         setup.cameraToWorld.Get(2, 0));
    const Vector3f up(setup.cameraToWorld.Get(0, 1), setup.cameraToWorld.Get(1, 1),
                      setup.cameraToWorld.Get(2, 1));
    for (size_t i = first; i < end; ++i)
    {
        const Vector3f P = setup.localToWorld->MultiplyPoint3(store.position[i]);
        const float h = HalfSize(setup, store.position[i], arrays.sizes[i]);
        const float c = std::cos(store.rotation[i]) * h, s = std::sin(store.rotation[i]) * h;
        const Vector3f A = up * (c + s) + right * (s - c);
        const Vector3f B = up * (c - s) + right * (c + s);
        const Vector3f corners[4] = {P + A, P + B, P - A, P - B};
        const Vector3f offsets[4] = {A, B, -A, -B};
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
        const Vector3f v = Rotate3x3(setup.worldView, store.velocity[i] + store.animatedVelocity[i]) -
                           setup.cameraVelocity * r.cameraVelocityScale;
        const float speed2 = float(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
        Vector3f tail = P;
        Vector3f side(h, 0.0f, 0.0f);
        if (speed2 > 1e-5f)
        {
            const Vector3f H = setup.view->MultiplyPoint3(P);
            const float k = r.lengthScale * size * (1.0f / std::sqrt(speed2)) + r.velocityScale;
            const Vector3f T = H - v * k;
            tail = setup.cameraToWorld.MultiplyPoint3(T);
            const Vector3f cross = Cross(T, H);
            const float length = std::sqrt(cross.x * cross.x + cross.y * cross.y);
            side = length > 0.0f ? Vector3f(cross.x / length * h, cross.y / length * h, 0.0f)
                                 : Vector3f(0.0f, 0.0f, 0.0f);
        }
        const Vector3f S = Rotate3x3(setup.cameraToWorld, side);
        const Vector3f corners[4] = {P + S, tail + S, tail - S, P - S};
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
        const Vector3f A = Rotate3x3(setup.cameraToWorld, setup.axisA * c + setup.axisB * s);
        const Vector3f B = Rotate3x3(setup.cameraToWorld, setup.axisB * c - setup.axisA * s);
        const Vector3f corners[4] = {P + A, P + B, P - A, P - B};
        const Vector3f offsets[4] = {A, B, -A, -B};
        WriteQuad(out + (i - first) * 208, setup, arrays, i, corners, offsets);
    }
}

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
    std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.key > b.key; });
    // Apply the order in place: position i takes particle pairs[i].index, followed by swaps.
    std::vector<uint32_t> where(count), at(count);
    for (size_t i = 0; i < count; ++i)
        where[i] = at[i] = uint32_t(i);
    for (size_t i = 0; i < count; ++i)
    {
        const uint32_t wanted = pairs[i].index;
        const uint32_t from = where[wanted];
        if (from == i)
            continue;
        store.SwapParticles(i, from);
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
                                            const ParticleRenderCamera& camera, size_t count)
{
    if (settings.renderMode < kParticleRenderBillboard || settings.renderMode > kParticleRenderVertical)
        return 0; // the mesh mode is not drawn yet
    ParticleBuffer gathered;
    ParticleBuffer* store = &system.GetParticles();
    std::vector<ColorRGBA32> colors(count);
    std::vector<float> sizes(count);
    std::vector<uint8_t> block;
    Matrix4x4f localToWorld =
        system.GetSettings().moveWithTransform ? system.GetState().localToWorld : Matrix4x4f::identity;
    if (count > store->Count())
    {
        // Descendant systems are drawn too: gather everything in world space.
        block.resize(gathered.BlockSize(count));
        gathered.WrapExternal(block.data(), count);
        size_t offset = 0;
        VisitRenderedSystems(
            system,
            [&](const ParticleSystem& s)
            {
                const ParticleBuffer& source = s.GetParticles();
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
                s.ComputeRenderValues(gathered, colors.data(), sizes.data(), offset, offset + n);
                offset += n;
            });
        store = &gathered;
        localToWorld = Matrix4x4f::identity;
        Matrix4x4f cameraToWorld;
        Matrix4x4f::Invert_Full(camera.view, cameraToWorld);
        SortParticles(cameraToWorld, *store, settings.sortMode, colors.data(), sizes.data(), nullptr);
    }
    else
    {
        if (settings.sortMode != kParticleSortNone)
        {
            Matrix4x4f cameraToWorld, sortMatrix;
            Matrix4x4f::Invert_Full(camera.view, cameraToWorld);
            MultiplyMatrices3x4(cameraToWorld, localToWorld, sortMatrix);
            SortParticles(sortMatrix, *store, settings.sortMode, nullptr, nullptr, nullptr);
        }
        system.ComputeRenderValues(*store, colors.data(), sizes.data(), 0, count);
    }

    ParticleRenderSetup setup;
    BuildParticleRenderSetup(setup, settings, camera, localToWorld);
    ParticleRenderArrays arrays = {colors.data(), sizes.data(), nullptr};
    int chunks = 0;
    for (size_t first = 0; first < count;)
    {
        const size_t n = std::min<size_t>(count - first, kMaxParticlesPerChunk);
        DynamicVBOChunkHandle handle;
        if (!vbo.GetChunk(kParticleVertexStride, uint32_t(n * 4), 0, kPrimitiveQuads, handle))
            break;
        uint8_t* out = static_cast<uint8_t*>(handle.vbPtr);
        switch (settings.renderMode)
        {
        case kParticleRenderBillboard:
            GenerateBillboardQuads(out, setup, *store, arrays, first, first + n);
            break;
        case kParticleRenderStretched:
            GenerateStretchedQuads(out, setup, *store, arrays, first, first + n);
            break;
        default:
            GenerateAxisQuads(out, setup, *store, arrays, first, first + n);
            break;
        }
        vbo.ReleaseChunk(handle, uint32_t(n * 4), 0);
        vbo.DrawChunk(handle, channels, declaration);
        ++chunks;
        first += n;
    }
    return chunks;
}
