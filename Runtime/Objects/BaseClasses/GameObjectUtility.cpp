/*
 * Builds game objects in code: allocate and awaken an empty one, optionally activate it, then add
 * components by class name. The variadic entry points turn their arguments into a name list and
 * share one creation path. Primitives take their collider and mesh from a table, then go through
 * installed hooks and the physics interface for what lies outside this layer. The hooks are one
 * shared global set, so they must be installed before a primitive is created for its mesh and
 * material to be set.
 */
#include "Runtime/Objects/BaseClasses/GameObjectUtility.h"

#include "Runtime/Foundation/Interfaces/IPhysics.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Objects/BaseClasses/ComponentRequirement.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"

#include <cstdarg>
#include <vector>

namespace
{
// Reads names until the null one; without that terminator it would read past the arguments given.
// Only the pointers are stored, so the strings must outlive the list. Ending the va_list is left
// to the caller.
std::vector<const char*> CollectNames(const char* first, va_list arguments)
{
    std::vector<const char*> names;
    for (const char* name = first; name != nullptr; name = va_arg(arguments, const char*))
        names.push_back(name);
    return names;
}

// The instance ID is assigned before any other call on the object, and the hide flags are in place
// before AwakeFromLoad runs. A null name becomes an empty one.
Zelva::GameObject& NewGameObject(const char* name, bool setHideFlags, int hideFlags)
{
    void* memory = malloc_internal(sizeof(Zelva::GameObject), 16, kMemBaseObject, kAllocateOptionNone,
                                   __FILE__, __LINE__);
    Zelva::GameObject* go = new (memory) Zelva::GameObject(kMemBaseObject, kCreateObjectDefault);
    Object::AllocateAndAssignInstanceID(go);
    if (setHideFlags)
        go->SetHideFlags(hideFlags);
    go->Reset();
    go->SetName(name != nullptr ? name : "");
    go->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return *go;
}

Zelva::GameObject& CreateWithNames(const char* name, bool activate, bool setHideFlags, int hideFlags,
                                   const std::vector<const char*>& names)
{
    Zelva::GameObject& go = NewGameObject(name, setHideFlags, hideFlags);
    // Active before any component exists, so each component is awakened as active.
    if (activate)
        go.Activate();
    AddComponentsByNameList(go, names);
    return go;
}

struct PrimitiveRecipe
{
    const char* name;
    const char* collider;
    const char* mesh;
};

// Indexed directly by PrimitiveType, so the rows must keep the order of that enum. The cylinder
// shares the capsule's collider class.
const PrimitiveRecipe kPrimitiveRecipes[] = {
    {"Sphere", "SphereCollider", "New-Sphere.fbx"},      {"Capsule", "CapsuleCollider", "New-Capsule.fbx"},
    {"Cylinder", "CapsuleCollider", "New-Cylinder.fbx"}, {"Cube", "BoxCollider", "Cube.fbx"},
    {"Plane", "MeshCollider", "New-Plane.fbx"},          {"Quad", "MeshCollider", "Quad.fbx"},
};

// Guards the table index: 0 to 5 pass, while -1 or 6 is refused. The bounds follow the first and
// last enum values, so a new type outside them needs a change here.
bool IsPrimitiveType(int type)
{
    return type >= kPrimitiveSphere && type <= kPrimitiveQuad;
}

constexpr ClassIDType kColliderClassID = 56;
constexpr ClassIDType kCapsuleColliderClassID = 136;
constexpr float kPrimitiveCapsuleHeight = 2.0f;

PrimitiveSetupHooks s_PrimitiveSetupHooks;
} // namespace

void SetPrimitiveSetupHooks(const PrimitiveSetupHooks& hooks)
{
    // Replaces the whole set by copy; a default-constructed set turns both steps off again.
    s_PrimitiveSetupHooks = hooks;
}

const PrimitiveSetupHooks& GetPrimitiveSetupHooks()
{
    return s_PrimitiveSetupHooks;
}

Zelva::GameObject& CreateGameObject(const char* name, const char* firstComponentName, ...)
{
    va_list arguments;
    va_start(arguments, firstComponentName);
    const std::vector<const char*> names = CollectNames(firstComponentName, arguments);
    va_end(arguments);
    return CreateWithNames(name, true, false, 0, names);
}

Zelva::GameObject& CreateGameObjectWithHideFlags(const char* name, bool activate, int hideFlags,
                                                 const char* firstComponentName, ...)
{
    va_list arguments;
    va_start(arguments, firstComponentName);
    const std::vector<const char*> names = CollectNames(firstComponentName, arguments);
    va_end(arguments);
    // Passing true for setHideFlags applies the flags even when they are 0.
    return CreateWithNames(name, activate, true, hideFlags, names);
}

Zelva::GameObject& CreateGameObjectForScript(const char* name)
{
    // Only a null name gets the default; an empty string is kept as it is.
    return CreateGameObject(name != nullptr ? name : "New Game Object", "Transform", nullptr);
}

Zelva::GameObject* CreatePrimitive(int type)
{
    // The check comes before the table is read: type 3 yields "Cube", type 6 yields null without
    // touching the table.
    return IsPrimitiveType(type) ? CreatePrimitiveWithName(kPrimitiveRecipes[type].name, type) : nullptr;
}

Zelva::GameObject* CreatePrimitiveWithName(const char* name, int type)
{
    if (!IsPrimitiveType(type))
        return nullptr;
    const PrimitiveRecipe& recipe = kPrimitiveRecipes[type];
    // The mesh filter's requirement adds the Transform in front of the three.
    Zelva::GameObject& go = CreateGameObject(name, "MeshFilter", recipe.collider, "MeshRenderer", nullptr);
    const PrimitiveSetupHooks& hooks = s_PrimitiveSetupHooks;
    // The mesh has to be assigned before the collider reset further down, because box and mesh
    // colliders take their fit from it.
    if (hooks.setSharedMesh != nullptr)
        hooks.setSharedMesh(go, recipe.mesh);

    if (type == kPrimitiveCapsule || type == kPrimitiveCylinder)
    {
        // Exactly a capsule collider; its height belongs to the physics module.
        for (int i = 0; i < go.GetComponentCount(); ++i)
        {
            Zelva::Component& component = go.GetComponentAtIndex(i);
            if (component.GetClassID() == kCapsuleColliderClassID)
            {
                // Without a physics module the height stays as the collider was added. The search
                // ends at the first match, as the recipe adds just one.
                if (IPhysics* physics = GetIPhysics())
                    physics->SetCapsuleColliderHeight(component, kPrimitiveCapsuleHeight);
                break;
            }
        }
    }
    // The box and mesh colliders fit themselves to the mesh now present; the sphere's stays
    // as added.
    else if (type >= kPrimitiveCube)
        if (Zelva::Component* collider = go.QueryComponentImplementation(kColliderClassID))
            SmartResetObject(*collider);

    if (hooks.setDefaultMaterial != nullptr)
        hooks.setDefaultMaterial(go);
    return &go;
}

void SmartResetObject(Object& object)
{
    object.Reset();
    object.SmartReset();
    object.AwakeFromLoad(kDefaultAwakeFromLoad);
}
