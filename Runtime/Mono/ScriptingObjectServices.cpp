/*
 * Serves what scripts ask of engine objects: making ScriptableObject instances, destroying and
 * unloading objects, searching loaded objects and components, and delivering messages by method
 * name. Managed types, names and wrappers come in, are resolved to a native class ID or a managed
 * class, and go back as wrappers of the native objects found. Component queries by type turn on a
 * tag kept with the managed class: a non-zero tag selects by native class ID, zero selects by
 * managed inheritance. Message delivery runs script code that may destroy the objects being
 * walked, so it keeps instance IDs across calls and resolves them again before it goes on.
 */
#include "Runtime/Mono/ScriptingObjectServices.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/GameManagers/DelayedCallManager.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <cstring>
#include <string>
#include <vector>

using Zelva::Component;
using Zelva::GameObject;

namespace
{
// Comparing GetClassID() with one of these accepts that exact class only, while IsDerivedFrom also
// accepts its subclasses. The code below uses both tests, and they are not interchangeable.
const ClassIDType kGameObjectClassID = 1;
const ClassIDType kComponentClassID = 2;
const ClassIDType kBehaviourClassID = 8;
const ClassIDType kMonoBehaviourClassID = 114;

// Null while there is no scripting manager, so callers have to test the result before they read a
// class from it.
const CommonScriptingClasses* Common()
{
    ScriptingManager* manager = GetScriptingManager();
    return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
}

// Equality is tested on its own, so a class counts as derived from itself whatever the subclass
// call answers for that pair. A null on either side gives false, which lets callers pass classes
// that failed to resolve.
bool DerivesFrom(MonoClass* klass, MonoClass* base)
{
    return klass != nullptr && base != nullptr &&
           (klass == base || scripting_class_is_subclass_of(klass, base));
}

MonoBehaviour* NewScriptBehaviour()
{
    // The new behaviour has no script class yet. Each caller gives it one with SetClass or
    // SetScript and only then calls ResetAndAwakeNewObject.
    Object* object = Object::Produce(kMonoBehaviourClassID, 0, kMemBaseObject, kCreateObjectDefault);
    return dynamic_zelva_object_cast<MonoBehaviour>(object);
}

MonoObject* ManagedInstanceOf(MonoBehaviour* behaviour)
{
    return behaviour != nullptr ? behaviour->GetInstance() : nullptr;
}
} // namespace

// ScriptableObject instances

MonoObject* CreateScriptableObjectFromType(MonoObject* type)
{
    MonoClass* klass = scripting_class_from_systemtype(type);
    if (klass == nullptr)
    {
        ZELVA_LOG_AT("Instance couldn't be created because type was null.", kLogModeError, 0);
        return nullptr;
    }
    MonoBehaviour* behaviour = NewScriptBehaviour();
    if (behaviour == nullptr)
        return nullptr;
    // The class has to be set before the reset and awake step, which works on the behaviour as a
    // script object. The managed instance is read last, once that step is done.
    behaviour->SetClass(klass);
    ResetAndAwakeNewObject(*behaviour);
    return ManagedInstanceOf(behaviour);
}

