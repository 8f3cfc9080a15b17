using System;
using System.Collections;
using System.Collections.Generic;
using ZelvaEngine;

public enum SampleByteKind : byte { Low = 1, High = 200 }
public enum SampleIntKind { None = 0, Far = 70000 }

[Serializable]
public class SampleInner
{
    public int count;
    public string label;
    public int[] codes;
}

[Serializable]
public struct SamplePair
{
    public short a;
    public double b;
}

// A script component on "Sample Light", stored in the scene's file after "Sample Player"'s
// behaviour, whose field refers to it.
public class SampleLaterScript : MonoBehaviour
{
    public int mark;
}

// The sample game's script on "Sample Player": it reports its life cycle on the console so
// a batch-mode run shows the engine driving it. Its public fields, one of every kind the
// script data carries, are given chosen values by the sample builder (ApplyChosenValues)
// before the builder writes the behaviour; Start compares what the player read with the same
// values and prints one line.
public class SamplePlayer : MonoBehaviour
{
    private int m_Frames;

    public bool flag;
    public char letter;
    public sbyte s8;
    public byte u8;
    public short s16;
    public ushort u16;
    public int s32;
    public uint u32;
    public long s64;
    public ulong u64;
    public float f32;
    public double f64;
    public string text;
    public SampleByteKind byteKind;
    public SampleIntKind intKind;
    public Vector2 v2;
    public Vector3 v3;
    public Vector4 v4;
    public Rect rect;
    public Quaternion rotation;
    public Matrix4x4 matrix;
    public Bounds bounds;
    public Color color;
    public Color32 color32;
    public LayerMask mask;
    public SamplePlayer self;
    public bool[] flags;
    public int[] ints;
    public double[] doubles;
    public string[] names;
    public Vector3[] points;
    public Color32[] colors;
    public List<int> intList;
    public List<string> nameList;
    public SampleInner inner;
    public SamplePair pair;
    public SampleInner[] inners;
    public List<SampleInner> innerList;
    public SamplePlayer[] selves;
    public List<SamplePlayer> selfList;
    public GameObject world;
    public GameObject[] lights;
    public GUIStyle style;
    public RectOffset offset;
    public AnimationCurve curve;
    public Gradient gradient;
    public GUIStyle[] styles;
    public List<RectOffset> offsetList;
    // Components stored in the scene's file after this behaviour: a script component and a
    // light, both on "Sample Light".
    public SampleLaterScript laterScript;
    public Light laterLight;

    static SampleInner Inner(int count, string label, params int[] codes)
    {
        var inner = new SampleInner();
        inner.count = count;
        inner.label = label;
        inner.codes = codes;
        return inner;
    }

    static Vector3 V3(float x, float y, float z)
    {
        var v = new Vector3();
        v.x = x; v.y = y; v.z = z;
        return v;
    }

    static Color32 C32(byte r, byte g, byte b, byte a)
    {
        var c = new Color32();
        c.r = r; c.g = g; c.b = b; c.a = a;
        return c;
    }

    static Color C(float r, float g, float b, float a)
    {
        var c = new Color();
        c.r = r; c.g = g; c.b = b; c.a = a;
        return c;
    }

    static GUIStyle Style(string name, bool richText, Color normalText)
    {
        var style = new GUIStyle();
        style.name = name;
        style.richText = richText;
        style.normal.textColor = normalText;
        return style;
    }

    static RectOffset Offset(int left, int right, int top, int bottom)
    {
        var offset = new RectOffset();
        offset.left = left; offset.right = right; offset.top = top; offset.bottom = bottom;
        return offset;
    }

    static Keyframe Key(float time, float value, float inTangent, float outTangent)
    {
        var key = new Keyframe();
        key.time = time; key.value = value; key.inTangent = inTangent; key.outTangent = outTangent;
        return key;
    }

    static GradientColorKey ColorKey(Color color, float time)
    {
        var key = new GradientColorKey();
        key.color = color; key.time = time;
        return key;
    }

    static GradientAlphaKey AlphaKey(float alpha, float time)
    {
        var key = new GradientAlphaKey();
        key.alpha = alpha; key.time = time;
        return key;
    }

    static readonly Keyframe[] kCurveKeys = { Key(0, 0, 0, 1), Key(0.5f, 2, 1, -1), Key(1, 1, 0, 0) };

    // Called by the sample builder on the instance it writes, with the game objects stored
    // before and after the behaviour.
    void ApplyChosenValues(GameObject before, GameObject after)
    {
        world = before;
        lights = new GameObject[] { after };
        flag = true;
        letter = 'Z';
        s8 = -5;
        u8 = 250;
        s16 = -12345;
        u16 = 54321;
        s32 = -1234567;
        u32 = 3000000000;
        s64 = -9876543210123;
        u64 = 18000000000000000000;
        f32 = 3.25f;
        f64 = -6.125;
        text = "zelva sample \u00e9\u4e16";
        byteKind = SampleByteKind.High;
        intKind = SampleIntKind.Far;
        v2.x = 1.5f; v2.y = -2f;
        v3 = V3(1, 2, 3);
        v4.x = 4; v4.y = 5; v4.z = 6; v4.w = 7;
        rect.x = 10; rect.y = 20; rect.width = 30; rect.height = 40;
        rotation.x = 0.125f; rotation.y = 0.25f; rotation.z = 0.5f; rotation.w = 0.75f;
        matrix.m00 = 1; matrix.m10 = 2; matrix.m20 = 3; matrix.m30 = 4;
        matrix.m01 = 5; matrix.m11 = 6; matrix.m21 = 7; matrix.m31 = 8;
        matrix.m02 = 9; matrix.m12 = 10; matrix.m22 = 11; matrix.m32 = 12;
        matrix.m03 = 13; matrix.m13 = 14; matrix.m23 = 15; matrix.m33 = 16;
        bounds.center = V3(-1, -2, -3);
        bounds.extents = V3(0.5f, 1.5f, 2.5f);
        color.r = 0.25f; color.g = 0.5f; color.b = 0.75f; color.a = 1f;
        color32 = C32(1, 2, 3, 255);
        mask.m_Mask = 0x105;
        self = this;
        flags = new bool[] { true, false, true };
        ints = new int[] { 3, 1, 4, 1, 5 };
        doubles = new double[] { 0.5, -1e100 };
        names = new string[] { "alpha", "", "gamma" };
        points = new Vector3[] { V3(1, 1, 1), V3(2, 4, 8) };
        colors = new Color32[] { C32(10, 20, 30, 40) };
        intList = new List<int> { 7, 8, 9 };
        nameList = new List<string> { "x", "yz" };
        inner = Inner(42, "inner", 9, 8);
        pair.a = -7; pair.b = 2.5;
        inners = new SampleInner[] { Inner(1, "first"), Inner(2, "second", 6) };
        innerList = new List<SampleInner> { Inner(3, "listed", 1, 2, 3) };
        selves = new SamplePlayer[] { this, null };
        selfList = new List<SamplePlayer> { this };
        style = Style("sample style", false, C(0.25f, 0.5f, 0.75f, 1));
        style.hover.textColor = C(1, 0, 0, 0.5f);
        offset = Offset(1, 2, 3, -4);
        curve = new AnimationCurve();
        curve.keys = kCurveKeys;
        curve.preWrapMode = WrapMode.PingPong;
        curve.postWrapMode = WrapMode.Loop;
        gradient = new Gradient();
        gradient.colorKeys = new GradientColorKey[] {
            ColorKey(C(1, 0, 0, 1), 0), ColorKey(C(0, 1, 0, 1), 0.5f), ColorKey(C(0, 0, 1, 1), 1) };
        gradient.alphaKeys = new GradientAlphaKey[] { AlphaKey(1, 0), AlphaKey(0.2f, 1) };
        styles = new GUIStyle[] { Style("first", true, C(0, 0, 0, 1)), Style("second", false, C(0, 1, 0, 1)) };
        offsetList = new List<RectOffset> { Offset(10, 20, 30, 40) };
    }

    // Called by the sample builder after ApplyChosenValues, with the script component and the
    // light it stores after this behaviour; the script component's mark is written with it.
    void UseLaterComponents(SampleLaterScript script, Light light)
    {
        laterScript = script;
        laterLight = light;
        script.mark = 17;
    }

    List<string> m_Differing;
    int m_Compared;

    void Expect(string name, bool same)
    {
        m_Compared++;
        if (!same)
            m_Differing.Add(name);
    }

    static bool SameInner(SampleInner inner, int count, string label, params int[] codes)
    {
        if (inner == null || inner.count != count || inner.label != label || inner.codes == null ||
            inner.codes.Length != codes.Length)
            return false;
        for (int i = 0; i < codes.Length; i++)
            if (inner.codes[i] != codes[i])
                return false;
        return true;
    }

    static bool SameColor(Color c, float r, float g, float b, float a)
    {
        return c.r == r && c.g == g && c.b == b && c.a == a;
    }

    static bool SameStyle(GUIStyle style, string name, bool richText, Color normalText)
    {
        return style != null && style.name == name && style.richText == richText &&
               SameColor(style.normal.textColor, normalText.r, normalText.g, normalText.b, normalText.a);
    }

    static bool SameOffset(RectOffset offset, int left, int right, int top, int bottom)
    {
        return offset != null && offset.left == left && offset.right == right && offset.top == top &&
               offset.bottom == bottom;
    }

    static bool SameCurve(AnimationCurve curve)
    {
        if (curve == null || curve.length != kCurveKeys.Length || curve.preWrapMode != WrapMode.PingPong ||
            curve.postWrapMode != WrapMode.Loop)
            return false;
        Keyframe[] keys = curve.keys;
        for (int i = 0; i < keys.Length; i++)
            if (keys[i].time != kCurveKeys[i].time || keys[i].value != kCurveKeys[i].value ||
                keys[i].inTangent != kCurveKeys[i].inTangent || keys[i].outTangent != kCurveKeys[i].outTangent)
                return false;
        return true;
    }

    // A gradient keeps colours and alphas as bytes and times in 1/65535 steps.
    static bool Near(float value, float expected, float step)
    {
        return Math.Abs(value - expected) <= step / 2;
    }

    static bool SameColorKey(GradientColorKey key, float r, float g, float b, float time)
    {
        return Near(key.color.r, r, 1f / 255) && Near(key.color.g, g, 1f / 255) && Near(key.color.b, b, 1f / 255) &&
               key.color.a == 1 && Near(key.time, time, 1f / 65535);
    }

    static bool SameGradient(Gradient gradient)
    {
        if (gradient == null)
            return false;
        GradientColorKey[] colors = gradient.colorKeys;
        GradientAlphaKey[] alphas = gradient.alphaKeys;
        return colors.Length == 3 && SameColorKey(colors[0], 1, 0, 0, 0) && SameColorKey(colors[1], 0, 1, 0, 0.5f) &&
               SameColorKey(colors[2], 0, 0, 1, 1) && alphas.Length == 2 && Near(alphas[0].alpha, 1, 1f / 255) &&
               Near(alphas[0].time, 0, 1f / 65535) && Near(alphas[1].alpha, 0.2f, 1f / 255) &&
               Near(alphas[1].time, 1, 1f / 65535);
    }

    static bool SameV3(Vector3 v, float x, float y, float z)
    {
        return v.x == x && v.y == y && v.z == z;
    }

    static bool SameC32(Color32 c, byte r, byte g, byte b, byte a)
    {
        return c.r == r && c.g == g && c.b == b && c.a == a;
    }

    // Compares every field with the value ApplyChosenValues gave it.
    void CheckFieldValues()
    {
        m_Differing = new List<string>();
        m_Compared = 0;
        Expect("flag", flag == true);
        Expect("letter", letter == 'Z');
        Expect("s8", s8 == -5);
        Expect("u8", u8 == 250);
        Expect("s16", s16 == -12345);
        Expect("u16", u16 == 54321);
        Expect("s32", s32 == -1234567);
        Expect("u32", u32 == 3000000000);
        Expect("s64", s64 == -9876543210123);
        Expect("u64", u64 == 18000000000000000000);
        Expect("f32", f32 == 3.25f);
        Expect("f64", f64 == -6.125);
        Expect("text", text == "zelva sample \u00e9\u4e16");
        Expect("byteKind", byteKind == SampleByteKind.High);
        Expect("intKind", intKind == SampleIntKind.Far);
        Expect("v2", v2.x == 1.5f && v2.y == -2f);
        Expect("v3", SameV3(v3, 1, 2, 3));
        Expect("v4", v4.x == 4 && v4.y == 5 && v4.z == 6 && v4.w == 7);
        Expect("rect", rect.x == 10 && rect.y == 20 && rect.width == 30 && rect.height == 40);
        Expect("rotation", rotation.x == 0.125f && rotation.y == 0.25f && rotation.z == 0.5f && rotation.w == 0.75f);
        Expect("matrix", matrix.m00 == 1 && matrix.m10 == 2 && matrix.m20 == 3 && matrix.m30 == 4 &&
                         matrix.m01 == 5 && matrix.m11 == 6 && matrix.m21 == 7 && matrix.m31 == 8 &&
                         matrix.m02 == 9 && matrix.m12 == 10 && matrix.m22 == 11 && matrix.m32 == 12 &&
                         matrix.m03 == 13 && matrix.m13 == 14 && matrix.m23 == 15 && matrix.m33 == 16);
        Expect("bounds", SameV3(bounds.center, -1, -2, -3) && SameV3(bounds.extents, 0.5f, 1.5f, 2.5f));
        Expect("color", color.r == 0.25f && color.g == 0.5f && color.b == 0.75f && color.a == 1f);
        Expect("color32", SameC32(color32, 1, 2, 3, 255));
        Expect("mask", mask.m_Mask == 0x105);
        Expect("self", ReferenceEquals(self, this));
        Expect("flags", flags != null && flags.Length == 3 && flags[0] && !flags[1] && flags[2]);
        Expect("ints", ints != null && ints.Length == 5 && ints[0] == 3 && ints[1] == 1 && ints[2] == 4 &&
                       ints[3] == 1 && ints[4] == 5);
        Expect("doubles", doubles != null && doubles.Length == 2 && doubles[0] == 0.5 && doubles[1] == -1e100);
        Expect("names", names != null && names.Length == 3 && names[0] == "alpha" && names[1] == "" &&
                        names[2] == "gamma");
        Expect("points", points != null && points.Length == 2 && SameV3(points[0], 1, 1, 1) &&
                         SameV3(points[1], 2, 4, 8));
        Expect("colors", colors != null && colors.Length == 1 && SameC32(colors[0], 10, 20, 30, 40));
        Expect("intList", intList != null && intList.Count == 3 && intList[0] == 7 && intList[1] == 8 &&
                          intList[2] == 9);
        Expect("nameList", nameList != null && nameList.Count == 2 && nameList[0] == "x" && nameList[1] == "yz");
        Expect("inner", SameInner(inner, 42, "inner", 9, 8));
        Expect("pair", pair.a == -7 && pair.b == 2.5);
        Expect("inners", inners != null && inners.Length == 2 && SameInner(inners[0], 1, "first") &&
                         SameInner(inners[1], 2, "second", 6));
        Expect("innerList", innerList != null && innerList.Count == 1 && SameInner(innerList[0], 3, "listed", 1, 2, 3));
        Expect("selves", selves != null && selves.Length == 2 && ReferenceEquals(selves[0], this) &&
                         ReferenceEquals(selves[1], null));
        Expect("selfList", selfList != null && selfList.Count == 1 && ReferenceEquals(selfList[0], this));
        Expect("world", !ReferenceEquals(world, null) && world.GetInstanceID() != 0 &&
                        !ReferenceEquals(world, gameObject));
        Expect("lights", lights != null && lights.Length == 1 && !ReferenceEquals(lights[0], null) &&
                         lights[0].GetInstanceID() != 0 && !ReferenceEquals(lights[0], world) &&
                         !ReferenceEquals(lights[0], gameObject));
        Expect("style", SameStyle(style, "sample style", false, C(0.25f, 0.5f, 0.75f, 1)) &&
                        SameColor(style.hover.textColor, 1, 0, 0, 0.5f));
        Expect("offset", SameOffset(offset, 1, 2, 3, -4));
        Expect("curve", SameCurve(curve));
        Expect("gradient", SameGradient(gradient));
        Expect("styles", styles != null && styles.Length == 2 && SameStyle(styles[0], "first", true, C(0, 0, 0, 1)) &&
                         SameStyle(styles[1], "second", false, C(0, 1, 0, 1)));
        Expect("offsetList", offsetList != null && offsetList.Count == 1 && SameOffset(offsetList[0], 10, 20, 30, 40));
        // The very components of "Sample Light", as read from the file.
        GameObject holder = lights != null && lights.Length == 1 ? lights[0] : null;
        Expect("laterScript", !ReferenceEquals(laterScript, null) && laterScript.mark == 17 && holder != null &&
                              ReferenceEquals(laterScript, holder.GetComponent<SampleLaterScript>()));
        Expect("laterLight", !ReferenceEquals(laterLight, null) && holder != null &&
                             ReferenceEquals(laterLight, holder.GetComponent<Light>()));
        if (m_Differing.Count == 0)
            System.Console.WriteLine("SamplePlayer: script fields match (" + m_Compared + " fields)");
        else
            System.Console.WriteLine("SamplePlayer: script fields differ: " + string.Join(", ", m_Differing.ToArray()));
    }

    void Awake()
    {
        System.Console.WriteLine("SamplePlayer: Awake");
        System.Console.WriteLine("SamplePlayer: in Awake the later script " +
                                 (ReferenceEquals(laterScript, null) ? "is null" : "has mark " + laterScript.mark) +
                                 ", the later light " + (ReferenceEquals(laterLight, null) ? "is null" : "is set"));
        Canvas.willRenderCanvases += OnWillRenderCanvases;
    }

    // Once per frame, from the canvas module's frame hook after LateUpdate: the first call and
    // every hundredth are reported.
    private int m_CanvasEvents;
    void OnWillRenderCanvases()
    {
        if (m_CanvasEvents++ % 100 == 0)
            System.Console.WriteLine("SamplePlayer: canvases will render after Update " + m_Frames + " (event " +
                                     m_CanvasEvents + ")");
    }

