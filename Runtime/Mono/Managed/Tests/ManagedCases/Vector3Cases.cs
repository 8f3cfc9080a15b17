using System;
using ZelvaEngine;
using static CaseTable;

// Vector3's operators, constants and geometry, its normalisation at the edges (zero, NaN,
// infinite and overflowing lengths) and its printed forms. Values worked out by hand.
public static class Vector3Cases
{
    public static readonly Case[] Rows =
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

    public static int Run() { return CaseTable.Run("Vector3", Rows); }
}
