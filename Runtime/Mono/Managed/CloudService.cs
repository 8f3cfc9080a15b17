using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace ZelvaEngine.Cloud.Service
{
    public enum CloudServiceType
    {
        Unknown = 0,
        Analytics = 1,
        EditorAnalytics = 2
    }

    // Where and how queued events are uploaded: at most eventsPerUpload events per POST of
    // {"<headerKey>":<session header>,"<eventsKey>":[...]} to url; a failed upload waits the
    // next of retryIntervals (seconds; the last one repeats).
    [StructLayout(LayoutKind.Sequential)]
    public sealed class CloudServiceConfig
    {
        public int eventsPerUpload = 1;
        public string headerKey = "header";
        public string eventsKey = "events";
        public string url = "";
        public int[] retryIntervals = new int[0];
    }

    [Flags]
    public enum CloudEventFlags
    {
        None = 0,
        FlushNow = 1, // the event's block is closed at once
        WriteNow = 2 // the event's block is written to disk at once
    }

    // A cloud service of the player: an event queue stored below serviceFolderName and
    // uploaded to the configured service, and the service's own files.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class CloudService : IDisposable
    {
        internal IntPtr m_Ptr;

        public CloudService(CloudServiceType serviceType) { InternalCreate((int)serviceType); }
        ~CloudService() { InternalDestroy(); }
        public void Dispose() { InternalDestroy(); GC.SuppressFinalize(this); }

        [MethodImpl(MethodImplOptions.InternalCall)] private extern void InternalCreate(int serviceType);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void InternalDestroy();

        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool Initialize(string projectId);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool StartEventHandler(string sessionInfo, int eventsPerBlock, int flushIntervalSeconds);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool PauseEventHandler(bool flushNow);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool StopEventHandler();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool PauseEventDispatcher();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool StopEventDispatcher();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ResetNetworkRetryIndex();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool QueueEvent(string eventData, CloudEventFlags flags);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool SaveFile(string fileName, string data);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string RestoreFile(string fileName);
        public extern string serviceFolderName { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public bool StartEventDispatcher(CloudServiceConfig serviceConfig, Dictionary<string, string> headers)
        {
            return InternalStartEventDispatcher(serviceConfig, FlattenHeaders(headers));
        }

        // callbackMethod on callbackObject receives (string fileName, string etag, bool changed,
        // int responseCode) once the download has ended.
        public bool SaveFileFromServer(string fileName, string url, Dictionary<string, string> headers, object callbackObject,
                                       string callbackMethod)
        {
            return InternalSaveFileFromServer(fileName, url, FlattenHeaders(headers), callbackObject, callbackMethod);
        }

        static string[] FlattenHeaders(Dictionary<string, string> headers)
        {
            if (headers == null)
                return new string[0];
            string[] pairs = new string[headers.Count * 2];
            int i = 0;
            foreach (KeyValuePair<string, string> header in headers)
            {
                pairs[i++] = header.Key;
                pairs[i++] = header.Value;
            }
            return pairs;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] private extern bool InternalStartEventDispatcher(CloudServiceConfig serviceConfig, string[] headers);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern bool InternalSaveFileFromServer(string fileName, string url, string[] headers, object callbackObject, string callbackMethod);
    }
}
