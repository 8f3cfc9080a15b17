using System;
using ZelvaEngine;
using static CaseTable;

// Rect's containment, overlap and edge setters. Values worked out by hand.
public static class RectCases
{
    public static readonly Case[] Rows =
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

    public static int Run() { return CaseTable.Run("Rect", Rows); }
}
