// Managed objects for the liveness walk: reached from static fields through fields, arrays
// and a cycle, or from a given root.
public class LivenessTarget
{
    public LivenessTarget next;
    public object other;
}

public class LivenessHolder
{
    public LivenessTarget[] items;
}

public static class LivenessStatics
{
    public static LivenessTarget held;
    public static object[] list;
    public const string Constant = "constant";
    // A static the liveness walk passes over (it holds no object), read by nothing else.
#pragma warning disable 414
    static int count;
#pragma warning restore 414

    public static void Fill()
    {
        LivenessTarget a = new LivenessTarget();
        LivenessTarget b = new LivenessTarget();
        LivenessTarget c = new LivenessTarget();
        a.next = b;
        b.next = a;
        held = a;
        LivenessHolder holder = new LivenessHolder();
        holder.items = new LivenessTarget[] { c, null, a };
        list = new object[] { holder, "text", 5 };
        count = 3;
    }

    public static void Clear()
    {
        held = null;
        list = null;
        count = 0;
    }

    public static LivenessTarget MakeChain()
    {
        LivenessTarget root = new LivenessTarget();
        root.next = new LivenessTarget();
        root.other = new LivenessTarget[] { new LivenessTarget(), root };
        return root;
    }
}
