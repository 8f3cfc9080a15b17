/*
 * Keeps a skinned mesh renderer's bones, bounds, blend-shape weights and device buffers in step
 * with its mesh, and draws the skinned result. Loading or assigning a mesh goes through
 * UpdateCachedMesh, which refreshes the raw mesh pointer and channel count that the rest of the
 * code reads and drops the animator binding. Bone poses come either from the listed bone
 * transforms or, when that list is empty, from a task handed to the installed skin matrix
 * function. Those poses feed both the bounds and the skinning matrices. Visibility messages
 * maintain a shared queue of visible renderers, and Render skins first when its vertex buffer is
 * missing or out of date.
 */
#include "Runtime/Meshes/SkinnedMeshRenderer.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Meshes/DrawUtil.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshBuffers.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Strings/StringCRC32.h"
#include "Runtime/Foundation/Interfaces/IAnimation.h"
#include "Runtime/Objects/BaseClasses/GameObjectSearches.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/PlayerSettings.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// Passed to FindAncestorComponentExactType, so the animator is found by class number and handled
// here as a plain Component.
const int kAnimatorClassID = 95;
// The animator's event: its avatar binding became invalid.
const int kAnimatorBindingChangedEvent = 3;
// The binding type blend-shape curves are registered under, and the value type they bind.
const int kBlendShapeBindingType = 20;
const int kBoundFloatValue = 100002;
const char kBlendShapePrefix[] = "blendShape.";
// Ends at the opening bracket, so what follows in a property path is the channel index and then
// "]".
const char kBlendShapeWeightsPath[] = "m_BlendShapeWeights.Array.data[";

// Null until SetCalculateSkinMatricesFunction installs a function. While it is null no skin matrix
// task is created, so a renderer without a bone list gets no poses.
CalculateSkinMatricesFunc s_CalculateSkinMatrices = nullptr;

// Null for an object of another class as well as for a renderer without a mesh, so callers need a
// single check.
const Mesh* BoundMesh(Object* target)
{
    SkinnedMeshRenderer* renderer = dynamic_zelva_object_cast<SkinnedMeshRenderer>(target);
    return renderer != nullptr ? renderer->GetMesh() : nullptr;
}

// Animation curves named "blendShape.<channel name>" drive the channel's weight.
class BlendShapeAnimationBinding : public IAnimationBinding
{
public:
    bool RecognizesAttribute(const char* attribute) const override
    {
        // The array size includes the terminating zero, hence the minus one: the 11 characters of
        // "blendShape." are compared and whatever follows is accepted.
        return attribute != nullptr &&
               std::strncmp(attribute, kBlendShapePrefix, sizeof(kBlendShapePrefix) - 1) == 0;
    }
    // Weights are reached through bound curves only (a channel per curve).
    float GetFloatValue(Object&) const override { return 0.0f; }
    void SetFloatValue(Object&, float) const override {}
    int GetValueType() const override { return kBoundFloatValue; }

    float GetBoundFloatValue(const AnimationBoundCurve& bound) const override
    {
        // The cast is unchecked. It relies on BindValue having stored the target, which it does
        // only after BoundMesh confirmed the class. The index may have gone stale through a mesh
        // change; the getter then returns 0.
        return static_cast<SkinnedMeshRenderer*>(bound.target)->GetBlendShapeWeight(uint32_t(bound.index));
    }
    void SetBoundFloatValue(const AnimationBoundCurve& bound, float value) const override
    {
        static_cast<SkinnedMeshRenderer*>(bound.target)->SetBlendShapeWeight(uint32_t(bound.index), value);
    }
    void SetBoundReferenceValue(const AnimationBoundCurve&, int32_t) const override {}
    int32_t GetBoundReferenceValue(const AnimationBoundCurve&) const override { return 0; }
    // Stores only the hash of the channel name, without the prefix: "blendShape.smile" yields the
    // CRC32 of "smile". The same hash is looked up in BindValue, so both sides must leave the
    // prefix out. Curves of object references are refused because a weight is a float.
    bool GenerateBinding(const char* attribute, bool referenceCurve,
                         GenericBinding& out) const override
    {
        if (referenceCurve || !RecognizesAttribute(attribute))
            return false;
        out.attribute = CRC32OfString(attribute + sizeof(kBlendShapePrefix) - 1);
        return true;
    }
    // Resolves the name hash to a channel index of the mesh the target has now. Returns -1 and
    // leaves the bound curve untouched when there is no mesh or no channel with that hash.
    int BindValue(Object& target, const GenericBinding& binding,
                  AnimationBoundCurve& bound) const override
    {
        const Mesh* mesh = BoundMesh(&target);
        if (mesh == nullptr)
            return -1;
        const int channel = mesh->GetBlendShapeData().FindChannelIndexByHash(binding.attribute);
        if (channel < 0)
            return -1;
        bound.target = &target;
        bound.index = channel;
        return kBoundFloatValue;
    }
    // Turns a serialized array path into a curve name. With a channel 3 named "smile",
    // "m_BlendShapeWeights.Array.data[3]" becomes "blendShape.smile". Any path that can't be
    // resolved gives an empty string.
    std::string SerializedPropertyPathToAttribute(Object& target, const char* path) const override
    {
        const size_t prefix = sizeof(kBlendShapeWeightsPath) - 1;
        if (path == nullptr || std::strncmp(path, kBlendShapeWeightsPath, prefix) != 0)
            return std::string();
        const Mesh* mesh = BoundMesh(&target);
        char* end = nullptr;
        const unsigned long index = std::strtoul(path + prefix, &end, 10);
        // If end has not moved past the prefix, no digits were read; without this test such a path
        // would be taken for channel 0.
        if (mesh == nullptr || end == path + prefix || index >= mesh->GetBlendShapeChannelCount())
            return std::string();
        return std::string(kBlendShapePrefix) + mesh->GetBlendShapeData().GetChannelName(int(index));
    }
    // The reverse direction: index 3 gives "m_BlendShapeWeights.Array.data[3]".
    std::string BoundCurveToSerializedPropertyPath(const AnimationBoundCurve& bound) const override
    {
        return Format("%s%d]", kBlendShapeWeightsPath, int(bound.index));
    }
};
// One handler object serves the whole class. InitializeClass creates it and CleanupClass deletes
// it.
BlendShapeAnimationBinding* s_BlendShapeBinding = nullptr;
// Weights at the end of the array that are not above this are left out of the valid count.
const float kBlendShapeWeightEpsilon = 0.0001f;

