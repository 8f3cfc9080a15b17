using System;
using System.Reflection;
using ZelvaEngine;

// Calls the style and state classes as a script does and describes what comes back.
public static class GUIBindingProbe
{
    static string Raised(Action action)
    {
        try
        {
            action();
            return "none";
        }
        catch (Exception e)
        {
            return e.GetType().Name + ": " + e.Message;
        }
    }

    static object CallPrivate(object target, string method, params object[] arguments)
    {
        try
        {
            return target.GetType().GetMethod(method, BindingFlags.NonPublic | BindingFlags.Instance).Invoke(target, arguments);
        }
        catch (TargetInvocationException e)
        {
            throw e.InnerException;
        }
    }

    static string Describe(Rect r) { return r.x + " " + r.y + " " + r.width + " " + r.height; }

    public static string NewStyle()
    {
        GUIStyle style = new GUIStyle();
        return style.richText + " " + style.stretchWidth + " " + style.stretchHeight + " " + style.wordWrap + " " +
               style.fontSize + " " + (int)style.alignment + " " + style.name.Length + " " + style.normal.textColor.a +
               " " + style.border.left;
    }

    // Every field written, read back, and copied by the copy constructor.
    public static string StyleFields()
    {
        GUIStyle style = new GUIStyle();
        style.name = "box";
        style.imagePosition = ImagePosition.TextOnly;
        style.alignment = TextAnchor.LowerRight;
        style.wordWrap = true;
        style.clipping = TextClipping.Clip;
        style.contentOffset = new Vector2(1.5f, -2f);
        style.fixedWidth = 40;
        style.fixedHeight = 12.5f;
        style.stretchWidth = false;
        style.stretchHeight = true;
        style.fontSize = 14;
        style.fontStyle = FontStyle.Italic;
        style.richText = false;
        style.padding.left = 7;
        style.onActive.textColor = new Color(0.5f, 0, 0, 1);
        GUIStyle copy = new GUIStyle(style);
        return copy.name + " " + (int)copy.imagePosition + " " + (int)copy.alignment + " " + copy.wordWrap + " " +
               (int)copy.clipping + " " + copy.contentOffset.x + " " + copy.contentOffset.y + " " + copy.fixedWidth +
               " " + copy.fixedHeight + " " + copy.stretchWidth + " " + copy.stretchHeight + " " + copy.fontSize + " " +
               (int)copy.fontStyle + " " + copy.richText + " " + copy.padding.left + " " + copy.onActive.textColor.r;
    }

    public static string Offsets()
    {
        RectOffset offset = new RectOffset(1, 2, 3, 4);
        Rect rect = new Rect(10, 20, 30, 40);
        Rect grown = offset.Add(rect);
        return Describe(grown) + " | " + Describe(offset.Remove(grown)) + " | " + offset.horizontal + " " + offset.vertical;
    }

    // A state or offset taken from a style and assigned to another copies the values.
    public static string AssignIntoStyle()
    {
        GUIStyle style = new GUIStyle();
        style.margin = new RectOffset(5, 6, 7, 8);
        GUIStyleState state = new GUIStyleState();
        state.textColor = new Color(0, 1, 0, 1);
        style.hover = state;
        state.textColor = new Color(0, 0, 1, 1);
        return style.margin.ToString() + " " + style.hover.textColor.g + " " + style.hover.textColor.b;
    }

    public static string Font()
    {
        GUIStyle style = new GUIStyle();
        style.font = null;
        return style.font == null ? "null" : "font";
    }

    public static string BadIndices()
    {
        GUIStyle style = new GUIStyle();
        return Raised(() => CallPrivate(style, "GetStyleStatePtr", 8)) + " | " +
               Raised(() => CallPrivate(style, "GetStyleStatePtr", -1)) + " | " +
               Raised(() => CallPrivate(style, "GetRectOffsetPtr", 4)) + " | " +
               Raised(() => CallPrivate(style, "AssignRectOffset", -1, IntPtr.Zero)) + " | " +
               Raised(() => CallPrivate(style, "AssignStyleState", 8, IntPtr.Zero));
    }

    // An offset of a style runs its Cleanup: the style's record is left alone.
    public static string BorrowedCleanup()
    {
        GUIStyle style = new GUIStyle();
        style.border.left = 9;
        RectOffset border = style.border;
        CallPrivate(border, "Cleanup");
        GUIStyleState normal = style.normal;
        CallPrivate(normal, "Cleanup");
        return style.border.left + " " + style.normal.textColor.a;
    }

