// Transforms and the math types in depth, as a game's camera rigs, turrets and level tools use
// them: hierarchies, rotations, the vector and quaternion statics, matrices, bounds, rects,
// colours and random numbers.
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    int ok, diff;

    void Check(string name, bool pass, object got = null, object expected = null)
    {
        if (pass) { ok++; Debug.Log("TM OK " + name); }
        else { diff++; Debug.Log("TM DIFF " + name + ": got " + got + " expected " + expected); }
    }
    void Near(string name, float got, float expected, float tolerance = 1e-4f)
    {
        Check(name, Mathf.Abs(got - expected) <= tolerance, got, expected);
    }
    void Near(string name, Vector3 got, Vector3 expected, float tolerance = 1e-3f)
    {
        Check(name, Vector3.Distance(got, expected) <= tolerance, got.ToString("F4"), expected.ToString("F4"));
    }
    void Near(string name, Quaternion got, Quaternion expected, float degrees = 0.05f)
    {
        Check(name, Quaternion.Angle(got, expected) <= degrees, got.eulerAngles, expected.eulerAngles);
    }
    void Same(string name, object got, object expected) { Check(name, Equals(got, expected), got, expected); }

    void Start()
    {
        Transforms();
        Quaternions();
        Vectors();
        MathfStatics();
        Matrices();
        BoundsAndRects();
        Colours();
        RandomNumbers();
        MoreEveryday();
        BadInput();
        Debug.Log("TM END " + ok + " " + diff);
        Application.Quit();
    }

    void Transforms()
    {
        Transform root = new GameObject("Rig").transform;
        Transform arm = new GameObject("Arm").transform;
        Transform hand = new GameObject("Hand").transform;
        arm.SetParent(root);
        hand.SetParent(arm, false);
        root.position = new Vector3(1, 2, 3);
        root.localScale = new Vector3(2, 2, 2);
        arm.localPosition = new Vector3(1, 0, 0);
        hand.localPosition = new Vector3(0, 1, 0);
        Near("child world position", hand.position, new Vector3(3, 4, 3));
        Near("lossyScale", hand.lossyScale, new Vector3(2, 2, 2));
        Same("childCount", root.childCount, 1);
        Same("GetChild", root.GetChild(0), arm);
        Same("Find path", root.Find("Arm/Hand"), hand);
        Same("Find missing", root.Find("Leg") == null, true);
        Same("root", hand.root, root);
        Check("IsChildOf", hand.IsChildOf(root), false, true);

        root.localScale = Vector3.one;
        root.rotation = Quaternion.Euler(0, 90, 0);
        Near("forward after yaw", root.forward, new Vector3(1, 0, 0));
        Near("right after yaw", root.right, new Vector3(0, 0, -1));
        Near("up after yaw", root.up, Vector3.up);
        Near("TransformPoint", root.TransformPoint(new Vector3(0, 0, 1)), new Vector3(2, 2, 3));
        Near("InverseTransformPoint", root.InverseTransformPoint(new Vector3(2, 2, 3)), new Vector3(0, 0, 1));
        Near("TransformDirection", root.TransformDirection(Vector3.forward), Vector3.right);
        Near("InverseTransformDirection", root.InverseTransformDirection(Vector3.right), Vector3.forward);
        Near("TransformVector", root.TransformVector(new Vector3(0, 0, 2)), new Vector3(2, 0, 0));
        Near("eulerAngles", root.eulerAngles, new Vector3(0, 90, 0), 0.01f);

        root.rotation = Quaternion.identity;
        root.Rotate(0, 45, 0);
        Near("Rotate local", root.eulerAngles.y, 45f, 0.01f);
        root.Rotate(Vector3.up, 45, Space.World);
        Near("Rotate axis world", root.eulerAngles.y, 90f, 0.01f);
        root.Rotate(new Vector3(0, -90, 0), Space.Self);
        Near("Rotate euler self", Quaternion.Angle(root.rotation, Quaternion.identity), 0f, 0.01f);
        root.position = new Vector3(1, 0, 0);
        root.RotateAround(Vector3.zero, Vector3.up, 90);
        Near("RotateAround position", root.position, new Vector3(0, 0, -1));
        Near("RotateAround rotation", root.eulerAngles.y, 90f, 0.01f);
        root.position = Vector3.zero;
        root.LookAt(new Vector3(0, 0, -5));
        Near("LookAt", root.forward, Vector3.back);
        root.LookAt(new Vector3(3, 0, 0), Vector3.up);
        Near("LookAt with up", root.forward, Vector3.right);
        root.Translate(0, 0, 2);
        Near("Translate self", root.position, new Vector3(2, 0, 0));
        root.Translate(new Vector3(0, 1, 0), Space.World);
        Near("Translate world", root.position, new Vector3(2, 1, 0));
        root.localEulerAngles = new Vector3(0, 0, 30);
        Near("localEulerAngles", root.localEulerAngles.z, 30f, 0.01f);

        Transform second = new GameObject("Second").transform;
        Transform third = new GameObject("Third").transform;
        second.SetParent(root);
        third.SetParent(root);
        Same("GetSiblingIndex", third.GetSiblingIndex(), 2);
        third.SetAsFirstSibling();
        Same("SetAsFirstSibling", root.GetChild(0), third);
        third.SetSiblingIndex(2);
        Same("SetSiblingIndex", root.GetChild(2), third);
        third.SetAsLastSibling();
        Same("SetAsLastSibling", third.GetSiblingIndex(), root.childCount - 1);
        int n = 0;
        foreach (Transform t in root) n++;
        Same("foreach children", n, 3);
        Vector3 kept = hand.position;
        arm.SetParent(null, true);
        Near("SetParent keeps world position", hand.position, kept);
        root.DetachChildren();
        Same("DetachChildren", root.childCount, 0);
        Same("detached parent", second.parent == null, true);
        root.localScale = new Vector3(1, 3, 1);
        Near("localScale", root.localScale, new Vector3(1, 3, 1));
        Check("hasChanged set", root.hasChanged, false, true);
        root.hasChanged = false;
        Same("hasChanged cleared", root.hasChanged, false);
        Near("localToWorldMatrix scale", root.localToWorldMatrix.MultiplyVector(Vector3.up).magnitude, 3f);
        Near("worldToLocalMatrix inverse", root.worldToLocalMatrix.MultiplyPoint(root.localToWorldMatrix.MultiplyPoint(new Vector3(1, 2, 3))), new Vector3(1, 2, 3));
    }

    void Quaternions()
    {
        Quaternion yaw = Quaternion.Euler(0, 90, 0);
        Near("Euler turns forward", yaw * Vector3.forward, Vector3.right);
        Near("AngleAxis", Quaternion.AngleAxis(90, Vector3.up), yaw);
        Near("Euler vector", Quaternion.Euler(new Vector3(0, 90, 0)), yaw);
        Near("LookRotation", Quaternion.LookRotation(Vector3.right), yaw);
        Near("LookRotation up", Quaternion.LookRotation(Vector3.forward, Vector3.right) * Vector3.up, Vector3.right);
        Near("Slerp half", Quaternion.Slerp(Quaternion.identity, yaw, 0.5f), Quaternion.Euler(0, 45, 0));
        Near("Lerp clamps", Quaternion.Lerp(Quaternion.identity, yaw, 2f), yaw);
        Near("SlerpUnclamped", Quaternion.SlerpUnclamped(Quaternion.identity, Quaternion.Euler(0, 45, 0), 2f), yaw);
        Near("RotateTowards step", Quaternion.RotateTowards(Quaternion.identity, yaw, 30), Quaternion.Euler(0, 30, 0));
        Near("RotateTowards arrives", Quaternion.RotateTowards(Quaternion.identity, yaw, 120), yaw);
        Near("FromToRotation", Quaternion.FromToRotation(Vector3.forward, Vector3.right), yaw);
        Near("Inverse", Quaternion.Inverse(yaw) * yaw, Quaternion.identity);
        Near("Angle", Quaternion.Angle(Quaternion.identity, yaw), 90f, 0.01f);
        Near("Dot", Quaternion.Dot(yaw, yaw), 1f);
        Near("eulerAngles", Quaternion.Euler(10, 20, 30).eulerAngles, new Vector3(10, 20, 30), 0.01f);
        Near("eulerAngles wrap", Quaternion.Euler(0, -90, 0).eulerAngles, new Vector3(0, 270, 0), 0.01f);
        Quaternion q = Quaternion.identity;
        q.eulerAngles = new Vector3(0, 90, 0);
        Near("set eulerAngles", q, yaw);
        q.SetLookRotation(Vector3.left);
        Near("SetLookRotation", q * Vector3.forward, Vector3.left);
        float angle; Vector3 axis;
        yaw.ToAngleAxis(out angle, out axis);
        Near("ToAngleAxis angle", angle, 90f, 0.01f);
        Near("ToAngleAxis axis", axis, Vector3.up);
        q.SetFromToRotation(Vector3.up, Vector3.forward);
        Near("SetFromToRotation", q * Vector3.up, Vector3.forward);
        Check("== for the same rotation", Quaternion.Euler(0, 90, 0) == yaw, false, true);
        Check("!= for another", Quaternion.Euler(0, 91, 0) != yaw, false, true);
        Near("compose", yaw * yaw, Quaternion.Euler(0, 180, 0));
        Near("indexer", yaw[1], yaw.y);
        Check("ToString", yaw.ToString().StartsWith("("), yaw.ToString(), "(x, y, z, w)");
    }

    void Vectors()
    {
        Vector3 a = new Vector3(1, 2, 3), b = new Vector3(4, 6, 3);
        Near("Distance", Vector3.Distance(a, b), 5f);
        Near("Dot", Vector3.Dot(a, b), 25f);
        Near("Cross", Vector3.Cross(Vector3.right, Vector3.up), Vector3.forward);
        Near("Lerp", Vector3.Lerp(a, b, 0.5f), new Vector3(2.5f, 4, 3));
        Near("Lerp clamps", Vector3.Lerp(a, b, 3f), b);
        Near("LerpUnclamped", Vector3.LerpUnclamped(a, b, 2f), new Vector3(7, 10, 3));
        Near("Slerp", Vector3.Slerp(Vector3.right, Vector3.forward, 0.5f), new Vector3(0.7071f, 0, 0.7071f));
        Near("MoveTowards", Vector3.MoveTowards(a, b, 2.5f), new Vector3(2.5f, 4, 3));
        Near("MoveTowards arrives", Vector3.MoveTowards(a, b, 50f), b);
        Near("RotateTowards", Vector3.RotateTowards(Vector3.forward, Vector3.right, Mathf.PI / 4, 0), new Vector3(0.7071f, 0, 0.7071f));
        Near("Project", Vector3.Project(new Vector3(3, 4, 0), Vector3.right), new Vector3(3, 0, 0));
        Near("ProjectOnPlane", Vector3.ProjectOnPlane(new Vector3(3, 4, 0), Vector3.up), new Vector3(3, 0, 0));
        Near("Reflect", Vector3.Reflect(new Vector3(1, -1, 0), Vector3.up), new Vector3(1, 1, 0));
        Near("Angle", Vector3.Angle(Vector3.forward, Vector3.right), 90f, 0.01f);
        Near("Scale", Vector3.Scale(a, b), new Vector3(4, 12, 9));
        Near("Min", Vector3.Min(a, b), new Vector3(1, 2, 3));
        Near("Max", Vector3.Max(a, b), new Vector3(4, 6, 3));
        Near("ClampMagnitude", Vector3.ClampMagnitude(new Vector3(0, 10, 0), 2), new Vector3(0, 2, 0));
        Near("Normalize", Vector3.Normalize(new Vector3(0, 0, 5)), Vector3.forward);
        Near("magnitude", new Vector3(3, 4, 0).magnitude, 5f);
        Near("sqrMagnitude", new Vector3(3, 4, 0).sqrMagnitude, 25f);
        Near("normalized", new Vector3(0, 5, 0).normalized, Vector3.up);
        Near("zero normalized", Vector3.zero.normalized, Vector3.zero);
        Vector3 velocity = Vector3.zero;
        Vector3 damped = Vector3.SmoothDamp(Vector3.zero, new Vector3(10, 0, 0), ref velocity, 0.3f, Mathf.Infinity, 0.02f);
        Check("SmoothDamp moves towards", damped.x > 0 && damped.x < 10 && velocity.x > 0, damped, "between 0 and 10");
        Vector3 n = Vector3.up, t = new Vector3(1, 1, 0);
        Vector3.OrthoNormalize(ref n, ref t);
        Near("OrthoNormalize", t, Vector3.right);
        Vector3 c = a;
        c.Set(7, 8, 9);
        c.Normalize();
        Near("Set and Normalize", c.magnitude, 1f);
        c[0] = 2;
        Near("indexer", c.x, 2f);
        Near("operators", (a + b) * 2 - a / 1 + (-a), new Vector3(8, 12, 6));
        Near("float times vector", 2 * a, new Vector3(2, 4, 6));
        Check("== within tolerance", new Vector3(1, 2, 3.000001f) == a, false, true);
        Check("Equals exact", a.Equals(new Vector3(1, 2, 3)), false, true);
        Near("Vector2 from Vector3", (Vector2)a, new Vector3(1, 2, 0));
        Near("Vector3 from Vector2", (Vector3)new Vector2(5, 6), new Vector3(5, 6, 0));
        Near("Vector2.Perpendicular", Vector2.Perpendicular(Vector2.right), Vector2.up);
        Near("Vector2.SignedAngle", Vector2.SignedAngle(Vector2.right, Vector2.up), 90f, 0.01f);
        Near("Vector3.SignedAngle", Vector3.SignedAngle(Vector3.forward, Vector3.right, Vector3.up), 90f, 0.01f);
        Near("Vector4 dot", Vector4.Dot(new Vector4(1, 2, 3, 4), Vector4.one), 10f);
        Same("Vector3.ToString", new Vector3(1, 2.5f, -3).ToString(), "(1.0, 2.5, -3.0)");
        Same("Vector2Int", new Vector2Int(2, 3) + Vector2Int.one, new Vector2Int(3, 4));
        Same("Vector3Int", Vector3Int.FloorToInt(new Vector3(1.5f, -0.5f, 2)), new Vector3Int(1, -1, 2));
        Vector2Int cell = new Vector2Int(3, -4);
        Near("Vector2Int magnitude", cell.magnitude, 5f);
        Same("Vector2Int sqrMagnitude", cell.sqrMagnitude, 25);
        Same("Vector2Int to Vector2", (Vector2)cell, new Vector2(3, -4));
        Same("Vector2Int RoundToInt", Vector2Int.RoundToInt(new Vector2(1.6f, -1.6f)), new Vector2Int(2, -2));
        cell.Clamp(Vector2Int.zero, new Vector2Int(2, 2));
        Same("Vector2Int Clamp", cell, new Vector2Int(2, 0));
        Same("Vector2Int ToString", new Vector2Int(5, -6).ToString(), "(5, -6)");
        Same("Vector3Int arithmetic", (Vector3Int.one * 3 - Vector3Int.up) / 2, new Vector3Int(1, 1, 1));
        Same("Vector3Int Max", Vector3Int.Max(new Vector3Int(1, 5, 0), new Vector3Int(4, 2, 0)), new Vector3Int(4, 5, 0));
        Same("Vector3Int to Vector3", (Vector3)new Vector3Int(1, 2, 3), new Vector3(1, 2, 3));
        Same("Vector3Int as a key", new System.Collections.Generic.HashSet<Vector3Int> { new Vector3Int(1, 2, 3), new Vector3Int(1, 2, 3) }.Count, 1);
        Same("ToHtmlStringRGBA", ColorUtility.ToHtmlStringRGBA(new Color(0, 0.5f, 1, 0.25f)), "0080FF40");
    }

    void MathfStatics()
    {
        Near("Clamp", Mathf.Clamp(5, 0, 3), 3f);
        Same("Clamp int", Mathf.Clamp(-2, 0, 3), 0);
        Near("Clamp01", Mathf.Clamp01(1.5f), 1f);
        Near("Lerp", Mathf.Lerp(0, 10, 0.3f), 3f);
        Near("LerpUnclamped", Mathf.LerpUnclamped(0, 10, 1.5f), 15f);
        Near("InverseLerp", Mathf.InverseLerp(10, 20, 15), 0.5f);
        Near("LerpAngle", Mathf.LerpAngle(350, 10, 0.5f), 360f);
        Near("MoveTowards", Mathf.MoveTowards(0, 10, 3), 3f);
        Near("MoveTowardsAngle", Mathf.MoveTowardsAngle(350, 10, 5), 355f);
        Near("DeltaAngle", Mathf.DeltaAngle(350, 10), 20f);
        Near("Repeat", Mathf.Repeat(7, 3), 1f);
        Near("PingPong", Mathf.PingPong(4, 3), 2f);
        Near("SmoothStep", Mathf.SmoothStep(0, 1, 0.5f), 0.5f);
        float v = 0;
        Check("SmoothDamp", Mathf.SmoothDamp(0, 10, ref v, 0.5f, 100, 0.02f) > 0, v, "> 0");
        Near("Approximately", Mathf.Approximately(0.1f + 0.2f, 0.3f) ? 1 : 0, 1);
        Near("Sign", Mathf.Sign(-3), -1f);
        Near("Sign zero", Mathf.Sign(0), 1f);
        Same("RoundToInt", Mathf.RoundToInt(2.5f), 2);
        Same("FloorToInt", Mathf.FloorToInt(-1.5f), -2);
        Same("CeilToInt", Mathf.CeilToInt(1.2f), 2);
        Near("Round", Mathf.Round(3.5f), 4f);
        Near("Floor", Mathf.Floor(1.7f), 1f);
        Near("Ceil", Mathf.Ceil(1.2f), 2f);
        Near("Pow", Mathf.Pow(2, 10), 1024f);
        Near("Sqrt", Mathf.Sqrt(16), 4f);
        Near("Exp Log", Mathf.Log(Mathf.Exp(2)), 2f);
        Near("Log base", Mathf.Log(8, 2), 3f);
        Near("Log10", Mathf.Log10(1000), 3f);
        Near("Sin Cos", Mathf.Sin(Mathf.PI / 2) + Mathf.Cos(0), 2f);
        Near("Tan", Mathf.Tan(Mathf.PI / 4), 1f);
        Near("Asin Acos", Mathf.Asin(1) + Mathf.Acos(1), Mathf.PI / 2);
        Near("Atan2", Mathf.Atan2(1, 1) * Mathf.Rad2Deg, 45f);
        Near("Atan", Mathf.Atan(1) * Mathf.Rad2Deg, 45f);
        Near("Deg2Rad", 180 * Mathf.Deg2Rad, Mathf.PI);
        Near("Abs", Mathf.Abs(-2.5f), 2.5f);
        Same("Abs int", Mathf.Abs(-3), 3);
        Near("Min params", Mathf.Min(3, 1, 2), 1f);
        Same("Max int params", Mathf.Max(3, 7, 2), 7);
        Same("ClosestPowerOfTwo", Mathf.ClosestPowerOfTwo(30), 32);
        Same("NextPowerOfTwo", Mathf.NextPowerOfTwo(33), 64);
        Check("IsPowerOfTwo", Mathf.IsPowerOfTwo(64) && !Mathf.IsPowerOfTwo(65), false, true);
        Near("GammaToLinearSpace", Mathf.LinearToGammaSpace(Mathf.GammaToLinearSpace(0.5f)), 0.5f, 1e-3f);
        Near("PerlinNoise in range", Mathf.Clamp01(Mathf.PerlinNoise(0.3f, 0.7f)), Mathf.PerlinNoise(0.3f, 0.7f));
        Check("Infinity", float.IsPositiveInfinity(Mathf.Infinity) && float.IsNegativeInfinity(Mathf.NegativeInfinity), false, true);
        Check("Epsilon", Mathf.Epsilon > 0 && Mathf.Epsilon < 1e-30f, Mathf.Epsilon, "tiny");
    }

    void Matrices()
    {
        Matrix4x4 m = Matrix4x4.TRS(new Vector3(1, 2, 3), Quaternion.Euler(0, 90, 0), new Vector3(2, 2, 2));
        Near("TRS MultiplyPoint3x4", m.MultiplyPoint3x4(new Vector3(0, 0, 1)), new Vector3(3, 2, 3));
        Near("TRS MultiplyPoint", m.MultiplyPoint(Vector3.zero), new Vector3(1, 2, 3));
        Near("MultiplyVector", m.MultiplyVector(Vector3.forward), new Vector3(2, 0, 0));
        Near("inverse", m.inverse.MultiplyPoint3x4(new Vector3(3, 2, 3)), new Vector3(0, 0, 1));
        Near("identity times", (m * Matrix4x4.identity).MultiplyPoint(Vector3.one), m.MultiplyPoint(Vector3.one));
        Near("transpose twice", m.transpose.transpose.GetColumn(3).w, 1f);
        Near("GetColumn translation", (Vector3)m.GetColumn(3), new Vector3(1, 2, 3));
        Near("indexer row column", m[0, 3], 1f);
        Near("Translate", Matrix4x4.Translate(new Vector3(0, 5, 0)).MultiplyPoint(Vector3.zero), new Vector3(0, 5, 0));
        Near("Scale", Matrix4x4.Scale(new Vector3(2, 3, 4)).MultiplyPoint(Vector3.one), new Vector3(2, 3, 4));
        Near("Rotate", Matrix4x4.Rotate(Quaternion.Euler(0, 90, 0)).MultiplyVector(Vector3.forward), Vector3.right);
        Near("determinant", Matrix4x4.Scale(new Vector3(2, 3, 4)).determinant, 24f);
        Check("isIdentity", Matrix4x4.identity.isIdentity && !m.isIdentity, false, true);
        Matrix4x4 p = Matrix4x4.Perspective(60, 1, 0.1f, 100);
        Near("Perspective w", p.MultiplyPoint(new Vector3(0, 0, -100)).z, 1f, 1e-3f);
        Matrix4x4 o = Matrix4x4.Ortho(-1, 1, -1, 1, 0, 10);
        Near("Ortho", o.MultiplyPoint(new Vector3(1, 1, 0)).x, 1f);
        Matrix4x4 s = Matrix4x4.identity;
        s.SetTRS(Vector3.one, Quaternion.identity, Vector3.one);
        Near("SetTRS", s.MultiplyPoint(Vector3.zero), Vector3.one);
        s.SetRow(0, new Vector4(1, 0, 0, 7));
        Near("SetRow", s.GetRow(0).w, 7f);
        Near("vector times matrix", s * new Vector4(0, 0, 0, 1), new Vector4(7, 1, 1, 1));
    }

    void BoundsAndRects()
    {
        Bounds b = new Bounds(Vector3.zero, new Vector3(2, 2, 2));
        Near("extents", b.extents, Vector3.one);
        Near("min max", b.max - b.min, new Vector3(2, 2, 2));
        Check("Contains", b.Contains(new Vector3(0.5f, 0.5f, 0.5f)) && !b.Contains(new Vector3(2, 0, 0)), false, true);
        b.Encapsulate(new Vector3(3, 0, 0));
        Near("Encapsulate", b.max.x, 3f);
        Near("Encapsulate centre", b.center.x, 1f);
        b.Expand(2);
        Near("Expand", b.size.y, 4f);
        Check("Intersects", b.Intersects(new Bounds(new Vector3(4, 0, 0), Vector3.one)), false, true);
        Near("ClosestPoint", b.ClosestPoint(new Vector3(10, 0, 0)), new Vector3(4, 0, 0));
        Near("SqrDistance", b.SqrDistance(new Vector3(6, 0, 0)), 4f);
        Ray ray = new Ray(new Vector3(-10, 0, 0), Vector3.right);
        float distance;
        Check("IntersectRay", b.IntersectRay(ray, out distance), false, true);
        Near("IntersectRay distance", distance, 8f);
        Bounds mm = new Bounds();
        mm.SetMinMax(new Vector3(0, 0, 0), new Vector3(4, 2, 2));
        Near("SetMinMax", mm.center, new Vector3(2, 1, 1));

        Rect r = new Rect(10, 20, 100, 50);
        Near("xMax", r.xMax, 110f);
        Near("center", (Vector3)r.center, new Vector3(60, 45, 0));
        Check("Contains point", r.Contains(new Vector2(50, 30)) && !r.Contains(new Vector2(5, 30)), false, true);
        Check("Overlaps", r.Overlaps(new Rect(100, 60, 20, 20)) && !r.Overlaps(new Rect(200, 0, 5, 5)), false, true);
        Rect mm2 = Rect.MinMaxRect(0, 0, 4, 2);
        Near("MinMaxRect", mm2.width, 4f);
        Near("NormalizedToPoint", (Vector3)Rect.NormalizedToPoint(r, new Vector2(0.5f, 0.5f)), new Vector3(60, 45, 0));
        Near("PointToNormalized", (Vector3)Rect.PointToNormalized(r, new Vector2(110, 70)), new Vector3(1, 1, 0));
        r.xMin = 0;
        Near("set xMin keeps xMax", r.width, 110f);
        Same("Rect equality", new Rect(1, 2, 3, 4) == new Rect(1, 2, 3, 4), true);
        Near("size", (Vector3)new Rect(0, 0, 3, 4).size, new Vector3(3, 4, 0));
    }

    void Colours()
    {
        Color c = new Color(1, 0.5f, 0.25f, 1);
        Color32 c32 = c;
        Same("Color to Color32", c32.g, (byte)128);
        Color back = c32;
        Near("Color32 to Color", back.g, 128 / 255f);
        Near("Lerp", Color.Lerp(Color.black, Color.white, 0.5f).r, 0.5f);
        Same("Color32.Lerp", Color32.Lerp(new Color32(0, 0, 0, 255), new Color32(200, 100, 50, 255), 0.5f).r, (byte)100);
        Near("grayscale", Color.white.grayscale, 1f, 1e-3f);
        Near("operators", (Color.red + Color.blue * 0.5f).b, 0.5f);
        Near("alpha", new Color(1, 1, 1).a, 1f);
        float h, s, v;
        Color.RGBToHSV(Color.green, out h, out s, out v);
        Near("RGBToHSV hue", h, 1 / 3f, 1e-3f);
        Near("HSVToRGB", Color.HSVToRGB(2 / 3f, 1, 1).b, 1f, 1e-3f);
        Same("ColorUtility.ToHtmlStringRGB", ColorUtility.ToHtmlStringRGB(Color.red), "FF0000");
        Color parsed;
        Check("ColorUtility.TryParseHtmlString", ColorUtility.TryParseHtmlString("#00FF00", out parsed) && parsed == Color.green, parsed, Color.green);
        Near("linear gamma", c.linear.gamma.b, 0.25f, 1e-3f);
        Near("maxColorComponent", c.maxColorComponent, 1f);
        Near("indexer", c[2], 0.25f);
        Near("Vector4 conversion", ((Vector4)c).y, 0.5f);
        Same("Color.ToString", Color.red.ToString(), "RGBA(1.000, 0.000, 0.000, 1.000)");
        Same("yellow", Color.yellow, new Color(1, 0.92156863f, 0.015686275f, 1));
    }

    void RandomNumbers()
    {
        Random.InitState(42);
        float first = Random.value;
        Random.InitState(42);
        Near("InitState repeats", Random.value, first);
        bool inRange = true;
        for (int i = 0; i < 200; i++)
        {
            float f = Random.Range(-2f, 3f);
            int n = Random.Range(0, 5);
            inRange &= f >= -2 && f <= 3 && n >= 0 && n < 5;
        }
        Check("Range in bounds", inRange, false, true);
        Check("insideUnitSphere", Random.insideUnitSphere.magnitude <= 1.0001f, false, true);
        Check("insideUnitCircle", Random.insideUnitCircle.magnitude <= 1.0001f, false, true);
        Near("onUnitSphere", Random.onUnitSphere.magnitude, 1f, 1e-3f);
        Near("rotation unit", Quaternion.Dot(Random.rotation, Random.rotation) <= 1.0001f ? 1 : 0, 1);
        Same("Range same ends", Random.Range(3, 3), 3);
    }

    void MoreEveryday()
    {
        Transform a = new GameObject("A").transform;
        Transform b = new GameObject("B").transform;
        a.SetPositionAndRotation(new Vector3(1, 0, 0), Quaternion.Euler(0, 90, 0));
        Near("SetPositionAndRotation", a.position, new Vector3(1, 0, 0));
        b.position = new Vector3(1, 0, 5);
        a.LookAt(b);
        Near("LookAt a transform", a.forward, Vector3.forward);
        a.Translate(Vector3.forward, b);
        Near("Translate relative to another", a.position, new Vector3(1, 0, 1));
        a.Rotate(Vector3.up, 90);
        Near("Rotate axis angle", a.forward, Vector3.right);
        a.localPosition = Vector3.zero;
        b.SetParent(a);
        Same("GetComponentsInChildren<Transform>", a.GetComponentsInChildren<Transform>().Length, 2);
        Same("GetComponentInChildren", a.GetComponentInChildren<Transform>(), a);
        Same("transform of the game object", a.gameObject.transform, a);

        Quaternion q = new Quaternion(0, 0, 0, 2);
        Near("Quaternion.normalized", q.normalized.w, 1f);
        q.Normalize();
        Near("Quaternion.Normalize", q.w, 1f);
        Near("Quaternion.Normalize static", Quaternion.Normalize(new Quaternion(0, 2, 0, 0)).y, 1f);
        Near("Matrix4x4.LookAt", Matrix4x4.LookAt(Vector3.zero, Vector3.right, Vector3.up).MultiplyVector(Vector3.forward), Vector3.right);
        Check("Matrix4x4.ToString", Matrix4x4.identity.ToString().Contains("1.00000"), Matrix4x4.identity.ToString(), "rows of numbers");
        Check("Bounds.ToString", new Bounds(Vector3.zero, Vector3.one).ToString().Contains("Center"), new Bounds(Vector3.zero, Vector3.one).ToString(), "Center: ..., Extents: ...");
        Rect r = new Rect();
        r.Set(1, 2, 3, 4);
        Same("Rect.Set", r, new Rect(1, 2, 3, 4));
        Same("Rect.zero", Rect.zero, new Rect(0, 0, 0, 0));
        Same("Color32.ToString", new Color32(1, 2, 3, 4).ToString(), "RGBA(1, 2, 3, 4)");
        Check("Color.Equals", Color.red.Equals(new Color(1, 0, 0, 1)), false, true);

        Plane ground = new Plane(Vector3.up, Vector3.zero);
        float enter;
        Check("Plane.Raycast", ground.Raycast(new Ray(new Vector3(0, 5, 0), Vector3.down), out enter), false, true);
        Near("Plane.Raycast distance", enter, 5f);
        Near("GetDistanceToPoint", ground.GetDistanceToPoint(new Vector3(0, 3, 0)), 3f);
        Check("GetSide", ground.GetSide(Vector3.up) && !ground.GetSide(Vector3.down), false, true);
        Near("ClosestPointOnPlane", ground.ClosestPointOnPlane(new Vector3(2, 7, 1)), new Vector3(2, 0, 1));
        Near("Ray.GetPoint", new Ray(Vector3.zero, new Vector3(0, 0, 2)).GetPoint(3), new Vector3(0, 0, 3));

        Camera cam = new GameObject("Frustum Camera").AddComponent<Camera>();
        cam.transform.position = new Vector3(0, 0, -10);
        Plane[] planes = GeometryUtility.CalculateFrustumPlanes(cam);
        Same("CalculateFrustumPlanes", planes.Length, 6);
        Check("TestPlanesAABB in view", GeometryUtility.TestPlanesAABB(planes, new Bounds(Vector3.zero, Vector3.one)), false, true);
        Check("TestPlanesAABB behind", !GeometryUtility.TestPlanesAABB(planes, new Bounds(new Vector3(0, 0, -30), Vector3.one)), false, true);
        Destroy(cam.gameObject);

        Near("Mathf.Gamma", Mathf.Gamma(-0.5f, 1f, 2.2f), -Mathf.Pow(0.5f, 2.2f), 1e-3f);
        Near("Vector2.Distance", Vector2.Distance(Vector2.zero, new Vector2(3, 4)), 5f);
        Near("Vector2.Lerp", Vector2.Lerp(Vector2.zero, Vector2.one, 0.5f).x, 0.5f);
        Near("Vector2.MoveTowards", Vector2.MoveTowards(Vector2.zero, new Vector2(10, 0), 1).x, 1f);
        Near("Vector2.Reflect", Vector2.Reflect(new Vector2(1, -1), Vector2.up).y, 1f);
        Near("Vector2.Dot", Vector2.Dot(Vector2.right, Vector2.up), 0f);
        Near("Vector2.Angle", Vector2.Angle(Vector2.right, Vector2.up), 90f, 0.01f);
        Near("Vector2.ClampMagnitude", Vector2.ClampMagnitude(new Vector2(0, 9), 3).y, 3f);
        Near("Vector4.Lerp", Vector4.Lerp(Vector4.zero, Vector4.one, 0.25f).w, 0.25f);
        Near("Vector4.magnitude", new Vector4(1, 1, 1, 1).magnitude, 2f);
    }

    void BadInput()
    {
        Transform t = new GameObject("Lonely").transform;
        try { t.GetChild(0); Check("GetChild out of range throws", false, "no exception", "an exception"); }
        catch (System.Exception e) { Check("GetChild out of range throws", true); Debug.Log("GetChild(0) of a leaf: " + e.GetType().Name + ": " + e.Message); }
        try { float x = new Vector3()[3]; Check("Vector3 index 3 throws", false, x, "IndexOutOfRangeException"); }
        catch (System.IndexOutOfRangeException) { Check("Vector3 index 3 throws", true); }
        try { float x = new Matrix4x4()[16]; Check("Matrix index 16 throws", false, x, "IndexOutOfRangeException"); }
        catch (System.IndexOutOfRangeException) { Check("Matrix index 16 throws", true); }
        try { int x = new Vector2Int(1, 2)[2]; Check("Vector2Int index 2 throws", false, x, "IndexOutOfRangeException"); }
        catch (System.IndexOutOfRangeException) { Check("Vector2Int index 2 throws", true); }
        try { int x = new Vector3Int(1, 2, 3)[-1]; Check("Vector3Int index -1 throws", false, x, "IndexOutOfRangeException"); }
        catch (System.IndexOutOfRangeException) { Check("Vector3Int index -1 throws", true); }
        try { GeometryUtility.CalculateFrustumPlanes((Camera)null); Check("frustum planes of no camera throw", false, "no exception", "ArgumentNullException"); }
        catch (System.ArgumentNullException) { Check("frustum planes of no camera throw", true); }
        Color none;
        Same("TryParseHtmlString of null", ColorUtility.TryParseHtmlString(null, out none), false);
        Same("TryParseHtmlString of junk", ColorUtility.TryParseHtmlString("#12345", out none), false);
        Near("Matrix4x4.LookAt of one point", Matrix4x4.LookAt(Vector3.one, Vector3.one, Vector3.up).MultiplyPoint(Vector3.zero), Vector3.one);
        try { t.SetParent(null); Check("SetParent null is the root", t.parent == null, t.parent, null); }
        catch (System.Exception e) { Check("SetParent null is the root", false, e.GetType().Name, "no exception"); }
        Same("Find null-safe empty", t.Find("") == null || t.Find("") == t, true);
    }
}
