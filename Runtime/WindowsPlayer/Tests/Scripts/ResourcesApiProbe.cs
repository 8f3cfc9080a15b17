using System;
using ZelvaEngine;
using Object = ZelvaEngine.Object;

// Managed calls of the Resources, TextAsset, AsyncOperation and Application bindings, made
// inside a started engine over the sample data.
public static class ResourcesApiProbe
{
    static string Try(Func<string> action)
    {
        try { return action(); }
        catch (Exception e) { return e.GetType().FullName + ":" + e.Message; }
    }

    static string Name(Object found) { return found != null ? found.name : "null"; }

    // Path checks and the order of the argument checks.
    public static string Checks()
    {
        return Try(() => Resources.LoadAll(null, typeof(TextAsset)).Length.ToString()) + "|" +
               Try(() => Resources.LoadAll(null, null).Length.ToString()) + "|" +
               Try(() => Name(Resources.Load("sampletexts/readme", null))) + "|" +
               Try(() => Resources.LoadAll("probe", null).Length.ToString()) + "|" +
               Name(Resources.Load(null, typeof(Object))) + "|" +
               Try(() => Name(Resources.GetBuiltinResource(typeof(Shader), ""))) + "|" +
               Try(() => Name(Resources.GetBuiltinResource(null, "Internal-Clear.shader"))) + "|" +
               Name(Resources.GetBuiltinResource(typeof(Shader), "missing.shader")) + "|" +
               Name(Resources.GetBuiltinResource(typeof(Material), "Internal-Clear.shader")) + "|" +
               (Resources.GetBuiltinResource(typeof(Shader), "Internal-Clear.shader") != null) + "|" +
               Try(() => { Resources.UnloadAsset(null); return "unloaded"; });
    }

    // Look-ups by path: letter case, the requested type, a component of a game object, and
    // folder matches.
    public static string Loading()
    {
        Object readme = Resources.Load("SampleTexts/README", typeof(TextAsset));
        Object wrongType = Resources.Load("sampletexts/readme", typeof(Texture));
        Object anyType = Resources.Load("sampletexts/readme");
        Object component = Resources.Load("probe/holder", typeof(Transform));
        Object holder = Resources.Load("probe/holder", typeof(GameObject));
        Object[] folder = Resources.LoadAll("PROBE", typeof(TextAsset));
        Object[] every = Resources.LoadAll("", typeof(TextAsset));
        Object[] none = Resources.LoadAll("prob", typeof(TextAsset));
        string names = "";
        foreach (Object o in folder)
            names += o.name + ";";
        return Name(readme) + "," + (readme is TextAsset) + "," + Name(wrongType) + "," + Name(anyType) + "|" +
               (component is Transform) + "," + Name(component) + "," + (holder is GameObject) + "|" +
               folder.Length + "," + names + "," + every.Length + "," + none.Length + "," + folder.GetType().Name;
    }

    // A text with a zero byte: the text stops at it, the bytes keep every byte.
    public static string Texts()
    {
        TextAsset zero = (TextAsset)Resources.Load("probe/zero", typeof(TextAsset));
        byte[] bytes = zero.bytes;
        TextAsset readme = Resources.Load<TextAsset>("sampletexts/readme");
        string empty = Try(() => new TextAsset().text) + "," + Try(() => new TextAsset().bytes.Length.ToString());
        return zero.text + "," + zero.text.Length + "," + bytes.Length + "," + bytes[2] + "," + (char)bytes[3] + "|" + readme.text + "|" + empty;
    }

    // UnloadAsset: an asset read from a file leaves memory and loads again under its old
    // instance ID; one made at run time is gone; game objects and components are refused.
    public static string Unloading()
    {
        TextAsset first = Resources.Load<TextAsset>("SampleTexts/Readme");
        int id = first.GetInstanceID();
        string text = first.text;
        Resources.UnloadAsset(first);
        string cleared = (first == null) + "," + Try(() => first.text);
        TextAsset again = Resources.Load<TextAsset>("SampleTexts/Readme");
        string reloaded = (again != null) + "," + (again != null && again.GetInstanceID() == id) + "," +
                          (again != null && again.text == text) + "," + Resources.LoadAll("SampleTexts").Length;
        // Twice in a row, and once more through a path written otherwise.
        Resources.UnloadAsset(again);
        Resources.UnloadAsset(again);
        TextAsset third = (TextAsset)Resources.Load("sampletexts/README", typeof(TextAsset));
        string twice = (third != null) + "," + (third != null && third.GetInstanceID() == id);

        TextAsset made = Resources.Load<TextAsset>("probe/more");
        Resources.UnloadAsset(made);
        string runTime = (made == null) + "," + Name(Resources.Load<TextAsset>("probe/more"));

        GameObject holder = Resources.Load<GameObject>("probe/holder");
        Resources.UnloadAsset(holder);
        Resources.UnloadAsset(holder.transform);
        string refused = (holder != null) + "," + (holder.transform != null);
        return cleared + "|" + reloaded + "|" + twice + "|" + runTime + "|" + refused;
    }

