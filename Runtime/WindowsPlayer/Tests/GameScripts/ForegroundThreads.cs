// A game script whose own foreground threads (IsBackground = false) never end:
// "-threads-form sleep" sleeps in a loop, "socket" blocks in TcpListener.AcceptTcpClient,
// "lock" waits for a lock the main thread holds, "native" blocks in the C library's sleep.
// "-thread-count N" starts N of them (1 by default); a line says when all are blocked.
// "-threads-form finite" starts one foreground thread in OnApplicationQuit that works 200 ms,
// then writes the file named by "-finite-file".
using System;
using System.IO;
using System.Net;
using System.Net.Sockets;
using System.Runtime.InteropServices;
using System.Threading;
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    static readonly object gate = new object();
    static int blocked;
    int count;
    bool told;

    [DllImport("libc.so.6", EntryPoint = "sleep")]
    static extern uint NativeSleep(uint seconds);

    static string Argument(string name, string fallback)
    {
        string[] args = Environment.GetCommandLineArgs();
        for (int i = 0; i + 1 < args.Length; ++i)
            if (args[i] == name)
                return args[i + 1];
        return fallback;
    }

    static void Block(string form)
    {
        switch (form)
        {
        case "sleep":
            Interlocked.Increment(ref blocked);
            while (true)
                Thread.Sleep(20);
        case "socket":
            TcpListener listener = new TcpListener(IPAddress.Loopback, 0);
            listener.Start();
            Interlocked.Increment(ref blocked);
            listener.AcceptTcpClient();
            break;
        case "lock":
            Interlocked.Increment(ref blocked);
            lock (gate) {}
            break;
        case "native":
            Interlocked.Increment(ref blocked);
            NativeSleep(100000);
            break;
        }
    }

    void Start()
    {
        string form = Argument("-threads-form", "sleep");
        if (form == "finite")
            return;
        count = int.Parse(Argument("-thread-count", "1"));
        // Held by the main thread for the rest of the run.
        if (form == "lock")
            Monitor.Enter(gate);
        for (int i = 0; i < count; ++i)
        {
            Thread thread = new Thread(() => Block(form));
            thread.IsBackground = false;
            thread.Name = "Blocked " + form + " " + i;
            thread.Start();
        }
    }

    void Update()
    {
        string form = Argument("-threads-form", "sleep");
        if (form == "finite")
        {
            if (!told)
                Debug.Log("ForegroundThreads: finite form ready");
            told = true;
            return;
        }
        // A thread counts once it is about to block; the lock and socket forms block right after.
        if (!told && Thread.VolatileRead(ref blocked) == count)
        {
            Thread.Sleep(50);
            Debug.Log("ForegroundThreads: " + count + " " + form + " threads blocked");
            told = true;
        }
    }

    void OnApplicationQuit()
    {
        Debug.Log("ForegroundThreads: quit heard");
        if (Argument("-threads-form", "sleep") == "finite")
        {
            string path = Argument("-finite-file", "finite.txt");
            Thread worker = new Thread(() =>
            {
                Thread.Sleep(200);
            File.WriteAllText(path, "finished");
        });
        worker.IsBackground = false;
        worker.Name = "Finite work";
        worker.Start();
    }
}
}
