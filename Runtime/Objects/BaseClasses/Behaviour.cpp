/*
 * Keeps a behaviour's registration equal to "switched on and active". Awakening, the switch and
 * activity changes each work out that answer and pass it to ApplyRegistration, which calls the add
 * or remove hook only when the answer changes. Deactivate takes the behaviour out directly, and a
 * static object at the end hooks the class start-up and clean-up.
 */
#include "Runtime/Objects/BaseClasses/Behaviour.h"

#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

Behaviour::Behaviour(MemLabelId label, ObjectCreationMode mode)
    : Zelva::Component(label, mode), m_Enabled(1), m_IsAdded(false)
{
}

Behaviour::~Behaviour() = default;

void Behaviour::ApplyRegistration(bool shouldBeAdded)
{
    // Repeated calls with the same answer stop here, so the hooks strictly alternate: add, remove,
    // add.
    if (shouldBeAdded == m_IsAdded)
        return;
    m_IsAdded = shouldBeAdded;
    if (shouldBeAdded)
        AddToManager();
    else
        RemoveFromManager();
}

void Behaviour::SetEnabled(bool enabled)
{
    // Compared as booleans, since the stored byte counts as on for every non-zero value.
    if ((m_Enabled != 0) == enabled)
        return;
    m_Enabled = enabled ? 1 : 0;
    ApplyRegistration(IsActive() && enabled);
}

void Behaviour::UpdateEnabledState(bool active)
{
    ApplyRegistration(active && m_Enabled != 0);
}

void Behaviour::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Zelva::Component::AwakeFromLoad(mode);
    ApplyRegistration(IsActive() && m_Enabled != 0);
}

void Behaviour::Deactivate(Zelva::DeactivateOperation operation)
{
    Zelva::Component::Deactivate(operation);
    // The switch keeps its value, so a later activation can register the behaviour again.
    if (m_IsAdded)
    {
        m_IsAdded = false;
        RemoveFromManager();
    }
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(Behaviour)

namespace
{
void RegisterBehaviourClass()
{
    Behaviour::RegisterClass();
}

// Class 8's hooks: the class initialisation creates the four behaviour managers and the
// class clean-up destroys them.
struct BehaviourClassHooks
{
    BehaviourClassHooks()
    {
        RegisterInitializeClassCallback(Behaviour::GetClassIDStatic(), &RegisterBehaviourClass,
                                        &Behaviour::InitializeClass, nullptr, &Behaviour::CleanupClass);
    }
} s_BehaviourClassHooks;
} // namespace
