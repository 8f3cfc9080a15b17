using System;
using System.Diagnostics;
using System.Text;

namespace ZelvaEngine
{
    // Text of managed exceptions and stack traces for the engine's log.
    public static class StackTraceUtility
    {
        static string projectFolder = "";

        public static void SetProjectFolder(string folder)
        {
            projectFolder = folder == null ? "" : folder.Replace('\\', '/');
        }

        public static string ExtractStackTrace()
        {
            return ExtractFormattedStackTrace(new StackTrace(1, true));
        }

        // Message ("Type: message") and stack trace of an exception and its inner ones.
        public static void ExtractStringFromExceptionInternal(object exceptionObject, out string message,
                                                              out string stackTrace)
        {
            Exception exception = exceptionObject as Exception;
            if (exception == null)
                throw new ArgumentException("ExtractStringFromExceptionInternal called with a non-exception.");
            StringBuilder trace = new StringBuilder();
            message = exception.GetType().Name + (string.IsNullOrEmpty(exception.Message) ? "" : ": " + exception.Message);
            for (Exception current = exception; current != null; current = current.InnerException)
            {
                if (current != exception)
                    trace.Append("Rethrow as ").Append(current.GetType().Name).Append(": ").Append(current.Message).Append('\n');
                trace.Append(ExtractFormattedStackTrace(new StackTrace(current, true)));
            }
            stackTrace = trace.ToString();
        }

        // Paths inside the project become relative to it.
        public static string PostprocessStacktrace(string oldString, bool stripEngineInternalInformation)
        {
            if (oldString == null)
                return "";
            string folder = projectFolder;
            return folder.Length == 0 ? oldString : oldString.Replace(folder, "");
        }

        static string ExtractFormattedStackTrace(StackTrace stackTrace)
        {
            StringBuilder text = new StringBuilder();
            for (int i = 0; i < stackTrace.FrameCount; i++)
            {
                StackFrame frame = stackTrace.GetFrame(i);
                var method = frame.GetMethod();
                if (method == null || method.DeclaringType == null)
                    continue;
                text.Append(method.DeclaringType.FullName).Append(':').Append(method.Name).Append(" ()");
                string file = frame.GetFileName();
                if (file != null)
                    text.Append(" (at ").Append(file.Replace('\\', '/')).Append(':').Append(frame.GetFileLineNumber()).Append(')');
                text.Append('\n');
            }
            return text.ToString();
        }
    }
}
