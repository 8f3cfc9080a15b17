// A game script that writes to the console before its first frame: from a field initializer and
// the constructor (which run while the first scene is read), from Awake, from Start on the error
// stream, and once more in the first Update.
using System;
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    int frames;
    string made = Note("field initializer");

    public SamplePlayer()
    {
        Note("constructor");
    }

    static string Note(string what)
    {
        Console.WriteLine("ConsoleOrder: " + what);
        return what;
    }

    void Awake()
    {
        Note("Awake after the " + made);
    }

    void Start()
    {
        Console.Error.WriteLine("ConsoleOrder: Start on the error stream");
    }

    void Update()
    {
        if (++frames == 1)
            Note("Update 1");
    }
}
