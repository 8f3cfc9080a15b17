#pragma once
// Searches over game objects and the texts that name objects in messages and in the script
// API: game objects by tag, the main camera, components of a class in a hierarchy, a component
// up the ancestor chain or of a script class, and display names, descriptions and hierarchy
// paths.
//
// Script classes are the runtime's opaque class handles, passed as void*; what the object
// model knows of them comes from the scripting bridge's functions (ScriptComponentFunctions.h).
// Without them a script component is known by its class ID alone.

#include "Runtime/Objects/BaseClasses/ClassIDType.h"

#include <cstdint>
#include <string>
#include <vector>

class Object;
class Behaviour;
namespace Zelva
{
class GameObject;
class Component;
} // namespace Zelva

// The tag of the built-in "MainCamera" tag.
constexpr uint32_t kMainCameraTag = 5;

// Both walk the active tagged game objects in the order they became active (or were tagged),
// comparing the tag as a 16-bit value; untagged game objects are not in that list, so tag 0
// finds nothing.
Zelva::GameObject* FindGameObjectWithTag(uint32_t tag);
void FindGameObjectsWithTag(uint32_t tag, std::vector<Zelva::GameObject*>& output);
// Among the game objects tagged "MainCamera", in the order above, the first whose component of
// exactly class Camera exists and is enabled; that camera, or null.
Behaviour* FindMainCamera();

// Appends the components derived from the class of the game object (when it is active or the
// flag includes inactive ones) and then of its children in sibling order, depth first.
void GetComponentsInChildren(const Zelva::GameObject& gameObject, bool includeInactive, ClassIDType classID,
                             std::vector<Zelva::Component*>& output);
// The same without any activity test.
void GetComponentsInHierarchy(const Zelva::GameObject& gameObject, ClassIDType classID,
                              std::vector<Zelva::Component*>& output);
// From the game object up through each father, the first component of exactly that class.
Zelva::Component* FindAncestorComponentExactType(const Zelva::GameObject& gameObject, ClassIDType classID);
// For a class other than MonoBehaviour the first component derived from it; for MonoBehaviour
// the first script component whose script object exists and whose script class is scriptClass
// or derives from it (null without a script class).
Zelva::Component* QueryComponentOfScriptType(const Zelva::GameObject& gameObject, ClassIDType classID,
                                             void* scriptClass);
// The object when its class derives from MonoBehaviour, else null.
Object* DynamicCastToMonoBehaviour(Object* object);
// Whether the component's script class (for a script component) or the class bound to its
// class ID is scriptClass or derives from it.
bool IsComponentOfScriptingType(Zelva::Component& component, void* scriptClass);

// A script component's class name followed by " (Script)", else the class name.
std::string GetComponentDisplayName(Zelva::Component& component);
// "null", or "<name> (<type>)": the script class name for a MonoBehaviour, else
// "ZelvaEngine.<class name>".
std::string GetObjectDescription(Object* object);
// For a game object or a component's game object, the names from the root transform down to
// its own, joined by "/"; empty for other objects and without a transform.
std::string GetTransformPathOfObject(Object* object);
// "Scene hierarchy path \"<path>\"", or empty when the path is.
std::string GetSceneHierarchyPathText(Object* object);
