// A level whose music gives way to a loud cut-scene: the game allows one real voice, so the
// cut-scene's voice (priority 0) takes it from the music (priority 200, one clip decompressed
// and one streamed from a reader) and from a short sting; when the cut-scene ends the music is
// heard again where it would be had it played on, and the sting, culled the whole time, has
// ended on time. Each check prints "CM OK <name>" or "CM DIFF <name>: got <x> expected <y>";
// the last line is "CM END <ok> <diff>".
using System.Collections;
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    const int Rate = 44100;
    int ok, diff;
    readonly object guard = new object(); // the reader may run where the mixer runs
    int streamPosition;

    void Check(string name, bool pass, object got, object expected)
    {
        if (pass) { ok++; Debug.Log("CM OK " + name); }
        else { diff++; Debug.Log("CM DIFF " + name + ": got " + got + " expected " + expected); }
    }

    static AudioClip Tone(string name, int samples)
    {
        AudioClip clip = AudioClip.Create(name, samples, 1, Rate, false);
        float[] data = new float[samples];
        for (int i = 0; i < samples; i++) data[i] = 0.2f * Mathf.Sin(2f * Mathf.PI * 220f * i / Rate);
        clip.SetData(data, 0);
        return clip;
    }

    AudioSource MakeSource(string name, AudioClip clip, int priority, bool loop)
    {
        AudioSource source = new GameObject(name).AddComponent<AudioSource>();
        source.playOnAwake = false;
        source.clip = clip;
        source.priority = priority;
        source.loop = loop;
        return source;
    }

    // Frames pass until the audio clock has moved `seconds` on (a bound keeps a stuck clock
    // from hanging the game).
    IEnumerator AudioSeconds(double seconds)
    {
        double until = AudioSettings.dspTime + seconds;
        for (int frames = 0; AudioSettings.dspTime < until && frames < 100000; frames++)
            yield return null;
    }

    // Where a looping clip of `length` samples started `played` samples of output ago is.
    static int LoopPlace(double played, int length) { return (int)(played % length); }

    static int Distance(int a, int b, int length)
    {
        int d = System.Math.Abs(a - b) % length;
        return System.Math.Min(d, length - d);
    }

    IEnumerator Start()
    {
        AudioConfiguration config = AudioSettings.GetConfiguration();
        config.numRealVoices = 1;
        config.numVirtualVoices = 16;
        Check("the audio system restarts with one real voice", AudioSettings.Reset(config), false, true);
        yield return null;
        Check("one real voice", AudioSettings.GetConfiguration().numRealVoices == 1, AudioSettings.GetConfiguration().numRealVoices, 1);

        const int musicLength = Rate * 2;
        AudioClip music = Tone("Music", musicLength);
        AudioClip streamed = AudioClip.Create("Streamed music", musicLength, 1, Rate, true,
            data => { lock (guard) { for (int i = 0; i < data.Length; i++) data[i] = 0.1f * Mathf.Sin(2f * Mathf.PI * 330f * (streamPosition + i) / Rate); streamPosition += data.Length; } },
            position => { lock (guard) streamPosition = position; });
        AudioClip cutScene = Tone("Cut-scene", Rate * 10);
        AudioClip sting = Tone("Sting", Rate / 4);

        AudioSource musicSource = MakeSource("Music", music, 200, true);
        AudioSource streamSource = MakeSource("Streamed music", streamed, 200, true);
        AudioSource stingSource = MakeSource("Sting", sting, 200, false);
        AudioSource cutSceneSource = MakeSource("Cut-scene", cutScene, 0, false);

        musicSource.Play();
        streamSource.Play();
        yield return StartCoroutine(AudioSeconds(0.3));
        double start = AudioSettings.dspTime;
        int musicAtStart = musicSource.timeSamples;
        int streamAtStart = streamSource.timeSamples;
        Check("the music plays", musicSource.isPlaying && musicAtStart > 0, musicAtStart, "> 0");

        // The cut-scene culls every other voice; the sting starts culled.
        cutSceneSource.Play();
        stingSource.Play();
        yield return StartCoroutine(AudioSeconds(0.6));
        double midway = AudioSettings.dspTime - start;
        int expectedMidway = LoopPlace(musicAtStart + midway * Rate, musicLength);
        int musicMidway = musicSource.timeSamples;
        Check("the culled music keeps its time line", Distance(musicMidway, expectedMidway, musicLength) < Rate / 10, musicMidway, expectedMidway);
        Check("the culled sting ended on time", !stingSource.isPlaying, stingSource.isPlaying, false);
        yield return StartCoroutine(AudioSeconds(1.6));
        Check("the cut-scene still plays", cutSceneSource.isPlaying, cutSceneSource.isPlaying, true);

        // The cut-scene ends: the music is heard again where it would be, past its loop.
        cutSceneSource.Stop();
        double culled = AudioSettings.dspTime - start;
        yield return null;
        yield return null;
        double afterwards = AudioSettings.dspTime - start;
        int expected = LoopPlace(musicAtStart + afterwards * Rate, musicLength);
        int music2 = musicSource.timeSamples;
        Check("the music was culled over its loop's end", musicAtStart + culled * Rate > musicLength, musicAtStart + culled * Rate, "> " + musicLength);
        Check("the music resumes where it would be", Distance(music2, expected, musicLength) < Rate / 10, music2, expected);
        int expectedStream = LoopPlace(streamAtStart + afterwards * Rate, musicLength);
        int stream2 = streamSource.timeSamples;
        Check("the streamed music resumes where it would be", Distance(stream2, expectedStream, musicLength) < Rate / 10, stream2, expectedStream);
        Check("both go on playing", musicSource.isPlaying && streamSource.isPlaying, musicSource.isPlaying + "/" + streamSource.isPlaying, "True/True");

        // Priorities outside 0-256 are kept within it.
        stingSource.priority = 1000;
        Check("a priority above 256 reads 256", stingSource.priority == 256, stingSource.priority, 256);
        stingSource.priority = -5;
        Check("a priority below 0 reads 0", stingSource.priority == 0, stingSource.priority, 0);

        Debug.Log("CM END " + ok + " " + diff);
        Application.Quit();
    }
}
