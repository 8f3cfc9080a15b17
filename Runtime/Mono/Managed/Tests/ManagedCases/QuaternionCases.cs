using System;
using ZelvaEngine;
using static CaseTable;

// Quaternion's products and comparisons; the rows with Euler also run the bound conversions,
// so they check that the managed products and the engine's conversions agree on one
// convention (round trips through eulerAngles, non-finite angles). Values worked out by hand.
public static class QuaternionCases
{
    public static readonly Case[] Rows =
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

    public static int Run() { return CaseTable.Run("Quaternion", Rows); }
}
