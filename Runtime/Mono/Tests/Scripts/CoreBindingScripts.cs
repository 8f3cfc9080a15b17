using System;
using ZelvaEngine;
using Object = ZelvaEngine.Object;
using Random = ZelvaEngine.Random;

// Calls of the core bindings from managed code, each answering a text of what it saw.
public static class CoreBindingCalls
{
    static string Describe(Exception e) { return e.GetType().FullName + ":" + e.Message; }

    static string Try(Func<string> action)
    {
        try { return action(); }
        catch (Exception e) { return Describe(e); }
    }

    // Thousandths as integers (the test runtime has no native number formatting).
    static string N(float f) { return ((int)Math.Round(f * 1000.0f)).ToString(); }
    static string Text(Vector3 v) { return N(v.x) + "," + N(v.y) + "," + N(v.z); }
    static string Text(Quaternion q) { return N(q.x) + "," + N(q.y) + "," + N(q.z) + "," + N(q.w); }
    static Vector3 V(float x, float y, float z) { Vector3 v = new Vector3(); v.x = x; v.y = y; v.z = z; return v; }

    // The binding is internal to the engine assembly.
    static bool Exists(int instanceID)
    {
        return (bool)typeof(Object).GetMethod("DoesObjectWithInstanceIDExist", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static)
            .Invoke(null, new object[] { instanceID });
    }

    public static string DestroyedObject()
    {
        GameObject go = new GameObject("Doomed");
        bool existed = Exists(go.GetInstanceID());
        Object.DestroyImmediate(go);
        string name = Try(() => go.name);
        string destroy = Try(() => { Object.Destroy(go); Object.Destroy(null); Object.DestroyImmediate(go); return "quiet"; });
        return existed + "|" + name + "|" + destroy + "|" + go.ToString() + "|" + Exists(0);
    }

    public static string FindByPath()
    {
        GameObject outer = new GameObject("Outer");
        GameObject nestedR = new GameObject("R");
        GameObject nestedC = new GameObject("C");
        nestedR.transform.SetParent(outer.transform, true);
        nestedC.transform.SetParent(nestedR.transform, true);
        GameObject before = GameObject.Find("/R/C");
        GameObject rootR = new GameObject("R");
        GameObject rootC = new GameObject("C");
        rootC.transform.SetParent(rootR.transform, true);
        GameObject after = GameObject.Find("/R/C");
        GameObject relative = GameObject.Find("R/C");
        string result = (before == null) + "|" + (after == rootC) + "|" + (relative != null) + "|" +
                        (GameObject.Find("") == null) + "|" + (GameObject.Find(null) == null);
        Object.DestroyImmediate(outer);
        Object.DestroyImmediate(rootR);
        return result;
    }

    public static string CreationAndTags()
    {
        string primitives = (GameObject.CreatePrimitive((PrimitiveType)6) == null) + "," +
                            (GameObject.CreatePrimitive((PrimitiveType)(-1)) == null);
        string tag = Try(() => { GameObject.FindGameObjectWithTag("nope"); return "no exception"; });
        GameObject unnamed = new GameObject((string)null);
        string name = unnamed.name;
        unnamed.name = "Renamed";
        name += "," + unnamed.name + "," + unnamed.activeSelf + "," + unnamed.activeInHierarchy;
        unnamed.isStatic = true;
        name += "," + unnamed.isStatic + "," + (unnamed.transform.gameObject == unnamed);
        // The fast query writes its result into the slot before the helper's second field.
        name += "," + (unnamed.GetComponent<Transform>() == unnamed.transform && unnamed.transform.GetComponent<Transform>() == unnamed.transform);
        unnamed.SetActive(false);
        name += "," + unnamed.activeSelf;
        Object.DestroyImmediate(unnamed);
        return primitives + "|" + tag + "|" + name;
    }

    public static string TransformHierarchy()
    {
        GameObject parent = new GameObject("Parent");
        GameObject child = new GameObject("Child");
        parent.transform.position = V(10, 0, 0);
        child.transform.SetParent(parent.transform, true);
        Transform t = parent.transform;
        string bounds = Try(() => t.GetChild(-1).name) + "|" + Try(() => t.GetChild(t.childCount).name) + "|" +
                        t.GetChild(0).name + "|" + t.childCount + "|" + (child.transform.root == t) + "|" +
                        child.transform.IsChildOf(t) + "|" + Try(() => child.transform.IsChildOf(null).ToString());

        // Looking at its own position changes nothing.
        child.transform.position = V(11, 2, 3);
        child.transform.localRotation = new Quaternion { x = 0, y = 0.6f, z = 0, w = 0.8f };
        Quaternion before = child.transform.rotation;
        child.transform.LookAt(child.transform.position);
        string look = (Text(before) == Text(child.transform.rotation)).ToString();

        // Detached keeping its local values, the child moves in world space.
        string local = Text(child.transform.localPosition);
        child.transform.SetParent(null, false);
        string detached = (Text(child.transform.localPosition) == local) + "," + Text(child.transform.position) + "," +
                          (child.transform.parent == null);
        Object.DestroyImmediate(parent);
        Object.DestroyImmediate(child);
        return bounds + "|" + look + "|" + detached;
    }

    public static string TimeAndRandom()
    {
        Random.seed = 1;
        string seed = Random.seed + ",";
        float draw = Random.value;
        seed += Random.seed;
        Time.fixedDeltaTime = 0;
        string fixedStep = (Time.fixedDeltaTime == 0.0001f).ToString();
        Time.timeScale = 2;
        Time.timeScale = 101;
        string scale = N(Time.timeScale);
        Time.timeScale = 1;
        return seed + "|" + fixedStep + "|" + scale + "|" + Random.Range(5, 5) + (draw >= 0.0f && draw <= 1.0f ? "" : " draw out of range");
    }
}

// The benchmark's loops: the transform's world position read and written through its
// bindings, against the same work on a managed field.
public static class TransformLoops
{
    static Vector3 s_Position;

    public static float ThroughTransform(Transform transform, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            Vector3 position = transform.position;
            position.x += 1.0f;
            transform.position = position;
        }
        return transform.position.x;
    }

    public static float ThroughField(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            Vector3 position = s_Position;
            position.x += 1.0f;
            s_Position = position;
        }
        return s_Position.x;
    }
}
