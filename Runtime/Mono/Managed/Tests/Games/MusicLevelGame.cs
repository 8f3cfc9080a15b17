// A level with its own music, as games free a level's big assets when the player leaves it:
// on entering the level its music player loads the theme by path from the resources and plays
// it on the level's audio source; on leaving, it stops it and unloads the clip with
// Resources.UnloadAsset; the next level has no music; when the player comes back, the level
// loads the theme again and it plays as before. A small driver kept across the loads walks the
// levels. The level's notes (a text asset) are unloaded and read back the same way. Each check
// prints "MU OK <name>" or "MU DIFF <name>: got <x> expected <y>"; the last line is
// "MU END <ok> <diff>".
using System.Collections;
using ZelvaEngine;

public class MusicTour : MonoBehaviour
{
    static int ok, diff;
    const string ThemePath = "SampleAudio/Tone";

    static void Check(string name, bool pass, object got, object expected)
    {
        if (pass) { ok++; Debug.Log("MU OK " + name); }
        else { diff++; Debug.Log("MU DIFF " + name + ": got " + got + " expected " + expected); }
    }

    static AudioSource FindMusicSource()
    {
        GameObject holder = GameObject.Find("Sample Audio Source");
        return holder != null ? holder.GetComponent<AudioSource>() : null;
    }

    static float Fingerprint(AudioClip clip)
    {
        float[] head = new float[256];
        if (clip == null || !clip.GetData(head, 1000))
            return float.NaN;
        float sum = 0f;
        for (int i = 0; i < head.Length; i++)
            sum += head[i] * (i + 1);
        return sum;
    }

    // Entering the level: its music by path, on its source.
    static AudioClip EnterLevel(AudioSource source)
    {
        AudioClip theme = Resources.Load<AudioClip>(ThemePath);
        if (source != null && theme != null)
        {
            source.clip = theme;
            source.Play();
        }
        return theme;
    }

    // Leaving it: the music stops and leaves memory.
    static void LeaveLevel(AudioSource source, AudioClip theme)
    {
        if (source != null)
        {
            source.Stop();
            source.clip = null;
        }
        Resources.UnloadAsset(theme);
    }

    IEnumerator Start()
    {
        yield return null;
        AudioSource source = FindMusicSource();
        Check("the level has its music source", source != null, source == null, false);
        AudioClip theme = EnterLevel(source);
        Check("the theme loads", theme != null, theme == null, false);
        if (source == null || theme == null)
        {
            Finish();
            yield break;
        }
        int id = theme.GetInstanceID();
        int samples = theme.samples;
        float print = Fingerprint(theme);
        yield return null;
        Check("the theme plays", source.isPlaying, source.isPlaying, true);
        Check("the theme reads", !float.IsNaN(print) && samples == 44100, samples, 44100);

        // The level's notes go and come back too (a text read again after its unload).
        TextAsset notes = Resources.Load<TextAsset>("SampleTexts/Readme");
        string text = notes != null ? notes.text : null;
        Resources.UnloadAsset(notes);
        Check("the unloaded notes' wrapper is gone", notes == null, notes == null, true);
        TextAsset notesAgain = Resources.Load<TextAsset>("SampleTexts/Readme");
        Check("the notes read again at once", notesAgain != null && notesAgain.text == text, notesAgain == null ? "null" : notesAgain.text, text);
        Resources.UnloadAsset(notesAgain);
        yield return null;
        Check("and a frame later, by folder", Resources.LoadAll("SampleTexts").Length == 1, Resources.LoadAll("SampleTexts").Length, 1);

        LeaveLevel(source, theme);
        Check("the unloaded theme's wrapper is gone", theme == null, theme == null, true);
        Application.LoadLevel(1);
        yield return null;
        yield return null;
        Check("the next level has no music source", FindMusicSource() == null, FindMusicSource() != null, false);

        // Coming back: the level loads its theme again.
        Application.LoadLevel(0);
        yield return null;
        yield return null;
        AudioSource again = FindMusicSource();
        Check("the level is back", again != null, again == null, false);
        AudioClip back = EnterLevel(again);
        Check("the theme loads again", back != null, back == null, false);
        if (again != null && back != null)
        {
            Check("as the same asset", back.GetInstanceID() == id && back.name == "Sample Tone", back.name + "#" + back.GetInstanceID(), "Sample Tone#" + id);
            Check("of the same length", back.samples == samples, back.samples, samples);
            float printBack = Fingerprint(back);
            Check("with the same sound", printBack == print, printBack, print);
            yield return null;
            Check("it plays again", again.isPlaying, again.isPlaying, true);
            int before = again.timeSamples;
            yield return new WaitForSeconds(0.1f);
            Check("and advances", again.timeSamples > before, again.timeSamples, "past " + before);

            // A third visit within the level: leave and enter without a load between.
            LeaveLevel(again, back);
            AudioClip third = EnterLevel(again);
            yield return null;
            Check("leaving and entering at once plays it", third != null && again.isPlaying, third != null && again.isPlaying, true);
        }
        Finish();
    }

    void Finish()
    {
        Debug.Log("MU END " + ok + " " + diff);
        Application.Quit();
    }
}

public class SamplePlayer : MonoBehaviour
{
    static bool started;

    void Start()
    {
        // Level 0 brings this script again when the tour comes back; the tour starts once.
        if (started)
            return;
        started = true;
        GameObject tour = new GameObject("Music Tour");
        DontDestroyOnLoad(tour);
        tour.AddComponent<MusicTour>();
    }
}
