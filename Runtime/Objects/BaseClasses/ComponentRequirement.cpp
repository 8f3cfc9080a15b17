/*
 * Decides whether a component may be added to or removed from a game object, and does the adding.
 * The class rules sit in static tables built on the first query. Adding runs in two phases:
 * CanAddComponent checks the class and, recursively, what it needs, and writes a plan with
 * requirements first; only a plan that passes as a whole goes entry by entry to
 * ProduceAndAddComponent. Script components take the same path as class 114 plus a script class
 * pointer, resolved through the function table in s_ScriptFunctions, which may be null. Refusals
 * come back as false or null, with the reason in an optional string.
 */
#include "Runtime/Objects/BaseClasses/ComponentRequirement.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/ScriptComponentFunctions.h"

#include <strings.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <set>
#include <unordered_map>

namespace
{
// The script component class.
constexpr ClassIDType kScriptComponentClassID = 114;

// The pointer is kept, not a copy of the table, so the table must stay alive while it is set.
// While it is null, every component's script class resolves to null and the script checks are
// skipped.
const ScriptComponentFunctions* s_ScriptFunctions = nullptr;

// The rules by class ID. The two maps hold an entry only for classes that have a rule; Lookup
// supplies an empty list for the rest.
struct ComponentRuleTables
{
    // Set once and not reset here, so the tables reflect the class hierarchy as it stood at the
    // first query.
    bool built = false;
    // Class to the classes it needs; BuildTables leaves each list sorted and free of duplicates.
    std::unordered_map<ClassIDType, std::vector<ClassIDType>> requirements;
    std::unordered_map<ClassIDType, std::vector<ClassIDType>> conflicts;
    // Exact class IDs: unlike the two maps, this set is not extended to derived classes.
    std::set<ClassIDType> multipleAllowed;
};

// A function-local static is constructed at the first call, so code running during static
// initialization elsewhere can reach the tables without depending on initialization order.
ComponentRuleTables& Tables()
{
    static ComponentRuleTables tables;
    return tables;
}

// The list must already be sorted, as the binary search relies on it. An ID already present is
// dropped, so rules that reach a class both directly and through a base class leave one entry.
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
    // The class itself must get the rule whether or not the query lists it among its own derived
    // classes.
    if (std::find(classes.begin(), classes.end(), a) == classes.end())
        classes.push_back(a);
    for (ClassIDType c : classes)
        for (ClassIDType other : others)
            InsertSorted(table[c], other);
}

// Has to run before either map or the set is read or changed; the public accessors each call it
// first. Later calls return at once.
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
    // Rules for one class add up: 230 received 4 in the loop above and receives 50 here, so its
    // list holds both, in the order 4, 50.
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
    // A conflict is looked up only from the class being added, so it must be entered from both
    // sides to hold in either order of adding: 33 lists 102 and 212, and both 102 and 212 list 33.
    EnterRule(conflict, 33, {102, 212});
    EnterRule(conflict, 102, {33});
    EnterRule(conflict, 23, {212});
    EnterRule(conflict, 212, {33, 23});
    for (ClassIDType c : {54, 56, 57, 75})
        EnterRule(conflict, c, {50, 53, 230});
    for (ClassIDType c : {50, 53, 230})
        EnterRule(conflict, c, {54, 56, 57, 75});
    EnterRule(conflict, 246, {54, 56, 57});
    // 248 also names itself, so a second one is refused by the conflict check, before the check
    // for duplicates is reached.
    EnterRule(conflict, 248, {54, 56, 248});

    t.multipleAllowed = {231, 232, 233, 234, 235, 247, 59,  138, 144, 153, 145, 82,
                         191, 45,  114, 148, 65,  135, 136, 64,  58,  61,  68,  60};
}

// Returns a reference in either case; the empty list is static so that the reference stays valid
// for a class without rules.
const std::vector<ClassIDType>& Lookup(const std::unordered_map<ClassIDType, std::vector<ClassIDType>>& table,
                                       ClassIDType classID)
{
    static const std::vector<ClassIDType> kNone;
    auto found = table.find(classID);
    return found != table.end() ? found->second : kNone;
}

