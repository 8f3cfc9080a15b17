using ZelvaEngine;

// A script audio filter that doubles what it gets and records the shape of each block; when
// asked, it throws instead.
public class AudioFilterProbe : MonoBehaviour
{
    public static int calls;
    public static int lastLength;
    public static int lastChannels;
    public static bool fail;

    public static void Clear()
    {
        calls = 0;
        lastLength = 0;
        lastChannels = 0;
        fail = false;
    }

    public static void Fail()
    {
        fail = true;
    }

    void OnAudioFilterRead(float[] data, int channels)
    {
        calls++;
        lastLength = data.Length;
        lastChannels = channels;
        if (fail)
            throw new System.InvalidOperationException("probe filter failed");
        for (int i = 0; i < data.Length; i++)
            data[i] *= 2.0f;
    }
}
