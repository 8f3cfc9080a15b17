using System;
using System.Reflection;
using ZelvaEngine;

// Managed calls of the script API's bindings: log entries, the profiler, preferences, system
// information, math and layers.
public static class ScriptApiProbe
{
    static string Try(Func<string> action)
    {
        try { return action(); }
        catch (Exception e) { return e.GetType().FullName + ":" + e.Message; }
    }

    static object CallInternal(Type type, string name, params object[] arguments)
    {
        return type.GetMethod(name, BindingFlags.NonPublic | BindingFlags.Public | BindingFlags.Static).Invoke(null, arguments);
    }

    public static void LogAtLevel(int level, string message, ZelvaEngine.Object context)
    {
        CallInternal(typeof(Debug), "Internal_Log", level, message, context);
    }

    public static void WriteToLog(string text)
    {
        CallInternal(typeof(Debug).Assembly.GetType("ZelvaEngine.ZelvaLogWriter"), "WriteStringToZelvaLog", text);
    }

    public static string DeveloperConsole(bool show)
    {
        Debug.ClearDeveloperConsole();
        Debug.developerConsoleVisible = show;
        return Debug.developerConsoleVisible.ToString();
    }

    public static string Profiling()
    {
        Profiler.enabled = true;
        Profiler.enabled = true;
        return Profiler.enabled + "|" + Profiler.supported + "|" + (Profiler.logFile == null) + "|" +
               CrashReport.reports.Length + "|" + (Profiler.GetTotalReservedMemory() >= Profiler.GetTotalAllocatedMemory());
    }

    public static string Preferences()
    {
        PlayerPrefs.SetInt("a", 5);
        PlayerPrefs.SetFloat("f", 1.5f);
        string before = PlayerPrefs.GetInt("a") + "," + PlayerPrefs.GetInt("f", -1) + "," + F(PlayerPrefs.GetFloat("f")) + "," + PlayerPrefs.HasKey("a");
        PlayerPrefs.DeleteAll();
        return before + "|" + PlayerPrefs.HasKey("a") + "," + PlayerPrefs.HasKey("f");
    }

    public static string RefusedPreference()
    {
        return Try(() => { PlayerPrefs.SetInt("refused", 1); return "stored"; }) + "|" +
               Try(() => { PlayerPrefs.SetFloat("refused", 1.0f); return "stored"; });
    }

    public static string Machine()
    {
        return Try(() => SystemInfo.SupportsRenderTextureFormat(22).ToString()) + "|" +
               Try(() => SystemInfo.SupportsRenderTextureFormat(-1).ToString()) + "|" +
               Try(() => SystemInfo.SupportsRenderTextureFormat(21).ToString()) + "|" +
               Try(() => SystemInfo.SupportsTextureFormat(0).ToString()) + "|" +
               Try(() => SystemInfo.SupportsTextureFormat(62).ToString()) + "|" +
               Try(() => SystemInfo.SupportsTextureFormat(61).ToString()) + "|" +
               SystemInfo.deviceType + "," + SystemInfo.supportsAccelerometer + "," + SystemInfo.supportsGyroscope + "," +
               SystemInfo.supportsLocationService + "," + SystemInfo.supportsVibration + "|" +
               (SystemInfo.processorCount > 0) + "," + SystemInfo.operatingSystem.StartsWith("Linux") + "," +
               (SystemInfo.deviceUniqueIdentifier.Length == 40);
    }

    // Floats in millionths (the runtime's float formatting needs a native helper it lacks here).
    static string F(float value) { return ((long)Math.Round(value * 1000000.0)).ToString(); }
    static string Q(Quaternion q) { return F(q.x) + "," + F(q.y) + "," + F(q.z) + "," + F(q.w); }

    public static string MathAndLayers()
    {
        Quaternion half = new Quaternion(0, 0, 2, 2);
        Matrix4x4 zero = new Matrix4x4();
        Matrix4x4 inverse = Matrix4x4.Inverse(zero);
        Bounds box = new Bounds(); box.extents = new Vector3(1, 1, 1);
        Color32 parsed;
        bool refused = ColorUtility.TryParseHtmlString("#12", out parsed);
        Color32 red;
        bool ok = ColorUtility.TryParseHtmlString("#FF000080", out red);
        return Mathf.NextPowerOfTwo(0) + "," + Mathf.NextPowerOfTwo(1) + "," + Mathf.NextPowerOfTwo(5) + "," +
               Mathf.ClosestPowerOfTwo(6) + "," + Mathf.ClosestPowerOfTwo(5) + "," + Mathf.IsPowerOfTwo(0) + "," +
               (Mathf.GammaToLinearSpace(2.0f) == (float)Math.Pow(2.0, 2.2f)) + "|" +
               Q(Quaternion.AngleAxis(90, new Vector3(0, 0, 0))) + "|" + Q(Quaternion.AngleAxis(90, new Vector3(0, 0, 2))) + "|" +
               Q(Quaternion.Inverse(half)) + "|" + Q(Quaternion.LookRotation(new Vector3(0, 0, 0))) + "|" +
               (inverse.m00 == 0 && inverse.m33 == 0 && inverse.m12 == 0) + "|" +
               box.Contains(new Vector3(1, 1, 1)) + "," + box.Contains(new Vector3(1.01f, 0, 0)) + "," + F(box.SqrDistance(new Vector3(3, 1, 1))) + "|" +
               refused + "," + parsed.r + "," + parsed.a + "," + ok + "," + red.r + "," + red.a + "|" +
               F(Mathf.HalfToFloat(Mathf.FloatToHalf(0.5f))) + "|" +
               "[" + LayerMask.LayerToName(32) + "]," + LayerMask.NameToLayer("no such layer");
    }

    public static string ScreenAndCursor()
    {
        Resolution[] modes = Screen.resolutions;
        Resolution current = Screen.currentResolution;
        string resolutions = modes.Length + "," + modes[1].width + "x" + modes[1].height + "@" + modes[1].refreshRate + "," +
                             current.width + "x" + current.height;
        Screen.fullScreen = true;
        Screen.fullScreen = true;
        Screen.autorotateToLandscapeLeft = true;
        Screen.autorotateToPortrait = false;
        Screen.sleepTimeout = 30;
        string screen = Screen.width + "," + Screen.height + "," + Screen.fullScreen + "," + Screen.autorotateToLandscapeLeft + "," +
                        Screen.autorotateToLandscapeRight + "," + Screen.sleepTimeout;
        Cursor.visible = false;
        Cursor.lockState = CursorLockMode.Confined;
        Cursor.SetCursor(null, new Vector2(), CursorMode.Auto);
        return resolutions + "|" + screen + "|" + Cursor.visible + "," + Cursor.lockState;
    }

    public static void RequestResolution() { Screen.SetResolution(1024, 768, false, 75); }
}
