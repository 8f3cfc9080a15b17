#pragma once
// The shader system as engine start-up and shutdown drive it: its start, the graphics-side
// clean-up, the built-in error shader, the global time values every shader reads, and the
// grab-pass temporaries the clean-up forgets.

// The shader asset (Shader::ProcessPendingShaderPassRemovals runs once per frame).
#include "Runtime/Shaders/Shader.h"

class Object;

// Once, from the engine's graphics initialisation; later calls do nothing.
void InitializeShaderSystem();
bool IsShaderSystemInitialized();
// The graphics-dependent clean-up of the shader runtime (engine clean-up).
void CleanupShaderSystemGraphics();

// The built-in error shader "Internal-ErrorShader.shader", kept for the process; null when
// the build has no shader class or the built-in resource file does not hold it.
Object* LoadErrorShader();

// The device's built-in time values: time t (and t/20, t*2, t*3), sin and cos of t/8, t/4,
// t/2 and t, fmod(t, 2t, 3t, 4t by pi), and the delta time (dt, 1/dt, smoothed dt,
// 1/smoothed dt, each delta clamped to 0.005 .. 0.2).
struct GlobalShaderTimeValues
{
    float time[4];
    float sinTime[4];
    float cosTime[4];
    float piTime[4];
    float deltaTime[4];
};
// Computes the time and colour-space constants and stores them in the graphics device's
// built-in vector table ("_Time" 70 .. "zelva_DeltaTime" 74, the colour-space vectors 84 to
// 87 and 98). A negative override uses the time since the level loaded, 0 or more replaces
// it. The frame deltas come from the time manager (0 without one, then clamped).
void SetBuiltinShaderTimeAndColorParams(float timeOverride);
// The same from a given time and frame deltas (the deltas are clamped here).
void SetBuiltinShaderTimeAndColorParams(float time, float deltaTime, float smoothDeltaTime);
// The same with a time in seconds, or the game time for -1.
void SetGlobalShaderTime(float timeSeconds);
const GlobalShaderTimeValues& GetGlobalShaderTimeValues();

// Forgets the temporary textures that grab passes hold, without releasing them (the
// temporary pool released them already).
void ClearGrabPassTextures();
// Grab passes register their temporaries here; the count is what ClearGrabPassTextures forgets.
void AddGrabPassTexture(Object* texture);
int GetGrabPassTextureCount();
