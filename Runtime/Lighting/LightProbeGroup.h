#pragma once
// LightProbeGroup (220): marks where light probes go when a scene is baked. The player keeps
// no probe data in it (the baked probes are the LightProbes asset); an enabled group of an
// active game object sits in one global list, newest first.

#include "Runtime/Objects/BaseClasses/Behaviour.h"

class LightProbeGroup : public Behaviour
{
    ZELVA_DECLARE_OBJECT_CLASS(LightProbeGroup, "LightProbeGroup", Behaviour, 220, false, false)
public:
    LightProbeGroup(MemLabelId label, ObjectCreationMode mode);

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    // Only the Behaviour fields: the class adds no member and no version.
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }

    void AddToManager() override;
    void RemoveFromManager() override;

    bool IsListed() const { return m_Node.IsInList(); }

private:
    ListNode<LightProbeGroup> m_Node;
};

// The enabled groups of active game objects, the most recently enabled first.
List<LightProbeGroup>& GetLightProbeGroups();
// Registers class 220 and its class-initialise callback (start-up).
void RegisterLightProbeGroupClass();
