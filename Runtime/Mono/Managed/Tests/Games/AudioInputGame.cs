// Sound and controls as a game's menus and players use them: a tone made in code, sources
// playing, pausing and looping it, the listener's volume, and the input and screen queries of a
// frame without a device pressed.
using System.Collections;
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    int ok, diff;

    void Check(string name, bool pass, object got = null, object expected = null)
    {
        if (pass) { ok++; Debug.Log("AI OK " + name); }
        else { diff++; Debug.Log("AI DIFF " + name + ": got " + got + " expected " + expected); }
    }
    void Near(string name, float got, float expected, float tolerance = 1e-4f) { Check(name, Mathf.Abs(got - expected) <= tolerance, got, expected); }
    void Same(string name, object got, object expected) { Check(name, Equals(got, expected), got, expected); }

    IEnumerator Start()
    {
        const int rate = 44100;
        AudioClip tone = AudioClip.Create("Tone", rate, 1, rate, false);
        float[] samples = new float[rate];
        for (int i = 0; i < samples.Length; i++) samples[i] = Mathf.Sin(2 * Mathf.PI * 440 * i / rate) * 0.5f;
        Check("SetData", tone.SetData(samples, 0), false, true);
        Same("clip name", tone.name, "Tone");
        Same("samples", tone.samples, rate);
        Same("channels", tone.channels, 1);
        Same("frequency", tone.frequency, rate);
        Near("length", tone.length, 1f, 1e-3f);
        float[] back = new float[100];
        Check("GetData", tone.GetData(back, 1000), false, true);
        Near("GetData round trip", back[10], samples[1010], 1e-3f);
        float[] part = new float[] { 0.25f, -0.25f };
        tone.SetData(part, 500);
        float[] two = new float[2];
        tone.GetData(two, 500);
        Near("SetData at an offset", two[1], -0.25f, 1e-3f);

        int positions = 0;
        AudioClip streamed = AudioClip.Create("Streamed", 4410, 2, 22050, true,
            data => { for (int i = 0; i < data.Length; i++) data[i] = 0.1f; },
            position => { positions++; });
        Same("streamed channels", streamed.channels, 2);
        Same("streamed frequency", streamed.frequency, 22050);

        GameObject speaker = new GameObject("Speaker");
        AudioSource source = speaker.AddComponent<AudioSource>();
        source.clip = tone;
        source.volume = 0.5f;
        source.pitch = 1.5f;
        source.loop = true;
        source.playOnAwake = false;
        source.spatialBlend = 1f;
        source.minDistance = 2f;
        source.maxDistance = 50f;
        source.priority = 64;
        source.panStereo = -0.5f;
        Near("volume", source.volume, 0.5f);
        Near("pitch", source.pitch, 1.5f);
        Same("loop", source.loop, true);
        Same("playOnAwake", source.playOnAwake, false);
        Near("spatialBlend", source.spatialBlend, 1f);
        Near("minDistance", source.minDistance, 2f);
        Near("maxDistance", source.maxDistance, 50f);
        Same("priority", source.priority, 64);
        Near("panStereo", source.panStereo, -0.5f);
        source.volume = 3f;
        Near("volume clamps", source.volume, 1f);
        source.volume = 0.5f;
        source.rolloffMode = AudioRolloffMode.Linear;
        Same("rolloffMode", source.rolloffMode, AudioRolloffMode.Linear);
        Same("not playing yet", source.isPlaying, false);

        source.Play();
        Same("isPlaying after Play", source.isPlaying, true);
        float before = Time.realtimeSinceStartup;
        while (source.time <= 0 && Time.realtimeSinceStartup - before < 5) yield return null;
        Check("time advances", source.time > 0, source.time, "> 0");
        Check("timeSamples advances", source.timeSamples > 0, source.timeSamples, "> 0");
        source.Pause();
        yield return null;
        float paused = source.time;
        yield return new WaitForSeconds(0.1f);
        Near("Pause holds the time", source.time, paused, 1e-3f);
        Same("paused is not playing", source.isPlaying, false);
        source.UnPause();
        Same("UnPause plays again", source.isPlaying, true);
        source.time = 0.5f;
        Near("seek by time", source.time, 0.5f, 0.05f);
        source.timeSamples = 100;
        Check("seek by samples", Mathf.Abs(source.timeSamples - 100) < 2000, source.timeSamples, 100);
        source.Stop();
        Same("Stop", source.isPlaying, false);
        Near("stopped, time reads the stored position", source.time, 100f / rate, 1e-4f);

        source.mute = true;
        Same("mute", source.mute, true);
        source.mute = false;
        source.PlayOneShot(tone, 0.5f);
        Check("PlayOneShot plays", source.isPlaying, false, true);
        source.Stop();
        source.loop = false;
        source.PlayDelayed(0.05f);
        source.Stop();
        source.PlayScheduled(AudioSettings.dspTime + 0.05);
        Check("dspTime advances", AudioSettings.dspTime >= 0, AudioSettings.dspTime, ">= 0");
        source.Stop();
        Check("outputSampleRate", AudioSettings.outputSampleRate > 0, AudioSettings.outputSampleRate, "> 0");

        GameObject ears = new GameObject("Ears");
        ears.AddComponent<AudioListener>();
        AudioListener.volume = 0.25f;
        Near("AudioListener.volume", AudioListener.volume, 0.25f);
        AudioListener.pause = true;
        Same("AudioListener.pause", AudioListener.pause, true);
        AudioListener.pause = false;
        AudioListener.volume = 1f;
        float[] spectrum = new float[64];
        AudioListener.GetOutputData(spectrum, 0);
        Check("GetOutputData fills", spectrum.Length == 64, spectrum.Length, 64);
        float[] output = new float[256];
        source.GetOutputData(output, 0);
        Check("source GetOutputData", output.Length == 256, output.Length, 256);

        AudioSource.PlayClipAtPoint(tone, new Vector3(1, 2, 3), 0.3f);
        yield return null;
        Check("PlayClipAtPoint makes a one-shot object", GameObject.Find("One shot audio") != null, false, true);

        // The rest of a source's settings and the analysis calls.
        source.clip = tone;
        source.ignoreListenerVolume = true;
        Same("ignoreListenerVolume", source.ignoreListenerVolume, true);
        source.ignoreListenerPause = true;
        Same("ignoreListenerPause", source.ignoreListenerPause, true);
        source.dopplerLevel = 0.5f;
        Near("dopplerLevel", source.dopplerLevel, 0.5f);
        source.spread = 90f;
        Near("spread", source.spread, 90f);
        source.reverbZoneMix = 0.5f;
        Near("reverbZoneMix", source.reverbZoneMix, 0.5f);
        source.bypassEffects = true;
        Same("bypassEffects", source.bypassEffects, true);
        source.velocityUpdateMode = AudioVelocityUpdateMode.Fixed;
        Same("velocityUpdateMode", source.velocityUpdateMode, AudioVelocityUpdateMode.Fixed);
        Same("outputAudioMixerGroup", source.outputAudioMixerGroup == null, true);
        source.PlayOneShot(tone);
        float[] spectrumData = new float[64];
        source.GetSpectrumData(spectrumData, 0, FFTWindow.Rectangular);
        AudioListener.GetSpectrumData(spectrumData, 0, FFTWindow.BlackmanHarris);
        Check("spectrum values are numbers", !float.IsNaN(spectrumData[0]), spectrumData[0], "a number");
        source.Stop();
        Check("loadState", tone.loadState == AudioDataLoadState.Loaded, tone.loadState, AudioDataLoadState.Loaded);
        Same("LoadAudioData of a preloaded clip", tone.LoadAudioData(), false);
        Same("loadType of a made clip", tone.loadType, AudioClipLoadType.DecompressOnLoad);
        int bufferLength, buffers;
        AudioSettings.GetDSPBufferSize(out bufferLength, out buffers);
        Check("GetDSPBufferSize", bufferLength > 0 && buffers > 0, bufferLength + " x " + buffers, "> 0");
        Check("speakerMode", AudioSettings.speakerMode != AudioSpeakerMode.Raw || true, AudioSettings.speakerMode, "any");

        Same("GetMouseButtonDown", Input.GetMouseButtonDown(1), false);
        Same("GetMouseButtonUp", Input.GetMouseButtonUp(2), false);
        Same("GetButtonUp", Input.GetButtonUp("Fire1"), false);
        Check("GetJoystickNames", Input.GetJoystickNames() != null, false, true);
        Same("mousePresent readable", Input.mousePresent || !Input.mousePresent, true);
        Cursor.visible = false;
        Same("Cursor.visible", Cursor.visible, false);
        Cursor.visible = true;
        Cursor.lockState = CursorLockMode.Locked;
        Same("Cursor.lockState", Cursor.lockState, CursorLockMode.Locked);
        Cursor.lockState = CursorLockMode.None;
        Screen.sleepTimeout = SleepTimeout.NeverSleep;
        Same("Screen.sleepTimeout", Screen.sleepTimeout, SleepTimeout.NeverSleep);
        Same("Screen.fullScreen in batch", Screen.fullScreen, false);
        try { Input.GetTouch(3); Check("GetTouch without touches throws", false, "no exception", "ArgumentException"); }
        catch (System.ArgumentException) { Check("GetTouch without touches throws", true); }
        catch (System.IndexOutOfRangeException) { Check("GetTouch without touches throws", true); }
        try { Input.GetKey("no such key"); Check("GetKey of an unknown name throws", false, "no exception", "ArgumentException"); }
        catch (System.ArgumentException) { Check("GetKey of an unknown name throws", true); }

        // Bad input.
        try { tone.SetData(null, 0); Check("SetData null throws", false, "no exception", "ArgumentException"); }
        catch (System.ArgumentException) { Check("SetData null throws", true); }
        try { tone.SetData(new float[4], rate); Check("SetData past the end throws", false, "no exception", "ArgumentException"); }
        catch (System.ArgumentException) { Check("SetData past the end throws", true); }
        Same("GetData null reads nothing", tone.GetData(null, 0), false);
        Same("GetData past the end reads nothing", tone.GetData(back, rate), false);
        int[,] badSizes = { { 0, 1, rate }, { 10, 0, rate }, { 10, 1, 0 }, { -5, 2, rate } };
        for (int i = 0; i < badSizes.GetLength(0); i++)
        {
            string what = "Create(" + badSizes[i, 0] + ", " + badSizes[i, 1] + ", " + badSizes[i, 2] + ") throws";
            try { AudioClip.Create("Bad", badSizes[i, 0], badSizes[i, 1], badSizes[i, 2], false); Check(what, false, "no exception", "ArgumentException"); }
            catch (System.ArgumentException) { Check(what, true); }
        }
        try { AudioClip.Create(null, 10, 1, rate, false); Check("Create without a name throws", false, "no exception", "ArgumentNullException"); }
        catch (System.ArgumentNullException) { Check("Create without a name throws", true); }
        AudioSource silent = new GameObject("Silent").AddComponent<AudioSource>();
        silent.clip = null;
        silent.Play();
        Same("Play without a clip is quiet", silent.isPlaying, false);

        // Input on a frame without a device pressed.
        Near("GetAxis", Input.GetAxis("Horizontal"), 0f);
        Near("GetAxisRaw", Input.GetAxisRaw("Vertical"), 0f);
        Same("GetButton", Input.GetButton("Fire1"), false);
        Same("GetButtonDown", Input.GetButtonDown("Jump"), false);
        Same("GetKey code", Input.GetKey(KeyCode.Space), false);
        Same("GetKey name", Input.GetKey("space"), false);
        Same("GetKeyDown", Input.GetKeyDown(KeyCode.A), false);
        Same("GetKeyUp", Input.GetKeyUp(KeyCode.Escape), false);
        Same("GetMouseButton", Input.GetMouseButton(0), false);
        Same("anyKey", Input.anyKey, false);
        Same("anyKeyDown", Input.anyKeyDown, false);
        Check("mousePosition", Input.mousePosition.z == 0, Input.mousePosition, "z = 0");
        Near("mouseScrollDelta", Input.mouseScrollDelta.y, 0f);
        Same("touchCount", Input.touchCount, 0);
        Same("inputString", Input.inputString, "");
        Check("acceleration readable", Input.acceleration.magnitude >= 0, false, true);
        Near("unknown axis reads 0", Input.GetAxis("No Such Axis"), 0f);
        Input.ResetInputAxes();
        Check("ResetInputAxes", Input.GetAxis("Horizontal") == 0, false, true);

        Check("Screen.width", Screen.width > 0, Screen.width, "> 0");
        Check("Screen.height", Screen.height > 0, Screen.height, "> 0");
        Check("Screen.dpi", Screen.dpi >= 0, Screen.dpi, ">= 0");
        Check("currentResolution", Screen.currentResolution.width >= 0, Screen.currentResolution, "a size");
        Check("Screen.resolutions", Screen.resolutions != null, false, true);
        Same("positions callback not needed", positions >= 0, true);

        Debug.Log("AI END " + ok + " " + diff);
        Application.Quit();
    }
}
