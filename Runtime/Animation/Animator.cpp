/*
 * Binds an avatar, a controller or playable graph, and a transform tree into one evaluation
 * record, then turns the graph into pose values, events, messages, root motion and scene writes
 * each frame. RebindCore builds the record through BindController and CreateControllerPlayable,
 * and ClearObject takes it apart. UpdateAnimators has a prepare half, which evaluates graphs on
 * jobs and then runs callbacks and the move step on the calling thread, and an evaluate half,
 * which writes values back. The director runs the halves as separate passes; SetVisible and
 * UpdateAnimator call it directly with one entry. Callbacks can unbind an animator mid-frame, so
 * m_Initialized and m_Binding are tested again between steps.
 */
#include "Runtime/Animation/Animator.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationPlayable.h"
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/AnimatorBindingConstants.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/Animation/AnimatorHumanoidPass.h"
#include "Runtime/Animation/AvatarEvaluation.h"
#include "Runtime/Animation/AvatarRootSearch.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/AnimatorSkeletonMapping.h"
#include "Runtime/Animation/AnimatorSkinning.h"
#include "Runtime/Animation/SkeletonFormat.h"
#include "Runtime/Animation/ClipBindingSet.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Foundation/Jobs/JobFence.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
constexpr ClassIDType kAnimatorOverrideControllerClassID = static_cast<ClassIDType>(221);
constexpr ClassIDType kRendererClassID = static_cast<ClassIDType>(25);

// Immediate destruction stays off around script callbacks of a pass; the old setting comes
// back after.
struct NoImmediateDestruction
{
    // The member initializer runs before the constructor body, so it captures the setting before
    // the body forces it on. Nested guards therefore unwind correctly: an inner one restores true
    // and the outermost restores what the caller had.
    bool previous = Object::GetDisableImmediateDestruction();
    NoImmediateDestruction() { Object::SetDisableImmediateDestruction(true); }
    ~NoImmediateDestruction() { Object::SetDisableImmediateDestruction(previous); }
};

Quaternionf NormalizedOrIdentity(const Quaternionf& q)
{
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // The negated comparison sends a NaN length to the default quaternion as well as a zero one,
    // which a test for length <= 0 would not. For a normal input such as (0, 0, 0, 2) the length
    // is 2 and the result is (0, 0, 0, 1).
    if (!(length > 0.0f))
        return Quaternionf();
    return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}

// Serves the messages about changed or deleted controllers, motions and avatars. It only drops the
// bound state: nothing is rebuilt here, and the next Prepare or frame pass sees m_Initialized
// false and calls RebindCore, so several messages in a row cost one rebind.
void ClearObjectHandler(void* receiver, int, MessageData&)
{
    static_cast<Animator*>(receiver)->ClearObject();
}

void TransformChangedHandler(void* receiver, int, MessageData& data)
{
    static_cast<Animator*>(receiver)->OnTransformChanged(data.GetInt());
}

void AddComponentHandler(void* receiver, int, MessageData& data)
{
    static_cast<Animator*>(receiver)->OnAddComponent(data.GetDataPtr<Object>());
}

// The base controller an override controller plays over (itself for a plain controller).
const ControllerConstant* BaseConstantOf(RuntimeAnimatorController* controller)
{
    return controller != nullptr ? controller->GetAsset() : nullptr;
}

// What modules without the animator reach of it.
Animator& AsAnimator(Object& object)
{
    return static_cast<Animator&>(object);
}

// The table is filled once, on the first call, and lives in a static, so the pointer handed over
// in InitializeClass stays valid. The lambdas capture nothing; each gets its animator as an
// argument.
const AnimatorSkeletonAccess& SkeletonAccessOfAnimators()
{
    static const AnimatorSkeletonAccess access = []
    {
        AnimatorSkeletonAccess a;
        a.hasTransformHierarchy = [](Object& animator) { return AsAnimator(animator).GetHasTransformHierarchy(); };
        a.setHasTransformHierarchy = [](Object& animator, bool has)
        { AsAnimator(animator).SetHasTransformHierarchy(has); };
        a.boundAvatarConstant = [](Object& animator) -> const AvatarConstant*
        {
            Animator& self = AsAnimator(animator);
            // This entry can do real work: an unbound animator is rebound before its constant is
            // read. The constant may still be null afterwards, for instance on an inactive object,
            // where RebindCore returns early.
            self.Prepare();
            return self.GetAvatarConstant();
        };
        a.avatar = [](Object& animator) { return AsAnimator(animator).GetAvatar(); };
        a.avatarRoot = [](Object& animator) { return AsAnimator(animator).GetAvatarRoot(); };
        a.jobFence = [](Object& animator) { return &AsAnimator(animator).GetJobFence(); };
        return a;
    }();
    return access;
}

bool AnimatorSkinPose(Zelva::Component* animator, dynamic_array<xform>& globalPose)
{
    auto* self = dynamic_cast<Animator*>(animator);
    return self != nullptr && self->ComputeGlobalSkeletonPose(globalPose);
}

} // namespace

// The event windows the last prepare job collected.
struct Animator::EventList
{
    dynamic_array<AnimationEventRequest> list{kMemTempJobAlloc};
};

Animator::Animator(MemLabelId label, ObjectCreationMode mode)
    : DirectorPlayer(label, mode), m_EvaluationInput(std::make_unique<EvaluationInput>()), m_AvatarUser(this),
      m_Users(this), m_Events(std::make_unique<EventList>()), m_JobFence(std::make_unique<JobFence>())
{
}

// Defaulted here because EventList is a complete type only in this source, and deleting it through
// the owning pointer needs that. The graph, binding and output are not freed by this destructor;
// MainThreadCleanup must have released them before.
Animator::~Animator() = default;

void Animator::InitializeClass()
{
    using Zelva::GameObject;
    const ClassIDType id = GetClassIDStatic();
    GameObject::RegisterMessageHandler(id, kTransformChanged, &TransformChangedHandler, kMessageParamInt);
    GameObject::RegisterMessageHandler(id, kDidModifyAnimatorController, &ClearObjectHandler, 0);
    GameObject::RegisterMessageHandler(id, kDidModifyMotion, &ClearObjectHandler, 0);
    GameObject::RegisterMessageHandler(id, kDidDeleteMotion, &ClearObjectHandler, 0);
    GameObject::RegisterMessageHandler(id, kDidModifyAvatar, &ClearObjectHandler, 0);
    GameObject::RegisterMessageHandler(id, kDidAddComponent, &AddComponentHandler, 0);
    RegisterControllerConstantNameConversions();
    SetAnimatorSkeletonAccess(&SkeletonAccessOfAnimators());
    SetAnimatorSkeletonPoseFunction(&AnimatorSkinPose);
}

void Animator::CleanupClass()
{
    SetAnimatorSkeletonAccess(nullptr);
    // Another module may have installed its own pose function in the meantime, so the pointer is
    // cleared only while it is still the one InitializeClass set.
    if (GetAnimatorSkeletonPoseFunction() == &AnimatorSkinPose)
        SetAnimatorSkeletonPoseFunction(nullptr);
}

