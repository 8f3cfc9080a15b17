#include "Runtime/Objects/BaseClasses/ComponentRequirement.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <set>
#include <unordered_map>

namespace
{
struct ComponentRuleTables
{
    bool built = false;
    std::unordered_map<ClassIDType, std::vector<ClassIDType>> requirements;
    std::unordered_map<ClassIDType, std::vector<ClassIDType>> conflicts;
    std::set<ClassIDType> multipleAllowed;
};

ComponentRuleTables& Tables()
{
    static ComponentRuleTables tables;
    return tables;
}

void InsertSorted(std::vector<ClassIDType>& list, ClassIDType id)
{
    auto at = std::lower_bound(list.begin(), list.end(), id);
    if (at == list.end() || *at != id)
        list.insert(at, id);
}

// Enters "a needs / conflicts with each of others" for a and every class derived from it.
void EnterRule(std::unordered_map<ClassIDType, std::vector<ClassIDType>>& table, ClassIDType a,
               std::initializer_list<ClassIDType> others)
{
    std::vector<ClassIDType> classes;
    Object::FindAllDerivedClasses(a, classes, false);
    if (std::find(classes.begin(), classes.end(), a) == classes.end())
        classes.push_back(a);
    for (ClassIDType c : classes)
        for (ClassIDType other : others)
            InsertSorted(table[c], other);
}

void BuildTables()
{
    ComponentRuleTables& t = Tables();
    if (t.built)
        return;
    t.built = true;
    t.requirements.clear();
    t.conflicts.clear();
    t.multipleAllowed.clear();

    auto& need = t.requirements;
    for (ClassIDType c : {25, 33, 12, 15, 76, 198, 199, 20, 108, 212, 54, 50, 53, 230})
        EnterRule(need, c, {4});
    for (ClassIDType c : {230, 247})
        EnterRule(need, c, {50});
    for (ClassIDType c : {133, 82, 81, 167})
        EnterRule(need, c, {4});
    for (ClassIDType c : {169, 168, 170, 164, 165, 166})
        EnterRule(need, c, {180});
    EnterRule(need, 102, {4, 23});
    EnterRule(need, 56, {4});
    for (ClassIDType c : {57, 75})
        EnterRule(need, c, {54});
    for (ClassIDType c : {124, 92})
        EnterRule(need, c, {20});
    EnterRule(need, 122, {4});
    EnterRule(need, 223, {224});
    EnterRule(need, 183, {4, 137});

    auto& conflict = t.conflicts;
    EnterRule(conflict, 33, {102, 212});
    EnterRule(conflict, 102, {33});
    EnterRule(conflict, 23, {212});
    EnterRule(conflict, 212, {33, 23});
    for (ClassIDType c : {54, 56, 57, 75})
        EnterRule(conflict, c, {50, 53, 230});
    for (ClassIDType c : {50, 53, 230})
        EnterRule(conflict, c, {54, 56, 57, 75});
    EnterRule(conflict, 246, {54, 56, 57});
    EnterRule(conflict, 248, {54, 56, 248});

    t.multipleAllowed = {231, 232, 233, 234, 235, 247, 59,  138, 144, 153, 145, 82,
                         191, 45,  114, 148, 65,  135, 136, 64,  58,  61,  68,  60};
}

const std::vector<ClassIDType>& Lookup(const std::unordered_map<ClassIDType, std::vector<ClassIDType>>& table,
                                       ClassIDType classID)
{
    static const std::vector<ClassIDType> kNone;
    auto found = table.find(classID);
    return found != table.end() ? found->second : kNone;
}

const char* ClassName(ClassIDType classID)
{
    const char* name = Object::ClassIDToString(classID);
    return name != nullptr ? name : "<unknown class>";
}

bool Refuse(std::string* error, const std::string& text)
{
    if (error != nullptr)
        *error = text;
    return false;
}

bool IsInRuleRange(ClassIDType classID)
{
    return classID >= 0 && classID <= kLargestComponentRuleClassID;
}

bool GameObjectHasDerived(const Zelva::GameObject& go, ClassIDType base)
{
    return go.CountDerivedComponents(base) > 0;
}

bool PendingHasDerived(const ComponentPlan& pending, ClassIDType base)
{
    for (const ComponentPlanEntry& entry : pending)
        if (Object::IsDerivedFromClassID(entry.first, base))
            return true;
    return false;
}

bool IsAbstractClass(ClassIDType classID)
{
    Object::RTTI* record = Object::ClassIDToRTTI(classID);
    return record == nullptr || record->isAbstract;
}

std::string DerivedNonAbstractNames(ClassIDType base)
{
    std::vector<ClassIDType> derived;
    Object::FindAllDerivedClasses(base, derived, true);
    std::sort(derived.begin(), derived.end());
    std::string names;
    for (ClassIDType id : derived)
    {
        if (!names.empty())
            names += " or ";
        names += "'";
        names += ClassName(id);
        names += "'";
    }
    return names;
}
} // namespace

