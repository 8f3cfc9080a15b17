using System;
using ZelvaEngine;
using static CaseTable;

// Color's arithmetic, interpolation, HSV conversions and the Color32 conversions (rounded and
// clamped). Values worked out by hand.
public static class ColorCases
{
    public static readonly Case[] Rows =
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

    public static int Run() { return CaseTable.Run("Color", Rows); }
}
