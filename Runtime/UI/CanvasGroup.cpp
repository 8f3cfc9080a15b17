/*
 * Stores the fade and input flags of a UI subtree and tells that subtree when they may have
 * changed. Setters, loading, enabling, disabling and reparenting all end in Notify, which only
 * broadcasts; no combined alpha is cached here. Receivers work out their alpha afresh with
 * CalculateGroupAlpha, which walks up the parents.
 */
#include "Runtime/UI/CanvasGroup.h"

#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

#include <algorithm>

namespace
{
void CanvasGroupParentChangedHandler(void* receiver, int, MessageData&)
{
    static_cast<CanvasGroup*>(receiver)->Notify();
}

void RegisterCanvasGroupClassOnly()
{
    // The base class has to be in the registry before the derived one, and is registered only if
    // nobody has done so yet.
    if (Object::ClassIDToRTTI(Behaviour::GetClassIDStatic()) == nullptr)
        Behaviour::RegisterClass();
    CanvasGroup::RegisterClass();
}

// Gives 0 for -0.5, 1 for 2.0 and 1 for NaN; the negated comparison is what lets NaN into the
// first branch.
float ClampAlpha(float alpha)
{
    // A NaN stored alpha counts as opaque rather than poisoning every vertex colour below.
    if (!(alpha >= 0.0f))
        return alpha < 0.0f ? 0.0f : 1.0f;
    return std::min(alpha, 1.0f);
}
} // namespace

void RegisterCanvasGroupClass()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterInitializeClassCallback(CanvasGroup::GetClassIDStatic(), &RegisterCanvasGroupClassOnly,
                                    &CanvasGroup::InitializeClass, nullptr, nullptr);
}

CanvasGroup::CanvasGroup(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    SetEnabled(true);
}

void CanvasGroup::InitializeClass()
{
    Zelva::GameObject::RegisterMessageHandler(CanvasGroup::GetClassIDStatic(), kTransformParentChanged,
                                              &CanvasGroupParentChangedHandler, 0);
}

template <class TransferFunction> void CanvasGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Alpha, "m_Alpha");
    transfer.Transfer(m_Interactable, "m_Interactable");
    transfer.Transfer(m_BlocksRaycasts, "m_BlocksRaycasts");
    transfer.Transfer(m_IgnoreParentGroups, "m_IgnoreParentGroups");
    transfer.Align();
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(CanvasGroup)

void CanvasGroup::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    const int bits = static_cast<int>(mode);
    // Silent only when bits 1 and 4 are both set: mode 5 skips the broadcast, modes 0, 1 and 4
    // send it.
    if ((bits & 1) == 0 || (bits & 4) == 0)
        Notify();
}

void CanvasGroup::CheckConsistency()
{
    Behaviour::CheckConsistency();
    m_Alpha = ClampAlpha(m_Alpha);
}

void CanvasGroup::AddToManager()
{
    Notify();
}

void CanvasGroup::RemoveFromManager()
{
    // CalculateGroupAlpha skips disabled groups, so leaving the manager changes the alpha of the
    // elements below.
    Notify();
}

void CanvasGroup::SetAlpha(float alpha)
{
    if (alpha == m_Alpha)
        return;
    // Setting 1.5 on a group at 1.0 passes the equality test, stores 1.0 again and still notifies.
    m_Alpha = ClampAlpha(alpha);
    Notify();
}

void CanvasGroup::SetInteractable(bool value)
{
    if (value == m_Interactable)
        return;
    m_Interactable = value;
    Notify();
}

void CanvasGroup::SetBlocksRaycasts(bool value)
{
    if (value == m_BlocksRaycasts)
        return;
    m_BlocksRaycasts = value;
    Notify();
}

void CanvasGroup::SetIgnoreParentGroups(bool value)
{
    if (value == m_IgnoreParentGroups)
        return;
    m_IgnoreParentGroups = value;
    Notify();
}

void CanvasGroup::Notify()
{
    Zelva::GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    Transform* transform = go->QueryComponentTransform();
    if (transform == nullptr)
        return;
    MessageData data;
    transform->BroadcastMessageAny(kCanvasGroupChanged, data);
}

// With alphas 0.5 and then 0.8 going up, and 0.5 inherited, the result is 0.2; if the 0.8 group
// ignores its parents it is 0.4. When from equals stop, inherited comes back unchanged. A null
// stop lets the walk run to the root.
float CalculateGroupAlpha(const Transform* from, const Transform* stop, float inherited)
{
    float result = 1.0f;
    for (const Transform* transform = from; transform != nullptr && transform != stop;
         transform = transform->GetParent())
    {
        const Zelva::GameObject* go = transform->GetGameObjectPtr();
        // The loop's own step still moves to the parent, so an object without a group does not end
        // the walk.
        if (go == nullptr)
            continue;
        const auto* group = static_cast<const CanvasGroup*>(
            go->QueryComponentExactTypeImplementation(CanvasGroup::GetClassIDStatic()));
        if (group == nullptr || !group->GetEnabled())
            continue;
        result *= group->GetAlpha();
        if (group->GetIgnoreParentGroups())
            return result;
    }
    return result * inherited;
}