    void Start()
    {
        System.Console.WriteLine("SamplePlayer: Start");
        CheckFieldValues();
        StartCoroutine(Report());
        UseSceneApi();
        SampleScriptApi.Report();
        StartCoroutine(SampleDownload.Run());
        StartCoroutine(SampleMediaDownload.Run());
        StartCoroutine(SampleWeb.Run());
        SampleMeshApi.Report();
        SampleLightingApi.Report();
        StartCoroutine(SampleVisibility.Run());
        // The session's messages may arrive during its start (a server announces itself at once).
        m_Network = SampleNetwork.Create(this);
        if (m_Network != null)
            m_Network.Begin();
        m_Znet = SampleZnet.Create();
    }
    private SampleZnet m_Znet;

    // Thousandths, written without the class library's number formatting.
    static string Fixed(float value)
    {
        long thousandths = (long)Math.Round(value * 1000.0);
        string sign = thousandths < 0 ? "-" : "";
        thousandths = Math.Abs(thousandths);
        return sign + (thousandths / 1000) + "." + (thousandths % 1000).ToString().PadLeft(3, '0');
    }

    // The scene through the script API: a new game object under this one, moved, found by its
    // path, destroyed at once; then a screenshot of the first frame.
    void UseSceneApi()
    {
        GameObject child = new GameObject("Sample Child");
        child.transform.SetParent(transform, false);
        Vector3 offset = new Vector3();
        offset.x = 1.0f;
        offset.y = 2.0f;
        offset.z = 3.0f;
        child.transform.localPosition = offset;
        Vector3 world = child.transform.position;
        Debug.Log("SamplePlayer: made " + child.name + " at (" + Fixed(world.x) + ", " + Fixed(world.y) + ", " +
                  Fixed(world.z) + ")");
        // The path from the scene root down to the new object.
        string path = "/Sample Child";
        for (Transform t = transform; t != null; t = t.parent)
            path = "/" + t.name + path;
        GameObject found = GameObject.Find(path);
        Debug.Log("SamplePlayer: found " + path + ": " + (found == child));
        ZelvaEngine.Object.DestroyImmediate(child);
        try
        {
            Debug.Log("SamplePlayer: destroyed object still named " + child.name);
        }
        catch (Exception e)
        {
            Debug.Log("SamplePlayer: name of the destroyed object raised " + e.GetType().FullName);
        }
        Application.CaptureScreenshot("shot.png");
    }

    // A coroutine over the frame loop: a line before and after waiting one frame, and one
    // after half a second.
    IEnumerator Report()
    {
        System.Console.WriteLine("SamplePlayer: coroutine before yield");
        yield return null;
        System.Console.WriteLine("SamplePlayer: coroutine after yield");
        yield return new WaitForSeconds(0.5f);
        System.Console.WriteLine("SamplePlayer: coroutine after WaitForSeconds");
    }

    void Update()
    {
        m_Frames++;
        if (m_Network != null)
            m_Network.Update();
        if (m_Znet != null)
            m_Znet.Update();
        // The first frames, then every hundredth, so a long run keeps its log short.
        if (m_Frames <= 3 || m_Frames % 100 == 0)
            System.Console.WriteLine("SamplePlayer: Update " + m_Frames);
    }

    void OnApplicationQuit()
    {
        System.Console.WriteLine("SamplePlayer: OnApplicationQuit after " + m_Frames + " frames");
    }

    // The legacy networking messages of this run (see SampleNetwork).
    private SampleNetwork m_Network;
    void OnServerInitialized() { if (m_Network != null) m_Network.ServerInitialized(); }
    void OnPlayerConnected(NetworkPlayer player) { if (m_Network != null) m_Network.PlayerConnected(player); }
    void OnPlayerDisconnected(NetworkPlayer player) { if (m_Network != null) m_Network.PlayerDisconnected(player); }
    void OnConnectedToServer() { if (m_Network != null) m_Network.ConnectedToServer(); }
    void OnDisconnectedFromServer(NetworkDisconnection reason) { if (m_Network != null) m_Network.Disconnected(reason); }
    void OnFailedToConnect(NetworkConnectionError error) { if (m_Network != null) m_Network.FailedToConnect(error); }
    void OnSerializeNetworkView(BitStream stream, NetworkMessageInfo info)
    {
        if (m_Network != null)
            m_Network.Serialize(stream);
    }
    [RPC]
    void SampleBuffered(string text)
    {
        Debug.Log("SampleNetwork: RPC SampleBuffered " + text + " on " + Network.peerType);
    }
    [RPC]
    void SampleHello(string text, int number, NetworkMessageInfo info)
    {
        if (m_Network != null)
            m_Network.Hello(text, number, info);
    }
}

// A legacy networking session when the run names one in ZELVA_SAMPLE_NETWORK: "server:PORT:PASSWORD"
// (":secure" after it switches the secured connections on first) starts a server on localhost that buffers a call of SampleBuffered for later players, calls
// SampleHello on every client that connects and sends the sample behaviour's state, "client:PORT:PASSWORD"
// connects to it, logs the calls and the state and disconnects. Both peers give the sample object's new network view the
// same scene view ID, so that the call finds its receiver.
public class SampleNetwork
{
    private readonly NetworkView m_View;
    private readonly bool m_Server;

    private SampleNetwork(SamplePlayer owner, bool server)
    {
        m_Server = server;
        m_View = (NetworkView)owner.gameObject.AddComponent("NetworkView");
        // The sample behaviour's own state travels from the server to its clients.
        m_View.observed = owner;
        m_View.stateSynchronization = NetworkStateSynchronization.ReliableDeltaCompressed;
        object id = NetworkViewID.unassigned;
        System.Reflection.BindingFlags flags = System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance;
        typeof(NetworkViewID).GetField("b", flags).SetValue(id, 1);
        typeof(NetworkViewID).GetField("c", flags).SetValue(id, 1);
        m_View.viewID = (NetworkViewID)id;
    }

    private int m_Port;
    private string m_Password;

    public static SampleNetwork Create(SamplePlayer owner)
    {
        string setting = Environment.GetEnvironmentVariable("ZELVA_SAMPLE_NETWORK");
        if (string.IsNullOrEmpty(setting))
            return null;
        string[] parts = setting.Split(':');
        SampleNetwork network = new SampleNetwork(owner, parts[0] == "server");
        network.m_Port = int.Parse(parts[1]);
        network.m_Password = parts.Length > 2 ? parts[2] : "";
        network.m_Secure = parts.Length > 3 && parts[3] == "secure";
        return network;
    }

    private bool m_Secure;

    public void Begin()
    {
        if (m_Secure)
        {
            Network.InitializeSecurity();
            Debug.Log("SampleNetwork: security initialized");
        }
        if (m_Server)
        {
            Network.incomingPassword = m_Password;
            Debug.Log("SampleNetwork: InitializeServer " + Network.InitializeServer(4, m_Port, false) + " view " + m_View.viewID);
        }
        else
            Debug.Log("SampleNetwork: Connect " + Network.Connect("127.0.0.1", m_Port, m_Password) + " view " + m_View.viewID);
    }

    public void ServerInitialized()
    {
        Debug.Log("SampleNetwork: server initialized, peer " + Network.peerType + " player " + Network.player);
        // Kept by the server for every player who connects later.
        m_View.RPC("SampleBuffered", RPCMode.OthersBuffered, "early");
    }

    public void PlayerConnected(NetworkPlayer player)
    {
        Debug.Log("SampleNetwork: player " + player + " connected, players " + Network.connections.Length);
        m_View.RPC("SampleHello", player, "hello", 42);
    }

    public void PlayerDisconnected(NetworkPlayer player)
    {
        Debug.Log("SampleNetwork: player " + player + " disconnected, players " + Network.connections.Length);
    }

    public void ConnectedToServer()
    {
        Debug.Log("SampleNetwork: connected to server, peer " + Network.peerType + " player " + Network.player +
                  " players " + Network.connections.Length);
    }

    public void Hello(string text, int number, NetworkMessageInfo info)
    {
        Debug.Log("SampleNetwork: RPC SampleHello " + text + " " + number + " from " + info.sender);
        // A view ID of the batches the server handed this client.
        NetworkViewID id = Network.AllocateViewID();
        Debug.Log("SampleNetwork: allocated " + (id != NetworkViewID.unassigned) + " mine " + id.isMine + " owner " + id.owner);
        m_HelloReceived = true;
    }

    // The state of the view: a number and a text written by the server, logged once by a client.
    private bool m_StateLogged;
    public void Serialize(BitStream stream)
    {
        int number = 7;
        string text = "state text";
        bool flag = true;
        stream.Serialize(ref number);
        stream.Serialize(ref text);
        stream.Serialize(ref flag);
        if (stream.isReading && !m_StateLogged)
        {
            m_StateLogged = true;
            Debug.Log("SampleNetwork: state " + number + " " + text + " " + flag + " reading " + stream.isReading);
        }
    }

    // The client leaves once it has the call and the state, in a frame of its own (outside the packet
    // dispatch).
    private bool m_HelloReceived;
    private bool m_Left;
    public void Update()
    {
        if (m_Server || m_Left || !m_HelloReceived || !m_StateLogged)
            return;
        m_Left = true;
        Network.Disconnect();
    }

    public void Disconnected(NetworkDisconnection reason)
    {
        Debug.Log("SampleNetwork: disconnected " + reason);
    }

    public void FailedToConnect(NetworkConnectionError error)
    {
        Debug.Log("SampleNetwork: failed to connect " + error);
    }
}

// The 2D sample box: counts its fixed steps and reports each 2D collision it enters and
// leaves (step, contact count, normal, relative velocity), in thousandths.
public class SampleCollisions2D : MonoBehaviour
{
    private int m_Steps;

    static string Milli(float value)
    {
        int m = (int)System.Math.Round(value * 1000.0f);
        return m.ToString(System.Globalization.CultureInfo.InvariantCulture);
    }

    void FixedUpdate()
    {
        m_Steps++;
    }

    void OnCollisionEnter2D(Collision2D collision)
    {
        ContactPoint2D[] contacts = collision.m_Contacts;
        Vector2 n = contacts.Length > 0 ? contacts[0].m_Normal : new Vector2();
        Vector2 v = collision.m_RelativeVelocity;
        System.Console.WriteLine("SampleCollisions2D: " + name + " OnCollisionEnter2D step " + m_Steps + " contacts " + contacts.Length +
                                 " normal (" + Milli(n.x) + ", " + Milli(n.y) + ")/1000 relative velocity (" +
                                 Milli(v.x) + ", " + Milli(v.y) + ")/1000");
    }

    void OnCollisionExit2D(Collision2D collision)
    {
        System.Console.WriteLine("SampleCollisions2D: " + name + " OnCollisionExit2D step " + m_Steps);
    }
}

// The 3D falling box: counts its fixed steps and reports each collision it enters (step,
// contact count, the first contact's normal, relative velocity), in thousandths.
public class SampleCollisions3D : MonoBehaviour
{
    private int m_Steps;

    static string Milli(float value)
    {
        int m = (int)System.Math.Round(value * 1000.0f);
        return m.ToString(System.Globalization.CultureInfo.InvariantCulture);
    }

    void FixedUpdate()
    {
        m_Steps++;
    }

    void OnCollisionEnter(Collision collision)
    {
        ContactPoint[] contacts = collision.m_Contacts;
        Vector3 n = contacts.Length > 0 ? contacts[0].m_Normal : new Vector3();
        Vector3 v = collision.m_RelativeVelocity;
        System.Console.WriteLine("SampleCollisions3D: " + name + " OnCollisionEnter step " + m_Steps + " contacts " + contacts.Length +
                                 " normal (" + Milli(n.x) + ", " + Milli(n.y) + ", " + Milli(n.z) + ")/1000 relative velocity (" +
                                 Milli(v.x) + ", " + Milli(v.y) + ", " + Milli(v.z) + ")/1000 other " +
                                 (collision.m_Collider != null ? collision.m_Collider.name : "none"));
    }
}

// Walks "Sample Walker" along +x at one unit a second with SimpleMove at every fixed step,
// casts one ray down at the first step, reports the first touch a move hands it, and at step
// 100 reports whether it stands, its collision flags and its x position in thousandths.
public class SampleWalker : MonoBehaviour
{
    private int m_Steps;
    private bool m_Touched;

    static string Milli(float value)
    {
        int m = (int)System.Math.Round(value * 1000.0f);
        return m.ToString(System.Globalization.CultureInfo.InvariantCulture);
    }

    void FixedUpdate()
    {
        CharacterController controller = GetComponent(typeof(CharacterController)) as CharacterController;
        m_Steps++;
        if (m_Steps == 1)
        {
            bool ray = Physics.Raycast(transform.position, new Vector3(0.0f, -1.0f, 0.0f), 10.0f);
            System.Console.WriteLine("SampleWalker: ray " + ray);
        }
        controller.SimpleMove(new Vector3(1.0f, 0.0f, 0.0f));
        if (m_Steps == 100)
            System.Console.WriteLine("SampleWalker: step 100 grounded " + controller.isGrounded + " flags " + (int)controller.collisionFlags +
                                     " x " + Milli(transform.position.x));
    }

    void OnControllerColliderHit(ControllerColliderHit hit)
    {
        if (m_Touched)
            return;
        m_Touched = true;
        System.Console.WriteLine("SampleWalker: touched " + (hit.collider != null ? hit.collider.name : "none") + " normal y " + Milli(hit.normal.y) +
                                 " by " + (hit.controller != null ? hit.controller.name : "none"));
    }
}

// On "Sample Ball": at the first fixed step a ray down onto "Sample Ground" (a terrain
// collider, flat at height 2) with the asset it names and, at step 100, the height the ball rests at, in thousandths.
public class SampleGroundProbe : MonoBehaviour
{
    private int m_Steps;

    void FixedUpdate()
    {
        m_Steps++;
        if (m_Steps == 1)
        {
            RaycastHit hit;
            bool ray = Physics.Raycast(new Vector3(24.0f, 10.0f, -4.0f), new Vector3(0.0f, -1.0f, 0.0f), out hit, 20.0f);
            string what = ray && hit.collider != null ? hit.collider.GetType().Name + " " + hit.collider.name : "none";
            TerrainCollider ground = hit.collider as TerrainCollider;
            if (ground != null)
                what += " data " + (ground.terrainData != null ? ground.terrainData.name : "none");
            System.Console.WriteLine("SampleGroundProbe: ray " + ray + " " + what + " y " + (int)System.Math.Round(hit.point.y * 1000.0f) +
                                     " uv " + (int)System.Math.Round(hit.textureCoord.x * 1000.0f) + " " + (int)System.Math.Round(hit.textureCoord.y * 1000.0f));
        }
        if (m_Steps == 100)
            System.Console.WriteLine("SampleGroundProbe: step 100 ball y " + (int)System.Math.Round(transform.position.y * 1000.0f));
    }
}

// Drives "Sample Car" along +z: motor torque 200 on each of its wheels at every fixed step,
// and at step 100 how many wheels touch the ground and its z position in thousandths.
public class SampleCar : MonoBehaviour
{
    private int m_Steps;

    void FixedUpdate()
    {
        m_Steps++;
        Component[] wheels = GetComponentsInChildren(typeof(WheelCollider));
        int grounded = 0;
        foreach (Component component in wheels)
        {
            WheelCollider wheel = (WheelCollider)component;
            wheel.motorTorque = 200.0f;
            if (wheel.isGrounded)
                grounded++;
        }
        if (m_Steps == 100)
        {
            int z = (int)System.Math.Round(transform.position.z * 1000.0f);
            System.Console.WriteLine("SampleCar: step 100 grounded " + grounded + " z " + z.ToString(System.Globalization.CultureInfo.InvariantCulture));
        }
    }
}

// Whether the data folder holds the builder's damaged objects (its --damaged-objects): only then
// do the sample's scripts also make the calls the engine refuses with an error or a warning, so
// that the sample's own run logs none.
public static class SampleDamage
{
    public static bool On { get { return GameObject.Find("Sample Damaged Objects") != null; } }
}

// The script API over the running player: the main camera's field of view, the screen width,
// the operating system, a warning (with the damaged objects), and a preference counting the runs
// that kept it.
public static class SampleScriptApi
{
    public static void Report()
    {
        Camera main = Camera.main;
        Debug.Log("SampleScriptApi: Camera.main.fieldOfView " + (main != null ? ((int)Math.Round(main.fieldOfView)).ToString() : "none"));
        Debug.Log("SampleScriptApi: Screen.width " + Screen.width);
        Debug.Log("SampleScriptApi: SystemInfo.operatingSystem " + SystemInfo.operatingSystem);
        if (SampleDamage.On)
            Debug.LogWarning("SampleScriptApi: a warning from the sample script");
        int runs = PlayerPrefs.GetInt("SampleRuns", 0);
        Debug.Log("SampleScriptApi: runs stored before " + runs);
        PlayerPrefs.SetInt("SampleRuns", runs + 1);
        // A large preference when the run asks for one (ZELVA_SAMPLE_BIG_PREFERENCE_KIB): the
        // store may refuse it (a file-size limit, a full disk), which the script is told.
        int kib;
        if (int.TryParse(Environment.GetEnvironmentVariable("ZELVA_SAMPLE_BIG_PREFERENCE_KIB"), out kib) && kib > 0)
        {
            try
            {
                PlayerPrefs.SetString("SampleBig", new string('x', kib * 1024));
                Debug.Log("SampleScriptApi: a preference of " + kib + " KiB stored");
            }
            catch (PlayerPrefsException e)
            {
                Debug.Log("SampleScriptApi: a preference of " + kib + " KiB refused: " + e.Message);
            }
        }
    }
}

// Plays "Sample Scripted Particles" (which does not play on its own) and reports it through
// the particle system's script API: its particle count on the first frames, then a restarting
// one-second simulation, the particles read back (and how fast the wind made them) and a
// smaller set written.
public class SampleParticleScript : MonoBehaviour
{
    private ParticleSystem m_System;
    private int m_Frames;