MonoObject* CreateScriptableObjectFromName(const char* className)
{
    // A null name becomes an empty string, because building a std::string from a null pointer is
    // undefined; the look-up and the messages below can then use it freely.
    const std::string name = className != nullptr ? className : "";
    ScriptingManager* manager = GetScriptingManager();
    MonoScript* script =
        manager != nullptr ? manager->GetMonoScriptManager().FindRuntimeScript(name) : nullptr;
    if (script == nullptr)
    {
        ZELVA_LOG_AT(
            ("Instance of " + name + " couldn't be created because there is no script with that name.")
                .c_str(),
            kLogModeError, 0);
        return nullptr;
    }
    // The script type is tested before the class, so a script of another kind gets the message
    // about deriving from ScriptableObject even when its class is missing too. The compile message
    // is left for scripts of the right kind without a class.
    if (script->GetScriptType() == kScriptTypeScriptableObjectDerived)
    {
        if (script->GetClass() == nullptr)
        {
            ZELVA_LOG_AT(("Instance of " + name +
                          " couldn't be created. All script needs to successfully compile first!")
                             .c_str(),
                         kLogModeError, 0);
            return nullptr;
        }
        MonoBehaviour* behaviour = NewScriptBehaviour();
        if (behaviour == nullptr)
            return nullptr;
        // Binds the behaviour to the script object found by name, where the creation from a type
        // binds it to a bare class.
        behaviour->SetScript(PPtr<MonoScript>(script));
        ResetAndAwakeNewObject(*behaviour);
        return ManagedInstanceOf(behaviour);
    }
    ZELVA_LOG_AT(("Instance of " + name +
                  " couldn't be created. The the script class needs to derive from ScriptableObject.")
                     .c_str(),
                 kLogModeError, 0);
    return nullptr;
}

void CreateScriptableObjectFromConstructor(MonoObject* object)
{
    // A non-zero instance ID means that a native object already stands behind the wrapper. Going
    // on would attach a second behaviour to the same managed object.
    if (object == nullptr || Scripting::GetInstanceIDFromScriptingWrapper(object) != 0)
        return;
    MonoClass* klass = scripting_object_get_class(object);
    // Class Item in namespace Game is reported as "Game.Item must be instantiated using ...
    // instead of new Item."; without a namespace the dot is dropped as well.
    const std::string nameSpace = scripting_class_get_namespace(klass);
    const std::string name = scripting_class_get_name(klass);
    const std::string message =
        nameSpace + (nameSpace.empty() ? "" : ".") + name +
        " must be instantiated using the ScriptableObject.CreateInstance method instead "
        "of new " +
        name + ".";
    ZELVA_LOG_AT(message.c_str(), kLogModeWarning, 0);
    MonoBehaviour* behaviour = NewScriptBehaviour();
    if (behaviour == nullptr)
        return;
    // Passing the object along makes the behaviour take over this instance, which the script
    // already holds, instead of getting another one.
    behaviour->SetClass(klass, object);
    ResetAndAwakeNewObject(*behaviour);
}

// Destruction

void Scripting::DestroyObjectFromScripting(PPtr<Object> reference, float t)
{
    if (!IsWorldPlaying())
    {
        ZELVA_LOG_AT(
            "Destroy may not be called from edit mode! Use DestroyImmediate instead.\nAlso think twice if "
            "you really want to destroy something in edit mode. Since this will destroy objects "
            "permanently.",
            kLogModeError, 0);
        return;
    }
    // The reference is resolved here. One that no longer leads to an object gives null, so
    // destroying something already gone does nothing and logs nothing.
    Object* object = reference;
    if (object == nullptr)
        return;
    // DestroyObjectDelayed only schedules the destruction, so the object still exists when this
    // call returns; disabling makes its behaviours stop at once. With t = 2 nothing is disabled,
    // and the object carries on as it was until the delay has passed.
    if (t <= 0.0f)
    {
        if (object->IsDerivedFrom(kBehaviourClassID))
        {
            static_cast<Behaviour*>(object)->SetEnabled(false);
        }
        else if (object->IsDerivedFrom(kGameObjectClassID))
        {
            // The game object's behaviours and those of its direct children.
            std::vector<GameObject*> gameObjects{static_cast<GameObject*>(object)};
            // The game objects are gathered before the first SetEnabled, so disabling does not
            // happen during the walk over the children. Only one level is taken: if A has child B
            // and B has child C, the behaviours of A and B are disabled here and those of C are
            // not.
            if (Transform* transform = gameObjects[0]->QueryComponentTransform())
                for (int i = 0; i < transform->GetChildrenCount(); ++i)
                    if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                        gameObjects.push_back(child);
            for (GameObject* gameObject : gameObjects)
                for (int i = 0; i < gameObject->GetComponentCount(); ++i)
                {
                    Component* component = gameObject->GetComponentPtrAtIndex(i);
                    if (component != nullptr && component->IsDerivedFrom(kBehaviourClassID))
                        static_cast<Behaviour*>(component)->SetEnabled(false);
                }
        }
    }
    DestroyObjectDelayed(object, t);
}

