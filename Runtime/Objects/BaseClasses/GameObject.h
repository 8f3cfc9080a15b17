#pragma once
// Game objects and components. A game object carries an ordered list of components (the
// class ID of each stored beside its pointer, so queries need not touch the components),
// its layer, tag, name and own active flag; it delivers messages to the components whose
// class handles them. A component links back to the game object that carries it.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Strings/ConstantString.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Objects/BaseClasses/MessageHandler.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

#include <cstdint>
#include <utility>
#include <vector>

class Transform;
class AwakeFromLoadQueue;

namespace Zelva
{
class GameObject;

// Handed unchanged to every component's Deactivate.
enum DeactivateOperation
{
    kNormalDeactivate = 0,
    kDestroyComponentDeactivate = 1,
    kWillDestroyGameObjectDeactivate = 2
};

class Component : public EditorExtension
{
    ZELVA_DECLARE_OBJECT_CLASS(Component, "Component", EditorExtension, 2, false, false)
public:
    Component(MemLabelId label, ObjectCreationMode mode);
    ~Component() override;

    // Operations the component classes override.
    virtual uint32_t CalculateSupportedMessages() { return 0; }
    virtual void SupportedMessagesDidChange(uint32_t /*mask*/) {}
    virtual void WillDestroyComponent() {}
    virtual void Deactivate(DeactivateOperation /*operation*/) {}
    // Asked by an immediate destruction before anything else: true when the component is in
    // the middle of its own update and takes the request over, destroying itself once that
    // update is done. The default takes nothing over.
    virtual bool DeferImmediateDestruction() { return false; }

    void AwakeFromLoad(AwakeFromLoadMode) override {}
    void CheckConsistency() override;
    const char* GetName() const override;
    void SetName(const char* name) override;

    GameObject& GetGameObject() const { return *m_GameObject; }
    GameObject* GetGameObjectPtr() const { return m_GameObject; }
    int32_t GetGameObjectInstanceID() const;
    void SetGameObjectInternal(GameObject* gameObject) { m_GameObject = gameObject; }

    // True when the component has a game object and that game object is active.
    bool IsActive() const;

    // For the collection of unreferenced objects: marks the game object's instance ID (0
    // without one) as reachable. The marking state belongs to the collection; it provides
    // a static MarkInstanceID (instance ID, state) that ignores 0.
    template <class MarkingState> void MarkGameObjectAndComponentDependencies(MarkingState& state) const
    {
        MarkingState::MarkInstanceID(GetGameObjectInstanceID(), state);
    }

    // To the component's game object; nothing without one.
    void SendMessageAny(const MessageIdentifier& message, MessageData& data);
    void SendMessage(const MessageIdentifier& message);

    static void InitializeClass() {}
    static void CleanupClass() {}

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    // "m_GameObject" as "PPtr<GameObject>"; a clone's transfer leaves the link as it is.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        if ((transfer.GetFlags() & kPerformUnloadDependencyTracking) == 0)
        {
            ImmediatePtr<GameObject> link(m_GameObject);
            transfer.Transfer(link, "m_GameObject", kGameObjectLinkMetaFlags);
            m_GameObject = link;
        }
    }
    enum
    {
        kGameObjectLinkMetaFlags = 0x10041
    };

protected:
    GameObject* m_GameObject;
};

class GameObject : public EditorExtension
{
    ZELVA_DECLARE_OBJECT_CLASS(GameObject, "GameObject", EditorExtension, 1, false, false)
public:
    struct ComponentPair
    {
        ClassIDType classID;
        Component* component;
        ClassIDType GetClassID() const { return classID; }
        Component* GetComponentPtr() const { return component; }

        // Serialized as a "pair": "first" the class ID, "second" the "PPtr<Component>".
        static const char* GetTypeString() { return "pair"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(classID, "first");
            ImmediatePtr<Component> reference(component);
            transfer.Transfer(reference, "second");
            component = reference;
        }
    };
    // The array takes the game object's memory label.
    typedef dynamic_array<ComponentPair> Container;

