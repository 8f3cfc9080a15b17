using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace ZelvaEngine
{
    public enum AudioType { UNKNOWN = 0, ACC = 1, AIFF = 2, IT = 10, MOD = 12, MPEG = 13, OGGVORBIS = 14, S3M = 17, WAV = 20, XM = 21, XMA = 22, VAG = 23, AUDIOQUEUE = 24 }
    public sealed partial class AudioClip : Object {}
    public sealed partial class MovieTexture : Texture {}

    // An HTTP or file download; yield it (or poll isDone) before reading its results.
    public sealed partial class WWW : IDisposable
    {
        internal IntPtr m_Ptr;

        public WWW(string url) { InitWWW(url, null, new string[0]); }
        public WWW(string url, byte[] postData) { InitWWW(url, postData, new string[0]); }
        public WWW(string url, byte[] postData, Dictionary<string, string> headers)
        {
            string[] flat = new string[headers == null ? 0 : headers.Count * 2];
            int i = 0;
            if (headers != null)
                foreach (KeyValuePair<string, string> pair in headers) { flat[i++] = pair.Key; flat[i++] = pair.Value; }
            InitWWW(url, postData, flat);
        }
        internal WWW(string url, Hash128 hash, uint crc) { INTERNAL_CALL_WWW(this, url, ref hash, crc); }
        public static WWW LoadFromCacheOrDownload(string url, Hash128 hash, uint crc) { return new WWW(url, hash, crc); }
        public static WWW LoadFromCacheOrDownload(string url, Hash128 hash) { return new WWW(url, hash, 0); }

        public void Dispose() { DestroyWWW(true); }
        ~WWW() { DestroyWWW(false); }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void DestroyWWW(bool cancel);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void InitWWW(string url, byte[] postData, string[] iHeaders);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_WWW(WWW self, string url, ref Hash128 hash, uint crc);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool enforceWebSecurityRestrictions();

        public extern string responseHeadersString { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public Dictionary<string, string> responseHeaders
        {
            get
            {
                Dictionary<string, string> result = new Dictionary<string, string>();
                foreach (string line in responseHeadersString.Split('\n'))
                {
                    int colon = line.IndexOf(':');
                    if (colon > 0)
                        result[line.Substring(0, colon).Trim().ToUpper()] = line.Substring(colon + 1).Trim();
                }
                return result;
            }
        }
        public string text { get { byte[] data = bytes; return data == null ? "" : System.Text.Encoding.UTF8.GetString(data, 0, data.Length); } }
        public extern byte[] bytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int size { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern string error { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public Texture2D texture { get { return GetTexture(false); } }
        public Texture2D textureNonReadable { get { return GetTexture(true); } }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern Texture2D GetTexture(bool markNonReadable);
        public AudioClip audioClip { get { return GetAudioClip(true, false, AudioType.UNKNOWN); } }
        public AudioClip GetAudioClip(bool threeD) { return GetAudioClip(threeD, false); }
        public AudioClip GetAudioClip(bool threeD, bool stream) { return GetAudioClip(threeD, stream, AudioType.UNKNOWN); }
        public AudioClip GetAudioClip(bool threeD, bool stream, AudioType audioType) { return GetAudioClipInternal(threeD, stream, false, audioType); }
        public AudioClip GetAudioClipCompressed() { return GetAudioClipCompressed(true); }
        public AudioClip GetAudioClipCompressed(bool threeD) { return GetAudioClipCompressed(threeD, AudioType.UNKNOWN); }
        public AudioClip GetAudioClipCompressed(bool threeD, AudioType audioType) { return GetAudioClipInternal(threeD, false, true, audioType); }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern AudioClip GetAudioClipInternal(bool threeD, bool stream, bool compressed, AudioType audioType);
        public extern MovieTexture movie { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void LoadImageIntoTexture(Texture2D tex);
        public extern bool isDone { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern string GetURL(string url);
        public extern float progress { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float uploadProgress { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int bytesDownloaded { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern string url { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern AssetBundle assetBundle { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern ThreadPriority threadPriority { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    // The asset-bundle cache: its space, expiration and maintenance.
    public sealed partial class Caching
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool CleanCache();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool CleanNamedCache(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool DeleteFromCache(string url);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetVersionFromCache(string url);
        public static bool IsVersionCached(string url, Hash128 hash) { return INTERNAL_CALL_IsVersionCached(url, ref hash); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool INTERNAL_CALL_IsVersionCached(string url, ref Hash128 hash);
        public static bool MarkAsUsed(string url, Hash128 hash) { return INTERNAL_CALL_MarkAsUsed(url, ref hash); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool INTERNAL_CALL_MarkAsUsed(string url, ref Hash128 hash);
        public static extern CacheIndex[] index { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern long spaceFree { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern long maximumAvailableDiskSpace { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern long spaceOccupied { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int spaceAvailable { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int spaceUsed { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int expirationDelay { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool ready { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
