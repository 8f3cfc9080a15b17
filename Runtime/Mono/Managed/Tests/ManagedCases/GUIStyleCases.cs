using System;
using ZelvaEngine;
using static CaseTable;

// A style's looks and offsets: each read hands out the style's one wrapper of that record, so
// the GUI's reads of margins and paddings in every pass make no garbage (every wrapper class
// has a finalizer, and finalizable garbage outlives a minor collection), while a kept wrapper
// still sees what is written into the style.
public static class GUIStyleCases
{
    static bool SameAtEveryRead(Func<GUIStyle, object> read)
    {
        GUIStyle style = new GUIStyle();
        return ReferenceEquals(read(style), read(style));
    }

    // The bytes this thread allocates in 1,000 reads of every look and offset of one style.
    static long BytesOfManyReads()
    {
        GUIStyle style = new GUIStyle();
        object kept = null;
        long before = GC.GetAllocatedBytesForCurrentThread();
        for (int i = 0; i < 1000; ++i)
        {
            kept = style.border; kept = style.margin; kept = style.padding; kept = style.overflow;
            kept = style.normal; kept = style.hover; kept = style.active; kept = style.focused;
            kept = style.onNormal; kept = style.onHover; kept = style.onActive; kept = style.onFocused;
        }
        long grown = GC.GetAllocatedBytesForCurrentThread() - before;
        GC.KeepAlive(kept);
        return grown;
    }

    public static readonly Case[] Rows =
    {
        C("border is one object at every read", () => SameAtEveryRead(s => s.border), true),
        C("margin is one object at every read", () => SameAtEveryRead(s => s.margin), true),
        C("padding is one object at every read", () => SameAtEveryRead(s => s.padding), true),
        C("overflow is one object at every read", () => SameAtEveryRead(s => s.overflow), true),
        C("normal is one object at every read", () => SameAtEveryRead(s => s.normal), true),
        C("onFocused is one object at every read", () => SameAtEveryRead(s => s.onFocused), true),
        C("margin and padding are different objects", () => { GUIStyle s = new GUIStyle(); return ReferenceEquals(s.margin, s.padding); }, false),
        // A wrapper made per read would be 12,000 objects of 32 bytes or more: far past this bound.
        C("1000 reads of every look and offset allocate under 64 KiB", () => BytesOfManyReads() < 64 * 1024, true),
        C("a kept margin sees a margin assigned later", () =>
        {
            GUIStyle s = new GUIStyle();
            RectOffset kept = s.margin;
            s.margin = new RectOffset(1, 2, 3, 4);
            return kept.ToString();
        }, "RectOffset (l:1 r:2 t:3 b:4)"),
        C("a write through the read margin reaches the style", () =>
        {
            GUIStyle s = new GUIStyle();
            s.margin.left = 7;
            return s.margin.left;
        }, 7),
        C("a kept normal sees a text colour set later", () =>
        {
            GUIStyle s = new GUIStyle();
            GUIStyleState kept = s.normal;
            s.normal.textColor = new Color(1, 0, 0, 1);
            return kept.textColor;
        }, new Color(1, 0, 0, 1)),
        C("a copied style has offsets of its own", () =>
        {
            GUIStyle s = new GUIStyle();
            s.padding = new RectOffset(5, 6, 7, 8);
            GUIStyle copy = new GUIStyle(s);
            copy.padding.left = 9;
            return (ReferenceEquals(copy.padding, s.padding) ? "shared " : "own ") + s.padding.left + " " + copy.padding.left;
        }, "own 5 9"),
    };

    public static int Run() { return CaseTable.Run("GUIStyle", Rows); }
}
