/*
 * Keeps a game object's component list and the links that go with it: components point back to
 * their owner, and active objects sit in one of two circular lists, tagged or untagged. The normal
 * add and remove calls also send a message and mark the supported messages dirty, while the
 * internal variants edit only the list and owner link. Loading writes fields directly, so
 * CheckConsistency repairs the list and owner links, and AwakeFromLoad files the object by tag and
 * active state. Static hooks let other code replace unchecked adding and destruction, or follow
 * renames and destruction.
 */
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/ComponentRequirement.h"
#include "Runtime/Objects/BaseClasses/DestroyObject.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Objects/BaseClasses/GameObjectTransformAccess.h"
#include "Runtime/Objects/BaseClasses/LoadRepair.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

namespace Zelva
{
namespace
{
// Each hook is a single slot: registering another function replaces the previous one, and null
// means none is set.
GameObject::GameObjectCallback s_GameObjectDestroyedCallback = nullptr;
GameObject::GameObjectCallback s_SetGONameCallback = nullptr;
GameObject::ActiveGameObjectLists* s_ActiveGameObjects = nullptr;
AddComponentUncheckedFunction s_AddComponentUnchecked = nullptr;
DestroyObjectHighLevelFunction s_DestroyObjectHighLevel = nullptr;

// An empty list is a root that points at itself, so inserting and unlinking need no null tests for
// neighbours. The null owner tells a root from a game object's node.
void InitRoot(GameObject::ActiveNode& root)
{
    root.prev = &root;
    root.next = &root;
    root.owner = nullptr;
}

// Compares exact IDs, so a transform class with another ID would have to be added here for the
// lookup and merge code to see it.
bool IsTransformClass(ClassIDType classID)
{
    return classID == 4 || classID == 224;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Component

Component::Component(MemLabelId label, ObjectCreationMode mode)
    : EditorExtension(label, mode), m_GameObject(nullptr)
{
}

Component::~Component() = default;

int32_t Component::GetGameObjectInstanceID() const
{
    return m_GameObject != nullptr ? m_GameObject->GetInstanceID() : 0;
}

bool Component::IsActive() const
{
    return m_GameObject != nullptr && m_GameObject->IsActive();
}

const char* Component::GetName() const
{
    if (m_GameObject != nullptr)
        return m_GameObject->GetName();
    return GetClassName();
}

// A component has no name of its own: this renames the whole game object, and does nothing while
// the component is detached.
void Component::SetName(const char* name)
{
    if (m_GameObject != nullptr)
        m_GameObject->SetName(name);
}

void Component::SendMessageAny(const MessageIdentifier& message, MessageData& data)
{
    if (m_GameObject != nullptr)
        m_GameObject->SendMessageAny(message, data);
}

void Component::SendMessage(const MessageIdentifier& message)
{
    MessageData data;
    SendMessageAny(message, data);
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(Component)

void Component::CheckConsistency()
{
    Object::CheckConsistency();
    if (m_GameObject == nullptr)
        return;
    // The component names an owner whose list lacks it. The static AddComponentInternal restores
    // the entry without waking the component or sending a message.
    if (m_GameObject->GetComponentIndex(this) != -1)
        return;
    char buffer[512];
    snprintf(buffer, sizeof(buffer), "CheckConsistency: GameObject does not reference component %s. Fixing.",
             GetClassName());
    ErrorStringObject(buffer, m_GameObject->GetInstanceID());
    GameObject::AddComponentInternal(*m_GameObject, *this);
}

// ---------------------------------------------------------------------------------------------
// Active lists

void GameObject::ActiveNode::RemoveFromList()
{
    // A null next marks an unlinked node, which makes a second removal harmless; for that reason
    // both pointers are cleared below.
    if (next == nullptr)
        return;
    prev->next = next;
    next->prev = prev;
    prev = nullptr;
    next = nullptr;
}

void GameObject::ActiveNode::InsertAfter(ActiveNode& where)
{
    // Unlinking first keeps a node in one list at most. Inserting B after root R in the list R, A
    // gives R, B, A, so the newest node comes first.
    RemoveFromList();
    prev = &where;
    next = where.next;
    where.next->prev = this;
    where.next = this;
}

GameObject::ActiveGameObjectLists* GameObject::GetActiveGameObjectLists()
{
    return s_ActiveGameObjects;
}

void GameObject::InitializeClass()
{
    // Runs from the class callback or on demand from UpdateActiveGONode, whichever comes first;
    // later calls return here and keep the existing lists.
    if (s_ActiveGameObjects != nullptr)
        return;
    s_ActiveGameObjects = new (kMemBaseObject, false, 16, __FILE__, __LINE__) ActiveGameObjectLists();
    InitRoot(s_ActiveGameObjects->tagged);
    InitRoot(s_ActiveGameObjects->untagged);
    // The awake queue files root transforms apart from those with a father.
    AwakeFromLoadQueue::SetHasFatherFunction(&TransformObjectHasFather);
    // A load's references are repaired before anything of it wakes.
    AwakeFromLoadQueue::SetRepairFunction(&RepairLoadedReferences);
}

void CleanupMessageTables();

void GameObject::CleanupClass()
{
    if (s_ActiveGameObjects != nullptr)
    {
        // Unlink whatever is still listed so no game object points into freed roots.
        for (ActiveNode* root : {&s_ActiveGameObjects->tagged, &s_ActiveGameObjects->untagged})
            while (root->next != root)
                root->next->RemoveFromList();
        delete_internal(s_ActiveGameObjects, kMemBaseObject);
        // The null pointer lets a later InitializeClass build fresh lists.
        s_ActiveGameObjects = nullptr;
    }
    CleanupMessageTables();
}

// Must be called after a change of tag or active state. It always unlinks first, so an inactive
// object ends up in no list and an active one moves to the front of the list for its tag; tag 0
// means untagged.
void GameObject::UpdateActiveGONode()
{
    m_ActiveGONode.RemoveFromList();
    if (!IsActive())
        return;
    if (s_ActiveGameObjects == nullptr)
        InitializeClass();
    m_ActiveGONode.InsertAfter(m_Tag != 0 ? s_ActiveGameObjects->tagged : s_ActiveGameObjects->untagged);
}

// ---------------------------------------------------------------------------------------------
// GameObject

GameObject::GameObject(MemLabelId label, ObjectCreationMode mode)
    : EditorExtension(label, mode), m_Component(label), m_Layer(0), m_Tag(0), m_IsActive(false),
      m_IsActiveCached(255), m_IsDestroying(false), m_IsActivating(false), m_SupportedMessages(0)
{
    // List walkers see only nodes, and this link leads them back to the game object.
    m_ActiveGONode.owner = this;
}

GameObject::~GameObject()
{
    // Without this the neighbouring nodes would keep pointers into freed memory.
    m_ActiveGONode.RemoveFromList();
}

// Compares pointers and gives the first match, or -1 when the component is not listed.
int GameObject::GetComponentIndex(const Component* component) const
{
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].component == component)
            return static_cast<int>(i);
    return -1;
}

// Matches on the class ID stored in the entry, without touching the component, and returns the
// first match in list order. The stored IDs must therefore agree with the components, which
// CheckConsistency restores after loading.
Component* GameObject::QueryComponentImplementation(ClassIDType classID) const
{
    for (const ComponentPair& pair : m_Component)
        if (Object::IsDerivedFromClassID(pair.classID, classID))
            return pair.component;
    return nullptr;
}

// Unlike the lookup above, a component of a derived class does not match.
Component* GameObject::QueryComponentExactTypeImplementation(ClassIDType classID) const
{
    for (const ComponentPair& pair : m_Component)
        if (pair.classID == classID)
            return pair.component;
    return nullptr;
}

Transform* GameObject::QueryComponentTransform() const
{
    for (const ComponentPair& pair : m_Component)
        if (IsTransformClass(pair.classID))
            return ComponentAsTransform(pair.component);
    return nullptr;
}

int GameObject::CountDerivedComponents(ClassIDType classID) const
{
    int count = 0;
    for (const ComponentPair& pair : m_Component)
        if (Object::IsDerivedFromClassID(pair.classID, classID))
            ++count;
    return count;
}

// Returns the first listed component that is, or derives from, a class in the conflict list, or
// null when nothing stands in the way.
Component* GameObject::FindConflictingComponentPtr(ClassIDType classID) const
{
    const std::vector<ClassIDType>& conflicts = FindConflictingComponents(classID);
    if (conflicts.empty())
        return nullptr;
    for (const ComponentPair& pair : m_Component)
        for (ClassIDType conflict : conflicts)
            if (Object::IsDerivedFromClassID(pair.classID, conflict))
                return pair.component;
    return nullptr;
}

// The order matters: the component is listed and knows its owner before AwakeFromLoad runs, so it
// can reach its siblings there, and the message goes out only after it is awake.
void GameObject::AddComponentInternal(Component* component)
{
    if (component == nullptr)
        return;
    // Capacity doubles when full (1 from 0).
    if (m_Component.size() == m_Component.capacity())
        m_Component.reserve(m_Component.empty() ? 1 : m_Component.capacity() * 2);
    m_Component.push_back(ComponentPair{component->GetClassID(), component});
    // A new component takes over the game object's flags, in keeping with SetHideFlags, which
    // writes them to the whole list.
    component->SetHideFlags(GetHideFlags());
    component->SetGameObjectInternal(this);
    component->AwakeFromLoad(IsActive() ? kActivateAwakeFromLoad : kDefaultAwakeFromLoad);
    MessageData data;
    data.SetData(component, Component::GetClassIDStatic());
    SendMessageAny(kDidAddComponent, data);
    SetSupportedMessagesDirty();
}

// Only makes the two links, for repair: no wake-up, no message, no hide flags. The caller must
// make sure that the component is not listed yet.
void GameObject::AddComponentInternal(GameObject& gameObject, Component& component)
{
    gameObject.m_Component.push_back(ComponentPair{component.GetClassID(), &component});
    component.SetGameObjectInternal(&gameObject);
}

// Detaches but does not destroy; the component is the caller's afterwards. An index out of range
// is ignored.
void GameObject::RemoveComponentAtIndex(int index)
{
    if (index < 0 || index >= GetComponentCount())
        return;
    Component* component = m_Component[index].component;
    m_Component.erase(m_Component.begin() + index);
    if (component != nullptr)
        component->SetGameObjectInternal(nullptr);
    // Sent after the entry is gone, so a receiver that queries the game object no longer finds the
    // component; it gets the pointer from the data.
    MessageData data;
    data.SetData(component, Component::GetClassIDStatic());
    SendMessageAny(kDidRemoveComponent, data);
    SetSupportedMessagesDirty();
}

// The quiet counterpart of RemoveComponentAtIndex: it sends no message and does not mark the
// supported messages dirty. If the owner does not list the component, the owner link is left as it
// is.
void GameObject::RemoveComponentFromGameObjectInternal(Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    const int index = gameObject->GetComponentIndex(&component);
    if (index == -1)
        return;
    gameObject->m_Component.erase(gameObject->m_Component.begin() + index);
    component.SetGameObjectInternal(nullptr);
}

void GameObject::SwapComponents(int index1, int index2)
{
    if (index1 < 0 || index2 < 0 || index1 >= GetComponentCount() || index2 >= GetComponentCount())
        return;
    std::swap(m_Component[index1], m_Component[index2]);
    // A behaviour's place in the update lists follows the component order: re-enable it.
    RestartBehaviourAfterSwap(m_Component[index1].component);
    RestartBehaviourAfterSwap(m_Component[index2].component);
}

void GameObject::SetLayer(int layer)
{
    // The unsigned cast covers both ends with one comparison: -1 becomes 4294967295 and is refused
    // just like 32.
    if (static_cast<uint32_t>(layer) > 31u)
    {
        ErrorStringObject(
            "A game object can only be in one layer. The layer needs to be in the range [0...31]",
            GetInstanceID());
        return;
    }
    m_Layer = static_cast<uint32_t>(layer);
    MessageData data;
    SendMessageAny(kLayerChanged, data);
}

void GameObject::SetTag(uint32_t tag)
{
    m_Tag = static_cast<uint16_t>(tag);
    // Tagged and untagged objects are listed apart, so a change of tag may move the node to the
    // other list.
    UpdateActiveGONode();
    MessageData data;
    // A tag change is announced with the same message as a layer change and carries no data, so
    // receivers have to read both values again.
    SendMessageAny(kLayerChanged, data);
}

void GameObject::SetHideFlags(int flags)
{
    SetHideFlagsObjectOnly(flags);
    for (const ComponentPair& pair : m_Component)
        if (pair.component != nullptr)
            pair.component->SetHideFlags(flags);
}

const char* GameObject::GetName() const
{
    // Callers get an empty string, not null, when no name is stored.
    return m_Name.c_str() != nullptr ? m_Name.c_str() : "";
}

void GameObject::SetName(const char* name)
{
    m_Name.assign(name, GetMemoryLabel());
    if (s_SetGONameCallback != nullptr)
        s_SetGONameCallback(*this);
}

// The same sequence of calls serves reading and writing, so the order, names and types of these
// fields make up the stored layout. A change to them needs a new version and handling for older
// data.
template <class TransferFunction> void GameObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kSerializedVersion);
    // Unload dependency tracking gets no component references from the game object.
    if ((transfer.GetFlags() & kPerformUnloadDependencyTracking) == 0)
        transfer.Transfer(m_Component, "m_Component", kComponentListMetaFlags);
    transfer.Transfer(m_Layer, "m_Layer");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_Tag, "m_Tag");
    transfer.Transfer(m_IsActive, "m_IsActive");
    // Older files stored no meaningful active flag: their persistent game objects are active.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(3) && IsPersistent())
        m_IsActive = true;
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(GameObject)

