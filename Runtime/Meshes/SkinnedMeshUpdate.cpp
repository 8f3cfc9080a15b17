// The frame's skinning pass: the visible skinned renderers each get a SkinMeshInfo record
// with their skin matrices and blend-shape weights; GPU records are skinned by the device's
// stream output at once, CPU records go to the device in one batch of geometry jobs that
// write straight into the renderers' mapped vertex buffers.

#include "Runtime/Foundation/Interfaces/IPhysics.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshBuffers.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/SkinnedMeshSkinning.h"
#include "Runtime/Foundation/Interfaces/IAnimation.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <cstring>
#include <vector>

namespace
{
// What the device's geometry job gets: the block the device fills with the mapped memory,
// followed by the record the mapped memory is for.
struct SkinGeometryJob
{
    // This has to stay the first member: SkinMesh hands out the address of data, and the job
    // function casts that pointer back to the whole SkinGeometryJob.
    GeometryJobData data;
    SkinMeshInfo* info = nullptr;
};

// Runs as the geometry job for one CPU record. It deletes the wrapper that SkinMesh allocated, so
// each scheduled instruction must reach this function exactly once.
void SkinGeometryJobFunc(GeometryJobData* data)
{
    SkinGeometryJob* job = reinterpret_cast<SkinGeometryJob*>(data);
    // The mapped address is known only now, long after the record was prepared, so it has to be
    // put into the record before the deform call.
    job->info->destinationOverride = data->vertexData;
    // Without a mapped buffer there is nowhere to write: the record only gets freed.
    if (data->vertexData == nullptr)
        job->info->destination = nullptr;
    DeformSkinnedMeshJob(job->info);
    delete job;
}

// The buffer usage of a renderer's skinned vertices.
GfxBufferMode SkinnedBufferMode(const GfxDevice& device, bool gpu)
{
    // SkinOnGPU writes its result into the renderer's vertex buffer, which therefore needs the
    // stream-out mode. Preparation and UploadCloths both take the mode from this helper, so they
    // agree on it.
    if (gpu)
        return kGfxBufferModeStreamOut;
    return device.GetRenderer() == kGfxRendererOpenGL ? kGfxBufferModeDynamicNoDiscard
                                                      : kGfxBufferModeDynamic;
}
} // namespace

