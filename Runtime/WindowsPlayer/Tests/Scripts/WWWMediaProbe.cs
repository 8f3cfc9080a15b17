using System;
using System.Threading;
using ZelvaEngine;

// Managed calls of the WWW bindings that make audio clips and movie textures of downloads.
public static class WWWMediaProbe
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
    static string Describe(AudioClip clip)
    {
        if (clip == null)
            return "null";
        return clip.samples + "," + clip.channels + "," + clip.frequency + "," + clip.isReadyToPlay;
    }

    // The clip of each URL fetched as given (with the stream flag and type), one result a URL.
    public static string Clips(string urls, string streamFlags, string types)
    {
        string[] list = urls.Split(' ');
        string result = "";
        for (int i = 0; i < list.Length; ++i)
        {
            WWW www = Wait(new WWW(list[i]));
            AudioClip clip = www.GetAudioClip(true, streamFlags[i] == 's', (AudioType)int.Parse(types.Split(' ')[i]));
            result += (i > 0 ? "|" : "") + Describe(clip);
            www.Dispose();
        }
        return result;
    }

    // The default members over one download: audioClip, the compressed clip, the movie and
    // both after Dispose.
    public static string Members(string url)
    {
        WWW www = Wait(new WWW(url));
        string result = Describe(www.audioClip) + "|" + Describe(www.GetAudioClipCompressed(false)) + "|" +
                        (www.movie != null);
        www.Dispose();
        return result + "|" + Try(() => Describe(www.audioClip)) + "|" + Try(() => (www.movie != null).ToString());
    }

    public static string Movie(string url)
    {
        WWW www = Wait(new WWW(url));
        MovieTexture movie = www.movie;
        if (movie == null)
            return "null";
        movie.Play();
        AudioClip clip = movie.audioClip;
        string result = movie.isReadyToPlay + "," + movie.isPlaying + "," + movie.width + "x" + movie.height + "," +
                        (int)(movie.duration * 100 + 0.5f) + "," + (clip == null ? "no clip" : clip.channels + "," + clip.frequency);
        www.Dispose();
        return result;
    }

    public static string Cached(string url)
    {
        WWW www = WWW.LoadFromCacheOrDownload(url, Hash128.Parse("01"));
        string result = (www.audioClip == null) + "," + (www.movie == null);
        www.Dispose();
        return result;
    }
}
