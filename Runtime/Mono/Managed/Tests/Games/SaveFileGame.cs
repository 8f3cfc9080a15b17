// A game's save slots, as many games keep them: written with System.IO under
// Application.persistentDataPath and read back through WWW with a "file://" URL built from
// that path, which holds blanks (from the company and product names). A missing slot or a
// folder where a slot should be must fail with an error, so that the game starts afresh
// rather than load an empty save. Each check prints "SV OK <name>" or "SV DIFF <name>: got <x>
// expected <y>"; the last line is "SV END <ok> <diff>".
using System.Collections;
using System.IO;
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    int ok, diff;

    void Check(string name, bool pass, object got, object expected)
    {
        if (pass) { ok++; Debug.Log("SV OK " + name); }
        else { diff++; Debug.Log("SV DIFF " + name + ": got " + got + " expected " + expected); }
    }

    // A slot's text through WWW, or null with the error.
    IEnumerator Read(string url, System.Action<string, string> done)
    {
        WWW www = new WWW(url);
        yield return www;
        Check("done: " + Path.GetFileName(url), www.isDone, www.isDone, true);
        done(string.IsNullOrEmpty(www.error) ? www.text : null, www.error);
    }

    IEnumerator Start()
    {
        string root = Application.persistentDataPath;
        Check("the save folder's path has a blank", root.IndexOf(' ') >= 0, root, "a path with a blank");
        Directory.CreateDirectory(root);
        string slots = Path.Combine(root, "Save Slots");
        Directory.CreateDirectory(slots);

        string first = Path.Combine(slots, "slot 1.sav");
        string firstSave = "level=3\ngold=1250\nname=Ann\n";
        File.WriteAllText(first, firstSave);
        string text = null, error = null;
        yield return StartCoroutine(Read("file://" + first, (t, e) => { text = t; error = e; }));
        Check("a slot under a path with blanks loads", text == firstSave, text == null ? "error: " + error : text, firstSave);

        // The same slot through a URL the game escaped itself.
        string escaped = "file://" + first.Replace(" ", "%20");
        yield return StartCoroutine(Read(escaped, (t, e) => { text = t; error = e; }));
        Check("the same slot through an escaped URL", text == firstSave, text == null ? "error: " + error : text, firstSave);

        // A slot named by the player, with letters beyond ASCII.
        string named = Path.Combine(slots, "Forêt d'été.sav");
        File.WriteAllText(named, "level=7\n");
        yield return StartCoroutine(Read("file://" + named, (t, e) => { text = t; error = e; }));
        Check("a slot named beyond ASCII", text == "level=7\n", text == null ? "error: " + error : text, "level=7\\n");

        // The bytes as written, for a binary save.
        byte[] binary = { 0, 1, 2, 250, 251, 0, 7 };
        string binaryPath = Path.Combine(slots, "slot 2.bin");
        File.WriteAllBytes(binaryPath, binary);
        WWW raw = new WWW("file://" + binaryPath);
        yield return raw;
        Check("a binary slot's bytes", raw.bytes != null && raw.bytes.Length == binary.Length && raw.bytes[3] == 250 && raw.bytes[6] == 7,
              raw.bytes == null ? "null" : raw.bytes.Length.ToString(), binary.Length);

        // Slots that are not there: the game must be told, not handed an empty save.
        string missing = Path.Combine(slots, "slot 3.sav");
        yield return StartCoroutine(Read("file://" + missing, (t, e) => { text = t; error = e; }));
        Check("a missing slot fails with an error", text == null && !string.IsNullOrEmpty(error), text, "an error");
        Directory.CreateDirectory(Path.Combine(slots, "slot 4.sav"));
        yield return StartCoroutine(Read("file://" + Path.Combine(slots, "slot 4.sav"), (t, e) => { text = t; error = e; }));
        Check("a folder in a slot's place fails with an error", text == null && !string.IsNullOrEmpty(error), text, "an error");
        WWW gone = new WWW("file://" + missing);
        yield return gone;
        Check("a failed read has no bytes", gone.bytes == null || gone.bytes.Length == 0, gone.bytes == null ? 0 : gone.bytes.Length, 0);

        // A cache file under the temporary cache path, which has the same blanks.
        string cache = Path.Combine(Application.temporaryCachePath, "a.txt");
        Directory.CreateDirectory(Application.temporaryCachePath);
        File.WriteAllText(cache, "cached");
        yield return StartCoroutine(Read("file://" + cache, (t, e) => { text = t; error = e; }));
        Check("a file under the temporary cache path", text == "cached", text == null ? "error: " + error : text, "cached");

        // The game saves over the first slot and reads the new save.
        File.WriteAllText(first, firstSave + "checkpoint=2\n");
        yield return StartCoroutine(Read("file://" + first, (t, e) => { text = t; error = e; }));
        Check("a slot saved over reads the new save", text == firstSave + "checkpoint=2\n", text, firstSave + "checkpoint=2\\n");

        Directory.Delete(slots, true);
        Debug.Log("SV END " + ok + " " + diff);
        Application.Quit();
    }
}
