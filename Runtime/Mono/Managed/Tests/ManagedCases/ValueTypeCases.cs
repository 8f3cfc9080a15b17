using System;
using ZelvaEngine;

// The value types' members against values worked out by hand. The Quaternion rows also run
// the bound Euler conversions, so they check that the managed products and the engine's
// conversions agree on one convention.
public static class ValueTypeCases
{
    static readonly float NaN = float.NaN;
    static readonly float Inf = float.PositiveInfinity;

    static Case C(string name, Func<object> compute, object expected) { return new Case(name, compute, expected); }

    public static readonly Case[] Vector3Rows =
    {
        C("a + b", () => new Vector3(1, 2, 3) + new Vector3(4, 5, 6), new Vector3(5, 7, 9)),
        C("b - a", () => new Vector3(4, 5, 6) - new Vector3(1, 2, 3), new Vector3(3, 3, 3)),
        C("-a", () => -new Vector3(1, 2, 3), new Vector3(-1, -2, -3)),
        C("a * 2", () => new Vector3(1, 2, 3) * 2f, new Vector3(2, 4, 6)),
        C("2 * a", () => 2f * new Vector3(1, 2, 3), new Vector3(2, 4, 6)),
        C("a / 2", () => new Vector3(2, 4, 6) / 2f, new Vector3(1, 2, 3)),
        // == is approximate: 1e-6 apart is equal, 1e-3 apart is not; Equals is exact.
        C("== within epsilon", () => new Vector3(1, 2, 3) == new Vector3(1, 2, 3.000001f), true),
        C("== beyond epsilon", () => new Vector3(1, 2, 3) == new Vector3(1, 2, 3.001f), false),
        C("!= beyond epsilon", () => new Vector3(1, 2, 3) != new Vector3(1, 2, 3.001f), true),
        C("Equals is exact", () => new Vector3(1, 2, 3).Equals(new Vector3(1, 2, 3.000001f)), false),
        C("equal vectors hash alike", () => new Vector3(1, 2, 3).GetHashCode() == new Vector3(1, 2, 3).GetHashCode(), true),
        C("Dot", () => Vector3.Dot(new Vector3(1, 2, 3), new Vector3(4, 5, 6)), 32f),
        C("Cross(right, up)", () => Vector3.Cross(Vector3.right, Vector3.up), Vector3.forward),
        C("Cross(up, right)", () => Vector3.Cross(Vector3.up, Vector3.right), new Vector3(0, 0, -1)),
        C("magnitude", () => new Vector3(3, 4, 0).magnitude, 5f),
        C("sqrMagnitude", () => new Vector3(3, 4, 0).sqrMagnitude, 25f),
        C("normalized", () => new Vector3(0, 3, 4).normalized, new Vector3(0, 0.6f, 0.8f)),
        C("Normalize() in place", () => { Vector3 v = new Vector3(0, 0, 7); v.Normalize(); return v; }, Vector3.forward),
        C("Normalize zero", () => Vector3.Normalize(Vector3.zero), Vector3.zero),
        C("Normalize below kEpsilon", () => Vector3.Normalize(new Vector3(1e-6f, 0, 0)), Vector3.zero),
        C("Normalize NaN", () => Vector3.Normalize(new Vector3(NaN, 0, 0)), Vector3.zero),
        C("Normalize infinity", () => new Vector3(Inf, 1, 0).normalized, Vector3.zero),
        // The squared length overflows a float here; the direction is still there.
        C("Normalize large finite", () => new Vector3(3e38f, 3e38f, 0).normalized, new Vector3(0.70710678f, 0.70710678f, 0)),
        C("Distance", () => Vector3.Distance(new Vector3(1, 2, 3), new Vector3(4, 5, 6)), 5.19615242f),
        C("Lerp half", () => Vector3.Lerp(new Vector3(1, 2, 3), new Vector3(4, 5, 6), 0.5f), new Vector3(2.5f, 3.5f, 4.5f)),
        C("Lerp clamps below 0", () => Vector3.Lerp(new Vector3(1, 2, 3), new Vector3(4, 5, 6), -1f), new Vector3(1, 2, 3)),
        C("Lerp clamps above 1", () => Vector3.Lerp(new Vector3(1, 2, 3), new Vector3(4, 5, 6), 2f), new Vector3(4, 5, 6)),
        C("LerpUnclamped past 1", () => Vector3.LerpUnclamped(new Vector3(1, 2, 3), new Vector3(4, 5, 6), 2f), new Vector3(7, 8, 9)),
        C("MoveTowards a step", () => Vector3.MoveTowards(Vector3.zero, new Vector3(10, 0, 0), 3f), new Vector3(3, 0, 0)),
        C("MoveTowards no overshoot", () => Vector3.MoveTowards(Vector3.zero, new Vector3(10, 0, 0), 20f), new Vector3(10, 0, 0)),
        C("Angle right-up", () => Vector3.Angle(Vector3.right, Vector3.up), 90f),
        C("Angle same", () => Vector3.Angle(Vector3.right, new Vector3(5, 0, 0)), 0f),
        C("Angle opposite", () => Vector3.Angle(Vector3.right, Vector3.left), 180f),
        C("Angle with zero", () => Vector3.Angle(Vector3.zero, Vector3.up), 0f),
        C("SignedAngle clockwise about up", () => Vector3.SignedAngle(Vector3.right, Vector3.forward, Vector3.up), -90f),
        C("Project", () => Vector3.Project(new Vector3(1, 1, 0), Vector3.right), Vector3.right),
        C("Project on zero", () => Vector3.Project(new Vector3(1, 1, 0), Vector3.zero), Vector3.zero),
        C("ProjectOnPlane", () => Vector3.ProjectOnPlane(new Vector3(1, 1, 0), Vector3.up), Vector3.right),
        C("Reflect", () => Vector3.Reflect(new Vector3(1, -1, 0), Vector3.up), new Vector3(1, 1, 0)),
        C("ClampMagnitude", () => Vector3.ClampMagnitude(new Vector3(3, 4, 0), 2.5f), new Vector3(1.5f, 2, 0)),
        C("Min", () => Vector3.Min(new Vector3(1, 5, 3), new Vector3(4, 2, 6)), new Vector3(1, 2, 3)),
        C("Max", () => Vector3.Max(new Vector3(1, 5, 3), new Vector3(4, 2, 6)), new Vector3(4, 5, 6)),
        C("Scale", () => Vector3.Scale(new Vector3(1, 2, 3), new Vector3(2, 3, 4)), new Vector3(2, 6, 12)),
        C("indexer", () => new Vector3(1, 2, 3)[2], 3f),
        C("indexer out of range", () => new Vector3(1, 2, 3)[3], typeof(IndexOutOfRangeException)),
        C("constants", () => Vector3.up + Vector3.down + Vector3.left + Vector3.right + Vector3.forward + Vector3.back + Vector3.one, Vector3.one),
        C("to Vector2", () => (Vector2)new Vector3(1, 2, 3), new Vector2(1, 2)),
        C("ToString one decimal", () => new Vector3(1, 2, 3).ToString(), "(1.0, 2.0, 3.0)"),
        C("ToString rounds", () => new Vector3(1.26f, -0.5f, 100f).ToString(), "(1.3, -0.5, 100.0)"),
        C("ToString format", () => new Vector3(1, 2, 3).ToString("F3"), "(1.000, 2.000, 3.000)"),
        C("ToString bad format", () => new Vector3(1, 2, 3).ToString("Q3"), typeof(FormatException)),
    };

