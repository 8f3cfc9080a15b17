#pragma once
// The frame loop's callback table: the slots modules fill at their registration and the
// frame calls at fixed places. It sits below the modules (they fill it) and below the frame
// loop (it calls it). Main thread only.

// A frame hook: no arguments, no result.
typedef void (*PlayerLoopCallback)();

// The slots of the table, named after the module that fills them and where the frame calls
// them. A slot that stays null is skipped.
enum PlayerLoopSlot
{
    kPlayerLoopNavMeshPreUpdate = 0,         // navigation: before the behaviours' Update
    kPlayerLoopNavMeshPostUpdate = 1,        // navigation: after Update and the delayed calls
    kPlayerLoopPhysicsFixedUpdate = 2,       // 3D physics: each fixed step, simulation
    kPlayerLoopPhysicsUpdate = 3,            // 3D physics: after the fixed steps
    kPlayerLoopPhysicsTimeScaleZero = 4,     // 3D physics: when the time scale is zero
    kPlayerLoopPhysicsPreRender = 5,         // 3D physics: before rendering, only with a valid device
    kPlayerLoopPhysicsPreFixedUpdate = 6,    // 3D physics: before the first fixed step of the frame
    kPlayerLoopPhysics2DUpdate = 7,          // 2D physics: after the fixed steps
    kPlayerLoopPhysics2DFixedUpdate = 8,     // 2D physics: each fixed step, simulation
    kPlayerLoopAnimationUnused = 9,          // animation: the same function as slot 10, never called
    kPlayerLoopAnimationUpdate = 10,         // animation: each fixed step, and once after Update
    kPlayerLoopCanvasPreMainThreadJob = 11,  // UI canvas: before the main-thread job
    kPlayerLoopCanvasPostMainThreadJob = 12, // UI canvas: after the main-thread job
    kPlayerLoopCanvasRender = 13,            // UI canvas: in the render step, after the cameras
    kPlayerLoopCanvasInput = 14,             // UI canvas: before input processing, after LateUpdate
    kPlayerLoopCanvasPostLateUpdate = 15,    // UI canvas: after LateUpdate (and camera renders)
    kPlayerLoopCanvasPostLateUpdate2 = 16,   // UI canvas: after LateUpdate (and camera renders)
    kPlayerLoopFrameStart2 = 17,             // nobody: first thing in the frame, after slot 18
    kPlayerLoopFrameStart1 = 18,             // nobody: first thing in the frame
    kPlayerLoopTextUpdate = 19,              // text and fonts: before input processing
    kPlayerLoopParticlesBegin = 20,          // particles: before LateUpdate, start of the update jobs
    kPlayerLoopParticlesEnd = 21,            // particles: after the audio update, end of the jobs
    kPlayerLoopLegacyParticles = 22,         // legacy particles: after the audio update
    kPlayerLoopDirectorPhase2 = 23,          // director: after Update
    kPlayerLoopDirectorPhase5 = 24,          // director: after LateUpdate
    kPlayerLoopDirectorPhase0 = 25,          // director: each fixed step, after FixedUpdate
    kPlayerLoopDirectorPhase3 = 26,          // director: before the animation of the frame
    kPlayerLoopDirectorPhase4 = 27,          // director: after the animation of the frame
    kPlayerLoopDirectorPhase1 = 28,          // director: each fixed step, after the physics
    kPlayerLoopDirectorPhase6 = 29,          // director: after the late audio step
    kPlayerLoopDirectorPendingWork = 30,     // director: before the fixed steps
    kPlayerLoopDirectorFixedStepStart = 31,  // director: at the start of each fixed step
    kPlayerLoopWind = 32,                    // wind: before Update
    kPlayerLoopRealtimeGI = 33,              // real-time global illumination: after the renderers
    kPlayerLoopCloudWebServices = 34,        // cloud web services: start of the frame
    kPlayerLoopScreenBridge = 35,            // shared-memory screen bridge: start of the frame
    kPlayerLoopWebRequests = 36,             // web requests: start of the frame
    kPlayerLoopUnused = 37,                  // nobody: never called
    kPlayerLoopVRPostLateUpdate = 38,        // VR: after LateUpdate
    kPlayerLoopVRFrameStart = 39,            // VR: start of the frame, before the device check
    kPlayerLoopVRPostLateUpdate2 = 40,       // VR: after LateUpdate, after slot 38
    kPlayerLoopVRPostRender = 41,            // VR: after the render step
    kPlayerLoopIMGUIRepaint = 42,            // immediate-mode GUI: repaint in the render step
    kPlayerLoopIMGUIInput = 43,              // immediate-mode GUI: input events after the fixed steps
    kPlayerLoopSlotCount = 44
};

// The exported slot table: 44 function pointers, all null at start; slot k is the k-th
// pointer of the table.
struct PlayerLoopCallbacks
{
    PlayerLoopCallback slots[kPlayerLoopSlotCount];

    PlayerLoopCallback& operator[](int slot) { return slots[slot]; }
    const PlayerLoopCallback& operator[](int slot) const { return slots[slot]; }
};
extern PlayerLoopCallbacks gPlayerLoopCallbacks;

// Fills a slot (a module's initialisation).
void SetPlayerLoopSlot(PlayerLoopSlot slot, PlayerLoopCallback callback);
// Empties a slot only while it still holds the given callback (a module's clean-up leaves a
// slot another module filled since alone).
void ClearPlayerLoopSlot(PlayerLoopSlot slot, PlayerLoopCallback callback);
// Calls the slot's callback when it is filled.
void CallPlayerLoopSlot(PlayerLoopSlot slot);