void SkinnedBecameVisibleHandler(void* receiver, int, MessageData&)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->BecameVisible();
}

void SkinnedBecameInvisibleHandler(void* receiver, int, MessageData&)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->BecameInvisible();
}

void SkinnedMeshDeletedHandler(void* receiver, int, MessageData&)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->OnMeshDeleted();
}

void SkinnedMeshModifiedHandler(void*, int, MessageData&) {}

void RegisterSkinnedMeshRendererClassOnly()
{
    SkinnedMeshRenderer::RegisterClass();
}

AABB ZeroBox()
{
    return AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
}

// A live transform of that instance ID, from the object table only (never loaded).
Transform* LookUpLiveTransform(const PPtr<Transform>& reference)
{
    if (reference.IsNull())
        return nullptr;
    return dynamic_cast<Transform*>(Object::IDToPointerThreadSafe(reference.GetInstanceID()));
}

// Pose arrays: small ones on the stack, larger ones on the heap.
struct PoseBuffer
{
    // With 64-byte matrices the limit falls at 31: 31 * 64 + 15 = 1999 stays in the local array,
    // which holds exactly 2000 / 64 = 31 entries, while 32 go to the heap. The test and the array
    // size must change together. Since data may point into the object itself, a copy would point
    // at the source's array.
    explicit PoseBuffer(int count)
    {
        if (size_t(count) * sizeof(Matrix4x4f) + 15 < 2000)
            data = local;
        else
        {
            heap.resize(size_t(count));
            data = heap.data();
        }
    }
    Matrix4x4f local[2000 / sizeof(Matrix4x4f)];
    std::vector<Matrix4x4f> heap;
    Matrix4x4f* data = nullptr;
};
} // namespace

void RegisterSkinnedMeshRendererClass()
{
    static bool s_Registered = false;
    // Repeated calls are harmless: the callbacks are registered once per process.
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterInitializeClassCallback(
        SkinnedMeshRenderer::GetClassIDStatic(), &RegisterSkinnedMeshRendererClassOnly,
        &SkinnedMeshRenderer::InitializeClass, nullptr, &SkinnedMeshRenderer::CleanupClass);
}

// A function-local static is built on first use, so the queue does not depend on the
// initialization order of other globals. It links nodes embedded in the renderers, which therefore
// have to unlink themselves before they go away.
List<SkinnedMeshRenderer>& SkinnedMeshRenderer::GetVisibleQueue()
{
    static List<SkinnedMeshRenderer> s_Queue;
    return s_Queue;
}

SkinnedMeshRenderer::SkinnedMeshRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(kRendererSkinnedMesh, label, mode), m_BlendShapeWeights(label), m_AABB(ZeroBox())
{
}

SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    // The animator holds this renderer's address as callback data, and a running task may be
    // reading the skeleton indices. Both ties have to end before the members are destroyed.
    ClearCachedAnimatorBinding();
}

void SkinnedMeshRenderer::InitializeClass()
{
    const ClassIDType id = SkinnedMeshRenderer::GetClassIDStatic();
    Zelva::GameObject::RegisterMessageHandler(id, kBecameVisible, &SkinnedBecameVisibleHandler, 0);
    Zelva::GameObject::RegisterMessageHandler(id, kBecameInvisible, &SkinnedBecameInvisibleHandler, 0);
    Zelva::GameObject::RegisterMessageHandler(id, kDidDeleteMesh, &SkinnedMeshDeletedHandler, 0);
    Zelva::GameObject::RegisterMessageHandler(id, kDidModifyMesh, &SkinnedMeshModifiedHandler, 0);
    // Lets data that stores the mesh reference under the name m_LodMesh load into m_Mesh.
    RegisterAllowNameConversion("SkinnedMeshRenderer", "m_LodMesh", "m_Mesh");
    RegisterAllowNameConversion("SkinnedMeshRenderer", "m_Animation", "m_DisableAnimationWhenOffscreen");
    if (IAnimation* animation = GetIAnimation())
    {
        // The null check keeps a second initialization from leaking the first handler.
        if (s_BlendShapeBinding == nullptr)
            s_BlendShapeBinding =
                new (kMemAnimation, false, 16, __FILE__, __LINE__) BlendShapeAnimationBinding();
        animation->RegisterCustomBindingHandler(id, kBlendShapeBindingType, s_BlendShapeBinding);
    }
}