void DestroyObjectFromScriptingImmediate(Object* object, bool)
{
    Zelva::DestroyObjectHighLevel(object, false);
}

void UnloadAssetFromScripting(Object* object)
{
    if (object == nullptr)
        return;
    if (object->IsDerivedFrom(kGameObjectClassID) || object->IsDerivedFrom(kComponentClassID))
    {
        // The object's instance ID goes with the message, which ties the log entry to the refused
        // object; the other messages here pass 0.
        ZELVA_LOG_AT(
            "UnloadAsset may only be used on individual assets and can not be used on GameObject's / "
            "Components",
            kLogModeError, object->GetInstanceID());
        return;
    }
    // Out of memory now, but the file mapping stays: the next reference or load by path reads
    // the asset again under the same instance ID, as after an unused-assets collection. The
    // wrapper in the script's hands loses its ID and pointer here. An object made at run time
    // has no file to come back from and is gone for good.
    Object::DestroyObjectLocked(object);
}

// Searches

namespace
{
// Whether the object counts as an active scene object (mode 1).
bool IsActiveSceneObject(Object& object)
{
    // The order of the tests matters. Persistent objects belong to files and are refused first,
    // game objects answer for themselves, and what is neither game object nor component has no
    // active state and is accepted.
    if (object.IsPersistent())
        return false;
    if (object.IsDerivedFrom(kGameObjectClassID))
        return static_cast<GameObject&>(object).IsActive();
    if (!object.IsDerivedFrom(kComponentClassID))
        return true;
    if (object.GetClassID() == kMonoBehaviourClassID)
    {
        // A ScriptableObject instance is also a MonoBehaviour but has no game object, so it is
        // accepted by its script type before IsActive is asked.
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(object);
        return behaviour.GetScriptType() == kScriptTypeScriptableObjectDerived || behaviour.IsActive();
    }
    // Other components count by their game object alone: a disabled component on an active game
    // object still passes, and one without a game object does not.
    const GameObject* gameObject = static_cast<Component&>(object).GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive();
}
} // namespace

MonoArray* FindAllObjectsOfType(MonoObject* type, int mode)
{
    MonoClass* klass = scripting_class_from_systemtype(type);
    if (klass == nullptr)
    {
        ZELVA_LOG_AT("FindAllObjectsOfType: Invalid Type", kLogModeError, 0);
        return nullptr;
    }
    // The search has two stages. The class ID narrows the loaded objects natively, but script
    // classes share one native class, so the managed class of each wrapper is compared as well
    // further down. A type without a known native class cannot be searched for and is refused.
    const int32_t classID = Scripting::GetClassIDOfScriptingClass(klass);
    if (classID < 0 || Object::ClassIDToRTTI(classID) == nullptr)
    {
        ZELVA_LOG_AT(("FindAllObjectsOfType: The type has to be derived from ZelvaEngine.Object. Type is " +
                      std::string(scripting_class_get_name(klass)) + ".")
                         .c_str(),
                     kLogModeError, 0);
        return nullptr;
    }
    std::vector<Object*> objects;
    Object::FindObjectsOfType(classID, objects, true);
    std::vector<MonoObject*> kept;
    kept.reserve(objects.size());
    for (Object* object : objects)
    {
        // Modes 0 and 1 leave out objects that carry the don't-save flag; mode 2 keeps them.
        if (mode != kFindAnything && object->TestHideFlag(Object::kHideFlagDontSave))
            continue;
        if (mode == kFindActiveSceneObjects && !IsActiveSceneObject(*object))
            continue;
        MonoObject* wrapper = Scripting::ScriptingWrapperFor(object);
        if (wrapper == nullptr)
            continue;
        if (DerivesFrom(scripting_object_get_class(wrapper), klass))
            kept.push_back(wrapper);
    }
    // With no match the count passed is 0. The null returns above are kept for types that were
    // refused.
    return scripting_array_from_objects(kept.data(), static_cast<uint32_t>(kept.size()), klass);
}

