#pragma once
// The scripting bridge's side of the component rules: the answers about script classes and
// script components that the object model's add, removal and destruction checks ask for
// (installed into the object model when the runtime starts), and adding a component for a
// managed type, the body of the script binding GameObject.Internal_AddComponentWithType.

#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Objects/BaseClasses/ScriptComponentFunctions.h"

#include <vector>

namespace Zelva
{
class GameObject;
}

const ScriptComponentFunctions& GetScriptComponentBridgeFunctions();
// Installs the table into the object model; the removal puts back what was there unless
// someone else replaced it since.
void InstallScriptComponentBridge();
void RemoveScriptComponentBridge();

// The managed helpers of the engine assembly: the classes a script class requires (through
// its attributes; empty when none or on an exception) and the class, the script class or a
// base of it, that a game object may carry only once (null when none).
void GetRequiredComponents(MonoClass* klass, std::vector<MonoClass*>& types);
MonoClass* GetParentTypeDisallowingMultipleInclusion(MonoClass* klass);

// Adds a component of the managed type (a System.Type object) with the component rules and
// answers its managed wrapper, or null with the failure logged.
MonoObject* AddComponentWithType(Zelva::GameObject& gameObject, MonoObject* type);