    // A mesh and a texture of the built-in resources, unloaded and read back: the same
    // objects with the same contents, also through a mesh filter that still refers to it.
    public static string UnloadingBuiltins()
    {
        Mesh cube = Resources.GetBuiltinResource<Mesh>("Cube.fbx");
        int meshID = cube.GetInstanceID();
        string meshData = cube.vertexCount + "/" + cube.triangles.Length + "/" + cube.bounds.size;
        GameObject holder = new GameObject("Probe Mesh Holder");
        MeshFilter filter = holder.AddComponent<MeshFilter>();
        filter.sharedMesh = cube;
        Texture2D soft = Resources.GetBuiltinResource<Texture2D>("Soft.psd");
        int textureID = soft.GetInstanceID();
        string textureData = soft.width + "x" + soft.height + "/" + soft.format;

        Resources.UnloadAsset(cube);
        Resources.UnloadAsset(soft);
        string cleared = (cube == null) + "," + (soft == null);
        Mesh fromFilter = filter.sharedMesh;
        string throughFilter = (fromFilter != null) + "," + (fromFilter != null && fromFilter.GetInstanceID() == meshID);
        Mesh meshAgain = Resources.GetBuiltinResource<Mesh>("Cube.fbx");
        Texture2D softAgain = Resources.GetBuiltinResource<Texture2D>("Soft.psd");
        string again = (meshAgain.GetInstanceID() == meshID) + "," +
                       (meshAgain.vertexCount + "/" + meshAgain.triangles.Length + "/" + meshAgain.bounds.size == meshData) + "," +
                       (softAgain.GetInstanceID() == textureID) + "," +
                       (softAgain.width + "x" + softAgain.height + "/" + softAgain.format == textureData);
        Object.DestroyImmediate(holder);
        return cleared + "|" + throughFilter + "|" + again;
    }

    // A cube drawn with the built-in mesh: its renderer's instance ID and the mesh's.
    public static string DrawnCube()
    {
        GameObject cube = new GameObject("Probe Drawn Cube");
        cube.AddComponent<MeshFilter>().sharedMesh = Resources.GetBuiltinResource<Mesh>("Cube.fbx");
        MeshRenderer renderer = cube.AddComponent<MeshRenderer>();
        return renderer.GetInstanceID() + "," + cube.GetComponent<MeshFilter>().sharedMesh.GetInstanceID();
    }
    public static void UnloadCubeMesh() { Resources.UnloadAsset(Resources.GetBuiltinResource<Mesh>("Cube.fbx")); }

    // Operations: a request for nothing is done at once; a request for a loaded asset gives
    // it; negative priorities are refused; unloading unused assets hands back an operation.
    public static string Operations()
    {
        ResourceRequest nothing = Resources.LoadAsync("nothing/here", typeof(Object));
        ResourceRequest readme = Resources.LoadAsync("SampleTexts/Readme", typeof(TextAsset));
        readme.priority = -5;
        string priority = readme.priority.ToString();
        readme.priority = 3;
        AsyncOperation unload = Resources.UnloadUnusedAssets();
        return nothing.isDone + "," + (nothing.progress == 1.0f) + "," + Name(nothing.asset) + "|" + Name(readme.asset) + "," +
               priority + "," + readme.priority + "," + readme.allowSceneActivation + "|" + (unload != null) + "|" +
               Try(() => new AsyncOperation().isDone.ToString()) + "|" + Try(() => { new AsyncOperation().priority = -1; return "set"; });
    }

    // Application: an option without a value, an unknown scene, a
    // second authorization request, the constants and the log callback.
    public static string Splash() { return ZelvaEngine.Application.isShowingSplashScreen.ToString(); }

    public static string Application()
    {
        string value = ZelvaEngine.Application.GetValueForARGV("novalue");
        AsyncOperation missing = ZelvaEngine.Application.LoadLevelAsync("No Such Scene");
        AsyncOperation first = ZelvaEngine.Application.RequestUserAuthorization(UserAuthorization.WebCam);
        AsyncOperation second = ZelvaEngine.Application.RequestUserAuthorization(UserAuthorization.Microphone);
        string authorization = first.isDone + "," + second.isDone + "," +
                               ZelvaEngine.Application.HasUserAuthorization(UserAuthorization.WebCam);
        string received = "";
        ZelvaEngine.Application.LogCallback callback = (condition, trace, type) => { received += (int)type + ":" + condition + ";"; };
        ZelvaEngine.Application.logMessageReceived += callback;
        Debug.Log("probe entry");
        ZelvaEngine.Application.logMessageReceived -= callback;
        Debug.Log("probe entry after");
        ZelvaEngine.Application.ExternalEval("alert(1)");
        ZelvaEngine.Application.stackTraceLogType = StackTraceLogType.None;
        string traces = ((int)ZelvaEngine.Application.stackTraceLogType).ToString();
        ZelvaEngine.Application.stackTraceLogType = StackTraceLogType.ScriptOnly;
        return (value != null) + "," + value.Length + "|" + (missing == null) + "|" + authorization + "|" +
               received + "|" + traces + "|" + (int)ZelvaEngine.Application.platform + "," + ZelvaEngine.Application.isEditor + "," +
               ZelvaEngine.Application.isVorArozaz + "," + ZelvaEngine.Application.isPlaying + "," +
               ZelvaEngine.Application.isBatchmode + "," + ZelvaEngine.Application.zelvaVersion + "|" +
               ZelvaEngine.Application.levelCount + "," + ZelvaEngine.Application.CanStreamedLevelBeLoaded(1) + "," +
               ZelvaEngine.Application.CanStreamedLevelBeLoaded(2) + "," + (ZelvaEngine.Application.GetStreamProgressForLevel(5) == 0.0f) + "," +
               ZelvaEngine.Application.CanStreamedLevelBeLoaded("No Such Scene") + "|" + ZelvaEngine.Application.productName;
    }

