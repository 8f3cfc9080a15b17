// A web high-score table: the table is read from the game's server, a new score is posted as a
// form (and once more with a replay file attached), and the server's answers are checked. The
// server's URL comes from ZELVA_GAME_SERVER; its /site/ path serves files and /echo answers a
// POST with its body. Each check prints "WS OK <name>" or "WS DIFF ..."; the last line is
// "WS END <ok> <diff>".
using System;
using System.Collections;
using System.Collections.Generic;
using System.Text;
using ZelvaEngine;
using ZelvaEngine.Experimental.Networking;

public class SamplePlayer : MonoBehaviour
{
    int ok, diff;
    string server;

    struct Entry
    {
        public string name;
        public int score;
    }

    void Check(string name, bool good, object got, object expected)
    {
        if (good) { ok++; Debug.Log("WS OK " + name); }
        else { diff++; Debug.Log("WS DIFF " + name + ": got " + got + " expected " + expected); }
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

        // The table.
        WWW table = new WWW(server + "/site/scores.txt");
        yield return table;
        Check("table downloaded", string.IsNullOrEmpty(table.error) && table.isDone, table.error, "no error");
        List<Entry> scores = Parse(table.text);
        Check("three entries", scores.Count == 3, scores.Count, 3);
        Check("best first", scores.Count == 3 && scores[0].name == "Ann" && scores[0].score == 900, scores.Count > 0 ? scores[0].name : "", "Ann 900");

        // A new score, posted as form fields.
        WWWForm form = new WWWForm();
        form.AddField("player", "Zed Z&Co");
        form.AddField("score", 1000);
        Check("form content type", form.headers["Content-Type"] == "application/x-www-form-urlencoded", form.headers["Content-Type"], "url-encoded");
        WWW post = new WWW(server + "/echo", form);
        yield return post;
        Check("post answered", string.IsNullOrEmpty(post.error), post.error, "no error");
        Dictionary<string, string> fields = ParseForm(post.text);
        Check("posted player name", fields.ContainsKey("player") && fields["player"] == "Zed Z&Co", post.text, "player=Zed Z&Co");
        Check("posted score", fields.ContainsKey("score") && fields["score"] == "1000", post.text, "score=1000");
        Check("escaped form body", post.text == "player=Zed+Z%26Co&score=1000", post.text, "player=Zed+Z%26Co&score=1000");
        Check("escape and unescape", WWW.UnEscapeURL(WWW.EscapeURL("Ünïcode 100%")) == "Ünïcode 100%", WWW.EscapeURL("Ünïcode 100%"), "a round trip");

        // The same score with a replay file: a multipart form.
        byte[] replay = new byte[300];
        for (int i = 0; i < replay.Length; i++) replay[i] = (byte)(i * 7);
        WWWForm upload = new WWWForm();
        upload.AddField("player", "Zed");
        upload.AddBinaryData("replay", replay, "run1.rep", "application/x-replay");
        string contentType = upload.headers["Content-Type"];
        Check("multipart content type", contentType.StartsWith("multipart/form-data; boundary="), contentType, "multipart");
        string boundary = contentType.Substring(contentType.IndexOf('=') + 1).Trim('"');
        WWW uploaded = new WWW(server + "/echo", upload.data, upload.headers);
        yield return uploaded;
        byte[] echoed = uploaded.bytes;
        string echoedText = Encoding.ASCII.GetString(echoed);
        Check("multipart body has both parts", echoedText.Contains("name=\"player\"") && echoedText.Contains("filename=\"run1.rep\"") &&
              echoedText.Contains("Content-Type: application/x-replay"), echoedText.Length, "the field and the file");
        Check("multipart body ends with its boundary", echoedText.EndsWith("--" + boundary + "--\r\n"), echoedText.Substring(Math.Max(0, echoedText.Length - 60)), boundary);
        Check("replay bytes intact", Contains(echoed, replay), echoed.Length, "the replay's 300 bytes");
        Expect<ArgumentException>("a field name with a line break", () => upload.AddField("bad\r\nX-Injected: 1", "x"));
        Expect<ArgumentNullException>("binary data without bytes", () => upload.AddBinaryData("empty", null));

        // The web requests of the newer API.
        ZelvaWebRequest request = ZelvaWebRequest.Post(server + "/echo", form);
        yield return request.Send();
        Check("request post answered 200", request.responseCode == 200 && !request.isError, request.responseCode, 200);
        Check("request posted the form", request.downloadHandler.text == "player=Zed+Z%26Co&score=1000", request.downloadHandler.text, "the form body");
        ZelvaWebRequest get = ZelvaWebRequest.Get(server + "/site/scores.txt");
        yield return get.Send();
        Check("request get of the table", get.responseCode == 200 && Parse(get.downloadHandler.text).Count == 3, get.responseCode, 200);
        ZelvaWebRequest missing = ZelvaWebRequest.Get(server + "/site/nothing.txt");
        yield return missing.Send();
        Check("missing table answers 404", missing.responseCode == 404, missing.responseCode, 404);
        Dictionary<string, string> plain = new Dictionary<string, string>();
        plain["player"] = "Amy";
        ZelvaWebRequest dictionaryPost = ZelvaWebRequest.Post(server + "/echo", plain);
        yield return dictionaryPost.Send();
        Check("post of a field dictionary", dictionaryPost.downloadHandler.text == "player=Amy", dictionaryPost.downloadHandler.text, "player=Amy");

        // A method is one word of the request line: one that could start a header line of its
        // own is refused before anything is sent.
        ZelvaWebRequest injected = new ZelvaWebRequest(server + "/echo", "GET /x HTTP/1.1\r\nX-Injected: m\r\nX-Pad:");
        yield return injected.Send();
        Check("a method holding a line break is refused", injected.isError && injected.error == "Invalid HTTP Method", injected.error, "Invalid HTTP Method");

        WWW gone = new WWW(server + "/site/nothing.txt");
        yield return gone;
        Check("missing file reports an error", !string.IsNullOrEmpty(gone.error), gone.error, "an error");

        // The bundle cache by version number.
        string bundleUrl = server + "/site/levels.bundle";
        Check("version not cached yet", !Caching.IsVersionCached(bundleUrl, 3), true, false);

        scores.Add(new Entry { name = "Zed", score = 1000 });
        scores.Sort((a, b) => b.score.CompareTo(a.score));
        Check("new best score on top", scores[0].name == "Zed" && scores.Count == 4, scores[0].name, "Zed");
        Check("finished within the time", Time.realtimeSinceStartup - started < 30f, Time.realtimeSinceStartup - started, "< 30 s");
        Finish();
    }