namespace
{
enum QueryKind
{
    kQueryExact,
    kQueryDerived,
    kQueryScript
};

// The kind of comparison is settled once per query and then applied to each component. The class
// ID matters for the two native kinds, the managed class for script queries.
struct ComponentMatcher
{
    QueryKind kind;
    ClassIDType classID;
    MonoClass* klass;

    bool Matches(Component& component) const
    {
        switch (kind)
        {
        case kQueryExact:
            return component.GetClassID() == classID;
        case kQueryDerived:
            return component.IsDerivedFrom(classID);
        case kQueryScript:
            // The exact class ID is checked before the cast, which would be invalid for other
            // components. A behaviour whose class is null fails inside DerivesFrom and does not
            // match.
            if (component.GetClassID() != kMonoBehaviourClassID)
                return false;
            return DerivesFrom(static_cast<MonoBehaviour&>(component).GetClass(), klass);
        }
        return false;
    }
};

ComponentMatcher MatcherFor(MonoClass* klass)
{
    // Bit 1 of the tag asks for an exact match, and the bits from 2 up hold the class ID. Tag 18
    // is 4 * 4 + 2, so it matches class ID 4 exactly; tag 16 matches class ID 4 and the classes
    // derived from it. Tag 0 marks a script class, and a null class ends up there too and matches
    // nothing.
    const int32_t tag = klass != nullptr ? scripting_class_get_userdata(klass) : 0;
    if (tag == 0)
        return {kQueryScript, -1, klass};
    return {(tag & 2) != 0 ? kQueryExact : kQueryDerived, static_cast<ClassIDType>(tag >> 2), klass};
}

// Visits the game objects of a query in order; stops when the visitor answers false.
template <class Visit>
bool VisitQueryObjects(GameObject& gameObject, int direction, bool recursive, Visit& visit)
{
    // The starting object comes first, so a single-result query prefers a component on the object
    // itself to one on its children or parents.
    if (!visit(gameObject))
        return false;
    if (!recursive)
        return true;
    Transform* transform = gameObject.QueryComponentTransform();
    if (transform == nullptr)
        return true;
    if (direction == 0)
    {
        // Children are walked depth first: for A with children B and C, where B has child D, the
        // order is A, B, D, C. A false answer is passed up through all levels and ends the walk.
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                if (!VisitQueryObjects(*child, 0, true, visit))
                    return false;
        return true;
    }
    // Ancestors are visited in a loop, not by recursion, because recursing would visit more than
    // the chain of parents. A parent without a game object is passed over and the climb goes on.
    for (Transform* parent = transform->GetParent(); parent != nullptr; parent = parent->GetParent())
        if (GameObject* ancestor = parent->GetGameObjectPtr())
            if (!visit(*ancestor))
                return false;
    return true;
}

// Fills a managed List<T> through its element array, count and version fields.
void FillManagedList(MonoObject* list, MonoClass* elementClass, const std::vector<Component*>& matches)
{
    MonoClass* listClass = scripting_object_get_class(list);
    MonoClassField* items = scripting_class_get_field_from_name(listClass, "_items");
    MonoClassField* size = scripting_class_get_field_from_name(listClass, "_size");
    MonoClassField* version = scripting_class_get_field_from_name(listClass, "_version");
    // The fields are found by name in the list's own class. When one is missing, the list is left
    // exactly as it was.
    if (items == nullptr || size == nullptr || version == nullptr)
        return;
    MonoArray* array = nullptr;
    gMonoFunctions.mono_field_get_value(list, items, &array);
    const uint32_t count = static_cast<uint32_t>(matches.size());
    // The element array is reused when it is long enough. Three matches and an array of 8 keep the
    // array, fill slots 0 to 2, clear slots 3 to 7 and set the size to 3.
    if (array == nullptr || scripting_array_length(array) < count)
    {
        array = scripting_array_new(elementClass, sizeof(MonoObject*), count);
        // For a reference field the runtime takes the object itself, while the integer fields
        // below are passed by address.
        gMonoFunctions.mono_field_set_value(list, items, array);
    }
    const uint32_t length = scripting_array_length(array);
    // The slots past the matches are set to null, or old entries would keep their managed objects
    // alive behind the list's size.
    for (uint32_t i = 0; i < length; ++i)
        scripting_array_set_object(array, i,
                                   i < count ? Scripting::ScriptingWrapperFor(matches[i]) : nullptr);
    // List<T> enumerators compare this version with the one they started from, so raising it makes
    // a running foreach notice that the content changed.
    int32_t value = 0;
    gMonoFunctions.mono_field_get_value(list, version, &value);
    ++value;
    gMonoFunctions.mono_field_set_value(list, version, &value);
    value = static_cast<int32_t>(count);
    gMonoFunctions.mono_field_set_value(list, size, &value);
}
} // namespace