    // Objects whose records are null: made without their constructors.
    public static string NullRecords()
    {
        GUIStyle style = (GUIStyle)System.Runtime.Serialization.FormatterServices.GetUninitializedObject(typeof(GUIStyle));
        RectOffset offset = (RectOffset)System.Runtime.Serialization.FormatterServices.GetUninitializedObject(typeof(RectOffset));
        Event e = (Event)System.Runtime.Serialization.FormatterServices.GetUninitializedObject(typeof(Event));
        GC.SuppressFinalize(style);
        GC.SuppressFinalize(offset);
        GC.SuppressFinalize(e);
        return Raised(() => { var n = style.name; }) + " | " + Raised(() => { var l = offset.left; }) + " | " +
               Raised(() => e.Use()) + " | " + Raised(() => new GUIStyle(style)) + " | " + Raised(() => new Event(e));
    }

    public static string EventRecord()
    {
        Event e = new Event();
        string fresh = "[" + e.commandName + "] " + (int)e.rawType;
        e.commandName = "Copy";
        e.commandName = "Paste";
        e.mousePosition = new Vector2(3, 4);
        e.delta = new Vector2(-1, 2);
        e.button = 2;
        e.modifiers = EventModifiers.Shift | EventModifiers.Alt;
        e.pressure = 0.5f;
        e.clickCount = 3;
        e.character = 'z';
        e.keyCode = KeyCode.Space;
        Event copy = new Event(e);
        e.Use();
        return fresh + " | " + copy.commandName + " " + copy.mousePosition.x + " " + copy.mousePosition.y + " " +
               copy.delta.x + " " + copy.delta.y + " " + copy.button + " " + (int)copy.modifiers + " " + copy.pressure +
               " " + copy.clickCount + " " + copy.character + " " + (int)copy.keyCode + " | " + (int)e.rawType + " " +
               (int)e.type;
    }

    public static string PopEmpty()
    {
        Event e = new Event();
        e.button = 5;
        e.commandName = "keep";
        bool popped = Event.PopEvent(e);
        return popped + " " + Event.GetEventCount() + " " + e.button + " " + e.commandName + " " + (int)e.rawType;
    }

    // A pointer the bindings did not make is refused; a live record may be borrowed, and the
    // borrower's Cleanup leaves it to its owner.
    public static string AdoptPointers()
    {
        Event owner = new Event();
        owner.button = 4;
        Event borrower = (Event)System.Runtime.Serialization.FormatterServices.GetUninitializedObject(typeof(Event));
        string foreign = Raised(() => CallPrivate(borrower, "InitPtr", new IntPtr(0x1234)));
        string live = Raised(() => CallPrivate(borrower, "InitPtr", (IntPtr)typeof(Event).GetField("m_Ptr", BindingFlags.NonPublic | BindingFlags.Instance).GetValue(owner)));
        int seen = borrower.button;
        CallPrivate(borrower, "Cleanup");
        GC.SuppressFinalize(borrower);
        MethodInfo setNative = typeof(Event).GetMethod("Internal_SetNativeEvent", BindingFlags.NonPublic | BindingFlags.Static);
        string native = Raised(() =>
        {
            try { setNative.Invoke(null, new object[] { new IntPtr(0x5678) }); }
            catch (TargetInvocationException ex) { throw ex.InnerException; }
        });
        return foreign + " | " + live + " " + seen + " | " + owner.button + " | " + native;
    }

    public static string GUIState()
    {
        GUI.tooltip = "";
        string empty = GUI.tooltip == null ? "null" : "[" + GUI.tooltip + "]";
        GUI.tooltip = "tip";
        string tip = GUI.tooltip;
        int first = GUIUtility.GetPermanentControlID();
        int second = GUIUtility.GetPermanentControlID();
        GUI.color = new Color(1, 0.5f, 0.25f, 1);
        GUI.enabled = false;
        GUI.changed = true;
        GUI.depth = -3;
        GUIUtility.hotControl = 77;
        GUIUtility.keyboardControl = 12;
        string state = GUI.color.g + " " + GUI.enabled + " " + GUI.changed + " " + GUI.depth + " " + GUIUtility.hotControl +
                       " " + GUIUtility.keyboardControl;
        GUI.enabled = true;
        GUI.changed = false;
        GUI.depth = 0;
        GUIUtility.hotControl = 0;
        GUIUtility.keyboardControl = 0;
        GUI.color = new Color(1, 1, 1, 1);
        GUI.tooltip = "";
        return empty + " " + tip + " " + (second - first) + " | " + state;
    }

    public static string FlashSpeed()
    {
        float speed = new GUISettings().cursorFlashSpeed;
        return float.IsPositiveInfinity(speed) ? "infinity" : speed.ToString("R");
    }
}