    static string Milli(float value)
    {
        int m = (int)System.Math.Round(value * 1000.0f);
        return m.ToString(System.Globalization.CultureInfo.InvariantCulture);
    }

    void Start()
    {
        m_System = GetComponent<ParticleSystem>();
        System.Console.WriteLine("SampleParticleScript: before Play isStopped " + m_System.isStopped + " isPlaying " +
                                 m_System.isPlaying);
        m_System.Play();
    }

    void Update()
    {
        m_Frames++;
        if (m_Frames <= 3 || m_Frames == 30)
            System.Console.WriteLine("SampleParticleScript: frame " + m_Frames + " particleCount " +
                                     m_System.particleCount + " isPlaying " + m_System.isPlaying);
        if (m_Frames != 30)
            return;
        m_System.Simulate(1.0f, false, true);
        System.Console.WriteLine("SampleParticleScript: Simulate(1) particleCount " + m_System.particleCount +
                                 " isPaused " + m_System.isPaused + " time " + Milli(m_System.time) + "/1000");
        ParticleSystem.Particle[] particles = new ParticleSystem.Particle[100];
        int n = m_System.GetParticles(particles);
        float lowest = n > 0 ? particles[0].position.y : 0.0f;
        for (int i = 1; i < n; ++i)
            lowest = System.Math.Min(lowest, particles[i].position.y);
        System.Console.WriteLine("SampleParticleScript: GetParticles " + n + " of " + particles.Length +
                                 " lowest y " + Milli(lowest) + "/1000");
        // Started at speed 1, the particles gain speed along +z from the wind zone.
        float fastest = 0.0f;
        for (int i = 0; i < n; ++i)
            fastest = System.Math.Max(fastest, particles[i].velocity.z);
        System.Console.WriteLine("SampleParticleScript: wind main " + Milli(GetComponent<WindZone>().windMain) +
                                 "/1000 fastest z speed " + Milli(fastest) + "/1000");
        m_System.SetParticles(particles, 3);
        System.Console.WriteLine("SampleParticleScript: SetParticles(3) particleCount " + m_System.particleCount);
        m_System.Play();
    }
}

// Reports the first collision of "Sample World Sparks" with the world, and how many collision
// events of its last update involve that game object.
public class SampleParticleCollisions : MonoBehaviour
{
    private bool m_Reported;

    void OnParticleCollision(GameObject other)
    {
        if (m_Reported)
            return;
        m_Reported = true;
        ParticleSystem system = GetComponent<ParticleSystem>();
        ParticleCollisionEvent[] events = new ParticleCollisionEvent[64];
        int n = system.GetCollisionEvents(other, events);
        int y = n > 0 ? (int)System.Math.Round(events[0].intersection.y * 1000.0f) : 0;
        System.Console.WriteLine("SampleParticleCollisions: OnParticleCollision " + other.name + " events " + n +
                                 " of " + system.GetSafeCollisionEventSize() + " first at y " +
                                 y.ToString(System.Globalization.CultureInfo.InvariantCulture) + "/1000 collider " +
                                 (n > 0 && events[0].collider != null));
    }
}

// Loads the second build scene additively when it starts (its lightmaps join the first
// scene's) and reports when the load is done.
public class SampleSceneLoader : MonoBehaviour
{
    void Start()
    {
        StartCoroutine(Load());
    }

    IEnumerator Load()
    {
        AsyncOperation load = Application.LoadLevelAdditiveAsync(1);
        System.Console.WriteLine("SampleSceneLoader: loading the second scene " + (load != null ? "started" : "refused"));
        yield return load;
        System.Console.WriteLine("SampleSceneLoader: the second scene is loaded");
    }
}

// "Sample Legacy Sparks": reports its legacy emitter's particle count on the first frames and
// at frame 60, with the lowest particle (the sparks fall onto the 3D floor, top at y = 0.5), and
// whether "Sample Legacy Burst" still exists (its animator destroys it after its one burst).
public class SampleLegacyParticles : MonoBehaviour
{
    private int m_Frames;

    void Update()
    {
        m_Frames++;
        if (m_Frames > 3 && m_Frames != 60)
            return;
        ParticleEmitter emitter = GetComponent<ParticleEmitter>();
        Particle[] particles = emitter.particles;
        float lowest = 1000.0f;
        for (int i = 0; i < particles.Length; ++i)
            lowest = System.Math.Min(lowest, particles[i].position.y);
        int milli = particles.Length > 0 ? (int)System.Math.Round(lowest * 1000.0f) : 0;
        System.Console.WriteLine("SampleLegacyParticles: frame " + m_Frames + " particleCount " + emitter.particleCount +
                                 " lowest y " + milli.ToString(System.Globalization.CultureInfo.InvariantCulture) + "/1000" +
                                 " burst " + (GameObject.Find("Sample Legacy Burst") != null ? "alive" : "gone"));
    }
}

// A download through the script API: a Hash128 parsed and printed, then, when the run names
// a URL in ZELVA_SAMPLE_DOWNLOAD_URL, the file's length and done state once it has arrived.
public static class SampleDownload
{
    public static IEnumerator Run()
    {
        Debug.Log("SampleDownload: Hash128 " + Hash128.Parse("00112233445566778899AABBCCDDEEFF").ToString());
        string url = Environment.GetEnvironmentVariable("ZELVA_SAMPLE_DOWNLOAD_URL");
        if (string.IsNullOrEmpty(url))
            yield break;
        WWW www = new WWW(url);
        yield return www;
        if (www.error != null)
            Debug.Log("SampleDownload: error " + www.error);
        else
            Debug.Log("SampleDownload: length " + www.bytes.Length + " isDone " + www.isDone);
        www.Dispose();
    }
}

// Sounds and a movie from downloads, when the run names a server in ZELVA_SAMPLE_MEDIA_URL
// (files under /site/, a held copy under /held/ that stops halfway until /release is asked
// for): a clip of a download still arriving is empty until the rest has come, a clip of a
// finished download plays through a new 2D audio source, an unknown extension gives no clip
// unless the type is named, and a movie plays to its end. Numbers are written with integer
// arithmetic: the class library's float formatting is not available to the player's scripts.
public static class SampleMediaDownload
{
    static void Report(string text)
    {
        System.Console.WriteLine("SampleMediaDownload: " + text);
    }
    static string Hundredths(float value)
    {
        if (value < 0.0f)
            return "-" + Hundredths(-value);
        int hundredths = (int)(value * 100.0f + 0.5f);
        int fraction = hundredths % 100;
        return (hundredths / 100) + "." + (fraction < 10 ? "0" : "") + fraction;
    }
    static string Describe(AudioClip clip)
    {
        if (clip == null)
            return "null";
        return "length " + Hundredths(clip.length) + " samples " + clip.samples + " channels " + clip.channels +
               " frequency " + clip.frequency;
    }

    public static IEnumerator Run()
    {
        string site = Environment.GetEnvironmentVariable("ZELVA_SAMPLE_MEDIA_URL");
        if (string.IsNullOrEmpty(site))
            yield break;

        WWW held = new WWW(site + "/held/voice.wav");
        while (held.bytesDownloaded == 0 && held.error == null)
            yield return null;
        AudioClip early = held.GetAudioClip(false);
        Report("held isDone " + held.isDone + " ready " + early.isReadyToPlay + " " + Describe(early));
        WWW release = new WWW(site + "/release");
        yield return release;
        release.Dispose();
        yield return held;
        Report("held isDone " + held.isDone + " ready " + early.isReadyToPlay + " " + Describe(early));
        held.Dispose();

        WWW tone = new WWW(site + "/site/tone.wav");
        yield return tone;
        AudioClip clip = tone.audioClip;
        Report("tone " + Describe(clip));
        GameObject player = new GameObject("Sample Download Source");
        AudioSource source = player.AddComponent<AudioSource>();
        source.clip = clip;
        source.Play();
        Report("tone playing " + source.isPlaying);
        WWW streamed = new WWW(site + "/site/tone.wav");
        yield return streamed;
        Report("streamed " + Describe(streamed.GetAudioClip(false, true, AudioType.WAV)));
        tone.Dispose();
        streamed.Dispose();
        WWW vorbis = new WWW(site + "/site/tone.ogg");
        yield return vorbis;
        Report("vorbis " + Describe(vorbis.GetAudioClip(false)));
        vorbis.Dispose();

        WWW unknown = new WWW(site + "/site/tone.bin");
        yield return unknown;
        Report("unknown " + Describe(unknown.audioClip));
        Report("unknown as WAV " + Describe(unknown.GetAudioClip(false, false, AudioType.WAV)));
        unknown.Dispose();

        WWW film = new WWW(site + "/site/movie.ogv");
        yield return film;
        MovieTexture movie = film.movie;
        if (movie == null)
        {
            Report("movie null");
            yield break;
        }
        movie.Play();
        Report("movie ready " + movie.isReadyToPlay + " playing " + movie.isPlaying + " duration " +
               Hundredths(movie.duration) + " size " + movie.width + "x" + movie.height + " audio " +
               Describe(movie.audioClip));
        float giveUp = Time.realtimeSinceStartup + 20.0f;
        while (movie.isPlaying && Time.realtimeSinceStartup < giveUp)
            yield return null;
        Report("movie playing " + movie.isPlaying);
        film.Dispose();
    }
}

// Web requests through the script API, when the run names a server in ZELVA_SAMPLE_WEB_URL:
// a redirect chain, a missing page and a POST the server echoes, each logged with its
// response code, state and body length once its operation is done.
public static class SampleWeb
{
    public static IEnumerator Run()
    {
        string server = Environment.GetEnvironmentVariable("ZELVA_SAMPLE_WEB_URL");
        if (string.IsNullOrEmpty(server))
            yield break;
        ZelvaEngine.Experimental.Networking.ZelvaWebRequest redirect =
            ZelvaEngine.Experimental.Networking.ZelvaWebRequest.Get(server + "/redirect/2");
        yield return redirect.Send();
        Report("redirect", redirect);
        ZelvaEngine.Experimental.Networking.ZelvaWebRequest missing =
            ZelvaEngine.Experimental.Networking.ZelvaWebRequest.Get(server + "/missing");
        yield return missing.Send();
        Report("missing", missing);
        ZelvaEngine.Experimental.Networking.ZelvaWebRequest post =
            ZelvaEngine.Experimental.Networking.ZelvaWebRequest.Post(server + "/echo", "sample web request body");
        yield return post.Send();
        string echoed = post.downloadHandler.text;
        Report("post", post);
        Debug.Log("SampleWeb: echoed " + echoed);

        // The bundle through the cache twice: downloaded into the emptied cache, then loaded
        // from it without a transfer.
        string bundleUrl = server + "/site/sample.bundle";
        Hash128 version = Hash128.Parse("0000000000000000000000000000002a");
        Caching.CleanCache();
        // A download goes into the cache only once its index has been read.
        while (!Caching.ready)
            yield return null;
        for (int pass = 1; pass <= 2; ++pass)
        {
            bool cachedBefore = Caching.IsVersionCached(bundleUrl, version);
            WWW www = WWW.LoadFromCacheOrDownload(bundleUrl, version);
            yield return www;
            AssetBundle bundle = www.error == null ? www.assetBundle : null;
            ZelvaEngine.Object asset =
                bundle != null ? bundle.LoadAsset("assets/sample/cube.asset", typeof(ZelvaEngine.Object)) : null;
            Debug.Log("SampleWeb: bundle pass " + pass + " cached before " + cachedBefore + " error " +
                      (www.error == null ? "none" : www.error) + " asset " + (asset != null ? asset.name : "none") +
                      " cached after " + Caching.IsVersionCached(bundleUrl, version));
            if (bundle != null)
                bundle.Unload(true);
            www.Dispose();
        }
        IEnumerator cloud = SampleCloud.Run(server);
        while (cloud.MoveNext())
            yield return cloud.Current;
        Debug.Log("SampleWeb: finished");
    }

    static void Report(string name, ZelvaEngine.Experimental.Networking.ZelvaWebRequest request)
    {
        byte[] body = request.downloadHandler.data;
        Debug.Log("SampleWeb: " + name + " code " + request.responseCode + " state " +
                  (request.isError ? "error " + request.error : "done") + " length " + (body == null ? 0 : body.Length) +
                  " path " + new Uri(request.url).AbsolutePath);
        request.Dispose();
    }
}

// The cloud service against the same server: the service folder, a block of three events
// written to disk before any upload, its upload in batches of two, an event written at once
// (its flags first in the file) and flushed, the uploaded bodies as the server kept them, a
// saved and restored file, and a server file downloaded, then revalidated by its ETag.
public static class SampleCloud
{
    sealed class DownloadReport
    {
        public List<string> lines = new List<string>();
        public void OnFile(string fileName, string etag, bool changed, int responseCode)
        {
            lines.Add(fileName + " etag " + etag + " changed " + changed + " code " + responseCode);
        }
    }

    static string[] BlockFolders(string archived)
    {
        string[] folders = System.IO.Directory.GetDirectories(archived);
        Array.Sort(folders, StringComparer.Ordinal);
        return folders;
    }

    // One block folder whose files are both written (the header "s" is written last).
    static bool OneWrittenBlock(string archived)
    {
        string[] folders = BlockFolders(archived);
        if (folders.Length != 1)
            return false;
        System.IO.FileInfo header = new System.IO.FileInfo(System.IO.Path.Combine(folders[0], "s"));
        return header.Exists && header.Length > 0;
    }

    static bool IsBlockName(string name)
    {
        int dot = name.IndexOf('.');
        if (dot <= 0 || name.Length - dot - 1 != 8)
            return false;
        for (int i = 0; i < name.Length; ++i)
        {
            char c = name[i];
            bool ok = i < dot ? char.IsDigit(c) : i == dot || char.IsDigit(c) || (c >= 'a' && c <= 'f');
            if (!ok)
                return false;
        }
        return true;
    }

    static void ReportBlock(string what, string folder)
    {
        string name = System.IO.Path.GetFileName(folder);
        string events = System.IO.File.ReadAllText(System.IO.Path.Combine(folder, "e"));
        string header = System.IO.File.ReadAllText(System.IO.Path.Combine(folder, "s"));
        Debug.Log("SampleCloud: " + what + " folder named ID.hash " + IsBlockName(name) + " lines " +
                  (events.Split('\n').Length - 1) + " e " + events.Replace("\n", "|") + " s " + header);
    }

    // Waits (up to ten seconds) until the condition holds.
    static IEnumerator Until(Func<bool> condition)
    {
        float end = Time.realtimeSinceStartup + 10.0f;
        while (!condition() && Time.realtimeSinceStartup < end)
            yield return null;
    }

    public static IEnumerator Run(string server)
    {
        ZelvaEngine.Cloud.Service.CloudService service =
            new ZelvaEngine.Cloud.Service.CloudService(ZelvaEngine.Cloud.Service.CloudServiceType.Analytics);
        bool initialized = service.Initialize("p1");
        string folder = service.serviceFolderName;
        string archived = System.IO.Path.Combine(folder, "ArchivedEvents");
        string persistent = Application.persistentDataPath;
        Debug.Log("SampleCloud: initialize " + initialized + " again " + service.Initialize("p1") + " folder " +
                  (folder.StartsWith(persistent) ? folder.Substring(persistent.Length) : folder) +
                  " archived events folder " + System.IO.Directory.Exists(archived));
        foreach (string old in BlockFolders(archived))
            System.IO.Directory.Delete(old, true);

        // Three events at three per block, before the dispatcher runs: one block on disk.
        service.StartEventHandler("{}", 3, 60);
        service.QueueEvent("{\"n\":1}", ZelvaEngine.Cloud.Service.CloudEventFlags.None);
        service.QueueEvent("{\"n\":2}", ZelvaEngine.Cloud.Service.CloudEventFlags.None);
        service.QueueEvent("{\"n\":3}", ZelvaEngine.Cloud.Service.CloudEventFlags.None);
        IEnumerator wait = Until(() => OneWrittenBlock(archived));
        while (wait.MoveNext())
            yield return wait.Current;
        string[] blocks = BlockFolders(archived);
        Debug.Log("SampleCloud: blocks on disk " + blocks.Length);
        if (blocks.Length == 1)
            ReportBlock("closed block", blocks[0]);

        // The dispatcher picks the block up: two POSTs of two events and one.
        ZelvaEngine.Cloud.Service.CloudServiceConfig config = new ZelvaEngine.Cloud.Service.CloudServiceConfig();
        config.eventsPerUpload = 2;
        config.url = server + "/cloud/events";
        config.retryIntervals = new int[] {1, 2};
        Dictionary<string, string> headers = new Dictionary<string, string>();
        headers["X-Sample"] = "cloud";
        Debug.Log("SampleCloud: dispatcher started " + service.StartEventDispatcher(config, headers));
        wait = Until(() => BlockFolders(archived).Length == 0);
        while (wait.MoveNext())
            yield return wait.Current;
        Debug.Log("SampleCloud: blocks after upload " + BlockFolders(archived).Length);

        // Flags 2 write the block at once; pausing with a flush closes and uploads it.
        service.QueueEvent("{\"n\":4}", ZelvaEngine.Cloud.Service.CloudEventFlags.WriteNow);
        wait = Until(() => OneWrittenBlock(archived));
        while (wait.MoveNext())
            yield return wait.Current;
        blocks = BlockFolders(archived);
        if (blocks.Length == 1)
            ReportBlock("written block", blocks[0]);
        Debug.Log("SampleCloud: pause with flush " + service.PauseEventHandler(true));
        wait = Until(() => BlockFolders(archived).Length == 0);
        while (wait.MoveNext())
            yield return wait.Current;
        ZelvaEngine.Experimental.Networking.ZelvaWebRequest received =
            ZelvaEngine.Experimental.Networking.ZelvaWebRequest.Get(server + "/cloud/received");
        yield return received.Send();
        foreach (string body in received.downloadHandler.text.Split(new char[] {'\n'}, StringSplitOptions.RemoveEmptyEntries))
            Debug.Log("SampleCloud: uploaded " + body);
        received.Dispose();

        // The service's own files.
        Debug.Log("SampleCloud: save " + service.SaveFile("notes.txt", "kept by the cloud service") + " restore " +
                  service.RestoreFile("notes.txt") + " missing " + (service.RestoreFile("missing.txt") == null) +
                  " outside " + service.SaveFile("../outside.txt", "no"));

        // A server file, then the same with its ETag: unchanged (304).
        DownloadReport report = new DownloadReport();
        service.SaveFileFromServer("server.txt", server + "/cloud/file", null, report, "OnFile");
        wait = Until(() => report.lines.Count == 1);
        while (wait.MoveNext())
            yield return wait.Current;
        Dictionary<string, string> revalidate = new Dictionary<string, string>();
        revalidate["If-None-Match"] = "\"cloud-v1\"";
        service.SaveFileFromServer("server.txt", server + "/cloud/file", revalidate, report, "OnFile");
        wait = Until(() => report.lines.Count == 2);
        while (wait.MoveNext())
            yield return wait.Current;
        foreach (string line in report.lines)
            Debug.Log("SampleCloud: download " + line);
        Debug.Log("SampleCloud: server file " + service.RestoreFile("server.txt"));
        service.Dispose();
    }
}