// Builds the record in stages: choose skin, blend or neither, allocate, fill or schedule the
// matrices, copy the weights, then set up source and output. Returns null when there is nothing to
// skin or a step fails, and has then released the record. Otherwise the caller owns it and must
// release it or pass it to SkinMesh.
SkinMeshInfo* SkinnedMeshRenderer::PrepareSkinCommon(uint32_t flags, JobBatchDispatcher* dispatcher)
{
    // Cleared ahead of the early returns, so a renderer with nothing to skin drops the request as
    // well.
    m_SkinNeeded = false;
    Mesh* mesh = m_CachedMesh;
    if (!IsGfxDevice() || mesh == nullptr || mesh->GetSubMeshCount() == 0 || mesh->GetVertexCount() == 0 ||
        !mesh->HasVertexData())
        return nullptr;

    int bones = int(mesh->GetBindposeCount());
    const uint32_t validWeights = GetValidBlendShapeWeightCount();
    bool skin = false;
    bool blend = false;
    bool gpu = false;
    // The influences index the matrix array, which holds one entry per bind pose, so a mesh whose
    // indices don't fit that count is refused before anything is allocated.
    if (bones > 0 && !mesh->VerifyBoneIndices(bones))
    {
        ErrorStringObject("Bone influences do not match bones.", GetInstanceID());
        return nullptr;
    }
    // Bind poses alone are not enough: a mesh with 20 of them but no skin weights takes the else
    // branch, where bones becomes 0 and only blend shapes can still apply. An optimized renderer
    // also needs its own bone list.
    if (bones > 0 && !mesh->GetSkin().empty() && (!IsOptimized() || !GetOptBones().empty()))
    {
        skin = true;
        blend = validWeights > 0;
        // Any valid blend-shape weight forces the CPU path, whatever the flags say.
        gpu = validWeights == 0 && (flags & kPrepareAllowGpu) != 0 && DoesQualifyForGPUSkinning();
    }
    else
    {
        bones = 0;
        blend = mesh->GetBlendShapeChannelCount() > 0;
    }
    const int blendCount = blend ? int(validWeights) : 0;

    const VertexData& vertices = mesh->GetVertexData();
    m_SourceChannels = vertices.GetChannelMask();
    // The counts passed here size the record's matrix and weight arrays, so they must be final by
    // now; the code below writes that many entries.
    SkinMeshInfo* info = SkinMeshInfo::Allocate(bones, blendCount);
    if (info == nullptr)
        return nullptr;
    info->boneCount = bones;
    info->blendShapeWeightCount = blendCount;
    info->vertexCount = int(mesh->GetVertexCount());
    info->gpuSkinning = gpu;

    if (skin)
    {
        info->bonesPerVertex = GetBonesPerVertexCount();
        // The influence data depends on the number of bones per vertex, so that number is settled
        // first.
        info->influences = mesh->GetSkinInfluence(info->bonesPerVertex);
        const Transform* root = GetActualRootBone();
        // Without a root bone the matrices are relative to the world. Only the branch for
        // renderers that are not optimized uses this value.
        const Matrix4x4f rootInverse =
            root != nullptr ? root->GetWorldToLocalMatrixNoScale() : Matrix4x4f::identity;
        // Checked before the matrix job is scheduled, while no job can be writing into the record
        // that is released here.
        if (info->influences == nullptr)
        {
            SkinMeshInfo::Release(info);
            return nullptr;
        }
        if (IsOptimized())
        {
            // The animation module writes the skin matrices as a job after the animator's
            // evaluation; the next renderer of that animator waits for this one's job.
            CalculateSkinMatricesTask* task = CreateSkinMatricesTask(info->boneMatrices, bones, true);
            if (task == nullptr)
            {
                SkinMeshInfo::Release(info);
                return nullptr;
            }
            IAnimation* animation = GetIAnimation();
            JobFence* animatorFence =
                animation != nullptr ? animation->GetAnimatorJobFence(*GetCachedAnimator()) : nullptr;
            // Copied by value, because the animator's fence is overwritten further down. With
            // renderers A and B on one animator, A waits for the animator's fence and stores its
            // own there, and B then picks up A's fence as its dependency.
            const JobFence dependency = animatorFence != nullptr ? *animatorFence : JobFence();
            // With a dispatcher the job joins the batch that UpdateAllSkinnedMeshes kicks after
            // its preparation loop; callers that pass null get it scheduled on its own.
            if (dispatcher != nullptr)
                dispatcher->ScheduleJobDepends(m_SkinMatricesFence, GetCalculateSkinMatricesFunction(), task,
                                               dependency);
            else
                ScheduleJobFenceDepends(m_SkinMatricesFence, GetCalculateSkinMatricesFunction(), task,
                                        dependency);
            if (animatorFence != nullptr)
                *animatorFence = m_SkinMatricesFence;
            // On return the matrices may not be written yet. Whoever reads boneMatrices has to
            // wait for this fence first, as SkinMesh does for GPU records.
            info->dependency = m_SkinMatricesFence;
        }
        else if (!CalculateSkinningMatrices(rootInverse, info->boneMatrices, bones))
        {
            SkinMeshInfo::Release(info);
            return nullptr;
        }
    }
    else
    {
        const Transform* root = GetActualRootBone();
        if (m_Cloth != nullptr && blendCount == 0 && root != nullptr)
        {
            Matrix4x4f scaleOnly;
            Matrix4x4f full;
            root->CalculateScaleOnlyMatrix(full, scaleOnly);
            *info->boneMatrices = scaleOnly;
        }
        else
            info->boneMatrices = nullptr;
        info->influences = nullptr;
    }

    if (blendCount > 0)
    {
        // Relies on GetValidBlendShapeWeightCount never giving more than m_BlendShapeWeights
        // holds.
        std::memcpy(info->blendShapeWeights, m_BlendShapeWeights.data(), sizeof(float) * size_t(blendCount));
        info->blendShapeData = &mesh->GetBlendShapeData();
    }

    // Only stream 0 is deformed. Source and destination share its stride, so the channel offsets
    // taken below hold for both. The source pointer leads into the mesh's own vertex data, which
    // must outlive the record's use.
    const StreamInfo& stream = vertices.GetStream(0);
    info->source = vertices.GetDataPtr() + stream.offset;
    info->sourceStride = int(stream.stride);
    info->destinationStride = int(stream.stride);

    GfxDevice& device = GetGfxDevice();
    // BakeMesh sets this flag because it writes into another mesh and must leave the renderer's
    // own buffer alone.
    if ((flags & kPrepareKeepVertexBuffer) == 0)
    {
        if (m_VertexBuffer == nullptr)
            m_VertexBuffer = device.CreateVertexBuffer();
        const GfxBufferMode mode = SkinnedBufferMode(device, gpu);
        const size_t size = size_t(stream.stride) * size_t(info->vertexCount);
        // The storage is set up again only when mode, size or contents no longer fit, and without
        // initial data, since skinning fills it. For example, 1000 vertices of 32 bytes need 32000
        // bytes; a change to 900 vertices gives 28800 and a new setup.
        if (m_VertexBuffer != nullptr &&
            (m_VertexBuffer->GetMode() != mode || m_VertexBuffer->IsContentsLost() ||
             m_VertexBuffer->GetBufferSize() != size))
            device.UpdateVertexBuffer(m_VertexBuffer, mode, mode, int(size), nullptr, 0);
    }

    if (!gpu)
    {
        info->hasNormals = vertices.HasChannel(kShaderChannelNormal);
        // An offset of 0 does not mean the channel is missing; readers have to test hasNormals or
        // hasTangents.
        info->normalOffset = info->hasNormals ? int(vertices.GetChannel(kShaderChannelNormal).offset) : 0;
        info->hasTangents = vertices.HasChannel(kShaderChannelTangent);
        info->tangentOffset = info->hasTangents ? int(vertices.GetChannel(kShaderChannelTangent).offset) : 0;
        if ((flags & kPrepareOutputToCpuBytes) != 0)
        {
            // The bytes hold nothing meaningful until the record is deformed. The destination
            // pointer taken from them lasts only until the array is resized again.
            m_CpuOutputBytes.resize_uninitialized(size_t(info->vertexCount) * size_t(stream.stride));
            info->destination = m_CpuOutputBytes.data();
        }
    }
    return info;
}