// Tries three sources in order: the humanoid pass, a global pose that was already prepared, and
// last a pose computed here from the values of the latest evaluation. False means that no source
// could supply one, so callers must not use the array then.
bool Animator::ComputeGlobalSkeletonPose(dynamic_array<xform>& pose) const
{
    if (m_Humanoid != nullptr && AnimatorHumanoidPass::GlobalSkeletonPose(*this, pose))
        return true;
    if (CopyPreparedGlobalPose(pose))
        return true;
    if (!m_Initialized || m_AvatarConstant == nullptr || m_Binding == nullptr || m_Binding->m_Output == nullptr ||
        m_Output == nullptr || m_Output->m_Values == nullptr || m_AvatarConstant->m_AvatarSkeleton.IsNull() ||
        m_AvatarConstant->m_DefaultPose.IsNull())
        return false;
    const Skeleton& skeleton = *m_AvatarConstant->m_AvatarSkeleton.Get();
    const SkeletonPose& defaults = *m_AvatarConstant->m_DefaultPose.Get();
    // The loop below copies defaults for nodes up to the skeleton's count, so a shorter default
    // pose would be read past its end.
    if (skeleton.m_Count == 0 || defaults.m_Count < skeleton.m_Count)
        return false;
    HeapBlobAllocator allocator{kMemTempJobAlloc};
    SkeletonPose* local = CreateSkeletonPose(skeleton, allocator);
    SkeletonPose* global = CreateSkeletonPose(skeleton, allocator);
    const bool made = local != nullptr && global != nullptr;
    if (made)
    {
        // The binding may cover fewer nodes than the skeleton, and the minimum also guards against
        // it covering more. With 40 bound nodes and a skeleton of 52, nodes 0 to 39 come from the
        // evaluated values and 40 to 51 take their default transforms in the loop below, so the
        // global pass has a full local pose to work from.
        const uint32_t nodes = std::min(m_Binding->m_Output->m_NodeCount, skeleton.m_Count);
        PoseFromValueArrays(*m_Output->m_Values, defaults, m_Binding->m_Output->m_NodeOrdinals, nodes, nullptr,
                            false, *local);
        for (uint32_t i = nodes; i < skeleton.m_Count; ++i)
            local->m_X.Get()[i] = defaults.m_X.Get()[i];
        SkeletonPoseComputeGlobal(skeleton, *local, *global);
        pose.assign(global->m_X.Get(), global->m_X.Get() + skeleton.m_Count);
    }
    DestroySkeletonPose(global, allocator);
    DestroySkeletonPose(local, allocator);
    return made;
}

void Animator::Reset()
{
    DirectorPlayer::Reset();
    m_CullingMode = kCullAlwaysAnimate;
    m_ApplyRootMotion = false;
    m_UpdateMode = kUpdateNormal;
    m_HasTransformHierarchy = true;
}

// The order of the calls and the places of the two Align calls define the binary layout, so a
// field that is moved, added or removed here changes the stored format and needs a new version
// number with a conversion.
template <class TransferFunction> void Animator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Avatar, "m_Avatar");
    transfer.Transfer(m_Controller, "m_Controller");
    transfer.Transfer(m_CullingMode, "m_CullingMode");
    transfer.Transfer(m_UpdateMode, "m_UpdateMode");
    transfer.Transfer(m_ApplyRootMotion, "m_ApplyRootMotion", 0x800000);
    transfer.Transfer(m_LinearVelocityBlending, "m_LinearVelocityBlending", 0x800000);
    // Data of versions 1 and 2 describes the update mode by a bool. It replaces whatever
    // m_UpdateMode held: true gives the physics mode and false the normal one, so the unscaled
    // mode cannot result from such data.
    if (transfer.IsOldVersion(2) || transfer.IsOldVersion(1))
    {
        bool animatePhysics = false;
        transfer.Transfer(animatePhysics, "m_AnimatePhysics", 0x800000);
        m_UpdateMode = animatePhysics ? kUpdateAnimatePhysics : kUpdateNormal;
    }
    transfer.Align();
    transfer.Transfer(m_HasTransformHierarchy, "m_HasTransformHierarchy", 0x800000);
    transfer.Transfer(m_AllowConstantClipSamplingOptimization, "m_AllowConstantClipSamplingOptimization", 0x800000);
    transfer.Align();
    // Stored modes outside the known ranges act as the defaults.
    if (transfer.IsReading())
    {
        if (m_UpdateMode < kUpdateNormal || m_UpdateMode > kUpdateUnscaledTime)
            m_UpdateMode = kUpdateNormal;
        if (m_CullingMode < kCullAlwaysAnimate || m_CullingMode > kCullCompletely)
            m_CullingMode = kCullUpdateTransforms;
    }
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(Animator)

// Settings

RuntimeAnimatorController* Animator::GetRuntimeAnimatorController() const
{
    return m_Controller;
}

Avatar* Animator::GetAvatar() const
{
    return m_Avatar;
}

bool Animator::IsHuman() const
{
    Avatar* avatar = m_Avatar;
    return avatar != nullptr && avatar->IsHuman();
}

void Animator::SetRuntimeAnimatorController(RuntimeAnimatorController* controller)
{
    const int32_t newID = controller != nullptr ? controller->GetInstanceID() : 0;
    // Null counts as instance ID 0, so setting the same controller again, or null over null,
    // returns here and does not restart the states.
    if (newID == m_Controller.GetInstanceID())
        return;
    // An override controller without a base has no state machine to run. It is refused before
    // m_Controller is touched, so the current controller goes on playing.
    if (controller != nullptr && controller->IsDerivedFrom(kAnimatorOverrideControllerClassID) &&
        controller->GetAsset() == nullptr)
    {
        char message[512];
        std::snprintf(message, sizeof(message),
                      "Could not set Runtime Animator Controller. The controller %s is an "
                      "AnimatorOverrideController with no AnimatorController to override.",
                      controller->GetName());
        ErrorString(message);
        return;
    }
    RuntimeAnimatorController* old = m_Controller;
    m_Controller = PPtr<RuntimeAnimatorController>(controller);
    // An override over the same base keeps the states and their times.
    const bool sameBase = old != nullptr && controller != nullptr &&
                          (old->IsDerivedFrom(kAnimatorOverrideControllerClassID) ||
                           controller->IsDerivedFrom(kAnimatorOverrideControllerClassID)) &&
                          BaseConstantOf(old) != nullptr && BaseConstantOf(old) == BaseConstantOf(controller);
    // The swap keeps the controller memory, which ClearObject on the Rebind path would release.
    // Only the binding is rebuilt, because the override brings other clips. m_Binding is nulled
    // first: if BindController returns early, the next Prepare or pass finds no binding and
    // rebinds instead of using one made for the old clips.
    if (sameBase && m_ControllerPlayable != nullptr && m_ControllerPlayable->GetControllerMemory() != nullptr)
    {
        m_ControllerPlayable->SwapController(controller);
        DestroyGenericBindingConstant(m_Binding, m_Allocator);
        m_Binding = nullptr;
        BindController();
        return;
    }
    Rebind();
}

void Animator::SetAvatar(Avatar* avatar)
{
    if ((avatar != nullptr ? avatar->GetInstanceID() : 0) == m_Avatar.GetInstanceID())
        return;
    m_Avatar = PPtr<Avatar>(avatar);
    Rebind();
}

void Animator::SetCullingMode(int32_t mode)
{
    if (mode == m_CullingMode)
        return;
    m_CullingMode = mode;
    // The registered renderers depend on the mode: always-animate registers none and fixes
    // m_Visible to true, the other modes listen to the whole tree. Unregistering first keeps a
    // renderer from carrying this animator's callback twice.
    UnregisterCullingRenderers();
    RegisterCullingRenderers();
}

void Animator::SetUpdateMode(int32_t mode)
{
    if (mode == m_UpdateMode)
        return;
    m_UpdateMode = mode;
    if (IsWorldPlaying() && IsAddedToManager() && m_RootPlayable != nullptr)
    {
        // The phase and the clock are chosen from the update mode, in ConfigureUpdatePhase and
        // GetTimeUpdateMode, so a playing animator is stopped and played again for the change to
        // take hold. The root is saved beforehand so that the same graph resumes.
        Playable* root = m_RootPlayable;
        Stop();
        Play(root, nullptr);
    }
}

void Animator::SetHasTransformHierarchy(bool has)
{
    if (has == m_HasTransformHierarchy)
        return;
    m_HasTransformHierarchy = has;
    // Bindings with and without a transform hierarchy are built by different functions, so the
    // present one is useless after the switch. It is only cleared; the next Prepare or pass builds
    // the other kind.
    ClearObject();
}

// Director player