void SkinnedMeshRenderer::CleanupClass()
{
    delete_internal(s_BlendShapeBinding, kMemAnimation);
    s_BlendShapeBinding = nullptr;
}

void SetCalculateSkinMatricesFunction(CalculateSkinMatricesFunc function)
{
    s_CalculateSkinMatrices = function;
}

CalculateSkinMatricesFunc GetCalculateSkinMatricesFunction()
{
    return s_CalculateSkinMatrices;
}

// Ends a task made by CreateSkinMatricesTask. The output matrices and the skeleton indices are
// borrowed, so they are not freed here. Null is accepted.
void ReleaseCalculateSkinMatricesTask(CalculateSkinMatricesTask* task)
{
    if (task == nullptr)
        return;
    // ReleaseRef returning true means this was the last reference, which leaves the deletion to
    // this caller. The pointer is null for tasks created without keepMeshData.
    if (task->sharedMeshData != nullptr && task->sharedMeshData->ReleaseRef())
        delete task->sharedMeshData;
    // The label has to be the one the task was allocated with.
    free_alloc_internal(task, kMemTempJobAlloc);
}

template <class TransferFunction> void SkinnedMeshRenderer::Transfer(TransferFunction& transfer)
{
    // The order of the calls below, including the Align calls after the small fields, is the
    // layout of the stored data. Moving one would make streamed data read into the wrong fields.
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Quality, "m_Quality", kDebugPropertyMask);
    transfer.Transfer(m_UpdateWhenOffscreen, "m_UpdateWhenOffscreen", kDebugPropertyMask);
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_Bones, "m_Bones", kHideInEditorMask);
    transfer.Align();
    transfer.Transfer(m_BlendShapeWeights, "m_BlendShapeWeights");
    transfer.Transfer(m_RootBone, "m_RootBone");
    transfer.Transfer(m_AABB, "m_AABB");
    transfer.Transfer(m_DirtyAABB, "m_DirtyAABB", kHideInEditorMask);
    transfer.Align();
    // A stored quality without a skin layout (anything but 0, 1, 2 and 4) follows the quality
    // settings.
    if (transfer.IsReading() && m_Quality != 0 && m_Quality != 1 && m_Quality != 2 && m_Quality != 4)
        m_Quality = 0;
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(SkinnedMeshRenderer)

void SkinnedMeshRenderer::Reset()
{
    Renderer::Reset();
    m_Quality = 0;
    m_UpdateWhenOffscreen = false;
    m_AABB = ZeroBox();
}

// --- mesh and bones -------------------------------------------------------------------------

Mesh* SkinnedMeshRenderer::GetMesh() const
{
    return m_Mesh.IsNull() ? nullptr : static_cast<Mesh*>(m_Mesh);
}

void SkinnedMeshRenderer::SetMesh(Mesh* mesh)
{
    m_Mesh = PPtr<Mesh>(mesh);
    UpdateCachedMesh();
}

void SkinnedMeshRenderer::Setup(Mesh* mesh, const dynamic_array<PPtr<Transform>>& bones)
{
    m_Bones.assign(bones.begin(), bones.end());
    m_Mesh = PPtr<Mesh>(mesh);
    UpdateCachedMesh();
}

// Brings all state derived from m_Mesh up to date, so every change of m_Mesh has to be followed by
// this call. The user node is moved to the new mesh's list, through which the renderer hears about
// changes to the mesh.
void SkinnedMeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = GetMesh();
    if (mesh != m_CachedMesh)
    {
        m_CachedMesh = mesh;
        BoundsChanged();
        SetTransformDirty();
        m_MeshNode.RemoveFromList();
        if (mesh != nullptr)
            mesh->AddObjectUser(m_MeshNode);
    }
    // Done even when the mesh pointer is the same, because the channel count and the bone hashes
    // behind the animator binding may differ after a reload.
    m_CachedBlendShapeCount =
        m_CachedMesh != nullptr ? uint32_t(m_CachedMesh->GetBlendShapeChannelCount()) : 0;
    ClearCachedAnimatorBinding();
}

void SkinnedMeshRenderer::OnMeshDeleted()
{
    // Clears the raw pointer before the mesh goes away; the methods that use it treat null as
    // having no mesh. The count goes to zero with it, so weight reads return 0 from here on.
    m_CachedMesh = nullptr;
    m_CachedBlendShapeCount = 0;
}

void SkinnedMeshRenderer::SetBones(const dynamic_array<PPtr<Transform>>& bones)
{
    // Assigning the array to itself would read from storage that is being rewritten, so a caller
    // passing m_Bones skips the copy.
    if (&bones != &m_Bones)
        m_Bones.assign(bones.begin(), bones.end());
    if (!m_Bones.empty())
        ClearCachedAnimatorBinding();
}

Transform* SkinnedMeshRenderer::GetRootBone() const
{
    return m_RootBone.IsNull() ? nullptr : static_cast<Transform*>(m_RootBone);
}