    public static readonly Case[] Vector2Rows =
    {
        C("a + b", () => new Vector2(1, 2) + new Vector2(3, 4), new Vector2(4, 6)),
        C("a * b", () => new Vector2(1, 2) * new Vector2(3, 4), new Vector2(3, 8)),
        C("a / 2", () => new Vector2(3, 4) / 2f, new Vector2(1.5f, 2)),
        C("Dot", () => Vector2.Dot(new Vector2(1, 2), new Vector2(3, 4)), 11f),
        C("magnitude", () => new Vector2(3, 4).magnitude, 5f),
        C("normalized", () => new Vector2(0, 5).normalized, Vector2.up),
        C("Normalize zero", () => Vector2.zero.normalized, Vector2.zero),
        C("Normalize NaN", () => new Vector2(NaN, 1).normalized, Vector2.zero),
        C("Angle", () => Vector2.Angle(Vector2.right, Vector2.up), 90f),
        C("SignedAngle counter-clockwise", () => Vector2.SignedAngle(Vector2.right, Vector2.up), 90f),
        C("SignedAngle clockwise", () => Vector2.SignedAngle(Vector2.up, Vector2.right), -90f),
        C("Perpendicular", () => Vector2.Perpendicular(Vector2.right), Vector2.up),
        C("Lerp clamps", () => Vector2.Lerp(Vector2.zero, Vector2.one, 3f), Vector2.one),
        C("== approximate", () => new Vector2(1, 2) == new Vector2(1, 2.000001f), true),
        C("to Vector3", () => (Vector3)new Vector2(1, 2), new Vector3(1, 2, 0)),
        C("ToString", () => new Vector2(1, 2).ToString(), "(1.0, 2.0)"),
    };