MonoObject* ScriptingGetComponentsOfType(const ScriptingComponentQuery& query)
{
    // Raised before the vector below exists, because raising leaves the frame without running
    // destructors.
    if (query.type == nullptr)
        Scripting::RaiseArgumentException("Type cannot be null.");
    if (query.gameObject == nullptr || (query.direction != 0 && query.direction != 1))
        return nullptr;
    MonoClass* klass = scripting_class_from_systemtype(query.type);
    const ComponentMatcher matcher = MatcherFor(klass);
    std::vector<Component*> matches;
    auto visit = [&](GameObject& gameObject)
    {
        // Returning true skips only this object's components; the walk still goes on to its
        // children or parents.
        if (!query.includeInactive && !gameObject.IsActive())
            return true;
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Component* component = gameObject.GetComponentPtrAtIndex(i);
            if (component == nullptr || !matcher.Matches(*component))
                continue;
            matches.push_back(component);
            // Returning false ends the whole walk, so a single-result query leaves at most one
            // entry in the matches.
            if (query.single)
                return false;
        }
        return true;
    };
    VisitQueryObjects(*query.gameObject, query.direction, query.recursive, visit);
    if (query.single)
        return matches.empty() ? nullptr : Scripting::ScriptingWrapperFor(matches[0]);

    const CommonScriptingClasses* common = Common();
    // The element class is the requested class or the common Component class. When it is not
    // available, no array can be made and the answer is null.
    MonoClass* resultClass = query.typedResult ? klass : (common != nullptr ? common->component : nullptr);
    if (resultClass == nullptr)
        return nullptr;
    // A supplied list receives the result, and the null returned with it does not mean a failure.
    if (query.list != nullptr)
    {
        FillManagedList(query.list, resultClass, matches);
        return nullptr;
    }
    MonoArray* array =
        scripting_array_new(resultClass, sizeof(MonoObject*), static_cast<uint32_t>(matches.size()));
    for (uint32_t i = 0; i < matches.size(); ++i)
        scripting_array_set_object(array, i, Scripting::ScriptingWrapperFor(matches[i]));
    return reinterpret_cast<MonoObject*>(array);
}

