#include "Runtime/Meshes/MeshRenderer.h"

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/BatchInstance.h"
#include "Runtime/Meshes/DrawUtil.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshBatching.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

#include <algorithm>
#include <limits>

namespace
{
void MeshRendererMeshChangedHandler(void* receiver, int, MessageData&)
{
    static_cast<MeshRenderer*>(receiver)->OnMeshChanged();
}

void MeshRendererMeshDeletedHandler(void* receiver, int, MessageData&)
{
    static_cast<MeshRenderer*>(receiver)->OnMeshDeleted();
}

void RegisterMeshRendererClassOnly()
{
    MeshRenderer::RegisterClass();
}

// The queued instances as the device layer's draw list: each one is drawn by its own
// renderer (all of one renderer type, as the queue holds one).
class MeshRendererInstanceList final : public MatrixDrawList
{
public:
    explicit MeshRendererInstanceList(const RenderMultipleMeshData& data) : m_Data(data) {}
    size_t GetObjectCount() const override { return m_Data.instances != nullptr ? m_Data.count : 0; }
    const Matrix4x4f& GetObjectMatrix(size_t index) const override
    {
        return m_Data.instances[index].worldMatrix;
    }
    uint32_t GetObjectTransformType(size_t index) const override
    {
        return m_Data.instances[index].transformType;
    }
    void DrawObject(size_t index, const ChannelAssigns& channels) override
    {
        const BatchInstance& instance = m_Data.instances[index];
        if (instance.renderer != nullptr)
            instance.renderer->Render(instance.subsetIndex, channels);
    }

private:
    const RenderMultipleMeshData& m_Data;
};
} // namespace

void RegisterMeshRendererClass()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterInitializeClassCallback(MeshRenderer::GetClassIDStatic(), &RegisterMeshRendererClassOnly,
                                    &MeshRenderer::InitializeClass, nullptr, nullptr);
}

MeshRenderer::MeshRenderer(MemLabelId label, ObjectCreationMode mode) : Renderer(kRendererMesh, label, mode)
{
}

MeshRenderer::~MeshRenderer() = default;

void MeshRenderer::InitializeClass()
{
    Zelva::GameObject::RegisterMessageHandler(MeshRenderer::GetClassIDStatic(), kDidModifyBounds,
                                              &MeshRendererMeshChangedHandler, 0);
    Zelva::GameObject::RegisterMessageHandler(MeshRenderer::GetClassIDStatic(), kDidModifyMesh,
                                              &MeshRendererMeshChangedHandler, 0);
    Zelva::GameObject::RegisterMessageHandler(MeshRenderer::GetClassIDStatic(), kDidDeleteMesh,
                                              &MeshRendererMeshDeletedHandler, 0);
}

template <class TransferFunction> void MeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(m_AdditionalVertexStreams, "m_AdditionalVertexStreams", kHideInEditorMask);
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(MeshRenderer)

void MeshRenderer::MainThreadCleanup()
{
    m_MeshNode.RemoveFromList();
    Renderer::MainThreadCleanup();
}

void MeshRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Renderer::AwakeFromLoad(mode);
    UpdateCachedMesh();
}

Mesh* MeshRenderer::GetAdditionalVertexStreams() const
{
    return m_AdditionalVertexStreams.IsNull() ? nullptr : static_cast<Mesh*>(m_AdditionalVertexStreams);
}

void MeshRenderer::SetAdditionalVertexStreams(Mesh* mesh)
{
    m_AdditionalVertexStreams = PPtr<Mesh>(mesh);
}

void MeshRenderer::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_SharedMesh = mesh;
    UpdateCachedMesh();
}

void MeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_SharedMesh.IsNull() ? nullptr : static_cast<Mesh*>(m_SharedMesh);
    if (mesh == m_CachedMesh)
        return;
    // A renderer that changes mesh leaves its static batch.
    if (m_CachedMesh != nullptr)
        ClearSubsetIndices();
    m_CachedMesh = mesh;
    SetTransformDirty();
    BoundsChanged();
    m_MeshNode.RemoveFromList();
    if (mesh != nullptr)
        mesh->AddObjectUser(m_MeshNode);
}

void MeshRenderer::OnMeshDeleted()
{
    m_CachedMesh = nullptr;
    m_MeshLost = true;
    UpdateManagerState(true);
}

void MeshRenderer::UpdateRenderer()
{
    // Not while the mesh is being deleted: looking it up there would read it back at once.
    if (m_MeshLost)
    {
        m_MeshLost = false;
        UpdateCachedMesh();
    }
    Renderer::UpdateRenderer();
}

void MeshRenderer::OnMeshChanged()
{
    SetTransformDirty();
    BoundsChanged();
}

int MeshRenderer::GetClampedSubMesh(int materialIndex) const
{
    // A stored sub-mesh index past the mesh's sub-meshes uses the last one.
    const int subMesh = GetSubsetIndex(materialIndex);
    const int count = int(m_CachedMesh->GetSubMeshCount());
    return std::clamp(subMesh, 0, std::max(count - 1, 0));
}

void MeshRenderer::UpdateLocalAABB()
{
    AABB& local = m_TransformInfo.localAABB;
    if (m_CachedMesh == nullptr)
    {
        local = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
        return;
    }
    if (GetSubsetIndices().empty() || m_CachedMesh->GetSubMeshCount() == 0)
    {
        local = m_CachedMesh->GetLocalAABB();
        return;
    }
    if (GetMaterialCount() == 1)
    {
        local = m_CachedMesh->GetBounds(size_t(GetClampedSubMesh(0)));
        return;
    }
    const float infinity = std::numeric_limits<float>::infinity();
    Vector3f minimum(infinity, infinity, infinity);
    Vector3f maximum(-infinity, -infinity, -infinity);
    for (int i = 0; i < GetMaterialCount(); ++i)
    {
        const AABB& bounds = m_CachedMesh->GetBounds(size_t(GetClampedSubMesh(i)));
        const Vector3f low = bounds.GetCenter() - bounds.GetExtent();
        const Vector3f high = bounds.GetCenter() + bounds.GetExtent();
        minimum =
            Vector3f(std::min(minimum.x, low.x), std::min(minimum.y, low.y), std::min(minimum.z, low.z));
        maximum =
            Vector3f(std::max(maximum.x, high.x), std::max(maximum.y, high.y), std::max(maximum.z, high.z));
    }
    local = AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
}

void MeshRenderer::Render(int subsetIndex, const ChannelAssigns& channels)
{
    if (m_CachedMesh == nullptr)
        return;
    if (const MaterialPropertyBlock* block = GetCustomProperties())
        GetGfxDevice().SetMaterialProperties(*block);
    DrawUtil::DrawMeshRaw(channels, *m_CachedMesh, subsetIndex, GetInstanceID(),
                          GetAdditionalVertexStreams());
}

void MeshRenderer::RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels)
{
    RenderMultipleMeshes(data, channels);
}

void RenderBatchInstancesByMatrices(const RenderMultipleMeshData& data, const ChannelAssigns& channels)
{
    MeshRendererInstanceList instances(data);
    DrawMeshForMatrices(GetGfxDevice(), instances, channels);
}

int MeshRenderer::GetStaticBatchIndex() const
{
    if (GetSubsetIndices().empty() || m_CachedMesh == nullptr)
        return 0;
    return m_CachedMesh->GetInstanceID();
}

uint32_t MeshRenderer::GetMeshIDSmall() const
{
    return m_CachedMesh != nullptr ? m_CachedMesh->GetInternalMeshID() : 0;
}
