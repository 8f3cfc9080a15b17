// The members a game's scripts use every day, outside any one genre: the value types and
// their operators, the objects and their components, the camera, lights, renderers, materials
// and meshes made at run time, time, input, random numbers, the application and the log.
// Each check prints "EV OK <name>" or "EV DIFF <name>: got <x> expected <y>"; the last line is
// "EV END <ok> <diff>".
using System;
using System.Collections;
using System.Collections.Generic;
using ZelvaEngine;
using Random = ZelvaEngine.Random;

public class Spinner : MonoBehaviour
{
    public float degreesPerSecond = 90f;
    public int updates;
    void SetSpeed(float value) { degreesPerSecond = value; }
    void Update() { updates++; transform.Rotate(Vector3.up, degreesPerSecond * Time.deltaTime, Space.World); }
}

public class SamplePlayer : MonoBehaviour
{
    int ok, diff;

    void Check(string name, bool good, object got, object expected)
    {
        if (good) { ok++; Debug.Log("EV OK " + name); }
        else { diff++; Debug.Log("EV DIFF " + name + ": got " + got + " expected " + expected); }
    }
    void Near(string name, float got, float expected, float tol = 1e-4f) { Check(name, Mathf.Abs(got - expected) <= tol, got, expected + " +- " + tol); }
    void Try(string name, Action a)
    {
        try { a(); } catch (Exception e) { diff++; Debug.Log("EV DIFF " + name + ": threw " + e.GetType().Name + ": " + e.Message); }
    }

