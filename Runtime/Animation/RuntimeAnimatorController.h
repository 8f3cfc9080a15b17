#pragma once
// RuntimeAnimatorController (class 93, abstract, base NamedObject): what an animator and a
// controller playable see of a controller asset. It answers the compiled constant, the clip
// list and the bindings built over them, the string table and the state machine behaviours,
// and carries the two user lists through which changes travel: the users (animators, override
// controllers, playable owners), told kDidModifyAnimatorController, and the clip links, paired
// with the user list of every clip the controller plays. Its clean-up tells the users once
// more, then cuts every link. Main thread.

#include "Runtime/Objects/BaseClasses/NamedObject.h"
#include "Runtime/Objects/BaseClasses/UserList.h"
#include "Runtime/Serialization/PPtr.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class AnimationClip;
class MonoBehaviour;
struct ControllerConstant;
struct AnimationSetBindings;

// The state a range of behaviours belongs to.
struct StateKey
{
    uint32_t m_StateID = 0;
    int32_t m_LayerIndex = -1;
    static const char* GetTypeString() { return "StateKey"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StateID, "m_StateID");
        transfer.Transfer(m_LayerIndex, "m_LayerIndex");
    }
};

// Where a state's behaviours start in the index list, and how many there are.
struct StateRange
{
    uint32_t m_StartIndex = 0;
    uint32_t m_Count = 0;
    static const char* GetTypeString() { return "StateRange"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StartIndex, "m_StartIndex");
        transfer.Transfer(m_Count, "m_Count");
    }
};

// The state machine behaviours of each state: ranges in stored order (not sorted) into the
// index list, whose entries index the controller's behaviour list.
struct StateMachineBehaviourVectorDescription
{
    // Stored data may not hold more pairs than this.
    static constexpr uint32_t kMaxRanges = (1u << 28) - 1;
    std::vector<std::pair<StateKey, StateRange>> m_StateMachineBehaviourRanges;
    dynamic_array<uint32_t> m_StateMachineBehaviourIndices{kMemDynamicArray};
    static const char* GetTypeString() { return "StateMachineBehaviourVectorDescription"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

typedef std::vector<std::pair<PPtr<AnimationClip>, PPtr<AnimationClip>>> AnimationClipOverridePairs;

class RuntimeAnimatorController : public NamedObject
{
    ZELVA_DECLARE_OBJECT_CLASS(RuntimeAnimatorController, "RuntimeAnimatorController", NamedObject, 93, true,
                               false)
public:
    RuntimeAnimatorController(MemLabelId label, ObjectCreationMode mode);
    ~RuntimeAnimatorController() override;

    // The root of the compiled constant, null when the controller has none.
    virtual ControllerConstant* GetAsset() = 0;
    // The bindings built over the constant and the clips, null before they are built.
    virtual AnimationSetBindings* GetAnimationSetBindings() = 0;
    virtual dynamic_array<PPtr<AnimationClip>>& GetAnimationClips() = 0;
    // The name of an ID hash, "" when the controller does not know it.
    virtual std::string StringFromID(uint32_t id) const = 0;
    virtual dynamic_array<PPtr<MonoBehaviour>>& GetStateMachineBehaviours() = 0;
    virtual StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() = 0;
    // The clips an override controller replaces; null for every other controller.
    virtual const AnimationClipOverridePairs* GetClipOverridePairs() { return nullptr; }
    // Rebuilds the clip links as a whole from CollectClipsToWatch: IDs that are 0 or find no
    // object (loaded, or read from its file) are skipped.
    virtual void LinkClipUsers();
    // The instance IDs of the clips whose changes this controller follows.
    virtual void CollectClipsToWatch(dynamic_array<int32_t>& instanceIDs) = 0;

    // Tells the users (kDidModifyAnimatorController), then empties both lists, unlinking the
    // other sides. The derived classes run it last in their own clean-up.
    void MainThreadCleanup() override;

    UserList& GetUserList() { return m_Users; }
    UserList& GetClipLinks() { return m_ClipLinks; }

    // Only the name: a derived class transfers it as its own first field.
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
    ZELVA_DECLARE_OBJECT_SERIALIZE()

protected:
    UserList m_Users;
    UserList m_ClipLinks;
};

template <class TransferFunction>
void StateMachineBehaviourVectorDescription::Transfer(TransferFunction& transfer)
{
    transfer.TransferWithTypeString(m_StateMachineBehaviourRanges, "m_StateMachineBehaviourRanges", "map");
    transfer.Transfer(m_StateMachineBehaviourIndices, "m_StateMachineBehaviourIndices");
}
