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

public interface ILivenessTarget
{
}

public class LivenessTargetWithInterface : LivenessTarget, ILivenessTarget
{
}

// Static fields of every shape of reference type, each the only static of its class, so that
// the walk must find each class's statics on its own.
public static class LivenessVolatileStatic
{
    public static volatile LivenessTarget held;
}

public static class LivenessGenericListStatic
{
    public static System.Collections.Generic.List<LivenessTarget> held;
}

public static class LivenessInterfaceStatic
{
    public static ILivenessTarget held;
}

public static class LivenessMultiArrayStatic
{
    public static LivenessTarget[,] held;
}

public struct LivenessStructWithStatic
{
    public int value;
    public static LivenessTarget held;
}

public static class LivenessOuter
{
    public static class Nested
    {
        public static LivenessTarget held;
    }
}

public static class LivenessShapes
{
    public static void Fill()
    {
        LivenessVolatileStatic.held = new LivenessTarget();
        LivenessGenericListStatic.held = new System.Collections.Generic.List<LivenessTarget> { new LivenessTarget() };
        LivenessInterfaceStatic.held = new LivenessTargetWithInterface();
        LivenessMultiArrayStatic.held = new LivenessTarget[1, 1];
        LivenessMultiArrayStatic.held[0, 0] = new LivenessTarget();
        LivenessStructWithStatic.held = new LivenessTarget();
        LivenessOuter.Nested.held = new LivenessTarget();
    }

    public static void Clear()
    {
        LivenessVolatileStatic.held = null;
        LivenessGenericListStatic.held = null;
        LivenessInterfaceStatic.held = null;
        LivenessMultiArrayStatic.held = null;
        LivenessStructWithStatic.held = null;
        LivenessOuter.Nested.held = null;
    }
}