    void Expect<T>(string name, Action action) where T : Exception
    {
        try { action(); Check(name, false, "no exception", typeof(T).Name); }
        catch (T) { Check(name, true, "", ""); }
        catch (Exception e) { Check(name, false, e.GetType().Name, typeof(T).Name); }
    }

    static List<Entry> Parse(string text)
    {
        List<Entry> entries = new List<Entry>();
        foreach (string line in text.Split('\n'))
        {
            string[] parts = line.Trim().Split(' ');
            int score;
            if (parts.Length == 2 && int.TryParse(parts[1], out score))
                entries.Add(new Entry { name = parts[0], score = score });
        }
        entries.Sort((a, b) => b.score.CompareTo(a.score));
        return entries;
    }

    static Dictionary<string, string> ParseForm(string body)
    {
        Dictionary<string, string> fields = new Dictionary<string, string>();
        foreach (string pair in body.Split('&'))
        {
            int eq = pair.IndexOf('=');
            if (eq > 0)
                fields[WWW.UnEscapeURL(pair.Substring(0, eq))] = WWW.UnEscapeURL(pair.Substring(eq + 1));
        }
        return fields;
    }

    static bool Contains(byte[] haystack, byte[] needle)
    {
        for (int i = 0; i + needle.Length <= haystack.Length; i++)
        {
            int j = 0;
            while (j < needle.Length && haystack[i + j] == needle[j]) j++;
            if (j == needle.Length) return true;
        }
        return false;
    }

    void Finish()
    {
        Debug.Log("WS END " + ok + " " + diff);
        Application.Quit();
    }
}