MonoObject* GetComponentFastPath(GameObject* gameObject, MonoObject* type)
{
    if (gameObject == nullptr || type == nullptr)
        return nullptr;
    MonoClass* klass = scripting_class_from_systemtype(type);
    const int32_t tag = klass != nullptr ? scripting_class_get_userdata(klass) : 0;
    // A native class is looked up on the game object directly, without collecting matches. The tag
    // is read the same way as in MatcherFor.
    if (tag != 0)
    {
        const ClassIDType classID = static_cast<ClassIDType>(tag >> 2);
        Component* component = (tag & 2) != 0 ? gameObject->QueryComponentExactTypeImplementation(classID)
                                              : gameObject->QueryComponentImplementation(classID);
        return Scripting::ScriptingWrapperFor(component);
    }
    // Script classes go through the general query. The defaults, direction 0 and not recursive,
    // keep it to this game object, and includeInactive lets it find components while the game
    // object is inactive.
    ScriptingComponentQuery query;
    query.gameObject = gameObject;
    query.type = type;
    query.single = true;
    query.includeInactive = true;
    query.typedResult = true;
    return ScriptingGetComponentsOfType(query);
}

MonoObject* GetComponentByName(GameObject* gameObject, const char* name)
{
    if (gameObject == nullptr || name == nullptr)
        return nullptr;
    // Names are tried in a fixed order: a native component class first, then a script known to the
    // script manager, then the full class names of the behaviours attached here. An engine class
    // therefore wins over a script of the same name.
    const ClassIDType classID = Object::StringToClassID(name);
    if (classID >= 0 && Object::IsDerivedFromClassID(classID, kComponentClassID))
        return Scripting::ScriptingWrapperFor(gameObject->QueryComponentImplementation(classID));

    ScriptingManager* manager = GetScriptingManager();
    MonoScript* script =
        manager != nullptr ? manager->GetMonoScriptManager().FindRuntimeScript(std::string(name)) : nullptr;
    MonoClass* scriptClass = script != nullptr ? script->GetClass() : nullptr;
    // Used only when the manager knows no such script; a script found without a class ends in null
    // below. An empty name is kept out, since it would equal the class name of a behaviour that
    // reports an empty one.
    if (script == nullptr && name[0] != '\0')
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Component* component = gameObject->GetComponentPtrAtIndex(i);
            if (component == nullptr || !component->IsDerivedFrom(kMonoBehaviourClassID))
                continue;
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(component);
            if (behaviour->GetScriptFullClassName() == name)
                scriptClass = behaviour->GetClass();
        }
    if (scriptClass == nullptr)
        return nullptr;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* component = gameObject->GetComponentPtrAtIndex(i);
        if (component == nullptr || !component->IsDerivedFrom(kMonoBehaviourClassID))
            continue;
        MonoObject* instance = static_cast<MonoBehaviour*>(component)->GetInstance();
        // The first component whose class is the script's class or derives from it is returned, so
        // asking for a base class finds a derived script.
        if (instance != nullptr && DerivesFrom(scripting_object_get_class(instance), scriptClass))
            return instance;
    }
    return nullptr;
}

// Messages

namespace
{
// Tells by ID whether an object still exists. A kept pointer could not tell, since its memory may
// already have been freed.
bool Resolves(int32_t instanceID)
{
    return instanceID != 0 && Object::IDToPointer(instanceID) != nullptr;
}

// Calls the method on every script component of the game object that has it. `called` is
// set when one was called; answers false when a call destroyed the game object.
bool CallScriptMethods(GameObject& gameObject, const char* methodName, MonoObject* argument, bool& called)
{
    // Taken before the first call, because the reference itself may be dangling after one.
    const int32_t gameObjectID = gameObject.GetInstanceID();
    // The component list may change under a call: walk it by index and re-check the size.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component == nullptr || component->GetClassID() != kMonoBehaviourClassID)
            continue;
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(component);
        if (!behaviour->HasManagedInstance())
            continue;
        // Looked up for each behaviour, since the components may be of different classes and only
        // some of them have the method.
        const ScriptingMethodMono method = behaviour->FindMethod(methodName);
        if (method.IsEmpty())
            continue;
        behaviour->CallMethodOrStartCoroutine(method, argument);
        called = true;
        // Checked right after each call and before the loop condition reads the component count
        // from the game object again.
        if (!Resolves(gameObjectID))
            return false;
    }
    return true;
}
} // namespace

