/*
 * Wires the terrain code into the engine through plain function pointers. RegisterModule_Terrain
 * stores four callbacks with the module manager; run later, they register the classes and
 * bindings, create the TerrainManager and destroy it.
 */
#include "Runtime/Terrain/TerrainModule.h"

#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Objects/Modules/ModuleManager.h"
#include "Runtime/Terrain/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainBindings.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Terrain/Tree.h"

#include <new>

namespace
{
void RegisterClassesCallback(ClassRegistrationContext&)
{
    RegisterTerrainClasses();
}
void RegisterBindingsCallback()
{
    RegisterTerrainBindings();
}
void InitializeCallback(ModuleManager&)
{
    InitializeTerrainManager();
}
} // namespace

void RegisterTerrainClasses()
{
    RegisterInitializeClassCallback(TerrainData::GetClassIDStatic(), &RegisterTerrainDataClass, nullptr,
                                    nullptr, nullptr);
    RegisterInitializeClassCallback(Terrain::GetClassIDStatic(), &RegisterTerrainClass, nullptr, nullptr,
                                    nullptr);
    // Tree is the one class here that also passes a class initialiser.
    RegisterInitializeClassCallback(Tree::GetClassIDStatic(), &TreeRegisterClass, &TreeInitializeClass,
                                    nullptr, nullptr);
    RegisterInitializeClassCallback(SpeedTreeWindAsset::GetClassIDStatic(), &RegisterSpeedTreeWindAssetClass,
                                    nullptr, nullptr, nullptr);
}

void InitializeTerrainManager()
{
    SetITerrainManager(new (kMemTerrain, false, 16, __FILE__, __LINE__) TerrainManager());
}

void CleanupTerrainManager()
{
    // With no manager installed there is nothing to delete, so a second call does no harm. The
    // delete goes through the interface's virtual destructor and uses the label the manager was
    // allocated with.
    if (ITerrainManager* manager = GetITerrainManager())
        delete_internal(manager, kMemTerrain);
    SetITerrainManager(nullptr);
}

// Creates nothing itself. The first three callbacks are local adapters with the signatures the
// manager expects; the clean-up function already fits.
extern "C" void RegisterModule_Terrain()
{
    ModuleManager& modules = ModuleManager::Get();
    modules.AddRegisterClassesCallback(&RegisterClassesCallback);
    modules.AddRegisterICallsCallback(&RegisterBindingsCallback);
    modules.AddInitCallback(&InitializeCallback);
    modules.AddCleanupAllModulesCallback(&CleanupTerrainManager);
}