    public static readonly Case[] Vector4Rows =
    {
        C("a + b", () => new Vector4(1, 2, 3, 4) + new Vector4(5, 6, 7, 8), new Vector4(6, 8, 10, 12)),
        C("Dot", () => Vector4.Dot(new Vector4(1, 2, 3, 4), new Vector4(5, 6, 7, 8)), 70f),
        C("magnitude", () => new Vector4(1, 1, 1, 1).magnitude, 2f),
        C("normalized", () => new Vector4(0, 0, 0, 2).normalized, new Vector4(0, 0, 0, 1)),
        C("Normalize zero", () => Vector4.Normalize(Vector4.zero), Vector4.zero),
        C("Normalize infinity", () => Vector4.Normalize(new Vector4(0, 0, -Inf, 0)), Vector4.zero),
        C("from Vector3", () => (Vector4)new Vector3(1, 2, 3), new Vector4(1, 2, 3, 0)),
        C("ToString", () => new Vector4(1, 2, 3, 4).ToString(), "(1.0, 2.0, 3.0, 4.0)"),
    };

    public static readonly Case[] QuaternionRows =
    {
        C("identity * identity", () => Quaternion.identity * Quaternion.identity, Quaternion.identity),
        C("Euler(0, 90, 0) * forward", () => Quaternion.Euler(0, 90, 0) * Vector3.forward, Vector3.right),
        C("Euler(90, 0, 0) * forward", () => Quaternion.Euler(90, 0, 0) * Vector3.forward, Vector3.down),
        C("Euler(0, 0, 90) * right", () => Quaternion.Euler(0, 0, 90) * Vector3.right, Vector3.up),
        // The right-hand rotation is applied first.
        C("product applies rhs first", () => Quaternion.Euler(0, 90, 0) * Quaternion.Euler(90, 0, 0) * Vector3.forward, Vector3.down),
        C("product of turns about one axis", () => Quaternion.Euler(0, 90, 0) * Quaternion.Euler(0, 90, 0) == Quaternion.Euler(0, 180, 0), true),
        C("Inverse undoes", () => Quaternion.Inverse(Quaternion.Euler(10, 20, 30)) * Quaternion.Euler(10, 20, 30) == Quaternion.identity, true),
        C("== of -q", () => new Quaternion(0, 0, 0, 1) == new Quaternion(0, 0, 0, -1), false),
        C("Angle", () => Quaternion.Angle(Quaternion.identity, Quaternion.Euler(0, 90, 0)), 90f),
        C("Angle of the same rotation", () => Quaternion.Angle(Quaternion.Euler(0, 30, 0), Quaternion.Euler(0, 30, 0)), 0f),
        C("Angle of -q", () => Quaternion.Angle(new Quaternion(0, 0, 0, 1), new Quaternion(0, 0, 0, -1)), 0f),
        C("Euler round trip", () => Quaternion.Euler(30, 45, 60).eulerAngles, new Vector3(30, 45, 60)),
        C("Euler round trip wraps negatives", () => Quaternion.Euler(-30, 0, 0).eulerAngles, new Vector3(330, 0, 0)),
        C("Euler round trip wraps past 360", () => Quaternion.Euler(0, 400, 0).eulerAngles, new Vector3(0, 40, 0)),
        C("eulerAngles setter", () => { Quaternion q = Quaternion.identity; q.eulerAngles = new Vector3(0, 90, 0); return q * Vector3.forward; }, Vector3.right),
        C("Euler of NaN returns", () => { Quaternion.Euler(NaN, 0, 0); return "returned"; }, "returned"),
        C("Euler of infinity returns", () => { Quaternion.Euler(0, Inf, -Inf); return "returned"; }, "returned"),
        C("Normalize", () => Quaternion.Normalize(new Quaternion(0, 0, 0, 2)), Quaternion.identity),
        C("Normalize zero", () => Quaternion.Normalize(new Quaternion(0, 0, 0, 0)), Quaternion.identity),
        C("Normalize NaN", () => new Quaternion(NaN, 0, 0, 1).normalized, Quaternion.identity),
        C("RotateTowards a step", () => Quaternion.Angle(Quaternion.identity, Quaternion.RotateTowards(Quaternion.identity, Quaternion.Euler(0, 90, 0), 30f)), 30f),
        C("RotateTowards no overshoot", () => Quaternion.RotateTowards(Quaternion.identity, Quaternion.Euler(0, 90, 0), 360f) == Quaternion.Euler(0, 90, 0), true),
        C("indexer", () => Quaternion.identity[3], 1f),
        C("ToString", () => Quaternion.identity.ToString(), "(0.0, 0.0, 0.0, 1.0)"),
    };

