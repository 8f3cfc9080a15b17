using System;
using System.Runtime.CompilerServices;

namespace ZelvaEngine
{
    public sealed partial class Debug
    {
        public static void LogAssertion(object message) { Internal_Log(3, message != null ? message.ToString() : "Null", null); }
        public static void LogAssertion(object message, Object context) { Internal_Log(3, message != null ? message.ToString() : "Null", context); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ClearDeveloperConsole();

        public static extern bool developerConsoleVisible
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern bool isDebugBuild
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // Shows the player's log file in the desktop's viewer.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void OpenConsoleFile();
    }

    // Writes text to the player's log as it is, without a line end. It is also the console's
    // writer (Init): the class library's own writes the standard output's descriptor itself, and
    // a write that fails there (a full disk, a file-size limit, a closed pipe) would throw an
    // IOException into the script that wrote a line. The log's own write moves to the standard
    // error when its file fails, and never throws.
    internal sealed class ZelvaLogWriter : System.IO.TextWriter
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void WriteStringToZelvaLog(string message);

        // Console.Out and Console.Error both write to the log (each wrapped by the console in a
        // writer that takes a lock, so a line written by one call stays whole).
        public static void Init()
        {
            ZelvaLogWriter writer = new ZelvaLogWriter();
            Console.SetOut(writer);
            Console.SetError(writer);
        }

        public override System.Text.Encoding Encoding { get { return System.Text.Encoding.UTF8; } }
        public override void Write(char value) { WriteStringToZelvaLog(value.ToString()); }
        public override void Write(string value) { WriteStringToZelvaLog(value); }
        public override void Write(char[] buffer, int index, int count)
        {
            WriteStringToZelvaLog(new string(buffer, index, count));
        }
        public override void WriteLine(string value) { WriteStringToZelvaLog(value + NewLine); }
    }

    // Crash reports of earlier runs; the player keeps none for scripts.
    public sealed class CrashReport
    {
        private readonly string id;
        public readonly DateTime time;
        public readonly string text;

        private CrashReport(string id, DateTime time, string text) { this.id = id; this.time = time; this.text = text; }

        public static CrashReport[] reports
        {
            get
            {
                string[] ids = GetReports();
                CrashReport[] result = new CrashReport[ids.Length];
                for (int i = 0; i < ids.Length; ++i)
                {
                    double seconds;
                    string text;
                    GetReportData(ids[i], out seconds, out text);
                    result[i] = new CrashReport(ids[i], new DateTime(1970, 1, 1).AddSeconds(seconds), text);
                }
                return result;
            }
        }

        public bool Remove() { return RemoveReport(id); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern string[] GetReports();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void GetReportData(string id, out double secondsSinceUnixEpoch, out string text);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool RemoveReport(string id);
    }

    // The profiler is not part of the player: its switches log an error and stay off.
    public sealed class Profiler
    {
        public static extern bool supported { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string logFile
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool enableBinaryLog
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void AddFramesFromFile(string file);
        public static void BeginSample(string name) { BeginSampleOnly(name); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void BeginSample(string name, Object targetObject);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void BeginSampleOnly(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void EndSample();
        public static extern int maxNumberOfSamplesPerFrame
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern uint usedHeapSize { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetRuntimeMemorySize(Object o);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern uint GetMonoHeapSize();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern uint GetMonoUsedSize();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern uint GetTotalAllocatedMemory();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern uint GetTotalUnusedReservedMemory();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern uint GetTotalReservedMemory();
    }
}
