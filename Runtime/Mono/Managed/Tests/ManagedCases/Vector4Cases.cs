using System;
using ZelvaEngine;
using static CaseTable;

// Vector4's operators, normalisation and conversions. Values worked out by hand.
public static class Vector4Cases
{
    public static readonly Case[] Rows =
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

    public static int Run() { return CaseTable.Run("Vector4", Rows); }
}