// Replaces a null name, so the result can go straight into a %s of Format.
const char* ClassName(ClassIDType classID)
{
    const char* name = Object::ClassIDToString(classID);
    return name != nullptr ? name : "<unknown class>";
}

// The constant false lets a check end with "return Refuse(...)". The text replaces what the string
// held; with a null error the refusal still stands, only without its reason.
bool Refuse(std::string* error, const std::string& text)
{
    if (error != nullptr)
        *error = text;
    return false;
}

// Must come before a call to IsDerivedFromClassID for an ID of unknown origin, since that lookup
// covers only this range. Both ends are included, and negative IDs fail.
bool IsInRuleRange(ClassIDType classID)
{
    return classID >= 0 && classID <= kLargestComponentRuleClassID;
}

bool GameObjectHasDerived(const Zelva::GameObject& go, ClassIDType base)
{
    return go.CountDerivedComponents(base) > 0;
}

// Pending entries count as if they were already on the game object, which is how one plan avoids
// adding the same requirement twice.
bool PendingHasDerived(const ComponentPlan& pending, ClassIDType base)
{
    for (const ComponentPlanEntry& entry : pending)
        if (Object::IsDerivedFromClassID(entry.first, base))
            return true;
    return false;
}

// A class without a registered record counts as abstract, so callers refuse it instead of trying
// to produce it.
bool IsAbstractClass(ClassIDType classID)
{
    Object::RTTI* record = Object::ClassIDToRTTI(classID);
    return record == nullptr || record->isAbstract;
}

// Builds the choice shown to the user, sorted by class ID so that the wording is stable: two
// candidates A and B give 'A' or 'B', and none gives an empty string.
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

bool IsScriptComponentClass(ClassIDType classID)
{
    return IsInRuleRange(classID) && Object::ClassIDToRTTI(classID) != nullptr &&
           Object::IsDerivedFromClassID(classID, kScriptComponentClassID);
}

// The script class of a script component (null without the bridge or a class).
void* ScriptClassOf(Zelva::Component* component)
{
    // Accepts a null component because slots of a game object can yield null; callers pass
    // GetComponentPtrAtIndex results directly.
    if (component == nullptr || s_ScriptFunctions == nullptr ||
        !IsScriptComponentClass(component->GetClassID()))
        return nullptr;
    return s_ScriptFunctions->componentScriptClass(*component);
}

// The managed class of a plan entry or component: the script class of a script entry,
// else the managed class bound to its class ID.
void* ManagedClassOf(ClassIDType classID, void* scriptClass)
{
    if (scriptClass != nullptr)
        return scriptClass;
    if (s_ScriptFunctions == nullptr || !IsInRuleRange(classID))
        return nullptr;
    return s_ScriptFunctions->classIDToScriptingClass(classID);
}

void* ManagedClassOf(Zelva::Component& component)
{
    return ManagedClassOf(component.GetClassID(), ScriptClassOf(&component));
}

// Either side being null means "not derived". With both non-null the function table is used
// without a check, so it must be set by then.
bool IsManagedDerived(void* klass, void* base)
{
    return klass != nullptr && base != nullptr && s_ScriptFunctions->isDerivedFrom(klass, base);
}

bool PendingHasManagedDerived(const ComponentPlan& pending, void* type)
{
    for (const ComponentPlanEntry& entry : pending)
        if (IsManagedDerived(ManagedClassOf(entry.first, entry.second), type))
            return true;
    return false;
}

// Tests components of every kind, not just scripts, because an engine component can meet a
// required managed type through the class bound to its ID.
bool GameObjectHasManagedDerived(const Zelva::GameObject& go, void* type)
{
    for (int i = 0; i < go.GetComponentCount(); ++i)
        if (Zelva::Component* component = go.GetComponentPtrAtIndex(i))
            if (IsManagedDerived(ManagedClassOf(*component), type))
                return true;
    return false;
}

// Gives an empty string, not null, for a missing class or name. A non-null class requires the
// function table to be set.
const char* ScriptClassName(void* scriptClass)
{
    const char* name = scriptClass != nullptr ? s_ScriptFunctions->className(scriptClass) : nullptr;
    return name != nullptr ? name : "";
}

