#pragma once
// The audio module's interface as the player shell, the frame loop and scene loading use it.
// The audio module installs its implementation with SetIAudio (ModuleInterfaces.h); while
// the module is absent GetIAudio() is null and every caller skips the call.

class Object;
class Behaviour;
class AudioCustomFilter;
struct AudioDSP;

class IAudio
{
public:
    virtual ~IAudio() = default;

    // Pauses or resumes every playing sound (the application pause).
    virtual void SetPause(bool paused) = 0;
    // Once per granted fixed step, before the behaviours' FixedUpdate.
    virtual void FixedUpdate() = 0;
    // Once per frame, after LateUpdate.
    virtual void Update() = 0;
    // Once per frame with a valid graphics device, after the renderers were updated.
    virtual void LateUpdate() = 0;
    // Stops everything when the player quits.
    virtual void StopAll() = 0;
    // Calls visit for every registered audio source (a single scene load runs it before the
    // previous scene's objects are destroyed).
    typedef void (*AudioSourceVisitor)(Object& source, void* userData);
    virtual void VisitAudioSources(AudioSourceVisitor visit, void* userData) = 0;

    // Script audio filters: a behaviour's filter that runs its "OnAudioFilterRead", the DSP
    // the sources and the listener chain it through, its bypass flag, and its deletion. A
    // module without script filters makes none (null) and ignores the others.
    virtual AudioCustomFilter* CreateAudioCustomFilter(Behaviour& behaviour) { return nullptr; }
    virtual AudioDSP* GetAudioCustomFilterDSP(AudioCustomFilter* filter) { return nullptr; }
    virtual void SetDSPBypass(AudioDSP* dsp, bool bypass) {}
    virtual void DeleteAudioCustomFilter(AudioCustomFilter* filter) {}
};