void Animator::CollectPhaseCallbacks(std::vector<PhaseCallbackRequest>& list)
{
    // Evaluation is registered one phase number after preparation in either case: 0 and 1 for
    // physics, 3 and 4 otherwise. ConfigureUpdatePhase repeats the numbers 0 and 3, so the two
    // functions have to be changed together.
    const bool physics = m_UpdateMode == kUpdateAnimatePhysics;
    list.push_back({&Animator::PrepareAnimatorsPass, physics ? 0 : 3});
    list.push_back({&Animator::EvaluateAnimatorsPass, physics ? 1 : 4});
}

int32_t Animator::GetTimeUpdateMode() const
{
    return m_UpdateMode == kUpdateUnscaledTime ? kTimeUpdateUnscaledGameTime : kTimeUpdateGameTime;
}

void Animator::ConfigureUpdatePhase()
{
    if (DirectorPlayerData* data = GetPlayerData())
        data->SetUpdatePhase(m_UpdateMode == kUpdateAnimatePhysics ? 0 : 3);
}

void Animator::OnGraphTopologyChanged(FrameData*, Playable*, int32_t)
{
    // A controller playable without a controller is what ClearObject leaves behind. There is
    // nothing to prepare then, and the graph waits for a rebind.
    if (m_ControllerPlayable != nullptr && m_ControllerPlayable->GetController() == nullptr)
        return;
    auto* root = AnimationNodeAs<AnimationPlayable>(m_RootPlayable);
    if (root == nullptr)
        return;
    // A changed topology can bring other clips, so the binding is rebuilt, while the avatar
    // constant and the root state stay. The bound pose is restored first, while the binding it
    // belongs to still exists. If the topology is unchanged, only a missing binding causes work,
    // and then the full RebindCore runs.
    if (root->IsTopologyChanged())
    {
        RestoreBoundPose();
        DestroyGenericBindingConstant(m_Binding, m_Allocator);
        m_Binding = nullptr;
        m_Clips.clear();
        root->Refresh();
        if (m_ControllerPlayable != nullptr)
        {
            ReleaseGraph(m_ControllerPlayable);
            m_ControllerPlayable->SetController(nullptr);
        }
        BindController();
        CreateControllerPlayable();
    }
    else if (!m_Initialized || m_Binding == nullptr)
    {
        RestoreBoundPose();
        RebindCore();
    }
    // m_RootPlayable is read again instead of reusing root, since CreateControllerPlayable, called
    // directly or through RebindCore, may have made the controller's node the root.
    if (auto* node = AnimationNodeAs<AnimationPlayable>(m_RootPlayable))
        PrepareGraph(node, *m_EvaluationInput);
}

// Lifecycle

void Animator::AwakeFromLoad(AwakeFromLoadMode mode)
{
    DirectorPlayer::AwakeFromLoad(mode);
    Rebind();
}

void Animator::AddToManager()
{
    // Covers the order in which the playable was made before the object joined the manager. In the
    // opposite order CreateControllerPlayable starts it, and the test for player data keeps it
    // from being started a second time.
    if (IsAddedToManager() && m_ControllerPlayable != nullptr && GetPlayerData() == nullptr)
        Play(m_ControllerPlayable, nullptr);
}

void Animator::RemoveFromManager()
{
    if (!IsAddedToManager())
        Stop();
}

void Animator::Deactivate(Zelva::DeactivateOperation operation)
{
    DirectorPlayer::Deactivate(operation);
    ClearPropertyBlocks();
    ClearObject();
    UnregisterCullingRenderers();
}

// ClearObject has to precede DestroyControllerPlayable: it still refreshes the graph from
// m_RootPlayable and detaches the controller's behaviours, and the second call destroys those
// nodes. The base class cleans up last, after everything that refers to its player data.
void Animator::MainThreadCleanup()
{
    m_AvatarUser.Clear();
    m_Users.Clear();
    ClearObject();
    m_SamplingSet.reset();
    UnregisterCullingRenderers();
    DestroyControllerPlayable();
    DirectorPlayer::MainThreadCleanup();
}

void Animator::DestroyControllerPlayable()
{
    if (m_ControllerPlayable == nullptr)
        return;
    // The root often is the controller's node and would dangle after the subtree is destroyed. A
    // root from another graph is left alone. The cached list of controller playables is emptied
    // below for the same reason, as it can point into the subtree.
    if (m_RootPlayable == m_ControllerPlayable)
        m_RootPlayable = nullptr;
    m_ControllerPlayable->DestroyBehaviours();
    m_ControllerPlayable->SetController(nullptr);
    ReleaseGraph(m_ControllerPlayable);
    m_ControllerPlayable->DestroySubtree(m_Allocator);
    m_ControllerPlayable = nullptr;
    m_ControllerPlayables.clear();
}

Transform* Animator::OwnTransform() const
{
    Zelva::GameObject* go = GetGameObjectPtr();
    return go != nullptr ? go->QueryComponentTransform() : nullptr;
}

// Keeps the accumulated root state in step with moves made from outside, since EvaluateGraph adds
// each frame's motion to m_RootPosition and m_RootRotation and would otherwise continue from the
// old place. Bit 1 stands for position, 2 for rotation and 8 for scale: a mask of 9 refreshes
// position and scale, while 3 reads position and rotation in one call.
void Animator::OnTransformChanged(int32_t mask)
{
    Transform* transform = OwnTransform();
    if (!m_Initialized || transform == nullptr)
        return;
    if ((mask & 3) == 3)
        transform->GetPositionAndRotation(m_RootPosition, m_RootRotation);
    else if ((mask & 1) != 0)
        m_RootPosition = transform->GetPosition();
    else if ((mask & 2) != 0)
        m_RootRotation = transform->GetRotation();
    if ((mask & 8) != 0)
        m_RootScale = transform->GetWorldScaleLossy();
}

void Animator::OnAddComponent(Object* component)
{
    if (component == nullptr || !component->IsDerivedFrom(kRendererClassID) || GetGameObjectPtr() == nullptr ||
        !GetGameObjectPtr()->IsActive())
        return;
    // The whole set is rebuilt instead of adding the one renderer, because registration takes just
    // the first renderer of each GameObject and must not register one twice.
    UnregisterCullingRenderers();
    RegisterCullingRenderers();
}

// Binding

void Animator::Rebind()
{
    // With the root cleared, BindController takes the clips from the controller instead of a
    // foreign graph, and the controller's node can become root again. A graph played from outside
    // returns with the next prepare pass, which copies the root from its entry.
    m_RootPlayable = nullptr;
    RebindCore();
    UnregisterCullingRenderers();
    RegisterCullingRenderers();
}

// RebindCore gives up silently on an inactive object, a missing transform or an empty set of
// bindings, so success is judged from the state afterwards. Callers must check the result before
// they touch the binding or the output.
bool Animator::Prepare()
{
    if (!m_Initialized || m_Binding == nullptr)
        RebindCore();
    WriteSpeedToController();
    return m_Initialized && m_Binding != nullptr;
}

void Animator::WriteSpeedToController()
{
    if (!m_Controller.IsNull() && m_ControllerPlayable != nullptr &&
        m_ControllerPlayable->GetControllerInput() != nullptr)
        m_ControllerPlayable->GetControllerInput()->m_SpeedMultiplier = m_Speed;
}