// "Sample Application Report": logs whether the command line holds "-myopt", the data folder,
// the persistent data folder and the text of the resource "sampletexts/readme" (loaded by
// a path in other letter case) once no scene is loading; started with "-myopt" it then ends
// the player.
public class SampleApplicationReport : MonoBehaviour
{
    private bool m_Reported;

    // Reports once no scene is loading any more (the first scene's loader starts one).
    void Update()
    {
        if (m_Reported || Application.isLoadingLevel)
            return;
        m_Reported = true;
        bool myopt = Application.HasARGV("myopt");
        System.Console.WriteLine("SampleApplicationReport: HasARGV(myopt) " + myopt);
        System.Console.WriteLine("SampleApplicationReport: dataPath " + Application.dataPath);
        System.Console.WriteLine("SampleApplicationReport: persistentDataPath " + Application.persistentDataPath);
        TextAsset readme = Resources.Load("SampleTexts/Readme", typeof(TextAsset)) as TextAsset;
        System.Console.WriteLine("SampleApplicationReport: Resources.Load text " + (readme != null ? readme.text : "(none)"));
        if (myopt)
        {
            System.Console.WriteLine("SampleApplicationReport: Application.Quit");
            Application.Quit();
        }
    }
}

// The sample's four animation clips, loaded from the resources table once the first scene is
// in: each clip's name, range, length and legacy flag, then a run-time curve on the clip that
// is not legacy, which the engine refuses. Times are printed with four decimals by integer
// arithmetic.
public class SampleAnimationClips : MonoBehaviour
{
    private bool m_Reported;

    internal static string Fixed4(float value)
    {
        long scaled = (long)(value * 10000f + (value < 0f ? -0.5f : 0.5f));
        string sign = scaled < 0 ? "-" : "";
        if (scaled < 0)
            scaled = -scaled;
        string fraction = (scaled % 10000).ToString();
        while (fraction.Length < 4)
            fraction = "0" + fraction;
        return sign + (scaled / 10000).ToString() + "." + fraction;
    }

    void Update()
    {
        if (m_Reported || Application.isLoadingLevel)
            return;
        m_Reported = true;
        foreach (string name in new string[] { "EmptyClip", "FlipbookClip", "EventClip", "MuscleClip" })
        {
            AnimationClip clip = Resources.Load("SampleClips/" + name, typeof(AnimationClip)) as AnimationClip;
            if (clip == null)
            {
                System.Console.WriteLine("SampleAnimationClips: " + name + " (none)");
                continue;
            }
            System.Console.WriteLine("SampleAnimationClips: " + clip.name + " " + Fixed4(clip.startTime) + " " +
                                     Fixed4(clip.stopTime) + " " + Fixed4(clip.length) + " " + clip.legacy);
        }
        // A curve set on a clip that is not legacy is refused with an error (with the damaged
        // objects only).
        AnimationClip muscle = Resources.Load("SampleClips/MuscleClip", typeof(AnimationClip)) as AnimationClip;
        if (muscle != null && SampleDamage.On)
        {
            AnimationCurve curve = new AnimationCurve();
            muscle.SetCurve("", typeof(Transform), "m_LocalPosition.x", curve);
            System.Console.WriteLine("SampleAnimationClips: SetCurve done, length " + Fixed4(muscle.length));
        }
        ZelvaEngine.Object controller = Resources.Load("SampleControllers/Locomotion");
        System.Console.WriteLine("SampleAnimatorController: " + (controller != null ? controller.name : "(none)"));
        ZelvaEngine.Object overrideController = Resources.Load("SampleControllers/LocomotionOverride");
        System.Console.WriteLine("SampleAnimatorOverrideController: " +
                                 (overrideController != null ? overrideController.name : "(none)"));
    }
}

// The legacy Animation on "Mover": the clip "Slide" moves it along x by 2 per second of clip
// time, looping every second; its event at 0.5 s calls OnHalf once per loop. At a captured 50
// frames per second the script reports the time and the position at frames 10, 25 and 60.
public class SampleMover : MonoBehaviour
{
    void Awake()
    {
        Time.captureFramerate = 50;
    }

    void LateUpdate()
    {
        int frame = Time.frameCount;
        if (frame == 10 || frame == 25 || frame == 60)
            System.Console.WriteLine("SampleMover: t=" + SampleAnimationClips.Fixed4(Time.time) + " x=" +
                                     SampleAnimationClips.Fixed4(transform.localPosition.x));
    }

    void OnHalf(float value)
    {
        System.Console.WriteLine("SampleMover: event " + ((int)value).ToString());
    }
}

// The mesh script API over the running player: a quad built from script on a new game object
// with a MeshFilter and a MeshRenderer, its vertex count and bounds, and a Graphics.DrawMesh of
// it queued for the cameras.
public static class SampleMeshApi
{
    static int Milli(float value) { return (int)System.Math.Round(value * 1000.0f); }

    public static void Report()
    {
        Mesh mesh = new Mesh();
        Vector3[] vertices = new Vector3[4];
        vertices[1].x = 2; vertices[2].x = 2; vertices[2].y = 1; vertices[3].y = 1;
        mesh.vertices = vertices;
        mesh.triangles = new int[] { 0, 1, 2, 0, 2, 3 };
        GameObject holder = new GameObject("Sample Script Mesh");
        holder.AddComponent<MeshFilter>().sharedMesh = mesh;
        MeshRenderer renderer = holder.AddComponent<MeshRenderer>();
        Shader shader = Shader.Find("Hidden/InternalClear");
        if (shader != null)
            renderer.sharedMaterial = new Material(shader);
        Bounds bounds = mesh.bounds;
        Debug.Log("SampleMeshApi: vertexCount " + mesh.vertexCount);
        Debug.Log("SampleMeshApi: bounds center (" + Milli(bounds.center.x) + ", " + Milli(bounds.center.y) + ", " + Milli(bounds.center.z) +
                  ") extents (" + Milli(bounds.extents.x) + ", " + Milli(bounds.extents.y) + ", " + Milli(bounds.extents.z) + ")/1000");
        Matrix4x4 matrix = new Matrix4x4();
        matrix.m00 = matrix.m11 = matrix.m22 = matrix.m33 = 1;
        Graphics.DrawMesh(mesh, matrix, renderer.sharedMaterial, 0);
        Debug.Log("SampleMeshApi: Graphics.DrawMesh queued, renderer material " + (renderer.sharedMaterial != null ? renderer.sharedMaterial.name : "none"));
    }
}

// The sample script's lighting report: scene settings, a light's intensity limit, the quality
// level kept in the preferences, a reflection probe and (with the damaged objects) a render
// target that mixes a render texture with the screen.
public static class SampleLightingApi
{
    static int Milli(float value) { return (int)System.Math.Round(value * 1000.0f); }

    public static void Report()
    {
        RenderSettings.fog = true;
        RenderSettings.fogDensity = 0.25f;
        Debug.Log("SampleLightingApi: fog " + RenderSettings.fog + " density " + Milli(RenderSettings.fogDensity) + "/1000");
        // The fog only shows the setters here: at this density the built-in shaders would grey
        // everything beyond a few metres, which the sample's pictures look at.
        RenderSettings.fog = false;
        try { LightmapSettings.lightmapsMode = (LightmapsMode)3; }
        catch (System.ArgumentException e) { Debug.Log("SampleLightingApi: lightmapsMode 3 refused: " + e.Message); }

        Light light = new GameObject("Sample Script Light").AddComponent<Light>();
        light.intensity = 12;
        // The batching scene's cubes (layer 12) stay lit by the sun alone.
        light.cullingMask = ~(1 << 12);
        Debug.Log("SampleLightingApi: light intensity 12 stored as " + Milli(light.intensity) + "/1000");
        // Like the fog, the light only shows the setter: switched on, it would light the
        // sample's pictures from the world's origin at eight times the sun's colour.
        light.enabled = false;

        int level = QualitySettings.GetQualityLevel();
        QualitySettings.SetQualityLevel(100, false);
        Debug.Log("SampleLightingApi: quality level 100 of " + QualitySettings.names.Length + " selects " + QualitySettings.GetQualityLevel() +
                  ", preference " + PlayerPrefs.GetInt("ZelvaGraphicsQuality"));
        QualitySettings.SetQualityLevel(level, false);

        GameObject holder = new GameObject("Sample Script Probe");
        holder.transform.position = new Vector3(0, 5, 0);
        ReflectionProbe probe = holder.AddComponent<ReflectionProbe>();
        probe.size = new Vector3(4, 4, 4);
        Bounds bounds = probe.bounds;
        Debug.Log("SampleLightingApi: probe bounds center y " + Milli(bounds.center.y) + "/1000 extents x " + Milli(bounds.extents.x) + "/1000");

        if (!SampleDamage.On)
            return;
        RenderTexture target = new RenderTexture(4, 4, 16);
        Graphics.SetRenderTarget(target.colorBuffer, Graphics.activeDepthBuffer);
        Debug.Log("SampleLightingApi: mixed render target refused, active " + (RenderTexture.active == null ? "screen" : RenderTexture.active.name));
    }
}

// Levels of detail and a culling group through the script API: eight levels are kept (with the
// damaged objects nine are clamped to eight with a warning); the main camera's culls report a sphere in front of it to
// onStateChanged. Started with "-myopt", the group is left undisposed.
public static class SampleVisibility
{
    public static System.Collections.IEnumerator Run()
    {
        LODGroup group = new GameObject("SampleLODs").AddComponent<LODGroup>();
        LOD[] lods = new LOD[SampleDamage.On ? 9 : 8];
        for (int i = 0; i < lods.Length; ++i)
            lods[i] = new LOD(0.9f - 0.1f * i, new Renderer[0]);
        group.SetLODs(lods);
        Debug.Log("SampleVisibility: lodCount " + group.lodCount);

        Camera eye = Camera.main;
        if (eye == null)
            yield break;
        CullingGroup watched = new CullingGroup();
        BoundingSphere[] spheres = new BoundingSphere[1];
        spheres[0] = new BoundingSphere(eye.transform.TransformPoint(new Vector3(0, 0, 5)), 1);
        watched.SetBoundingSpheres(spheres);
        watched.targetCamera = eye;
        bool reported = false;
        watched.onStateChanged = delegate(CullingGroupEvent e)
        {
            if (!reported)
                Debug.Log("SampleVisibility: sphere " + e.index + " visible " + e.isVisible);
            reported = true;
        };
        for (int frame = 0; frame < 5 && !reported; ++frame)
            yield return null;
        if (!reported)
            eye.Render();
        // The "-myopt" run quits within its first frames: the group is left to the engine's
        // clean-up there, whatever frame the quit comes in, so that run always shows it.
        if (Application.HasARGV("myopt"))
            yield break;
        watched.Dispose();
    }
}

// The effects scene's report: what the projector and the lens flare loaded with, once.
public class SampleEffectsReport : MonoBehaviour
{
    private bool m_Reported;

    static int Milli(float value) { return (int)System.Math.Round(value * 1000.0f); }

    void Update()
    {
        if (m_Reported)
            return;
        m_Reported = true;
        Projector projector = GetComponent<Projector>();
        if (projector != null)
            Debug.Log("SampleEffectsReport: projector near " + Milli(projector.nearClipPlane) + " far " +
                      Milli(projector.farClipPlane) + " fov " + Milli(projector.fieldOfView) + " (milli)");
        GameObject flareObject = GameObject.Find("Sample Lens Flare");
        LensFlare lensFlare = flareObject != null ? flareObject.GetComponent<LensFlare>() : null;
        if (lensFlare != null)
            Debug.Log("SampleEffectsReport: lens flare " + (lensFlare.flare != null ? lensFlare.flare.name : "none") +
                      " brightness " + Milli(lensFlare.brightness) + " (milli)");
    }
}

// A transport session when the run names one in ZELVA_SAMPLE_ZNET: "server:PORT" opens a host on
// 127.0.0.1:PORT, "client:PORT" opens one on a free port and connects to it. "websocket:PORT"
// opens the WebSocket host on 127.0.0.1:PORT and echoes every message of its one client;
// "broadcast:PORT:HOSTPORT" opens a host on HOSTPORT and advertises it to PORT on the machine's
// broadcast addresses; "listen:PORT" opens a host on PORT and reports the first broadcast. Channels 0, 1 and 2
// are reliable (3), reliable sequenced (5) and reliable fragmented (4). The client sends 10, 20
// and 3000 bytes once connected; the server answers with the same sizes once it has all three;
// the client then disconnects. Each side logs its events and every message with channel and size.
public class SampleZnet
{
    private readonly bool m_Server;
    private readonly int m_Port;
    private int m_Host = -1;
    private int m_Connection;
    private int m_Received;
    private bool m_Done;
    private readonly byte[] m_Buffer = new byte[4096];

    private readonly string m_Mode;
    private int m_HostPort;
    private const int kBroadcastKey = 5, kBroadcastVersion = 1, kBroadcastSubversion = 2;

    private SampleZnet(string mode, int port)
    {
        m_Mode = mode;
        m_Server = mode == "server";
        m_Port = port;
    }

    public static SampleZnet Create()
    {
        string setting = Environment.GetEnvironmentVariable("ZELVA_SAMPLE_ZNET");
        if (string.IsNullOrEmpty(setting))
            return null;
        string[] parts = setting.Split(':');
        SampleZnet znet = new SampleZnet(parts[0], int.Parse(parts[1]));
        if (parts.Length > 2)
            znet.m_HostPort = int.Parse(parts[2]);
        znet.Begin();
        return znet;
    }

    // The script API's refusals, logged by the server before its session: a call before Init,
    // a disposed configuration, a channel index out of range, a packet size below the minimum.
    private static void ReportApi()
    {
        try
        {
            ZelvaEngine.Networking.NetworkTransport.GetMaxPacketSize();
            Debug.Log("SampleZnet: api no exception before Init");
        }
        catch (NullReferenceException e)
        {
            Debug.Log("SampleZnet: api before Init: " + e.Message);
        }
        Debug.Log("SampleZnet: api started " + ZelvaEngine.Networking.NetworkTransport.IsStarted + " scene id " +
                  ZelvaEngine.Networking.NetworkTransport.AddSceneId(5) + " next " +
                  ZelvaEngine.Networking.NetworkTransport.GetNextSceneId() + " " +
                  ZelvaEngine.Networking.NetworkTransport.GetNextSceneId());
        ZelvaEngine.Networking.ConnectionConfigInternal config = new ZelvaEngine.Networking.ConnectionConfigInternal();
        Debug.Log("SampleZnet: api channel " + config.AddChannel(ZelvaEngine.Networking.QosType.StateUpdate) + " type " + config.GetChannel(0) + " count " + config.ChannelSize);
        try { config.GetChannel(1); }
        catch (IndexOutOfRangeException e) { Debug.Log("SampleZnet: api GetChannel(1): " + e.Message); }
        try { config.InitPacketSize(10); }
        catch (IndexOutOfRangeException e) { Debug.Log("SampleZnet: api InitPacketSize(10): " + e.Message); }
        config.Dispose();
        try { config.AddChannel(ZelvaEngine.Networking.QosType.Reliable); }
        catch (NullReferenceException e) { Debug.Log("SampleZnet: api disposed AddChannel: " + e.Message); }
    }

    // The transport with a 5 ms worker period.
    private static void StartTransport()
    {
        ZelvaEngine.Networking.GlobalConfigInternal global = new ZelvaEngine.Networking.GlobalConfigInternal();
        global.InitThreadAwakeTimeout(5);
        ZelvaEngine.Networking.NetworkTransport.Init(global);
        global.Dispose();
    }

    private void Begin()
    {
        if (m_Mode == "websocket" || m_Mode == "broadcast" || m_Mode == "listen")
        {
            BeginHosts();
            return;
        }
        if (m_Server)
            ReportApi();
        StartTransport();
        Debug.Log("SampleZnet: started " + ZelvaEngine.Networking.NetworkTransport.IsStarted + " max packet " + ZelvaEngine.Networking.NetworkTransport.GetMaxPacketSize());
        ZelvaEngine.Networking.ConnectionConfigInternal config = new ZelvaEngine.Networking.ConnectionConfigInternal();
        config.AddChannel(ZelvaEngine.Networking.QosType.Reliable);
        config.AddChannel(ZelvaEngine.Networking.QosType.ReliableSequenced);
        config.AddChannel(ZelvaEngine.Networking.QosType.ReliableFragmented);
        ZelvaEngine.Networking.HostTopologyInternal topology = new ZelvaEngine.Networking.HostTopologyInternal(config, 4);
        m_Host = ZelvaEngine.Networking.NetworkTransport.AddHost(topology, m_Server ? m_Port : 0, "127.0.0.1");
        Debug.Log("SampleZnet: " + (m_Server ? "server" : "client") + " host " + m_Host);
        if (!m_Server)
        {
            byte error;
            m_Connection = ZelvaEngine.Networking.NetworkTransport.Connect(m_Host, "127.0.0.1", m_Port, 0, out error);
            Debug.Log("SampleZnet: connect " + m_Connection + " error " + (ZelvaEngine.Networking.NetworkError)error);
        }
    }

