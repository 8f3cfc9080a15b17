using System;
using System.Runtime.CompilerServices;
using System.Threading;

// Exceptions that nothing in managed code catches, on threads the runtime makes.
public static class ExceptionsNothingCatches
{
    class Doomed
    {
        ~Doomed() { throw new InvalidOperationException("thrown by a finalizer"); }
    }

    static void Throw() { throw new InvalidOperationException("thrown on a script's own thread"); }

    static void ThrowAndCatch()
    {
        try { Throw(); }
        catch (InvalidOperationException) { }
    }

    // Starts a thread of its own that throws, and waits for its end.
    public static int ThrowOnOwnThread()
    {
        Thread thread = new Thread(Throw);
        thread.Start();
        thread.Join();
        return 1;
    }

    // The same thread's work catches what it throws: nothing is reported.
    public static int CatchOnOwnThread()
    {
        Thread thread = new Thread(ThrowAndCatch);
        thread.Start();
        thread.Join();
        return 1;
    }

    static Timer s_Timer;

    // A thread-pool work item that throws.
    public static int ThrowInWorkItem()
    {
        ThreadPool.QueueUserWorkItem(_ => { throw new InvalidOperationException("thrown by a thread-pool work item"); });
        return 1;
    }

    // A timer whose callback throws, once.
    public static int ThrowInTimer()
    {
        s_Timer = new Timer(_ => { throw new InvalidOperationException("thrown by a timer callback"); }, null, 1,
                            Timeout.Infinite);
        return 1;
    }

    [MethodImpl(MethodImplOptions.NoInlining)]
    static void MakeDoomed()
    {
        for (int i = 0; i < 64; ++i)
            new Doomed();
    }

    // Runs the finalizers of what earlier work left as garbage.
    public static int FinalizeEarlierGarbage()
    {
        for (int pass = 0; pass < 2; ++pass)
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }
        return 1;
    }

    // Objects whose finalizer throws, collected and finalized.
    public static int ThrowInFinalizers()
    {
        MakeDoomed();
        for (int pass = 0; pass < 2; ++pass)
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }
        return 1;
    }
}