void Animator::RebindCore()
{
    Zelva::GameObject* go = GetGameObjectPtr();
    Transform* transform = OwnTransform();
    // This test comes before ClearObject, so a rebind requested on an inactive object leaves the
    // present state as it is instead of tearing it down with nothing to replace it.
    if (go == nullptr || !go->IsActive() || transform == nullptr)
        return;
    ClearObject();
    if (Avatar* avatar = m_Avatar)
    {
        m_AvatarConstant = avatar->GetAsset();
        avatar->GetUserList().AddUser(m_AvatarUser);
    }
    // Without an avatar an empty constant stands in, so the binding code below always has one to
    // read. It is recorded in m_OwnedAvatarConstant because DestroyEvaluation must free this one
    // but not a constant that belongs to an avatar asset.
    if (m_AvatarConstant == nullptr)
    {
        m_OwnedAvatarConstant = CreateEmptyAvatarConstant(m_Allocator);
        m_AvatarConstant = m_OwnedAvatarConstant;
    }
    if (m_AvatarConstant == nullptr)
        return;
    // The avatar's skeleton may start below the animator's own transform.
    m_AvatarRoot = transform;
    const Skeleton* skeleton = m_AvatarConstant->m_AvatarSkeleton.IsNull() ? nullptr : m_AvatarConstant->m_AvatarSkeleton.Get();
    if (skeleton != nullptr && skeleton->m_Count != 0)
        if (Transform* found = FindAvatarRoot(*skeleton,
                                              m_AvatarConstant->m_SkeletonNameIDArray.IsNull()
                                                  ? nullptr
                                                  : m_AvatarConstant->m_SkeletonNameIDArray.Get(),
                                              m_AvatarConstant->m_SkeletonNameIDCount, *transform,
                                              m_HasTransformHierarchy))
            m_AvatarRoot = found;
    transform->GetPositionAndRotation(m_RootPosition, m_RootRotation);
    m_RootScale = transform->GetWorldScaleLossy();
    // This flag covers the avatar half only. If BindController finds nothing to bind, it stays
    // true while m_Binding is null, which is why callers test both. BindController must also run
    // before CreateControllerPlayable, which hands the animation set found there to the
    // controller's node.
    m_Initialized = true;
    BindController();
    CreateControllerPlayable();
    CollectPropertyBlockRenderers();
}

void Animator::BindController()
{
    m_Clips.clear();
    RuntimeAnimatorController* controller = m_Controller;
    Transform* root = m_AvatarRoot != nullptr ? m_AvatarRoot : OwnTransform();
    if (root == nullptr || m_AvatarConstant == nullptr)
        return;
    // A root that is not the controller's own node decides the clips, even when a controller is
    // set. The controller's list is used when there is no root yet or the root is the controller's
    // node.
    if (m_RootPlayable != nullptr && m_RootPlayable != m_ControllerPlayable)
    {
        if (auto* node = AnimationNodeAs<AnimationPlayable>(m_RootPlayable))
            node->CollectAnimationClips(m_Clips);
    }
    else if (controller != nullptr)
        for (const PPtr<AnimationClip>& clip : controller->GetAnimationClips())
            m_Clips.push_back(static_cast<AnimationClip*>(clip));

    // Bindings taken from a controller are shared and stay its property, so m_OwnsSetBindings is
    // false and ClearObject leaves them alone. Bindings built from a graph's clips belong to this
    // animator and are freed there. In both cases m_Users subscribes to the source, so that a
    // change there can reach the animator.
    if (controller != nullptr)
    {
        m_SetBindings = controller->GetAnimationSetBindings();
        m_OwnsSetBindings = false;
        m_Users.Clear();
        controller->GetUserList().AddUser(m_Users);
    }
    else if (m_RootPlayable != nullptr)
    {
        m_SetBindings = CreateClipBindingSet(m_Clips.data(), uint32_t(m_Clips.size()), m_Allocator);
        m_OwnsSetBindings = m_SetBindings != nullptr;
        if (auto* node = AnimationNodeAs<AnimationPlayable>(m_RootPlayable))
        {
            dynamic_array<UserList*> users(kMemTempAlloc);
            users.push_back(&m_Users);
            node->RegisterUsers(users);
        }
    }
    if (m_SetBindings == nullptr)
        return;

    DestroyGenericBindingConstant(m_Binding, m_Allocator);
    m_Binding = !m_HasTransformHierarchy
                    ? BindWithoutTransformHierarchy(*root, controller != nullptr ? controller->GetAsset() : nullptr)
                    : CreateGenericBindingConstant(*m_SetBindings, *root, *m_AvatarConstant,
                                                   controller != nullptr ? controller->GetAsset() : nullptr,
                                                   m_AllowConstantClipSamplingOptimization, m_Allocator);
    // A partly built binding is thrown away, which gives the rest of the class a simple rule: when
    // m_Binding is set, its m_Output and the value constant in it exist. The lines below already
    // dereference both without a test.
    if (m_Binding == nullptr || m_Binding->m_Output == nullptr || m_Binding->m_Output->m_ValueConstant == nullptr)
    {
        DestroyGenericBindingConstant(m_Binding, m_Allocator);
        m_Binding = nullptr;
        return;
    }
    const AnimationSet* set = m_SetBindings->m_AnimationSet;
    if (set != nullptr)
        m_SetMemory = CreateAnimationSetMemory(*set, false, m_Allocator);
    // Root motion is evaluated if the avatar names a root motion bone, where -1 means none, or if
    // the animation set asks for it by its flag. The result also decides whether the output gets
    // room for motion, so it has to be known before the output is created.
    const bool rootMotion = m_AvatarConstant->m_RootMotionBoneIndex != -1 || (set != nullptr && set->m_Flag);
    const bool humanoid = AnimatorHumanoidPass::IsHumanoid(*m_AvatarConstant);
    // The output is laid out after the new value constant, so an output made for an earlier
    // binding cannot be kept. Its values start as a copy of the bound ones, so a read before the
    // first evaluation finds those instead of unset memory.
    DestroyEvaluationOutput(m_Output, m_Allocator);
    m_Output = CreateEvaluationOutput(*m_Binding->m_Output->m_ValueConstant, rootMotion, humanoid, !humanoid,
                                      m_Allocator);
    if (m_Output != nullptr && m_Output->m_Values != nullptr)
        CopyValueArray(*m_Binding->m_Output->m_Values, *m_Output->m_Values);
    *m_EvaluationInput = EvaluationInput();
    // The input only borrows pointers into the binding, the avatar constant and the animation set.
    // It is valid just as long as they are, which is why ClearObject resets it along with them.
    m_EvaluationInput->m_ValueConstant = m_Binding->m_Output->m_ValueConstant;
    m_EvaluationInput->m_DefaultValues = m_Binding->m_Output->m_Values;
    m_EvaluationInput->m_Avatar = m_AvatarConstant;
    m_EvaluationInput->m_AnimationSet = set;
    m_EvaluationInput->m_GravityWeightIndex = set != nullptr ? set->m_First : -1;
    m_EvaluationInput->m_HasMotion = rootMotion;
    m_EvaluationInput->m_NoSecondPose = !humanoid;
    m_EvaluationInput->m_Humanoid = humanoid && m_Output != nullptr;
    AnimatorHumanoidPass::Bind(*this);
    // On a first bind there is no controller node yet, and CreateControllerPlayable passes the set
    // on when it makes one. This line serves a node that outlived the previous binding.
    if (m_ControllerPlayable != nullptr)
        m_ControllerPlayable->SetAnimationSet(set);
}

void Animator::CreateControllerPlayable()
{
    RuntimeAnimatorController* controller = m_Controller;
    if (controller == nullptr)
        return;
    // The node is kept across rebinds: ClearObject takes away its controller and resources but
    // does not destroy it, so a rebind only has to fill it again.
    if (m_ControllerPlayable == nullptr)
        m_ControllerPlayable = CreateAnimationNode<AnimatorControllerPlayable>(m_Allocator);
    if (m_ControllerPlayable == nullptr)
        return;
    m_ControllerPlayable->SetController(controller);
    m_ControllerPlayable->SetAnimationSet(m_EvaluationInput->m_AnimationSet);
    // Playing starts if nothing plays yet or if another root is playing. The comparison needs the
    // old m_RootPlayable, so the assignment has to stay below it; in front of it, a changed root
    // would go unnoticed.
    if (IsAddedToManager() && (GetPlayerData() == nullptr || m_RootPlayable != m_ControllerPlayable))
        Play(m_ControllerPlayable, nullptr);
    m_RootPlayable = m_ControllerPlayable;
    m_ControllerPlayable->InstantiateBehaviours(this);
}

void Animator::DestroyEvaluation()
{
    if (m_OwnedAvatarConstant != nullptr)
        DestroyEmptyAvatarConstant(m_OwnedAvatarConstant, m_Allocator);
    m_OwnedAvatarConstant = nullptr;
    m_AvatarConstant = nullptr;
    m_AvatarRoot = nullptr;
    m_Initialized = false;
}

