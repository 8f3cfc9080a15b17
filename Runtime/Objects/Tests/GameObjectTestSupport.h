#pragma once
// Shared set-up of the game-object, message and activation tests: the engine class table with
// the real GameObject and Component factories, component classes whose class ID is chosen at
// run time (so a test can stand in for a rigid body or a canvas), an event journal, and the
// message tables built from the handlers a test registers.

#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/ObjectTestsSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/UI/RectTransform.h"

#include <string>
#include <algorithm>
#include <vector>

namespace gotest
{
// Class IDs the tests register (free in the engine table).
enum
{
    kTestComponentA = 304,
    kTestComponentB = 305,
    kTestDerivedFromA = 306,
    kTestComponentC = 307
};

inline std::vector<std::string>& Journal()
{
    static std::vector<std::string> journal;
    return journal;
}

// A component whose class ID is given at construction; it records what happens to it.
class TestComponent : public Zelva::Component
{
public:
    TestComponent(ClassIDType classID, const char* tag)
        : Zelva::Component(kMemBaseObject, kCreateObjectDefault), m_ID(classID), m_Tag(tag)
    {
    }
    ClassIDType GetClassIDVirtualInternal() const override { return m_ID; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        lastAwakeMode = mode;
        ++awakeCount;
        Journal().push_back(m_Tag + ":awake" + std::to_string(static_cast<int>(mode)));
        if (onAwake)
            onAwake(*this);
    }
    void Deactivate(Zelva::DeactivateOperation operation) override
    {
        ++deactivateCount;
        Journal().push_back(m_Tag + ":deactivate" + std::to_string(static_cast<int>(operation)));
        if (onDeactivate)
            onDeactivate(*this);
    }
    uint32_t CalculateSupportedMessages() override { return supportedMask; }
    void SupportedMessagesDidChange(uint32_t mask) override
    {
        Journal().push_back(m_Tag + ":mask" + std::to_string(mask));
    }
    void WillDestroyComponent() override { Journal().push_back(m_Tag + ":willDestroy"); }
    void SetHideFlags(int flags) override
    {
        Object::SetHideFlags(flags);
        ++hideFlagCalls;
    }

    const std::string& Tag() const { return m_Tag; }

    int lastAwakeMode = -1;
    int awakeCount = 0;
    int deactivateCount = 0;
    int hideFlagCalls = 0;
    uint32_t supportedMask = 0;
    void (*onAwake)(TestComponent&) = nullptr;
    void (*onDeactivate)(TestComponent&) = nullptr;

private:
    ClassIDType m_ID;
    std::string m_Tag;
};

// Registers the class table once, gives GameObject and Component their real factories (the
// shared table may have registered them as plain records first) and adds the test classes.
inline void EnsureGameObjectClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Zelva::GameObject::RegisterClass();
    Zelva::Component::RegisterClass();
    objtest::EnsureClassTable();
    classtest::FillFactories<Zelva::GameObject, Zelva::Component>();
    Object::RegisterClass(kTestComponentA, 2, "TestComponentA", 64, nullptr, false, false);
    Object::RegisterClass(kTestComponentB, 2, "TestComponentB", 64, nullptr, false, false);
    Object::RegisterClass(kTestDerivedFromA, kTestComponentA, "TestDerivedFromA", 64, nullptr, false, false);
    Object::RegisterClass(kTestComponentC, 2, "TestComponentC", 64, nullptr, false, false);
    // Rebuild the derived-from matrix with the test classes.
    Object::InitializeAllClasses();
    Zelva::GameObject::InitializeClass();
    MessageIdentifier::RegisterBuiltinMessages();
}

// Numbers the messages and starts a new registration table.
inline void BeginMessageRegistration()
{
    EnsureGameObjectClasses();
    Zelva::GameObject::InitializeMessageIdentifiers();
}

