#pragma once
// What the player fills in for the libraries below it: each library declares the hooks,
// services and creators it needs from above, and the player installs them at start-up and
// empties them again at clean-up. One file of this folder per kind of wiring; PlayerInit.cpp
// calls them in the start-up and clean-up order. Main thread only.

// EngineClasses.cpp: the engine's manager and component classes, which the player produces
// from files or from code, before the class matrix is built (Object::InitializeAllClasses);
// then the modules' classes through their registration callbacks. Classes that also carry a
// registration hook register again harmlessly.
void RegisterEngineClasses();

// SceneLoadingHooks.cpp: what the scene loading asks of the engine (the clean-up after a
// single scene load, the input axes, the quality settings, the renderers, the movies, the
// asset bundles' preload data and scene paths), the cached downloads' bundle opener, and the
// unused-asset collection with its walk over the managed heap.
void InstallSceneLoadingHooks();

// RuntimeServices.cpp: what the lower layers ask of the player only it knows (the log's stack
// walker and player-settings question, the clocks, the quit request, the data paths, the
// machine's processors and memory, native plug-ins and their Direct3D interfaces, the VR
// module's hooks, the device-reset reloads). Uninstalling keeps the stack walker.
void InstallRuntimeServices();
void UninstallRuntimeServices();
// The immediate-mode GUI's text-field flag and clipboard, from the input manager and the
// window layer.
void InstallGUIClientCalls();
// The player settings' graphics queries and their default cursor as the hardware cursor.
void InstallPlayerSettingsQueries();
void UninstallPlayerSettingsQueries();

// LightingServices.cpp: the quality settings' preferences, display requests and LOD values;
// the lightmaps of additively loaded and unloaded scenes and the real-time GI manager's
// start, frame slot and clean-up.
void InstallQualitySettingsServices();
void InstallLightmapSceneServices();
void UninstallLightmapSceneServices();

// ShaderAndTextureHooks.cpp: the full-screen draws of the shader warm-up, the clearing quad
// and the software cursor, which need the mesh formats, the built-in clear shader, the GUI
// texture drawing and the camera layer's projections.
void InstallShaderAndTextureHooks();
void UninstallShaderAndTextureHooks();

// RenderInstallers.cpp: the renderer scene's hooks for the renderer components; what the grab
// passes, the render textures, the render loops' texture slots, the camera's render services
// and target queries and the immediate mesh draws ask of the camera layer; the render loops
// (forward, vertex-lit, deferred shading, legacy deferred lighting) and the shadow maps.
void InstallRendererSceneHooks();
void InstallRenderingCameraQueries();
void InstallRenderLoops();
void UninstallRenderingCameraQueries();

// GfxDeviceCreators.cpp: the Direct3D back ends, the OpenGL core/ES and legacy OpenGL device
// creators with the machine's queries, and the pooled dynamic geometry buffer every device
// draws its per-frame geometry through. Before the device is created.
void InstallGfxDeviceCreators();