// A class name for messages: the script class name with " (Script)" for script components.
std::string DisplayName(Zelva::Component& component)
{
    if (s_ScriptFunctions != nullptr && IsScriptComponentClass(component.GetClassID()))
        return s_ScriptFunctions->componentScriptClassName(component) + " (Script)";
    return ClassName(component.GetClassID());
}

bool RefuseMissingAbstractRequirement(ClassIDType r, const char* goName, std::string* error)
{
    return Refuse(error, Format("Adding component failed. Add required component of type %s to the game "
                                "object '%s' first.",
                                DerivedNonAbstractNames(r).c_str(), goName));
}

// The script type code of the script component's script: 0 passes, every other code has
// its own refusal.
bool CheckScriptType(void* scriptClass, std::string* error)
{
    Object* script = s_ScriptFunctions->findScriptForClass(scriptClass);
    // A class with no registered script has no type code to judge, so it passes here.
    if (script == nullptr)
        return true;
    const int code = s_ScriptFunctions->scriptTypeCode(script);
    if (code == 0)
        return true;
    // Holds the text that n points into, so it must live until the last Format below.
    const std::string name = s_ScriptFunctions->scriptName(script);
    const char* n = name.c_str();
    // The order decides which message wins: a file name mismatch is reported even for an editor
    // script, while for the remaining non-zero codes the editor message comes before the compile,
    // abstract, interface and generic ones.
    if (code == -3)
        return Refuse(error, Format("Can't add script behaviour %s. The scripts file name does not match the "
                                    "name of the class defined in the script!",
                                    n));
    if (s_ScriptFunctions->isEditorScript(script))
        return Refuse(error,
                      Format("Can't add script behaviour %s because it is an editor script. To attach a "
                             "script it needs to be outside the 'Editor' folder.",
                             n));
    switch (code)
    {
    case -1:
        return Refuse(error,
                      Format("Script %s has not finished compilation yet. Please wait until compilation "
                             "of the script has finished and try again.",
                             n));
    case -4:
        return Refuse(error, Format("Can't add script behaviour %s. The script class can't be abstract!", n));
    case -5:
        return Refuse(error, Format("Can't add script behaviour %s. The script can't be an interface!", n));
    case -6:
        return Refuse(error,
                      Format("Can't add script behaviour %s. Generic MonoBehaviours are not supported!", n));
    default:
        return Refuse(error, Format("Can't add script behaviour %s. The script needs to derive from "
                                    "MonoBehaviour!",
                                    n));
    }
}

// A game object may carry one script component of the class (or its derived classes) that
// the script class names as allowing a single instance.
bool CheckSingleInclusion(const Zelva::GameObject& go, void* scriptClass, std::string* error)
{
    // The answer may be a base class of scriptClass. The search below then matches any script
    // derived from that base, even one of a different class.
    void* single = s_ScriptFunctions->parentTypeDisallowingMultipleInclusion(scriptClass);
    if (single == nullptr)
        return true;
    for (int i = 0; i < go.GetComponentCount(); ++i)
    {
        void* existing = ScriptClassOf(go.GetComponentPtrAtIndex(i));
        if (!IsManagedDerived(existing, single))
            continue;
        const std::string name = ScriptClassName(scriptClass);
        const std::string existingName = ScriptClassName(existing);
        // When the existing script is exactly the limiting class, the short message says enough;
        // otherwise the longer one also names the base class that sets the limit.
        if (existing == single)
            return Refuse(error,
                          Format("Can't add '%s' to %s because a '%s' is already added to the game object!",
                                 name.c_str(), go.GetName(), existingName.c_str()));
        return Refuse(error,
                      Format("Can't add '%s' to %s because a '%s' is already added to the game "
                             "object!\nA GameObject can only contain one '%s' component",
                             name.c_str(), go.GetName(), existingName.c_str(), ScriptClassName(single)));
    }
    return true;
}

// The engine class a required managed type stands for: a type of the engine's namespace
// whose name is a registered component class.
ClassIDType EngineComponentClassOf(void* type)
{
    const char* nameSpace = s_ScriptFunctions->classNamespace(type);
    const char* name = s_ScriptFunctions->className(type);
    // The namespace is compared without regard to case. Returning kUndefinedClassID tells
    // CanAddComponent to treat the type as a script class instead.
    if (nameSpace == nullptr || name == nullptr || strcasecmp(nameSpace, "ZelvaEngine") != 0)
        return kUndefinedClassID;
    const ClassIDType classID = Object::StringToClassID(name);
    if (!IsInRuleRange(classID) || Object::ClassIDToRTTI(classID) == nullptr ||
        !Object::IsDerivedFromClassID(classID, Zelva::Component::GetClassIDStatic()))
        return kUndefinedClassID;
    return classID;
}