// The message handlers of several fixtures of one process. BeginMessageRegistration empties
// every class's forwarder, so a fixture that registers its own handlers that way drops those
// of the fixtures before it; here each fixture's registration function is kept, and every call
// begins the table anew, runs every other kept function in the order they first came and then
// the caller's own (where two fixtures handle one message of one class, the caller's handler is
// the one registered), and seals it.
inline void RegisterMessageHandlersWith(void (*registration)())
{
    static std::vector<void (*)()> registrations;
    if (std::find(registrations.begin(), registrations.end(), registration) == registrations.end())
        registrations.push_back(registration);
    BeginMessageRegistration();
    for (void (*registered)() : registrations)
        if (registered != registration)
            registered();
    registration();
    Zelva::GameObject::InitializeMessageHandlers();
}

inline Zelva::GameObject* NewGameObject(const char* name = "go")
{
    EnsureGameObjectClasses();
    auto* go = static_cast<Zelva::GameObject*>(
        Object::Produce(Zelva::GameObject::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    go->Reset();
    go->SetName(name);
    return go;
}

inline TestComponent* NewComponent(ClassIDType classID, const char* tag)
{
    EnsureGameObjectClasses();
    void* memory =
        malloc_internal(sizeof(TestComponent), 16, kMemBaseObject, kAllocateOptionNone, __FILE__, __LINE__);
    auto* component = new (memory) TestComponent(classID, tag);
    Object::AllocateAndAssignInstanceID(component);
    Object::CalculateCachedClassID(component);
    return component;
}

template <typename T> T* NewTransformOf(Zelva::GameObject* go)
{
    EnsureGameObjectClasses();
    T* transform = static_cast<T*>(
        Object::AllocateAndAssignInstanceID(T::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    if (go != nullptr)
        go->AddComponentInternal(transform);
    return transform;
}

// A game object with a transform, under the given father (none for a root).
inline Zelva::GameObject* NewSceneObject(const char* name, Zelva::GameObject* father = nullptr)
{
    Zelva::GameObject* go = NewGameObject(name);
    Transform* transform = NewTransformOf<Transform>(go);
    if (father != nullptr)
        transform->SetParent(father->QueryComponentTransform(), Transform::kKeepLocalValues);
    return go;
}

// Destroys a game object and its components (the tests' stand-in for hierarchy destruction).
inline void DestroyWithComponents(Zelva::GameObject* go)
{
    std::vector<Zelva::Component*> components;
    for (int i = 0; i < go->GetComponentCount(); ++i)
        components.push_back(go->GetComponentPtrAtIndex(i));
    go->GetComponentContainerInternal().clear();
    for (Zelva::Component* component : components)
        if (component != nullptr)
        {
            component->SetGameObjectInternal(nullptr);
            Object::DestroySingleObject(component);
        }
    Object::DestroySingleObject(go);
}

// Destroys a hierarchy from the leaves up, unlinking every transform first.
inline void DestroyTree(Zelva::GameObject* go)
{
    if (Transform* transform = go->QueryComponentTransform())
    {
        std::vector<Zelva::GameObject*> children;
        for (Transform* child : transform->GetChildrenInternal())
            children.push_back(child->GetGameObjectPtr());
        for (Zelva::GameObject* child : children)
            DestroyTree(child);
        transform->GetChildrenInternal().clear();
        if (Transform* father = transform->GetParent())
        {
            Transform::TransformComList& siblings = father->GetChildrenInternal();
            for (size_t i = 0; i < siblings.size(); ++i)
                if (siblings[i] == transform)
                {
                    siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(i));
                    break;
                }
            transform->GetParentPtrInternal() = nullptr;
        }
    }
    DestroyWithComponents(go);
}

inline int CountLogged(const std::string& text)
{
    int count = 0;
    for (const std::string& message : objtest::LoggedMessages())
        if (message.find(text) != std::string::npos)
            ++count;
    return count;
}
// The shared class table registers Transform as a plain record: give it its real factory
// for the test (and take it back after), as production needs it.
class TransformFactoryScope
{
public:
    TransformFactoryScope()
    {
        EnsureGameObjectClasses();
        m_Record = Object::ClassIDToRTTI(Transform::GetClassIDStatic());
        if (m_Record != nullptr && m_Record->factory == nullptr)
            m_Record->factory = &Transform::PRODUCE;
        else
            m_Record = nullptr;
    }
    ~TransformFactoryScope()
    {
        if (m_Record != nullptr)
            m_Record->factory = nullptr;
    }

private:
    Object::RTTI* m_Record;
};

} // namespace gotest
