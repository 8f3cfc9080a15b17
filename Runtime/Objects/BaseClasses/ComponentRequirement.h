#pragma once
// The rules of which components a game object may carry: what each component class needs
// beside it (added first, in a planned order), what it cannot share a game object with,
// and which classes may occur more than once. The tables are built at their first query,
// after every class is registered, and stay fixed. The add and removal checks write their
// refusals into the caller's error text and log nothing; callers decide what to log.
// Script components (class 114) add the rules of their script class, which the scripting
// bridge answers through ScriptComponentFunctions.h: the script's type, a type allowed once
// per game object, and the types the script requires.

#include <string>
#include "Runtime/Objects/BaseClasses/BaseObject.h"

#include <utility>
#include <vector>

namespace Zelva
{
class GameObject;
class Component;
} // namespace Zelva

// Class IDs above this are outside the class registry's derived-from matrix.
constexpr ClassIDType kLargestComponentRuleClassID = 320;

const std::vector<ClassIDType>& GetRequiredComponentClasses(ClassIDType classID);
const std::vector<ClassIDType>& GetConflictingComponentClasses(ClassIDType classID);
bool IsMultipleComponentAllowed(ClassIDType classID);

// One planned addition: a class ID and its script class (none for native components).
typedef std::pair<ClassIDType, void*> ComponentPlanEntry;
typedef std::vector<ComponentPlanEntry> ComponentPlan;

// The add check: true when b (with its requirements, planned into result before it) may
// be added; error may be null.
bool CanAddComponent(Zelva::GameObject& gameObject, ClassIDType classID, void* scriptClass,
                     ComponentPlan& result, ComponentPlan& pending, std::string* error);
// Plans with CanAddComponent and produces the plan; the component produced last, or null.
Zelva::Component* AddComponent(Zelva::GameObject& gameObject, ClassIDType classID, void* scriptClass,
                               std::string* error);
// By class name; a leading "ZelvaEngine." is ignored. A name that is no engine component
// class but a script class known to the scripting bridge adds a script component.
Zelva::Component* AddComponent(Zelva::GameObject& gameObject, const char* className, std::string* error);
// Adds a list of names that ends with a null name; each failure is logged.
void AddComponentsByName(Zelva::GameObject& gameObject, const char* firstName, ...);
void AddComponentsByNameList(Zelva::GameObject& gameObject, const std::vector<const char*>& names);
// Produces one component and attaches it, without the add check; a script component is
// bound to the script of its script class (or the class alone without one).
Zelva::Component* ProduceAndAddComponent(ClassIDType classID, Zelva::GameObject& gameObject,
                                         void* scriptClass, std::string* error);
// The removal check.
bool CanRemoveComponent(Zelva::Component& component, std::string* error);

// Tests: overrides one class's conflict list after the tables are built.
void SetConflictingComponentClassesForTests(ClassIDType classID, const std::vector<ClassIDType>& conflicts);