void SkinnedMeshRenderer::SetRootBone(Transform* bone)
{
    m_RootBone = PPtr<Transform>(bone);
}

Transform* SkinnedMeshRenderer::GetActualRootBone() const
{
    return GetActualRootBoneFromAnyThread();
}

// The root bone if it is live, otherwise the transform of the renderer's own object. Null only
// when neither exists, so callers have to test the result.
Transform* SkinnedMeshRenderer::GetActualRootBoneFromAnyThread() const
{
    if (Transform* root = LookUpLiveTransform(m_RootBone))
        return root;
    const Zelva::GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryComponentTransform() : nullptr;
}

int SkinnedMeshRenderer::GetBindposeCount() const
{
    return m_CachedMesh != nullptr ? int(m_CachedMesh->GetBindposeCount()) : 0;
}

// True when the mesh has bind poses but no bone transforms are listed; the poses then come from
// the animator's skeleton.
bool SkinnedMeshRenderer::IsOptimized() const
{
    return m_Bones.empty() && GetBindposeCount() > 0;
}

// A quality of 0 defers to the current quality settings, and to 4 when there are none. A stored 2
// gives 2 whatever the settings say.
int SkinnedMeshRenderer::GetBonesPerVertexCount() const
{
    if (m_Quality != 0)
        return m_Quality;
    if (const QualitySettings* quality = GetQualitySettings())
        return quality->GetCurrent().blendWeights;
    return 4;
}

void SkinnedMeshRenderer::SetUpdateWhenOffscreen(bool update)
{
    m_UpdateWhenOffscreen = update;
    const Zelva::GameObject* gameObject = GetGameObjectPtr();
    UpdateManagerState(gameObject != nullptr && gameObject->IsActive());
    BoundsChanged();
}

// With either condition the bounds depend on transforms other than the renderer's own, so a change
// of the own transform is not enough to tell when they are stale.
bool SkinnedMeshRenderer::ShouldRecalculateBoundingVolumeEveryFrame() const
{
    return m_UpdateWhenOffscreen || !m_RootBone.IsNull();
}

// --- bounds --------------------------------------------------------------------------------

void SkinnedMeshRenderer::GetSkinnedMeshLocalAABB(AABB& out)
{
    const TransformInfo& info = GetTransformInfo();
    out = m_UpdateWhenOffscreen ? info.localAABB : m_AABB;
}

void SkinnedMeshRenderer::SetLocalAABB(const AABB& box)
{
    // An explicit box also clears the dirty flag; otherwise the next UpdateTransformInfo would
    // replace it with a computed one. With m_UpdateWhenOffscreen set, the box from the animated
    // poses is still preferred.
    m_AABB = box;
    m_DirtyAABB = false;
}

// Fills the world matrix and both boxes from the actual root bone. Bounds are taken from the
// animated poses if m_UpdateWhenOffscreen asks for it and they can be computed, else from m_AABB,
// which is first recomputed when dirty.
void SkinnedMeshRenderer::UpdateTransformInfo()
{
    Transform* root = GetActualRootBoneFromAnyThread();
    Vector3f position(0.0f, 0.0f, 0.0f);
    Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    uint32_t rootType = kNoScaleType;
    if (root != nullptr)
        rootType = uint32_t(root->GetPositionAndRotationWithTransformType(position, rotation));

    // A missing mesh counts as skinned, which keeps it on the position and rotation path below.
    const bool hasSkin = m_CachedMesh == nullptr || !m_CachedMesh->GetSkin().empty();
    TransformInfo& info = m_TransformInfo;
    if (m_CachedMesh == nullptr || hasSkin || m_Cloth != nullptr || rootType == kNoScaleType)
    {
        // Skinned vertices are placed relative to the root's position and rotation, with scale
        // already contained in the bone poses. The matrix therefore carries no scale, and only the
        // odd-negative flag of the transform type is kept.
        info.worldMatrix.SetTR(position, rotation);
        info.transformType = rootType & kOddNegativeScaleType;
    }
    else
    {
        // The root can't be null here: without one rootType stays kNoScaleType, which takes the
        // other branch.
        info.transformType = uint32_t(root->CalculateTransformMatrix(info.worldMatrix));
    }

    if (m_UpdateWhenOffscreen && hasSkin)
    {
        const int count = GetBindposeCount();
        PoseBuffer poses(count);
        MinMaxAABB box;
        if (CalculateAnimatedPoses(poses.data, count) && CalculateBoneBasedBounds(poses.data, count, box))
        {
            // The poses are in world space, so the world box comes first and the local one is
            // derived by undoing position and rotation. For an unrotated root at x = 10, a world
            // box centred at x = 12 gets a local centre of x = 2.
            info.worldAABB = MinMaxToAABB(box);
            Matrix4x4f inverse;
            inverse.SetTRInverse(position, rotation);
            TransformAABB(info.worldAABB, inverse, info.localAABB);
            return;
        }
    }

    // The flag is cleared only when a box was obtained. If the poses or bone bounds are
    // unavailable, the box becomes zero and the flag stays set, so the next update tries again.
    if (m_DirtyAABB)
    {
        MinMaxAABB box;
        if (!hasSkin && m_CachedMesh != nullptr)
        {
            m_AABB = m_CachedMesh->GetLocalAABB();
            m_DirtyAABB = false;
        }
        else if (CalculateRootLocalSpaceBounds(box))
        {
            m_AABB = MinMaxToAABB(box);
            m_DirtyAABB = false;
        }
        else
            m_AABB = ZeroBox();
    }

    if (rootType != kNoScaleType && root != nullptr)
    {
        // m_AABB lies in the root's full local space, scale included. For an unrotated root at x =
        // 10 with scale 2, a box with centre x = 1 and extent 1 gets world centre 12 and extent 2.
        // The local box removes position and rotation but keeps the scale: centre 2, extent 2.
        const Matrix4x4f full = root->GetLocalToWorldMatrix();
        TransformAABB(m_AABB, full, info.worldAABB);
        Matrix4x4f inverse;
        inverse.SetTRInverse(position, rotation);
        Matrix4x4f local;
        MultiplyMatrices4x4(&inverse, &full, &local);
        TransformAABB(m_AABB, local, info.localAABB);
    }
    else
    {
        // Without scale the root's local space and its position-and-rotation space are the same,
        // so the box can be used as it is.
        info.localAABB = m_AABB;
        TransformAABB(m_AABB, position, rotation, info.worldAABB);
    }
}

