// A game script that never returns from its third Update: "-endless-form spin" loops without
// end, "-endless-form make" makes game objects without end. Each form logs a line first.
using System;
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    int frames;

    void Update()
    {
        if (++frames < 3)
            return;
        string form = "spin";
        string[] args = Environment.GetCommandLineArgs();
        for (int i = 0; i + 1 < args.Length; ++i)
            if (args[i] == "-endless-form")
                form = args[i + 1];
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
}
