#pragma once
// The shader system as engine start-up and shutdown drive it: its start, the graphics-side
// clean-up, the built-in error shader, the global time values every shader reads, and the
// grab-pass temporaries the clean-up forgets.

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
// t/2 and t, and the delta time (dt, 1/dt, smoothed dt, 1/smoothed dt).
struct GlobalShaderTimeValues
{
    float time[4];
    float sinTime[4];
    float cosTime[4];
    float deltaTime[4];
};
// Sets them from the time in seconds, or from the time manager's current time for -1
// (then the delta time is the time manager's too; without a time manager both are 0).
void SetGlobalShaderTime(float timeSeconds);
const GlobalShaderTimeValues& GetGlobalShaderTimeValues();

// Forgets the temporary textures that grab passes hold, without releasing them (the
// temporary pool released them already).
void ClearGrabPassTextures();
// Grab passes register their temporaries here; the count is what ClearGrabPassTextures forgets.
void AddGrabPassTexture(Object* texture);
int GetGrabPassTextureCount();

// Per frame: shader passes whose removal was deferred are removed.
namespace Shader
{
void ProcessPendingShaderPassRemovals();
}
