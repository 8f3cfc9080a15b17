// The game script of the campaign's engine-call case: two threads of its own loop creating and
// destroying game objects, and finalizers do the same, for 30 seconds of real time. Each call is
// refused with an exception naming it (the threads count theirs; each finalizer's reaches the
// log), nothing is created, and the player plays on to its quit.
using System;
using System.Runtime.CompilerServices;
using System.Threading;
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    const float kSeconds = 30.0f;

    class Finalized
    {
        ~Finalized() { ZelvaEngine.Object.Destroy(new GameObject("made by a finalizer")); }
    }

    static int refused, passed;
    static volatile bool stop;
    float started;
    int frame;
    bool reported;
    Thread[] threads;

    static void Loop()
    {
        while (!stop)
        {
            try
            {
                ZelvaEngine.Object.Destroy(new GameObject("made by a thread"));
                Interlocked.Increment(ref passed);
            }
            catch (InvalidOperationException)
            {
                Interlocked.Increment(ref refused);
            }
        }
        // The last call goes uncaught: it ends the thread, and its exception reaches the log.
        new GameObject("made by a thread");
    }

    [MethodImpl(MethodImplOptions.NoInlining)]
    static void MakeFinalized()
    {
        for (int i = 0; i < 16; ++i)
            new Finalized();
    }

    void Start()
    {
        started = Time.realtimeSinceStartup;
        threads = new Thread[] { new Thread(Loop), new Thread(Loop) };
        foreach (Thread thread in threads)
            thread.Start();
    }

    void Update()
    {
        ++frame;
        if (frame % 5 == 0)
        {
            MakeFinalized();
            GC.Collect();
        }
        if (reported || Time.realtimeSinceStartup - started < kSeconds)
            return;
        stop = true;
        foreach (Thread thread in threads)
            thread.Join();
        reported = true;
        bool none = GameObject.Find("made by a thread") == null && GameObject.Find("made by a finalizer") == null;
        Debug.Log("SamplePlayer: engine calls from threads " + (refused > 0 && passed == 0 && none ? "refused" : "PASSED") +
                  " over " + kSeconds + " s");
    }
}
