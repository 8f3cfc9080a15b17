using System.Reflection;
using ZelvaEngine;

// The reader and position callbacks of a script-made clip: the reader writes a counting ramp
// (k mod 1000 over 1024, exact in floats) and records the length of each array it gets; when
// asked, it throws instead. The position callback counts the seeks and notes their thread.
public static class AudioClipReaderProbe
{
    public static int calls;
    public static int firstLength;
    public static int lastLength;
    public static int produced;
    public static int lastPosition;
    public static int seeks;
    public static int seekThread; // the managed thread of the last seek
    public static int mainThread; // the thread that called Clear
    public static bool fail;

    public static void Clear()
    {
        calls = 0;
        firstLength = 0;
        lastLength = 0;
        produced = 0;
        lastPosition = -1;
        seeks = 0;
        seekThread = 0;
        mainThread = System.Threading.Thread.CurrentThread.ManagedThreadId;
        fail = false;
    }

    public static void Fail()
    {
        fail = true;
    }

    // Gives the clip the callbacks a script hands over when it creates a clip.
    public static void Attach(AudioClip clip)
    {
        const BindingFlags own = BindingFlags.NonPublic | BindingFlags.Instance;
        typeof(AudioClip).GetField("m_PCMReaderCallback", own).SetValue(clip, new AudioClip.PCMReaderCallback(Read));
        typeof(AudioClip).GetField("m_PCMSetPositionCallback", own)
            .SetValue(clip, new AudioClip.PCMSetPositionCallback(SetPosition));
    }

    static void Read(float[] data)
    {
        if (calls == 0)
            firstLength = data.Length;
        calls++;
        lastLength = data.Length;
        if (fail)
            throw new System.InvalidOperationException("probe reader failed");
        for (int i = 0; i < data.Length; i++)
        {
            data[i] = (produced % 1000) / 1024.0f;
            produced++;
        }
    }

    // The ramp goes on from the sample the position names (of a mono clip), as a procedural
    // stream follows a seek.
    static void SetPosition(int position)
    {
        lastPosition = position;
        seeks++;
        seekThread = System.Threading.Thread.CurrentThread.ManagedThreadId;
        produced = position;
    }
}
