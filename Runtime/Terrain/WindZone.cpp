/*
 * Sums the wind that scene zones exert on a bounding box, and owns the list holding those zones. A
 * static object registers the class, the list's start-up and clean-up callbacks and the script
 * bindings before main runs. Start-up creates the list, zones then link their own node into it or
 * unlink it, and the free query functions walk it and add up what each zone reports. Zones that
 * join while no list exists are not recorded, so start-up has to come first.
 */
#include "Runtime/Terrain/WindZone.h"

#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

#include <cmath>
#include <new>

namespace
{
WindManager* s_WindManager = nullptr;

void InitializeWindManagerCallback(void*)
{
    InitializeWindManager();
}

void CleanupWindManagerCallback(void*)
{
    CleanupWindManager();
}

// The base class goes in first if nothing has registered it yet, so that WindZone never registers
// ahead of its parent.
void RegisterWindZoneClass()
{
    if (Object::ClassIDToRTTI(Behaviour::GetClassIDStatic()) == nullptr)
        Behaviour::RegisterClass();
    WindZone::RegisterClass();
}

struct WindZoneHooks
{
    WindZoneHooks()
    {
        RegisterInitializeClassCallback(WindZone::GetClassIDStatic(), &RegisterWindZoneClass, nullptr,
                                        nullptr, nullptr);
        StartupCallbackRegistry::Register(&InitializeWindManagerCallback, &CleanupWindManagerCallback, 0);
        AddWindZoneBindingTable();
    }
} s_WindZoneHooks;

// Null when the zone has no game object or the object has no transform; both wind methods then let
// the zone contribute nothing.
Transform* ZoneTransform(const WindZone& zone)
{
    Zelva::GameObject* go = zone.GetGameObjectPtr();
    return go != nullptr ? go->QueryComponentTransform() : nullptr;
}

// The zone's forward axis at unit length ((0, 0, 1) should the transform squash it to nothing).
Vector3f ForwardAxis(const Transform& transform)
{
    const Vector3f d = transform.TransformDirection(Vector3f(0.0f, 0.0f, 1.0f));
    const float length = Magnitude(d);
    return length > 0.0f ? d / length : Vector3f(0.0f, 0.0f, 1.0f);
}

// The unit direction from a spherical zone's position to the sample point. A point exactly at
// the position has none: the zone's forward axis stands in, so the wind there is the zone's
// full strength along it rather than NaN, which would spoil every sum the zone joins.
Vector3f OutwardFrom(const Transform& transform, const Vector3f& position, const Vector3f& sample)
{
    const Vector3f d = sample - position;
    const float length = Magnitude(d);
    return length > 0.0f ? d / length : ForwardAxis(transform);
}
} // namespace

