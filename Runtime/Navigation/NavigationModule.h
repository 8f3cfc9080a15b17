#pragma once
// The navigation module: its registration with the module manager, its script bindings and
// its start. Main thread only.

#include <vector>

struct BindingTable;

// Adds the module's callbacks to the module manager: the classes (areas, nav mesh data, the
// obsolete nav mesh, agent, settings, off-mesh link, obstacle), the script bindings
// (RegisterNavigationBindings), the initialisation, which hands the scenes' loaded settings
// to NavMeshSceneLoaded (NavMeshSettings.h) after each scene's awake, and a clean-up with
// nothing to undo (the managers go with their classes' clean-up).
extern "C" void RegisterModule_AI();

// The navigation script classes' internal calls: five tables (NavMeshAgent, NavMesh,
// NavMeshObstacle, NavMeshPath, OffMeshLink with OffMeshLinkData) registered in that order by
// the module's binding-registration callback once the scripting runtime is up.
std::vector<const BindingTable*> GetNavigationBindingTables();
void RegisterNavigationBindings();