// Tries the GPU path first if the flags allow it. The fallback repeats the whole preparation
// instead of patching the record, because the buffer mode and the channel offsets differ between
// the two paths.
SkinMeshInfo* SkinnedMeshRenderer::PrepareSkin(uint32_t flags, JobBatchDispatcher* dispatcher)
{
    SkinMeshInfo* info = PrepareSkinCommon(flags, dispatcher);
    if (info != nullptr && info->gpuSkinning)
    {
        info->gpuSourceBuffer = MeshGpuBuffers::QueryGpuSkinSourceBuffer(*m_CachedMesh, info->bonesPerVertex);
        // Without a device copy of the skin the record is skinned on the CPU instead.
        if (info->gpuSourceBuffer == nullptr)
        {
            SkinMeshInfo::Release(info);
            info = PrepareSkinCommon(flags & ~uint32_t(kPrepareAllowGpu), dispatcher);
        }
    }
    return info;
}

// Takes ownership of info; the caller must not touch it afterwards. A GPU record is finished and
// released here, while a CPU record only adds an instruction and raises jobCount, leaving the
// scheduling to the caller.
void SkinnedMeshRenderer::SkinMesh(SkinMeshInfo* info, bool lastGPU, GfxDevice& device,
                                   GeometryJobInstruction* instructions, int& jobCount)
{
    // The previous geometry job writes to the same vertex buffer, so it is ended before the buffer
    // is used again.
    if (m_GeometryJobFence != 0)
    {
        device.EndGeometryJob(m_GeometryJobFence);
        m_GeometryJobFence = 0;
    }
    if (info->gpuSkinning)
    {
        // The pose upload reads the matrices on this thread, so the job that writes them must be
        // done.
        if (info->dependency.HasOutstandingWork())
            SyncFence(info->dependency);
        device.UpdateSkinPoseBuffer(m_GpuSkinning, info->boneMatrices, info->boneCount);
        const uint32_t streamChannels = m_CachedMesh->GetVertexData().GetStream(0).channelMask;
        MeshBuffers buffers;
        MeshGpuBuffers::GetMeshBuffers(*m_CachedMesh, buffers, streamChannels, nullptr, false);
        VertexStreamSource source;
        source.buffer = buffers.vertexStreams[0].buffer;
        source.stride = buffers.vertexStreams[0].stride;
        device.SkinOnGPU(source, static_cast<VertexBuffer*>(info->gpuSourceBuffer), m_GpuSkinning,
                         m_VertexBuffer, info->vertexCount, info->bonesPerVertex, streamChannels, lastGPU);
        SkinMeshInfo::Release(info);
        return;
    }
    // The job reads the source vertices after this method has returned, so the record takes hold
    // of the shared mesh data first.
    info->sharedData = m_CachedMesh->AcquireSharedMeshData();
    m_GeometryJobFence = device.GetGeometryJobTasks().GetFences().Allocate();
    SkinGeometryJob* job = new SkinGeometryJob;
    job->info = info;
    // The array needs a free slot for every CPU record; nothing here checks its size.
    GeometryJobInstruction& instruction = instructions[jobCount++];
    instruction = GeometryJobInstruction();
    instruction.fence = m_GeometryJobFence;
    instruction.data = &job->data;
    instruction.vertexBuffer = m_VertexBuffer;
    instruction.vertexOffset = 0;
    instruction.vertexSize = m_VertexBuffer != nullptr ? uint32_t(m_VertexBuffer->GetBufferSize()) : 0;
}