// A required managed type that is no engine component must be a script component class; its
// script is made when none is registered. Any other type is refused, and nothing is added.
bool EnsureScriptOfRequiredType(const Zelva::GameObject& go, void* scriptClass, void* type,
                                std::string* error)
{
    // This function is an optional entry of the table. Without it no script can be made, and the
    // requirement is refused.
    if (s_ScriptFunctions->ensureScriptForClass != nullptr &&
        s_ScriptFunctions->ensureScriptForClass(type) != nullptr)
        return true;
    const char* nameSpace = s_ScriptFunctions->classNamespace(type);
    // The namespace and its dot appear only when there is one: class B in namespace A reads "A.B",
    // and without a namespace just "B".
    std::string typeName = nameSpace != nullptr && nameSpace[0] != '\0' ? std::string(nameSpace) + "." : "";
    typeName += ScriptClassName(type);
    return Refuse(error, Format("Can't add '%s' to %s because the type '%s' it requires is neither an engine "
                                "component nor a script derived from MonoBehaviour.",
                                ScriptClassName(scriptClass), go.GetName(), typeName.c_str()));
}
} // namespace

// Returns the table that was set before, so a caller can put it back afterwards. Null turns the
// script support off.
const ScriptComponentFunctions* SetScriptComponentFunctions(const ScriptComponentFunctions* functions)
{
    const ScriptComponentFunctions* previous = s_ScriptFunctions;
    s_ScriptFunctions = functions;
    return previous;
}

const ScriptComponentFunctions* GetScriptComponentFunctions()
{
    return s_ScriptFunctions;
}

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
    // The tables must exist before the override is written; otherwise the first later query would
    // build them and clear it.
    BuildTables();
    // Replaces the list of this exact class only: derived classes and the opposite direction keep
    // their rules. An empty list removes the entry.
    if (conflicts.empty())
        Tables().conflicts.erase(classID);
    else
        Tables().conflicts[classID] = conflicts;
}

// Checks without adding a component to the game object. The same two plans pass through the whole
// recursion: pending holds every class accepted for checking, result the finished ones in the
// order to produce them. After a refusal both may hold partial plans, so the caller must discard
// them.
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
    // Also compares with the classes planned so far, so two requirements that exclude each other
    // refuse the whole addition. The message names the class from the rule, which may be a base of
    // the planned one.
    for (ClassIDType conflict : conflicts)
        if (PendingHasDerived(pending, conflict))
            return Refuse(
                error,
                Format("Can't add component '%s' to %s because it conflicts with the '%s' derived component!",
                       name, goName, ClassName(conflict)));
    // Class 114 is in the set of repeatable classes, so scripts pass here; their single-instance
    // limit is tested in CheckSingleInclusion.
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

    // Entered before the requirements are visited, so that classes needing each other find one
    // another in pending and the recursion ends.
    pending.push_back(ComponentPlanEntry(b, scriptClass));
    // A copy: adding requirements may build nothing new, but keep the loop independent of
    // the table's storage.
    const std::vector<ClassIDType> requirements = GetRequiredComponentClasses(b);
    for (ClassIDType r : requirements)
    {
        // A derived class meets the requirement too, whether it is already on the game object or
        // only planned.
        if (GameObjectHasDerived(go, r) || PendingHasDerived(pending, r))
            continue;
        // The code can't choose among several concrete classes, so the user is asked to add one of
        // them first.
        if (IsAbstractClass(r))
            return RefuseMissingAbstractRequirement(r, goName, error);
        if (!CanAddComponent(go, r, nullptr, result, pending, error))
            return false;
    }
    // Applies to exactly class 114. A null script class, as passed for rule-table requirements,
    // skips the script checks.
    if (b == kScriptComponentClassID && scriptClass != nullptr && s_ScriptFunctions != nullptr)
    {
        if (!CheckScriptType(scriptClass, error) || !CheckSingleInclusion(go, scriptClass, error))
            return false;
        std::vector<void*> types;
        s_ScriptFunctions->requiredComponents(scriptClass, types);
        for (void* type : types)
        {
            // This script is already in pending, so a requirement that its own class meets is
            // skipped, and scripts requiring each other don't recurse forever.
            if (type == nullptr || PendingHasManagedDerived(pending, type) ||
                GameObjectHasManagedDerived(go, type))
                continue;
            ClassIDType needed = EngineComponentClassOf(type);
            void* neededScript = nullptr;
            if (needed != kUndefinedClassID)
            {
                // An engine class without a bound managed class is still found by its ID.
                if (GameObjectHasDerived(go, needed) || PendingHasDerived(pending, needed))
                    continue;
            }
            else
            {
                // A script class needs a script to be added by: a game's classes may have no
                // registered one, and passing the requirement over would leave the script
                // without the component it was written to rely on.
                if (!EnsureScriptOfRequiredType(go, scriptClass, type, error))
                    return false;
                needed = kScriptComponentClassID;
                neededScript = type;
            }
            if (IsAbstractClass(needed))
                return RefuseMissingAbstractRequirement(needed, goName, error);
            // A required script goes in as class 114 with its own class, so its script type,
            // single-instance limit and further requirements are checked in turn.
            if (!CanAddComponent(go, needed, neededScript, result, pending, error))
                return false;
        }
    }
    // Added after everything it needs. By the rules above, if none of the classes is abstract,
    // adding 124 to an empty game object fills pending as 124, 20, 4 but result as 4, 20, 124.
    result.push_back(ComponentPlanEntry(b, scriptClass));
    return true;
}