// Returns the animator to the unbound state but keeps its settings and the graph's nodes, so that
// a later rebind can start from them. It also runs at the start of every successful RebindCore,
// and so must cope with a state that was never built.
void Animator::ClearObject()
{
    // The blocks the teardown frees on the main thread (some sixty in a large scene, most of
    // them made one after another) are freed together at its end, sorted by address.
    MainThreadFreeBatch heldFrees;
    // What the clean-up below reads and frees, asked for at once (an object destroyed in a large
    // scene has rarely been touched lately).
    PrefetchBlobs({m_OwnedAvatarConstant, m_Binding, m_Output, m_SetMemory,
                   m_OwnsSetBindings ? m_SetBindings : nullptr, m_ControllerPlayable, m_RootPlayable,
                   m_EvaluationInput.get(), GetPlayerData()});
    // The event goes out while the binding, output and avatar constant still exist. The fence wait
    // follows because jobs such as skinning may still be reading the pose, and the frees below
    // would pull the memory from under them.
    InvokeEvent(3);
    if (m_JobFence->HasOutstandingWork())
        SyncFence(*m_JobFence);
    // The graph is walked first after the records below are freed, none of which is a node of
    // it: its lines are asked for a step at a time between those frees, so that its chain of
    // misses (a node, its port block, its ports, the next node) runs beside theirs.
    auto* root = AnimationNodeAs<AnimationPlayable>(m_RootPlayable);
    AnimationPlayable::GraphPrefetch graph(root);
    FreeWithoutTransformHierarchy();
    graph.Step();
    DestroyEvaluation();
    AnimatorHumanoidPass::Unbind(*this);
    m_Clips.clear();
    graph.Step();
    DestroyGenericBindingConstant(m_Binding, m_Allocator);
    m_Binding = nullptr;
    graph.Step();
    DestroyEvaluationOutput(m_Output, m_Allocator);
    m_Output = nullptr;
    graph.Step();
    DestroyAnimationSetMemory(m_SetMemory, m_Allocator);
    m_SetMemory = nullptr;
    graph.Step();
    if (m_OwnsSetBindings)
        DestroyClipBindingSet(m_SetBindings, m_Allocator);
    m_SetBindings = nullptr;
    m_OwnsSetBindings = false;
    *m_EvaluationInput = EvaluationInput();
    if (root != nullptr)
    {
        while (graph.Step())
        {
        }
        // Every prefetch step left over is finished first, and only then is the graph walked. The
        // refresh comes after the frees because the nodes themselves are not freed here.
        root->Refresh();
    }
    if (m_ControllerPlayable != nullptr)
    {
        m_ControllerPlayable->SetAnimationSet(nullptr);
        m_ControllerPlayable->DestroyBehaviours();
        ReleaseGraph(m_ControllerPlayable);
        m_ControllerPlayable->SetController(nullptr);
    }
    m_ControllerPlayables.clear();
    // An animator still in the manager keeps playing through the clear, so the clear inside
    // RebindCore does not interrupt its director player. One that has left the manager is stopped.
    if (!IsAddedToManager())
        Stop();
    m_Users.Clear();
    m_AvatarUser.Clear();
}

// Culling

void Animator::RegisterCullingRenderers()
{
    Zelva::GameObject* go = GetGameObjectPtr();
    // No renderer is watched in this mode. m_Visible is set directly instead of through
    // SetVisible, which could run a catch-up update that an always-animated object has no need of.
    if (m_CullingMode == kCullAlwaysAnimate)
    {
        m_Visible = true;
        return;
    }
    if (go == nullptr || !go->IsActive())
        return;
    std::vector<Transform*> stack;
    if (Transform* transform = OwnTransform())
        stack.push_back(transform);
    while (!stack.empty())
    {
        // The tree is walked depth first with an explicit stack, so a deep hierarchy cannot
        // exhaust the call stack. Children are pushed last to first: for A, B, C the stack
        // receives C, B, A, and A is popped next, which keeps sibling order.
        Transform* transform = stack.back();
        stack.pop_back();
        Zelva::GameObject& owner = transform->GetGameObject();
        for (int c = 0; c < owner.GetComponentCount(); ++c)
        {
            Zelva::Component* component = owner.GetComponentPtrAtIndex(c);
            if (component != nullptr && component->IsDerivedFrom(kRendererClassID))
            {
                auto* renderer = static_cast<Renderer*>(component);
                m_CullingRenderers.push_back(renderer);
                renderer->AddEvent(&Animator::OnRendererEvent, this);
                // One renderer per GameObject is enough, so the search stops at the first one
                // found.
                break;
            }
        }
        for (int i = transform->GetChildrenCount() - 1; i >= 0; --i)
            stack.push_back(&transform->GetChild(i));
    }
    RecomputeVisibility();
}

// Each registration carries this animator as its user data, so the callbacks must be gone before
// the animator is. Deactivate and MainThreadCleanup both call this for that reason.
void Animator::UnregisterCullingRenderers()
{
    for (Renderer* renderer : m_CullingRenderers)
        renderer->RemoveEvent(&Animator::OnRendererEvent, this);
    m_CullingRenderers.clear();
}

void Animator::RecomputeVisibility()
{
    // Starting from false means that an animator with no registered renderer counts as invisible.
    // Outside always-animate mode its values are then not written back by the evaluate pass.
    bool visible = false;
    for (Renderer* renderer : m_CullingRenderers)
        visible = visible || renderer->IsVisibleInScene();
    SetVisible(visible);
}

void Animator::OnRendererEvent(void* userData, Object* sender, int eventCode)
{
    auto* animator = static_cast<Animator*>(userData);
    if (eventCode == Renderer::kRendererBecameVisibleEvent)
    {
        animator->SetVisible(true);
        return;
    }
    if (eventCode == kWillDestroyEvent)
    {
        // The dying renderer leaves the list before visibility is recomputed, so it is not asked
        // any more. The last element takes its place; the order of the list does not matter.
        dynamic_array<Renderer*>& list = animator->m_CullingRenderers;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == sender)
            {
                list[i] = list.back();
                list.pop_back();
                break;
            }
    }
    if (eventCode == Renderer::kRendererBecameInvisibleEvent || eventCode == kWillDestroyEvent)
        animator->RecomputeVisibility();
}

// Only the change from hidden to visible does more than store the flag: it brings the pose up to
// date at once, so the object does not appear in the pose it had when it was hidden. Prepare
// stands last in the condition because it may rebind, which is wasted if a cheaper test already
// fails.
void Animator::SetVisible(bool visible)
{
    const bool becameVisible = visible && !m_Visible;
    m_Visible = visible;
    const TimeManager* time = GetTimeManager();
    if (!becameVisible || !IsWorldPlaying() || time == nullptr || time->GetDeltaTime() == 0.0f ||
        GetPlayerData() == nullptr || !Prepare())
        return;
    // Complete culling skipped the graph while the object was hidden, so it must be evaluated now;
    // otherwise the pending flag decides, and without it the output only has to be written. The
    // flag is read before the next line sets it. If there is no controller playable, it stays set
    // and lets the animator into the next prepare pass.
    const bool prepare = m_CullingMode == kCullCompletely || m_NeedsUpdate;
    m_NeedsUpdate = true;
    m_GlobalPoseReady = false;
    if (m_ControllerPlayable == nullptr)
        return;
    DirectorPlayerData* data = GetPlayerData();
    // UpdateAnimators derives its delta from the difference between the two times in the player
    // data, so the clock has to be advanced before the entry is used.
    data->Advance(time->GetDeltaTime());
    const PlayerOutputEntry entry = {data, this, 0, m_ControllerPlayable, 0, 0};
    UpdateAnimators(&entry, 1, prepare, true, true);
}

// Frame passes

const dynamic_array<AnimationPlayable*>& Animator::GetControllerPlayables()
{
    // The list is a cache: it is collected when empty and cleared wherever nodes may go away. A
    // caller that runs script callbacks while iterating must copy it first, as
    // SendBehaviourMessages does.
    if (m_ControllerPlayables.empty())
        if (auto* node = AnimationNodeAs<AnimationPlayable>(m_RootPlayable))
            node->CollectControllerPlayables(m_ControllerPlayables);
    return m_ControllerPlayables;
}

