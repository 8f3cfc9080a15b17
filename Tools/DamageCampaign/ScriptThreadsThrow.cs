// The game script of the campaign's script-thread case: a thread of its own that throws, a
// thread-pool work item and a timer callback that throw, a thread's exception 1000 calls deep,
// and objects whose finalizer throws. Each exception must be logged with its stack while the player
// plays on to its quit.
using System;
using System.Runtime.CompilerServices;
using System.Threading;
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    class Doomed
    {
        ~Doomed() { throw new InvalidOperationException("thrown by a finalizer"); }
    }

    int frame;

    static void ThrowOnThisThread()
    {
        throw new InvalidOperationException("thrown on a script's own thread");
    }

    [MethodImpl(MethodImplOptions.NoInlining)]
    static void MakeDoomed()
    {
        for (int i = 0; i < 16; ++i)
            new Doomed();
    }

    static Timer timer;

    // A runaway recursion's exception: its logged stack keeps its first frames and counts the
    // rest.
    [MethodImpl(MethodImplOptions.NoInlining)]
    static int Recurse(int depth)
    {
        if (depth == 0)
            throw new InvalidOperationException("thrown 1000 calls deep");
        return Recurse(depth - 1) + 1;
    }

    void Start()
    {
        new Thread(ThrowOnThisThread).Start();
        new Thread(() => Recurse(1000)).Start();
        ThreadPool.QueueUserWorkItem(_ => { throw new InvalidOperationException("thrown by a thread-pool work item"); });
        timer = new Timer(_ => { throw new InvalidOperationException("thrown by a timer callback"); }, null, 10,
                          Timeout.Infinite);
        MakeDoomed();
    }

    void Update()
    {
        ++frame;
        if (frame == 5)
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }
        if (frame % 10 == 0)
            Debug.Log("SamplePlayer: still playing at frame " + frame);
    }
}