// Makes one component and attaches it without looking at the rules; AddComponent calls it only for
// entries of a checked plan. Null means there is no usable component.
Zelva::Component* ProduceAndAddComponent(ClassIDType classID, Zelva::GameObject& go, void* scriptClass,
                                         std::string* error)
{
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
    // The cast is unchecked: classID must be a component class, which CanAddComponent has
    // established for every plan entry.
    Zelva::Component* component = static_cast<Zelva::Component*>(produced);
    component->Reset();
    go.AddComponentInternal(component);
    if (IsScriptComponentClass(classID) && s_ScriptFunctions != nullptr)
    {
        Object* script =
            scriptClass != nullptr ? s_ScriptFunctions->findScriptForClass(scriptClass) : nullptr;
        // Read before the binding, because afterwards the component may no longer exist. The check
        // below compares pointers and doesn't touch the object; if it is gone, null is returned
        // without an error text.
        const int32_t instanceID = component->GetInstanceID();
        if (script != nullptr || scriptClass != nullptr)
            s_ScriptFunctions->bindScriptComponent(*component, script, scriptClass);
        // Script code run by the binding may have destroyed the component.
        if (Object::IDToPointer(instanceID) != component)
            return nullptr;
    }
    // Follows the binding so that a script component is reset with its script class in place.
    // Awakening comes last, when the component is attached, bound and reset.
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
    // Nothing is produced unless the complete plan passes, so a refusal leaves the game object
    // without half of the requirements.
    if (!CanAddComponent(go, classID, scriptClass, result, pending, error) || result.empty())
        return nullptr;
    Zelva::Component* last = nullptr;
    for (const ComponentPlanEntry& entry : result)
    {
        std::string text;
        // The requested component is the plan's last entry, so its result is the one returned.
        // Each entry writes to its own string, since Refuse overwrites, and the texts are then
        // joined onto the caller's string.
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
    // Strips the 12 characters of the engine prefix, so "ZelvaEngine.Foo" is looked up as "Foo".
    // The comparison is case sensitive, and a null name becomes an empty one above.
    if (std::strncmp(className, "ZelvaEngine.", 12) == 0)
        className += 12;
    const ClassIDType classID = Object::StringToClassID(className);
    // An engine component class takes precedence over a script class of the same name. The range
    // test must precede the derived-from lookup.
    if (classID >= 0 && IsInRuleRange(classID) &&
        Object::IsDerivedFromClassID(classID, Zelva::Component::GetClassIDStatic()))
        return AddComponent(go, classID, nullptr, error);
    // Reached both for unknown names and for engine classes that aren't components, so a script
    // may share a name with the latter.
    if (s_ScriptFunctions != nullptr)
        if (void* scriptClass = s_ScriptFunctions->findScriptClassByName(className))
            return AddComponent(go, kScriptComponentClassID, scriptClass, error);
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
        // A null entry ends the list, and names after it are ignored.
        if (name == nullptr)
            break;
        std::string text;
        // A failed name is logged against the game object and the loop goes on, so one bad name
        // doesn't stop the rest.
        if (AddComponent(go, name, &text) == nullptr)
            ErrorStringObject(text.c_str(), go.GetInstanceID());
    }
}