    private void SendThree(int connection)
    {
        int[] sizes = { 10, 20, 3000 };
        for (int channel = 0; channel < 3; ++channel)
        {
            byte[] message = new byte[sizes[channel]];
            for (int i = 0; i < message.Length; ++i)
                message[i] = (byte)(i + channel);
            byte error;
            bool sent = ZelvaEngine.Networking.NetworkTransport.Send(m_Host, connection, channel, message, message.Length, out error);
            if (!sent)
                Debug.Log("SampleZnet: send failed on channel " + channel + " error " + (ZelvaEngine.Networking.NetworkError)error);
        }
    }

    // The WebSocket and broadcast sessions.
    private void BeginHosts()
    {
        StartTransport();
        ZelvaEngine.Networking.ConnectionConfigInternal config = new ZelvaEngine.Networking.ConnectionConfigInternal();
        config.AddChannel(ZelvaEngine.Networking.QosType.Reliable);
        ZelvaEngine.Networking.HostTopologyInternal topology = new ZelvaEngine.Networking.HostTopologyInternal(config, 4);
        byte error;
        if (m_Mode == "websocket")
        {
            try
            {
                ZelvaEngine.Networking.NetworkTransport.AddWebsocketHost((ZelvaEngine.Networking.HostTopologyInternal)null, m_Port, "127.0.0.1");
            }
            catch (NullReferenceException e)
            {
                Debug.Log("SampleZnet: websocket without topology: " + e.Message);
            }
            m_Host = ZelvaEngine.Networking.NetworkTransport.AddWebsocketHost(topology, m_Port, "127.0.0.1");
            Debug.Log("SampleZnet: websocket host " + m_Host);
            Debug.Log("SampleZnet: second websocket host " + ZelvaEngine.Networking.NetworkTransport.AddWebsocketHost(topology, m_Port, "127.0.0.1"));
        }
        else if (m_Mode == "broadcast")
        {
            m_Host = ZelvaEngine.Networking.NetworkTransport.AddHost(topology, m_HostPort);
            byte[] message = System.Text.Encoding.ASCII.GetBytes("zelva sample game");
            bool started = ZelvaEngine.Networking.NetworkTransport.StartBroadcastDiscovery(
                m_Host, m_Port, kBroadcastKey, kBroadcastVersion, kBroadcastSubversion, message, message.Length, 100, out error);
            Debug.Log("SampleZnet: broadcast started " + started + " error " + (ZelvaEngine.Networking.NetworkError)error +
                      " running " + ZelvaEngine.Networking.NetworkTransport.IsBroadcastDiscoveryRunning());
        }
        else
        {
            m_Host = ZelvaEngine.Networking.NetworkTransport.AddHost(topology, m_Port);
            ZelvaEngine.Networking.NetworkTransport.SetBroadcastCredentials(m_Host, kBroadcastKey, kBroadcastVersion, kBroadcastSubversion, out error);
            Debug.Log("SampleZnet: listening host " + m_Host + " error " + (ZelvaEngine.Networking.NetworkError)error);
        }
    }

    private void UpdateHosts()
    {
        for (;;)
        {
            int host, connection, channel, size;
            byte error;
            ZelvaEngine.Networking.NetworkEventType type = ZelvaEngine.Networking.NetworkTransport.Receive(
                out host, out connection, out channel, m_Buffer, m_Buffer.Length, out size, out error);
            if (type == ZelvaEngine.Networking.NetworkEventType.Nothing)
                return;
            if (type == ZelvaEngine.Networking.NetworkEventType.ConnectEvent)
                Debug.Log("SampleZnet: websocket connect event host " + host + " connection " + connection);
            else if (type == ZelvaEngine.Networking.NetworkEventType.DataEvent)
            {
                Debug.Log("SampleZnet: channel " + channel + ", " + size + " bytes: " + System.Text.Encoding.ASCII.GetString(m_Buffer, 0, size));
                bool sent = ZelvaEngine.Networking.NetworkTransport.Send(host, connection, channel, m_Buffer, size, out error);
                Debug.Log("SampleZnet: echo sent " + sent + " error " + (ZelvaEngine.Networking.NetworkError)error);
            }
            else if (type == ZelvaEngine.Networking.NetworkEventType.DisconnectEvent)
            {
                Debug.Log("SampleZnet: websocket disconnect event host " + host + " connection " + connection);
                Finish();
                return;
            }
            else if (type == ZelvaEngine.Networking.NetworkEventType.BroadcastEvent)
            {
                int port;
                string address = ZelvaEngine.Networking.NetworkTransport.GetBroadcastConnectionInfo(host, out port, out error);
                int received;
                ZelvaEngine.Networking.NetworkTransport.GetBroadcastConnectionMessage(host, m_Buffer, m_Buffer.Length, out received, out error);
                Debug.Log("SampleZnet: broadcast from port " + port + " (" + (address.Length > 0 ? "address known" : "no address") + "): " +
                          System.Text.Encoding.ASCII.GetString(m_Buffer, 0, received) + " error " + (ZelvaEngine.Networking.NetworkError)error);
                Finish();
                return;
            }
        }
    }

    private void Finish()
    {
        ZelvaEngine.Networking.NetworkTransport.Shutdown();
        Debug.Log("SampleZnet: session over");
        m_Done = true;
    }

    public void Update()
    {
        if (m_Done || m_Host < 0)
            return;
        if (m_Mode == "websocket" || m_Mode == "listen")
        {
            UpdateHosts();
            return;
        }
        for (;;)
        {
            int host, connection, channel, size;
            byte error;
            ZelvaEngine.Networking.NetworkEventType type = ZelvaEngine.Networking.NetworkTransport.Receive(
                out host, out connection, out channel, m_Buffer, m_Buffer.Length, out size, out error);
            if (type == ZelvaEngine.Networking.NetworkEventType.Nothing)
                return;
            if (type == ZelvaEngine.Networking.NetworkEventType.ConnectEvent)
            {
                Debug.Log("SampleZnet: connect event connection " + connection);
                m_Connection = connection;
                if (!m_Server)
                    SendThree(connection);
            }
            else if (type == ZelvaEngine.Networking.NetworkEventType.DataEvent)
            {
                bool intact = true;
                for (int i = 0; i < size; ++i)
                    intact &= m_Buffer[i] == (byte)(i + channel);
                Debug.Log("SampleZnet: received channel " + channel + " size " + size + " intact " + intact + " error " + (ZelvaEngine.Networking.NetworkError)error);
                if (++m_Received == 3)
                {
                    if (m_Server)
                        SendThree(connection);
                    else
                    {
                        byte disconnectError;
                        ZelvaEngine.Networking.NetworkTransport.Disconnect(m_Host, connection, out disconnectError);
                    }
                }
            }
            else if (type == ZelvaEngine.Networking.NetworkEventType.DisconnectEvent)
            {
                Debug.Log("SampleZnet: disconnect event connection " + connection + " error " + (ZelvaEngine.Networking.NetworkError)error);
                ZelvaEngine.Networking.NetworkTransport.Shutdown();
                m_Done = true;
                return;
            }
        }
    }
}

// The 2D joints scene's pendulum: at fixed step 100 prints the hinge's joint angle, the
// pendulum's distance from the hinge's pivot (the arm) and "Sample Rope"'s distance from its
// rope's anchor, in thousandths.
public class SampleJoints2D : MonoBehaviour
{
    private int m_Steps;

    static string Milli(float value)
    {
        int m = (int)System.Math.Round(value * 1000.0f);
        return m.ToString(System.Globalization.CultureInfo.InvariantCulture);
    }

    static float Distance(Vector2 a, Vector2 b)
    {
        float dx = a.x - b.x, dy = a.y - b.y;
        return (float)System.Math.Sqrt(dx * dx + dy * dy);
    }

    void FixedUpdate()
    {
        m_Steps++;
        if (m_Steps != 100)
            return;
        HingeJoint2D hinge = GetComponent<HingeJoint2D>();
        Rigidbody2D body = GetComponent<Rigidbody2D>();
        GameObject ropeObject = GameObject.Find("Sample Rope");
        DistanceJoint2D rope = ropeObject.GetComponent<DistanceJoint2D>();
        Rigidbody2D ropeBody = ropeObject.GetComponent<Rigidbody2D>();
        float arm = Distance(body.position, hinge.connectedAnchor);
        float ropeLength = Distance(ropeBody.position, rope.connectedAnchor);
        System.Console.WriteLine("SampleJoints2D: step 100 angle " + Milli(hinge.jointAngle) + " arm " + Milli(arm) +
                                 " rope " + Milli(ropeLength));
    }
}

// The navigation script API over the sample mesh (x 0-8, z 0-4) with "Sample Obstacle", a
// carving box at (4, 0, 2): a path across the mesh before the carving lands (its first Update)
// and after it (its third), its agent walking round the hole, and the API's answers to bad
// arguments and destroyed components.
public class SampleNavCarve : MonoBehaviour
{
    private int m_Frames;
    private NavMeshAgent m_Agent;
    private bool m_Arrived;
    private NavMeshAgent m_Doomed;

    static string Milli(float value)
    {
        int m = (int)System.Math.Round(value * 1000.0f);
        return m.ToString(System.Globalization.CultureInfo.InvariantCulture);
    }

    static void Print(string text)
    {
        System.Console.WriteLine("SampleNavCarve: " + text);
    }

    void PrintPath(string when)
    {
        NavMeshPath path = new NavMeshPath();
        bool found = NavMesh.CalculatePath(new Vector3(1, 0, 2), new Vector3(7, 0, 2), NavMesh.AllAreas, path);
        Vector3[] corners = path.corners;
        string text = when + " corners " + corners.Length + " found " + found + " status " + (int)path.status;
        foreach (Vector3 c in corners)
            text += " (" + Milli(c.x) + " " + Milli(c.y) + " " + Milli(c.z) + ")";
        Print(text);
    }

    static string Raises(System.Action action)
    {
        try
        {
            action();
            return "nothing";
        }
        catch (System.NullReferenceException e)
        {
            return "NullReferenceException \"" + e.Message + "\"";
        }
    }

    void Start()
    {
        m_Agent = GetComponent<NavMeshAgent>();
        m_Doomed = GameObject.Find("Sample Doomed Agent").GetComponent<NavMeshAgent>();
        Print("GetAreaFromName(\"x\") " + NavMesh.GetAreaFromName("x") + " Walkable " +
              NavMesh.GetAreaFromName("Walkable"));
        NavMeshPath fresh = new NavMeshPath();
        Print("new path status " + (int)fresh.status + " corners " + fresh.corners.Length +
              " GetCornersNonAlloc(1) " + fresh.GetCornersNonAlloc(new Vector3[1]));
        Print("avoidancePredictionTime " + Milli(NavMesh.avoidancePredictionTime) +
              "/1000 pathfindingIterationsPerFrame " + NavMesh.pathfindingIterationsPerFrame);
        NavMesh.AddOffMeshLinks();
        NavMesh.RestoreNavMesh();
        Print("SetPath(null) raises " + Raises(() => m_Agent.SetPath(null)));
        Print("CalculatePath(null) raises " +
              Raises(() => NavMesh.CalculatePath(Vector3.zero, Vector3.one, NavMesh.AllAreas, null)));
        Print("GetAreaCost(40) " + Milli(NavMesh.GetAreaCost(40)));
        NavMeshTriangulation mesh = NavMesh.CalculateTriangulation();
        Print("triangulation vertices " + mesh.vertices.Length + " indices " + mesh.indices.Length + " areas " +
              mesh.areas.Length);
        NavMeshHit hit;
        bool sampled = NavMesh.SamplePosition(new Vector3(2, 0.5f, 2), out hit, 1.0f, NavMesh.AllAreas);
        Print("SamplePosition " + sampled + " (" + Milli(hit.position.x) + " " + Milli(hit.position.y) + " " +
              Milli(hit.position.z) + ") distance " + Milli(hit.distance));
        bool blocked = NavMesh.Raycast(new Vector3(1, 0, 2), new Vector3(1, 0, 9), out hit, NavMesh.AllAreas);
        Print("Raycast to z 9 " + blocked + " stops at z " + Milli(hit.position.z));
        DestroyImmediate(m_Doomed);
    }

    void Update()
    {
        m_Frames++;
        if (m_Frames == 1)
        {
            PrintPath("before");
            NavMeshPath shortPath = new NavMeshPath();
            NavMesh.CalculatePath(new Vector3(1, 0, 2), new Vector3(7, 0, 2), NavMesh.AllAreas, shortPath);
            Print("GetCornersNonAlloc(1) on a found path " + shortPath.GetCornersNonAlloc(new Vector3[1]));
            Print("destroyed agent raises " + Raises(() => { float s = m_Doomed.speed; }));
        }
        if (m_Frames == 3)
        {
            PrintPath("after");
            Print("SetDestination " + m_Agent.SetDestination(new Vector3(7, 0, 2)));
        }
        if (m_Frames > 3 && !m_Arrived && !m_Agent.pathPending &&
            (transform.position - new Vector3(7, 0, 2)).magnitude < 0.1f)
        {
            m_Arrived = true;
            Print("arrived");
        }
    }
}

// The text scene's script: sets its TextMesh's text, prints it back with the font's first name,
// and tells whether the installed fonts hold "DejaVu Sans"; then makes a font from that family
// and asks it for a glyph.
public class SampleText : MonoBehaviour
{
    void Start()
    {
        TextMesh text = GetComponent<TextMesh>();
        text.text = "Hello";
        string[] installed = Font.GetOSInstalledFontNames();
        bool found = System.Array.IndexOf(installed, "DejaVu Sans") >= 0;
        System.Console.WriteLine("SampleText: text " + text.text + " font " + text.font.fontNames[0] +
                                 " dynamic " + text.font.dynamic + " installed DejaVu Sans " + found);
        // A font made from a family name: its size is clamped, and a requested glyph is in its texture.
        Font made = Font.CreateDynamicFontFromOSFont("DejaVu Sans", 800);
        made.RequestCharactersInTexture("A", 20);
        CharacterInfo info;
        bool present = made.GetCharacterInfo('A', out info, 20);
        System.Console.WriteLine("SampleText: made size " + made.fontSize + " has A " + made.HasCharacter('A') +
                                 " A at 20 " + present + " advance " + (info.width > 0));
    }
}

// "Sample Overlay Canvas" of the canvas scene: one line per frame from the canvases' frame
// hook (the first 60 frames, so that long runs stay readable).
public class SampleCanvasReport : MonoBehaviour
{
    private int m_Calls;

    void Awake()
    {
        Canvas.willRenderCanvases += OnWillRenderCanvases;
    }

    void OnDestroy()
    {
        Canvas.willRenderCanvases -= OnWillRenderCanvases;
    }

    void OnWillRenderCanvases()
    {
        if (++m_Calls <= 60)
            System.Console.WriteLine("SampleCanvasReport: canvases will render, frame " + Time.frameCount + ", call " +
                                     m_Calls);
    }
}

// "Sample Terrain": keeps the terrain asset in a serialized field, destroys it (asset and all)
// on its second frame and prints every change message the asset sends its users.
public class SampleTerrainScript : MonoBehaviour
{
    public ZelvaEngine.Object asset;
    private int m_Frames;

    public void UseAsset(ZelvaEngine.Object terrainData)
    {
        asset = terrainData;
    }

    void Update()
    {
        m_Frames++;
        if (m_Frames == 1)
        {
            System.Console.WriteLine("SampleTerrainScript: asset " + (asset != null ? asset.name : "missing"));
            UseBindings();
        }
        if (m_Frames == 2 && asset != null)
        {
            ZelvaEngine.Object.DestroyImmediate(asset, true);
            System.Console.WriteLine("SampleTerrainScript: asset destroyed");
        }
    }

    void OnTerrainChanged(int flags)
    {
        System.Console.WriteLine("SampleTerrainScript: OnTerrainChanged " + flags);
    }

    static string Heights(float[,] heights)
    {
        string text = heights.GetLength(0) + "x" + heights.GetLength(1);
        foreach (float h in heights)
            text += " " + h.ToString("0.000", System.Globalization.CultureInfo.InvariantCulture);
        return text;
    }

