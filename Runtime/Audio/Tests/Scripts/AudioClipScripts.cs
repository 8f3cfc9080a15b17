using System.Reflection;
using ZelvaEngine;

// The reader and position callbacks of a script-made clip: the reader writes a counting ramp
// (k mod 1000 over 1024, exact in floats) and records the length of each array it gets; when
// asked, it throws instead.
public static class AudioClipReaderProbe
{
    public static int calls;
    public static int firstLength;
    public static int lastLength;
    public static int produced;
    public static int lastPosition;
    public static bool fail;

    public static void Clear()
    {
        calls = 0;
        firstLength = 0;
        lastLength = 0;
        produced = 0;
        lastPosition = -1;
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

    static void SetPosition(int position)
    {
        lastPosition = position;
    }
}