// Skins this one renderer outside the frame's batch. Flags of 0 rule out the GPU path and the CPU
// byte output, so a prepared record yields one instruction. A result of true means the job was
// handed to the device, not that it has finished.
bool SkinnedMeshRenderer::SkinMeshImmediate()
{
    SkinMeshInfo* info = PrepareSkinCommon(0, nullptr);
    if (info == nullptr)
        return false;
    GfxDevice& device = GetGfxDevice();
    GeometryJobInstruction instruction;
    int jobCount = 0;
    SkinMesh(info, false, device, &instruction, jobCount);
    if (jobCount == 1)
        device.ScheduleGeometryJobs(&SkinGeometryJobFunc, &instruction, jobCount);
    return true;
}

// Works in two passes, first preparing all matching renderers and then skinning them, because the
// last GPU record has to be known before the first one is submitted. The early returns leave the
// caller's renderers list as it was.
void SkinnedMeshRenderer::UpdateAllSkinnedMeshes(int updateType,
                                                 dynamic_array<SkinnedMeshRenderer*>* renderers)
{
    const uint32_t flags =
        updateType == kUpdateNormal ? uint32_t(kPrepareAllowGpu) : uint32_t(kPrepareOutputToCpuBytes);
    List<SkinnedMeshRenderer>& queue = GetVisibleQueue();
    if (queue.empty() || !IsGfxDevice())
        return;
    const size_t queued = size_t(queue.size_slow());
    std::vector<SkinnedMeshRenderer*> prepared;
    std::vector<SkinMeshInfo*> records;
    prepared.reserve(queued);
    records.reserve(queued);

    JobBatchDispatcher dispatcher(0, -1);
    SkinMeshInfo* lastGPU = nullptr;
    for (ListNode<SkinnedMeshRenderer>* node = queue.front(); node != queue.end();)
    {
        // A renderer may leave the queue while it is prepared (its mesh was deleted).
        ListNode<SkinnedMeshRenderer>* next = node->GetNext();
        SkinnedMeshRenderer* renderer = node->GetData();
        // Compares two truths: the normal update takes renderers without cloth, any other update
        // type those with cloth.
        if ((renderer->m_Cloth == nullptr) == (updateType == kUpdateNormal))
        {
            if (SkinMeshInfo* info = renderer->PrepareSkin(flags, &dispatcher))
            {
                prepared.push_back(renderer);
                records.push_back(info);
                if (info->gpuSkinning)
                    lastGPU = info;
            }
        }
        node = next;
    }
    // The matrix jobs must be started before the loops below, which wait for them or read their
    // results.
    dispatcher.KickJobs();
    if (records.empty())
        return;

    if (updateType == kUpdateNormal)
    {
        GfxDevice& device = GetGfxDevice();
        // One slot per record is the upper bound, since GPU records use none. With three records
        // of which one is on the GPU, jobCount ends at 2.
        std::vector<GeometryJobInstruction> instructions(records.size());
        int jobCount = 0;
        for (size_t i = 0; i < records.size(); ++i)
            prepared[i]->SkinMesh(records[i], records[i] == lastGPU, device, instructions.data(), jobCount);
        device.ScheduleGeometryJobs(&SkinGeometryJobFunc, instructions.data(), jobCount);
    }
    else
    {
        // The cloth pass: each record is deformed into its renderer's CPU output bytes, which
        // its cloth then takes as this frame's skinned pose (and later overwrites with the
        // simulated one).
        IPhysics* physics = GetIPhysics();
        for (size_t i = 0; i < records.size(); ++i)
        {
            SkinMeshInfo* info = records[i];
            // The deformation runs right here, not as a device job, so this loop can use the
            // output at once and releases each record itself.
            DeformSkinnedMesh(*info);
            SkinnedMeshRenderer& renderer = *prepared[i];
            if (physics != nullptr && renderer.m_Cloth != nullptr && info->destination != nullptr)
            {
                uint8_t* bytes = static_cast<uint8_t*>(info->destination);
                // Positions and normals are interleaved in the same bytes, so both pointers
                // advance by the one destination stride. The normals pointer is null when the mesh
                // has none.
                uint8_t* normals = info->hasNormals ? bytes + info->normalOffset : nullptr;
                physics->ClothSkinning(renderer.m_Cloth, bytes, normals, info->destinationStride, false);
            }
            SkinMeshInfo::Release(info);
        }
    }
    if (renderers != nullptr)
        renderers->assign(prepared.begin(), prepared.end());
    dispatcher.KickJobs();
}

