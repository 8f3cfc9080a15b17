using System;
using ZelvaEngine;
using static CaseTable;

// Vector2's operators, angles and conversions. Values worked out by hand.
public static class Vector2Cases
{
    public static readonly Case[] Rows =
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

    public static int Run() { return CaseTable.Run("Vector2", Rows); }
}
