#include "Runtime/Animation/AnimatorController.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/ClipBindingSet.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

#include <algorithm>
#include <type_traits>

namespace
{
// A clip the controller plays changed or went away: every user rebuilds what it built over
// the controller.
void PassClipChangeToUsers(void* receiver, int, MessageData&)
{
    static_cast<AnimatorController*>(receiver)->ReleaseAnimationSetBindings();
    static_cast<AnimatorController*>(receiver)->GetUserList().SendMessage(kDidModifyAnimatorController);
}
} // namespace

AnimatorController::AnimatorController(MemLabelId label, ObjectCreationMode mode)
    : RuntimeAnimatorController(label, mode)
{
}

AnimatorController::~AnimatorController() = default;

void AnimatorController::InitializeClass()
{
    // Older constants named the layers after the humanoid layers they once were, and a
    // state's path hash plainly m_ID.
    RegisterControllerConstantNameConversions();
    Zelva::GameObject::RegisterMessageHandler(GetClassIDStatic(), kDidModifyMotion, &PassClipChangeToUsers,
                                              0);
    Zelva::GameObject::RegisterMessageHandler(GetClassIDStatic(), kDidDeleteMotion, &PassClipChangeToUsers,
                                              0);
}

std::string AnimatorController::StringFromID(uint32_t id) const
{
    const auto found = m_TOS.find(id);
    return found != m_TOS.end() ? found->second : std::string();
}

void AnimatorController::CollectClipsToWatch(dynamic_array<int32_t>& instanceIDs)
{
    instanceIDs.clear();
    instanceIDs.reserve(m_AnimationClips.size());
    for (const PPtr<AnimationClip>& clip : m_AnimationClips)
        instanceIDs.push_back(clip.GetInstanceID());
}

void AnimatorController::AwakeFromLoad(AwakeFromLoadMode mode)
{
    RuntimeAnimatorController::AwakeFromLoad(mode);
    if (m_AnimationSetBindings != nullptr || m_Controller == nullptr)
        return;
    // The evaluation takes the tree's indices for granted: a tree that breaks them is not kept.
    std::string problem;
    if (!CheckControllerConstant(*m_Controller, static_cast<uint32_t>(m_AnimationClips.size()), &problem))
    {
        ErrorString(("The animator controller '" + std::string(GetName()) +
                     "' holds a broken state machine and is not used: " + problem)
                        .c_str());
        m_Controller = nullptr;
        m_Allocator.FreeAll();
        return;
    }
    LinkClipUsers();
}

AnimationSetBindings* AnimatorController::GetAnimationSetBindings()
{
    if (m_AnimationSetBindings != nullptr || m_Controller == nullptr)
        return m_AnimationSetBindings;
    dynamic_array<AnimationClip*> clips(kMemTempAlloc);
    clips.reserve(m_AnimationClips.size());
    for (const PPtr<AnimationClip>& clip : m_AnimationClips)
        clips.push_back(static_cast<AnimationClip*>(clip));
    m_AnimationSetBindings =
        CreateControllerClipBindingSet(m_Controller, clips.data(), uint32_t(clips.size()), m_BindingAllocator);
    return m_AnimationSetBindings;
}

void AnimatorController::ReleaseAnimationSetBindings()
{
    DestroyClipBindingSet(m_AnimationSetBindings, m_BindingAllocator);
    m_AnimationSetBindings = nullptr;
}

void AnimatorController::MainThreadCleanup()
{
    ReleaseAnimationSetBindings();
    m_Controller = nullptr;
    m_TOS.clear();
    m_Allocator.FreeAll();
    m_AnimationClips.clear_dealloc();
    m_StateMachineBehaviours.clear_dealloc();
    m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourIndices.clear_dealloc();
    std::vector<std::pair<StateKey, StateRange>>().swap(
        m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourRanges);
    RuntimeAnimatorController::MainThreadCleanup();
}

template <class TransferFunction> void AnimatorController::TransferConstant(TransferFunction& transfer)
{
    transfer.Transfer(m_ControllerSize, "m_ControllerSize");
    if constexpr (std::is_same_v<TransferFunction, ProxyTransfer>)
    {
        // The type tree is described through a default record and leaves the asset as it is.
        transfer.SetUserData(nullptr);
        ControllerConstant standIn;
        transfer.Transfer(standIn, "m_Controller");
        return;
    }
    // Every array and record of the tree is carved out of the controller's allocator; the first
    // block is sized for the whole stored tree.
    transfer.SetUserData(static_cast<OffsetPtrArrayAllocator*>(&m_Allocator));
    if (m_Controller == nullptr)
    {
        m_Allocator.AddBlock(std::min(m_ControllerSize, kMaxControllerReservation));
        m_Controller = NewBlobRecord<ControllerConstant>(m_Allocator);
    }
    if (m_Controller != nullptr)
        transfer.Transfer(*m_Controller, "m_Controller");
    else
    {
        transfer.SetUserData(nullptr);
        ControllerConstant standIn;
        transfer.Transfer(standIn, "m_Controller");
    }
}

template <class TransferFunction> void AnimatorController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Align();
    // The constant and the string table hold no object references: the reference visit
    // leaves them alone.
    if (!transfer.IsRemapPPtrTransfer())
    {
        void* userData = transfer.GetUserData();
        TransferConstant(transfer);
        transfer.SetUserData(userData);
        TransferIDToNameMap(m_TOS, transfer);
    }
    transfer.Transfer(m_AnimationClips, "m_AnimationClips");
    transfer.Transfer(m_StateMachineBehaviourVectorDescription, "m_StateMachineBehaviourVectorDescription");
    transfer.Transfer(m_StateMachineBehaviours, "m_StateMachineBehaviours");
    transfer.Align();
    auto& ranges = m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourRanges;
    if (transfer.IsReading() && ranges.size() > StateMachineBehaviourVectorDescription::kMaxRanges)
    {
        ErrorString(
            ("The animator controller '" + std::string(GetName()) +
             "' holds more state machine behaviour ranges than a controller may have; they are dropped")
                .c_str());
        ranges.clear();
    }
}

// Controllers are never written in swapped byte order.
ZELVA_IMPLEMENT_OBJECT_SERIALIZE_WITHOUT_SWAPPED_WRITE(AnimatorController)

// The field transfer in swapped order, which the object's own entry point never runs: it makes
// byte-reversed controller data for the swapped reader (tools and tests).
template void AnimatorController::Transfer(StreamedBinaryWrite<true>& transfer);
