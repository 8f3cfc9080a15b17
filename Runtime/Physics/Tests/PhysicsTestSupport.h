#pragma once
// Set-up shared by the 3D physics tests: the physics classes with their real factories and
// class hooks, the kit started once per process with the manager in its context slot, scene
// objects carrying colliders and rigid bodies, and the kit's call log.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/Tests/MeshTestSupport.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/CharacterJoint.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/WheelCollider.h"

#include <functional>
#include <string>
#include <vector>

namespace phystest
{
template <class T> void UseRealFactory()
{
    classtest::UseOwnFactories<T>();
}

inline PhysicsManager& Manager()
{
    return *GetPhysicsManager();
}

// A test component class that records the trigger, collision, joint-break and controller-hit
// messages it receives.
const ClassIDType kPhysicsListenerClass = gotest::kTestComponentC;
inline std::vector<std::string>& Heard()
{
    static std::vector<std::string> heard;
    return heard;
}
// The relative velocity of each collision record the listener hears, in order.
inline std::vector<Vector3f>& HeardRelativeVelocities()
{
    static std::vector<Vector3f> heard;
    return heard;
}
// The trigger messages the listener hears, each with the name of the game object of the
// collider it names: "<tag>:<message>:<other>".
inline std::vector<std::string>& HeardWithOther()
{
    static std::vector<std::string> heard;
    return heard;
}
// What a test has the listener do when it hears a message (after recording it).
inline std::function<void()>& HeardHook()
{
    static std::function<void()> hook;
    return hook;
}
inline void Hear(void* receiver, int messageID, MessageData& data)
{
    Heard().push_back(static_cast<gotest::TestComponent*>(receiver)->Tag() + ":" +
                      Zelva::GameObject::GetMessageHandler().MessageIDToName(messageID));
    if (data.type == kMessageParamCollision && data.GetDataPtr<Collision>() != nullptr)
        HeardRelativeVelocities().push_back(data.GetDataPtr<Collision>()->relativeVelocity);
    if (data.type == Collider::GetClassIDStatic() && data.GetDataPtr<Collider>() != nullptr)
        HeardWithOther().push_back(Heard().back() + ":" +
                                   data.GetDataPtr<Collider>()->GetGameObject().GetName());
    if (HeardHook())
        HeardHook()();
}

// What a test program on top of physics adds once, before the first EnsurePhysics: its
// classes (before the classes initialise) and its message handlers (before they are sealed).
inline std::function<void()>& ExtraClasses()
{
    static std::function<void()> hook;
    return hook;
}
inline std::function<void()>& ExtraMessageHandlers()
{
    static std::function<void()> hook;
    return hook;
}

// Once per process: the classes, their message handlers, the kit and the manager.
inline void EnsurePhysics()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    gotest::EnsureGameObjectClasses();
    GlobalGameManager::RegisterClass();
    Collider::RegisterClass();
    UseRealFactory<PhysicsManager>();
    UseRealFactory<Rigidbody>();
    UseRealFactory<BoxCollider>();
    UseRealFactory<SphereCollider>();
    UseRealFactory<CapsuleCollider>();
    UseRealFactory<PhysicMaterial>();
    UseRealFactory<MeshCollider>();
    UseRealFactory<MeshFilter>();
    UseRealFactory<ConstantForce>();
    UseRealFactory<FixedJoint>();
    UseRealFactory<HingeJoint>();
    UseRealFactory<SpringJoint>();
    UseRealFactory<CharacterJoint>();
    UseRealFactory<ConfigurableJoint>();
    UseRealFactory<CharacterController>();
    UseRealFactory<WheelCollider>();
    UseRealFactory<SkinnedMeshRenderer>();
    UseRealFactory<Cloth>();
    if (ExtraClasses())
        ExtraClasses()();
    Object::InitializeAllClasses();
    gotest::BeginMessageRegistration();
    Zelva::GameObject::InitializeClass();
    Collider::InitializeClass();
    Rigidbody::InitializeClass();
    PhysicMaterial::InitializeClass();
    MeshCollider::InitializeClass();
    CharacterController::InitializeClass();
    WheelCollider::InitializeClass();
    for (const MessageIdentifier* message :
         {&kEnterTrigger, &kExitTrigger, &kStayTrigger, &kEnterContact, &kExitContact, &kStayContact,
          &kJointBreak, &kControllerColliderHit})
        Zelva::GameObject::RegisterMessageHandler(kPhysicsListenerClass, *message, &Hear, 0);
    if (ExtraMessageHandlers())
        ExtraMessageHandlers()();
    Zelva::GameObject::InitializeMessageHandlers();
    // The behaviour managers (the constant force runs in the fixed one).
    Behaviour::InitializeClass();
    PhysicsManager::InitializeClass();
    auto* manager = static_cast<PhysicsManager*>(
        Object::Produce(PhysicsManager::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    manager->Reset();
    StoreManagerInContext(ManagerContext::kPhysicsManager, manager);
    objtest::LoggedMessages();
    physx::PxSetCallLogEnabled(true);
}

template <class T> T* AddComponent(Zelva::GameObject* go)
{
    T* component =
        static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    component->Reset();
    go->AddComponentInternal(component);
    return component;
}

// A scene object at a position, not yet active.
inline Zelva::GameObject* NewBody(const char* name, const Vector3f& position,
                                  Zelva::GameObject* father = nullptr)
{
    EnsurePhysics();
    Zelva::GameObject* go = gotest::NewSceneObject(name, father);
    go->QueryComponentTransform()->SetLocalPosition(position);
    return go;
}

// Activates the object: its components awake and make their actors and shapes.
inline void Activate(Zelva::GameObject* go)
{
    go->Activate();
}

// A unit cube mesh centred on the origin (8 corners, 12 triangles facing out), for mesh
// colliders; the caller destroys it.
inline Mesh* NewUnitCubeMesh()
{
    Mesh* mesh = meshtest::NewMesh();
    std::vector<Vector3f> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back(Vector3f(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f));
    const uint16_t triangles[] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                  2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    mesh->SetVertices(corners.data(), corners.size());
    mesh->SetSubMeshCount(1, false);
    mesh->SetIndices(triangles, 36, 0, kPrimitiveTriangles);
    return mesh;
}

// Destroys the objects a test made, children before parents.
class PhysicsFixture
{
public:
    PhysicsFixture()
    {
        EnsurePhysics();
        physx::PxClearCallLog();
        objtest::LoggedMessages().clear();
    }
    ~PhysicsFixture()
    {
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
        {
            (*it)->Deactivate(Zelva::kWillDestroyGameObjectDeactivate);
            gotest::DestroyTree(*it);
        }
    }
    Zelva::GameObject* Keep(Zelva::GameObject* go)
    {
        m_Made.push_back(go);
        return go;
    }

    // An active unit box with a rigid body and a joint of the class.
    template <class JointClass>
    JointClass* NewJointedBody(const char* name, const Vector3f& position, Zelva::GameObject** out = nullptr)
    {
        Zelva::GameObject* go = Keep(NewBody(name, position));
        AddComponent<BoxCollider>(go);
        AddComponent<Rigidbody>(go);
        JointClass* joint = AddComponent<JointClass>(go);
        Activate(go);
        if (out != nullptr)
            *out = go;
        return joint;
    }

private:
    std::vector<Zelva::GameObject*> m_Made;
};
} // namespace phystest
