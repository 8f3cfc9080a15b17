using ZelvaEngine;

// Managed calls of the player's script bindings, invoked by the native tests.
public static class BindingsProbe
{
    public static bool HasOption(string name) { return Application.HasARGV(name); }

    public static string ValueOf(string name) { return Application.GetValueForARGV(name); }

    // The keys are made here, in managed code: the second one is not ASCII.
    public static void StorePreferences(int number, string text)
    {
        PlayerPrefs.SetInt("probe-number", number);
        PlayerPrefs.SetInt("Gr\u00f6\u00dfe-\u043a\u043b\u044e\u0447", number + 1);
        PlayerPrefs.SetString("probe-text", text);
    }

    public static int ReadNumber() { return PlayerPrefs.GetInt("probe-number", -5); }

    public static int ReadMissingNumber() { return PlayerPrefs.GetInt("probe-missing", -5); }

    public static string ReadText() { return PlayerPrefs.GetString("probe-text"); }

    public static void SetFrameRate(int rate) { Application.targetFrameRate = rate; }

    public static int FrameRate() { return Application.targetFrameRate; }

    public static string DataPath() { return Application.dataPath; }

    public static string BundleIdentifier() { return Application.bundleIdentifier; }

    public static string Version() { return Application.version; }

    public static int InstallMode() { return (int)Application.installMode; }

    public static string StreamingAssetsPath() { return Application.streamingAssetsPath; }

    public static void Keep(Object target) { Object.DontDestroyOnLoad(target); }

    public static void KeepNull() { Object.DontDestroyOnLoad(null); }

    public static void EnableKeyword(string keyword) { Shader.EnableKeyword(keyword); }

    public static void DisableKeyword(string keyword) { Shader.DisableKeyword(keyword); }

    public static bool IsKeywordEnabled(string keyword) { return Shader.IsKeywordEnabled(keyword); }
}
