#pragma once
// The skinned mesh renderer (class 137): draws a mesh deformed every frame by its bones and
// blend-shape weights. The renderer keeps its settings, caches the mesh, computes its bounds
// from the bones (or from a stored box), sits in the queue of visible skinned renderers that
// the frame's skinning pass walks, and draws the vertex buffer that pass fills (on the GPU
// through the device's stream output, or on the CPU through the device's geometry jobs).

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Jobs/JobFence.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/BaseClasses/BehaviourManager.h"

#include <cstdint>

class Mesh;
class Cloth;
class Transform;
struct SkinMeshInfo;
class GfxDevice;
class JobBatchDispatcher;
class SharedMeshGeometry;
class Matrix4x4f;

// What the animation module's skin-matrix function computes for an optimised renderer: for
// each skeleton index, that bone's transform relative to the root skeleton index, times the
// mesh's bind pose of the bone when the task holds mesh data (skin matrices), without it
// otherwise (poses). The function consumes the task: it ends with
// ReleaseCalculateSkinMatricesTask.
struct CalculateSkinMatricesTask
{
    Zelva::Component* animator;
    const int16_t* skeletonIndices;
    int16_t rootSkeletonIndex;
    int boneCount;
    // One reference held by the task, or null.
    SharedMeshGeometry* sharedMeshData;
    Matrix4x4f* outMatrices;
};
// Installed by the animation module (null without it); the argument is the task.
typedef void (*CalculateSkinMatricesFunc)(void* task);
void SetCalculateSkinMatricesFunction(CalculateSkinMatricesFunc function);
CalculateSkinMatricesFunc GetCalculateSkinMatricesFunction();
// Drops the task's mesh-data reference and frees it (temporary job memory).
void ReleaseCalculateSkinMatricesTask(CalculateSkinMatricesTask* task);

class SkinnedMeshRenderer : public Renderer
{
    ZELVA_DECLARE_OBJECT_CLASS(SkinnedMeshRenderer, "SkinnedMeshRenderer", Renderer, 137, false, true)
public:
    // The pass kinds: renderers driven by a cloth (0) or all others (1).
    enum UpdateType
    {
        kUpdateCloth = 0,
        kUpdateNormal = 1
    };
    // Bits of the preparation flags.
    enum PrepareFlags
    {
        kPrepareKeepVertexBuffer = 1,
        kPrepareOutputToCpuBytes = 2,
        kPrepareAllowGpu = 8
    };

    SkinnedMeshRenderer(MemLabelId label, ObjectCreationMode mode);
    ~SkinnedMeshRenderer() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Message handlers and the old field names.
    static void InitializeClass();
    static void CleanupClass();
    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void Deactivate(Zelva::DeactivateOperation operation) override;
    void UpdateRenderer() override;
    void UpdateTransformInfo() override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    uint32_t GetMeshIDSmall() const override;

    // --- Mesh and bones ---
    Mesh* GetMesh() const;
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    void SetMesh(Mesh* mesh);
    void Setup(Mesh* mesh, const dynamic_array<PPtr<Transform>>& bones);
    void UpdateCachedMesh();
    const dynamic_array<PPtr<Transform>>& GetBones() const { return m_Bones; }
    int GetBoneCount() const { return int(m_Bones.size()); }
    void SetBones(const dynamic_array<PPtr<Transform>>& bones);
    Transform* GetRootBone() const;
    void SetRootBone(Transform* bone);
    // The root bone when it is a live transform (object table only), else the own transform.
    Transform* GetActualRootBone() const;
    Transform* GetActualRootBoneFromAnyThread() const;
    int GetBindposeCount() const;
    // No bone transforms, but bind poses: the bones come from an animator.
    bool IsOptimized() const;
    int GetQuality() const { return m_Quality; }
    void SetQuality(int quality) { m_Quality = quality; }
    // The stored quality, or the current quality level's bone count when it is 0.
    int GetBonesPerVertexCount() const;
    bool GetUpdateWhenOffscreen() const { return m_UpdateWhenOffscreen; }
    void SetUpdateWhenOffscreen(bool update);
    bool ShouldRecalculateBoundingVolumeEveryFrame() const;

    // --- Bounds ---
    void GetSkinnedMeshLocalAABB(AABB& out);
    void SetLocalAABB(const AABB& box);
    const AABB& GetStoredAABB() const { return m_AABB; }
    bool GetDirtyAABB() const { return m_DirtyAABB; }
    bool CalculateRootLocalSpaceBounds(MinMaxAABB& out);
    bool CalculateBoneBasedBounds(const Matrix4x4f* poses, int count, MinMaxAABB& out);
    bool CalculateAnimatedPoses(Matrix4x4f* poses, int count);
    bool CalculateAnimatedPosesWithRoot(const Matrix4x4f& rootInverse, Matrix4x4f* poses, int count);
    bool CalculateSkinningMatrices(const Matrix4x4f& rootInverse, Matrix4x4f* matrices, int count);

    // --- Blend-shape weights ---
    float GetBlendShapeWeight(uint32_t index) const;
    void SetBlendShapeWeight(uint32_t index, float weight);
    // One past the last weight above 0.0001 among the channels that have one.
    uint32_t GetValidBlendShapeWeightCount() const;
    const dynamic_array<float>& GetBlendShapeWeights() const { return m_BlendShapeWeights; }

