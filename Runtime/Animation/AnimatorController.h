#pragma once
// AnimatorController (class 91): the controller asset. Its stored form is the name, the byte
// size of the constant tree ("m_ControllerSize"), the tree itself ("m_Controller", kept in the
// controller's block allocator and released only as a whole), the names of the tree's ID
// hashes ("m_TOS"), the clips it plays and its state machine behaviours. Loading links the
// controller to its clips, whose changes it passes on to its own users as
// kDidModifyAnimatorController. Never written byte-swapped. Main thread (reading may run on
// the loading thread).

#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Animation/ChainedBlockAllocator.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"

#include <cstdint>
#include <string>

class AnimatorController : public RuntimeAnimatorController
{
    ZELVA_DECLARE_OBJECT_CLASS(AnimatorController, "AnimatorController", RuntimeAnimatorController, 91, false,
                               false)
public:
    // Blocks of the constant allocator that the tree does not size itself.
    static constexpr size_t kDefaultBlockSize = 4096;
    // A stored size reserves the first block; outside data may claim up to 4 GB, so the
    // reservation is held to this (a larger tree only chains further blocks).
    static constexpr uint32_t kMaxControllerReservation = 64u << 20;

    AnimatorController(MemLabelId label, ObjectCreationMode mode);
    ~AnimatorController() override;

    // Registers the stored field renamings and the handlers of the clip messages.
    static void InitializeClass();

    ControllerConstant* GetAsset() override { return m_Controller; }
    // Built over the constant and the clips on first use, kept until the tree or a clip
    // changes; null without a constant.
    AnimationSetBindings* GetAnimationSetBindings() override;
    void ReleaseAnimationSetBindings();
    dynamic_array<PPtr<AnimationClip>>& GetAnimationClips() override { return m_AnimationClips; }
    std::string StringFromID(uint32_t id) const override;
    dynamic_array<PPtr<MonoBehaviour>>& GetStateMachineBehaviours() override
    {
        return m_StateMachineBehaviours;
    }
    StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() override
    {
        return m_StateMachineBehaviourVectorDescription;
    }
    void CollectClipsToWatch(dynamic_array<int32_t>& instanceIDs) override;

    // Links the clips once: nothing while the bindings exist or without a constant.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Drops the tree (all blocks at once), the string table and the lists, then runs the
    // base clean-up. The stored size stays.
    void MainThreadCleanup() override;

    // A built controller: the tree lives in GetConstantAllocator(); the size is what a
    // reader reserves for it.
    void SetController(ControllerConstant* controller, uint32_t size)
    {
        ReleaseAnimationSetBindings();
        m_Controller = controller;
        m_ControllerSize = size;
    }
    uint32_t GetControllerSize() const { return m_ControllerSize; }
    ChainedBlockAllocator& GetConstantAllocator() { return m_Allocator; }
    IDToNameMap& GetTOS() { return m_TOS; }

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    template <class TransferFunction> void TransferConstant(TransferFunction& transfer);

    dynamic_array<PPtr<AnimationClip>> m_AnimationClips{kMemDynamicArray};
    ChainedBlockAllocator m_Allocator{kDefaultBlockSize};
    ControllerConstant* m_Controller = nullptr;
    uint32_t m_ControllerSize = 0;
    AnimationSetBindings* m_AnimationSetBindings = nullptr;
    HeapBlobAllocator m_BindingAllocator{kMemAnimation};
    IDToNameMap m_TOS;
    StateMachineBehaviourVectorDescription m_StateMachineBehaviourVectorDescription;
    dynamic_array<PPtr<MonoBehaviour>> m_StateMachineBehaviours{kMemDynamicArray};
};