const dynamic_array<int32_t>* Animator::GetBehaviourInstanceList() const
{
    return !m_Controller.IsNull() && m_ControllerPlayable != nullptr ? &m_ControllerPlayable->GetBehaviourInstances()
                                                                     : nullptr;
}

// Used when a foreign graph replaces the controller's node as root. m_Controller is cleared too,
// so a later rebind does not bring the controller back. m_RootPlayable still names the destroyed
// node on return, so the caller has to assign a new root at once.
void Animator::DropOwnController()
{
    m_Controller = PPtr<RuntimeAnimatorController>();
    ClearObject();
    if (m_ControllerPlayable != nullptr)
    {
        ReleaseGraph(m_ControllerPlayable);
        m_ControllerPlayable->DestroySubtree(m_Allocator);
        m_ControllerPlayable = nullptr;
    }
}

void Animator::PrepareAnimatorsPass(const PlayerOutputEntry* entries, size_t count)
{
    UpdateAnimators(entries, count, true, false, false);
}

void Animator::EvaluateAnimatorsPass(const PlayerOutputEntry* entries, size_t count)
{
    UpdateAnimators(entries, count, false, true, false);
}

// One animator's graph into its evaluation output, then its event windows and its controller
// playables; touches nothing outside the animator's records.
void Animator::EvaluateGraph(float deltaTime)
{
    // Motion starts at zero on each evaluation, so a graph without motion, or an early return
    // below, leaves no movement over from the frame before.
    m_DeltaPosition = Vector3f();
    m_DeltaRotation = Quaternionf();
    m_Velocity = Vector3f();
    m_AngularVelocity = Vector3f();
    auto* root = AnimationNodeAs<AnimationPlayable>(
        m_ControllerPlayable != nullptr ? static_cast<Playable*>(m_ControllerPlayable) : m_RootPlayable);
    if (root == nullptr || m_Output == nullptr)
        return;
    EvaluationParams params;
    params.m_DeltaTime = deltaTime;
    params.m_LinearVelocityBlending = m_LinearVelocityBlending;
    if (m_Humanoid != nullptr)
        AnimatorHumanoidPass::FillParams(*this, params);
    // The order of these calls is fixed: the graph is prepared and bound to the input, the output
    // is opened, the nodes write into it, and it is closed. Only then is the motion in the output
    // ready for the root motion below.
    PrepareGraph(root, *m_EvaluationInput);
    root->BindingPass(*m_EvaluationInput, nullptr);
    BeginEvaluation(*m_EvaluationInput, params, *m_Output);
    root->Evaluate(*m_EvaluationInput, params, *m_Output);
    FinishEvaluation(*m_EvaluationInput, params, *m_Output);
    if (m_Humanoid != nullptr)
        AnimatorHumanoidPass::RootMotion(*this, deltaTime);
    else if (m_Output->m_Motion != nullptr && m_EvaluationInput->m_HasMotion)
    {
        const MotionOutput& motion = *m_Output->m_Motion;
        const Quaternionf q = NormalizedOrIdentity(m_RootRotation);
        // Motion velocity is in the root's own space, so the step is scaled by the root's scale
        // and then turned into world space. A velocity of 2 along z, a delta of 0.02 and a z scale
        // of 1.5 give a step of 0.06 along the root's z axis. m_Velocity below is rotated but not
        // scaled.
        Vector3f step(motion.velocity.x * deltaTime * m_RootScale.x, motion.velocity.y * deltaTime * m_RootScale.y,
                      motion.velocity.z * deltaTime * m_RootScale.z);
        m_DeltaPosition = RotateVectorByQuat(q, step);
        m_Velocity = RotateVectorByQuat(q, Vector3f(motion.velocity.x, motion.velocity.y, motion.velocity.z));
        m_AngularVelocity = RotateVectorByQuat(
            q, Vector3f(motion.angularVelocity.x, motion.angularVelocity.y, motion.angularVelocity.z));
        // The root turns by the motion's rotation over the frame as it moves.
        const float4 turn = MotionStateX(motion).q;
        m_DeltaRotation = NormalizedOrIdentity(Quaternionf(turn.x, turn.y, turn.z, turn.w));
        m_RootPosition = m_RootPosition + m_DeltaPosition;
        // The turn is multiplied on the right, so it applies in the root's own frame, after the
        // step was taken with the rotation from before it. Normalising on every frame keeps
        // rounding errors from piling up in the accumulated rotation.
        m_RootRotation = NormalizedOrIdentity(q * m_DeltaRotation);
    }
    m_Events->list.clear();
    if (m_RootPlayable != nullptr)
        root->WeightedPass(1.0f, m_Events->list);
    m_ControllerPlayables.clear();
    root->CollectControllerPlayables(m_ControllerPlayables);
}

void Animator::FireAnimationEvents()
{
    // The windows are dropped even while events are switched off, so that switching them on again
    // does not fire events of frames long past.
    if (!m_FireEvents || m_RootPlayable == nullptr)
    {
        m_Events->list.clear();
        return;
    }
    // A copy, so callbacks may touch the list; the member keeps its own memory label (a swap
    // would hand it the main thread's temporary label, which the workers must not use).
    dynamic_array<AnimationEventRequest> events(kMemTempAlloc);
    events.assign(m_Events->list.begin(), m_Events->list.end());
    m_Events->list.clear();
    for (AnimationEventRequest& request : events)
    {
        // An event handler may swap the controller or deactivate the object, which unbinds the
        // animator. The remaining windows belong to the old state then and are given up.
        if (!m_Initialized || m_Binding == nullptr)
            break;
        AnimationClip* clip = request.m_Clip;
        if (clip == nullptr || clip->GetEvents().empty())
            continue;
        AnimatorClipInfo info{request.m_ClipInstanceID, request.m_Weight};
        // A negative speed marks the window as played backwards, so the function is told the
        // direction as well as the two times.
        FireEvents(clip->GetEventsForFiring(), request.m_PreviousTime, request.m_Time, *this, &request.m_StateInfo,
                   &info, request.m_Speed < 0.0f);
    }
}

