#pragma once
// AnimatorOverrideController (class 221): plays another controller's state machines with some
// of its clips replaced. It references a base controller (which may be an override controller
// itself) and keeps (base clip, override clip) pairs; base clips are matched by name, the first
// of equal names winning. To an animator it answers like its base controller (constant, name
// table, behaviours) except for the clip list and the clip binding set, which use the override
// clips. The set is built on first request and dropped, with a kDidModifyAnimatorController to
// this controller's users, whenever the base, a pair or a clip changes. A chain of override
// controllers that leads back to one already visited is treated as a missing base, so no answer
// recurses without end. Main thread.

#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Objects/BaseClasses/UserList.h"

#include <cstdint>
#include <string>

class AnimationClip;

struct AnimationClipOverride
{
    PPtr<AnimationClip> m_OriginalClip;
    PPtr<AnimationClip> m_OverrideClip; // null: no override
    static const char* GetTypeString() { return "AnimationClipOverride"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_OriginalClip, "m_OriginalClip");
        transfer.Transfer(m_OverrideClip, "m_OverrideClip");
    }
};

class AnimatorOverrideController : public RuntimeAnimatorController
{
    ZELVA_DECLARE_OBJECT_CLASS(AnimatorOverrideController, "AnimatorOverrideController",
                               RuntimeAnimatorController, 221, false, false)
public:
    AnimatorOverrideController(MemLabelId label, ObjectCreationMode mode);
    ~AnimatorOverrideController() override;

    // Registers the handler of kDidModifyAnimatorController, kDidModifyMotion and
    // kDidDeleteMotion: the set is dropped and the users are told.
    static void InitializeClass();

    // The first controller along the m_Controller chain that is not an override controller;
    // null for null, for a chain ending in a missing reference and for a chain that comes back
    // to a controller already visited.
    static RuntimeAnimatorController* FindBaseController(RuntimeAnimatorController* controller);

    // Nothing when the base is the same; otherwise the link moves to the new base, the set is
    // dropped and the users are told.
    void SetController(PPtr<RuntimeAnimatorController> controller);
    PPtr<RuntimeAnimatorController> GetController() const { return m_Controller; }

    // Nothing when no base clip has the name; a null clip clears the override and keeps the pair.
    void SetClipByName(const std::string& name, AnimationClip* clip);
    // The same with the override by reference: a destroyed clip keeps its instance ID.
    void SetClipByName(const std::string& name, PPtr<AnimationClip> clip);
    void SetClip(AnimationClip* baseClip, AnimationClip* clip);
    // effective: the override when it resolves, else the base clip; not effective: the pair's
    // override (null when cleared). Without a pair the base clip; null when no base clip matches.
    AnimationClip* GetClipByName(const std::string& name, bool effective);
    AnimationClip* GetClip(AnimationClip* baseClip, bool effective);
    // Each follows the base controller's clip list (empty without a base).
    dynamic_array<PPtr<AnimationClip>> GetOriginalClips();
    dynamic_array<PPtr<AnimationClip>> GetOverrideClips();

    // The base's answers; null, "" or empty lists without a base.
    ControllerConstant* GetAsset() override;
    std::string StringFromID(uint32_t id) const override;
    dynamic_array<PPtr<MonoBehaviour>>& GetStateMachineBehaviours() override;
    StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() override;
    // Built from the base constant and the effective clips when missing.
    AnimationSetBindings* GetAnimationSetBindings() override;
    // The effective list, rebuilt on every call.
    dynamic_array<PPtr<AnimationClip>>& GetAnimationClips() override;
    const AnimationClipOverridePairs* GetClipOverridePairs() override;
    // The override list.
    void CollectClipsToWatch(dynamic_array<int32_t>& instanceIDs) override;

    // Drops the set; without a resolving base (or its constant) none is built and the pairs
    // are kept for the base that comes later.
    void BuildAnimationSetBindings();
    void ReleaseAnimationSetBindings();
    // Drops the set and tells the users (kDidModifyAnimatorController).
    void NotifyChanged();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    dynamic_array<AnimationClipOverride>& GetClipPairs() { return m_Clips; }
    UserListNode& GetUserLink() { return m_UserLink; }

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    // The direct base, null when missing or when the chain through it cycles.
    RuntimeAnimatorController* ResolveDirectBase() const;
    AnimationClip* FindOriginalClip(const std::string& name);
    void LinkToBase();

    PPtr<RuntimeAnimatorController> m_Controller;
    dynamic_array<AnimationClipOverride> m_Clips{kMemDynamicArray};
    AnimationSetBindings* m_AnimationSetBindings = nullptr;
    HeapBlobAllocator m_Allocator{kMemAnimation};
    UserListNode m_UserLink{this};
    dynamic_array<PPtr<AnimationClip>> m_EffectiveClips{kMemDynamicArray};
    AnimationClipOverridePairs m_PairCache;
    // Stand-ins answered without a base.
    dynamic_array<PPtr<MonoBehaviour>> m_NoBehaviours{kMemDynamicArray};
    StateMachineBehaviourVectorDescription m_NoBehaviourDescription;
};