void GameObject::Reset()
{
    // Only the layer and tag return to their defaults; the name, active flag and components are
    // kept.
    Object::Reset();
    m_Layer = 0;
    m_Tag = 0;
}

void GameObject::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Object::AwakeFromLoad(mode);
    // Transfer fills the components, tag, active flag and name without going through the setters,
    // so their side effects are made up for here: the dirty mark, the list placement and the name
    // callback.
    SetSupportedMessagesDirty();
    UpdateActiveGONode();
    if (s_SetGONameCallback != nullptr)
        s_SetGONameCallback(*this);
}

// Components are not copied. The destination's list placement and name callback are not updated
// either; its AwakeFromLoad takes care of both.
void GameObject::CopyProperties(GameObject& destination) const
{
    destination.m_Layer = m_Layer;
    destination.m_Tag = m_Tag;
    destination.m_IsActive = m_IsActive;
    destination.m_Name.assign(m_Name);
    // Replaces whatever was cached for the old m_IsActive with the value the constructor sets.
    destination.m_IsActiveCached = 255;
}

void GameObject::WillDestroyGameObject()
{
    // Set before the callbacks, so that an attempt from one of them to destroy this object or its
    // components is refused.
    m_IsDestroying = true;
    // Walks by index and reads the size each time, because a callback may change the list.
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].component != nullptr)
            m_Component[i].component->WillDestroyComponent();
}