// Writes one world-space pose per bind pose and returns false if none could be determined. The
// array must have room for count matrices.
bool SkinnedMeshRenderer::CalculateAnimatedPoses(Matrix4x4f* poses, int count)
{
    if (m_Bones.empty() && GetBindposeCount() > 0)
    {
        // Optimised bones: the animation module computes the poses at once.
        CalculateSkinMatricesTask* task = CreateSkinMatricesTask(poses, count, false);
        if (task == nullptr)
            return false;
        // The function pointer is known to be set, since CreateSkinMatricesTask returns null
        // without it.
        s_CalculateSkinMatrices(task);
        return true;
    }
    // Extra bones beyond count are ignored, but a list that is too short is refused because the
    // loop indexes it up to count.
    if (int(m_Bones.size()) < count)
        return false;
    // A missing bone gets the identity and does not fail the whole call. Only when no bone
    // resolves, or count is zero, is the result false.
    bool anyResolved = false;
    for (int i = 0; i < count; ++i)
    {
        const Transform* bone =
            m_Bones[size_t(i)].IsNull() ? nullptr : static_cast<Transform*>(m_Bones[size_t(i)]);
        if (bone != nullptr)
        {
            poses[i] = bone->GetLocalToWorldMatrix();
            anyResolved = true;
        }
        else
            poses[i].SetIdentity();
    }
    return anyResolved;
}

bool SkinnedMeshRenderer::CalculateAnimatedPosesWithRoot(const Matrix4x4f& rootInverse, Matrix4x4f* poses,
                                                         int count)
{
    if (!CalculateAnimatedPoses(poses, count))
        return false;
    // Moves the world poses into the space of the given inverse, in place. What that space is
    // depends on the caller: CalculateRootLocalSpaceBounds passes an inverse that also removes
    // scale.
    for (int i = 0; i < count; ++i)
        MultiplyMatrices4x4(&rootInverse, &poses[i], &poses[i]);
    return true;
}

bool SkinnedMeshRenderer::CalculateSkinningMatrices(const Matrix4x4f& rootInverse, Matrix4x4f* matrices,
                                                    int count)
{
    // The loop below reads count bind poses, so a mesh with fewer is refused before anything is
    // written.
    if (m_CachedMesh == nullptr || int(m_CachedMesh->GetBindposeCount()) < count)
        return false;
    if (!CalculateAnimatedPosesWithRoot(rootInverse, matrices, count))
        return false;
    const dynamic_array<Matrix4x4f>& bindposes = m_CachedMesh->GetBindpose();
    // Each result is rootInverse * pose * bindpose, so the bind pose acts on the vertex first.
    // With a root at x = 1, a bone at x = 3 and a bind pose of -2, a vertex at x = 2 goes to 0,
    // then 3, then 2: it stays put in the rest pose.
    for (int i = 0; i < count; ++i)
        MultiplyMatrices4x4(&matrices[i], &bindposes[size_t(i)], &matrices[i]);
    return true;
}

// Joins the bones' boxes after moving each by its pose, which avoids touching any vertex. The
// result is in the space of the poses, and out is written only on success.
bool SkinnedMeshRenderer::CalculateBoneBasedBounds(const Matrix4x4f* poses, int count, MinMaxAABB& out)
{
    if (m_CachedMesh == nullptr || !m_CachedMesh->VerifyBoneIndices(count))
        return false;
    const dynamic_array<MinMaxAABB>& boneBounds = m_CachedMesh->GetCachedBonesBounds();
    if (int(boneBounds.size()) < count)
        return false;
    MinMaxAABB result;
    for (int i = 0; i < count; ++i)
    {
        const MinMaxAABB& bone = boneBounds[size_t(i)];
        // An invalid box has no extent to transform and would spoil the union.
        if (!bone.IsValid())
            continue;
        AABB transformed;
        TransformAABB(MinMaxToAABB(bone), poses[i], transformed);
        result.Encapsulate(MinMaxAABB(transformed));
    }
    out = result;
    return true;
}