// The argument list must end with a null const char*, because va_arg reads pointers until it meets
// one. A null first name adds nothing.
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
    // A component that isn't attached to a game object is refused without a text; error keeps its
    // previous content.
    if (go == nullptr || go->GetComponentIndex(&component) < 0)
        return false;
    const ClassIDType classID = component.GetClassID();
    if (classID == 4)
        return Refuse(error,
                      Format("Can't destroy Transform component of '%s'. If you want to destroy the game "
                             "object, please call 'Destroy' on the game object instead. Destroying the "
                             "transform component is not allowed.",
                             go->GetName()));
    const bool isScript = IsScriptComponentClass(classID);
    void* scriptClass = ScriptClassOf(&component);
    // The class used to test what scripts require: the script class for a script, otherwise the
    // managed class bound to the class ID, or null if there is none.
    void* managed = ManagedClassOf(component);
    std::string dependents;
    // Counts the component itself as well, so 1 means it is the only one of its kind. Scripts are
    // of the same kind only if they share the script class, since their class ID alone doesn't
    // tell them apart.
    int sameKind = 0;
    for (int i = 0; i < go->GetComponentCount(); ++i)
    {
        const ClassIDType entryID = go->GetComponentClassIDAtIndex(i);
        Zelva::Component* entry = go->GetComponentPtrAtIndex(i);
        void* entryScriptClass = ScriptClassOf(entry);
        if (isScript ? IsScriptComponentClass(entryID) && entryScriptClass == scriptClass
                     : entryID == classID)
            ++sameKind;
        const std::vector<ClassIDType>& needs = GetRequiredComponentClasses(entryID);
        bool depends = std::find(needs.begin(), needs.end(), classID) != needs.end();
        // A non-null entry script class implies that the function table is set, so it is called
        // below without a check.
        if (!depends && entryScriptClass != nullptr && managed != nullptr)
        {
            // A script depends on the component for a required type that no other
            // component (apart from the script itself) meets.
            std::vector<void*> types;
            s_ScriptFunctions->requiredComponents(entryScriptClass, types);
            for (void* type : types)
            {
                // Only required types that this component meets matter; its removal changes
                // nothing for the others.
                if (type == nullptr || !IsManagedDerived(managed, type))
                    continue;
                // Example: a script requires type T, and components A and B both derive from T.
                // Removing A finds B here, so the script doesn't depend on A; without B it would.
                bool metElsewhere = false;
                for (int j = 0; j < go->GetComponentCount() && !metElsewhere; ++j)
                {
                    Zelva::Component* other = go->GetComponentPtrAtIndex(j);
                    if (other != nullptr && other != &component && other != entry)
                        metElsewhere = IsManagedDerived(ManagedClassOf(*other), type);
                }
                if (!metElsewhere)
                {
                    depends = true;
                    break;
                }
            }
        }
        if (depends)
        {
            if (!dependents.empty())
                dependents += ", ";
            dependents += entry != nullptr ? DisplayName(*entry) : ClassName(entryID);
        }
    }
    // Dependents block the removal only when no other component of the same kind stays behind:
    // with sameKind at 2 one remains to serve them, with 1 none does.
    if (!dependents.empty() && sameKind <= 1)
        return Refuse(error, Format("Can't remove %s because %s depends on it",
                                    DisplayName(component).c_str(), dependents.c_str()));
    // Success empties the string, unlike CanAddComponent, which leaves it as it was.
    if (error != nullptr)
        error->clear();
    return true;
}
