using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace ZelvaEngine.Experimental.Networking
{
    // An HTTP(S) request: configure it, Send it once, then poll isDone or yield the operation.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class ZelvaWebRequest : IDisposable
    {
        internal IntPtr m_Ptr;

        public const string kHttpVerbGET = "GET";
        public const string kHttpVerbHEAD = "HEAD";
        public const string kHttpVerbPOST = "POST";
        public const string kHttpVerbPUT = "PUT";
        public const string kHttpVerbCREATE = "CREATE";
        public const string kHttpVerbDELETE = "DELETE";

        public ZelvaWebRequest() { InternalCreate(); }
        public ZelvaWebRequest(string url) : this() { this.url = url; }
        public ZelvaWebRequest(string url, string method) : this(url) { this.method = method; }
        public ZelvaWebRequest(string url, string method, DownloadHandler downloadHandler, UploadHandler uploadHandler)
            : this(url, method)
        {
            this.downloadHandler = downloadHandler;
            this.uploadHandler = uploadHandler;
        }

        public static ZelvaWebRequest Get(string uri)
        {
            return new ZelvaWebRequest(uri, kHttpVerbGET, new DownloadHandlerBuffer(), null);
        }
        public static ZelvaWebRequest Post(string uri, string postData)
        {
            ZelvaWebRequest request = new ZelvaWebRequest(uri, kHttpVerbPOST, new DownloadHandlerBuffer(), null);
            if (!string.IsNullOrEmpty(postData))
            {
                request.uploadHandler = new UploadHandlerRaw(System.Text.Encoding.UTF8.GetBytes(postData));
                request.uploadHandler.contentType = "application/x-www-form-urlencoded";
            }
            return request;
        }
        // A POST of the form's fields with its content type.
        public static ZelvaWebRequest Post(string uri, WWWForm formData)
        {
            if (formData == null)
                throw new ArgumentNullException("formData");
            ZelvaWebRequest request = new ZelvaWebRequest(uri, kHttpVerbPOST, new DownloadHandlerBuffer(), null);
            byte[] body = formData.data;
            if (body.Length > 0)
                request.uploadHandler = new UploadHandlerRaw(body);
            foreach (KeyValuePair<string, string> header in formData.headers)
                request.SetRequestHeader(header.Key, header.Value);
            if (request.uploadHandler != null)
                request.uploadHandler.contentType = formData.headers["Content-Type"];
            return request;
        }
        public static ZelvaWebRequest Post(string uri, Dictionary<string, string> formFields)
        {
            if (formFields == null)
                throw new ArgumentNullException("formFields");
            WWWForm form = new WWWForm();
            foreach (KeyValuePair<string, string> field in formFields)
                form.AddField(field.Key, field.Value);
            return Post(uri, form);
        }
        public static ZelvaWebRequest Put(string uri, string bodyData)
        {
            return Put(uri, System.Text.Encoding.UTF8.GetBytes(bodyData ?? ""));
        }
        public static ZelvaWebRequest Put(string uri, byte[] bodyData)
        {
            return new ZelvaWebRequest(uri, kHttpVerbPUT, new DownloadHandlerBuffer(), new UploadHandlerRaw(bodyData));
        }
        public static ZelvaWebRequest Head(string uri) { return new ZelvaWebRequest(uri, kHttpVerbHEAD); }
        public static ZelvaWebRequest Delete(string uri) { return new ZelvaWebRequest(uri, kHttpVerbDELETE); }
        public static ZelvaWebRequest GetAssetBundle(string uri, uint crc)
        {
            return new ZelvaWebRequest(uri, kHttpVerbGET, new DownloadHandlerAssetBundle(uri, crc), null);
        }
        public static ZelvaWebRequest GetAssetBundle(string uri, Hash128 hash, uint crc)
        {
            return new ZelvaWebRequest(uri, kHttpVerbGET, new DownloadHandlerAssetBundle(uri, hash, crc), null);
        }
        public static ZelvaWebRequest GetAssetBundle(string uri, uint version, uint crc)
        {
            return GetAssetBundle(uri, new Hash128(0u, 0u, 0u, version), crc);
        }
        public static ZelvaWebRequest GetTexture(string uri) { return GetTexture(uri, false); }
        public static ZelvaWebRequest GetTexture(string uri, bool nonReadable)
        {
            return new ZelvaWebRequest(uri, kHttpVerbGET, new DownloadHandlerTexture(!nonReadable), null);
        }

        ~ZelvaWebRequest() { InternalDestroy(); }
        public void Dispose() { InternalDestroy(); GC.SuppressFinalize(this); }

        [MethodImpl(MethodImplOptions.InternalCall)] private extern void InternalCreate();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void InternalDestroy();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern AsyncOperation InternalBegin();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void InternalAbort();
        public AsyncOperation Send() { return InternalBegin(); }
        public void Abort() { InternalAbort(); }

        [MethodImpl(MethodImplOptions.InternalCall)] private extern int InternalGetMethod();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void InternalSetMethod(int methodType);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern string InternalGetCustomMethod();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void InternalSetCustomMethod(string customMethod);
        public string method
        {
            get
            {
                switch (InternalGetMethod())
                {
                    case 0: return kHttpVerbGET;
                    case 1: return kHttpVerbPOST;
                    case 2: return kHttpVerbPUT;
                    case 3: return kHttpVerbHEAD;
                    default: return InternalGetCustomMethod();
                }
            }
            set
            {
                if (string.IsNullOrEmpty(value))
                    throw new ArgumentException("Cannot set a ZelvaWebRequest's method to an empty or null string");
                switch (value.ToUpper())
                {
                    case kHttpVerbGET: InternalSetMethod(0); break;
                    case kHttpVerbPOST: InternalSetMethod(1); break;
                    case kHttpVerbPUT: InternalSetMethod(2); break;
                    case kHttpVerbHEAD: InternalSetMethod(3); break;
                    default: InternalSetCustomMethod(value.ToUpper()); break;
                }
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] private extern string InternalGetUrl();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void InternalSetUrl(string url);
        public string url { get { return InternalGetUrl(); } set { InternalSetUrl(value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] private extern int InternalGetError();
        public extern string error { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isModifiable { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isDone { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isError { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool useHttpContinue { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool chunkedTransfer { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int redirectLimit { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float uploadProgress { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float downloadProgress { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern ulong uploadedBytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern ulong downloadedBytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern UploadHandler uploadHandler { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern DownloadHandler downloadHandler { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern long responseCode { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // The error code behind `error` (0 unless the request ended in error).
        public int errorCode { get { return InternalGetError(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern string GetRequestHeader(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InternalSetRequestHeader(string name, string value);
        public void SetRequestHeader(string name, string value)
        {
            if (name == null || name.Length == 0)
                throw new ArgumentException("Cannot set a Request Header with a null or empty name");
            if (value == null)
                throw new ArgumentException("Cannot set a Request header with a null");
            InternalSetRequestHeader(name, value);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string GetResponseHeader(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern string[] InternalGetResponseHeaderKeys();
        public Dictionary<string, string> GetResponseHeaders()
        {
            string[] keys = InternalGetResponseHeaderKeys();
            if (keys == null)
                return null;
            Dictionary<string, string> headers = new Dictionary<string, string>(keys.Length, StringComparer.OrdinalIgnoreCase);
            foreach (string key in keys)
                headers[key] = GetResponseHeader(key);
            return headers;
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public class UploadHandler : IDisposable
    {
        internal IntPtr m_Ptr;

        internal UploadHandler() {}
        ~UploadHandler() { InternalDestroy(); }
        public void Dispose() { InternalDestroy(); GC.SuppressFinalize(this); }

        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InternalCreateRaw(byte[] data);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InternalDestroy();

        public byte[] data { get { return GetData(); } }
        public string contentType { get { return GetContentType(); } set { SetContentType(value); } }
        public float progress { get { return GetProgress(); } }
        internal virtual byte[] GetData() { return null; }
        internal virtual string GetContentType() { return "None"; }
        internal virtual void SetContentType(string newContentType) {}
        internal virtual float GetProgress() { return 0.5f; }
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class UploadHandlerRaw : UploadHandler
    {
        public UploadHandlerRaw(byte[] data) { InternalCreateRaw(data); }

        [MethodImpl(MethodImplOptions.InternalCall)] private extern string InternalGetContentType();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void InternalSetContentType(string newContentType);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern byte[] InternalGetData();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern float InternalGetProgress();
        internal override string GetContentType() { return InternalGetContentType(); }
        internal override void SetContentType(string newContentType) { InternalSetContentType(newContentType); }
        internal override byte[] GetData() { return InternalGetData(); }
        internal override float GetProgress() { return InternalGetProgress(); }
    }

    [StructLayout(LayoutKind.Sequential)]
    public class DownloadHandler : IDisposable
    {
        internal IntPtr m_Ptr;

        internal DownloadHandler() {}
        ~DownloadHandler() { InternalDestroy(); }
        public void Dispose() { InternalDestroy(); GC.SuppressFinalize(this); }

        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InternalCreateString();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InternalCreateScript();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InternalCreateTexture(bool readable);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InternalCreateWebStream(string url, uint crc);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_InternalCreateWebStream(DownloadHandler self, string url, ref Hash128 hash, uint crc);
        internal void InternalCreateWebStream(string url, Hash128 hash, uint crc) { INTERNAL_CALL_InternalCreateWebStream(this, url, ref hash, crc); }
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InternalDestroy();

        public extern bool isDone { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public byte[] data { get { return GetData(); } }
        public string text { get { return GetText(); } }

        protected virtual byte[] GetData() { return null; }
        protected virtual string GetText() { return null; }
        // Script handlers override these; the engine calls them on the main thread.
        protected virtual bool ReceiveData(byte[] data, int dataLength) { return true; }
        protected virtual void ReceiveContentLength(int contentLength) {}
        protected virtual void CompleteContent() {}
        protected virtual float GetProgress() { return 0.0f; }
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class DownloadHandlerBuffer : DownloadHandler
    {
        public DownloadHandlerBuffer() { InternalCreateString(); }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern byte[] InternalGetData();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern string InternalGetText();
        protected override byte[] GetData() { return InternalGetData(); }
        protected override string GetText() { return InternalGetText(); }
        public static string GetContent(ZelvaWebRequest www) { return www.downloadHandler.text; }
    }

    [StructLayout(LayoutKind.Sequential)]
    public class DownloadHandlerScript : DownloadHandler
    {
        public DownloadHandlerScript() { InternalCreateScript(); }
        public DownloadHandlerScript(byte[] preallocatedBuffer)
        {
            if (preallocatedBuffer == null || preallocatedBuffer.Length < 1)
                throw new ArgumentException("Cannot create a preallocated-buffer DownloadHandlerScript backed by a null or zero-length array");
            InternalCreateScript();
            InternalSetPreallocatedBuffer(preallocatedBuffer);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void InternalSetPreallocatedBuffer(byte[] buffer);
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class DownloadHandlerTexture : DownloadHandler
    {
        public DownloadHandlerTexture() { InternalCreateTexture(true); }
        public DownloadHandlerTexture(bool readable) { InternalCreateTexture(readable); }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern Texture2D InternalGetTexture();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern byte[] InternalGetData();
        public Texture2D texture { get { return InternalGetTexture(); } }
        protected override byte[] GetData() { return InternalGetData(); }
        public static Texture2D GetContent(ZelvaWebRequest www) { return ((DownloadHandlerTexture)www.downloadHandler).texture; }
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class DownloadHandlerAssetBundle : DownloadHandler
    {
        public DownloadHandlerAssetBundle(string url, uint crc) { InternalCreateWebStream(url, crc); }
        public DownloadHandlerAssetBundle(string url, Hash128 hash, uint crc) { InternalCreateWebStream(url, hash, crc); }
        public extern AssetBundle assetBundle { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static AssetBundle GetContent(ZelvaWebRequest www) { return ((DownloadHandlerAssetBundle)www.downloadHandler).assetBundle; }
    }
}
