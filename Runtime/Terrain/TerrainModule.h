#pragma once
// The terrain module: its one entry point RegisterModule_Terrain hands the module manager the
// class registration (TerrainData, Terrain), the script bindings (Terrain/Tree, then TerrainData), the
// initialisation (a TerrainManager installed as ITerrainManager) and the clean-up (the
// manager destroyed, the interface emptied). Main thread only.

extern "C" void RegisterModule_Terrain();

// The module's class callback: TerrainData (156), Terrain (218), Tree (193) and the tree wind
// asset (228).
void RegisterTerrainClasses();
// Creates the manager and installs it (null when it cannot be allocated).
void InitializeTerrainManager();
// Destroys the installed manager and installs null.
void CleanupTerrainManager();