    // The terrain's script API on the sample's asset: refused arguments, then heights and a
    // tree written and read back.
    void UseBindings()
    {
        Terrain terrain = GetComponent<Terrain>();
        TerrainData data = terrain.terrainData;
        System.Console.WriteLine("SampleTerrainScript: heightmap " + data.heightmapWidth + "x" + data.heightmapHeight +
                                 ", same asset " + (data == asset));
        try
        {
            data.GetHeights(0, 0, data.heightmapWidth + 1, 1);
            System.Console.WriteLine("SampleTerrainScript: GetHeights past the width returned");
        }
        catch (System.ArgumentException e)
        {
            System.Console.WriteLine("SampleTerrainScript: GetHeights past the width: " + e.Message);
        }
        try
        {
            data.splatPrototypes = new SplatPrototype[] { null, new SplatPrototype() };
            System.Console.WriteLine("SampleTerrainScript: null splat accepted");
        }
        catch (System.NullReferenceException e)
        {
            System.Console.WriteLine("SampleTerrainScript: splatPrototypes: " + e.Message);
        }
        System.Console.WriteLine("SampleTerrainScript: splat layers " + data.alphamapLayers);

        // Details: one grass prototype, a 2 x 2 block of counts written and read back.
        data.SetDetailResolution(64, 16);
        data.detailPrototypes = new DetailPrototype[] { new DetailPrototype() };
        int[,] counts = new int[2, 2];
        counts[0, 0] = 3;
        counts[1, 1] = 300;
        data.SetDetailLayer(15, 15, 0, counts);
        int[,] read = data.GetDetailLayer(15, 15, 2, 2, 0);
        System.Console.WriteLine("SampleTerrainScript: details " + data.detailResolution + ", layers " +
                                 data.GetSupportedLayers(0, 0, 64, 64).Length + ", counts " + read[0, 0] + " " +
                                 read[0, 1] + " " + read[1, 1]);

        // Its prefab an inactive object with an LOD group of one empty level (nothing to draw,
        // so no tree shader to ask for); with the damaged objects none (the tree database
        // reports the missing prefab).
        TreePrototype prototype = new TreePrototype();
        if (!SampleDamage.On)
        {
            prototype.prefab = new GameObject("Sample Tree Prefab");
            prototype.prefab.AddComponent<LODGroup>().SetLODs(new LOD[] { new LOD(0.5f, new Renderer[0]) });
            prototype.prefab.SetActive(false);
        }
        data.treePrototypes = new TreePrototype[] { prototype };
        TreeInstance planted = new TreeInstance();
        planted.position = new Vector3(0.5f, 0.9f, 0.25f);
        planted.widthScale = 1;
        planted.heightScale = 1;
        planted.color = new Color32(255, 255, 255, 255);
        planted.lightmapColor = new Color32(255, 255, 255, 255);
        terrain.AddTreeInstance(planted);
        TreeInstance tree = data.GetTreeInstance(0);
        System.Console.WriteLine("SampleTerrainScript: trees " + data.treeInstanceCount + ", first at y " +
                                 tree.position.y.ToString("0.000", System.Globalization.CultureInfo.InvariantCulture));
        TreeInstance moved = tree;
        moved.prototypeIndex = 1;
        moved.position.x = 0.75f;
        try
        {
            data.SetTreeInstance(0, moved);
            System.Console.WriteLine("SampleTerrainScript: changed tree accepted");
        }
        catch (System.ArgumentException e)
        {
            System.Console.WriteLine("SampleTerrainScript: SetTreeInstance: " + e.Message);
        }
        try
        {
            data.GetTreeInstance(1);
        }
        catch (System.IndexOutOfRangeException e)
        {
            System.Console.WriteLine("SampleTerrainScript: GetTreeInstance(1) is out of range: " + e.Message);
        }

        System.Console.WriteLine("SampleTerrainScript: lightmapIndex " + terrain.lightmapIndex);
        Tree component = GetComponent<Tree>();
        System.Console.WriteLine("SampleTerrainScript: Tree.data " + (component == null ? "no tree" : component.data == null ? "null" : "set") +
                                 ", wind asset " + (component != null && component.hasSpeedTreeWind));

        System.Console.WriteLine("SampleTerrainScript: heights before " + Heights(data.GetHeights(127, 0, 2, 2)));
        data.SetHeights(127, 0, new float[,] { { 0.25f, 0.5f }, { 0.75f, 1.0f } });
        System.Console.WriteLine("SampleTerrainScript: heights after " + Heights(data.GetHeights(127, 0, 2, 2)));
        System.Console.WriteLine("SampleTerrainScript: tree at y " +
                                 data.GetTreeInstance(0).position.y.ToString("0.000", System.Globalization.CultureInfo.InvariantCulture));
    }
}

// The GUI scene's two behaviours with OnGUI: each call prints the frame, the event type and the
// behaviour's name; the throwing one raises once, at frame 3.
public class SampleGUIPrinter : MonoBehaviour
{
    public bool throwAtFrameThree;

    void OnGUI()
    {
        int frame = Time.frameCount;
        if (frame > 5)
            return;
        System.Console.WriteLine("SampleGUI: frame " + frame + " type " + (int)Event.current.type + " " + name);
        if (throwAtFrameThree && frame == 3)
            throw new System.InvalidOperationException("SampleGUI: thrown by " + name + " at frame 3");
    }
}

public class SampleGUIThrowing : SampleGUIPrinter
{
    void Awake()
    {
        throwAtFrameThree = true;
    }
}

// The GUI scene's report: at its first frame the line height of its font asset and of a font
// made from "DejaVu Sans", a text generator's character and line counts for "Hello", and what a
// null result list and a disposed generator raise; quits at frame 5.
public class SampleGUIReport : MonoBehaviour
{
    public Font font;
    private bool m_Reported;

    public void UseFont(Font value)
    {
        font = value;
    }

    void Update()
    {
        if (!m_Reported)
        {
            m_Reported = true;
            Font made = Font.CreateDynamicFontFromOSFont("DejaVu Sans", 16);
            TextGenerator generator = new TextGenerator();
            TextGenerationSettings settings = new TextGenerationSettings();
            settings.font = made;
            settings.fontSize = 16;
            settings.color = new Color(1, 1, 1, 1);
            settings.scaleFactor = 1;
            settings.lineSpacing = 1;
            settings.generationExtents = new Vector2(400, 100);
            settings.horizontalOverflow = HorizontalWrapMode.Overflow;
            settings.verticalOverflow = VerticalWrapMode.Overflow;
            bool populated = generator.Populate("Hello", settings);
            System.Console.WriteLine("SampleGUIReport: frame " + Time.frameCount + " lineHeight " + made.lineHeight +
                                     " populated " + populated + " characters " + generator.characterCount +
                                     " lines " + generator.lineCount);
            System.Console.WriteLine("SampleGUIReport: asset font lineHeight " + (font != null ? font.lineHeight.ToString() : "(none)"));
            // A list with a larger backing array keeps it; a short one gets one of the record count.
            var large = new System.Collections.Generic.List<UICharInfo>(100);
            generator.GetCharacters(large);
            var small = new System.Collections.Generic.List<UILineInfo>();
            generator.GetLines(small);
            System.Console.WriteLine("SampleGUIReport: characters list capacity " + large.Capacity + " count " +
                                     large.Count + ", lines list count " + small.Count + " height " +
                                     (small.Count > 0 ? small[0].height : -1) + ", arrays " +
                                     generator.GetVerticesArray().Length + " " + generator.GetCharactersArray().Length);
            try
            {
                generator.GetCharacters(null);
            }
            catch (System.ArgumentException e)
            {
                System.Console.WriteLine("SampleGUIReport: null list raised " + e.Message);
            }
            generator.Dispose();
            try
            {
                System.Console.WriteLine("SampleGUIReport: disposed generator has " + generator.vertexCount);
            }
            catch (System.NullReferenceException e)
            {
                System.Console.WriteLine("SampleGUIReport: disposed generator raised " + e.Message);
            }
        }
        if (Time.frameCount >= 5)
        {
            System.Console.WriteLine("SampleGUIReport: quit at frame " + Time.frameCount);
            Application.Quit();
        }
    }
}

// The legacy GUI scene's script: its transform and its child rect transform's rectangle, then
// at its first OnGUI what the style and state classes answer; quits at frame 3.
public class SampleLegacyGUI : MonoBehaviour
{
    private bool m_Reported;

    static string Raised(System.Action action)
    {
        try
        {
            action();
            return "nothing";
        }
        catch (System.Exception e)
        {
            return e.GetType().Name + " " + e.Message;
        }
    }

