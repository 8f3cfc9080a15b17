using System;
using ZelvaEngine;
using static CaseTable;

// Mathf's helpers at their edges (Approximately, Repeat, PingPong, DeltaAngle, clamping) and
// with NaN arguments, which return without throwing. Values worked out by hand.
public static class MathfCases
{
    public static readonly Case[] Rows =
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

    public static int Run() { return CaseTable.Run("Mathf", Rows); }
}
