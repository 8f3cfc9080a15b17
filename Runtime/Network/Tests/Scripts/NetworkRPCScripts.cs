using System;
using System.Collections;
using ZelvaEngine;

// Remote-call receivers: each records what it was called with.
public class RPCReceiver : MonoBehaviour
{
    public static string last = "";
    public static int calls;

    static int Milli(float value) { return (int)Math.Round(value * 1000.0f); }

    [RPC]
    void Values(bool b, int i, float f, string s, Vector3 v, Quaternion q, NetworkPlayer p, NetworkViewID id,
                NetworkMessageInfo info)
    {
        // Numbers as whole thousandths: the test runtime formats integers only.
        last = "Values " + b + " " + i + " " + Milli(f) + " " + (s == null ? "<null>" : s) + " " + Milli(v.x) + "," +
               Milli(v.y) + "," + Milli(v.z) + " " + Milli(q.w) + " " + p + " " + id.GetHashCode() + " " +
               info.sender + " " + (long)Math.Round(info.timestamp * 1000.0);
    }

    [RPC]
    void Arrays(byte[] bytes, int[] ints, string[] texts, Vector3[] points)
    {
        last = "Arrays " + bytes.Length + ":" + (bytes.Length > 0 ? bytes[bytes.Length - 1] : 0) + " " +
               string.Join(",", Array.ConvertAll(ints, x => x.ToString())) + " " + string.Join("|", texts) + " " +
               points.Length + ":" + (points.Length > 0 ? Milli(points[0].y) : 0);
    }

    [RPC]
    void One(int a)
    {
        last = "One " + a;
        ++calls;
    }

    [RPC]
    void Three(int a, int b, int c)
    {
        last = "Three";
    }

    [RPC]
    void Fails(int a)
    {
        throw new InvalidOperationException("fails " + a);
    }

    [RPC]
    IEnumerator Later(int a)
    {
        last = "Later " + a;
        yield return null;
    }

    [RPC]
    void Single(byte b)
    {
    }

    void NoAttribute(int a)
    {
    }
}

// A second script with the same method: written once, invoked where it first succeeds.
public class SecondReceiver : MonoBehaviour
{
    public static string last = "";

    [RPC]
    void One(int a)
    {
        last = "Second " + a;
    }
}

// Argument arrays as a script passes them to NetworkView.RPC.
public static class RPCArguments
{
    public static object[] Values()
    {
        NetworkPlayer player = new NetworkPlayer();
        return new object[] { true, -7, 2.5f, "hello", new Vector3(1, 2, 3), new Quaternion(0, 0, 0, 1), player,
                              new NetworkViewID() };
    }
    public static object[] Arrays()
    {
        return new object[] { new byte[] { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }, new int[] { 4, -5 },
                              new string[] { "a", "bc" }, new Vector3[] { new Vector3(0, 8, 0) } };
    }
    public static object[] Ints(int count)
    {
        object[] values = new object[count];
        for (int i = 0; i < count; ++i)
            values[i] = i + 1;
        return values;
    }
    public static object[] AnInt() { return new object[] { 5 }; }
    public static object[] AFloat() { return new object[] { 5.0f }; }
    public static object[] ANull() { return new object[] { null }; }
    public static object[] AByte() { return new object[] { (byte)1 }; }
    public static object[] Empty() { return new object[0]; }
    public static string Last() { return RPCReceiver.last; }
    public static string SecondLast() { return SecondReceiver.last; }
    public static string Calls() { return RPCReceiver.calls.ToString(); }
    public static void Clear() { RPCReceiver.last = ""; RPCReceiver.calls = 0; SecondReceiver.last = ""; }
}
