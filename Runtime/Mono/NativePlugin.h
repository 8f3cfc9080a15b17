#pragma once
// Native plug-ins: libraries in the data folder's "Plugins" folder, loaded on demand (a
// script's native call, the build settings' preloaded list, another engine part asking by
// name). Each loaded library is registered once with its optional entry points, receives the
// interface table, the event queue and the graphics device events, and stays loaded for the
// rest of the run.

#include "Platform/Win32/Module.h"
#include "Runtime/Mono/PluginInterface.h"

#include <cstdint>
#include <string>

// Entry points a plug-in may export; each is null when it does not.
typedef void (*ZelvaSetGraphicsDeviceFunction)(void* device, int32_t renderer, int32_t eventType);
typedef void (*ZelvaRenderEventFunction)(int32_t eventID);
typedef int32_t (*ZelvaGetAudioEffectDefinitionsFunction)(void** definitions);
typedef void(ZELVA_PLUGIN_CALLCONV* ZelvaPluginLoadFunction)(PluginInterfaces* interfaces);
typedef void(ZELVA_PLUGIN_CALLCONV* ZelvaPluginUnloadFunction)();
class EventQueue;
typedef void (*ZelvaSetEventQueueFunction)(EventQueue* queue);

// Where a plug-in name resolves: the player installs its data folder's resolution at
// start-up; without one every name comes back unchanged and nothing is loaded here.
typedef std::string (*NativePluginPathResolver)(const std::string& name);
void SetNativePluginPathResolver(NativePluginPathResolver resolver);

// The path the name resolves to (cached per name for the rest of the run, so the pointer
// stays valid), or the name itself when no such library lies under "Plugins". A resolved
// library is loaded (one more load reference on every call) and registered the first time;
// its handle goes to the out value when one is given and the load succeeded. Safe from any
// thread as far as the path cache goes; loading happens on the caller's thread.
const char* FindNativePlugin(const char* name, win32::HMODULE* handleOut = nullptr);
// Loads the library at the UTF-8 path; null on failure.
win32::HMODULE LoadNativePluginLibrary(const char* path);
// Looks up the entry points and adds the plug-in (once per module).
void RegisterNativePlugin(win32::HMODULE module);
void AddNativePlugin(win32::HMODULE module, ZelvaSetGraphicsDeviceFunction setGraphicsDevice,
                     ZelvaRenderEventFunction renderEvent,
                     ZelvaGetAudioEffectDefinitionsFunction getAudioEffectDefinitions,
                     ZelvaPluginLoadFunction pluginLoad, ZelvaPluginUnloadFunction pluginUnload);

// A graphics device event: remembered renderer on the initialise event, then the registered
// device-event callbacks, then every plug-in's "ZelvaSetGraphicsDevice", in load order.
void PluginsSetGraphicsDevice(void* device, int32_t renderer, int32_t eventType);
// Every plug-in's "ZelvaRenderEvent", each under the real device's thread ownership; nothing
// without a device.
void SendRenderEventToPlugins(int32_t eventID);

int GetNativePluginCount();
// The count the plug-in's "ZelvaGetAudioEffectDefinitions" answers; 0 for an index that is
// not below the count or a plug-in without the entry point.
int GetNativePluginAudioEffectDefinitions(int index, void** definitions);

// One name of the build settings' preloaded list: found (and loaded) by name, then told of a
// null device with the null renderer; the graphics back end's own initialise event follows
// later. The player installs it as the build settings' loader.
bool LoadPreloadedPlugin(const char* name);

// Drops the plug-in list and the path cache (the libraries stay loaded: the player never
// frees them). Run with the engine's clean-up; tests call it between cases.
void CleanupNativePlugins();
