#pragma once
// WindZone (182): a scene component that places wind, either along its forward axis everywhere
// (directional) or outward from its position within a radius (spherical). Every enabled zone
// of an active game object is in the engine-wide wind manager's list, in the order in which
// the zones joined; the particle systems' external forces and the wind queries walk it.

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"

#include <cstdint>

enum WindZoneMode
{
    kWindZoneDirectional = 0,
    kWindZoneSpherical = 1
};

class WindZone : public Behaviour
{
    ZELVA_DECLARE_OBJECT_CLASS(WindZone, "WindZone", Behaviour, 182, false, false)
public:
    WindZone(MemLabelId label, ObjectCreationMode mode);
    static void InitializeClass() {}
    static void CleanupClass() {}

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void AddToManager() override;
    void RemoveFromManager() override;

    // The force of this zone on the bounds at time t: xyz the wind, w the turbulence.
    Vector4f ComputeWindForce(const AABB& bounds, float t) const;
    // Unit direction (xyz) and main strength (w) of this zone at the bounds, without pulse or
    // fall-off; false (out untouched) when a spherical zone does not reach them.
    bool ComputeSpeedTreeWind(const AABB& bounds, Vector4f& out) const;

    int32_t GetMode() const { return m_Mode; }
    void SetMode(int32_t value) { m_Mode = value; }
    float GetRadius() const { return m_Radius; }
    void SetRadius(float value) { m_Radius = value; }
    float GetWindMain() const { return m_WindMain; }
    void SetWindMain(float value) { m_WindMain = value; }
    float GetWindTurbulence() const { return m_WindTurbulence; }
    void SetWindTurbulence(float value) { m_WindTurbulence = value; }
    float GetWindPulseMagnitude() const { return m_WindPulseMagnitude; }
    void SetWindPulseMagnitude(float value) { m_WindPulseMagnitude = value; }
    float GetWindPulseFrequency() const { return m_WindPulseFrequency; }
    void SetWindPulseFrequency(float value) { m_WindPulseFrequency = value; }

private:
    int32_t m_Mode = kWindZoneDirectional;
    float m_Radius = 20.0f;
    float m_WindMain = 1.0f;
    float m_WindTurbulence = 1.0f;
    float m_WindPulseMagnitude = 0.5f;
    float m_WindPulseFrequency = 0.01f;
    ListNode<WindZone> m_Node;
};

// The list of the enabled zones of active game objects.
typedef List<WindZone> WindManager;
// Null outside the span between the start-up initialisation and clean-up.
WindManager* GetWindManager();
void InitializeWindManager();
void CleanupWindManager();
// The script properties of wind zones: core binding table 52, added at static initialisation
// (before the scripting runtime registers the core tables).
struct BindingTable;
const BindingTable& GetWindZoneBindingTable();
void AddWindZoneBindingTable();
// The sum of every listed zone's force on the bounds, at the time since the level loaded.
Vector4f ComputeWindForce(const AABB& bounds);
// The sum of direction x strength of the listed zones whose mode is exactly `mode`.
Vector3f ComputeSpeedTreeWind(const AABB& bounds, int mode);

template <class TransferFunction> void WindZone::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_WindMain, "m_WindMain");
    transfer.Transfer(m_WindTurbulence, "m_WindTurbulence");
    transfer.Transfer(m_WindPulseMagnitude, "m_WindPulseMagnitude");
    transfer.Transfer(m_WindPulseFrequency, "m_WindPulseFrequency");
}