const std::vector<ClassIDType>& GetRequiredComponentClasses(ClassIDType classID)
{
    BuildTables();
    return Lookup(Tables().requirements, classID);
}

const std::vector<ClassIDType>& GetConflictingComponentClasses(ClassIDType classID)
{
    BuildTables();
    return Lookup(Tables().conflicts, classID);
}

bool IsMultipleComponentAllowed(ClassIDType classID)
{
    BuildTables();
    return Tables().multipleAllowed.count(classID) != 0;
}

void SetConflictingComponentClassesForTests(ClassIDType classID, const std::vector<ClassIDType>& conflicts)
{
    BuildTables();
    if (conflicts.empty())
        Tables().conflicts.erase(classID);
    else
        Tables().conflicts[classID] = conflicts;
}

bool CanAddComponent(Zelva::GameObject& go, ClassIDType b, void* scriptClass, ComponentPlan& result,
                     ComponentPlan& pending, std::string* error)
{
    if (go.IsDestroying())
        return Refuse(error, "Can't add component to object that is being destroyed.");
    // Class IDs outside the derived-from matrix are refused before it is read.
    if (!IsInRuleRange(b) || Object::ClassIDToRTTI(b) == nullptr ||
        !Object::IsDerivedFromClassID(b, Zelva::Component::GetClassIDStatic()))
        return Refuse(error, Format("Can't add component because '%s' is not derived from Component.",
                                    IsInRuleRange(b) ? ClassName(b) : "<unknown class>"));
    const char* name = ClassName(b);
    const char* goName = go.GetName();

    const std::vector<ClassIDType>& conflicts = GetConflictingComponentClasses(b);
    for (ClassIDType conflict : conflicts)
        for (int i = 0; i < go.GetComponentCount(); ++i)
            if (Object::IsDerivedFromClassID(go.GetComponentClassIDAtIndex(i), conflict))
                return Refuse(error, Format("Can't add component '%s' to %s because it conflicts with the "
                                            "existing '%s' derived component!",
                                            name, goName, ClassName(go.GetComponentClassIDAtIndex(i))));
    for (ClassIDType conflict : conflicts)
        if (PendingHasDerived(pending, conflict))
            return Refuse(
                error,
                Format("Can't add component '%s' to %s because it conflicts with the '%s' derived component!",
                       name, goName, ClassName(conflict)));
    if (GameObjectHasDerived(go, b) && !IsMultipleComponentAllowed(b))
        return Refuse(error, Format("Can't add component '%s' to %s because such a component is already "
                                    "added to the game object!",
                                    name, goName));
    if (go.IsPersistent() && (go.GetHideFlags() & 8) != 0)
        return Refuse(error,
                      Format("Can't add component '%s' to %s because the game object is a generated prefab "
                             "and can only be modified through an AssetPostprocessor.",
                             name, goName));
    if (IsAbstractClass(b))
        return Refuse(
            error, Format("Cannot add component of type '%s' because it is abstract. Add component of type "
                          "that is derived from '%s' instead.",
                          name, name));

    pending.push_back(ComponentPlanEntry(b, scriptClass));
    // A copy: adding requirements may build nothing new, but keep the loop independent of
    // the table's storage.
    const std::vector<ClassIDType> requirements = GetRequiredComponentClasses(b);
    for (ClassIDType r : requirements)
    {
        if (GameObjectHasDerived(go, r) || PendingHasDerived(pending, r))
            continue;
        if (IsAbstractClass(r))
            return Refuse(error,
                          Format("Adding component failed. Add required component of type %s to the game "
                                 "object '%s' first.",
                                 DerivedNonAbstractNames(r).c_str(), goName));
        if (!CanAddComponent(go, r, nullptr, result, pending, error))
            return false;
    }
    result.push_back(ComponentPlanEntry(b, scriptClass));
    return true;
}