    public static readonly Case[] MathfRows =
    {
        C("Approximately tiny difference", () => Mathf.Approximately(1f, 1f + 1e-7f), true),
        C("Approximately 1e-4 apart", () => Mathf.Approximately(1f, 1.0001f), false),
        C("Approximately relative to size", () => Mathf.Approximately(1e6f, 1e6f + 0.5f), true),
        C("Approximately zero and Epsilon", () => Mathf.Approximately(0f, Mathf.Epsilon), true),
        C("Approximately zero and 1e-6", () => Mathf.Approximately(0f, 1e-6f), false),
        C("Approximately NaN", () => Mathf.Approximately(NaN, NaN), false),
        C("Repeat at the length", () => Mathf.Repeat(3f, 3f), 0f),
        C("Repeat below the length", () => Mathf.Repeat(2.9f, 3f), 2.9f),
        C("Repeat negative", () => Mathf.Repeat(-1f, 3f), 2f),
        C("Repeat several lengths", () => Mathf.Repeat(7.5f, 2.5f), 0f),
        C("PingPong at 0", () => Mathf.PingPong(0f, 2f), 0f),
        C("PingPong at the length", () => Mathf.PingPong(2f, 2f), 2f),
        C("PingPong coming back", () => Mathf.PingPong(3f, 2f), 1f),
        C("PingPong back at 0", () => Mathf.PingPong(4f, 2f), 0f),
        C("PingPong negative", () => Mathf.PingPong(-1f, 2f), 1f),
        C("DeltaAngle 180", () => Mathf.DeltaAngle(0f, 180f), 180f),
        C("DeltaAngle 181 is -179", () => Mathf.DeltaAngle(0f, 181f), -179f),
        C("DeltaAngle -180 is 180", () => Mathf.DeltaAngle(0f, -180f), 180f),
        C("DeltaAngle across 0", () => Mathf.DeltaAngle(350f, 10f), 20f),
        C("DeltaAngle back across 0", () => Mathf.DeltaAngle(10f, 350f), -20f),
        C("DeltaAngle past a turn", () => Mathf.DeltaAngle(0f, 540f), 180f),
        C("Clamp above", () => Mathf.Clamp(5f, 0f, 1f), 1f),
        C("Clamp below", () => Mathf.Clamp(-1f, 0f, 1f), 0f),
        C("Clamp int", () => Mathf.Clamp(7, 0, 5), 5),
        C("Clamp01", () => Mathf.Clamp01(2f), 1f),
        C("Lerp", () => Mathf.Lerp(0f, 10f, 0.25f), 2.5f),
        C("Lerp clamps above", () => Mathf.Lerp(0f, 10f, 2f), 10f),
        C("Lerp clamps below", () => Mathf.Lerp(0f, 10f, -1f), 0f),
        C("LerpUnclamped", () => Mathf.LerpUnclamped(0f, 10f, 2f), 20f),
        C("LerpAngle the short way", () => Mathf.LerpAngle(350f, 10f, 0.5f), 360f),
        C("InverseLerp", () => Mathf.InverseLerp(10f, 20f, 15f), 0.5f),
        C("InverseLerp of an empty range", () => Mathf.InverseLerp(5f, 5f, 5f), 0f),
        C("MoveTowards", () => Mathf.MoveTowards(0f, 10f, 3f), 3f),
        C("MoveTowards no overshoot", () => Mathf.MoveTowards(0f, 10f, 30f), 10f),
        C("MoveTowardsAngle across 0", () => Mathf.MoveTowardsAngle(350f, 10f, 5f), 355f),
        C("SmoothStep half", () => Mathf.SmoothStep(0f, 1f, 0.5f), 0.5f),
        C("SmoothStep clamps", () => Mathf.SmoothStep(0f, 1f, 2f), 1f),
        C("Sign of -2", () => Mathf.Sign(-2f), -1f),
        C("Sign of 0", () => Mathf.Sign(0f), 1f),
        C("RoundToInt halves to even", () => Mathf.RoundToInt(2.5f) * 10 + Mathf.RoundToInt(3.5f), 24),
        C("FloorToInt negative", () => Mathf.FloorToInt(-0.5f), -1),
        C("CeilToInt negative", () => Mathf.CeilToInt(-0.5f), 0),
        C("Min of no values", () => Mathf.Min(new float[0]), 0f),
        C("Max of values", () => Mathf.Max(1f, 5f, 3f), 5f),
        C("Abs int", () => Mathf.Abs(-3), 3),
        C("Abs int.MinValue", () => Mathf.Abs(int.MinValue), int.MinValue),
        C("Deg2Rad", () => 180f * Mathf.Deg2Rad, Mathf.PI),
        C("Sqrt", () => Mathf.Sqrt(16f), 4f),
        C("Sin", () => Mathf.Sin(Mathf.PI / 2f), 1f),
        C("Clamp NaN", () => Mathf.Clamp(NaN, 0f, 1f), NaN),
        C("Lerp NaN", () => Mathf.Lerp(0f, 10f, NaN), NaN),
        C("Sqrt -1", () => Mathf.Sqrt(-1f), NaN),
        C("Repeat NaN", () => Mathf.Repeat(NaN, 3f), NaN),
        C("DeltaAngle NaN", () => Mathf.DeltaAngle(NaN, 0f), NaN),
        C("RoundToInt NaN returns", () => { Mathf.RoundToInt(NaN); return "returned"; }, "returned"),
    };