    // A link in one of the two active game-object lists (circular, doubly linked).
    struct ActiveNode
    {
        ActiveNode* prev = nullptr;
        ActiveNode* next = nullptr;
        GameObject* owner = nullptr;
        bool IsInList() const { return next != nullptr; }
        void RemoveFromList();
        // Links this node right after the given one (after a list's root: its front).
        void InsertAfter(ActiveNode& where);
    };
    // The roots of the tagged and the untagged list; readers walk from root.prev (the back).
    struct ActiveGameObjectLists
    {
        ActiveNode tagged;
        ActiveNode untagged;
    };
    static ActiveGameObjectLists* GetActiveGameObjectLists();

    typedef void (*GameObjectCallback)(GameObject& gameObject);

    GameObject(MemLabelId label, ObjectCreationMode mode);
    ~GameObject() override;

    // Component list, queries.
    int GetComponentCount() const { return static_cast<int>(m_Component.size()); }
    Component& GetComponentAtIndex(int i) const { return *m_Component[i].component; }
    Component* GetComponentPtrAtIndex(int i) const { return m_Component[i].component; }
    ClassIDType GetComponentClassIDAtIndex(int i) const { return m_Component[i].classID; }
    Container& GetComponentContainerInternal() { return m_Component; }
    const Container& GetComponentContainerInternal() const { return m_Component; }
    int GetComponentIndex(const Component* component) const;
    Component* QueryComponentImplementation(ClassIDType classID) const;
    Component* QueryComponentExactTypeImplementation(ClassIDType classID) const;
    Transform* QueryComponentTransform() const;
    int CountDerivedComponents(ClassIDType classID) const;
    Component* FindConflictingComponentPtr(ClassIDType classID) const;
    bool HasConflictingComponents(ClassIDType classID) const
    {
        return FindConflictingComponentPtr(classID) != nullptr;
    }
    template <typename T> T* QueryComponent() const
    {
        return static_cast<T*>(QueryComponentImplementation(T::GetClassIDStatic()));
    }
    template <typename T> T& GetComponent() const { return *QueryComponent<T>(); }
    Transform& GetComponentTransform() const { return *QueryComponentTransform(); }

    // Component list, changes.
    void AddComponentInternal(Component* component);
    static void AddComponentInternal(GameObject& gameObject, Component& component);
    void RemoveComponentAtIndex(int index);
    static void RemoveComponentFromGameObjectInternal(Component& component);
    void SwapComponents(int index1, int index2);

    // Layer and tag.
    uint32_t GetLayer() const { return m_Layer; }
    void SetLayer(int layer);
    uint32_t GetLayerMask() const { return 1u << (m_Layer & 31u); }
    uint32_t GetTag() const { return m_Tag; }
    void SetTag(uint32_t tag);

    // Activity.
    bool IsSelfActive() const { return m_IsActive; }
    void SetActiveBitInternal(bool active) { m_IsActive = active; }
    void ActivateInternal(bool active) { m_IsActive = active; }
    bool IsActive() const;
    bool IsActiveIgnoreImplicitPrefab() const;
    void SetSelfActive(bool active);
    void Activate();
    void Deactivate(DeactivateOperation operation);
    void ActivateAwakeRecursively(DeactivateOperation operation = kNormalDeactivate);
    void ActivateAwakeRecursivelyInternal(DeactivateOperation operation, AwakeFromLoadQueue& queue);
    void TransformParentHasChanged();
    void MarkActiveRecursively(bool active);
    void SetActiveRecursivelyDeprecated(bool active);
    bool IsActivating() const { return m_IsActivating; }
    bool IsDestroying() const { return m_IsDestroying; }
    // 0, 1, or 255 when not computed.
    uint8_t GetIsActiveCachedInternal() const { return m_IsActiveCached; }
    void UpdateActiveGONode();
    const ActiveNode& GetActiveGONode() const { return m_ActiveGONode; }

    void SetHideFlags(int flags) override;