bool Animator::SendBehaviourMessages(uint32_t mask)
{
    if (m_RootPlayable == nullptr)
        return false;
    // Behaviours may change the graph while they are called, and ClearObject empties the cached
    // list, so the loop runs over a copy.
    dynamic_array<AnimationPlayable*> playables(kMemTempAlloc);
    playables = GetControllerPlayables();
    bool called = false;
    for (AnimationPlayable* node : playables)
    {
        auto* playable = AnimationNodeAs<AnimatorControllerPlayable>(node);
        if (playable == nullptr || playable->GetConstant() == nullptr || !playable->HasBehaviours() ||
            playable->GetControllerMemory() == nullptr || playable->GetControllerMemory()->m_FirstEval == 0)
            continue;
        const ControllerConstant& constant = *playable->GetConstant();
        ControllerWorkspace* workspace = playable->GetControllerWorkspace();
        for (uint32_t m = 0; m < constant.m_StateMachineCount && workspace != nullptr; ++m)
            for (uint32_t l = 0; l < constant.m_LayerCount; ++l)
            {
                // Checked for every layer, because a behaviour of the previous one may have
                // unbound the animator. The result so far is still returned, since the calls
                // already made count.
                if (!m_Initialized || m_Binding == nullptr || playable->GetControllerMemory() == nullptr)
                    return called;
                const LayerConstant& layer = BlobRecordAt(constant.m_LayerArray, l);
                if (layer.m_StateMachineIndex != m || m >= workspace->m_StateMachineCount)
                    continue;
                const StateMachineOutput* output = workspace->m_StateMachineOutputs[m];
                const StateMachineMemory* memory = playable->GetLayerStateMachineMemory(int32_t(l));
                if (output == nullptr || memory == nullptr)
                    continue;
                // The none marker is turned into 0, so that its bits cannot match the mask and
                // send messages nobody asked for.
                const uint32_t a = output->m_CurrentStateMessage == kStateMessageNone ? 0 : output->m_CurrentStateMessage;
                const uint32_t b = output->m_NextStateMessage == kStateMessageNone ? 0 : output->m_NextStateMessage;
                // Once the exit bit is set, the state that was current has moved to the exit slot
                // and its successor is current. With exit state 2 and current state 5, the first
                // message goes to 2 and the second to 5. During a transition from 2 to 5 the slots
                // are current and next instead, and the pairing comes out the same.
                const bool exiting = (a & kStateMessageExit) != 0;
                const int32_t first = exiting ? memory->m_ExitStateIndex : memory->m_CurrentStateIndex;
                const int32_t second = exiting ? memory->m_CurrentStateIndex : memory->m_NextStateIndex;
                const int32_t pairs[2][2] = {{int32_t(a & mask), first}, {int32_t(b & mask), second}};
                for (const auto& pair : pairs)
                {
                    if (pair[0] == 0 || playable->GetControllerMemory() == nullptr)
                        continue;
                    AnimatorStateInfo info;
                    if (!playable->FillStateInfo(int32_t(l), pair[1], info))
                        continue;
                    StateMachineMessenger messenger(playable);
                    messenger.Bind(this, playable);
                    // Each bit is sent as a message of its own, lowest first, up to and including
                    // kStateMessageIK; a message with a higher bit would not be sent. The
                    // controller memory is tested before each one, as the previous call may have
                    // released it.
                    for (uint32_t bit = 1; bit <= kStateMessageIK; bit <<= 1)
                        if ((uint32_t(pair[0]) & bit) != 0 && playable->GetControllerMemory() != nullptr)
                            messenger.SendStateMessage(info, int32_t(l), bit);
                    // Counts as called only if a behaviour really ran. AnimatorMoveStep relies on
                    // this: a true result for the move message suppresses the built-in root
                    // motion.
                    called = called || messenger.GetCallCount() != 0;
                }
            }
    }
    return called;
}

void Animator::ApplyBuiltinRootMotion()
{
    // Only has an effect during the move step, when AnimatorMoveStep has set the flag; a call at
    // another time does nothing. During playback of a recording the pose comes from the recording,
    // so nothing is applied either.
    if ((m_PhaseFlags & kInAnimatorMove) == 0 || IsPlayingBackRecording())
        return;
    Transform* transform = OwnTransform();
    Zelva::GameObject* go = GetGameObjectPtr();
    if (transform == nullptr || go == nullptr)
        return;
    // Other components get the first chance to carry out the movement. The payload lives on this
    // stack frame, so a receiver may use it only during the message; one that sets m_Handled has
    // moved the object itself, and the transform is not written below.
    AnimatorMovePayload payload;
    payload.m_DeltaPosition = m_DeltaPosition;
    payload.m_Rotation = m_Initialized ? NormalizedOrIdentity(m_RootRotation) : Quaternionf();
    payload.m_GravityWeight = 0.0f;
    if (m_Initialized && m_Output != nullptr && m_Output->m_Motion != nullptr)
        payload.m_GravityWeight = m_Output->m_Motion->gravityWeight;
    MessageData data;
    data.SetData(&payload, kAnimatorMovePayloadType);
    go->SendMessageAny(kAnimatorMoveBuiltin, data);
    if (payload.m_Handled)
        return;
    // A rect transform without any velocity is left untouched, so an animated element that does
    // not move keeps the position it was given elsewhere.
    if (m_Binding != nullptr && m_Binding->m_HasRectTransform && m_Velocity == Vector3f() &&
        m_AngularVelocity == Vector3f())
        return;
    // Writes the accumulated absolute position and rotation, not the frame's delta, which is why
    // OnTransformChanged and AnimatorMoveStep keep the accumulated state current.
    transform->SetPositionAndRotationSafe(m_RootPosition, payload.m_Rotation);
}

void Animator::AnimatorMoveStep()
{
    m_PhaseFlags |= kInAnimatorMove;
    if (IsPlayingBackRecording())
    {
        PlaybackMoveStep();
        m_PhaseFlags &= ~uint32_t(kInAnimatorMove);
        return;
    }
    Zelva::GameObject* go = GetGameObjectPtr();
    bool handled = false;
    if (go != nullptr && go->WillHandleMessage(kAnimatorMove))
    {
        MessageData data;
        go->SendMessageAny(kAnimatorMove, data);
        // A component that handles the message takes over the root entirely, whatever it does with
        // it: neither the built-in motion nor the root's bound values are written then.
        handled = true;
    }
    {
        NoImmediateDestruction guard;
        // The call stands to the left of the || so that the behaviours get their message even if a
        // component has already handled the move.
        handled = SendBehaviourMessages(kStateMessageMove) || handled;
    }
    Transform* transform = OwnTransform();
    if (!handled)
    {
        if (m_ApplyRootMotion)
            ApplyBuiltinRootMotion();
        if (m_Binding != nullptr && m_Output != nullptr && m_Output->m_Values != nullptr && transform != nullptr &&
            RootTransformNeedsWrite(*m_Binding, m_ApplyRootMotion))
            WriteRootTransform(*m_Binding, *m_Output->m_Values, *transform, m_ApplyRootMotion);
    }
    // Reads back where the object really ended up, whether moved by a script, by root motion or
    // not at all. The next frame adds its motion to this place; without the read, motion that was
    // never applied would keep building up and appear as a jump.
    if (m_Initialized && transform != nullptr)
        transform->GetPositionAndRotation(m_RootPosition, m_RootRotation);
    m_PhaseFlags &= ~uint32_t(kInAnimatorMove);
}

void Animator::IKStep(int32_t layer)
{
    m_PhaseFlags |= kInAnimatorIK;
    Zelva::GameObject* go = GetGameObjectPtr();
    if (go != nullptr && go->WillHandleMessage(kAnimatorIK))
    {
        MessageData data;
        data.SetInt(layer);
        go->SendMessageAny(kAnimatorIK, data);
    }
    {
        NoImmediateDestruction guard;
        SendBehaviourMessages(kStateMessageIK);
    }
    m_PhaseFlags &= ~uint32_t(kInAnimatorIK);
}

void Animator::WriteBack()
{
    Transform* transform = OwnTransform();
    if (m_Binding == nullptr || m_Output == nullptr || m_Output->m_Values == nullptr || transform == nullptr)
        return;
    ApplyGenericFloats(*m_Binding, *m_Output->m_Values);
    ApplyGenericObjectReferences(*m_Binding, *m_Output->m_Values);
    if (m_HasTransformHierarchy)
    {
        WriteTransformBindings(*m_Binding, *m_Output->m_Values, *transform);
        // Sent after all transform bindings are written, so listeners see the finished pose and
        // not a half-written one.
        SendTransformChanged(*transform);
    }
    else
        WriteBackWithoutHierarchy();
}

