// A game script that never returns from its third Update: "-endless-form spin" loops without
// end, "-endless-form make" makes game objects without end. Each form logs a line first.
// "-endless-form none" is the healthy counterpart: its frames return, and its
// OnApplicationQuit takes a second and a half.
using System;
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    int frames;

    static string Form()
    {
        string[] args = Environment.GetCommandLineArgs();
        for (int i = 0; i + 1 < args.Length; ++i)
            if (args[i] == "-endless-form")
                return args[i + 1];
        return "spin";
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
        System.Threading.Thread.Sleep(1500);
    }
}
