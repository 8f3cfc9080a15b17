#pragma once
// The engine-wide events that modules register into and the engine raises at fixed points:
// 37 callback arrays in one process-wide record. Positions 8, 13 to 16, 18 and 19 are not
// raised by the player; they keep their place so the positions stay stable.

#include "Runtime/Objects/Modules/CallbackArray.h"

class AwakeFromLoadQueue;
class Camera;
class BaseRenderer;
struct IndexList;
struct RendererCullData;

struct GlobalCallbacks
{
    // Arguments of the scene-awake events: scene handle, awake queue, loading mode (the
    // scene manager's LoadingMode value).
    typedef CallbackArray3<int, AwakeFromLoadQueue&, int> SceneAwakeCallbacks;
    typedef CallbackArray3<BaseRenderer**, unsigned, Camera const*> RendererCulledCallbacks;

    enum
    {
        kRendererTypeCallbackCount = 11
    };

    // 0: after a scene finished loading (scene-loaded message sent, time manager not yet told).
    CallbackArray didLoadScene;
    // 1: after the managed assemblies were loaded or reloaded.
    CallbackArray didReloadMonoDomain;
    // 2: a scene was unloaded, after its root game objects were destroyed (scene handle).
    CallbackArray1<int> didUnloadSceneHandle;
    // 3: the previous scene's objects are unloaded during a scene load.
    CallbackArray didUnloadScene;
    // 4: every cycle of the preload thread's loop, before it takes the next operation.
    CallbackArray preloadThreadUpdate;
    // 5, 6: before and after the objects of a loaded scene are awakened.
    SceneAwakeCallbacks beforeSceneAwake;
    SceneAwakeCallbacks afterSceneAwake;
    // 7: start of the tidy-up that follows a scene load.
    CallbackArray beginSceneTidyUp;
    CallbackArray unused8;
    // 9: after the global managers were preloaded.
    CallbackArray didPreloadGlobalManagers;
    // 10: during creation of the graphics device.
    CallbackArray createGfxDevice;
    // 11: end of engine graphics initialisation.
    CallbackArray initializedEngineGraphics;
    // 12: start of engine clean-up, before the remaining game objects are destroyed.
    CallbackArray beforeCleanupEngine;
    CallbackArray unused13;
    CallbackArray unused14;
    CallbackArray unused15;
    CallbackArray unused16;
    // 17: the player quits, at the start of its clean-up.
    CallbackArray playerQuit;
    CallbackArray unused18;
    CallbackArray unused19;
    // 20: registered into but never raised by the player.
    CallbackArray notRaisedInPlayer;
    // 21: by Camera::Render, for the camera being rendered.
    CallbackArray1<Camera*> beforeCameraRender;
    // 22: by Camera::StandaloneRender.
    CallbackArray1<Camera const&> cameraStandaloneRender;
    // 23: after culling, with the visible index list and the renderer cull data.
    CallbackArray2<IndexList const*, RendererCullData const*> afterCull;
    // 24 to 34: after culling, one array per renderer type.
    RendererCulledCallbacks rendererCulled[kRendererTypeCallbackCount];
    // 35: graphics device events broadcast to native plug-ins (event type).
    PluginCallbackArray1<int> pluginDeviceEvent;
    // 36: a shadowed light's casters are culled, before its shadow map uses them: the kept
    // indices of each of the five renderer lists and the scene's renderer arrays.
    CallbackArray2<IndexList const*, RendererCullData const*> shadowCastersCulled;

    static GlobalCallbacks& Get();
};