void Animator::UpdateAnimators(const PlayerOutputEntry* entries, size_t count, bool prepare, bool evaluate,
                               bool force)
{
    if (count == 0)
        return;
    // The delta of the first entry serves the whole batch, so all entries of one call must share
    // the same clock step.
    const float passDelta = static_cast<float>(entries[0].data->frameData.time - entries[0].data->frameData.lastTime);
    const TimeManager* time = GetTimeManager();
    const float unscaled = time != nullptr ? static_cast<float>(time->GetUnscaledDeltaTime()) : 0.0f;

    if (prepare)
    {
        dynamic_array<Animator*> list(kMemTempAlloc);
        list.reserve(count);
        for (size_t i = 0; i < count; ++i)
        {
            auto* animator = dynamic_cast<Animator*>(entries[i].output);
            if (animator == nullptr)
                continue;
            // The player's entry has the last word on the root. If it replaces the controller's
            // own node, the controller is dropped first. This happens before the enabled test, so
            // a disabled animator follows the change too.
            if (entries[i].root != animator->m_RootPlayable)
            {
                if (animator->m_RootPlayable != nullptr && animator->m_RootPlayable == animator->m_ControllerPlayable)
                    animator->DropOwnController();
                animator->m_RootPlayable = entries[i].root;
            }
            if (!animator->GetEnabled() && !force)
                continue;
            if (!animator->m_Initialized || animator->m_Binding == nullptr)
                animator->RebindCore();
            animator->WriteSpeedToController();
            // A completely culled animator that is invisible is left out, unless m_NeedsUpdate
            // asks for one more evaluation. In the other modes the graph runs even when hidden, so
            // that time, events and root motion go on.
            if (animator->m_Initialized && animator->m_Binding != nullptr &&
                (animator->m_CullingMode != kCullCompletely || animator->m_NeedsUpdate || animator->m_Visible))
                list.push_back(animator);
        }
        for (Animator* animator : list)
        {
            const float effective =
                animator->m_UpdateMode == kUpdateUnscaledTime && IsWorldPlaying() ? unscaled : passDelta;
            // Jobs that read the animator's pose (skinning) end before its input changes.
            if (animator->m_JobFence->HasOutstandingWork())
                SyncFence(*animator->m_JobFence);
            // With a speed of 2 and a delta of 0.02 the graph gets 0.04. The controller below is
            // handed the unscaled value instead, because its input applies the speed itself.
            animator->m_DeltaTime = static_cast<float>(double(animator->m_Speed) * double(effective));
            animator->m_GlobalPoseReady = false;
            animator->PrepareRecorderDelta(effective);
            AnimatorControllerPlayable* playable = animator->m_ControllerPlayable;
            if ((force || animator->IsPlayingBackRecording()) && playable != nullptr &&
                playable->GetControllerMemory() != nullptr)
            {
                ControllerMemory* memory = playable->GetControllerMemory();
                if (memory->m_FirstEval == 0 && (animator->m_DeltaTime != 0.0f || !animator->GetEnabled()))
                    memory->m_FirstEval = 1;
                // The state machine scales its delta by the speed input itself, as the director
                // path's own step does: a forced update hands it the effective delta, and a
                // playback's delta, recorded time that is already scaled, goes in at speed 1.
                if (animator->IsPlayingBackRecording() && playable->GetControllerInput() != nullptr)
                {
                    ControllerInput* input = playable->GetControllerInput();
                    // A recorded delta of 0.1 at speed 0.5 must advance the states by 0.1, not by
                    // 0.05, so the multiplier is 1 for this one call and gets its old value back
                    // afterwards.
                    const float speed = input->m_SpeedMultiplier;
                    input->m_SpeedMultiplier = 1.0f;
                    playable->UpdateController(animator->m_DeltaTime);
                    input->m_SpeedMultiplier = speed;
                }
                else
                    playable->UpdateController(effective);
            }
        }
        if (!list.empty())
        {
            // The jobs read the list through its address on this stack frame, so the fence must be
            // waited for before the scope ends. Each index belongs to one animator and works on
            // that animator's records alone, and so the jobs need no locks between them.
            JobFence fence;
            ScheduleJobForEachFence(
                fence,
                [](void* userData, unsigned index)
                {
                    Animator* animator = (*static_cast<dynamic_array<Animator*>*>(userData))[index];
                    animator->EvaluateGraph(animator->m_DeltaTime);
                },
                &list, static_cast<unsigned>(list.size()), nullptr);
            SyncFence(fence);
        }
        {
            NoImmediateDestruction guard;
            // Script code runs only here, after all jobs have ended. Each step repeats the binding
            // test because the one before may have unbound this animator or another one in the
            // list. With immediate destruction off, the pointers in the list outlive the
            // callbacks.
            for (Animator* animator : list)
            {
                if (animator->m_Initialized && animator->m_Binding != nullptr)
                    animator->FireAnimationEvents();
                if (animator->m_Initialized && animator->m_Binding != nullptr)
                    animator->SendBehaviourMessages(kStateMessageEnter | kStateMessageExit | kStateMessageUpdate);
            }
        }
        // A separate loop, so all events and state messages of the batch are out before the first
        // root moves.
        for (Animator* animator : list)
        {
            if (!animator->m_Initialized || animator->m_Binding == nullptr)
                continue;
            animator->AnimatorMoveStep();
            for (AnimationPlayable* node : animator->GetControllerPlayables())
                if (auto* playable = AnimationNodeAs<AnimatorControllerPlayable>(node))
                    playable->AdvanceFirstEvaluation();
        }
    }

    if (evaluate)
    {
        dynamic_array<Animator*> list(kMemTempAlloc);
        dynamic_array<Animator*> humans(kMemTempAlloc);
        int32_t layers = 0;
        for (size_t i = 0; i < count; ++i)
        {
            auto* animator = dynamic_cast<Animator*>(entries[i].output);
            if (animator == nullptr || (!animator->GetEnabled() && !force))
                continue;
            if (!animator->m_Initialized || animator->m_Binding == nullptr)
                animator->RebindCore();
            animator->WriteSpeedToController();
            // Unlike the prepare half, this one skips every invisible animator: its graph may have
            // run, but its transforms are not written. An animator that a callback unbound since
            // the prepare pass has been rebound just above.
            if (!animator->m_Initialized || animator->m_Binding == nullptr || !animator->m_Visible)
                continue;
            list.push_back(animator);
            animator->m_PoseDirty = true;
            // The humanoid pass takes one layer count for the whole batch, so the largest is used:
            // controllers with 1 and 3 layers give 3.
            for (AnimationPlayable* node : animator->GetControllerPlayables())
                if (auto* playable = AnimationNodeAs<AnimatorControllerPlayable>(node))
                    layers = std::max(layers, playable->GetLayerCount());
            if (animator->IsHuman())
                humans.push_back(animator);
        }
        AnimatorHumanoidPass::EvaluateHumans(humans, layers);
        PrepareWriteBacksWithoutHierarchy(list);
        NoImmediateDestruction guard;
        for (Animator* animator : list)
        {
            Zelva::GameObject* go = animator->GetGameObjectPtr();
            // Tested again because the object may have been deactivated or unbound since the list
            // was made.
            if (go == nullptr || !go->IsActive() || !animator->m_Initialized || animator->m_Binding == nullptr)
                continue;
            animator->WriteBack();
            animator->RecordRecorderFrame(
                animator->m_UpdateMode == kUpdateUnscaledTime && IsWorldPlaying() ? unscaled : passDelta);
            // A pass without elapsed time does not count as the awaited update, so the request
            // stays open until time moves on.
            if (passDelta != 0.0f)
                animator->m_NeedsUpdate = false;
        }
    }
}

// Steps the animator by hand. In unscaled mode, while the world plays, the argument is ignored in
// favour of the unscaled frame delta. All flags are on, so both halves run at once and a disabled
// animator is updated too.
void Animator::UpdateAnimator(float deltaTime)
{
    if (!m_Initialized || m_Binding == nullptr)
        RebindCore();
    WriteSpeedToController();
    const TimeManager* time = GetTimeManager();
    if (m_UpdateMode == kUpdateUnscaledTime && IsWorldPlaying() && time != nullptr)
        deltaTime = static_cast<float>(time->GetUnscaledDeltaTime());
    // A temporary clock carries the step, so the delta is read from it and the time of the
    // director's own player data is not advanced here.
    DirectorPlayerData data;
    data.Advance(deltaTime);
    const PlayerOutputEntry entry = {&data, this, 0, m_RootPlayable, 0, 0};
    UpdateAnimators(&entry, 1, true, true, true);
}

void RegisterAnimatorClass()
{
    // May be called repeatedly: a class that is already known is left as it is. The base class has
    // to be registered first, which the next test sees to.
    if (Object::ClassIDToRTTI(Animator::GetClassIDStatic()) != nullptr)
        return;
    if (Object::ClassIDToRTTI(DirectorPlayer::GetClassIDStatic()) == nullptr)
        DirectorPlayer::RegisterClass();
    Animator::RegisterClass();
}