bool SkinnedMeshRenderer::CalculateRootLocalSpaceBounds(MinMaxAABB& out)
{
    const int count = GetBindposeCount();
    const Transform* root = GetActualRootBoneFromAnyThread();
    // The full inverse, scale included, puts the box in the space that UpdateTransformInfo later
    // multiplies by the root's local-to-world matrix. An inverse of position and rotation alone
    // would apply the scale twice.
    const Matrix4x4f rootInverse = root != nullptr ? root->GetWorldToLocalMatrix() : Matrix4x4f::identity;
    PoseBuffer poses(count);
    return CalculateAnimatedPosesWithRoot(rootInverse, poses.data, count) &&
           CalculateBoneBasedBounds(poses.data, count, out);
}

// --- blend shapes --------------------------------------------------------------------------

float SkinnedMeshRenderer::GetBlendShapeWeight(uint32_t index) const
{
    // Both limits matter: the stored array can be shorter than the channel count, or longer after
    // a switch to a mesh with fewer channels.
    if (index < m_BlendShapeWeights.size() && index < m_CachedBlendShapeCount)
        return m_BlendShapeWeights[index];
    return 0.0f;
}

void SkinnedMeshRenderer::SetBlendShapeWeight(uint32_t index, float weight)
{
    if (index >= m_CachedBlendShapeCount)
    {
        ErrorStringObject(
            Format("Array index (%d) is out of bounds (size=%d)", int(index), int(m_BlendShapeWeights.size()))
                .c_str(),
            GetInstanceID());
        return;
    }
    // The array grows on the first write that needs it, straight to the full channel count. With
    // five channels and an empty array, setting index 3 to 40 gives 0, 0, 0, 40, 0.
    if (index >= m_BlendShapeWeights.size())
        m_BlendShapeWeights.resize_initialized(m_CachedBlendShapeCount, 0.0f);
    m_BlendShapeWeights[index] = weight;
}

// One past the last weight above the epsilon, not the number of such weights: 0, 50, 0, 20, 0
// gives 4. Indices below the result still line up with the channels.
uint32_t SkinnedMeshRenderer::GetValidBlendShapeWeightCount() const
{
    const uint32_t count = std::min(uint32_t(m_BlendShapeWeights.size()), m_CachedBlendShapeCount);
    for (uint32_t i = count; i > 0; --i)
    {
        if (m_BlendShapeWeights[i - 1] > kBlendShapeWeightEpsilon)
            return i;
    }
    return 0;
}

// --- animator binding ----------------------------------------------------------------------

void SkinnedMeshRenderer::CreateCachedAnimatorBinding()
{
    // Starts from a clean binding, which also puts the root index back to 0, the value that stands
    // when the animator sits on this same object.
    ClearCachedAnimatorBinding();
    if (m_CachedMesh == nullptr)
        return;
    const dynamic_array<uint32_t>& hashes = m_CachedMesh->GetBonePathHashes();
    // Skeleton indices are used in parallel with the bind poses, so each bind pose needs its own
    // path hash.
    if (hashes.size() != m_CachedMesh->GetBindposeCount())
    {
        ErrorStringObject("Bones do not match bindpose.", m_CachedMesh->GetInstanceID());
        return;
    }
    const Zelva::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    m_CachedAnimator = FindAncestorComponentExactType(*gameObject, kAnimatorClassID);
    IAnimation* animation = GetIAnimation();
    if (m_CachedAnimator == nullptr || animation == nullptr)
        return;

    // The root's skeleton index: the animator's own object is the skeleton's root; otherwise
    // the mesh's root bone hash, or the hash of the path from the animator down to here.
    if (m_CachedAnimator->GetGameObjectPtr() != gameObject)
    {
        uint32_t rootHash = m_CachedMesh->GetRootBonePathHash();
        // Zero means the mesh names no root bone. The path from the animator to this object is
        // then hashed instead, and the binding is abandoned if that gives zero too.
        if (rootHash == 0)
        {
            const Transform* animatorTransform = m_CachedAnimator->GetGameObject().QueryComponentTransform();
            const Transform* ownTransform = gameObject->QueryComponentTransform();
            if (animatorTransform != nullptr && ownTransform != nullptr)
                rootHash = CRC32OfString(CalculateTransformPath(*ownTransform, animatorTransform).c_str());
            if (rootHash == 0)
                return;
        }
        int16_t root = 0;
        if (!animation->MapBonesToSkeletonIndices(*m_CachedAnimator, &rootHash, 1, &root))
            return;
        m_RootSkeletonIndex = root;
    }
    m_SkeletonIndices.resize_uninitialized(hashes.size());
    // A failed mapping leaves the array empty rather than half filled. GetOptBones takes empty as
    // not bound and will try again on its next call.
    if (!animation->MapBonesToSkeletonIndices(*m_CachedAnimator, hashes.data(), int(hashes.size()),
                                              m_SkeletonIndices.data()))
        m_SkeletonIndices.clear();
    m_CachedAnimator->AddEvent(&SkinnedMeshRenderer::AnimatorModifiedCallback, this);
}