// The node carries a pointer back to this zone, which is how a walk over the list gets from a node
// to its zone through GetData.
WindZone::WindZone(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode), m_Node(this)
{
    SetEnabled(true);
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(WindZone)

void WindZone::AddToManager()
{
    // Without a list the call does nothing, and InitializeWindManager does not pick such a zone up
    // later.
    if (s_WindManager != nullptr)
        s_WindManager->push_back(m_Node);
}

void WindZone::RemoveFromManager()
{
    // Works through the node alone, so it needs no test of s_WindManager.
    m_Node.RemoveFromList();
}

Vector4f WindZone::ComputeWindForce(const AABB& bounds, float t) const
{
    const Transform* transform = ZoneTransform(*this);
    if (transform == nullptr)
        return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    const Vector3f& c = bounds.GetCenter();
    const Vector3f& e = bounds.GetExtent();
    // A quarter of the box's height above its centre.
    const float top = c.y + e.y, bottom = c.y - e.y;
    // With centre y 10 and extent 4, the height is 8 and the sample lies at y 12. Only a spherical
    // zone uses the sample, to find its direction.
    const float height = top - bottom;
    const Vector3f sample(c.x, height * 0.25f + c.y, c.z);
    const float pi = 3.14159265358979323846f;
    // Ten units along x or z shift the phase by one radian, so neighbouring boxes do not pulse in
    // step. At the default frequency of 0.01, 100 seconds advance it by pi.
    const float phase = c.x * 0.1f + m_WindPulseFrequency * (t * pi) + c.z * 0.1f;
    const float waves = (std::cos(0.375f * phase) + std::cos(phase)) + std::cos(0.05f * phase);
    // The three cosines sum to at most 3, so 0.333 keeps the swing just under the pulse magnitude:
    // 0.5 gives a pulse between 0.5005 and 1.4995.
    const float swing = m_WindPulseMagnitude * 0.333f;
    const float pulse = 1.0f + swing * waves;
    // Any mode other than directional falls through to the spherical branch.
    if (m_Mode == kWindZoneDirectional)
    {
        const Vector3f d = ForwardAxis(*transform);
        const Vector3f wind = d * m_WindMain * pulse;
        return Vector4f(wind.x, wind.y, wind.z, m_WindTurbulence * pulse);
    }
    const Vector3f position = transform->GetPosition();
    const float s = CalculateSqrDistance(position, bounds);
    // Falls off with the squared distance from the zone to the box, not to the sample: radius 20
    // and distance 10 give 1 - 100/400 = 0.75.
    const float a = 1.0f - s / (m_Radius * m_Radius);
    // Written as a negated test so that NaN, from 0/0 when the radius is zero and the box touches
    // the position, also counts as out of reach.
    if (!(a > 0.0f))
        return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    const Vector3f d = OutwardFrom(*transform, position, sample);
    const float k = a * pulse;
    const Vector3f wind = d * m_WindMain * k;
    return Vector4f(wind.x, wind.y, wind.z, m_WindTurbulence * k);
}

// Uses the reach only as a yes or no: a zone of radius 20 that is 10 units away still reports its
// whole m_WindMain, where ComputeWindForce would scale it by 0.75.
bool WindZone::ComputeSpeedTreeWind(const AABB& bounds, Vector4f& out) const
{
    const Transform* transform = ZoneTransform(*this);
    if (transform == nullptr)
        return false;
    if (m_Mode == kWindZoneDirectional)
    {
        const Vector3f d = ForwardAxis(*transform);
        out = Vector4f(d.x, d.y, d.z, m_WindMain);
        return true;
    }
    const Vector3f& c = bounds.GetCenter();
    const Vector3f& e = bounds.GetExtent();
    const float top = c.y + e.y, bottom = c.y - e.y;
    const float height = top - bottom;
    const Vector3f sample(c.x, height * 0.25f + c.y, c.z);
    const Vector3f position = transform->GetPosition();
    const float reach = 1.0f - CalculateSqrDistance(position, bounds) / (m_Radius * m_Radius);
    if (!(reach > 0.0f))
        return false;
    const Vector3f d = OutwardFrom(*transform, position, sample);
    out = Vector4f(d.x, d.y, d.z, m_WindMain);
    return true;
}

WindManager* GetWindManager()
{
    return s_WindManager;
}

void InitializeWindManager()
{
    // A repeated call keeps the existing list and the zones linked in it.
    if (s_WindManager == nullptr)
        s_WindManager = new (kMemPhysics, false, 16, __FILE__, __LINE__) WindManager();
}

void CleanupWindManager()
{
    if (s_WindManager == nullptr)
        return;
    // Unlinks every zone before the list is freed, since zones may outlive it and their nodes must
    // not point into freed memory.
    while (!s_WindManager->empty())
        s_WindManager->front()->RemoveFromList();
    delete_internal(s_WindManager, kMemPhysics);
    s_WindManager = nullptr;
}

Vector4f ComputeWindForce(const AABB& bounds)
{
    Vector4f total(0.0f, 0.0f, 0.0f, 0.0f);
    if (s_WindManager == nullptr)
        return total;
    TimeManager* time = GetTimeManager();
    // Without a time manager the pulse stays at time zero and varies with position only.
    const float t = time != nullptr ? float(time->GetTimeSinceLevelLoad()) : 0.0f;
    for (ListNode<WindZone>* node = s_WindManager->front(); node != s_WindManager->end();
         node = node->GetNext())
    {
        const Vector4f force = node->GetData()->ComputeWindForce(bounds, t);
        total.x += force.x;
        total.y += force.y;
        total.z += force.z;
        total.w += force.w;
    }
    return total;
}

Vector3f ComputeSpeedTreeWind(const AABB& bounds, int mode)
{
    Vector3f total(0.0f, 0.0f, 0.0f);
    if (s_WindManager == nullptr)
        return total;
    for (ListNode<WindZone>* node = s_WindManager->front(); node != s_WindManager->end();
         node = node->GetNext())
    {
        const WindZone& zone = *node->GetData();
        Vector4f out;
        // On false, out has not been written, so it must not be read. The mode is tested first,
        // which spares zones of another mode the geometry.
        if (zone.GetMode() != mode || !zone.ComputeSpeedTreeWind(bounds, out))
            continue;
        // Strength weights the direction, so two equal zones blowing in opposite directions cancel
        // out.
        total.x += out.x * out.w;
        total.y += out.y * out.w;
        total.z += out.z * out.w;
    }
    return total;
}