void GameObject::RegisterDestroyedCallback(GameObjectCallback callback)
{
    s_GameObjectDestroyedCallback = callback;
}

void GameObject::InvokeDestroyedCallback(GameObject* gameObject)
{
    if (s_GameObjectDestroyedCallback != nullptr && gameObject != nullptr)
        s_GameObjectDestroyedCallback(*gameObject);
}

void GameObject::RegisterSetGONameCallback(GameObjectCallback callback)
{
    s_SetGONameCallback = callback;
}

// ---------------------------------------------------------------------------------------------
// Consistency repair after loading

void GameObject::CheckConsistency()
{
    Object::CheckConsistency();
    char buffer[1024];
    const int32_t selfID = GetInstanceID();

    // 1. Duplicate entries of one component.
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        const int32_t id =
            m_Component[i].component != nullptr ? m_Component[i].component->GetInstanceID() : 0;
        for (size_t j = i + 1; j < m_Component.size();)
        {
            const int32_t other =
                m_Component[j].component != nullptr ? m_Component[j].component->GetInstanceID() : 0;
            // The list A, B, A becomes A, B, and j stays in place after an erase because the next
            // entry has moved into it. Entries with a null component share ID 0, so they count as
            // duplicates of each other.
            if (other == id)
            {
                snprintf(buffer, sizeof(buffer),
                         "Object %s (named '%s') has multiple entries of the same %s component. Removing it!",
                         GetClassName(), GetName(), Object::ClassIDToString(m_Component[i].classID));
                ErrorStringObject(buffer, selfID);
                m_Component.erase(m_Component.begin() + static_cast<std::ptrdiff_t>(j));
            }
            else
                ++j;
        }
    }

    // 2. Entries whose component cannot be had.
    for (size_t i = 0; i < m_Component.size();)
    {
        Component* component = m_Component[i].component;
        const int32_t id = component != nullptr ? component->GetInstanceID() : 0;
        if (InstanceIDIsAvailable(id))
        {
            ++i;
            continue;
        }
        // Read before the erase, as the entry is gone afterwards.
        const ClassIDType classID = m_Component[i].classID;
        m_Component.erase(m_Component.begin() + static_cast<std::ptrdiff_t>(i));
        // Entries of this class are dropped without a log message, and the object behind the ID is
        // destroyed.
        if (classID == 17)
            Object::DestroyObjectByInstanceID(id);
        else
        {
            snprintf(buffer, sizeof(buffer),
                     "Component %s could not be loaded when loading game object. Cleaning up!",
                     Object::ClassIDToString(classID));
            ErrorStringObject(buffer, selfID);
        }
    }

    // 3. Entries carry the class of their component.
    for (ComponentPair& pair : m_Component)
        if (pair.component != nullptr)
            pair.classID = pair.component->GetClassID();

    // 4. Owner links.
    for (size_t i = 0; i < m_Component.size();)
    {
        Component* component = m_Component[i].component;
        // An entry with a null component counts as owned here, so the branches below can use the
        // pointer freely.
        GameObject* owner = component != nullptr ? component->GetGameObjectPtr() : this;
        if (owner == this)
            ++i;
        else if (owner == nullptr)
        {
            snprintf(buffer, sizeof(buffer), "Component (%s) has a broken GameObject reference. Fixing!",
                     component->GetClassName());
            ErrorStringObject(buffer, selfID);
            component->SetGameObjectInternal(this);
            ++i;
        }
        else
        {
            // The component belongs to another game object. Only the entry in this list goes; its
            // link to the other owner is left alone.
            component->SetHideFlags(61);
            snprintf(buffer, sizeof(buffer), "Failed to load component (%s)! Removing it!",
                     component->GetClassName());
            ErrorStringObject(buffer, selfID);
            m_Component.erase(m_Component.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }

    // 5. One transform, first.
    if (!EnsureUniqueTransform(false, false))
    {
        // For a persistent object the call above returned before merging, so its transforms are
        // all still there; otherwise the merge is already done.
        if (IsPersistent())
            ErrorStringObject(
                "Prefab has multiple Transform components! Removing them automatically would not be safe.",
                selfID);
        else
            ErrorStringObject("GameObject has multiple Transform components! Merged into single one.",
                              selfID);
    }
}

// Leaves one transform at index 0, and returns false when more than one was found, merged or not.
// For X, 4, 224 with preferLater false, the 4 at index 1 is merged into the 224 and erased, kept
// becomes 2 - 1 = 1, and the final swap gives 224, X. The stored class IDs must be correct before
// the call.
bool GameObject::EnsureUniqueTransform(bool preferLater, bool mergePersistent)
{
    int kept = -1;
    int count = 0;
    bool copiedValues = false;
    for (int i = 0; i < GetComponentCount();)
    {
        Component* component = m_Component[i].component;
        if (component == nullptr || !IsTransformClass(m_Component[i].classID))
        {
            ++i;
            continue;
        }
        ++count;
        if (kept == -1)
        {
            kept = i;
            ++i;
            continue;
        }
        // Reached at the second transform, before anything has been merged or moved, so the list
        // is unchanged.
        if (!mergePersistent && IsPersistent())
            return false;

        Component* keptComponent = m_Component[kept].component;
        const bool sameClass = keptComponent->GetClassID() == component->GetClassID();
        int loser;
        // At most one merge passes true as its last argument. Once that has happened, further
        // transforms are folded into the kept one whatever their class.
        if (copiedValues || sameClass)
        {
            MergeTransformInto(*component, *keptComponent, false);
            loser = i;
        }
        else if (preferLater || keptComponent->GetClassID() != 224)
        {
            MergeTransformInto(*keptComponent, *component, true);
            copiedValues = true;
            loser = kept;
        }
        else
        {
            MergeTransformInto(*component, *keptComponent, true);
            copiedValues = true;
            loser = i;
        }
        Component* loserComponent = m_Component[loser].component;
        m_Component.erase(m_Component.begin() + loser);
        // The owner link is cleared before destruction, so the loser no longer refers to a game
        // object that has dropped it.
        loserComponent->SetGameObjectInternal(nullptr);
        Object::DestroySingleObject(loserComponent);
        // The later transform won: the entries after the erased one moved up, so it now
        // sits at i - 1. Either way the walk goes on at i, the list having moved up.
        if (loser == kept)
            kept = i - 1;
    }

    // Entries without a component were skipped above, so an object holding only such transform
    // entries gets a new one too.
    if (kept == -1)
    {
        ErrorStringObject("Transform component could not be found on game object. Adding one!",
                          GetInstanceID());
        AddComponentUnchecked(*this, 4);
        return true;
    }
    // The component that was first takes over the transform's old place; the others keep theirs.
    if (kept != 0)
        std::swap(m_Component[kept], m_Component[0]);
    return count <= 1;
}

// ---------------------------------------------------------------------------------------------
// Hooks for the component rules and destruction

void SetAddComponentUncheckedHook(AddComponentUncheckedFunction hook)
{
    s_AddComponentUnchecked = hook;
}

// Without a hook the component is produced directly, skipping CanAddComponent. The error text is
// dropped, so a caller learns of a failure only from the returned pointer.
Component* AddComponentUnchecked(GameObject& gameObject, ClassIDType classID)
{
    if (s_AddComponentUnchecked != nullptr)
        return s_AddComponentUnchecked(gameObject, classID);
    std::string error;
    return ProduceAndAddComponent(classID, gameObject, nullptr, &error);
}

void SetDestroyObjectHighLevelHook(DestroyObjectHighLevelFunction hook)
{
    s_DestroyObjectHighLevel = hook;
}

// An installed hook replaces the built-in destruction entirely, including its checks.
void DestroyObjectHighLevel(Object* object, bool skipRemovalCheck)
{
    if (s_DestroyObjectHighLevel != nullptr)
        s_DestroyObjectHighLevel(object, skipRemovalCheck);
    else
        DestroyObjectHighLevelImpl(object, skipRemovalCheck);
}
} // namespace Zelva