    // --- Animator binding (optimised bones) ---
    // Binds to the nearest animator; without the animation module the binding stays empty.
    void CreateCachedAnimatorBinding();
    void ClearCachedAnimatorBinding();
    const dynamic_array<int16_t>& GetOptBones();
    // Waits for the skin-matrices job first (it reads the indices).
    dynamic_array<int16_t>& GetOptBonesWritable();
    int16_t GetRootSkeletonIndex() const { return m_RootSkeletonIndex; }
    Zelva::Component* GetCachedAnimator() const { return m_CachedAnimator; }
    Zelva::Component* GetAnimator();
    // The animator's event list callback: its avatar binding became invalid (event 3).
    static void AnimatorModifiedCallback(void* renderer, Object* sender, int eventCode);
    // A task for `count` bones into `matrices`, or null without skeleton indices or without
    // the animation module's skin-matrix function.
    CalculateSkinMatricesTask* CreateSkinMatricesTask(Matrix4x4f* matrices, int count, bool keepMeshData);
    JobFence& GetSkinMatricesFence() { return m_SkinMatricesFence; }

    // --- Visibility and the queue ---
    void BecameVisible();
    void BecameInvisible();
    void UpdateVisibleSkinnedMeshQueue(bool active);
    bool IsInVisibleQueue() const { return m_QueueNode.IsInList(); }
    bool GetSkinNeeded() const { return m_SkinNeeded; }
    void OnMeshDeleted();

    // --- Device state ---
    void ReloadToGfxDevice();
    void UnloadFromGfxDevice();
    void EndCurrentSkinningInstance();
    bool DoesQualifyForGPUSkinning() const;
    VertexBuffer* GetSkinnedVertexBuffer() const { return m_VertexBuffer; }
    GeometryJobFence GetPendingGeometryJob() const { return m_GeometryJobFence; }
    Cloth* GetCloth() const { return m_Cloth; }
    void SetCloth(Cloth* cloth) { m_Cloth = cloth; }

    // --- Skinning (SkinnedMeshUpdate.cpp) ---
    // The frame's pass over the visible queue; `renderers`, when given, receives the
    // renderers that were skinned, in order.
    static void UpdateAllSkinnedMeshes(int updateType, dynamic_array<SkinnedMeshRenderer*>* renderers);
    // Puts the renderers' CPU output bytes (skinned, then overwritten by their cloths) into
    // their vertex buffers.
    static void UploadCloths(const dynamic_array<SkinnedMeshRenderer*>& renderers);
    // A record for this frame, or null when the renderer cannot be skinned.
    SkinMeshInfo* PrepareSkinCommon(uint32_t flags, JobBatchDispatcher* dispatcher);
    SkinMeshInfo* PrepareSkin(uint32_t flags, JobBatchDispatcher* dispatcher);
    // Runs (GPU) or queues (CPU, into the instructions) the deformation of a prepared record.
    void SkinMesh(SkinMeshInfo* info, bool lastGPU, GfxDevice& device, GeometryJobInstruction* instructions,
                  int& jobCount);
    bool SkinMeshImmediate();
    // Writes the current pose into the target mesh (in the renderer's own space).
    void BakeMesh(Mesh& target);

    // The visible skinned renderers in the order they became eligible.
    static List<SkinnedMeshRenderer>& GetVisibleQueue();

private:
    // The cloth's world bounds after its step, as the local box the renderer is culled by.
    void TakeClothBounds();
    void CreateGpuSkinningObject();
    void ReleaseGpuSkinningObject();
    void DeleteSkinnedVertexBuffer();

    GeometryJobFence m_GeometryJobFence = 0;
    PPtr<Mesh> m_Mesh;
    Mesh* m_CachedMesh = nullptr;
    dynamic_array<PPtr<Transform>> m_Bones;
    PPtr<Transform> m_RootBone;
    dynamic_array<int16_t> m_SkeletonIndices;
    int16_t m_RootSkeletonIndex = 0;
    Zelva::Component* m_CachedAnimator = nullptr;
    JobFence m_SkinMatricesFence;
    uint32_t m_CachedBlendShapeCount = 0;
    dynamic_array<float> m_BlendShapeWeights;
    AABB m_AABB;
    int32_t m_Quality = 0;
    bool m_UpdateWhenOffscreen = false;
    bool m_DirtyAABB = true;
    bool m_VisibleSkinned = false;
    VertexBuffer* m_VertexBuffer = nullptr;
    dynamic_array<uint8_t> m_CpuOutputBytes;
    uint32_t m_SourceChannels = 0;
    bool m_SkinNeeded = false;
    Cloth* m_Cloth = nullptr;
    GPUSkinPoseBuffer* m_GpuSkinning = nullptr;
    ListNode<Object> m_MeshNode{this};
    ListNode<SkinnedMeshRenderer> m_QueueNode{this};
};

// Puts the skinned mesh renderer's class callbacks into the class registry; the player calls
// it with the other engine classes.
void RegisterSkinnedMeshRendererClass();
