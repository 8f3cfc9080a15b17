// A rhythm game's clock: a click track made at run time (120 beats a minute) plays on an
// audio source, and the game judges its beats from the source's sample position, as such games
// do, rather than from the frame time. Its sequencer then cuts loops and bars with scheduled
// ends on the audio clock, and a metronome tone, whose frames a filter on its object counts,
// shows that a scheduled bar sounds for exactly its length in output samples. Each check prints
// "RH OK <name>" or "RH DIFF <name>: got <x> expected <y>"; the last line is "RH END <ok> <diff>".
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

        yield return StartCoroutine(ScheduledEnds());
        Debug.Log("RH END " + ok + " " + diff);
        Application.Quit();
    }

    // Waits until the audio clock reaches the time (five seconds at most).
    IEnumerator UntilDsp(double time)
    {
        float limit = Time.realtimeSinceStartup + 5f;
        while (AudioSettings.dspTime < time && Time.realtimeSinceStartup < limit)
            yield return null;
    }

    IEnumerator ScheduledEnds()
    {
        // A looping track cut a third of a second after it starts.
        counting = false;
        music.loop = true;
        music.timeSamples = 0;
        music.Play();
        music.SetScheduledEndTime(AudioSettings.dspTime + 0.3);
        yield return new WaitForSeconds(0.9f);
        Check("a scheduled end stops a looping clip", !music.isPlaying, music.isPlaying, false);

        // The same without loop, cut well before the clip's end.
        music.loop = false;
        music.Play();
        music.SetScheduledEndTime(AudioSettings.dspTime + 0.3);
        yield return new WaitForSeconds(0.9f);
        Check("a scheduled end stops a clip before its end", !music.isPlaying, music.isPlaying, false);

        // A bar scheduled to start and end on the audio clock.
        music.loop = true;
        double barStart = AudioSettings.dspTime + 0.4, barEnd = barStart + 0.5;
        music.PlayScheduled(barStart);
        music.SetScheduledEndTime(barEnd);
        yield return StartCoroutine(UntilDsp(barStart + 0.2));
        Check("the scheduled bar plays", music.isPlaying, music.isPlaying, true);
        yield return StartCoroutine(UntilDsp(barEnd + 0.2));
        Check("the scheduled bar ends", !music.isPlaying, music.isPlaying, false);

        // An end before the start: nothing plays.
        double lateStart = AudioSettings.dspTime + 0.4;
        music.PlayScheduled(lateStart);
        music.SetScheduledEndTime(lateStart - 0.2);
        yield return StartCoroutine(UntilDsp(lateStart + 0.2));
        Check("an end before the start plays nothing", !music.isPlaying, music.isPlaying, false);

        // Bad times: NaN is refused and the clip plays on; a past time stops it at once.
        music.Play();
        music.SetScheduledEndTime(double.NaN);
        yield return new WaitForSeconds(0.3f);
        Check("a NaN end is ignored", music.isPlaying, music.isPlaying, true);
        music.SetScheduledEndTime(AudioSettings.dspTime - 1.0);
        yield return new WaitForSeconds(0.2f);
        Check("a past end stops at once", !music.isPlaying, music.isPlaying, false);
        music.Play();
        music.SetScheduledEndTime(-5.0);
        yield return new WaitForSeconds(0.2f);
        Check("a negative end stops at once", !music.isPlaying, music.isPlaying, false);

        // The metronome: a steady tone at the output rate (one clip sample per output sample),
        // scheduled for a bar; the filter on its object counts the frames it hears.
        int rate = AudioSettings.outputSampleRate;
        AudioClip tone = AudioClip.Create("Metronome Tone", rate, 1, rate, false);
        float[] level = new float[rate];
        for (int i = 0; i < level.Length; i++) level[i] = 0.5f;
        tone.SetData(level, 0);
        GameObject metronomeObject = new GameObject("Metronome");
        AudioSource metronome = metronomeObject.AddComponent<AudioSource>();
        metronome.playOnAwake = false;
        metronome.spatialBlend = 0f;
        metronome.loop = true;
        metronome.clip = tone;
        FrameCounter counter = metronomeObject.AddComponent<FrameCounter>();
        double toneStart = AudioSettings.dspTime + 0.3, toneEnd = toneStart + 0.25;
        metronome.PlayScheduled(toneStart);
        metronome.SetScheduledEndTime(toneEnd);
        yield return StartCoroutine(UntilDsp(toneEnd + 0.3));
        long expected = (long)(rate * toneEnd) - (long)(rate * toneStart);
        Check("the bar sounds for its length to the sample", counter.Heard == expected, counter.Heard, expected);
        Check("the metronome has stopped", !metronome.isPlaying, metronome.isPlaying, false);
    }
}

// Counts the frames of its object's sound that are not silent (the mixer calls it).
public class FrameCounter : MonoBehaviour
{
    long heard;
    readonly object guard = new object();

    public long Heard { get { lock (guard) return heard; } }

    void OnAudioFilterRead(float[] data, int channels)
    {
        long frames = 0;
        for (int i = 0; i < data.Length; i += channels)
            if (data[i] != 0f) frames++;
        lock (guard) heard += frames;
    }
}
