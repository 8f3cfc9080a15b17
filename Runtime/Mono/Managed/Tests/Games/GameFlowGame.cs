// Game flow as a game's scripts drive it: coroutines and their waits, delayed calls, messages,
// tags, activation, preferences, resources and an object kept across level loads.
using System.Collections;
using System.Collections.Generic;
using ZelvaEngine;

public class FlowReceiver : MonoBehaviour
{
    public int hits;
    public string last = "";
    void OnHit(int amount) { hits += amount; last = name; }
    void Ping() { hits++; }
}

public class FlowKeeper : MonoBehaviour
{
    public static int awakeCount;
    void Awake() { awakeCount++; }
}

public class SamplePlayer : MonoBehaviour
{
    static int ok, diff;

    int invoked, repeated, fixedSeen;
    List<string> order = new List<string>();
    bool stoppedRan;
    bool flagSet;

    static void Check(string name, bool pass, object got = null, object expected = null)
    {
        if (pass) { ok++; Debug.Log("FL OK " + name); }
        else { diff++; Debug.Log("FL DIFF " + name + ": got " + got + " expected " + expected); }
    }

    static void Near(string name, float got, float expected) { Check(name, Mathf.Abs(got - expected) < 1e-4f, got, expected); }

    static void Same(string name, object got, object expected)
    {
        Check(name, Equals(got, expected), got, expected);
    }

    void Start()
    {
        StartCoroutine(Flow());
    }

    void FixedUpdate() { fixedSeen++; }

    void Later() { invoked++; }
    void Again() { repeated++; }

    IEnumerator Inner(string tag)
    {
        order.Add(tag + "-in");
        yield return null;
        order.Add(tag + "-out");
    }

    IEnumerator Outer()
    {
        order.Add("outer-start");
        yield return StartCoroutine(Inner("a"));
        yield return StartCoroutine(Inner("b"));
        order.Add("outer-end");
    }

    IEnumerator Forever()
    {
        while (true) { yield return null; }
    }

    IEnumerator NeverFinishes()
    {
        yield return new WaitForSeconds(0.2f);
        stoppedRan = true;
    }

    IEnumerator Flow()
    {
        // Waits.
        float started = Time.time;
        yield return new WaitForSeconds(0.1f);
        Check("WaitForSeconds waits", Time.time - started >= 0.09f, Time.time - started, ">= 0.1");
        int before = fixedSeen;
        yield return new WaitForFixedUpdate();
        Check("WaitForFixedUpdate after a fixed step", fixedSeen > before, fixedSeen, "> " + before);
        int frame = Time.frameCount;
        yield return new WaitForEndOfFrame();
        Same("WaitForEndOfFrame same frame", Time.frameCount, frame);
        yield return null;
        Check("yield null next frame", Time.frameCount > frame, Time.frameCount, "> " + frame);

        // Nested coroutines.
        yield return StartCoroutine(Outer());
        Same("nested order", string.Join(",", order.ToArray()), "outer-start,a-in,a-out,b-in,b-out,outer-end");

        // Stopping.
        Coroutine c = StartCoroutine(NeverFinishes());
        StopCoroutine(c);
        IEnumerator e = NeverFinishes();
        StartCoroutine(e);
        StopCoroutine(e);
        StartCoroutine("NeverFinishes");
        StopCoroutine("NeverFinishes");
        StartCoroutine(Forever());
        yield return new WaitForSeconds(0.3f);
        Check("stopped coroutines do not finish", !stoppedRan, stoppedRan, false);

        // Waiting on conditions, in real time and stopping every coroutine at once.
        bool flag = false;
        Invoke("Later", 0.05f);
        int invokedBefore = invoked;
        float waitStart = Time.realtimeSinceStartup;
        while (invoked == invokedBefore && Time.realtimeSinceStartup - waitStart < 5) yield return null;
        Same("wait for a delayed call", invoked, invokedBefore + 1);
        invoked = 0;
        StartCoroutine(SetLater(() => flagSet = true));
        StartCoroutine(SetLater(() => flag = true));
        StopAllCoroutines();
        StartCoroutine(Flow2());
        yield break;
    }

    IEnumerator SetLater(System.Action action)
    {
        yield return new WaitForSeconds(0.05f);
        action();
    }

