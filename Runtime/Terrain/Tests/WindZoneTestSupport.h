#pragma once
// Tests: the wind zone class in the class table, the wind manager's list, and zones on scene
// objects.

#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Terrain/WindZone.h"

namespace windtest
{
inline void EnsureWindZones()
{
    gotest::EnsureGameObjectClasses();
    classtest::RegisterAbsent<Behaviour, WindZone>();
    classtest::FillFactories<WindZone>();
    InitializeWindManager();
}

// A zone on a new scene object at the position, the object activated unless asked not to.
inline WindZone* NewZone(const char* name, const Vector3f& position, Zelva::GameObject** out,
                         bool activate = true)
{
    EnsureWindZones();
    Zelva::GameObject* go = gotest::NewSceneObject(name);
    go->QueryComponentTransform()->SetPosition(position);
    auto* zone = static_cast<WindZone*>(
        Object::Produce(WindZone::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    go->AddComponentInternal(zone);
    if (activate)
        go->Activate();
    *out = go;
    return zone;
}
} // namespace windtest
