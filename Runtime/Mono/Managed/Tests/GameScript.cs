using System;
using System.IO;
using ZelvaEngine;

// A game script written for the black-box test, not taken from the samples: compiled against
// the engine assembly of the player's data folder, it replaces the sample's script assembly
// and runs as the sample scene's "SamplePlayer". It prints "GameScript: ..." lines: the class
// library's formatting, time and files, the value types' members, and a destroyed clone
// comparing equal to null one frame after Destroy.
public class SamplePlayer : MonoBehaviour
{
    GameObject clone;
    int frames;

    static void Print(string line) { Debug.Log("GameScript: " + line); }

    // A failure is printed and the run goes on, so that the test names each missing line.
    static void Try(string what, Action action)
    {
        try { action(); }
        catch (Exception e) { Print(what + " threw " + e.GetType().Name + ": " + e.Message); }
    }

    void Start()
    {
        Try("concatenation", () => Print("x=" + 1.5f));
        Try("string.Format", () => Print(string.Format("{0:F2}", 3.14159f)));
        Try("ToString", () => Print("quarter " + (0.25f).ToString()));
        Try("interpolation", () => Print($"interpolated {2.5:0.0}"));
        Try("DateTime.Now", () => Print("year " + DateTime.Now.Year));
        Try("File", () =>
        {
            string path = Path.Combine(Application.persistentDataPath, "game-script-note.txt");
            File.WriteAllText(path, "written at " + DateTime.Now.ToString("yyyy"));
            Print("read back " + File.ReadAllText(path));
        });

        Vector3 a = new Vector3(1, 2, 3), b = new Vector3(4, 5, 6);
        Print("sum " + (a + b));
        Print("dot " + Vector3.Dot(a, b));
        Print("cross " + Vector3.Cross(Vector3.right, Vector3.up));
        Print("magnitude " + new Vector3(3, 4, 0).magnitude);
        Print("rotated " + (Quaternion.Euler(0, 90, 0) * Vector3.forward));
        Print("difference " + (b - a) + " scaled " + (a * 2) + " equal " + (a == new Vector3(1, 2, 3)));
        Print("normalized " + new Vector3(0, 3, 4).normalized.ToString("F2") + " distance " + Vector3.Distance(a, b).ToString("F3"));
        Print("lerp " + Vector3.Lerp(a, b, 0.5f) + " " + Vector3.up);
        Print("quaternion " + Quaternion.Euler(0, 90, 0).eulerAngles + " angle " + Quaternion.Angle(Quaternion.identity, Quaternion.Euler(0, 90, 0)));
        Print("mathf " + Mathf.Abs(-2.5f) + " " + Mathf.Sqrt(16f) + " " + Mathf.Clamp(7, 0, 5) + " " + Mathf.Lerp(0f, 10f, 0.25f) +
              " " + Mathf.PI.ToString("F4") + " " + Mathf.Sin(Mathf.PI / 2f));
        Debug.LogFormat("GameScript: LogFormat {0} and {1}", 1, "two");

        GameObject original = new GameObject("Game Script Original");
        clone = Instantiate(original);
        Print("clone alive: == null " + (clone == null) + ", if (clone) " + (clone ? "True" : "False"));
        Destroy(clone);
    }

    void Update()
    {
        // Start and the first Update share the frame of the Destroy call; the next Update is
        // one frame later.
        if (++frames != 2)
            return;
        Print("clone destroyed: == null " + (clone == null) + ", if (clone) " + (clone ? "True" : "False"));
        Print("done");
    }
}
