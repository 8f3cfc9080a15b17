using ZelvaEngine;

// A download whose server never answers, read before it completes.
public static class WWWPendingProbe
{
    public static string ReadEarly(string url)
    {
        WWW www = new WWW(url);
        byte[] bytes = www.bytes;
        string result = www.isDone + "," + (bytes != null) + "," + (bytes != null ? bytes.Length : -1);
        www.Dispose();
        return result;
    }
}