const std::vector<ClassIDType>& FindConflictingComponents(ClassIDType classID)
{
    return GetConflictingComponentClasses(classID);
}

// Changes what FindConflictingComponentPtr finds from then on, as it reads the same table through
// FindConflictingComponents.
void SetConflictingComponents(ClassIDType classID, const std::vector<ClassIDType>& conflicts)
{
    SetConflictingComponentClassesForTests(classID, conflicts);
}

namespace
{
void RegisterGameObjectClass()
{
    Zelva::GameObject::RegisterClass();
}

void RegisterComponentClass()
{
    Zelva::Component::RegisterClass();
}

// The constructor of the static object below registers both classes during static initialization,
// so no explicit call is needed.
struct GameObjectClassHooks
{
    GameObjectClassHooks()
    {
        RegisterInitializeClassCallback(Zelva::GameObject::GetClassIDStatic(), &RegisterGameObjectClass,
                                        &Zelva::GameObject::InitializeClass, nullptr,
                                        &Zelva::GameObject::CleanupClass);
        // Component has no shared state to set up or free, so it passes only its registration
        // function.
        RegisterInitializeClassCallback(Zelva::Component::GetClassIDStatic(), &RegisterComponentClass,
                                        nullptr, nullptr, nullptr);
    }
} s_GameObjectClassHooks;
} // namespace
