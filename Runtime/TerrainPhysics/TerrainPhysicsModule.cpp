/*
 * Hands the module manager four callbacks and keeps one heap-allocated service behind the global
 * ITerrainPhysics pointer. Callers reach that service through GetITerrainPhysics, and it adds a
 * collider to a game object and then gives it the terrain's asset.
 */
#include "Runtime/TerrainPhysics/TerrainPhysicsModule.h"

#include "Runtime/Foundation/Interfaces/ITerrainPhysics.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Objects/BaseClasses/ComponentRequirement.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Modules/ModuleManager.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/TerrainPhysics/TerrainCollider.h"

#include <new>
#include <string>

namespace
{
class TerrainPhysicsService : public ITerrainPhysics
{
public:
    // A game object that refuses the component keeps none; the reason is logged.
    void CreateTerrainCollider(Zelva::GameObject& gameObject, TerrainData& terrainData) override
    {
        std::string error;
        // The class is looked up by name, so the result is a plain Component and needs the checked
        // cast below.
        Zelva::Component* added = AddComponent(gameObject, "TerrainCollider", &error);
        TerrainCollider* collider = dynamic_zelva_object_cast<TerrainCollider>(added);
        if (collider == nullptr)
        {
            // A refusal that leaves the error text empty returns without a message.
            if (!error.empty())
                ErrorStringObject(error.c_str(), gameObject.GetInstanceID());
            return;
        }
        // The collider receives the asset's instance ID, not a pointer, and builds its shape from
        // this call if it is able to.
        collider->SetTerrainData(terrainData.GetInstanceID());
    }
};

void RegisterClassesCallback(ClassRegistrationContext&)
{
    RegisterTerrainColliderClass();
}
void InitializeCallback(ModuleManager&)
{
    InstallTerrainPhysicsService();
}
} // namespace

void InstallTerrainPhysicsService()
{
    // A repeated call keeps the service already installed, so pointers callers hold stay valid and
    // nothing leaks.
    if (GetITerrainPhysics() == nullptr)
        SetITerrainPhysics(new (kMemTerrainPhysics, false, 16, __FILE__, __LINE__) TerrainPhysicsService());
}

void RemoveTerrainPhysicsService()
{
    // The label must match the one used in the allocation. With the pointer cleared afterwards, a
    // second removal deletes nothing and a later install creates a new service.
    if (ITerrainPhysics* service = GetITerrainPhysics())
        delete_internal(service, kMemTerrainPhysics);
    SetITerrainPhysics(nullptr);
}

extern "C" void RegisterModule_TerrainPhysics()
{
    ModuleManager& modules = ModuleManager::Get();
    modules.AddRegisterClassesCallback(&RegisterClassesCallback);
    modules.AddRegisterICallsCallback(&RegisterTerrainPhysicsBindings);
    modules.AddInitCallback(&InitializeCallback);
    modules.AddCleanupAllModulesCallback(&RemoveTerrainPhysicsService);
}
