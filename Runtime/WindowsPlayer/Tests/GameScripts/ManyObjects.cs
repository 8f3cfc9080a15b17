// A game script that fills one frame with scripted objects: "-many-objects N" makes N game
// objects with a behaviour each in Start ("-many-form make", the default), or instantiates N
// copies of one such object and destroys them in each Update until 100,000 copies were made
// ("-many-form clone").
// It reports what it did, checks that the behaviours ran and ends the player itself.
using System;
using ZelvaEngine;

public class Mover : MonoBehaviour
{
    public static long updates;
    // Each behaviour holds some managed memory of its own, as game scripts do: making 10,000
    // of them fills the young generation (the player gives the runtime an 8 MB nursery), so the
    // collector runs while they exist.
    byte[] state = new byte[1024];
    void Update() { state[0] = (byte)++updates; }
}

public class SamplePlayer : MonoBehaviour
{
    int count = 10000;
    string form = "make";
    int frames;
    int cloneFrames;
    GameObject original;

    void Start()
    {
        string[] args = Environment.GetCommandLineArgs();
        for (int i = 0; i + 1 < args.Length; ++i)
        {
            if (args[i] == "-many-objects")
                count = int.Parse(args[i + 1]);
            else if (args[i] == "-many-form")
                form = args[i + 1];
        }
        if (form == "make")
        {
            for (int i = 0; i < count; ++i)
            {
                GameObject made = new GameObject("Mover " + i);
                made.AddComponent<Mover>();
            }
            Debug.Log("ManyObjects: made " + count);
        }
        else
        {
            cloneFrames = Math.Max(1, 100000 / Math.Max(1, count));
            original = new GameObject("Original");
            original.AddComponent<Mover>();
        }
    }

    void Update()
    {
        ++frames;
        if (form == "clone" && frames <= cloneFrames)
        {
            GameObject[] copies = new GameObject[count];
            for (int i = 0; i < count; ++i)
                copies[i] = Instantiate(original);
            for (int i = 0; i < count; ++i)
                Destroy(copies[i]);
            Debug.Log("ManyObjects: cloned and destroyed " + count + " in frame " + frames);
        }
        if (frames == Math.Max(cloneFrames, 3) + 2)
        {
            // At least two full frames of the made objects, or the original's frames.
            long expected = form == "make" ? 2L * count : 2L;
            Debug.Log("ManyObjects: behaviours updated " + (Mover.updates >= expected));
            Debug.Log("ManyObjects: collections " + GC.CollectionCount(0));
            Application.Quit();
        }
    }
}
