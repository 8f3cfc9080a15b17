using System;
using System.Runtime.CompilerServices;

// Script log entries.
namespace ZelvaEngine
{
    public sealed partial class Debug
    {
        public static void Log(object message) { Internal_Log(0, message != null ? message.ToString() : "Null", null); }
        public static void Log(object message, Object context) { Internal_Log(0, message != null ? message.ToString() : "Null", context); }
        public static void LogWarning(object message) { Internal_Log(1, message != null ? message.ToString() : "Null", null); }
        public static void LogWarning(object message, Object context) { Internal_Log(1, message != null ? message.ToString() : "Null", context); }
        public static void LogError(object message) { Internal_Log(2, message != null ? message.ToString() : "Null", null); }
        public static void LogError(object message, Object context) { Internal_Log(2, message != null ? message.ToString() : "Null", context); }
        public static void LogException(Exception exception) { Internal_LogException(exception, null); }
        public static void LogException(Exception exception, Object context) { Internal_LogException(exception, context); }

        // The message formatted as string.Format formats it (its FormatException included).
        public static void LogFormat(string format, params object[] args) { Log(string.Format(format, args)); }
        public static void LogFormat(Object context, string format, params object[] args) { Log(string.Format(format, args), context); }
        public static void LogWarningFormat(string format, params object[] args) { LogWarning(string.Format(format, args)); }
        public static void LogWarningFormat(Object context, string format, params object[] args) { LogWarning(string.Format(format, args), context); }
        public static void LogErrorFormat(string format, params object[] args) { LogError(string.Format(format, args)); }
        public static void LogErrorFormat(Object context, string format, params object[] args) { LogError(string.Format(format, args), context); }

        // A false condition logs an assertion entry; the script goes on.
        public static void Assert(bool condition) { if (!condition) Internal_Log(3, "Assertion failed", null); }
        public static void Assert(bool condition, Object context) { if (!condition) Internal_Log(3, "Assertion failed", context); }
        public static void Assert(bool condition, object message) { if (!condition) LogAssertion(message); }
        public static void Assert(bool condition, object message, Object context) { if (!condition) LogAssertion(message, context); }
        public static void AssertFormat(bool condition, string format, params object[] args) { if (!condition) LogAssertion(string.Format(format, args)); }

        public static void DrawLine(Vector3 start, Vector3 end) { DrawLine(start, end, Color.white, 0f, true); }
        public static void DrawLine(Vector3 start, Vector3 end, Color color) { DrawLine(start, end, color, 0f, true); }
        public static void DrawLine(Vector3 start, Vector3 end, Color color, float duration) { DrawLine(start, end, color, duration, true); }
        public static void DrawLine(Vector3 start, Vector3 end, Color color, float duration, bool depthTest)
        {
            INTERNAL_CALL_DrawLine(ref start, ref end, ref color, duration, depthTest);
        }
        public static void DrawRay(Vector3 start, Vector3 dir) { DrawLine(start, start + dir, Color.white, 0f, true); }
        public static void DrawRay(Vector3 start, Vector3 dir, Color color) { DrawLine(start, start + dir, color, 0f, true); }
        public static void DrawRay(Vector3 start, Vector3 dir, Color color, float duration) { DrawLine(start, start + dir, color, duration, true); }
        public static void DrawRay(Vector3 start, Vector3 dir, Color color, float duration, bool depthTest) { DrawLine(start, start + dir, color, duration, depthTest); }

        // Level 0 log, 1 warning, 2 error, anything else an assertion.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_Log(int level, string msg, Object obj);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_LogException(Exception exception, Object obj);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_DrawLine(ref Vector3 start, ref Vector3 end, ref Color color, float duration, bool depthTest);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Break();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DebugBreak();
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void WriteLineToLogFile(string message);
    }
}
