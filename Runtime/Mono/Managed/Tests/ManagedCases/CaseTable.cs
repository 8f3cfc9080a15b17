using System;
using ZelvaEngine;

// Rows of managed test cases run inside the player: each row names itself, computes a value
// and gives the value worked out by hand. An exception is the row's value as its type, so a
// row can expect one (typeof(FormatException)). Floats and the float structures match within
// a relative 1e-4 (NaN matches NaN, infinities match exactly); other values match by Equals.
public sealed class Case
{
    public readonly string name;
    public readonly Func<object> compute;
    public readonly object expected;

    public Case(string name, Func<object> compute, object expected)
    {
        this.name = name;
        this.compute = compute;
        this.expected = expected;
    }
}

public static class CaseTable
{
    public const float NaN = float.NaN;
    public const float Inf = float.PositiveInfinity;

    // A row ("using static CaseTable;" lets the tables write C(...), NaN and Inf).
    public static Case C(string name, Func<object> compute, object expected) { return new Case(name, compute, expected); }

    // Prints one "ManagedCases: FAIL ..." line per failing row and a count line per table;
    // gives the number of failed rows.
    public static int Run(string table, Case[] rows)
    {
        int failed = 0;
        foreach (Case row in rows)
        {
            object actual;
            try { actual = row.compute(); }
            catch (Exception e) { actual = e.GetType(); }
            if (Matches(actual, row.expected))
                continue;
            failed++;
            Debug.Log("ManagedCases: FAIL " + table + ": " + row.name + ": got " + Describe(actual) + ", expected " + Describe(row.expected));
        }
        Debug.Log("ManagedCases: " + table + " " + rows.Length + " rows, " + failed + " failed");
        return failed;
    }

    static bool Near(float actual, float expected)
    {
        if (float.IsNaN(expected))
            return float.IsNaN(actual);
        if (float.IsInfinity(expected))
            return actual == expected;
        return Math.Abs(actual - expected) <= 1e-4f * Math.Max(1f, Math.Abs(expected));
    }

    static bool Matches(object actual, object expected)
    {
        if (expected is float)
            return actual is float && Near((float)actual, (float)expected);
        if (expected is Vector2)
        {
            if (!(actual is Vector2)) return false;
            Vector2 a = (Vector2)actual, e = (Vector2)expected;
            return Near(a.x, e.x) && Near(a.y, e.y);
        }
        if (expected is Vector3)
        {
            if (!(actual is Vector3)) return false;
            Vector3 a = (Vector3)actual, e = (Vector3)expected;
            return Near(a.x, e.x) && Near(a.y, e.y) && Near(a.z, e.z);
        }
        if (expected is Vector4)
        {
            if (!(actual is Vector4)) return false;
            Vector4 a = (Vector4)actual, e = (Vector4)expected;
            return Near(a.x, e.x) && Near(a.y, e.y) && Near(a.z, e.z) && Near(a.w, e.w);
        }
        if (expected is Quaternion)
        {
            if (!(actual is Quaternion)) return false;
            Quaternion a = (Quaternion)actual, e = (Quaternion)expected;
            return Near(a.x, e.x) && Near(a.y, e.y) && Near(a.z, e.z) && Near(a.w, e.w);
        }
        if (expected is Color)
        {
            if (!(actual is Color)) return false;
            Color a = (Color)actual, e = (Color)expected;
            return Near(a.r, e.r) && Near(a.g, e.g) && Near(a.b, e.b) && Near(a.a, e.a);
        }
        return Equals(actual, expected);
    }

    static string Describe(object value)
    {
        if (value == null) return "null";
        if (value is float) return ((float)value).ToString("R");
        if (value is Vector2) return ((Vector2)value).ToString("R");
        if (value is Vector3) return ((Vector3)value).ToString("R");
        if (value is Vector4) return ((Vector4)value).ToString("R");
        if (value is Quaternion) return ((Quaternion)value).ToString("R");
        if (value is Color) return ((Color)value).ToString("R");
        if (value is Type) return "exception " + ((Type)value).Name;
        if (value is string) return "\"" + value + "\"";
        return value.ToString();
    }
}
