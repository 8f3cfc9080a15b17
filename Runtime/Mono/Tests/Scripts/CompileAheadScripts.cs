using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using ZelvaEngine;

// Script classes of the compile-ahead tests. What runs, type initializers included, writes to
// one journal that the tests read: compiling ahead must not change what it holds, or when.
public static class AheadJournal
{
    public static List<string> entries = new List<string>();
    public static void Add(string entry) { entries.Add(entry); }
    public static string Joined() { return string.Join(",", entries.ToArray()); }
    public static void Clear() { entries.Clear(); }
}

// Field initializers only: the runtime may run them as soon as it compiles code that reads the
// field.
public class AheadLazyStatics
{
    public static int value = Note();
    static int Note() { AheadJournal.Add("lazy statics"); return 7; }
}

// A static constructor of its own: it runs just before the class is first used.
public class AheadPreciseStatics
{
    public static int value;
    static AheadPreciseStatics()
    {
        AheadJournal.Add("precise statics");
        value = 5;
    }
}

public class AheadReadsLazyStatics : MonoBehaviour
{
    void Awake() { AheadJournal.Add("reads lazy: awake"); }
    void Update() { AheadJournal.Add("reads lazy: update " + AheadLazyStatics.value); }
}

public class AheadReadsPreciseStatics : MonoBehaviour
{
    void Awake() { AheadJournal.Add("reads precise: awake"); }
    void Start() { AheadJournal.Add("reads precise: start " + AheadPreciseStatics.value); }
    void Update() {}
}

// Its own field initializer runs when its first instance is constructed.
public class AheadOwnStatics : MonoBehaviour
{
    static int constructed = Note();
    static int Note() { AheadJournal.Add("own statics"); return 3; }
    void Awake() { AheadJournal.Add("own: awake " + constructed); }
}

// Locals past the first four, a switch and a call: the body the scan must read to its end.
public class AheadArithmetic : MonoBehaviour
{
    int total;
    void Awake()
    {
        int a = 1, b = 2, c = 3, d = 4, e = 5;
        total = Sum(a, b, c, d, e);
    }
    int Sum(int a, int b, int c, int d, int e)
    {
        switch (a)
        {
        case 0: return 0;
        case 1: return a + b + c + d + e;
        case 2: return a;
        default: return -1;
        }
    }
    void Start() { AheadJournal.Add("arithmetic " + total); }
    void Update() {}
    public T Echo<T>(T value) { return value; }
}

public class AheadNativeCall : MonoBehaviour
{
    // Never called: a plug-in that does not exist.
    [DllImport("ZelvaAheadMissingPlugin")]
    static extern int ZelvaAheadMissing();
    public bool call;
    void Update()
    {
        if (call)
            ZelvaAheadMissing();
    }
}

// Its field initializer has not run while no instance was constructed.
public class AheadUnconstructedStatics : MonoBehaviour
{
    static int value = Note();
    static int Note() { AheadJournal.Add("unconstructed statics"); return 1; }
    void Awake() { AheadJournal.Add("unconstructed: awake " + value); }
    // Touches no static: compiling it still runs its class's initializer.
    void OnEnable() { AheadJournal.Add("unconstructed: enable"); }
}

// A static constructor behind a method marked for inlining: the runtime runs it as it compiles
// a call that it inlines.
public class AheadInlinedStatics
{
    static int value;
    static AheadInlinedStatics()
    {
        AheadJournal.Add("inlined statics");
        value = 9;
    }
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    public static int Value() { return value; }
}

public class AheadCallsInlined : MonoBehaviour
{
    void Awake() { AheadJournal.Add("calls inlined: awake"); }
    void Update() { AheadJournal.Add("calls inlined: update " + AheadInlinedStatics.Value()); }
}