    void Start()
    {
        System.Console.WriteLine("SampleLegacyGUI: transform " + transform.GetType().Name);
        ReportChildRect();
        // An orange 8 x 8 software cursor with its hot spot 2 right of and 3 below its top-left
        // corner; the screenshot shows it at the mouse.
        Texture2D cursor = new Texture2D(8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                cursor.SetPixel(x, y, new Color(1, 0.5f, 0, 1));
        cursor.Apply();
        Cursor.SetCursor(cursor, new Vector2(2, 3), CursorMode.ForceSoftware);
    }

    static GUIStyle TextStyle(Color colour)
    {
        GUIStyle style = new GUIStyle();
        style.normal.textColor = colour;
        style.fontSize = 20;
        return style;
    }

    static string Text(Vector2 v) { return v.x + " " + v.y; }

    // The child rect transform stretched over this one's rectangle (-60, -20, 120, 40) less
    // (20, 10), then turned on its top-left corner and moved; a move within the tolerance of
    // the setters is ignored.
    void ReportChildRect()
    {
        RectTransform child = (RectTransform)transform.GetChild(0);
        child.anchorMin = new Vector2(0, 0);
        child.anchorMax = new Vector2(1, 1);
        child.sizeDelta = new Vector2(-20, -10);
        Rect r = child.rect;
        System.Console.WriteLine("SampleLegacyGUI: stretched rect " + r.x + " " + r.y + " " + r.width + " " + r.height +
                                 " anchors " + Text(child.anchorMin) + " " + Text(child.anchorMax) + " size delta " +
                                 Text(child.sizeDelta));
        child.pivot = new Vector2(0, 1);
        r = child.rect;
        System.Console.WriteLine("SampleLegacyGUI: pivot " + Text(child.pivot) + " rect " + r.x + " " + r.y + " " + r.width +
                                 " " + r.height + " local " + child.localPosition.x + " " + child.localPosition.y);
        child.anchoredPosition = new Vector2(5, -4);
        string moved = Text(child.anchoredPosition) + " local " + child.localPosition.x + " " + child.localPosition.y;
        child.anchoredPosition = new Vector2(5.00005f, -4.00005f);
        System.Console.WriteLine("SampleLegacyGUI: anchored " + moved + " after a move within the tolerance " +
                                 child.anchoredPosition.x.ToString("R") + " " + child.anchoredPosition.y.ToString("R"));
    }

    void OnGUI()
    {
        DrawControls();
        if (m_Reported)
            return;
        m_Reported = true;
        RectOffset offset = new RectOffset(2, 3, 4, 5);
        Rect rect = new Rect(10, 20, 100, 50);
        Rect grown = offset.Add(rect);
        Rect back = offset.Remove(grown);
        System.Console.WriteLine("SampleLegacyGUI: offset add " + grown.x + " " + grown.y + " " + grown.width + " " +
                                 grown.height + " remove " + back.x + " " + back.y + " " + back.width + " " + back.height);
        GUIStyle style = new GUIStyle();
        System.Console.WriteLine("SampleLegacyGUI: new style richText " + style.richText + " stretchWidth " +
                                 style.stretchWidth + " stretchHeight " + style.stretchHeight + " wordWrap " +
                                 style.wordWrap + " fontSize " + style.fontSize);
        style.font = null;
        System.Console.WriteLine("SampleLegacyGUI: font after null " + (style.font == null ? "null" : "set"));
        GUIStyle bare = (GUIStyle)System.Runtime.Serialization.FormatterServices.GetUninitializedObject(typeof(GUIStyle));
        System.GC.SuppressFinalize(bare);
        System.Console.WriteLine("SampleLegacyGUI: null record raised " + Raised(() => { var n = bare.name; }));

        Event e = new Event();
        System.Console.WriteLine("SampleLegacyGUI: fresh commandName [" + e.commandName + "]");
        e.Use();
        System.Console.WriteLine("SampleLegacyGUI: used rawType " + (int)e.rawType + " type " + (int)e.type);
        GUI.tooltip = "";
        System.Console.WriteLine("SampleLegacyGUI: empty tooltip reads " + (GUI.tooltip == null ? "null" : "\"" + GUI.tooltip + "\""));
        int first = GUIUtility.GetPermanentControlID();
        int second = GUIUtility.GetPermanentControlID();
        System.Console.WriteLine("SampleLegacyGUI: permanent IDs differ by " + (second - first));
        System.Console.WriteLine("SampleLegacyGUI: cursor flash speed " + new GUISettings().cursorFlashSpeed.ToString("R"));
        Event queued = new Event();
        queued.button = 3;
        bool popped = false;
        while (Event.GetEventCount() > 0)
            Event.PopEvent(new Event());
        popped = Event.PopEvent(queued);
        System.Console.WriteLine("SampleLegacyGUI: pop on empty queue " + popped + " button " + queued.button +
                                 " rawType " + (int)queued.rawType);
        System.Console.WriteLine("SampleLegacyGUI: current event type " + (int)Event.current.rawType);
        ReportClipAndWindows();
        ReportMeasuring();
        GUIUtility.systemCopyBuffer = "zelva copy \u00e9";
        string copied = GUIUtility.systemCopyBuffer;
        string shown = "";
        foreach (char c in copied)
            shown += c < 128 ? c.ToString() : "\\u" + ((int)c).ToString("x4");
        System.Console.WriteLine("SampleLegacyGUI: copy buffer [" + shown + "]");
    }

    static string Describe(Rect r) { return r.x + " " + r.y + " " + r.width + " " + r.height; }

    // The clip stack inside a group, the GUI matrix, and a window's rectangle as the layout sees it.
    void ReportClipAndWindows()
    {
        GUIClip.Push(new Rect(10, 20, 200, 100), Vector2.zero, Vector2.zero, false);
        Vector2 unclipped = GUIClip.Unclip(new Vector2(5, 5));
        Rect clipped = GUIClip.Clip(new Rect(15, 25, 10, 10));
        System.Console.WriteLine("SampleLegacyGUI: clip unclip " + unclipped.x + " " + unclipped.y + " clip " + Describe(clipped) +
                                 " top " + Describe(GUIClip.GetTopRect()) + " visible " + Describe(GUIClip.visibleRect));
        GUIClip.Pop();
        Matrix4x4 matrix = GUIClip.GetMatrix();
        Matrix4x4 doubled = Matrix4x4.identity;
        doubled.m00 = 2;
        doubled.m11 = 2;
        GUIClip.SetMatrix(doubled);
        Vector2 scaled = GUIClip.Unclip(new Vector2(5, 5));
        GUIClip.SetMatrix(matrix);
        System.Console.WriteLine("SampleLegacyGUI: matrix identity " + (matrix == Matrix4x4.identity) + " doubled unclip " + scaled.x +
                                 " " + scaled.y + " back " + (GUIClip.GetMatrix() == Matrix4x4.identity));

        // The skin's window without its panel: the window lies over the button, whose text the
        // picture check looks for.
        GUIStyle clearWindow = new GUIStyle(GUI.skin.window);
        clearWindow.normal.background = null;
        clearWindow.onNormal.background = null;
        Rect window = GUI.Window(7, new Rect(30, 40, 120, 60), WindowFunction, "Sample window", clearWindow);
        System.Console.WriteLine("SampleLegacyGUI: window " + Describe(window) + " layout " + Describe(GUILayoutUtility.GetWindowRect(7)) +
                                 " none " + Describe(GUILayoutUtility.GetWindowRect(8)) + " modal " + GUIUtility.hasModalWindow);
        GUILayoutUtility.MoveWindow(7, new Rect(50, 60, 120, 60));
        GUI.Window(9, new Rect(0, 10, 20, 20), WindowFunction, "Second window");
        System.Console.WriteLine("SampleLegacyGUI: moved " + Describe(GUILayoutUtility.GetWindowRect(7)) + " bounds " +
                                 Describe(GUILayoutUtility.GetWindowsBounds()));
    }

    private bool m_WindowReported;
    void WindowFunction(int id)
    {
        if (m_WindowReported || id != 7)
            return;
        m_WindowReported = true;
        System.Console.WriteLine("SampleLegacyGUI: window function " + id + " event " + (int)Event.current.rawType);
    }

    // A style's size for a content with an image (no font needed): the image plus the padding.
    void ReportMeasuring()
    {
        GUIStyle style = new GUIStyle();
        style.padding = new RectOffset(3, 4, 1, 2);
        style.imagePosition = ImagePosition.ImageOnly;
        GUIContent content = new GUIContent(new Texture2D(16, 8), "tip");
        Vector2 size = style.CalcSize(content);
        float minWidth, maxWidth;
        style.CalcMinMaxWidth(content, out minWidth, out maxWidth);
        System.Console.WriteLine("SampleLegacyGUI: measured size " + size.x + " " + size.y + " height " + style.CalcHeight(content, 100) +
                                 " widths " + minWidth + " " + maxWidth);
    }

    // At the first repaint: a label and a button over the whole screen, each with a tooltip that
    // only its drawing sets, a label with a red background at (20, 200), size 40 x 50 (clear of
    // the windows and their titles), the text controls, the clip groups and, drawn by the player
    // after the GUI, the software cursor: the screenshot "legacy_gui.png" shows them.
    private bool m_Drawn;
    void DrawControls()
    {
        if (m_Drawn || Event.current.type != EventType.Repaint)
            return;
        m_Drawn = true;
        GUIStyle plain = new GUIStyle();
        Rect everywhere = new Rect(-10, -10, 10000, 10000);
        GUI.tooltip = "";
        GUI.Label(everywhere, new GUIContent("", "label tip"), plain);
        string afterLabel = GUI.tooltip;
        GUI.tooltip = "";
        bool pressed = GUI.Button(everywhere, new GUIContent("", "button tip"), plain);
        string afterButton = GUI.tooltip;
        GUIStyle red = new GUIStyle();
        Texture2D fill = new Texture2D(2, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                fill.SetPixel(x, y, new Color(1, 0, 0, 1));
        fill.Apply();
        red.normal.background = fill;
        GUI.Label(new Rect(20, 200, 40, 50), GUIContent.none, red);
        // Text in three colours, each inside its control's rectangle: a green label, a blue
        // button and a magenta toggle.
        GUI.Label(new Rect(100, 30, 160, 40), "Zelva label", TextStyle(new Color(0, 1, 0, 1)));
        GUI.Button(new Rect(100, 80, 160, 40), "Button", TextStyle(new Color(0, 0, 1, 1)));
        GUI.Toggle(new Rect(100, 130, 160, 40), false, "Toggle", TextStyle(new Color(1, 0, 1, 1)));
        // A clip group at (300, 30), 60 x 30: a yellow text far wider than the group and a cyan
        // background far larger than it are both cut at the group's edges.
        GUIClip.Push(new Rect(300, 30, 60, 30), Vector2.zero, Vector2.zero, false);
        GUI.Label(new Rect(0, 0, 400, 30), "WWWWWWWWWWWWWWWW", TextStyle(new Color(1, 1, 0, 1)));
        GUIClip.Pop();
        GUIStyle cyan = new GUIStyle();
        Texture2D cyanFill = new Texture2D(2, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                cyanFill.SetPixel(x, y, new Color(0, 1, 1, 1));
        cyanFill.Apply();
        cyan.normal.background = cyanFill;
        GUIClip.Push(new Rect(300, 110, 60, 30), Vector2.zero, Vector2.zero, false);
        GUI.Label(new Rect(-20, -20, 200, 200), GUIContent.none, cyan);
        GUIClip.Pop();
        Application.CaptureScreenshot("legacy_gui.png");
        Vector3 mouse = Input.mousePosition;
        System.Console.WriteLine("SampleLegacyGUI: mouse " + mouse.x + " " + mouse.y + " screen " + Screen.width + " " + Screen.height);
        System.Console.WriteLine("SampleLegacyGUI: repaint drew label [" + afterLabel + "] button [" + afterButton + "] pressed " + pressed);
    }

    void Update()
    {
        if (Time.frameCount >= 3)
        {
            System.Console.WriteLine("SampleLegacyGUI: quit at frame " + Time.frameCount);
            Application.Quit();
        }
    }
}

// The splat terrain scene's script: a screenshot of the third frame.
public class SampleSplatTerrainScript : MonoBehaviour
{
    private int m_Frames;

    void Update()
    {
        m_Frames++;
        if (m_Frames == 3)
        {
            Application.CaptureScreenshot("splat_terrain.png");
            System.Console.WriteLine("captured");
        }
    }
}

// "Rig" of the avatar scene: generic avatars of its hierarchy with a root-motion transform
// that is missing ("Nope"), with one that is there ("Pelvis"), and with no game object.
// The animation script API on "AnimationApi": the human tables, curve edits, the legacy
// Animation and its state, and a human build from a description without a game object.
public class SampleAnimationApi : MonoBehaviour
{
    static void Say(string line) { Debug.Log("SampleAnimationApi: " + line); }

    static void Raises(string what, System.Action call)
    {
        try
        {
            call();
            Say(what + " raised nothing");
        }
        catch (System.Exception e)
        {
            Say(what + " raised " + e.GetType().Name + " \"" + e.Message + "\"");
        }
    }

    void Start()
    {
        Say("HumanTrait bones " + HumanTrait.BoneCount + " (" + HumanTrait.BoneName.Length + " names), muscles " +
            HumanTrait.MuscleCount + " (" + HumanTrait.MuscleName.Length + " names)");
        Say("GetParentBone(54) " + HumanTrait.GetParentBone(54) + ", (-1) " + HumanTrait.GetParentBone(-1) +
            ", (1) " + HumanTrait.GetParentBone(1) + "; RequiredBone(24) " + HumanTrait.RequiredBone(24) +
            ", (0) " + HumanTrait.RequiredBone(0) + "; required " + HumanTrait.RequiredBoneCount);

        AnimationCurve curve = new AnimationCurve(new Keyframe(0, 0), new Keyframe(1, 2));
        Say("curve keys " + curve.length + ", Evaluate(0.5) " + curve.Evaluate(0.5f));
        Say("AddKey(1, 5) " + curve.AddKey(1, 5) + ", AddKey(2, 4) " + curve.AddKey(2, 4) + ", keys " + curve.length);
        Raises("RemoveKey(-1)", () => curve.RemoveKey(-1));
        Raises("GetKey(key count)", () => { Keyframe k = curve[curve.length]; });
        // Key 0 moved to within 0.00001 of key 1 keeps its old time 0.
        int at = curve.MoveKey(0, new Keyframe(1.000005f, 9));
        Say("MoveKey(0) to 1.000005 lands at " + at + " time " + curve[at].time + " value " + curve[at].value);
        curve.SmoothTangents(1, 0);
        Say("after SmoothTangents(1) key 1 slopes " + curve[1].inTangent + " " + curve[1].outTangent);

        AnimationClip made = new AnimationClip();
        Say("new clip length " + made.length + " frame rate " + made.frameRate);

        Animation animation = GetComponent<Animation>();
        Say("clips " + animation.GetClipCount() + ", states " + animation.GetStateCount());
        Raises("GetStateAtIndex(-1)", () => animation.GetStateAtIndex(-1));
        Raises("GetStateAtIndex(1)", () => animation.GetStateAtIndex(1));
        AnimationState state = animation.GetState("ApiClip");
        Say("GetState twice same object " + object.ReferenceEquals(state, animation.GetState("ApiClip")) +
            ", state 0 same " + object.ReferenceEquals(state, animation.GetStateAtIndex(0)));
        animation.cullingType = (AnimationCullingType)3;
        Say("cullingType 3 reads " + (int)animation.cullingType + ", animateOnlyIfVisible " + animation.animateOnlyIfVisible);
        animation.cullingType = AnimationCullingType.AlwaysAnimate;
        state.normalizedSpeed = 2;
        Say("length " + state.length + ", normalizedSpeed 2 reads speed " + state.speed);
        state.normalizedTime = 0.5f;
        Say("normalizedTime 0.5 reads time " + state.time);
        animation.localBounds = new Bounds(new Vector3(1, 2, 3), new Vector3(4, 4, 4));
        Bounds b = animation.localBounds;
        Say("localBounds after a set " + b.center.x + " " + b.center.y + " " + b.center.z + " / " + b.extents.x + " " +
            b.extents.y + " " + b.extents.z);
        Say("Play(\"Missing\") " + animation.Play("Missing"));
        animation.clip.SampleAnimation(gameObject, 1.5f);
        Say("SampleAnimation at 1.5 s: local x " + transform.localPosition.x.ToString("F3"));
        Raises("SampleAnimation(null)", () => animation.clip.SampleAnimation(null, 0));

        HumanDescription description = new HumanDescription();
        description.human = new HumanBone[1];
        description.human[0].boneName = "Nowhere";
        description.human[0].humanName = "Hips";
        Avatar human = AvatarBuilder.BuildHumanAvatar(null, description);
        Say("human build without a game object: avatar " + (human != null) + " valid " + human.isValid);
        Raises("OptimizeTransformHierarchy(null)", () => AnimatorUtility.OptimizeTransformHierarchy(null, null));
        // Without an animator both leave the hierarchy as it is.
        int children = transform.childCount;
        AnimatorUtility.OptimizeTransformHierarchy(gameObject, new string[] { null, "Nope" });
        AnimatorUtility.DeoptimizeTransformHierarchy(gameObject);
        Say("optimise and de-optimise without an animator: children " + children + " then " + transform.childCount);
        Say("done");
    }
}

public class SampleAvatarBuilder : MonoBehaviour
{
    void Start()
    {
        Avatar missing = AvatarBuilder.BuildGenericAvatar(gameObject, "Nope");
        Debug.Log("SampleAvatarBuilder: Nope valid " + missing.isValid + " human " + missing.isHuman);
        Avatar pelvis = AvatarBuilder.BuildGenericAvatar(gameObject, "Pelvis");
        Debug.Log("SampleAvatarBuilder: Pelvis valid " + pelvis.isValid + " human " + pelvis.isHuman);
        Avatar plain = AvatarBuilder.BuildGenericAvatar(gameObject, "");
        Debug.Log("SampleAvatarBuilder: no root motion valid " + plain.isValid + " human " + plain.isHuman);
        try
        {
            AvatarBuilder.BuildGenericAvatar(null, "Pelvis");
            Debug.Log("SampleAvatarBuilder: null game object raised nothing");
        }
        catch (System.NullReferenceException e)
        {
            Debug.Log("SampleAvatarBuilder: null game object: " + e.Message);
        }
    }
}

// Drives "Sample Cloth": in its first frame reports the cloth's vertex and coefficient counts,
// hands it one coefficient too few (the engine refuses them), asks for a stretching stiffness
// of 0 (refused to 0) and a solver frequency of 0 (raised to 1); in its second frame pins every
// particle and re-activates the sheet (the cloth then refuses to start); in its third frame
// frees them again, re-activates it and fades it out over half a second, and reports when the
// cloth has disabled itself.
public class SampleCloth : MonoBehaviour
{
    private int m_Frames;
    private float m_FadeStart = -1.0f;
    private bool m_Reported;

    void Update()
    {
        Cloth cloth = GetComponent(typeof(Cloth)) as Cloth;
        m_Frames++;
        if (m_Frames == 1)
        {
            ClothSkinningCoefficient[] coefficients = cloth.coefficients;
            System.Console.WriteLine("SampleCloth: vertices " + cloth.vertices.Length + " normals " + cloth.normals.Length +
                                     " coefficients " + coefficients.Length + " max distance " + (coefficients[0].maxDistance > 1e30f ? "unlimited" : "limited"));
            cloth.coefficients = new ClothSkinningCoefficient[coefficients.Length - 1];
            cloth.stretchingStiffness = 0.0f;
            cloth.solverFrequency = 0;
            System.Console.WriteLine("SampleCloth: stretching " + cloth.stretchingStiffness + " solver frequency " + cloth.solverFrequency +
                                     " self collision " + cloth.selfCollision);
        }
        else if (m_Frames == 2)
        {
            ClothSkinningCoefficient[] pinned = cloth.coefficients;
            for (int i = 0; i < pinned.Length; ++i)
                pinned[i].maxDistance = 0.0f;
            cloth.coefficients = pinned;
            gameObject.SetActive(false);
            gameObject.SetActive(true);
        }
        else if (m_Frames == 3)
        {
            ClothSkinningCoefficient[] free = cloth.coefficients;
            for (int i = 0; i < free.Length; ++i)
                free[i].maxDistance = 1.0f;
            cloth.coefficients = free;
            gameObject.SetActive(false);
            gameObject.SetActive(true);
            cloth.SetEnabledFading(true, 0.0f);
        }
        else if (m_Frames == 4)
        {
            m_FadeStart = Time.time;
            cloth.SetEnabledFading(false, 0.5f);
            System.Console.WriteLine("SampleCloth: fading out, enabled " + cloth.enabled);
        }
        else if (m_FadeStart >= 0.0f && !m_Reported && !cloth.enabled)
        {
            m_Reported = true;
            int elapsed = (int)System.Math.Round((Time.time - m_FadeStart) * 1000.0f);
            System.Console.WriteLine("SampleCloth: faded out after " + elapsed + " ms");
        }
    }
}

// Drives "Sample Hanging Cloth": in its first frame pins the sheet's first row (the other
// particles may move 2 units); once 1.5 s have passed it reports the lowest vertex and the
// first row's height in thousandths of a unit in the sheet's own frame. Only frames that draw
// the sheet hand its skinned pose to the cloth, so in batch mode it stays about where it was.
public class SampleHangingCloth : MonoBehaviour
{
    private int m_Frames;
    private bool m_Reported;
    private float m_NextSample = 0.25f;

    static string Milli(float value)
    {
        int m = (int)System.Math.Round(value * 1000.0f);
        return m.ToString(System.Globalization.CultureInfo.InvariantCulture);
    }

    void Update()
    {
        Cloth cloth = GetComponent(typeof(Cloth)) as Cloth;
        m_Frames++;
        if (m_Frames == 1)
        {
            ClothSkinningCoefficient[] coefficients = cloth.coefficients;
            for (int i = 0; i < coefficients.Length; ++i)
                coefficients[i].maxDistance = i < 5 ? 0.0f : 2.0f;
            cloth.coefficients = coefficients;
            return;
        }
        // The lowest vertex every quarter of a second until the report.
        if (!m_Reported && Time.time >= m_NextSample)
        {
            m_NextSample += 0.25f;
            float low = 0.0f;
            foreach (Vector3 v in cloth.vertices)
                low = System.Math.Min(low, v.y);
            System.Console.WriteLine("SampleHangingCloth: frame " + m_Frames + " lowest y " + Milli(low));
        }
        if (!m_Reported && Time.time >= 1.5f)
        {
            m_Reported = true;
            Vector3[] vertices = cloth.vertices;
            float lowest = 0.0f;
            for (int i = 0; i < vertices.Length; ++i)
                lowest = System.Math.Min(lowest, vertices[i].y);
            System.Console.WriteLine("SampleHangingCloth: lowest y " + Milli(lowest) + " first row y " + Milli(vertices[2].y) +
                                     " normals " + cloth.normals.Length);
        }
    }
}

// The GUI text scene's script: what the GUI text's script members answer (each setting put
// back as it was), then in frame 2 the element's screen rectangle and the screen size.
public class SampleGUIText : MonoBehaviour
{
    void Start()
    {
        GUIText text = GetComponent<GUIText>();
        System.Console.WriteLine("SampleGUIText: text \"" + text.text + "\" anchor " + text.anchor + " alignment " +
                                 text.alignment + " font " + (text.font == null ? "none" : text.font.name) +
                                 " fontSize " + text.fontSize + " fontStyle " + text.fontStyle + " richText " +
                                 text.richText + " lineSpacing " + text.lineSpacing + " tabSize " + text.tabSize);
        text.pixelOffset = new Vector2(3, -2);
        Vector2 offset = text.pixelOffset;
        text.pixelOffset = Vector2.zero;
        Color before = text.color;
        text.color = new Color(1f, 0.5f, 0f, 1f);
        Color set = text.color;
        text.color = before;
        System.Console.WriteLine("SampleGUIText: pixelOffset " + offset.x + " " + offset.y + " color " + set.r + " " +
                                 set.g.ToString("0.000") + " " + set.b + " " + set.a + " back " + text.color.r);
        Material first = text.material;
        Material second = text.material;
        System.Console.WriteLine("SampleGUIText: material " + (first == null ? "none" : first.name) + " same twice " +
                                 object.ReferenceEquals(first, second));
    }

    void Update()
    {
        if (Time.frameCount != 2)
            return;
        Rect rect = GetComponent<GUIText>().GetScreenRect();
        System.Console.WriteLine("SampleGUIText: screen " + Screen.width + " x " + Screen.height + " rect " + rect.x +
                                 " " + rect.y + " " + rect.width + " " + rect.height + " centre " +
                                 (rect.x + rect.width / 2) + " " + (rect.y + rect.height / 2));
    }
}

// The director animation scene: animation, mixer and clip playables made by script over the
// sample's "EventClip", their answers, and the "GetRef" of a released clip playable.
public class SampleDirectorAnimation : MonoBehaviour
{
    static string ClipName(ZelvaEngine.Experimental.Director.AnimationClipPlayable playable)
    {
        return playable.clip == null ? "null" : playable.clip.name;
    }

    void Start()
    {
        AnimationClip clip = Resources.Load("sampleclips/eventclip") as AnimationClip;
        var walk = new ZelvaEngine.Experimental.Director.AnimationClipPlayable(clip);
        Debug.Log("SampleDirectorAnimation: clip " + ClipName(walk) + " speed " + walk.speed);
        walk.speed = -2.5f;
        Debug.Log("SampleDirectorAnimation: speed set to " + walk.speed);
        var empty = new ZelvaEngine.Experimental.Director.AnimationClipPlayable(null);
        Debug.Log("SampleDirectorAnimation: null clip gives clip " + ClipName(empty));
        var mixer = new ZelvaEngine.Experimental.Director.AnimationMixerPlayable();
        int first = mixer.AddInput(walk);
        int second = mixer.AddInput(empty);
        mixer.SetInputWeight(second, 0.25f);
        Debug.Log("SampleDirectorAnimation: mixer inputs " + first + " " + second + " count " + mixer.inputCount +
                  " weight " + mixer.GetInputWeight(second));
        var root = new ZelvaEngine.Experimental.Director.AnimationPlayable();
        root.AddInput(mixer);
        Debug.Log("SampleDirectorAnimation: root inputs " + root.inputCount + " mixer outputs " + mixer.outputCount +
                  " same mixer " + (root.GetInput(0) == mixer));
        empty.Dispose();
        try
        {
            Debug.Log("SampleDirectorAnimation: released speed " + empty.speed);
        }
        catch (System.NullReferenceException e)
        {
            Debug.Log("SampleDirectorAnimation: released playable: " + e.Message);
        }
        // A playable whose constructor never ran has no node at all.
        var never = (ZelvaEngine.Experimental.Director.AnimationMixerPlayable)
            System.Runtime.Serialization.FormatterServices.GetUninitializedObject(
                typeof(ZelvaEngine.Experimental.Director.AnimationMixerPlayable));
        try
        {
            Debug.Log("SampleDirectorAnimation: never-created inputs " + never.inputCount);
        }
        catch (System.NullReferenceException e)
        {
            Debug.Log("SampleDirectorAnimation: never-created playable: " + e.Message);
        }
        // A controller playable over the animator scene's "Sample Controller" (null without it).
        GameObject cube = GameObject.Find("Sample Animated Cube");
        RuntimeAnimatorController controller = cube != null ? cube.GetComponent<Animator>().runtimeAnimatorController : null;
        var states = new ZelvaEngine.Experimental.Director.AnimatorControllerPlayable(controller);
        Debug.Log("SampleDirectorAnimation: controller " + (states.animatorController == null ? "null" : states.animatorController.name) +
                  " layers " + states.layerCount + " layer 0 " + states.GetLayerName(0) + " parameters " + states.parameterCount);
        states.SetFloat("x", 1);
        states.SetFloat(123, 1);
        states.SetFloat("Speed", 0.75f);
        Debug.Log("SampleDirectorAnimation: Speed " + states.GetFloat("Speed") + " by hash " +
                  states.GetFloat(ZelvaEngine.Experimental.Director.AnimatorControllerPlayable.StringToHash("Speed")));
        Debug.Log("SampleDirectorAnimation: hash " + ZelvaEngine.Experimental.Director.AnimatorControllerPlayable.StringToHash("Base Layer.Move") +
                  " same as animator " + (ZelvaEngine.Experimental.Director.AnimatorControllerPlayable.StringToHash("Base Layer.Move") ==
                                          Animator.StringToHash("Base Layer.Move")) +
                  " has Move " + states.HasState(0, Animator.StringToHash("Move")) + " has x " + states.HasState(0, 123));
        var none = new ZelvaEngine.Experimental.Director.AnimatorControllerPlayable(null);
        none.SetBool("x", true);
        Debug.Log("SampleDirectorAnimation: no controller: " + (none.animatorController == null ? "null" : "set") +
                  " layers " + none.layerCount + " x " + none.GetBool(123));
        Debug.Log("SampleDirectorAnimation: done");
    }
}


// The animator scene's cube: captures 50 frames per second, raises "Speed" at frame 10 and
// logs the base layer's state, its normalized time and the local x at frames 5, 20, 40, 70.
public class SampleAnimatedCube : MonoBehaviour
{
    Animator animator;

    void Awake()
    {
        Time.captureFramerate = 50;
        animator = GetComponent<Animator>();
    }

    void Update()
    {
        int frame = Time.frameCount;
        if (frame == 10)
            animator.SetFloat("Speed", 1.0f);
        if (frame == 5 || frame == 20 || frame == 40 || frame == 70)
        {
            AnimatorStateInfo info = animator.GetCurrentAnimatorStateInfo(0);
            string state = info.IsName("Base Layer.Idle") ? "Idle" : info.IsName("Base Layer.Move") ? "Move" : "?";
            Debug.Log(string.Format(System.Globalization.CultureInfo.InvariantCulture,
                                    "SampleAnimator: frame {0} state {1} time {2:F3} x {3:F3}", frame, state,
                                    info.normalizedTime, transform.localPosition.x));
        }
    }
}

// The animate-physics animator of the animator scene: fixed steps every 0.04 s of the captured
// 50 frames per second, so every other frame has one; its OnAnimatorMove counts the animator's
// move steps, which come only with fixed steps.
public class SamplePhysicsAnimatedCube : MonoBehaviour
{
    int fixedSteps;
    int moves;

    void Awake()
    {
        Time.fixedDeltaTime = 0.04f;
    }

    void FixedUpdate()
    {
        fixedSteps++;
    }

    void OnAnimatorMove()
    {
        moves++;
    }

    void Update()
    {
        if (Time.frameCount == 70)
            Debug.Log(string.Format("SampleAnimator: physics cube frame 70 fixed steps {0} moves {1}", fixedSteps,
                                    moves));
    }
}

// The behaviour of the sample controller's "Move" state.
public class SampleAnimatorMoveBehaviour : StateMachineBehaviour
{
    public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
    {
        Debug.Log("SampleAnimator: enter Move");
    }
}

// The optimised animator scene's character: builds a generic avatar of its bone chain, gives it
// to its Animator and optimises the hierarchy keeping "Hips/Spine/Chest"; at a captured 50
// frames per second it logs the children left under the character and, at frames 20 and 40,
// the playing state's time and the exposed Chest's local position, which the animator still
// drives (x twice the time's fraction, y the 0.3 of Hips, Spine and Chest).
public class SampleOptimizedCharacter : MonoBehaviour
{
    Animator animator;

    void Awake()
    {
        Time.captureFramerate = 50;
        animator = GetComponent<Animator>();
    }

    void Start()
    {
        animator.avatar = AvatarBuilder.BuildGenericAvatar(gameObject, "");
        AnimatorUtility.OptimizeTransformHierarchy(gameObject, new string[] { "Hips/Spine/Chest" });
        string children = "";
        for (int i = 0; i < transform.childCount; ++i)
            children += (i == 0 ? "" : ",") + transform.GetChild(i).name;
        Debug.Log("SampleOptimizedCharacter: children " + children + " hips " + (transform.Find("Hips") != null));
    }

    void Update()
    {
        int frame = Time.frameCount;
        if (frame != 20 && frame != 40)
            return;
        Transform chest = transform.Find("Chest");
        AnimatorStateInfo info = animator.GetCurrentAnimatorStateInfo(0);
        Debug.Log(string.Format(System.Globalization.CultureInfo.InvariantCulture,
                                "SampleOptimizedCharacter: frame {0} state {1} time {2:F3} chest x {3:F3} y {4:F3}", frame,
                                info.IsName("Base Layer.Sway") ? "Sway" : "?", info.normalizedTime,
                                chest != null ? chest.localPosition.x : -1.0f, chest != null ? chest.localPosition.y : -1.0f));
    }
}

// The animator sampling scene: samples "SampledClip" on this object, whose animator plays a
// controller (the animator poses it from the clip's muscle data and the clip's legacy curve
// stays unwritten), and on "Sampling Without Controller", whose animator refuses the clip with
// and without an avatar (the legacy curve is written instead); then the legacy "ZeroTurn",
// whose rotation keys are (0, 0, 0, 0); and, after two frames, what the animator's own frames
// made of the sampled pose.
public class SampleAnimatorSampling : MonoBehaviour
{
    int updates;

    static void Say(string line) { Debug.Log("SampleAnimatorSampling: " + line); }

    static string F(float v) { return v.ToString("F3", System.Globalization.CultureInfo.InvariantCulture); }

    static string Pose(Transform t)
    {
        Transform arm = t.Find("Arm");
        return "x " + F(t.localPosition.x) + ", arm x " + F(arm.localPosition.x) + " z " + F(arm.localPosition.z);
    }

    static AnimationClip Named(AnimationClip[] clips, string name)
    {
        foreach (AnimationClip clip in clips)
            if (clip != null && clip.name == name)
                return clip;
        return null;
    }

    void Start()
    {
        AnimationClip[] clips = GetComponent<Animator>().runtimeAnimatorController.animationClips;
        AnimationClip sampled = Named(clips, "SampledClip");
        AnimationClip turn = Named(clips, "ZeroTurn");
        Say("clips " + clips.Length + ", SampledClip legacy " + sampled.legacy + ", ZeroTurn legacy " + turn.legacy);
        sampled.SampleAnimation(gameObject, 0.25f);
        Say("with a controller at 0.25 s: " + Pose(transform));
        sampled.SampleAnimation(gameObject, 0.75f);
        Say("with a controller at 0.75 s: " + Pose(transform));

        GameObject bare = GameObject.Find("Sampling Without Controller");
        sampled.SampleAnimation(bare, 0.25f);
        Say("without a controller at 0.25 s: " + Pose(bare.transform));
        Animator bareAnimator = bare.GetComponent<Animator>();
        bareAnimator.avatar = AvatarBuilder.BuildGenericAvatar(bare, "");
        bare.transform.Find("Arm").localPosition = Vector3.zero;
        sampled.SampleAnimation(bare, 0.5f);
        Say("without a controller, with an avatar (valid " + bareAnimator.avatar.isValid + ") at 0.5 s: " +
            Pose(bare.transform));

        bare.transform.localRotation = new Quaternion(1, 0, 0, 0);
        turn.SampleAnimation(bare, 0.5f);
        Quaternion q = bare.transform.localRotation;
        Say("ZeroTurn samples the rotation (" + F(q.x) + ", " + F(q.y) + ", " + F(q.z) + ", " + F(q.w) + ")");
    }

    void Update()
    {
        if (++updates == 3)
        {
            Say("after the animator's frames: " + Pose(transform));
            Say("done");
        }
    }
}

// The humanoid scene's character: captures 50 frames per second; OnAnimatorIK (the controller's
// layer is an IK pass) counts its calls and, from frame 20 on, puts the left hand's IK goal nine
// tenths of the way from the upper arm to where the hand was at frame 5, at full weight. The left
// hand is logged at frames 5 and 19 (moved by the muscle clip alone) and at frame 30 with its
// distance to the goal and the goal the IK step read back.
public class SampleHumanoid : MonoBehaviour
{
    Animator animator;
    Transform upperArm;
    Transform hand;
    Transform leftFoot;
    Transform rightFoot;
    int ikCalls;
    Vector3 first;
    Vector3 goal;
    Vector3 goalRead;
    bool goalSet;
    Vector3 leftFootGoal;
    Vector3 rightFootGoal;
    Vector3 planted;

    void Awake()
    {
        Time.captureFramerate = 50;
        animator = GetComponent<Animator>();
        upperArm = transform.Find("Armature/b_Hips/b_Spine/b_LeftUpperArm");
        hand = upperArm.Find("b_LeftLowerArm/b_LeftHand");
        leftFoot = transform.Find("Armature/b_Hips/b_LeftUpperLeg/b_LeftLowerLeg/b_LeftFoot");
        rightFoot = transform.Find("Armature/b_Hips/b_RightUpperLeg/b_RightLowerLeg/b_RightFoot");
    }

    void OnAnimatorIK(int layerIndex)
    {
        ikCalls++;
        // The foot goals the state's foot IK solved this frame.
        leftFootGoal = animator.GetIKPosition(AvatarIKGoal.LeftFoot);
        rightFootGoal = animator.GetIKPosition(AvatarIKGoal.RightFoot);
        if (!goalSet)
            return;
        animator.SetIKPositionWeight(AvatarIKGoal.LeftHand, 1.0f);
        animator.SetIKPosition(AvatarIKGoal.LeftHand, goal);
        goalRead = animator.GetIKPosition(AvatarIKGoal.LeftHand);
    }

    void Update()
    {
        int frame = Time.frameCount;
        // Stabilised feet until frame 30 (the setter waits for the animator's first frame).
        if (frame < 30 && !animator.stabilizeFeet)
            animator.stabilizeFeet = true;
        if (frame == 40)
        {
            Debug.Log(string.Format(System.Globalization.CultureInfo.InvariantCulture,
                                    "SampleHumanoid: frame 40 stabilised {0} left foot on goal {1:F3} moved {2:F3}",
                                    animator.stabilizeFeet, (leftFoot.position - leftFootGoal).magnitude,
                                    (leftFoot.position - planted).magnitude));
            return;
        }
        if (frame != 5 && frame != 19 && frame != 30)
            return;
        Vector3 p = hand.position;
        string tail = "";
        if (frame == 5)
        {
            first = p;
            goal = upperArm.position + (first - upperArm.position) * 0.9f;
        }
        else if (frame == 19)
        {
            tail = (p - first).magnitude > 0.05f ? " moved" : " still";
            goalSet = true;
            planted = leftFoot.position;
        }
        else
        {
            // The feet on their goals; the creeping left foot held where it was at frame 19.
            tail = string.Format(System.Globalization.CultureInfo.InvariantCulture,
                                 " goal distance {0:F3} goal read {1:F3} feet on goals {2:F3} {3:F3}" +
                                     " stabilised {4} left foot held {5:F3}",
                                 (p - goal).magnitude, (goalRead - goal).magnitude,
                                 (leftFoot.position - leftFootGoal).magnitude,
                                 (rightFoot.position - rightFootGoal).magnitude, animator.stabilizeFeet,
                                 (leftFoot.position - planted).magnitude);
            animator.stabilizeFeet = false;
            planted = leftFoot.position;
        }
        Debug.Log(string.Format(System.Globalization.CultureInfo.InvariantCulture,
                                "SampleHumanoid: frame {0} human {1} ik calls {2} hand {3:F3} {4:F3} {5:F3}{6}", frame,
                                animator.isHuman, ikCalls, p.x, p.y, p.z, tail));
    }
}

// The animator API scene: the script API of an Animator without a controller (name hashes, the
// empty answers, quiet parameter calls, the behaviours' null type) and, with the animator scene
// alongside, the sample controller's clip infos and parameters, through the cube's Animator and
// through a controller playable over its controller.
public class SampleAnimatorApi : MonoBehaviour
{
    Animator animator;

    static string Parameters(AnimatorControllerParameter[] parameters)
    {
        string text = parameters.Length.ToString();
        foreach (AnimatorControllerParameter p in parameters)
            text += string.Format(System.Globalization.CultureInfo.InvariantCulture, " {0} {1} {2} {3} {4} hash {5}",
                                  p.name, p.type, p.defaultFloat, p.defaultInt, p.defaultBool, p.nameHash);
        return text;
    }

    static string ClipInfos(AnimatorClipInfo[] clips)
    {
        string text = clips.Length.ToString();
        foreach (AnimatorClipInfo info in clips)
            text += string.Format(System.Globalization.CultureInfo.InvariantCulture, " {0} {1}",
                                  info.clip == null ? "null" : info.clip.name, info.weight);
        return text;
    }

    void Start()
    {
        animator = GetComponent<Animator>();
        Debug.Log("SampleAnimatorApi: StringToHash(null) " + Animator.StringToHash(null) + " (\"\") " +
                  Animator.StringToHash("") + " (\"Gr\u00f6\u00dfe\") " + Animator.StringToHash("Gr\u00f6\u00dfe") +
                  " (\"Speed\") " + Animator.StringToHash("Speed"));
        AnimatorStateInfo info = animator.GetCurrentAnimatorStateInfo(0);
        Debug.Log(string.Format(System.Globalization.CultureInfo.InvariantCulture,
                                "SampleAnimatorApi: state info {0} {1} {2} {3} {4} {5} {6} {7} {8}", info.shortNameHash,
                                info.nameHash, info.fullPathHash, info.normalizedTime, info.length, info.speed,
                                info.speedMultiplier, info.tagHash, info.loop));
        Debug.Log("SampleAnimatorApi: parameterCount " + animator.parameterCount + " parameters " +
                  animator.parameters.Length + " clip infos " + animator.GetCurrentAnimatorClipInfo(0).Length +
                  " next " + animator.GetNextAnimatorClipInfo(0).Length);
        animator.SetFloat("Speed", 1.0f);
        animator.SetFloat("Speed", 1.0f, 0.5f, 0.1f);
        animator.SetTrigger(123);
        Debug.Log("SampleAnimatorApi: SetFloatString returned, GetFloat " + animator.GetFloat("Speed") + " GetBool " +
                  animator.GetBool(123) + " curve " + animator.IsParameterControlledByCurve("Speed"));
        Debug.Log("SampleAnimatorApi: layers " + animator.layerCount + " weight " + animator.GetLayerWeight(0) +
                  " index " + animator.GetLayerIndex("Base Layer") + " name '" + animator.GetLayerName(0) +
                  "' in transition " + animator.IsInTransition(0) + " has state " + animator.HasState(0, 1));
        try
        {
            animator.GetBehaviours(null);
            Debug.Log("SampleAnimatorApi: GetBehaviours(null) returned");
        }
        catch (System.NullReferenceException e)
        {
            Debug.Log("SampleAnimatorApi: GetBehaviours(null) raised NullReferenceException \"" + e.Message + "\"");
        }
        Debug.Log("SampleAnimatorApi: stats " + animator.GetStats() + ", initialized " + animator.isInitialized +
                  " human " + animator.isHuman + " optimizable " + animator.isOptimizable + " human scale " +
                  animator.humanScale + " feet pivot " + animator.feetPivotActive + " root rotation " +
                  animator.rootRotation.w + " avatar root " + animator.avatarRoot.name + " bone " +
                  (animator.GetBoneTransform(HumanBodyBones.Head) == null ? "null" : "set") + " controlled " +
                  animator.IsControlled(transform));
        Vector3 goal = animator.GetIKPosition((AvatarIKGoal)4);
        Quaternion turn = animator.GetIKRotation((AvatarIKGoal)4);
        Debug.Log(string.Format(System.Globalization.CultureInfo.InvariantCulture,
                                "SampleAnimatorApi: GetIKPositionInternal(4) ({0}, {1}, {2}) GetIKRotationInternal(4) " +
                                "({3}, {4}, {5}, {6}) body rotation w {7} matching {8} pivot weight {9}",
                                goal.x, goal.y, goal.z, turn.x, turn.y, turn.z, turn.w, animator.bodyRotation.w,
                                animator.isMatchingTarget, animator.pivotWeight));
        animator.recorderStartTime = 5.0f;
        animator.speed = -1.0f;
        Debug.Log("SampleAnimatorApi: recorder " + animator.recorderMode + " start " + animator.recorderStartTime +
                  " stop " + animator.recorderStopTime + " playback " + animator.playbackTime + " speed -1 stored as " +
                  animator.speed);
    }

    void Update()
    {
        if (Time.frameCount != 5)
            return;
        GameObject cube = GameObject.Find("Sample Animated Cube");
        if (cube != null)
        {
            Animator cubeAnimator = cube.GetComponent<Animator>();
            Debug.Log("SampleAnimatorApi: cube parameters " + Parameters(cubeAnimator.parameters) + " clip infos " +
                      ClipInfos(cubeAnimator.GetCurrentAnimatorClipInfo(0)) + " behaviours " +
                      cubeAnimator.GetBehaviours(typeof(StateMachineBehaviour)).Length);
            var states = new ZelvaEngine.Experimental.Director.AnimatorControllerPlayable(cubeAnimator.runtimeAnimatorController);
            Debug.Log("SampleAnimatorApi: playable parameters " + Parameters(states.parameters) + " clip infos " +
                      ClipInfos(states.GetCurrentAnimatorClipInfo(0)) + " next " +
                      ClipInfos(states.GetNextAnimatorClipInfo(0)));
            states.Dispose();
            // A layer the controller does not have logs its index, set or read; a weight of layer 0 stays.
            cubeAnimator.SetLayerWeight(3, 0.5f);
            cubeAnimator.SetLayerWeight(-2, 0.5f);
            Debug.Log("SampleAnimatorApi: cube layer 3 weight " + cubeAnimator.GetLayerWeight(3) + " layer 0 " +
                      cubeAnimator.GetLayerWeight(0));
        }
        Vector3 hint = animator.GetIKHintPosition((AvatarIKHint)4);
        Debug.Log(string.Format(System.Globalization.CultureInfo.InvariantCulture,
                                "SampleAnimatorApi: GetIKHintPosition(4) ({0}, {1}, {2}) weight {3}", hint.x, hint.y,
                                hint.z, animator.GetIKHintPositionWeight((AvatarIKHint)4)));
        // A wrapper whose Animator is gone raises NullReferenceException with no message.
        GameObject doomed = new GameObject("Doomed Animator");
        Animator dead = doomed.AddComponent<Animator>();
        ZelvaEngine.Object.DestroyImmediate(dead);
        try
        {
            Debug.Log("SampleAnimatorApi: dead animator answered " + dead.GetLayerWeight(0));
        }
        catch (System.NullReferenceException e)
        {
            Debug.Log("SampleAnimatorApi: dead animator raised NullReferenceException \"" + e.Message + "\"");
        }
        ZelvaEngine.Object.DestroyImmediate(doomed);
        Debug.Log("SampleAnimatorApi: done");
    }
}