void SkinnedMeshRenderer::ClearCachedAnimatorBinding()
{
    if (m_CachedAnimator != nullptr)
        m_CachedAnimator->RemoveEvent(&SkinnedMeshRenderer::AnimatorModifiedCallback, this);
    // A task keeps a raw pointer into m_SkeletonIndices, so outstanding work must finish before
    // the array is cleared.
    if (m_SkinMatricesFence.HasOutstandingWork())
        SyncFence(m_SkinMatricesFence);
    m_SkeletonIndices.clear();
    m_RootSkeletonIndex = 0;
    m_CachedAnimator = nullptr;
}

void SkinnedMeshRenderer::AnimatorModifiedCallback(void* renderer, Object*, int eventCode)
{
    // An animator that is being destroyed drops the binding too: the renderer would otherwise
    // keep a pointer to it and unhook itself from a freed object later.
    if (eventCode == kAnimatorBindingChangedEvent || eventCode == kWillDestroyEvent)
        static_cast<SkinnedMeshRenderer*>(renderer)->ClearCachedAnimatorBinding();
}

// Builds the binding on demand. The array may still be empty afterwards, for example without an
// animator, so callers have to check.
const dynamic_array<int16_t>& SkinnedMeshRenderer::GetOptBones()
{
    if (m_SkeletonIndices.empty())
        CreateCachedAnimatorBinding();
    return m_SkeletonIndices;
}

dynamic_array<int16_t>& SkinnedMeshRenderer::GetOptBonesWritable()
{
    // Waits for tasks that read the indices through a raw pointer, so the caller does not write
    // under them.
    if (m_SkinMatricesFence.HasOutstandingWork())
        SyncFence(m_SkinMatricesFence);
    return m_SkeletonIndices;
}

Zelva::Component* SkinnedMeshRenderer::GetAnimator()
{
    if (m_CachedAnimator == nullptr)
        CreateCachedAnimatorBinding();
    return m_CachedAnimator;
}

// Packs what the skin matrix function needs. The matrices stay owned by the caller and must
// outlive the task, as must the skeleton indices, which belong to this renderer. Returns null when
// there is no binding, no function or no memory.
CalculateSkinMatricesTask* SkinnedMeshRenderer::CreateSkinMatricesTask(Matrix4x4f* matrices, int count,
                                                                       bool keepMeshData)
{
    // GetOptBones goes first because it may create the binding that fills the animator, indices
    // and root index copied below.
    if (GetOptBones().empty() || s_CalculateSkinMatrices == nullptr)
        return nullptr;
    CalculateSkinMatricesTask* task = static_cast<CalculateSkinMatricesTask*>(malloc_internal(
        sizeof(CalculateSkinMatricesTask), 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__));
    if (task == nullptr)
        return nullptr;
    task->animator = m_CachedAnimator;
    task->skeletonIndices = m_SkeletonIndices.data();
    task->rootSkeletonIndex = m_RootSkeletonIndex;
    // Limited to the mapped bones: with room for 40 matrices and 32 indices the task covers 32,
    // and the rest of the output is not part of it.
    task->boneCount = std::min(count, int(m_SkeletonIndices.size()));
    // The reference taken here is given back by ReleaseCalculateSkinMatricesTask, so the mesh data
    // lives as long as the task.
    task->sharedMeshData =
        keepMeshData && m_CachedMesh != nullptr ? m_CachedMesh->AcquireSharedMeshData() : nullptr;
    task->outMatrices = matrices;
    return task;
}

// --- visibility and updates ----------------------------------------------------------------

void SkinnedMeshRenderer::BecameVisible()
{
    m_VisibleSkinned = true;
    if (ShouldRecalculateBoundingVolumeEveryFrame())
        SetTransformDirty();
    const Zelva::GameObject* gameObject = GetGameObjectPtr();
    UpdateVisibleSkinnedMeshQueue(gameObject != nullptr && gameObject->IsActive());
    // Makes the next Render skin again, since the vertex buffer may hold a pose from before the
    // renderer went out of view.
    m_SkinNeeded = true;
}

void SkinnedMeshRenderer::BecameInvisible()
{
    m_VisibleSkinned = false;
    const Zelva::GameObject* gameObject = GetGameObjectPtr();
    UpdateVisibleSkinnedMeshQueue(gameObject != nullptr && gameObject->IsActive());
}

// The renderer is queued exactly while it is visible, enabled and active. Testing the node first
// makes repeated calls harmless and keeps a renderer from being linked twice. The caller passes
// the active state.
void SkinnedMeshRenderer::UpdateVisibleSkinnedMeshQueue(bool active)
{
    const bool wanted = m_VisibleSkinned && GetEnabled() && active;
    if (wanted && !m_QueueNode.IsInList())
        GetVisibleQueue().push_back(m_QueueNode);
    else if (!wanted && m_QueueNode.IsInList())
        m_QueueNode.RemoveFromList();
}

void SkinnedMeshRenderer::UpdateRenderer()
{
    const Zelva::GameObject* gameObject = GetGameObjectPtr();
    const bool active = gameObject != nullptr && gameObject->IsActive();
    // The bones can move without this object's own transform changing, so the transform state is
    // marked as changed on each update before the base class does its work.
    if (GetEnabled() && active && ShouldRecalculateBoundingVolumeEveryFrame())
    {
        UpdateManagerState(true);
        TransformChanged(11);
    }
    UpdateVisibleSkinnedMeshQueue(active);
    Renderer::UpdateRenderer();
}

