using System;
using ZelvaEngine;
using static CaseTable;

// Bounds' growth and intersection managed, and a bound query. Values worked out by hand.
public static class BoundsCases
{
    public static readonly Case[] Rows =
    {
        C("min", () => new Bounds(Vector3.zero, new Vector3(2, 2, 2)).min, new Vector3(-1, -1, -1)),
        C("Encapsulate a point", () => { Bounds b = new Bounds(Vector3.zero, new Vector3(2, 2, 2)); b.Encapsulate(new Vector3(3, 0, 0)); return b.center + b.size * 10; }, new Vector3(41, 20, 20)),
        C("Expand", () => { Bounds b = new Bounds(Vector3.zero, new Vector3(2, 2, 2)); b.Expand(2); return b.size; }, new Vector3(4, 4, 4)),
        C("Intersects touching", () => new Bounds(Vector3.zero, Vector3.one * 2).Intersects(new Bounds(new Vector3(2, 0, 0), Vector3.one * 2)), true),
        C("Intersects apart", () => new Bounds(Vector3.zero, Vector3.one * 2).Intersects(new Bounds(new Vector3(3, 0, 0), Vector3.one * 2)), false),
        C("Contains (bound)", () => new Bounds(Vector3.zero, Vector3.one * 2).Contains(new Vector3(0.5f, 0.5f, 0.5f)), true),
        C("ToString", () => new Bounds(Vector3.zero, Vector3.one).ToString(), "Center: (0.0, 0.0, 0.0), Extents: (0.5, 0.5, 0.5)"),
    };

    public static int Run() { return CaseTable.Run("Bounds", Rows); }
}
