/*
 * Builds one process-wide 2D physics environment and gives tests short ways into it. Ensure2D
 * registers the classes, binds the listener callbacks to two generic test component classes, and
 * installs the manager and the settings object that Manager() and Settings() dereference, so it
 * has to run before them. Add then puts components on game objects, and during a step the
 * callbacks append what they receive to the list behind Heard(). That list, the manager and the
 * settings outlive a single test, so state left by one test reaches the next unless it is cleared.
 */
#pragma once
// Set-up shared by the 2D physics tests and benchmarks: the module's classes with their real
// factories and class hooks, the manager and the settings object in its context slot, the
// world, and listener components that record the 2D messages they receive.

#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/ConstantForce2D.h"
#include "Runtime/Physics2D/ContactTracker2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Effector2D.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <string>
#include <vector>

namespace phys2dtest
{
template <class T> void UseRealFactory()
{
    classtest::UseOwnFactories<T>();
}

// Borrows the ID of a generic test component. Ensure2D binds Hear to it for the six collision and
// trigger messages.
const ClassIDType kListenerClass = gotest::kTestComponentC;

struct Heard2D
{
    std::string tag;
    std::string message;
    // Filled only for messages that carry a collision record, and already turned to the receiver's
    // point of view.
    Vector2f normal;
};
// The local static of an inline function is one object for the whole program, so files including
// this header share one list.
inline std::vector<Heard2D>& Heard()
{
    static std::vector<Heard2D> heard;
    return heard;
}

inline void Hear(void* receiver, int messageID, MessageData& data)
{
    Heard2D entry;
    entry.tag = static_cast<gotest::TestComponent*>(receiver)->Tag();
    entry.message = Zelva::GameObject::GetMessageHandler().MessageIDToName(messageID);
    if (data.type == kMessageParamCollision2D)
    {
        const ContactRecord2D* record = data.GetDataPtr<ContactRecord2D>();
        // Both sides receive the same record, and swapped marks the side for which its normal has
        // to be turned: a stored (0, 1) is heard as (0, -1).
        const float sign = record->swapped ? -1.0f : 1.0f;
        entry.normal = Vector2f(record->normal.x * sign, record->normal.y * sign);
    }
    Heard().push_back(entry);
}

// A second listener class whose "OnCollisionEnter2D" disables the other side's collider.
const ClassIDType kDisablerClass = gotest::kTestComponentA;
inline void DisableOtherSide(void* receiver, int messageID, MessageData& data)
{
    // Recorded before the collider is disabled, so this receiver's own message counts whatever the
    // disabling stops afterwards.
    Hear(receiver, messageID, data);
    const ContactRecord2D* record = data.GetDataPtr<ContactRecord2D>();
    (record->swapped ? record->otherCollider : record->collider)->SetEnabled(false);
}

inline Physics2DSettings& Settings()
{
    return *GetPhysics2DSettings();
}

inline PhysicsManager2D& Manager()
{
    return *Physics2DWorldState::GetManager();
}

inline void Ensure2D()
{
    static bool done = false;
    if (done)
        return;
    // Set before the work begins, so a repeated or nested call returns at once instead of
    // registering twice.
    done = true;
    gotest::EnsureGameObjectClasses();
    GlobalGameManager::RegisterClass();
    Behaviour::RegisterClass();
    RegisterPhysics2DClasses();
    UseRealFactory<Mesh>();
    UseRealFactory<MeshRenderer>();
    UseRealFactory<Physics2DSettings>();
    UseRealFactory<Rigidbody2D>();
    UseRealFactory<BoxCollider2D>();
    UseRealFactory<CircleCollider2D>();
    UseRealFactory<PhysicsMaterial2D>();
    UseRealFactory<ConstantForce2D>();
    UseRealFactory<EdgeCollider2D>();
    UseRealFactory<PolygonCollider2D>();
    UseRealFactory<DistanceJoint2D>();
    UseRealFactory<SpringJoint2D>();
    UseRealFactory<WheelJoint2D>();
    UseRealFactory<HingeJoint2D>();
    UseRealFactory<SliderJoint2D>();
    UseRealFactory<AreaEffector2D>();
    UseRealFactory<PointEffector2D>();
    UseRealFactory<PlatformEffector2D>();
    UseRealFactory<SurfaceEffector2D>();
    Object::InitializeAllClasses();
    // The class hooks and the test listeners are registered between this call and
    // InitializeMessageHandlers.
    gotest::BeginMessageRegistration();
    Zelva::GameObject::InitializeClass();
    Behaviour::InitializeClass();
    Collider2D::InitializeClass();
    Rigidbody2D::InitializeClass();
    for (const MessageIdentifier* message : {&kCollisionEnter2D, &kCollisionExit2D, &kCollisionStay2D,
                                             &kTriggerEnter2D, &kTriggerExit2D, &kTriggerStay2D})
        Zelva::GameObject::RegisterMessageHandler(kListenerClass, *message, &Hear, 0);
    Zelva::GameObject::RegisterMessageHandler(kDisablerClass, kCollisionEnter2D, &DisableOtherSide, 0);
    Zelva::GameObject::InitializeMessageHandlers();
    SetIPhysics2D(new PhysicsManager2D());
    Physics2DSettings::InitializeClass();
    auto* settings = static_cast<Physics2DSettings*>(
        Object::Produce(Physics2DSettings::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    settings->Reset();
    // Stored only after Reset, so code that fetches the settings from the slot finds defaults.
    StoreManagerInContext(ManagerContext::kPhysics2DSettings, settings);
    objtest::LoggedMessages();
}

// Attaches a component with default values. AwakeFromLoad is not called here; a test that needs it
// on an active object calls it itself.
template <class T> T* Add(Zelva::GameObject* go)
{
    T* component =
        static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    component->Reset();
    go->AddComponentInternal(component);
    return component;
}

} // namespace phys2dtest
