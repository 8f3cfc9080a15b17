// A game script that makes small objects every frame and drops them, as a game's per-frame
// garbage: "-garbage-kb N" kilobytes of 32-byte objects a frame (0 makes none) for
// "-garbage-frames F" frames. The objects of the last frame stay referenced until the next one
// replaces them, so every nursery collection finds a frame's worth alive; with
// "-garbage-dropped-in-frame" they are dropped at the end of the frame's LateUpdate instead, so
// that only a collection in the middle of a frame finds them alive. It then reports the nursery
// collections of those frames, those among them that fell between a frame's Update and its
// LateUpdate's end, the minor page faults of those frames, the resident size at the first
// frame and the peak, and ends the player itself. "-garbage-warm-frames W" leaves the first W
// frames out of the collections and faults (the nursery's pages touched for the first time,
// the collector's first collections).
using System;
using System.IO;
using ZelvaEngine;

public class GarbageObject
{
    public int a, b, c, d;
    public GarbageObject(int i) { a = i; }
}

public class SamplePlayer : MonoBehaviour
{
    int kilobytes = 1024;
    int frameCount = 200;
    int warmFrames;
    int frame;
    int collectionsBefore;
    int collectionsAtUpdate;
    int collectionsInFrames;
    bool droppedInFrame;
    long faultsBefore;
    long residentFirst;
    GarbageObject[] lastFrame;

    // A figure of /proc/self/status in kilobytes ("VmRSS", "VmHWM").
    static long Status(string key)
    {
        foreach (string line in File.ReadAllLines("/proc/self/status"))
            if (line.StartsWith(key + ":"))
                return long.Parse(line.Substring(key.Length + 1).Trim().Split(' ')[0]);
        return -1;
    }

    // The process's minor page faults (/proc/self/stat).
    static long MinorFaults()
    {
        string stat = File.ReadAllText("/proc/self/stat");
        return long.Parse(stat.Substring(stat.LastIndexOf(')') + 2).Split(' ')[7]);
    }

    void Start()
    {
        string[] args = Environment.GetCommandLineArgs();
        for (int i = 0; i + 1 < args.Length; ++i)
        {
            if (args[i] == "-garbage-kb")
                kilobytes = int.Parse(args[i + 1]);
            else if (args[i] == "-garbage-frames")
                frameCount = int.Parse(args[i + 1]);
            else if (args[i] == "-garbage-warm-frames")
                warmFrames = int.Parse(args[i + 1]);
        }
        droppedInFrame = Array.IndexOf(args, "-garbage-dropped-in-frame") >= 0;
        // Frames as fast as the player runs them (its cap of 1,000 a second stays).
        QualitySettings.vSyncCount = 0;
        Application.targetFrameRate = -1;
        lastFrame = new GarbageObject[Math.Max(kilobytes * 1024 / 32, 1)];
        GC.Collect();
        collectionsBefore = GC.CollectionCount(0);
        faultsBefore = MinorFaults();
    }

    void Update()
    {
        collectionsAtUpdate = GC.CollectionCount(0);
        int perFrame = kilobytes * 1024 / 32;
        for (int i = 0; i < perFrame; ++i)
            lastFrame[i] = new GarbageObject(i);
        if (++frame == 1)
            residentFirst = Status("VmRSS");
    }

    void LateUpdate()
    {
        if (frame > warmFrames)
            collectionsInFrames += GC.CollectionCount(0) - collectionsAtUpdate;
        if (droppedInFrame)
            Array.Clear(lastFrame, 0, lastFrame.Length);
        if (frame == warmFrames)
        {
            collectionsBefore = GC.CollectionCount(0);
            faultsBefore = MinorFaults();
        }
        if (frame < frameCount)
            return;
        Debug.Log("GarbageFrames: " + (frameCount - warmFrames) + " frames of " + kilobytes + " KB, " +
                  (GC.CollectionCount(0) - collectionsBefore) + " collections, " + collectionsInFrames +
                  " in frames, " + (MinorFaults() - faultsBefore) + " faults, resident " + residentFirst +
                  " KB at the first frame, peak " + Status("VmHWM") + " KB");
        Application.Quit();
    }
}