    // Name and life cycle.
    const char* GetName() const override;
    void SetName(const char* name) override;
    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void CopyProperties(GameObject& destination) const;
    // For the collection of unreferenced objects: marks every component of the list as
    // reachable, in list order, through the marking state's static MarkInstanceID.
    template <class MarkingState> void MarkGameObjectAndComponentDependencies(MarkingState& state) const
    {
        for (const ComponentPair& pair : m_Component)
            MarkingState::MarkInstanceID(pair.component != nullptr ? pair.component->GetInstanceID() : 0,
                                         state);
    }
    void WillDestroyGameObject();
    // The load's repair (LoadRepair.cpp), before anything of the load wakes: drops the entries
    // damaged data left unusable (those whose component could not be loaded are added to
    // lost, with the class they named) and corrects the rest; lists again a component that
    // names this game object (a transform first).
    void RepairLoadedComponentList(std::vector<std::pair<GameObject*, ClassIDType>>& lost);
    void RelistLoadedComponent(Component& component);
    bool EnsureUniqueTransform(bool preferLater, bool mergePersistent);

    static void RegisterDestroyedCallback(GameObjectCallback callback);
    static void InvokeDestroyedCallback(GameObject* gameObject);
    static void RegisterSetGONameCallback(GameObjectCallback callback);
    static void InitializeClass();
    static void CleanupClass();

    // Messages.
    void SendMessageAny(const MessageIdentifier& message, MessageData& data);
    template <typename T> void SendMessage(const MessageIdentifier& message, T* pointer, ClassIDType classID)
    {
        MessageData data;
        data.SetData(pointer, classID);
        SendMessageAny(message, data);
    }
    bool WillHandleMessage(const MessageIdentifier& message);
    uint32_t GetSupportedMessages() const { return m_SupportedMessages; }
    void GetSupportedMessagesRecalculate();
    void SetSupportedMessagesDirty();
    void InvalidateSupportedMessages() { m_SupportedMessages = 0; }

    static void InitializeMessageIdentifiers();
    static void RegisterMessageHandler(ClassIDType classID, const MessageIdentifier& message,
                                       MessagePtr handler, int32_t parameterClassID);
    static void RegisterAllMessagesHandler(ClassIDType classID, MessagePtr handler,
                                           CanHandleMessagePtr canHandle);
    static void InitializeMessageHandlers();
    static MessageHandler& GetMessageHandler();
    static MessageHandler* GetMessageHandlerPtr();

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    // Version 4: "m_Component", "m_Layer", "m_Name", "m_Tag", "m_IsActive"; a clone's
    // transfer leaves the component list as it is.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    enum
    {
        kSerializedVersion = 4,
        kComponentListMetaFlags = 0x10041
    };

private:
    Container m_Component;
    uint32_t m_Layer;
    uint16_t m_Tag;
    bool m_IsActive;
    mutable uint8_t m_IsActiveCached;
    bool m_IsDestroying;
    bool m_IsActivating;
    uint32_t m_SupportedMessages;
    ConstantString m_Name;
    ActiveNode m_ActiveGONode;
};

// The component rules' unchecked addition (ComponentRequirement.h) and the rule-checked
// destruction (DestroyObject.h). A test may install a stand-in for either; null restores
// the real function.
typedef Component* (*AddComponentUncheckedFunction)(GameObject& gameObject, ClassIDType classID);
void SetAddComponentUncheckedHook(AddComponentUncheckedFunction hook);
Component* AddComponentUnchecked(GameObject& gameObject, ClassIDType classID);

typedef void (*DestroyObjectHighLevelFunction)(Object* object, bool skipRemovalCheck);
void SetDestroyObjectHighLevelHook(DestroyObjectHighLevelFunction hook);
void DestroyObjectHighLevel(Object* object, bool skipRemovalCheck = false);
} // namespace Zelva

// The conflict list of a class (classes that cannot sit beside it on one game object), from
// the component rules' table.
const std::vector<ClassIDType>& FindConflictingComponents(ClassIDType classID);
void SetConflictingComponents(ClassIDType classID, const std::vector<ClassIDType>& conflicts);