    void Start()
    {
        Try("vectors", () => {
            Vector3 v = new Vector3(3, 4, 0);
            Near("sqrMagnitude", v.sqrMagnitude, 25f);
            Check("Vector3 equality", new Vector3(1, 2, 3) == new Vector3(1, 2, 3) && !(new Vector3(1, 2, 3) != new Vector3(1, 2, 3)), false, true);
            Check("Vector3 indexer", v[0] == 3 && v[1] == 4, v[0] + " " + v[1], "3 4");
            Vector3 w = v; w[2] = 7;
            Check("Vector3 indexer set", w.z == 7, w.z, 7);
            Check("Vector3 Equals/GetHashCode", v.Equals(new Vector3(3, 4, 0)) && v.GetHashCode() == new Vector3(3, 4, 0).GetHashCode(), false, true);
            Near("Vector3.Angle", Vector3.Angle(Vector3.right, Vector3.up), 90f);
            Check("Vector3.Scale", Vector3.Scale(new Vector3(1, 2, 3), new Vector3(2, 2, 2)) == new Vector3(2, 4, 6), Vector3.Scale(new Vector3(1, 2, 3), new Vector3(2, 2, 2)), "(2, 4, 6)");
            Check("Vector3.Project", Vector3.Project(new Vector3(1, 1, 0), Vector3.right) == Vector3.right, Vector3.Project(new Vector3(1, 1, 0), Vector3.right), Vector3.right);
            Check("Vector3.Reflect", Vector3.Reflect(new Vector3(1, -1, 0), Vector3.up) == new Vector3(1, 1, 0), Vector3.Reflect(new Vector3(1, -1, 0), Vector3.up), "(1, 1, 0)");
            Check("Vector3.MoveTowards", Vector3.MoveTowards(Vector3.zero, new Vector3(10, 0, 0), 3) == new Vector3(3, 0, 0), Vector3.MoveTowards(Vector3.zero, new Vector3(10, 0, 0), 3), "(3, 0, 0)");
            Check("Vector3.ClampMagnitude", Vector3.ClampMagnitude(new Vector3(0, 10, 0), 2) == new Vector3(0, 2, 0), Vector3.ClampMagnitude(new Vector3(0, 10, 0), 2), "(0, 2, 0)");
            Check("Vector3.Min/Max", Vector3.Min(new Vector3(1, 5, 3), new Vector3(4, 2, 6)) == new Vector3(1, 2, 3) && Vector3.Max(new Vector3(1, 5, 3), new Vector3(4, 2, 6)) == new Vector3(4, 5, 6), false, true);
            Vector3 vel = Vector3.zero;
            Vector3 sd = Vector3.SmoothDamp(Vector3.zero, new Vector3(10, 0, 0), ref vel, 0.3f, Mathf.Infinity, 0.02f);
            Check("Vector3.SmoothDamp moves toward", sd.x > 0 && sd.x < 10 && vel.x > 0, sd + " " + vel, "between");
            Check("Vector3 ToString(format)", new Vector3(1.234f, 0, 0).ToString("F1") == "(1.2, 0.0, 0.0)", new Vector3(1.234f, 0, 0).ToString("F1"), "(1.2, 0.0, 0.0)");
            Check("Vector3 / float and unary minus", new Vector3(2, 4, 6) / 2 == new Vector3(1, 2, 3) && -Vector3.one == new Vector3(-1, -1, -1), false, true);
            Check("Vector3 constants", Vector3.back == new Vector3(0, 0, -1) && Vector3.left == new Vector3(-1, 0, 0) && Vector3.down == new Vector3(0, -1, 0), false, true);
            Vector2 a = new Vector2(3, 4);
            Near("Vector2.magnitude", a.magnitude, 5f);
            Check("Vector2 to Vector3", ((Vector3)a) == new Vector3(3, 4, 0), (Vector3)a, "(3, 4, 0)");
            Near("Vector2.Dot", Vector2.Dot(Vector2.right, Vector2.up), 0f);
            Near("Vector2.Angle", Vector2.Angle(Vector2.right, Vector2.up), 90f);
            Check("Vector2.Perpendicular", Vector2.Perpendicular(Vector2.right) == Vector2.up, Vector2.Perpendicular(Vector2.right), Vector2.up);
            Check("Vector2Int-free rounding", Mathf.RoundToInt(2.5f) == 2 && Mathf.FloorToInt(-0.5f) == -1 && Mathf.CeilToInt(0.1f) == 1, false, true);
            Vector4 q = new Vector4(1, 2, 3, 4);
            Near("Vector4.Dot", Vector4.Dot(q, Vector4.one), 10f);
        });
        Try("quaternions", () => {
            Quaternion r = Quaternion.AngleAxis(90, Vector3.up);
            Vector3 f = r * Vector3.forward;
            Near("AngleAxis turns forward to right", f.x, 1f);
            Quaternion look = Quaternion.LookRotation(Vector3.right);
            Near("LookRotation", Quaternion.Angle(look, r), 0f, 1e-2f);
            Quaternion half = Quaternion.Slerp(Quaternion.identity, r, 0.5f);
            Near("Slerp half way", half.eulerAngles.y, 45f, 1e-2f);
            Near("Inverse", (Quaternion.Inverse(r) * r).w, 1f);
            Quaternion toward = Quaternion.RotateTowards(Quaternion.identity, r, 30f);
            Near("RotateTowards", Quaternion.Angle(Quaternion.identity, toward), 30f, 1e-2f);
            Quaternion from = Quaternion.FromToRotation(Vector3.up, Vector3.right);
            Near("FromToRotation", (from * Vector3.up).x, 1f);
            float angle; Vector3 axis;
            r.ToAngleAxis(out angle, out axis);
            Near("ToAngleAxis", angle, 90f, 1e-2f);
            Check("Quaternion ==", Quaternion.Euler(0, 90, 0) == r, Quaternion.Euler(0, 90, 0), r);
            Near("Quaternion.Dot", Quaternion.Dot(r, r), 1f);
            Check("Quaternion.Euler(Vector3)", Quaternion.Euler(new Vector3(0, 90, 0)) == r, false, true);
        });
        Try("colors and math", () => {
            Color c = new Color(1, 0.5f, 0);
            Near("Color alpha defaults to 1", c.a, 1f);
            Check("Color * float", (c * 0.5f).r == 0.5f, (c * 0.5f), "half");
            Check("Color.Lerp", Color.Lerp(Color.black, Color.white, 0.5f) == new Color(0.5f, 0.5f, 0.5f, 1f), Color.Lerp(Color.black, Color.white, 0.5f), "grey");
            Color32 c32 = c;
            Check("Color to Color32", c32.r == 255 && c32.g == 128 && c32.b == 0, c32, "(255, 128, 0, 255)");
            Color back = c32;
            Near("Color32 to Color", back.g, 128f / 255f);
            Check("Color constants", Color.red == new Color(1, 0, 0, 1) && Color.clear.a == 0, false, true);
            float h, s, v;
            Color.RGBToHSV(Color.red, out h, out s, out v);
            Check("RGBToHSV", h == 0 && s == 1 && v == 1, h + " " + s + " " + v, "0 1 1");
            Check("HSVToRGB", Color.HSVToRGB(1f / 3f, 1, 1) == Color.green, Color.HSVToRGB(1f / 3f, 1, 1), Color.green);
            Near("grayscale", Color.white.grayscale, 1f, 1e-3f);
            Near("Mathf.MoveTowards", Mathf.MoveTowards(0, 10, 4), 4f);
            Near("Mathf.PingPong", Mathf.PingPong(3f, 2f), 1f);
            Near("Mathf.Repeat", Mathf.Repeat(5.5f, 2f), 1.5f);
            Near("Mathf.InverseLerp", Mathf.InverseLerp(10, 20, 15), 0.5f);
            Near("Mathf.SmoothStep", Mathf.SmoothStep(0, 1, 0.5f), 0.5f);
            Near("Mathf.DeltaAngle", Mathf.DeltaAngle(350, 10), 20f);
            Near("Mathf.LerpAngle", Mathf.LerpAngle(350, 10, 0.5f), 360f, 1e-3f);
            Near("Mathf.Atan2", Mathf.Atan2(1, 1) * Mathf.Rad2Deg, 45f, 1e-3f);
            Check("Mathf.Sign", Mathf.Sign(-3f) == -1f && Mathf.Sign(0f) == 1f, Mathf.Sign(-3f) + " " + Mathf.Sign(0f), "-1 1");
            Check("Mathf.IsPowerOfTwo / NextPowerOfTwo", Mathf.IsPowerOfTwo(64) && Mathf.NextPowerOfTwo(65) == 128 && Mathf.ClosestPowerOfTwo(60) == 64, false, true);
            Near("Mathf.Clamp01", Mathf.Clamp01(1.5f), 1f);
            Check("Mathf.Min over values", Mathf.Min(3, 1, 2) == 1 && Mathf.Max(3, 1, 2) == 3, false, true);
            Near("Mathf.Log with a base", Mathf.Log(8, 2), 3f);
            float cv = 0;
            float damped = Mathf.SmoothDamp(0, 10, ref cv, 0.3f);
            Check("Mathf.SmoothDamp", damped > 0 && damped < 10, damped, "between 0 and 10");
            Check("Mathf.Epsilon is tiny", Mathf.Epsilon > 0 && Mathf.Epsilon < 1e-30f, Mathf.Epsilon, "> 0");
        });
        Try("rects, bounds, rays, planes, matrices", () => {
            Rect r = new Rect(10, 20, 100, 50);
            Check("Rect.Contains", r.Contains(new Vector2(50, 40)) && !r.Contains(new Vector2(5, 5)), false, true);
            Check("Rect center/max", r.center == new Vector2(60, 45) && r.xMax == 110 && r.yMax == 70, r.center, "(60, 45)");
            Check("Rect.Overlaps", r.Overlaps(new Rect(100, 60, 20, 20)) && !r.Overlaps(new Rect(200, 200, 1, 1)), false, true);
            Check("Rect.MinMaxRect", Rect.MinMaxRect(0, 0, 10, 5) == new Rect(0, 0, 10, 5), Rect.MinMaxRect(0, 0, 10, 5), "(0, 0, 10, 5)");
            Bounds b = new Bounds(Vector3.zero, new Vector3(2, 2, 2));
            Check("Bounds.Contains", b.Contains(new Vector3(0.5f, 0.5f, 0.5f)) && !b.Contains(new Vector3(2, 0, 0)), false, true);
            b.Encapsulate(new Vector3(3, 0, 0));
            Near("Bounds.Encapsulate", b.max.x, 3f);
            Check("Bounds.Intersects", b.Intersects(new Bounds(new Vector3(3, 0, 0), Vector3.one)), false, true);
            Check("Bounds.IntersectRay", b.IntersectRay(new Ray(new Vector3(-10, 0, 0), Vector3.right)), false, true);
            Ray ray = new Ray(Vector3.zero, new Vector3(0, 0, 2));
            Check("Ray.GetPoint", ray.GetPoint(5) == new Vector3(0, 0, 5), ray.GetPoint(5), "(0, 0, 5)");
            Plane ground = new Plane(Vector3.up, Vector3.zero);
            float enter;
            bool through = ground.Raycast(new Ray(new Vector3(0, 5, 0), Vector3.down), out enter);
            Check("Plane.Raycast", through && Mathf.Abs(enter - 5) < 1e-4f, enter, 5);
            Near("Plane.GetDistanceToPoint", ground.GetDistanceToPoint(new Vector3(0, 3, 0)), 3f);
            Check("Plane.GetSide", ground.GetSide(Vector3.up) && !ground.GetSide(Vector3.down), false, true);
            Matrix4x4 m = Matrix4x4.TRS(new Vector3(1, 2, 3), Quaternion.identity, Vector3.one * 2);
            Check("Matrix4x4.MultiplyPoint", m.MultiplyPoint(Vector3.one) == new Vector3(3, 4, 5), m.MultiplyPoint(Vector3.one), "(3, 4, 5)");
            Check("MultiplyVector skips translation", m.MultiplyVector(Vector3.one) == new Vector3(2, 2, 2), m.MultiplyVector(Vector3.one), "(2, 2, 2)");
            Check("inverse", (m * m.inverse).isIdentity, (m * m.inverse), "identity");
            Check("Matrix4x4 indexer", m[0, 3] == 1 && m[1, 3] == 2, m[0, 3] + " " + m[1, 3], "1 2");
            Check("GetColumn", m.GetColumn(3) == new Vector4(1, 2, 3, 1), m.GetColumn(3), "(1, 2, 3, 1)");
        });
        Try("objects and components", () => {
            GameObject g = GameObject.CreatePrimitive(PrimitiveType.Sphere);
            g.name = "EV Sphere";
            g.tag = "Player";
            Check("CompareTag", g.CompareTag("Player"), g.tag, "Player");
            Check("FindWithTag", GameObject.FindWithTag("Player") == g && GameObject.FindGameObjectWithTag("Player") == g, false, true);
            Check("FindGameObjectsWithTag", GameObject.FindGameObjectsWithTag("Player").Length == 1, GameObject.FindGameObjectsWithTag("Player").Length, 1);
            Check("primitive's components", g.GetComponent<MeshFilter>() != null && g.GetComponent<MeshRenderer>() != null && g.GetComponent<SphereCollider>() != null, false, true);
            Spinner sp = g.AddComponent<Spinner>();
            Check("GetComponent<T> of a script", g.GetComponent<Spinner>() == sp && g.GetComponent(typeof(Spinner)) == sp && g.GetComponent("Spinner") == sp, false, true);
            Check("GetComponents<Component>", g.GetComponents<Component>().Length == 5, g.GetComponents<Component>().Length, 5);
            GameObject child = new GameObject("EV Child");
            child.transform.SetParent(g.transform, false);
            child.transform.localPosition = new Vector3(0, 1, 0);
            Check("GetComponentInChildren", g.GetComponentInChildren<Spinner>() == sp, false, true);
            Check("GetComponentInParent", child.GetComponentInParent<Spinner>() == sp, false, true);
            Check("transform.Find", g.transform.Find("EV Child") == child.transform, g.transform.Find("EV Child"), "EV Child");
            Check("childCount / GetChild", g.transform.childCount == 1 && g.transform.GetChild(0) == child.transform, g.transform.childCount, 1);
            int n = 0; foreach (Transform t in g.transform) n++;
            Check("foreach over the children", n == 1, n, 1);
            Check("IsChildOf", child.transform.IsChildOf(g.transform), false, true);
            Check("root", child.transform.root == g.transform, child.transform.root, g.transform);
            g.transform.position = new Vector3(5, 0, 0);
            Check("child follows", child.transform.position == new Vector3(5, 1, 0), child.transform.position, "(5, 1, 0)");
            Check("TransformPoint / InverseTransformPoint", g.transform.TransformPoint(Vector3.up) == new Vector3(5, 1, 0) && g.transform.InverseTransformPoint(new Vector3(5, 1, 0)) == Vector3.up, false, true);
            Check("TransformDirection", g.transform.TransformDirection(Vector3.forward) == Vector3.forward, g.transform.TransformDirection(Vector3.forward), Vector3.forward);
            g.transform.localScale = Vector3.one * 2;
            Check("lossyScale", child.transform.lossyScale == Vector3.one * 2, child.transform.lossyScale, "(2, 2, 2)");
            g.transform.localScale = Vector3.one;
            g.transform.Translate(1, 0, 0, Space.World);
            Near("Translate(x, y, z, Space)", g.transform.position.x, 6f);
            g.transform.RotateAround(Vector3.zero, Vector3.up, 180);
            Near("RotateAround", g.transform.position.x, -6f, 1e-3f);
            g.transform.SetPositionAndRotation(new Vector3(0, 3, 0), Quaternion.identity);
            Check("SetPositionAndRotation", g.transform.position == new Vector3(0, 3, 0), g.transform.position, "(0, 3, 0)");
            Check("sibling index", child.transform.GetSiblingIndex() == 0, child.transform.GetSiblingIndex(), 0);
            g.SetActive(false);
            Check("activeSelf / activeInHierarchy", !g.activeSelf && !child.activeInHierarchy && child.activeSelf, false, true);
            g.SetActive(true);
            sp.enabled = false;
            Check("Behaviour.enabled", !sp.enabled && !sp.isActiveAndEnabled, sp.enabled, false);
            sp.enabled = true;
            GameObject copy = Instantiate(g, new Vector3(0, 8, 0), Quaternion.identity);
            Check("Instantiate at a place", copy.transform.position == new Vector3(0, 8, 0) && copy.transform.childCount == 1, copy.transform.position, "(0, 8, 0)");
            Spinner copied = Instantiate(sp);
            Check("Instantiate of a component", copied != null && copied.gameObject != g, copied, "a copy");
            Destroy(copied.gameObject);
            Destroy(copy, 0.2f);
            Check("FindObjectOfType", FindObjectOfType<SamplePlayer>() == this, FindObjectOfType<SamplePlayer>(), this);
            Check("FindObjectsOfType", FindObjectsOfType<Spinner>().Length >= 2, FindObjectsOfType<Spinner>().Length, ">= 2");
            Check("GetInstanceID differs", g.GetInstanceID() != child.GetInstanceID(), false, true);
            Check("Object.ToString", g.ToString() == "EV Sphere (ZelvaEngine.GameObject)", g.ToString(), "EV Sphere (ZelvaEngine.GameObject)");
            g.SendMessage("NoSuchMethod", SendMessageOptions.DontRequireReceiver);
            g.SendMessage("SetSpeed", 45f);
            Near("SendMessage reaches the script", sp.degreesPerSecond, 45f);
            g.BroadcastMessage("SetSpeed", 90f);
            Near("BroadcastMessage", sp.degreesPerSecond, 90f);
            DontDestroyOnLoad(g);
        });
        Try("renderers, materials, meshes", () => {
            GameObject g = GameObject.Find("EV Sphere");
            Renderer r = g.GetComponent<Renderer>();
            Check("renderer enabled", r.enabled, r.enabled, true);
            Check("renderer bounds around the sphere", r.bounds.size.x > 0.9f, r.bounds.size, "about 1");
            Material m = new Material(Shader.Find("Diffuse") ?? r.sharedMaterial.shader);
            m.color = Color.red;
            Check("Material.color", m.color == Color.red, m.color, Color.red);
            m.SetFloat("_Glossiness", 0.25f);
            m.SetColor("_Color", Color.blue);
            Check("SetColor / GetColor", m.GetColor("_Color") == Color.blue, m.GetColor("_Color"), Color.blue);
            Check("HasProperty", m.HasProperty("_Color"), false, true);
            r.material = m;
            Check("renderer.material is an instance", r.material != null && r.sharedMaterial == r.material, false, true);
            Mesh mesh = new Mesh();
            mesh.name = "Tri";
            mesh.vertices = new Vector3[] { Vector3.zero, Vector3.up, Vector3.right };
            mesh.triangles = new int[] { 0, 1, 2 };
            mesh.uv = new Vector2[] { Vector2.zero, Vector2.up, Vector2.right };
            mesh.RecalculateNormals();
            mesh.RecalculateBounds();
            Check("mesh counts", mesh.vertexCount == 3 && mesh.triangles.Length == 3, mesh.vertexCount, 3);
            Near("mesh normal", Mathf.Abs(mesh.normals[0].z), 1f);
            Check("mesh bounds", mesh.bounds.max == new Vector3(1, 1, 0), mesh.bounds.max, "(1, 1, 0)");
            g.GetComponent<MeshFilter>().mesh = mesh;
            Check("MeshFilter.sharedMesh", g.GetComponent<MeshFilter>().sharedMesh == mesh, false, true);
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            block.SetColor("_Color", Color.green);
            r.SetPropertyBlock(block);
            MaterialPropertyBlock read = new MaterialPropertyBlock();
            r.GetPropertyBlock(read);
            Check("property block read back", read.GetVector("_Color") == (Vector4)Color.green, read.GetVector("_Color"), (Vector4)Color.green);
        });
        Try("camera and light", () => {
            Camera cam = Camera.main;
            Check("Camera.main", cam != null, cam, "the sample's camera");
            if (cam == null) return;
            Check("Camera.allCamerasCount", Camera.allCamerasCount >= 1, Camera.allCamerasCount, ">= 1");
            cam.fieldOfView = 60f;
            Near("fieldOfView", cam.fieldOfView, 60f);
            Vector3 vp = cam.WorldToViewportPoint(cam.transform.position + cam.transform.forward * 10f);
            Near("the view's centre in viewport x", vp.x, 0.5f, 1e-3f);
            Near("the view's centre in viewport y", vp.y, 0.5f, 1e-3f);
            Near("depth", vp.z, 10f, 1e-2f);
            Ray through = cam.ViewportPointToRay(new Vector3(0.5f, 0.5f, 0));
            Near("ViewportPointToRay goes forward", Vector3.Dot(through.direction, cam.transform.forward), 1f, 1e-3f);
            Vector3 back = cam.ViewportToWorldPoint(new Vector3(0.5f, 0.5f, 10f));
            Near("ViewportToWorldPoint", Vector3.Distance(back, cam.transform.position + cam.transform.forward * 10f), 0f, 1e-2f);
            int mask = cam.cullingMask;
            cam.cullingMask = ~LayerMask.GetMask("Ignore Raycast");
            Check("cullingMask", cam.cullingMask == ~4, cam.cullingMask, ~4);
            cam.cullingMask = mask;
            cam.backgroundColor = Color.black;
            Check("backgroundColor", cam.backgroundColor == Color.black, cam.backgroundColor, Color.black);
            GameObject lg = new GameObject("EV Light");
            Light l = lg.AddComponent<Light>();
            l.type = LightType.Point;
            l.range = 5f;
            l.intensity = 2f;
            l.color = Color.yellow;
            Check("light settings", l.type == LightType.Point && l.range == 5f && l.intensity == 2f && l.color == Color.yellow, l.type + " " + l.range + " " + l.intensity, "Point 5 2");
            l.shadows = LightShadows.Soft;
            Check("light shadows", l.shadows == LightShadows.Soft, l.shadows, LightShadows.Soft);
        });
        Try("time, input, random, application", () => {
            Check("Time.deltaTime positive", Time.deltaTime >= 0, Time.deltaTime, ">= 0");
            Near("fixedDeltaTime", Time.fixedDeltaTime, 0.02f);
            Check("Time.timeScale", Time.timeScale == 1f, Time.timeScale, 1);
            Check("Time.frameCount", Time.frameCount >= 0, Time.frameCount, ">= 0");
            Check("no key held in batch mode", !Input.GetKey(KeyCode.Space) && !Input.GetKeyDown("space") && !Input.anyKey, false, true);
            Near("Input.GetAxis", Input.GetAxis("Horizontal"), 0f);
            Check("Input.GetButton", !Input.GetButton("Fire1"), true, false);
            Check("mouse button", !Input.GetMouseButton(0) && !Input.GetMouseButtonDown(0), false, true);
            Random.InitState(42);
            float r1 = Random.value;
            Random.InitState(42);
            Check("Random.InitState repeats", Random.value == r1, r1, "the same");
            int ri = Random.Range(0, 10);
            Check("Random.Range(int) excludes the top", ri >= 0 && ri < 10, ri, "0..9");
            float rf = Random.Range(-1f, 1f);
            Check("Random.Range(float)", rf >= -1f && rf <= 1f, rf, "-1..1");
            Check("insideUnitSphere", Random.insideUnitSphere.magnitude <= 1f, false, true);
            Near("onUnitSphere", Random.onUnitSphere.magnitude, 1f, 1e-3f);
            Check("insideUnitCircle", Random.insideUnitCircle.magnitude <= 1f, false, true);
            Quaternion rq = Random.rotation;
            Near("rotation is a unit quaternion", Mathf.Sqrt(rq.x * rq.x + rq.y * rq.y + rq.z * rq.z + rq.w * rq.w), 1f, 1e-3f);
            Check("Application.isPlaying", Application.isPlaying, Application.isPlaying, true);
            Check("Application.platform", Application.platform.ToString() != "", Application.platform, "a platform");
            Check("Application.dataPath", Application.dataPath.EndsWith("zelva_runner_Data"), Application.dataPath, "..._Data");
            Check("Application.targetFrameRate", Application.targetFrameRate == -1 || Application.targetFrameRate > 0, Application.targetFrameRate, "-1 or a rate");
            Debug.LogWarning("EV a warning");
            Debug.DrawLine(Vector3.zero, Vector3.one, Color.red);
            Debug.DrawRay(Vector3.zero, Vector3.up);
            Check("PlayerPrefs round trip", SetGetPrefs(), false, true);
        });
        Try("query and force overloads", () => {
            RaycastHit[] buffer = new RaycastHit[1];
            int n = Physics.RaycastNonAlloc(new Vector3(4, 10, 4), Vector3.down, buffer, 20f);
            Check("RaycastNonAlloc fills the buffer", n == 1 && buffer[0].collider != null && buffer[0].collider.name == "Sample Floor", n, 1);
            Check("RaycastNonAlloc(Ray)", Physics.RaycastNonAlloc(new Ray(new Vector3(40, 10, 40), Vector3.down), buffer) == 0, false, true);
            Collider[] around = new Collider[8];
            int m = Physics.OverlapSphereNonAlloc(new Vector3(0, 0.5f, 0), 0.2f, around);
            Check("OverlapSphereNonAlloc", m >= 1 && Array.Exists(around, c => c != null && c.name == "Sample Floor"), m, ">= 1, the floor");
            try { Physics.OverlapSphereNonAlloc(Vector3.zero, 1f, null); Check("a null results array raises", false, "nothing", "ArgumentNullException"); }
            catch (ArgumentNullException) { Check("a null results array raises", true, null, null); }
            RaycastHit sphereHit;
            bool sc = Physics.SphereCast(new Ray(new Vector3(4, 10, 4), Vector3.down), 0.5f, out sphereHit, 20f);
            Check("SphereCast(Ray)", sc && Mathf.Abs(sphereHit.distance - 9.0f) < 0.05f, sphereHit.distance, 9.0f);
            GameObject box = GameObject.CreatePrimitive(PrimitiveType.Cube);
            box.name = "EV Pushed";
            box.transform.position = new Vector3(0, 30, 0);
            Rigidbody body = box.AddComponent<Rigidbody>();
            body.useGravity = false;
            body.AddForce(0, 0, 3f, ForceMode.VelocityChange);
            body.AddTorque(0, 2f, 0, ForceMode.VelocityChange);
            pushed = body;
            Vector2 v2 = Vector2.zero;
            Vector2 damped = Vector2.SmoothDamp(Vector2.zero, new Vector2(10, 0), ref v2, 0.3f, Mathf.Infinity, 0.02f);
            Vector3 v3 = Vector3.zero;
            Vector3 damped3 = Vector3.SmoothDamp(Vector3.zero, new Vector3(10, 0, 0), ref v3, 0.3f, Mathf.Infinity, 0.02f);
            Check("Vector2.SmoothDamp is Vector3's in the plane", damped.x == damped3.x && v2.x == v3.x, damped.x + " " + v2.x, damped3.x + " " + v3.x);
            Material mat = new Material(GameObject.Find("EV Sphere").GetComponent<Renderer>().sharedMaterial);
            mat.mainTextureOffset = new Vector2(0.25f, 0.5f);
            mat.mainTextureScale = new Vector2(2, 3);
            Check("mainTextureOffset / Scale", mat.GetTextureOffset("_MainTex") == new Vector2(0.25f, 0.5f) && mat.mainTextureScale == new Vector2(2, 3), mat.mainTextureOffset + " " + mat.mainTextureScale, "(0.25, 0.5) (2, 3)");
            mat.SetInt("_Mode", 3);
            Check("Material.GetInt", mat.GetInt("_Mode") == 3 && mat.GetInt(Shader.PropertyToID("_Mode")) == 3, mat.GetInt("_Mode"), 3);
            Check("Input.touches in batch mode", Input.touches.Length == 0, Input.touches.Length, 0);
            Check("not a mobile platform", !Application.isMobilePlatform && Application.platform == RuntimePlatform.WindowsPlayer, Application.platform, RuntimePlatform.WindowsPlayer);
            Check("SleepTimeout", SleepTimeout.NeverSleep == -1, SleepTimeout.NeverSleep, -1);
            print("EV printed from a behaviour");
            AudioClip blip = AudioClip.Create("Blip", 4410, 1, 44100, false);
            AudioSource.PlayClipAtPoint(blip, new Vector3(1, 2, 3), 0.5f);
            GameObject shot = GameObject.Find("One shot audio");
            Check("PlayClipAtPoint places a source", shot != null && shot.transform.position == new Vector3(1, 2, 3) && shot.GetComponent<AudioSource>().clip == blip, shot, "One shot audio at (1, 2, 3)");
            try { AudioSource.PlayClipAtPoint(null, Vector3.zero); Check("PlayClipAtPoint(null) raises", false, "nothing", "ArgumentNullException"); }
            catch (ArgumentNullException) { Check("PlayClipAtPoint(null) raises", true, null, null); }
        });
        StartCoroutine(Later());
    }
    Rigidbody pushed;