    public static readonly Case[] ColorRows =
    {
        C("red + blue", () => Color.red + Color.blue, new Color(1, 0, 1, 2)),
        C("white * 0.5", () => Color.white * 0.5f, new Color(0.5f, 0.5f, 0.5f, 0.5f)),
        C("Lerp half", () => Color.Lerp(Color.black, Color.white, 0.5f), new Color(0.5f, 0.5f, 0.5f, 1)),
        C("Lerp clamps", () => Color.Lerp(Color.black, Color.white, 5f), Color.white),
        C("grayscale of white", () => Color.white.grayscale, 1f),
        C("opaque by default", () => new Color(0.1f, 0.2f, 0.3f).a, 1f),
        C("ToString", () => Color.red.ToString(), "RGBA(1.000, 0.000, 0.000, 1.000)"),
        C("to Color32 rounds", () => ((Color32)new Color(1, 0.5f, 0, 1)).ToString(), "RGBA(255, 128, 0, 255)"),
        C("to Color32 clamps", () => ((Color32)new Color(2, -1, NaN, 1)).ToString(), "RGBA(255, 0, 0, 255)"),
        C("from Color32", () => (Color)new Color32(255, 0, 0, 255), Color.red),
        C("RGBToHSV of red", () => { float h, s, v; Color.RGBToHSV(Color.red, out h, out s, out v); return new Vector3(h, s, v); }, new Vector3(0, 1, 1)),
        C("HSVToRGB a third round", () => Color.HSVToRGB(1f / 3f, 1f, 1f), Color.green),
        C("HSVToRGB two thirds round", () => Color.HSVToRGB(2f / 3f, 1f, 1f), Color.blue),
        C("== approximate", () => new Color(1, 0, 0, 1) == new Color(1, 0, 0.000001f, 1), true),
    };

    public static readonly Case[] RectRows =
    {
        C("Contains inside", () => new Rect(0, 0, 10, 5).Contains(new Vector2(5, 2)), true),
        C("Contains the minimum corner", () => new Rect(0, 0, 10, 5).Contains(new Vector2(0, 0)), true),
        C("Contains excludes the maximum edge", () => new Rect(0, 0, 10, 5).Contains(new Vector2(10, 2)), false),
        C("Contains of a flipped rect", () => new Rect(10, 0, -10, 5).Contains(new Vector3(5, 2, 0)), false),
        C("Contains of a flipped rect, allowed", () => new Rect(10, 0, -10, 5).Contains(new Vector3(5, 2, 0), true), true),
        C("Overlaps", () => new Rect(0, 0, 10, 5).Overlaps(new Rect(9, 4, 5, 5)), true),
        C("Overlaps touching", () => new Rect(0, 0, 10, 5).Overlaps(new Rect(10, 0, 5, 5)), false),
        C("center", () => new Rect(0, 0, 10, 5).center, new Vector2(5, 2.5f)),
        C("xMin keeps xMax", () => { Rect r = new Rect(0, 0, 10, 5); r.xMin = 2; return new Vector2(r.width, r.xMax); }, new Vector2(8, 10)),
        C("xMax moves the edge", () => { Rect r = new Rect(1, 0, 10, 5); r.xMax = 20; return r.width; }, 19f),
        C("MinMaxRect", () => Rect.MinMaxRect(1, 2, 4, 6) == new Rect(1, 2, 3, 4), true),
        C("ToString", () => new Rect(0, 0, 10, 5).ToString(), "(x:0.00, y:0.00, width:10.00, height:5.00)"),
    };

