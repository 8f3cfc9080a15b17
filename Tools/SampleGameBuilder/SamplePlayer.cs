using System.Collections;
using ZelvaEngine;

// The sample game's script on "Sample Player": it reports its life cycle on the console so
// a batch-mode run shows the engine driving it.
public class SamplePlayer : MonoBehaviour
{
    private int m_Frames;

    void Awake()
    {
        System.Console.WriteLine("SamplePlayer: Awake");
    }

    void Start()
    {
        System.Console.WriteLine("SamplePlayer: Start");
        StartCoroutine(Report());
    }

    // A coroutine over the frame loop: a line before and after waiting one frame, and one
    // after half a second.
    IEnumerator Report()
    {
        System.Console.WriteLine("SamplePlayer: coroutine before yield");
        yield return null;
        System.Console.WriteLine("SamplePlayer: coroutine after yield");
        yield return new WaitForSeconds(0.5f);
        System.Console.WriteLine("SamplePlayer: coroutine after WaitForSeconds");
    }

    void Update()
    {
        m_Frames++;
        // The first frames, then every hundredth, so a long run keeps its log short.
        if (m_Frames <= 3 || m_Frames % 100 == 0)
            System.Console.WriteLine("SamplePlayer: Update " + m_Frames);
    }

    void OnApplicationQuit()
    {
        System.Console.WriteLine("SamplePlayer: OnApplicationQuit after " + m_Frames + " frames");
    }
}