// Expects the list filled by the cloth pass and sends each renderer's CPU bytes to its vertex
// buffer. Renderers without a buffer or without bytes are skipped and keep their bounds.
void SkinnedMeshRenderer::UploadCloths(const dynamic_array<SkinnedMeshRenderer*>& renderers)
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    for (SkinnedMeshRenderer* renderer : renderers)
    {
        if (renderer->m_VertexBuffer == nullptr || renderer->m_CpuOutputBytes.empty())
            continue;
        const GfxBufferMode mode = SkinnedBufferMode(device, false);
        device.UpdateVertexBuffer(renderer->m_VertexBuffer, mode, mode,
                                  int(renderer->m_CpuOutputBytes.size()), renderer->m_CpuOutputBytes.data(),
                                  0);
        renderer->TakeClothBounds();
    }
}

void SkinnedMeshRenderer::TakeClothBounds()
{
    // The renderer is culled by where the simulated cloth is, not by its skinned mesh.
    IPhysics* physics = GetIPhysics();
    const Transform* root = GetActualRootBone();
    Vector3f centre, extents;
    if (physics == nullptr || root == nullptr || m_Cloth == nullptr ||
        !physics->GetClothWorldBounds(m_Cloth, centre, extents))
        return;
    // The cloth reports its box in world space while m_AABB is relative to the root bone. The
    // dirty flag is cleared with it, so the box counts as current.
    TransformAABB(AABB(centre, extents), root->GetWorldToLocalMatrix(), m_AABB);
    m_DirtyAABB = false;
    BoundsChanged();
}

// Deforms the current pose into target synchronously, using the CPU path. Nothing in target
// changes if there is no cached mesh, if preparation fails or if target is the source itself.
void SkinnedMeshRenderer::BakeMesh(Mesh& target)
{
    if (m_CachedMesh == nullptr)
        return;
    Mesh& source = *m_CachedMesh;
    const PPtr<Transform> rootBone = m_RootBone;
    // While this is cleared, GetActualRootBone can't return the assigned root, so the vertices and
    // the bounds below are computed in the same space. Every exit after this point has to restore
    // the saved root.
    m_RootBone = PPtr<Transform>();
    SkinMeshInfo* info = PrepareSkinCommon(kPrepareKeepVertexBuffer, nullptr);
    if (info == nullptr || &target == &source)
    {
        // Also reached with a null info, which Release has to accept.
        SkinMeshInfo::Release(info);
        m_RootBone = rootBone;
        return;
    }
    target.SetBoneWeights(nullptr, 0);
    target.UnshareMeshData();
    // The same count, channels, layout and formats: the colours and texture coordinates come
    // along, stream 0 is then overwritten with the deformed vertices.
    target.GetVertexData() = source.GetVertexData();
    VertexData& out = target.GetVertexData();
    // Set only after the vertex data was copied, because the assignment may move target's storage.
    info->destination = out.GetDataPtr() + out.GetStream(0).offset;
    DeformSkinnedMesh(*info);
    SkinMeshInfo::Release(info);

    target.GetIndexBuffer() = source.GetIndexBuffer();
    target.GetSubMeshes() = source.GetSubMeshes();
    target.SetVertexColorsSwizzled(source.GetVertexColorsSwizzled());
    target.SetChannelsDirty(1u << kShaderChannelVertex, true);

    const int count = GetBindposeCount();
    if (count > 0)
    {
        const Transform* own = GetActualRootBone();
        const Matrix4x4f inverse =
            own != nullptr ? own->GetWorldToLocalMatrixNoScale() : Matrix4x4f::identity;
        std::vector<Matrix4x4f> poses(static_cast<size_t>(count), Matrix4x4f::identity);
        MinMaxAABB box;
        // The bounds are replaced only if both steps succeed; otherwise target keeps the box it
        // had.
        if (CalculateAnimatedPosesWithRoot(inverse, poses.data(), count) &&
            CalculateBoneBasedBounds(poses.data(), count, box))
            target.SetLocalAABB(MinMaxToAABB(box));
    }
    m_RootBone = rootBone;
}