void SkinnedMeshRenderer::Deactivate(Zelva::DeactivateOperation operation)
{
    Renderer::Deactivate(operation);
    m_QueueNode.RemoveFromList();
    // An inactive renderer keeps no callback on the animator; the binding is rebuilt when the
    // indices or the animator are next asked for.
    ClearCachedAnimatorBinding();
}

void SkinnedMeshRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    CreateGpuSkinningObject();
    Renderer::AwakeFromLoad(mode);
    // Loading writes m_Mesh directly, without SetMesh, so the cached pointer, user node and
    // channel count are set up here.
    UpdateCachedMesh();
    const Zelva::GameObject* gameObject = GetGameObjectPtr();
    UpdateVisibleSkinnedMeshQueue(gameObject != nullptr && gameObject->IsActive());
    TransformChanged(43);
}

void SkinnedMeshRenderer::MainThreadCleanup()
{
    m_MeshNode.RemoveFromList();
    m_QueueNode.RemoveFromList();
    // An outstanding geometry job is ended before the pose buffer and vertex buffer are released.
    EndCurrentSkinningInstance();
    ReleaseGpuSkinningObject();
    DeleteSkinnedVertexBuffer();
    Renderer::MainThreadCleanup();
}

// --- device state --------------------------------------------------------------------------

void SkinnedMeshRenderer::CreateGpuSkinningObject()
{
    // Does nothing if the buffer exists, so both loading and a device reload can call it.
    if (m_GpuSkinning == nullptr && IsGfxDevice())
        m_GpuSkinning = GetGfxDevice().CreateSkinPoseBuffer();
}

void SkinnedMeshRenderer::ReleaseGpuSkinningObject()
{
    if (m_GpuSkinning != nullptr && IsGfxDevice())
        GetGfxDevice().DeleteSkinPoseBuffer(m_GpuSkinning);
    // The pointer is dropped even without a device, so a later create call does not mistake it for
    // a live buffer.
    m_GpuSkinning = nullptr;
}

void SkinnedMeshRenderer::DeleteSkinnedVertexBuffer()
{
    if (m_VertexBuffer != nullptr && IsGfxDevice())
        GetGfxDevice().DeleteVertexBuffer(m_VertexBuffer);
    m_VertexBuffer = nullptr;
}

void SkinnedMeshRenderer::ReloadToGfxDevice()
{
    // Only the pose buffer is made here. The vertex buffer is still null after an unload, which
    // makes the next Render skin again.
    CreateGpuSkinningObject();
}

void SkinnedMeshRenderer::UnloadFromGfxDevice()
{
    EndCurrentSkinningInstance();
    DeleteSkinnedVertexBuffer();
    ReleaseGpuSkinningObject();
}

void SkinnedMeshRenderer::EndCurrentSkinningInstance()
{
    // A fence of 0 means no job is outstanding, and resetting it keeps the same job from being
    // ended twice.
    if (m_GeometryJobFence != 0 && IsGfxDevice())
    {
        GetGfxDevice().EndGeometryJob(m_GeometryJobFence);
        m_GeometryJobFence = 0;
    }
}

bool SkinnedMeshRenderer::DoesQualifyForGPUSkinning() const
{
    const PlayerSettings* settings = GetPlayerSettings();
    // Needs the player setting and a pose buffer from the device, and no cloth.
    return m_Cloth == nullptr && m_GpuSkinning != nullptr && settings != nullptr && settings->gpuSkinning;
}

// --- drawing -------------------------------------------------------------------------------

uint32_t SkinnedMeshRenderer::GetMeshIDSmall() const
{
    return m_CachedMesh != nullptr ? m_CachedMesh->GetInternalMeshID() : 0;
}

void SkinnedMeshRenderer::Render(int subsetIndex, const ChannelAssigns& channels)
{
    if (m_CachedMesh == nullptr || !IsGfxDevice())
        return;
    // Skins on the spot when the pose is out of date or the device buffer is missing or has lost
    // its contents. If that fails, nothing is drawn for this subset.
    if (m_SkinNeeded || m_VertexBuffer == nullptr || m_VertexBuffer->IsContentsLost())
    {
        if (!SkinMeshImmediate())
            return;
    }
    // A device that keeps no vertex buffers has nothing to draw from.
    if (m_VertexBuffer == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    if (const MaterialPropertyBlock* block = GetCustomProperties())
        device.SetMaterialProperties(*block);
    // The job that fills the vertex buffer has to be ended before the buffer is used for drawing.
    EndCurrentSkinningInstance();
    MeshBuffers buffers;
    if (!MeshGpuBuffers::GetMeshBuffers(*m_CachedMesh, buffers, channels.GetSourceMap(), nullptr, false))
        return;
    // Only stream 0 is replaced by the skinned vertices; the other streams and the indices remain
    // those of the mesh. The replacement has to come after GetMeshBuffers, which fills the
    // structure.
    buffers.vertexStreams[0].buffer = m_VertexBuffer;
    DrawUtil::DrawMeshBuffersRaw(buffers, *m_CachedMesh, channels, subsetIndex, GetInstanceID());
}
