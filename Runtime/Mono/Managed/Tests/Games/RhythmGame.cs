// A rhythm game's clock: a click track made at run time (120 beats a minute) plays on an
// audio source, and the game judges its beats from the source's sample position, as such games
// do, rather than from the frame time. Each check prints "RH OK <name>" or "RH DIFF <name>:
// got <x> expected <y>"; the last line is "RH END <ok> <diff>".
using System;
using System.Collections;
using System.Collections.Generic;
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    int ok, diff;
    const int Rate = 44100;
    const float Bpm = 120f;
    AudioSource music;
    AudioClip track;
    int lastBeat = -1, beatsSeen;
    List<int> beatSamples = new List<int>();
    bool counting;

    void Check(string name, bool good, object got, object expected)
    {
        if (good) { ok++; Debug.Log("RH OK " + name); }
        else { diff++; Debug.Log("RH DIFF " + name + ": got " + got + " expected " + expected); }
    }
    void Near(string name, float got, float expected, float tol) { Check(name, Mathf.Abs(got - expected) <= tol, got, expected + " +- " + tol); }

    int SamplesPerBeat { get { return (int)(Rate * 60f / Bpm); } }

    void Start()
    {
        float[] data = new float[Rate * 4];
        for (int beat = 0; beat < 8; beat++)
            for (int i = 0; i < 400; i++)
                data[beat * SamplesPerBeat + i] = Mathf.Sin(i * 0.3f) * (1f - i / 400f);
        track = AudioClip.Create("Click Track", data.Length, 1, Rate, false);
        Check("clip samples", track.samples == Rate * 4, track.samples, Rate * 4);
        Near("clip length", track.length, 4f, 1e-3f);
        Check("clip frequency and channels", track.frequency == Rate && track.channels == 1, track.frequency + "/" + track.channels, Rate + "/1");
        Check("SetData", track.SetData(data, 0), false, true);
        float[] back = new float[16];
        track.GetData(back, SamplesPerBeat + 1);
        Near("GetData reads the second click", back[0], data[SamplesPerBeat + 1], 1e-4f);

        GameObject speaker = new GameObject("Music");
        music = speaker.AddComponent<AudioSource>();
        music.clip = track;
        music.loop = false;
        music.volume = 0.8f;
        Check("source clip", music.clip == track, music.clip, track);
        Check("not playing before Play", !music.isPlaying, music.isPlaying, false);
        music.Play();
        counting = true;
        StartCoroutine(Play());
    }

    void Update()
    {
        if (!counting || !music.isPlaying) return;
        int beat = music.timeSamples / SamplesPerBeat;
        if (beat != lastBeat)
        {
            lastBeat = beat;
            beatsSeen++;
            beatSamples.Add(music.timeSamples);
        }
    }

    IEnumerator Play()
    {
        yield return null;
        Check("playing after Play", music.isPlaying, music.isPlaying, true);
        double dsp0 = AudioSettings.dspTime;
        int s0 = music.timeSamples;
        float t0 = Time.realtimeSinceStartup;
        yield return new WaitForSeconds(1.0f);
        int s1 = music.timeSamples;
        double dsp1 = AudioSettings.dspTime;
        float rate = (s1 - s0) / (float)(dsp1 - dsp0);
        Check("the sample clock runs at the clip's rate", Mathf.Abs(rate - Rate) < Rate * 0.05f, rate, Rate + " +- 5%");
        // The mixer may run a buffer ahead of the frames, never behind them.
        Check("dspTime keeps up with real time", (float)(dsp1 - dsp0) >= Time.realtimeSinceStartup - t0 - 0.1f,
              (dsp1 - dsp0) + " vs " + (Time.realtimeSinceStartup - t0), "at least the real time");
        Near("time is timeSamples over the rate", music.time, music.timeSamples / (float)Rate, 0.05f);
        // A slow frame lets the audio run ahead of the frame clock, never behind it.
        Check("beats counted from the samples", beatsSeen >= 2 && beatsSeen <= 6, beatsSeen, "2 to 6 after a second");

        // Judge a tap against the nearest beat.
        int pos = music.timeSamples;
        int nearest = Mathf.RoundToInt(pos / (float)SamplesPerBeat) * SamplesPerBeat;
        float offsetMs = (pos - nearest) * 1000f / Rate;
        Check("a tap lands within half a beat", Mathf.Abs(offsetMs) <= 250f, offsetMs, "|ms| <= 250");

        music.Pause();
        yield return null;
        int paused = music.timeSamples;
        yield return new WaitForSeconds(0.3f);
        Check("Pause holds the position", music.timeSamples == paused, music.timeSamples, paused);
        music.UnPause();
        yield return new WaitForSeconds(0.2f);
        Check("UnPause resumes", music.timeSamples > paused, music.timeSamples, "> " + paused);

        // Seek to beat 6 and hear the last two beats.
        music.timeSamples = 6 * SamplesPerBeat;
        Check("seek by timeSamples", Mathf.Abs(music.timeSamples - 6 * SamplesPerBeat) < Rate / 10, music.timeSamples, 6 * SamplesPerBeat);
        music.time = 3.0f;
        Near("seek by time", music.time, 3.0f, 0.1f);
        yield return new WaitForSeconds(1.5f);
        Check("the clip has ended", !music.isPlaying, music.isPlaying, false);

        // The next bar starts on the audio clock, a second ahead.
        music.timeSamples = 0;
        double start = AudioSettings.dspTime + 1.0;
        music.PlayScheduled(start);
        yield return null;
        Check("a scheduled start waits", music.timeSamples == 0 && AudioSettings.dspTime < start, music.timeSamples, 0);
        yield return new WaitForSeconds(1.3f);
        Check("the scheduled start plays", music.isPlaying && music.timeSamples > 0, music.isPlaying + " " + music.timeSamples, "playing");
        music.Stop();
        Check("Stop", !music.isPlaying, music.isPlaying, false);
        Debug.Log("RH END " + ok + " " + diff);
        Application.Quit();
    }
}
