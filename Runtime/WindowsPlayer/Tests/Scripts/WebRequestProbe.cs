using System;
using System.Text;
using ZelvaEngine;
using ZelvaEngine.Experimental.Networking;

// Managed calls of the web-request bindings: refusals once a request is sent, the redirect
// limit's bounds, handler creation, and script download handlers fed by the frame pump.
public static class WebRequestProbe
{
    static string Try(Action action)
    {
        try { action(); return "ok"; }
        catch (Exception e) { return e.GetType().Name + ":" + e.Message; }
    }

    static ZelvaWebRequest s_Request;
    // Progress figures in thousandths (the test runtime formats no floating-point numbers).
    static string Milli(float value) { return ((int)Math.Round(value * 1000.0f)).ToString(); }
    static RecordingHandler s_Handler;

    // A request sent to the URL, kept for the later calls.
    public static string Send(string url)
    {
        s_Request = new ZelvaWebRequest(url, "GET", new DownloadHandlerBuffer(), null);
        // The operation the script yields on.
        AsyncOperation operation = s_Request.Send();
        return operation == null ? "no operation" : "sent";
    }

    // Every setter of a sent request, and a second send.
    public static string RefusalsOfASentRequest()
    {
        ZelvaWebRequest r = s_Request;
        return Try(() => r.Send()) + "|" + Try(() => r.url = "http://127.0.0.1/") + "|" +
               Try(() => r.method = "PUT") + "|" + Try(() => r.SetRequestHeader("X-A", "b")) + "|" +
               Try(() => r.downloadHandler = null) + "|" + Try(() => r.uploadHandler = null) + "|" +
               Try(() => r.chunkedTransfer = false) + "|" + Try(() => r.useHttpContinue = false) + "|" +
               Try(() => r.redirectLimit = 3) + "|" + r.url.Length.ToString();
    }

    public static string IsDone() { return s_Request.isDone.ToString(); }

    // The results of the finished request.
    public static string Results()
    {
        ZelvaWebRequest r = s_Request;
        string error = r.error == null ? "null" : r.error;
        return r.responseCode + "|" + r.isError + "|" + error + "|" + r.errorCode + "|" + r.downloadHandler.text +
               "|" + r.GetResponseHeader("content-type") + "|" + Milli(r.downloadProgress);
    }

    public static string Limits()
    {
        ZelvaWebRequest r = new ZelvaWebRequest("http://127.0.0.1/");
        string result = Try(() => r.redirectLimit = 129) + "|" + Try(() => r.redirectLimit = 128) + "|" + r.redirectLimit;
        result += "|" + Try(() => r.SetRequestHeader("User-Agent", "x")) + "|" + Try(() => r.SetRequestHeader("A B", "x")) +
                  "|" + Try(() => r.SetRequestHeader("X-A", "a\nb")) + "|" + r.responseCode + "|" + Milli(r.uploadProgress);
        r.Dispose();
        return result + "|" + Try(() => { string u = r.url; });
    }

    public static string Handlers()
    {
        string empty = Try(() => new UploadHandlerRaw(new byte[0]));
        UploadHandlerRaw none = new UploadHandlerRaw(null);
        UploadHandlerRaw raw = new UploadHandlerRaw(Encoding.UTF8.GetBytes("abc"));
        raw.contentType = "text/plain";
        DownloadHandlerBuffer buffer = new DownloadHandlerBuffer();
        ZelvaWebRequest r = new ZelvaWebRequest("http://127.0.0.1/", "POST", buffer, raw);
        string same = (r.downloadHandler == buffer) + "," + (r.uploadHandler == raw);
        return empty + "|" + none.data.Length + "|" + raw.data.Length + "|" + raw.contentType + "|" + "[" + buffer.text + "]|" + same;
    }

    class RecordingHandler : DownloadHandlerScript
    {
        public readonly StringBuilder Log = new StringBuilder();
        readonly bool m_Refuse;
        public RecordingHandler(byte[] buffer, bool refuse) : base(buffer) { m_Refuse = refuse; }
        protected override bool ReceiveData(byte[] data, int dataLength)
        {
            Log.Append("R" + dataLength + ":" + Encoding.ASCII.GetString(data, 0, dataLength) + ";");
            return !m_Refuse;
        }
        protected override void ReceiveContentLength(int contentLength) { Log.Append("L" + contentLength + ";"); }
        protected override void CompleteContent() { Log.Append("C;"); }
        protected override float GetProgress() { return 2.5f; }
    }

    // A request whose body goes to a script handler with a 3-byte buffer.
    public static string SendToScript(string url, bool refuse)
    {
        s_Handler = new RecordingHandler(new byte[3], refuse);
        s_Request = new ZelvaWebRequest(url, "GET", s_Handler, null);
        s_Request.Send();
        return "sent";
    }

    public static string ScriptLog()
    {
        return s_Handler.Log.ToString() + "|" + s_Request.isDone + "|" + s_Request.errorCode + "|" + Milli(s_Request.downloadProgress);
    }
}
