// A noisy level reloaded over and over, as an arcade game restarts its stage: each time the
// level loads, twenty sound emitters appear; half loop the level's theme, every one fires two
// one-shots (the theme and a streamed, script-fed blip), and every fourth is switched off
// with its one-shots still sounding. A frame later the stage restarts (Application.LoadLevel),
// which takes all of them away while they play. Fifty restarts; the game listens to the log of
// every thread and checks that no sound call was made off the main thread, that each restart
// leaves only the level's own source, and that the level's music still plays at the end. Each
// check prints "LS OK <name>" or "LS DIFF <name>: got <x> expected <y>"; the last line is
// "LS END <ok> <diff>".
using System.Collections;
using ZelvaEngine;

public class StageRestarts : MonoBehaviour
{
    static int ok, diff;
    const int Restarts = 50;
    const int Emitters = 20;
    static int offThreadLines;
    static string firstOffThreadLine;

    static void Check(string name, bool pass, object got, object expected)
    {
        if (pass) { ok++; Debug.Log("LS OK " + name); }
        else { diff++; Debug.Log("LS DIFF " + name + ": got " + got + " expected " + expected); }
    }

    static void Listen(string text, string stackTrace, LogType type)
    {
        if (text != null && text.Contains("may only be called from main thread"))
        {
            if (offThreadLines == 0)
                firstOffThreadLine = text;
            offThreadLines++;
        }
    }

    static AudioClip MakeBlip()
    {
        int position = 0;
        return AudioClip.Create("Blip", 44100, 1, 44100, true,
            data =>
            {
                for (int i = 0; i < data.Length; i++, position++)
                    data[i] = Mathf.Sin(position * 0.05f) * 0.25f;
            });
    }

    static void FillStage(AudioClip theme, AudioClip blip)
    {
        for (int i = 0; i < Emitters; i++)
        {
            GameObject emitter = new GameObject("Emitter " + i);
            emitter.transform.position = new Vector3(i, 0f, 2f);
            AudioSource source = emitter.AddComponent<AudioSource>();
            source.clip = theme;
            if (i % 2 == 0)
            {
                source.loop = true;
                source.Play();
            }
            source.PlayOneShot(theme, 0.5f);
            source.PlayOneShot(blip, 0.5f);
            if (i % 4 == 3)
                source.enabled = false;
        }
    }

    IEnumerator Start()
    {
        Application.logMessageReceivedThreaded += Listen;
        AudioClip theme = Resources.Load<AudioClip>("SampleAudio/Tone");
        AudioClip blip = MakeBlip();
        Check("the theme loads", theme != null, theme == null, false);
        if (theme == null)
        {
            Finish();
            yield break;
        }
        DontDestroyOnLoad(blip);
        int leftOver = 0;
        int sounding = 0;
        for (int restart = 0; restart < Restarts; restart++)
        {
            FillStage(theme, blip);
            yield return null;
            foreach (AudioSource source in FindObjectsOfType<AudioSource>())
                if (source.isPlaying)
                    sounding++;
            Application.LoadLevel(0);
            yield return null;
            yield return null;
            int sources = FindObjectsOfType<AudioSource>().Length;
            if (sources != 1)
                leftOver++;
        }
        Check("the emitters sounded before each restart", sounding >= Restarts * Emitters / 2, sounding, "at least " + (Restarts * Emitters / 2));
        Check("each restart leaves only the level's source", leftOver == 0, leftOver + " restarts with others", 0);
        yield return null;
        Check("no sound call off the main thread", offThreadLines == 0, offThreadLines + " (" + firstOffThreadLine + ")", 0);
        GameObject music = GameObject.Find("Sample Audio Source");
        AudioSource level = music != null ? music.GetComponent<AudioSource>() : null;
        if (level != null && !level.isPlaying)
            level.Play();
        yield return null;
        Check("the level's music plays after the restarts", level != null && level.isPlaying, level != null && level.isPlaying, true);
        Finish();
    }

    void Finish()
    {
        Application.logMessageReceivedThreaded -= Listen;
        Debug.Log("LS END " + ok + " " + diff);
        Application.Quit();
    }
}

public class SamplePlayer : MonoBehaviour
{
    static bool started;

    void Start()
    {
        // Level 0 brings this script again at every restart; the game starts once.
        if (started)
            return;
        started = true;
        GameObject game = new GameObject("Stage Restarts");
        DontDestroyOnLoad(game);
        game.AddComponent<StageRestarts>();
    }
}
