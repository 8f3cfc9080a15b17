// A game script that ends the process with Environment.Exit, as ordinary .NET code does, from
// the place "-exit-from" names: "constructor" (a field initializer), "awake", "start",
// "update" (the third frame), "coroutine", "thread" (a thread of the script's own), "quit"
// (OnApplicationQuit, after Application.Quit), "destroy" (OnDestroy, after Application.Quit).
// "-exit-code" gives the code (default 0); the code is first kept in the preferences under
// "exit <place>" (not from the script's own thread, where they cannot be reached), and
// "log-callback" and "log-callback-threaded" exit from a handler of Application.logMessageReceived
// (or of its threaded form) when the script logs "EnvironmentExit: exit now" in Update.
// "background-thread" and "foreground-thread" exit from such a thread of the script's own, and
// with "-exit-handler slow" (a handler that logs "EnvironmentExit: ProcessExit ran" and then
// takes a second, longer than the quit waits for the script's threads) Update calls
// Application.Quit while that handler runs.
// "-exit-handler log" adds an AppDomain.ProcessExit handler that logs "EnvironmentExit:
// ProcessExit ran", "-exit-handler exit" one that logs the same and then calls Environment.Exit
// with the code plus one, "-exit-handler throw" one that throws, "-exit-handler endless" one that
// never returns, and
// "-exit-from application-quit" quits with Application.Quit(<code>) in Update instead (the
// player's clean-up runs, then the process ends with the code), "application-quit-cancelled"
// asks for that quit, cancels it, and three frames later quits with Application.Quit() (the code
// stays the process's System.Environment.ExitCode), "environment-exit-code" sets that code
// itself and quits with Application.Quit();
// "-exit-from read -read-place <place>" logs "EnvironmentExit: kept <value>" and quits. Other ways of ending, for comparison: "failfast"
// (Environment.FailFast in Update), "thread-throw" (an exception left unhandled on a thread of
// the script's own, the game then going on to quit by itself with code 0). Each form logs
// "EnvironmentExit: <form>" right before.
using System;
using System.Collections;
using System.Threading;
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    int frames;
    static volatile bool handlerStarted;
    bool quitAsked;
    readonly int constructed = ExitFrom("constructor");

    static string Argument(string name, string fallback)
    {
        string[] args = Environment.GetCommandLineArgs();
        for (int i = 0; i + 1 < args.Length; ++i)
            if (args[i] == name)
                return args[i + 1];
        return fallback;
    }

    static int Code()
    {
        return int.Parse(Argument("-exit-code", "0"));
    }

    static int ExitFrom(string place)
    {
        if (Argument("-exit-from", "") != place)
            return 0;
        if (!place.EndsWith("thread"))
            PlayerPrefs.SetInt("exit " + place, Code());
        Debug.Log("EnvironmentExit: " + place);
        Environment.Exit(Code());
        Debug.Log("EnvironmentExit: Environment.Exit returned in " + place);
        return 1;
    }

    void Awake()
    {
        string form = Argument("-exit-from", "");
        if (form == "log-callback")
            Application.logMessageReceived += (message, trace, type) =>
            {
                if (message == "EnvironmentExit: exit now")
                    ExitFrom(form);
            };
        else if (form == "log-callback-threaded")
            Application.logMessageReceivedThreaded += (message, trace, type) =>
            {
                if (message == "EnvironmentExit: exit now")
                    ExitFrom(form);
            };
        string handler = Argument("-exit-handler", "");
        if (handler == "log")
            AppDomain.CurrentDomain.ProcessExit += (sender, e) => Console.WriteLine("EnvironmentExit: ProcessExit ran");
        else if (handler == "throw")
            AppDomain.CurrentDomain.ProcessExit += (sender, e) =>
            {
                throw new InvalidOperationException("thrown by the ProcessExit handler");
            };
        else if (handler == "exit")
            AppDomain.CurrentDomain.ProcessExit += (sender, e) =>
            {
                Console.WriteLine("EnvironmentExit: ProcessExit ran");
                Environment.Exit(Code() + 1);
            };
        else if (handler == "slow")
            AppDomain.CurrentDomain.ProcessExit += (sender, e) =>
            {
                Console.WriteLine("EnvironmentExit: ProcessExit ran");
                handlerStarted = true;
                Thread.Sleep(1000);
            };
        else if (handler == "endless")
            AppDomain.CurrentDomain.ProcessExit += (sender, e) => Thread.Sleep(Timeout.Infinite);
        ExitFrom("awake");
    }

    void Start()
    {
        ExitFrom("start");
        if (Argument("-exit-from", "") == "read")
        {
            Debug.Log("EnvironmentExit: kept " + PlayerPrefs.GetInt("exit " + Argument("-read-place", ""), -1));
            Application.Quit();
        }
        StartCoroutine(Later());
        string form = Argument("-exit-from", "");
        if (form == "thread")
        {
            Thread thread = new Thread(() =>
            {
                Thread.Sleep(50);
                ExitFrom("thread");
            });
            thread.Start();
        }
        else if (form == "background-thread" || form == "foreground-thread")
            new Thread(() => ExitFrom(form)) { IsBackground = form == "background-thread" }.Start();
        else if (form == "thread-throw")
        {
            Thread thread = new Thread(() =>
            {
                Debug.Log("EnvironmentExit: thread-throw");
                throw new InvalidOperationException("left unhandled on the script's thread");
            });
            thread.Start();
        }
    }

    IEnumerator Later()
    {
        yield return null;
        yield return null;
        ExitFrom("coroutine");
    }

    void Update()
    {
        ++frames;
        string form = Argument("-exit-from", "");
        if (frames == 3)
        {
            ExitFrom("update");
            if (form == "log-callback" || form == "log-callback-threaded")
                Debug.Log("EnvironmentExit: exit now");
            if (form == "quit" || form == "destroy")
                Application.Quit();
            if (form == "application-quit")
            {
                Debug.Log("EnvironmentExit: application-quit");
                Application.Quit(Code());
            }
            if (form == "environment-exit-code")
            {
                Debug.Log("EnvironmentExit: environment-exit-code");
                Environment.ExitCode = Code();
                Application.Quit();
            }
            if (form == "application-quit-cancelled")
            {
                Debug.Log("EnvironmentExit: application-quit-cancelled");
                Application.Quit(Code());
                Application.CancelQuit();
            }
        }
        if ((form == "background-thread" || form == "foreground-thread") && handlerStarted && !quitAsked)
        {
            quitAsked = true;
            Debug.Log("EnvironmentExit: quit during the exit");
            Application.Quit();
        }
        if (form == "application-quit-cancelled" && frames == 6)
        {
            Application.Quit();
            if (form == "failfast")
            {
                Debug.Log("EnvironmentExit: failfast");
                Environment.FailFast("the game gave up");
            }
        }
        if (form == "thread-throw" && frames == 30)
            Application.Quit();
        // A thread that never exits leaves the game running: after 20 s it ends itself, so a
        // broken run is told from a hung one.
        if (Time.realtimeSinceStartup > 20f && frames % 100 == 0)
            Debug.Log("EnvironmentExit: still running after " + frames + " frames");
    }

    void OnApplicationQuit()
    {
        Debug.Log("EnvironmentExit: OnApplicationQuit");
        ExitFrom("quit");
    }

    void OnDestroy()
    {
        ExitFrom("destroy");
    }
}