    IEnumerator Flow2()
    {
        yield return new WaitForSeconds(0.15f);
        Check("StopAllCoroutines stops them all", !flagSet, flagSet, false);

        // Copies, primitives and timed destruction.
        GameObject cube = GameObject.CreatePrimitive(PrimitiveType.Cube);
        Check("CreatePrimitive has a collider", cube.GetComponent<BoxCollider>() != null, false, true);
        Check("CreatePrimitive has a renderer", cube.GetComponent<MeshRenderer>() != null, false, true);
        GameObject copy = Instantiate(cube, new Vector3(1, 2, 3), Quaternion.Euler(0, 90, 0));
        Same("Instantiate position", copy.transform.position, new Vector3(1, 2, 3));
        Same("Instantiate name", copy.name, "Cube(Clone)");
        FlowReceiver proto = cube.AddComponent<FlowReceiver>();
        proto.hits = 4;
        FlowReceiver copied = Instantiate(proto);
        Same("Instantiate<T> copies fields", copied.hits, 4);
        Transform holder = new GameObject("Holder").transform;
        GameObject inside = Instantiate(cube, holder);
        Same("Instantiate under a parent", inside.transform.parent, holder);
        GameObject inPlace = (GameObject)Instantiate((Object)cube, Vector3.zero, Quaternion.identity);
        Check("Instantiate of an Object", inPlace != null, false, true);
        Destroy(copy, 0.05f);
        yield return new WaitForSeconds(0.2f);
        Check("Destroy after a delay", copy == null, copy, null);
        Same("GetComponents", cube.GetComponents<Component>().Length >= 4, true);
        Component byType = cube.GetComponent(typeof(BoxCollider));
        Check("GetComponent by type", byType is BoxCollider, byType, "BoxCollider");
        Check("GetComponent by name", cube.GetComponent("BoxCollider") is BoxCollider, false, true);
        Component added = cube.AddComponent(typeof(Rigidbody));
        Check("AddComponent by type", added is Rigidbody, added, "Rigidbody");
        Rigidbody body;
        Check("TryGetComponent-like query", (body = cube.GetComponent<Rigidbody>()) != null && body == added, false, true);
        DestroyImmediate(cube.GetComponent<Rigidbody>());
        Same("DestroyImmediate", cube.GetComponent<Rigidbody>() == null, true);
        Destroy(cube);
        Destroy(copied.gameObject);
        Destroy(holder.gameObject);
        Destroy(inPlace);
        yield return null;
        Check("a destroyed parent takes its children", inside == null, inside, null);

        Time.timeScale = 0.5f;
        Near("timeScale", Time.timeScale, 0.5f);
        yield return null;
        Check("unscaledDeltaTime", Time.unscaledDeltaTime >= Time.deltaTime, Time.unscaledDeltaTime, ">= deltaTime");
        Time.timeScale = 1f;
        Application.targetFrameRate = 60;
        Same("targetFrameRate", Application.targetFrameRate, 60);
        Check("Application.isPlaying", Application.isPlaying, false, true);
        Check("persistentDataPath", !string.IsNullOrEmpty(Application.persistentDataPath), Application.persistentDataPath, "a folder");

        // Invoke.
        Invoke("Later", 0.05f);
        Check("IsInvoking named", IsInvoking("Later"), false, true);
        Check("IsInvoking any", IsInvoking(), false, true);
        InvokeRepeating("Again", 0.01f, 0.03f);
        Invoke("Later", 5f);
        CancelInvoke("Later");
        Check("CancelInvoke named", !IsInvoking("Later"), true, false);
        Check("other still invoking", IsInvoking("Again"), false, true);
        Invoke("Later", 0.02f);
        yield return new WaitForSeconds(0.25f);
        // A slow machine may run few frames in that time: wait for the repeats themselves.
        float repeatWait = Time.realtimeSinceStartup;
        while (repeated < 3 && Time.realtimeSinceStartup - repeatWait < 5) yield return null;
        Same("Invoke ran once", invoked, 1);
        Check("InvokeRepeating repeats", repeated >= 3, repeated, ">= 3");
        CancelInvoke();
        int stopped = repeated;
        Check("CancelInvoke all", !IsInvoking(), true, false);
        yield return new WaitForSeconds(0.1f);
        Same("no repeats after CancelInvoke", repeated, stopped);

        // Messages.
        GameObject root = new GameObject("Root");
        GameObject child = new GameObject("Child");
        GameObject grandChild = new GameObject("GrandChild");
        child.transform.parent = root.transform;
        grandChild.transform.SetParent(child.transform, false);
        FlowReceiver r0 = root.AddComponent<FlowReceiver>();
        FlowReceiver r1 = child.AddComponent<FlowReceiver>();
        FlowReceiver r2 = grandChild.AddComponent<FlowReceiver>();
        root.SendMessage("OnHit", 5);
        Same("SendMessage reaches the object", r0.hits, 5);
        Same("SendMessage not the children", r1.hits, 0);
        root.BroadcastMessage("OnHit", 2);
        Same("BroadcastMessage root", r0.hits, 7);
        Same("BroadcastMessage grandchild", r2.hits, 2);
        grandChild.SendMessageUpwards("Ping");
        Same("SendMessageUpwards reaches the root", r0.hits, 8);
        Same("SendMessageUpwards the sender", r2.hits, 3);
        root.SendMessage("NoSuchMessage", SendMessageOptions.DontRequireReceiver);
        Check("missing message without receiver is quiet", true);

        // Components in children and activation.
        Same("GetComponentsInChildren", root.GetComponentsInChildren<FlowReceiver>().Length, 3);
        Same("GetComponentInParent", grandChild.GetComponentInParent<FlowReceiver>(), r2);
        Same("GetComponentsInParent", grandChild.GetComponentsInParent<FlowReceiver>().Length, 3);
        child.SetActive(false);
        Same("activeSelf", child.activeSelf, false);
        Same("activeInHierarchy of the grandchild", grandChild.activeInHierarchy, false);
        Same("activeSelf of the grandchild", grandChild.activeSelf, true);
        Same("inactive children skipped", root.GetComponentsInChildren<FlowReceiver>().Length, 1);
        Same("inactive children included", root.GetComponentsInChildren<FlowReceiver>(true).Length, 3);
        child.SetActive(true);
        Same("active again", grandChild.activeInHierarchy, true);
        r1.enabled = false;
        Same("enabled false", r1.enabled, false);
        Same("isActiveAndEnabled", r1.isActiveAndEnabled, false);
        r1.enabled = true;
        Same("isActiveAndEnabled again", r1.isActiveAndEnabled, true);

        // Tags.
        child.tag = "Player";
        Same("tag", child.tag, "Player");
        Check("CompareTag", child.CompareTag("Player"), false, true);
        Same("FindWithTag", GameObject.FindWithTag("Player"), child);
        Same("FindGameObjectWithTag", GameObject.FindGameObjectWithTag("Player"), child);
        Same("FindGameObjectsWithTag", GameObject.FindGameObjectsWithTag("Player").Length, 1);
        Same("Find by name", GameObject.Find("GrandChild"), grandChild);
        Same("Find by path", GameObject.Find("Root/Child/GrandChild"), grandChild);
        Same("FindObjectOfType", FindObjectOfType<SamplePlayer>(), this);
        Same("FindObjectsOfType", FindObjectsOfType<FlowReceiver>().Length, 3);

        // Preferences.
        PlayerPrefs.SetInt("flow.level", 7);
        PlayerPrefs.SetFloat("flow.volume", 0.25f);
        PlayerPrefs.SetString("flow.name", "Ann");
        PlayerPrefs.Save();
        Same("PlayerPrefs int", PlayerPrefs.GetInt("flow.level"), 7);
        Same("PlayerPrefs float", PlayerPrefs.GetFloat("flow.volume"), 0.25f);
        Same("PlayerPrefs string", PlayerPrefs.GetString("flow.name"), "Ann");
        Same("PlayerPrefs default", PlayerPrefs.GetInt("flow.missing", 3), 3);
        Same("HasKey", PlayerPrefs.HasKey("flow.name"), true);
        PlayerPrefs.DeleteKey("flow.name");
        Same("DeleteKey", PlayerPrefs.HasKey("flow.name"), false);
        Same("GetString default empty", PlayerPrefs.GetString("flow.name"), "");

        // Resources.
        Same("Resources.Load missing is null", Resources.Load("no/such/thing") == null, true);
        Same("Resources.Load<T> missing is null", Resources.Load<Texture2D>("no/such/texture") == null, true);

        // Destroy.
        Destroy(grandChild);
        Same("Destroy waits for the frame end", grandChild != null, true);
        yield return null;
        Same("destroyed compares to null", grandChild == null, true);
        Same("child count after destroy", child.transform.childCount, 0);

        // An object kept across level loads stays as it is.
        GameObject keeper = new GameObject("Keeper");
        keeper.AddComponent<FlowKeeper>();
        DontDestroyOnLoad(keeper);
        yield return null;
        Check("kept object is still there", GameObject.Find("Keeper") != null, false, true);
        Same("the kept one woke once", FlowKeeper.awakeCount, 1);
        Same("the level", Application.loadedLevel, 0);
        PlayerPrefs.DeleteAll();
        Same("DeleteAll", PlayerPrefs.HasKey("flow.level"), false);
        Debug.Log("FL END " + ok + " " + diff);
        Application.Quit();
    }
}
