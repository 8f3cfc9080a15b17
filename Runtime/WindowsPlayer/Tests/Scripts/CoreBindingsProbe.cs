using System;
using ZelvaEngine;

// Managed calls of the player's parts of the core binding tables: keys, logging and the
// screenshot request.
public static class CoreBindingsProbe
{
    static string Try(Func<string> action)
    {
        try { return action(); }
        catch (Exception e) { return e.GetType().FullName + ":" + e.Message; }
    }

    public static string Keys()
    {
        return Try(() => Input.GetKey((KeyCode)570).ToString()) + "|" + Input.GetKey(KeyCode.None) + "|" +
               Try(() => Input.GetKey("").ToString()) + "|" + Try(() => Input.GetKeyDown("no such key").ToString()) + "|" +
               Try(() => Input.GetMouseButton(7).ToString()) + "|" + Input.GetMouseButton(0) + "|" +
               Try(() => Input.GetAccelerationEvent(0).deltaTime.ToString()) + "|" + Input.GetJoystickNames().Length + "|" +
               Input.GetAxis("no such axis").Equals(0.0f);
    }

    // The level travels unchanged (the binding is internal to the engine assembly).
    public static void Log(int level, string message)
    {
        typeof(Debug).GetMethod("Internal_Log", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static)
            .Invoke(null, new object[] { level, message, null });
    }

    public static void LogMessage(string message) { Debug.Log(message); }

    public static void Screenshot(string path, int factor) { Application.CaptureScreenshot(path, factor); }
}