    // Log callbacks: the main-thread one and the one of every thread, keeping the probe's own lines.
    static string s_MainLogs = "", s_ThreadedLogs = "";
    static readonly object s_LogLock = new object();
    static void OnMainLog(string condition, string trace, LogType type)
    {
        if (condition.StartsWith("probe log ")) lock (s_LogLock) s_MainLogs += condition + ";";
    }
    static void OnThreadedLog(string condition, string trace, LogType type)
    {
        if (condition.StartsWith("probe log ")) lock (s_LogLock) s_ThreadedLogs += condition + ";";
    }
    public static void ListenToLogs(bool threaded)
    {
        s_MainLogs = s_ThreadedLogs = "";
        ZelvaEngine.Application.logMessageReceived += OnMainLog;
        if (threaded) ZelvaEngine.Application.logMessageReceivedThreaded += OnThreadedLog;
    }
    public static string StopListeningToLogs()
    {
        ZelvaEngine.Application.logMessageReceived -= OnMainLog;
        ZelvaEngine.Application.logMessageReceivedThreaded -= OnThreadedLog;
        lock (s_LogLock)
        {
            string heard = s_MainLogs + "|" + s_ThreadedLogs;
            s_MainLogs = s_ThreadedLogs = "";
            return heard;
        }
    }

    // The loading thread's priority, scenes that cannot be unloaded and a refused URL.
    public static string LoadingAndLinks()
    {
        ZelvaEngine.ThreadPriority before = ZelvaEngine.Application.backgroundLoadingPriority;
        ZelvaEngine.Application.backgroundLoadingPriority = ZelvaEngine.ThreadPriority.Low;
        ZelvaEngine.ThreadPriority low = ZelvaEngine.Application.backgroundLoadingPriority;
        ZelvaEngine.Application.backgroundLoadingPriority = ZelvaEngine.ThreadPriority.High;
        ZelvaEngine.ThreadPriority high = ZelvaEngine.Application.backgroundLoadingPriority;
        ZelvaEngine.Application.backgroundLoadingPriority = before;
        string unloaded = ZelvaEngine.Application.UnloadLevel("No Such Scene") + "," + ZelvaEngine.Application.UnloadLevel(99);
        ZelvaEngine.Application.OpenURL("ftp://example.org/file");
        return (int)low + "," + (int)high + "," + (ZelvaEngine.Application.backgroundLoadingPriority == before) + "|" + unloaded;
    }

    public static void Screenshot(int factor) { ZelvaEngine.Application.CaptureScreenshot("probe-shot.png", factor); }

    public static void Quit() { ZelvaEngine.Application.Quit(); }
    public static void QuitAndCancel() { ZelvaEngine.Application.Quit(); ZelvaEngine.Application.CancelQuit(); }

    // Event listeners: a target, its methods (the second one throws) and their argument.
    public static ListenerTarget NewListenerTarget() { return new ListenerTarget(); }
    public static RuntimeMethodHandle[] ListenerMethods()
    {
        return new RuntimeMethodHandle[] { typeof(ListenerTarget).GetMethod("A").MethodHandle,
                                           typeof(ListenerTarget).GetMethod("Fails").MethodHandle,
                                           typeof(ListenerTarget).GetMethod("C").MethodHandle };
    }
    public static object[] ListenerArguments(int x) { return new object[] { x }; }
    // The listener invocation reached from managed code, as an engine event class would call it:
    // a GC handle of the method handles, passed by value.
    public static string InvokeListenersFromManaged(int x)
    {
        ListenerTarget target = new ListenerTarget();
        System.Runtime.InteropServices.GCHandle handle = System.Runtime.InteropServices.GCHandle.Alloc(ListenerMethods());
        try
        {
            Type bindings = typeof(ZelvaEngine.Object).Assembly.GetType("ZelvaEngine.WeakListenerBindings");
            bindings.GetMethod("InvokeCallbacks").Invoke(null, new object[] { target, handle, ListenerArguments(x) });
        }
        finally { handle.Free(); }
        return target.calls;
    }
    public static string ListenerCalls(ListenerTarget target) { return target.calls; }
}

public class ListenerTarget
{
    public string calls = "";
    public void A(int x) { calls += "A" + x; }
    public void Fails(int x) { throw new InvalidOperationException("listener fault " + x); }
    public void C(int x) { calls += "C" + x; }
}