bool SendScriptMessage(GameObject& gameObject, const char* methodName, MonoObject* argument)
{
    if (!gameObject.IsActive())
        return false;
    bool called = false;
    // The helper answers false only after a call has destroyed the game object, so at least one
    // method did run.
    if (!CallScriptMethods(gameObject, methodName, argument, called))
        return true;
    return called;
}

bool BroadcastScriptMessage(GameObject& gameObject, const char* methodName, MonoObject* argument)
{
    const int32_t gameObjectID = gameObject.GetInstanceID();
    bool result = SendScriptMessage(gameObject, methodName, argument);
    if (!Resolves(gameObjectID))
        return true;
    // Instance IDs, not pointers: an earlier call may destroy a child.
    std::vector<int32_t> children;
    // Collected after the object's own methods have run, so children that those calls added or
    // removed are taken into account.
    if (Transform* transform = gameObject.QueryComponentTransform())
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            children.push_back(transform->GetChild(i).GetGameObjectInstanceID());
    for (int32_t childID : children)
    {
        if (childID == 0)
            continue;
        PPtr<GameObject> child;
        child.SetInstanceID(childID);
        // The compound assignment always evaluates the call, so each child gets the message even
        // after an earlier one has handled it. A child that no longer resolves is skipped.
        if (GameObject* resolved = child)
            result |= BroadcastScriptMessage(*resolved, methodName, argument);
    }
    return result;
}

bool SendScriptMessageUpwards(GameObject& gameObject, const char* methodName, MonoObject* argument)
{
    const int32_t gameObjectID = gameObject.GetInstanceID();
    bool result = SendScriptMessage(gameObject, methodName, argument);
    if (!Resolves(gameObjectID))
        return true;
    // Fetched after the object's own methods have run, so the climb starts from the parent it has
    // now.
    Transform* transform = gameObject.QueryComponentTransform();
    for (Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr;)
    {
        GameObject* ancestor = parent->GetGameObjectPtr();
        if (ancestor == nullptr)
            break;
        if (ancestor->IsActive())
        {
            const int32_t ancestorID = ancestor->GetInstanceID();
            bool called = false;
            const bool alive = CallScriptMethods(*ancestor, methodName, argument, called);
            result |= called;
            // The parent transform belongs to this ancestor. Once the ancestor is gone, reading
            // the next parent from it would touch freed memory, so the climb ends here.
            if (!alive || !Resolves(ancestorID))
                return true;
        }
        parent = parent->GetParent();
    }
    return result;
}

// Internal calls. Argument checks raise before any object with a destructor lives in the
// frame: raising leaves it without unwinding.

namespace Scripting
{
Object* NativeOf(MonoObject* wrapper)
{
    return wrapper != nullptr ? static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper))
                              : nullptr;
}

// The native game object of a GameObject wrapper; raises the null-object exception when gone.
GameObject* GameObjectOfSelf(MonoObject* self)
{
    // The cast also gives null for a wrapper of another kind, such as a component's, and that
    // raises the same exception. Since raising does not return, callers get a usable pointer
    // without a check of their own.
    GameObject* gameObject = dynamic_zelva_object_cast<GameObject>(NativeOf(self));
    if (gameObject == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return gameObject;
}

// The game object of a Component wrapper; raises when the component or its game object is gone.
GameObject* GameObjectOfComponent(MonoObject* self)
{
    Component* component = dynamic_zelva_object_cast<Component>(NativeOf(self));
    if (component == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    GameObject* gameObject = component->GetGameObjectPtr();
    // A message of its own, because here the component still exists and only its game object is
    // missing.
    if (gameObject == nullptr)
        Scripting::RaiseNullException("The component is not attached to any game object!");
    return gameObject;
}
} // namespace Scripting
