// A game script that never returns from its third Update: "-endless-form spin" loops without
// end, "-endless-form make" makes game objects without end. Each form logs a line first.
// "-endless-form none" is the healthy counterpart: its frames return, and its
// OnApplicationQuit takes a second and a half.
// "-endless-form self-quit" asks for the quit itself in its third Update; its OnApplicationQuit
// then waits until the file named by "-release-file" exists (at most a minute).
using System;
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    int frames;

    static string Argument(string name, string fallback)
    {
        string[] args = Environment.GetCommandLineArgs();
        for (int i = 0; i + 1 < args.Length; ++i)
            if (args[i] == name)
                return args[i + 1];
        return fallback;
    }

    static string Form()
    {
        return Argument("-endless-form", "spin");
    }

    void Update()
    {
        if (++frames < 3)
            return;
        string form = Form();
        if (form == "none")
        {
            if (frames == 3)
                Debug.Log("EndlessUpdate: healthy frame 3");
            return;
        }
        if (form == "self-quit")
        {
            if (frames == 3)
                Application.Quit();
            return;
        }
        Debug.Log("EndlessUpdate: entering the endless " + form + " loop");
        if (form == "make")
        {
            for (long made = 0; ; ++made)
                new GameObject("Endless " + made);
        }
        while (true)
        {
        }
    }

    void OnApplicationQuit()
    {
        Debug.Log("EndlessUpdate: quit heard");
        if (Form() == "self-quit")
        {
            string release = Argument("-release-file", "");
            for (int waited = 0; waited < 60000 && !System.IO.File.Exists(release); waited += 10)
                System.Threading.Thread.Sleep(10);
            return;
        }
        System.Threading.Thread.Sleep(1500);
    }
}
