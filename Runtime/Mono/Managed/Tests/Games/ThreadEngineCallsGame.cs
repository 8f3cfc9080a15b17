// Engine calls from a script's own threads and from finalizers, as a game that loads or saves
// in the background might make them by mistake: two threads loop creating and destroying game
// objects, and finalizers do the same. Each such call is refused with an exception that names
// it and says it belongs to the main thread, and changes nothing; the math types, the log and
// the real-time clock stay callable from any thread. The player plays on to its quit.
using System;
using System.Threading;
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    const float kSeconds = 5.0f;

    class Finalized
    {
        ~Finalized()
        {
            try
            {
                ZelvaEngine.Object.Destroy(new GameObject("made by a finalizer"));
                Interlocked.Increment(ref finalizerPassed);
            }
            catch (InvalidOperationException e)
            {
                if (e.Message ==
                    "ZelvaEngine.GameObject::Internal_CreateGameObject can only be called from the main thread.")
                    Interlocked.Increment(ref finalizerRefused);
                else
                    lastOtherMessage = e.Message;
            }
        }
    }

    static int threadRefused, threadPassed, finalizerRefused, finalizerPassed, anyThreadCalls;
    static volatile bool stop;
    static volatile string lastOtherMessage;
    int ok, diff, frame;
    float started;
    Thread[] threads;

    void Check(string name, bool pass, object got = null)
    {
        if (pass)
        {
            ok++;
            Debug.Log("TE OK " + name);
        }
        else
        {
            diff++;
            Debug.Log("TE DIFF " + name + ": got " + got);
        }
    }

    static void Loop()
    {
        while (!stop)
        {
            try
            {
                ZelvaEngine.Object.Destroy(new GameObject("made by a thread"));
                Interlocked.Increment(ref threadPassed);
            }
            catch (InvalidOperationException e)
            {
                if (e.Message ==
                    "ZelvaEngine.GameObject::Internal_CreateGameObject can only be called from the main thread.")
                    Interlocked.Increment(ref threadRefused);
                else
                    lastOtherMessage = e.Message;
            }
            // What touches no engine state answers on any thread.
            float noise = Mathf.PerlinNoise(0.5f, 0.25f);
            Quaternion turn = Quaternion.AngleAxis(90.0f, Vector3.up);
            if (noise >= 0.0f && Mathf.Abs(turn.w - 0.7071f) < 1e-3f && Time.realtimeSinceStartup > 0.0f)
                Interlocked.Increment(ref anyThreadCalls);
        }
    }

    static void MakeFinalized()
    {
        for (int i = 0; i < 64; ++i)
            new Finalized();
    }

    void Start()
    {
        started = Time.realtimeSinceStartup;
        threads = new Thread[] { new Thread(Loop), new Thread(Loop) };
        foreach (Thread thread in threads)
            thread.Start();
        Debug.Log("TE a thread's log line is written");
    }

    void Update()
    {
        ++frame;
        MakeFinalized();
        if (frame % 10 == 0)
            GC.Collect();
        if (Time.realtimeSinceStartup - started < kSeconds)
            return;
        stop = true;
        foreach (Thread thread in threads)
            thread.Join();
        GC.Collect();
        GC.WaitForPendingFinalizers();
        Check("threads refused", threadRefused > 0, threadRefused);
        Check("no thread call passed", threadPassed == 0, threadPassed);
        Check("finalizers refused", finalizerRefused > 0, finalizerRefused);
        Check("no finalizer call passed", finalizerPassed == 0, finalizerPassed);
        Check("no other message", lastOtherMessage == null, lastOtherMessage);
        Check("math, log and clock on any thread", anyThreadCalls > 0, anyThreadCalls);
        Check("no object made by a thread or a finalizer",
              GameObject.Find("made by a thread") == null && GameObject.Find("made by a finalizer") == null);
        // The main thread itself still creates and destroys.
        GameObject own = new GameObject("made by the main thread");
        Check("the main thread creates", GameObject.Find("made by the main thread") == own);
        ZelvaEngine.Object.DestroyImmediate(own);
        Debug.Log("TE END " + ok + " " + diff);
        Application.Quit();
    }
}
