// A procedural soundtrack: a clip made with AudioClip.Create as a stream, whose reader
// synthesises a tone from its own read position and whose position callback moves that
// position, so that what plays follows the source's seeks, loops and replays. The game plays
// it, seeks by timeSamples and by time, loops over its end and plays it again, and checks where
// the mixer told the stream to read from and from where the reader was then asked for samples.
// Each check prints "PS OK <name>" or "PS DIFF <name>: got <x> expected <y>"; the last line is
// "PS END <ok> <diff>".
using System;
using System.Collections;
using System.Collections.Generic;
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    const int Rate = 44100;
    const int Length = Rate * 10;
    int ok, diff;

    // Shared with the mixer, which calls the two callbacks.
    readonly object guard = new object();
    int readPosition;      // the next sample the reader writes
    int firstReadAt = -1;  // where the first read after the last seek started
    bool seekPending;
    int reads;
    List<int> seeks = new List<int>();

    AudioClip stream;
    AudioSource source;

    void Check(string name, bool good, object got, object expected)
    {
        if (good) { ok++; Debug.Log("PS OK " + name); }
        else { diff++; Debug.Log("PS DIFF " + name + ": got " + got + " expected " + expected); }
    }

    static float Tone(int sample)
    {
        return 0.25f * Mathf.Sin(2f * Mathf.PI * 440f * sample / Rate);
    }

    void OnRead(float[] data)
    {
        lock (guard)
        {
            if (seekPending)
            {
                firstReadAt = readPosition;
                seekPending = false;
            }
            for (int i = 0; i < data.Length; i++)
                data[i] = Tone(readPosition + i);
            readPosition += data.Length;
            reads++;
        }
    }

    void OnSeek(int position)
    {
        lock (guard)
        {
            seeks.Add(position);
            readPosition = position;
            seekPending = true;
        }
    }

    int Reads { get { lock (guard) return reads; } }
    int SeekCount { get { lock (guard) return seeks.Count; } }
    int FirstReadAt { get { lock (guard) return firstReadAt; } }
    string SeeksSince(int from)
    {
        lock (guard) return string.Join(",", seeks.GetRange(from, seeks.Count - from).ConvertAll(s => s.ToString()).ToArray());
    }

    void Start()
    {
        stream = AudioClip.Create("Procedural Soundtrack", Length, 1, Rate, true, OnRead, OnSeek);
        Check("clip samples", stream.samples == Length, stream.samples, Length);
        Check("clip channels and frequency", stream.channels == 1 && stream.frequency == Rate,
              stream.channels + "/" + stream.frequency, "1/" + Rate);
        Check("a stream reads nothing before it plays", Reads == 0 && SeekCount == 0, Reads + " reads, " + SeekCount + " seeks", "none");

        GameObject speaker = new GameObject("Soundtrack");
        source = speaker.AddComponent<AudioSource>();
        source.playOnAwake = false;
        source.spatialBlend = 0f;
        source.clip = stream;
        StartCoroutine(Run());
    }

    // Waits until the stream was told to read from somewhere new and read from there (two
    // seconds at most).
    IEnumerator UntilReadAfterSeek(int seeksBefore)
    {
        float limit = Time.realtimeSinceStartup + 2f;
        while (Time.realtimeSinceStartup < limit && (SeekCount <= seeksBefore || FirstReadAt < 0 || seekPendingNow()))
            yield return null;
    }
    bool seekPendingNow() { lock (guard) return seekPending; }

    IEnumerator Run()
    {
        int before = SeekCount;
        source.Play();
        yield return StartCoroutine(UntilReadAfterSeek(before));
        Check("Play tells the stream it starts at 0", SeeksSince(before) == "0", SeeksSince(before), "0");
        Check("the first read starts at 0", FirstReadAt == 0, FirstReadAt, 0);
        yield return new WaitForSeconds(0.3f);
        Check("the stream keeps being read as it plays", Reads > 1, Reads, "> 1");
        Check("the source plays the stream", source.isPlaying && source.timeSamples > 0, source.isPlaying + " " + source.timeSamples, "playing");

        before = SeekCount;
        source.timeSamples = Length / 2;
        yield return StartCoroutine(UntilReadAfterSeek(before));
        Check("a timeSamples seek reaches the stream", SeeksSince(before) == (Length / 2).ToString(), SeeksSince(before), Length / 2);
        Check("reads go on from the seek", FirstReadAt == Length / 2, FirstReadAt, Length / 2);
        Check("the source plays on from the seek", source.timeSamples >= Length / 2 && source.timeSamples < Length / 2 + Rate,
              source.timeSamples, ">= " + Length / 2);

        before = SeekCount;
        source.time = 2.0f;
        yield return StartCoroutine(UntilReadAfterSeek(before));
        Check("a time seek reaches the stream in samples", SeeksSince(before) == (2 * Rate).ToString(), SeeksSince(before), 2 * Rate);
        Check("reads go on from the time seek", FirstReadAt == 2 * Rate, FirstReadAt, 2 * Rate);

        // Looping over the end: a seek near the end, then the stream is told to read from 0.
        source.loop = true;
        before = SeekCount;
        int nearEnd = Length - Rate / 20;
        source.timeSamples = nearEnd;
        yield return new WaitForSeconds(0.4f);
        Check("a loop over the end restarts the stream", SeeksSince(before) == nearEnd + ",0", SeeksSince(before), nearEnd + ",0");
        Check("the source wrapped to the start", source.isPlaying && source.timeSamples < Rate, source.timeSamples, "< " + Rate);
        Check("reads go on from the loop's start", FirstReadAt == 0, FirstReadAt, 0);

        // Stopped: no seek; rewound and played again: from the start.
        source.Stop();
        source.timeSamples = 0;
        before = SeekCount;
        int readsStopped = Reads;
        yield return new WaitForSeconds(0.2f);
        Check("a stopped stream is neither read nor moved", SeekCount == before && Reads == readsStopped,
              SeekCount - before + " seeks, " + (Reads - readsStopped) + " reads", "none");
        source.Play();
        yield return StartCoroutine(UntilReadAfterSeek(before));
        Check("a replay tells the stream it starts at 0", SeeksSince(before) == "0", SeeksSince(before), "0");
        Check("a replay reads from 0", FirstReadAt == 0, FirstReadAt, 0);

        // A replay from a set position starts the stream there.
        source.Stop();
        source.timeSamples = 3 * Rate;
        before = SeekCount;
        source.Play();
        yield return StartCoroutine(UntilReadAfterSeek(before));
        Check("a play from a set position tells the stream that position once", SeeksSince(before) == (3 * Rate).ToString(),
              SeeksSince(before), 3 * Rate);
        Check("reads start at the set position", FirstReadAt == 3 * Rate, FirstReadAt, 3 * Rate);
        source.Stop();

        Debug.Log("PS END " + ok + " " + diff);
        Application.Quit();
    }
}
