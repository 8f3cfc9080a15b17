// Downloads from a hostile server: web streams that would unpack to far more than they weigh.
// A stream that declares more than the engine unpacks, and a directory that claims 2^32-1
// entries (past the entry limit), end their downloads with an error; a large stream that is still unpacking is
// disposed at once, and another one does not hold up the quit. The server's URL comes from
// ZELVA_GAME_SERVER; its /bomb/ paths make the streams. Each check prints "WB OK <name>" or
// "WB DIFF ..."; the last line is "WB END <ok> <diff>".
using System;
using System.Collections;
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    int ok, diff;
    string server;

    void Check(string name, bool good, object got, object expected)
    {
        if (good) { ok++; Debug.Log("WB OK " + name); }
        else { diff++; Debug.Log("WB DIFF " + name + ": got " + got + " expected " + expected); }
    }

    IEnumerator Start()
    {
        server = Environment.GetEnvironmentVariable("ZELVA_GAME_SERVER");
        if (string.IsNullOrEmpty(server))
        {
            Check("server address given", false, "nothing", "ZELVA_GAME_SERVER");
            Finish();
            yield break;
        }

        float started = Time.realtimeSinceStartup;
        WWW declared = new WWW(server + "/bomb/declared");
        yield return declared;
        string expected = "Invalid Zelva Web File (it unpacks to more than 1073741824 bytes, the limit).";
        Check("a stream declaring 4 GiB ends with the size error", declared.isDone && declared.error != null && declared.error.StartsWith(expected), declared.error, expected);
        declared.Dispose();

        WWW directory = new WWW(server + "/bomb/directory");
        yield return directory;
        string tooMany = "Invalid Zelva Web File (it names more than 16384 files, the limit).";
        Check("a directory of 2^32-1 entries ends with the entry limit's error", directory.error != null && directory.error.StartsWith(tooMany), directory.error, tooMany);
        Check("the directory was refused at once", Time.realtimeSinceStartup - started < 10f, Time.realtimeSinceStartup - started, "< 10 s");
        directory.Dispose();

        // 1000 MiB of zeros in about 150 KiB: within the engine's limit, so it unpacks until
        // it is disposed.
        WWW large = new WWW(server + "/bomb/1000");
        while (large.progress < 1f)
            yield return null;
        Check("the large stream downloaded", large.error == null && large.bytesDownloaded > 100000, large.bytesDownloaded, "> 100000 bytes");
        float unpacking = Time.realtimeSinceStartup;
        while (Time.realtimeSinceStartup - unpacking < 0.3f)
            yield return null;
        Check("the large stream is still unpacking", !large.isDone, large.isDone, false);
        float disposing = Time.realtimeSinceStartup;
        large.Dispose();
        float took = Time.realtimeSinceStartup - disposing;
        Check("disposing it while it unpacks takes less than a second", took < 1f, took, "< 1 s");

        // Left unpacking: the quit stops it.
        WWW left = new WWW(server + "/bomb/1000");
        while (left.progress < 1f)
            yield return null;
        unpacking = Time.realtimeSinceStartup;
        while (Time.realtimeSinceStartup - unpacking < 0.3f)
            yield return null;
        Finish();
    }

    void Finish()
    {
        Debug.Log("WB END " + ok + " " + diff);
        Application.Quit();
    }
}
