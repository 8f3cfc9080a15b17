#pragma once
// The audio module's interface as the player shell, the frame loop, scene loading, script
// behaviours with audio filters and downloads use it. While the module is absent GetIAudio()
// is null and every caller skips the call. The first 18 operations keep their slot order.
//
// The slot (GetIAudio, SetIAudio): null until the audio module installs its implementation (as
// a rule from its setup callback) and null again after its clean-up. Callers check for null and
// fall back; no accessor logs. Setters run on the main thread; getters take no lock.

// Declared where they are defined: the awake modes with the object model, the sound types with
// the audio kit.
enum AwakeFromLoadMode : int;
namespace AudioKit
{
enum SoundType : int;
}
class Object;
class Behaviour;
class AudioCustomFilter;
class MovieTexture;
class AudioClip;
class WWW;
struct AudioDSP;

class IAudio
{
public:
    virtual ~IAudio() = default;

    // 0: the pause scripts control (the listener's pause property).
    virtual void SetPause(bool paused) = 0;
    // 1: the player's pause: true while the player is paused or the application must pause.
    // (An interface without a player pause of its own takes it as the scripts' pause.)
    virtual void SetPausedByPlayer(bool paused) { SetPause(paused); }
    // 2: once per granted fixed step, before the behaviours' FixedUpdate.
    virtual void FixedUpdate() = 0;
    // 3: once per frame, after LateUpdate: the audio manager's update, then the sound layer's.
    virtual void Update() = 0;
    // 4-8: walks of the live video textures (stop and re-upload, per-frame update, pause, the
    // two reserved hooks).
    virtual void StopVideoTextures() {}
    virtual void UpdateVideoTextures() {}
    virtual void PauseVideoTextures() {}
    virtual void VideoTexturesHook1() {}
    virtual void VideoTexturesHook2() {}
    // 9, 10: a movie texture or an audio clip playing a download (null when not possible).
    virtual MovieTexture* CreateMovieTextureFromStream(WWW* stream) { return nullptr; }
    virtual AudioClip* CreateAudioClipFromStream(WWW* stream, bool streamed, bool compressed,
                                                 AudioKit::SoundType audioType)
    {
        return nullptr;
    }
    // 11: whether the extension names a known audio type other than MPEG.
    virtual bool IsSupportedAudioFormat(const char* extension) { return false; }
    // 12-15: script audio filters: the DSP of a behaviour's filter (made on first request),
    // the filter made for a behaviour, its deletion (null is ignored), the DSP if made.
    virtual AudioDSP* GetAudioCustomFilterDSP(AudioCustomFilter* filter) { return nullptr; }
    virtual AudioCustomFilter* CreateAudioCustomFilter(Behaviour& behaviour) { return nullptr; }
    virtual void DeleteAudioCustomFilter(AudioCustomFilter* filter) {}
    virtual AudioDSP* GetAudioCustomFilterDSPIfCreated(AudioCustomFilter* filter) { return nullptr; }
    // 16: the DSP's bypass flag; the kit's result.
    virtual int SetDSPBypass(AudioDSP* dsp, bool bypass) { return 0; }
    // 17: the audio manager re-applies its settings after a load.
    virtual void ApplyAudioManagerSettings(AwakeFromLoadMode awakeMode) {}

    // Once per frame with a valid graphics device, after the renderers were updated.
    virtual void LateUpdate() = 0;
    // Stops everything when the player quits.
    virtual void StopAll() = 0;
    // Calls visit for every registered audio source (a single scene load runs it before the
    // previous scene's objects are destroyed).
    typedef void (*AudioSourceVisitor)(Object& source, void* userData);
    virtual void VisitAudioSources(AudioSourceVisitor visit, void* userData) = 0;
};

IAudio* GetIAudio();
void SetIAudio(IAudio* value);
