/*
 * Keeps the enabled light probe groups in one global list, each linked through a node it embeds,
 * and registers their class with the object system.
 */
#include "Runtime/Lighting/LightProbeGroup.h"

#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

List<LightProbeGroup>& GetLightProbeGroups()
{
    // Built on the first call, so it exists before any group joins.
    static List<LightProbeGroup> s_Groups;
    return s_Groups;
}

LightProbeGroup::LightProbeGroup(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Node(this)
{
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(LightProbeGroup)

void LightProbeGroup::AddToManager()
{
    GetLightProbeGroups().push_front(m_Node);
}

void LightProbeGroup::RemoveFromManager()
{
    m_Node.RemoveFromList();
}

namespace
{
void RegisterLightProbeGroupClassOnly()
{
    LightProbeGroup::RegisterClass();
}
} // namespace

void RegisterLightProbeGroupClass()
{
    // The callback repeats the registration when class initialisation runs; the direct call below
    // makes the class known at once.
    RegisterInitializeClassCallback(LightProbeGroup::GetClassIDStatic(), &RegisterLightProbeGroupClassOnly,
                                    nullptr, nullptr, nullptr);
    LightProbeGroup::RegisterClass();
}
