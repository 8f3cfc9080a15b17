#pragma once
// Creating game objects at run time: a named game object with components given by class
// name, the variant with hide flags that may stay inactive, the body of the script binding
// that creates a game object, the six built-in primitives, and the reset that returns an
// object to its default values.

#include "Runtime/Objects/BaseClasses/BaseObject.h"

namespace Zelva
{
class GameObject;
}

// The built-in primitives, by the type numbers scripts pass.
enum PrimitiveType
{
    kPrimitiveSphere = 0,
    kPrimitiveCapsule = 1,
    kPrimitiveCylinder = 2,
    kPrimitiveCube = 3,
    kPrimitivePlane = 4,
    kPrimitiveQuad = 5
};

// A new active game object with the named components, added in order; the name list ends
// with a null name. A component that cannot be added is logged and the others are still
// added.
Zelva::GameObject& CreateGameObject(const char* name, const char* firstComponentName, ...);
// As CreateGameObject, with the hide flags set first; the game object is activated only when
// activate is true (the components are added either way).
Zelva::GameObject& CreateGameObjectWithHideFlags(const char* name, bool activate, int hideFlags,
                                                 const char* firstComponentName, ...);
// A game object with a Transform, named "New Game Object" when no name is given.
Zelva::GameObject& CreateGameObjectForScript(const char* name);

// The steps of a primitive's set-up that belong to the modules above this one (mesh filters,
// renderers, materials and the built-in resources); the player's start-up installs them
// (RegisterLightingEffects). A step left null is skipped. Main thread.
struct PrimitiveSetupHooks
{
    // Gives the built-in mesh of that name ("New-Sphere.fbx", "Cube.fbx", ...; an empty
    // reference when it cannot be loaded) to the game object's first mesh filter.
    void (*setSharedMesh)(Zelva::GameObject& go, const char* builtinMeshName) = nullptr;
    // Sets material slot 0 of the game object's first renderer to the default diffuse
    // material (no material when there is none).
    void (*setDefaultMaterial)(Zelva::GameObject& go) = nullptr;
};
void SetPrimitiveSetupHooks(const PrimitiveSetupHooks& hooks);
const PrimitiveSetupHooks& GetPrimitiveSetupHooks();

// A built-in primitive named after its type ("Sphere", "Capsule", "Cylinder", "Cube",
// "Plane", "Quad"); null for any other type.
Zelva::GameObject* CreatePrimitive(int type);
Zelva::GameObject* CreatePrimitiveWithName(const char* name, int type);

// Reset, then SmartReset, then AwakeFromLoad with the default mode.
void SmartResetObject(Object& object);
