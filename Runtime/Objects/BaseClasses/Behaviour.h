#pragma once
// The base of every component that can be switched on and off. A behaviour is registered
// with its per-frame managers exactly while it is enabled and its game object is active;
// each concrete class decides which managers (and which execution orders) it uses in
// AddToManager and RemoveFromManager.

#include "Runtime/Objects/BaseClasses/BehaviourManager.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"

#include <cstdint>

class Behaviour : public Zelva::Component
{
    ZELVA_DECLARE_OBJECT_CLASS(Behaviour, "Behaviour", Zelva::Component, 8, true, false)
public:
    Behaviour(MemLabelId label, ObjectCreationMode mode);
    ~Behaviour() override;

    // Called by the managers; nothing by default.
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    // Stores the switch and brings the registration in line with it.
    virtual void SetEnabled(bool enabled);
    // Register with and leave the managers; the flag has already changed when they run.
    virtual void AddToManager() = 0;
    virtual void RemoveFromManager() = 0;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(Zelva::DeactivateOperation operation) override;

    bool GetEnabled() const { return m_Enabled != 0; }
    bool IsAddedToManager() const { return m_IsAdded; }
    // Brings the registration in line with the given activity and the switch.
    void UpdateEnabledState(bool active);

    // Creates and destroys the four behaviour managers.
    static void InitializeClass();
    static void CleanupClass();

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    // The component's field, then "m_Enabled" as one byte and alignment to 4 bytes.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Enabled, "m_Enabled", kEnabledMetaFlags);
        transfer.Align();
    }
    enum
    {
        kEnabledMetaFlags = 0x101
    };

private:
    // Adds or removes so that the registration equals the answer; the flag changes first.
    void ApplyRegistration(bool shouldBeAdded);

    uint8_t m_Enabled;
    bool m_IsAdded;
};