    public static readonly Case[] BoundsRows =
    {
        C("min", () => new Bounds(Vector3.zero, new Vector3(2, 2, 2)).min, new Vector3(-1, -1, -1)),
        C("Encapsulate a point", () => { Bounds b = new Bounds(Vector3.zero, new Vector3(2, 2, 2)); b.Encapsulate(new Vector3(3, 0, 0)); return b.center + b.size * 10; }, new Vector3(41, 20, 20)),
        C("Expand", () => { Bounds b = new Bounds(Vector3.zero, new Vector3(2, 2, 2)); b.Expand(2); return b.size; }, new Vector3(4, 4, 4)),
        C("Intersects touching", () => new Bounds(Vector3.zero, Vector3.one * 2).Intersects(new Bounds(new Vector3(2, 0, 0), Vector3.one * 2)), true),
        C("Intersects apart", () => new Bounds(Vector3.zero, Vector3.one * 2).Intersects(new Bounds(new Vector3(3, 0, 0), Vector3.one * 2)), false),
        C("Contains (bound)", () => new Bounds(Vector3.zero, Vector3.one * 2).Contains(new Vector3(0.5f, 0.5f, 0.5f)), true),
        C("ToString", () => new Bounds(Vector3.zero, Vector3.one).ToString(), "Center: (0.0, 0.0, 0.0), Extents: (0.5, 0.5, 0.5)"),
    };

    public static readonly Case[] Matrix4x4Rows =
    {
        C("identity MultiplyPoint", () => Matrix4x4.identity.MultiplyPoint(new Vector3(1, 2, 3)), new Vector3(1, 2, 3)),
        C("Translate MultiplyPoint", () => Matrix4x4.Translate(new Vector3(1, 2, 3)).MultiplyPoint(Vector3.zero), new Vector3(1, 2, 3)),
        C("Translate MultiplyVector", () => Matrix4x4.Translate(new Vector3(1, 2, 3)).MultiplyVector(Vector3.one), Vector3.one),
        C("indexer row 0 column 3", () => Matrix4x4.Translate(new Vector3(1, 2, 3))[0, 3], 1f),
        C("GetColumn", () => Matrix4x4.Translate(new Vector3(1, 2, 3)).GetColumn(3), new Vector4(1, 2, 3, 1)),
        C("product", () => (Matrix4x4.Translate(new Vector3(1, 2, 3)) * Matrix4x4.Scale(new Vector3(2, 2, 2))).MultiplyPoint(Vector3.one), new Vector3(3, 4, 5)),
        C("determinant of a scale", () => Matrix4x4.Scale(new Vector3(2, 3, 4)).determinant, 24f),
        // TRS and inverse are bound: the managed products agree with them.
        C("TRS (bound)", () => Matrix4x4.TRS(new Vector3(1, 0, 0), Quaternion.Euler(0, 90, 0), Vector3.one).MultiplyPoint(Vector3.forward), new Vector3(2, 0, 0)),
        C("inverse (bound)", () => Matrix4x4.Translate(new Vector3(1, 2, 3)).inverse.MultiplyPoint(Vector3.zero), new Vector3(-1, -2, -3)),
        C("matrix times vector", () => Matrix4x4.Scale(new Vector3(2, 3, 4)) * new Vector4(1, 1, 1, 1), new Vector4(2, 3, 4, 1)),
        C("ToString first row", () => Matrix4x4.identity.ToString().Split('\n')[0], "1.00000\t0.00000\t0.00000\t0.00000"),
    };

    public static int Run()
    {
        return CaseTable.Run("Vector3", Vector3Rows) + CaseTable.Run("Vector2", Vector2Rows) +
               CaseTable.Run("Vector4", Vector4Rows) + CaseTable.Run("Quaternion", QuaternionRows) +
               CaseTable.Run("Mathf", MathfRows) + CaseTable.Run("Color", ColorRows) +
               CaseTable.Run("Rect", RectRows) + CaseTable.Run("Bounds", BoundsRows) +
               CaseTable.Run("Matrix4x4", Matrix4x4Rows);
    }
}