Zelva::Component* ProduceAndAddComponent(ClassIDType classID, Zelva::GameObject& go, void* scriptClass,
                                         std::string* error)
{
    (void)scriptClass;
    if (classID == 4 && go.QueryComponentExactTypeImplementation(4) != nullptr)
    {
        Refuse(error, Format("Can't add a %s component because one is already added.", ClassName(classID)));
        return nullptr;
    }
    Object* produced =
        IsInRuleRange(classID) ? Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault) : nullptr;
    if (produced == nullptr)
    {
        Refuse(error, Format("Can't add component because the component '%s' can't be produced.",
                             IsInRuleRange(classID) ? ClassName(classID) : "<unknown class>"));
        return nullptr;
    }
    Zelva::Component* component = static_cast<Zelva::Component*>(produced);
    component->Reset();
    go.AddComponentInternal(component);
    component->Reset();
    component->SmartReset();
    if (classID == 4 || classID == 224)
        go.EnsureUniqueTransform(classID == 4, true);
    component->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return component;
}

Zelva::Component* AddComponent(Zelva::GameObject& go, ClassIDType classID, void* scriptClass,
                               std::string* error)
{
    ComponentPlan result, pending;
    if (!CanAddComponent(go, classID, scriptClass, result, pending, error) || result.empty())
        return nullptr;
    Zelva::Component* last = nullptr;
    for (const ComponentPlanEntry& entry : result)
    {
        std::string text;
        last = ProduceAndAddComponent(entry.first, go, entry.second, &text);
        if (error != nullptr)
            *error += text;
    }
    return last;
}

Zelva::Component* AddComponent(Zelva::GameObject& go, const char* className, std::string* error)
{
    if (className == nullptr)
        className = "";
    if (std::strncmp(className, "ZelvaEngine.", 12) == 0)
        className += 12;
    const ClassIDType classID = Object::StringToClassID(className);
    if (classID >= 0 && IsInRuleRange(classID) &&
        Object::IsDerivedFromClassID(classID, Zelva::Component::GetClassIDStatic()))
        return AddComponent(go, classID, nullptr, error);
    if (classID < 0)
        Refuse(error, Format("Can't add component because class '%s' doesn't exist!", className));
    else
        Refuse(error, Format("Can't add component because '%s' is not derived from Component.", className));
    return nullptr;
}

void AddComponentsByNameList(Zelva::GameObject& go, const std::vector<const char*>& names)
{
    for (const char* name : names)
    {
        if (name == nullptr)
            break;
        std::string text;
        if (AddComponent(go, name, &text) == nullptr)
            ErrorStringObject(text.c_str(), go.GetInstanceID());
    }
}

void AddComponentsByName(Zelva::GameObject& go, const char* firstName, ...)
{
    std::vector<const char*> names;
    va_list arguments;
    va_start(arguments, firstName);
    for (const char* name = firstName; name != nullptr; name = va_arg(arguments, const char*))
        names.push_back(name);
    va_end(arguments);
    AddComponentsByNameList(go, names);
}

bool CanRemoveComponent(Zelva::Component& component, std::string* error)
{
    Zelva::GameObject* go = component.GetGameObjectPtr();
    if (go == nullptr || go->GetComponentIndex(&component) < 0)
        return false;
    const ClassIDType classID = component.GetClassID();
    if (classID == 4)
        return Refuse(error,
                      Format("Can't destroy Transform component of '%s'. If you want to destroy the game "
                             "object, please call 'Destroy' on the game object instead. Destroying the "
                             "transform component is not allowed.",
                             go->GetName()));
    std::string dependents;
    int sameKind = 0;
    for (int i = 0; i < go->GetComponentCount(); ++i)
    {
        const ClassIDType entry = go->GetComponentClassIDAtIndex(i);
        if (entry == classID)
            ++sameKind;
        const std::vector<ClassIDType>& needs = GetRequiredComponentClasses(entry);
        if (std::find(needs.begin(), needs.end(), classID) != needs.end())
        {
            if (!dependents.empty())
                dependents += ", ";
            dependents += ClassName(entry);
        }
    }
    if (!dependents.empty() && sameKind <= 1)
        return Refuse(error, Format("Can't remove %s because %s depends on it", ClassName(classID),
                                    dependents.c_str()));
    if (error != nullptr)
        error->clear();
    return true;
}
