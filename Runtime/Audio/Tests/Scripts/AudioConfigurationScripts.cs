using ZelvaEngine;

// A configuration-changed handler that rebuilds the audio system again from inside the
// notification, as a careless script would: the engine must stop the recursion.
public static class AudioConfigurationProbe
{
    public static int calls;
    public static int resetsAnswered;
    public static bool lastDeviceWasChanged;
    static bool s_Installed;

    public static void InstallRebuildingHandler()
    {
        calls = 0;
        resetsAnswered = 0;
        if (!s_Installed)
            AudioSettings.OnAudioConfigurationChanged += Rebuild;
        s_Installed = true;
    }

    public static void Remove()
    {
        if (s_Installed)
            AudioSettings.OnAudioConfigurationChanged -= Rebuild;
        s_Installed = false;
    }

    static void Rebuild(bool deviceWasChanged)
    {
        calls++;
        lastDeviceWasChanged = deviceWasChanged;
        AudioConfiguration config = AudioSettings.GetConfiguration();
        config.numRealVoices = 300; // clamped to 255 by the engine
        if (AudioSettings.Reset(config))
            resetsAnswered++;
    }

    public static int RealVoices() { return AudioSettings.GetConfiguration().numRealVoices; }
}
