using System;
using System.Collections.Generic;
using System.Threading;
using ZelvaEngine;

// Managed calls of the WWW, Hash128 and Caching bindings inside a started engine.
public static class WWWProbe
{
    static string Try(Func<string> action)
    {
        try { return action(); }
        catch (Exception e) { return e.GetType().FullName + ":" + e.Message; }
    }
    static WWW Wait(WWW www)
    {
        for (int i = 0; i < 2000 && !www.isDone; ++i)
            Thread.Sleep(5);
        return www;
    }

    public static string Downloads(string url, string missingUrl, string truncatedUrl)
    {
        Dictionary<string, string> headers = new Dictionary<string, string>();
        headers["X-Probe"] = "1";
        WWW www = Wait(new WWW(url, null, headers));
        string done = www.isDone + "," + www.bytes.Length + "," + www.text + "," + www.size + "," + (www.error == null) + "," +
                      (www.url == url) + "," + (www.progress == 1) + "," + www.bytesDownloaded + "," +
                      www.responseHeadersString.Contains("Content-Length") + "," + www.texture.width + "," + (www.assetBundle == null);
        www.Dispose();
        www.Dispose();
        string disposed = Try(() => www.isDone.ToString()) + "|" + Try(() => www.bytes.Length.ToString());

        WWW missing = Wait(new WWW(missingUrl));
        string failed = (missing.error != null) + "," + missing.size + "," + (missing.assetBundle == null);
        WWW truncated = Wait(new WWW(truncatedUrl));
        string cut = (truncated.error != null) + "," + truncated.size;
        missing.Dispose();
        truncated.Dispose();
        return done + "|" + disposed + "|" + failed + "|" + cut;
    }

    public static string Hashes()
    {
        Hash128 parsed = Hash128.Parse("0123456789abcdefFEDCBA9876543210");
        string shortText = Hash128.Parse("0123456789abcdef0123456789abcde").ToString();
        string longText = Hash128.Parse("00112233445566778899aabbccddeeff0011223344").ToString();
        return parsed.ToString() + "|" + shortText + "|" + longText + "|" + Hash128.Parse("zz01").ToString() + "|" +
               new Hash128(1, 0, 0, 0).ToString() + "|" + parsed.isValid + "," + new Hash128().isValid;
    }

    public static string Cache()
    {
        return Caching.GetVersionFromCache("http://x/y") + "," + Caching.DeleteFromCache("http://x/y") + "," + Caching.index.Length + "," +
               (Caching.spaceFree == Caching.maximumAvailableDiskSpace - Caching.spaceOccupied) + "," +
               Caching.IsVersionCached("http://127.0.0.1/none.bundle", Hash128.Parse("01"));
    }
}
