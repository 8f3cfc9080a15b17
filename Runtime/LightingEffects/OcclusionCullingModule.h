#pragma once
// The occlusion-culling module: its registration with the module manager and its start and
// clean-up, which install and remove the occlusion module interface (OcclusionCulling.h).
// Main thread only.

// Adds the module's callbacks to the module manager: the scene settings' and the occlusion
// components' classes, no script bindings, the initialisation (InstallOcclusionCulling) and
// the clean-up (RemoveOcclusionCulling).
extern "C" void RegisterModule_Umbra();

// Creates the module's interface object once, installs it as the occlusion module interface
// and makes it the renderer scene's source of the current scene's occlusion data.
void InstallOcclusionCulling();
// Undoes InstallOcclusionCulling: clears the renderer scene's source, uninstalls the interface
// when it is still the module's, destroys the object. Harmless when nothing is installed.
void RemoveOcclusionCulling();