    bool SetGetPrefs()
    {
        PlayerPrefs.SetInt("ev-level", 3);
        PlayerPrefs.SetFloat("ev-volume", 0.5f);
        PlayerPrefs.SetString("ev-name", "Ada");
        PlayerPrefs.Save();
        bool good = PlayerPrefs.GetInt("ev-level") == 3 && PlayerPrefs.GetFloat("ev-volume") == 0.5f && PlayerPrefs.GetString("ev-name") == "Ada" && PlayerPrefs.HasKey("ev-level") && PlayerPrefs.GetInt("ev-missing", 7) == 7;
        PlayerPrefs.DeleteKey("ev-level");
        return good && !PlayerPrefs.HasKey("ev-level");
    }

    IEnumerator Later()
    {
        Spinner sp = GameObject.Find("EV Sphere").GetComponent<Spinner>();
        float y0 = sp.transform.eulerAngles.y;
        float t0 = Time.time;
        yield return new WaitForSeconds(0.5f);
        Check("Update ran on the spinner", sp.updates > 0, sp.updates, "> 0");
        Near("spun about 90 degrees a second", Mathf.DeltaAngle(y0, sp.transform.eulerAngles.y), 90f * (Time.time - t0), 10f);
        float fixedBefore = Time.fixedTime;
        yield return new WaitForFixedUpdate();
        Check("WaitForFixedUpdate resumes after a later fixed step", Time.fixedTime > fixedBefore, Time.fixedTime, "> " + fixedBefore);
        yield return new WaitForEndOfFrame();
        Check("the delayed Destroy took the copy", GameObject.Find("EV Sphere(Clone)") == null, GameObject.Find("EV Sphere(Clone)"), "null");
        yield return StartCoroutine(Nested());
        Check("nested coroutine finished", nested, nested, true);
        Check("AddForce(x, y, z, mode)", pushed.velocity.z > 2.9f && pushed.velocity.z < 3.1f, pushed.velocity, "(0, 0, 3)");
        Check("AddTorque(x, y, z, mode)", pushed.angularVelocity.y > 1.5f, pushed.angularVelocity, "y about 2");
        Check("the one-shot source is gone after its clip", GameObject.Find("One shot audio") == null, GameObject.Find("One shot audio"), "null");
        Invoke("Invoked", 0.1f);
        yield return new WaitForSeconds(0.3f);
        Check("Invoke", invoked, invoked, true);
        Debug.Log("EV END " + ok + " " + diff);
        Application.Quit();
    }
    bool nested, invoked;
    IEnumerator Nested() { yield return null; nested = true; }
    void Invoked() { invoked = true; }
}
