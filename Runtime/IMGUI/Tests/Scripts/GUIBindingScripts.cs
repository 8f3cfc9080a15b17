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

    // The real time the text cursor's blinking counts from, as the style's cursor drawing reads it.
    public static string FlashOffset()
    {
        System.Reflection.MethodInfo offset = typeof(GUIStyle).GetMethod("Internal_GetCursorFlashOffset",
            System.Reflection.BindingFlags.Static | System.Reflection.BindingFlags.NonPublic);
        return ((float)offset.Invoke(null, null)).ToString("R", System.Globalization.CultureInfo.InvariantCulture);
    }

    // ---- controls, windows, the clip stack, the clipboard and measuring with a content

    static GUIStyle BareStyle()
    {
        GUIStyle style = (GUIStyle)System.Runtime.Serialization.FormatterServices.GetUninitializedObject(typeof(GUIStyle));
        GC.SuppressFinalize(style);
        return style;
    }

    // On a repaint at a mouse inside (0, 0, 100, 100): a label and a button set their tooltips,
    // a null content is drawn as an empty one, and the button takes exactly one control ID.
    public static string RepaintControls()
    {
        GUIStyle style = new GUIStyle();
        Rect area = new Rect(0, 0, 100, 100);
        GUI.tooltip = "";
        GUI.Label(area, new GUIContent("a", "label tip"), style);
        string label = GUI.tooltip;
        GUI.tooltip = "";
        GUI.Label(area, (GUIContent)null, style);
        string none = GUI.tooltip == null ? "null" : GUI.tooltip;
        int before = GUIUtility.GetControlID(FocusType.Passive);
        bool pressed = GUI.Button(area, new GUIContent("b", "button tip"), style);
        int after = GUIUtility.GetControlID(FocusType.Passive);
        string button = GUI.tooltip;
        GUI.tooltip = "";
        return label + " | " + none + " | " + button + " " + pressed + " " + (after - before) + " | " +
               Raised(() => GUI.Label(area, "x", BareStyle())) + " | " + Raised(() => GUI.Button(area, "x", BareStyle()));
    }

    // A press then a release inside: the button fires on the release, the toggle flips.
    public static string PressButton() { return GUI.Button(new Rect(0, 0, 100, 100), "b", new GUIStyle()) + " " + GUIUtility.hotControl; }
    public static string PressToggle(int id, bool value)
    {
        return GUI.Toggle(new Rect(0, 0, 100, 100), id, value, new GUIContent("t"), new GUIStyle()) + " " + GUIUtility.hotControl;
    }

    static string Describe4(Rect r) { return r.x + " " + r.y + " " + r.width + " " + r.height; }

    public static string Windows()
    {
        GUIStyle style = new GUIStyle();
        GUI.WindowFunction nothing = id => {};
        string bare = Describe4(GUILayoutUtility.GetWindowsBounds()) + " " + Describe4(GUILayoutUtility.GetWindowRect(1));
        Rect first = GUI.Window(1, new Rect(10, 20, 30, 40), nothing, new GUIContent("one"), style);
        GUI.Window(2, new Rect(100, 5, 10, 10), nothing, "two");
        GUILayoutUtility.MoveWindow(1, new Rect(0, 0, 30, 40));
        string moved = Describe4(GUILayoutUtility.GetWindowRect(1));
        Rect again = GUI.Window(1, new Rect(10, 20, 30, 40), nothing, new GUIContent("one"), style);
        Rect third = GUI.Window(1, new Rect(10, 20, 30, 40), nothing, new GUIContent("one"), style);
        string modalBefore = GUIUtility.hasModalWindow.ToString();
        Rect modal = GUI.ModalWindow(3, new Rect(1, 2, 3, 4), nothing, "modal");
        string modalAfter = GUIUtility.hasModalWindow.ToString();
        GUI.BringWindowToFront(2);
        GUI.BringWindowToBack(1);
        GUI.FocusWindow(2);
        GUI.UnfocusWindow();
        GUI.DragWindow(); // outside a window's function: refused
        return bare + " | " + Describe4(first) + " | " + moved + " " + Describe4(again) + " " + Describe4(third) + " | " +
               Describe4(GUILayoutUtility.GetWindowsBounds()) + " | " + modalBefore + " " + modalAfter + " " + Describe4(modal);
    }

    // Inside a pass whose root group is the screen: a pushed group, conversions, the matrix.
    public static string Clip()
    {
        string root = Describe4(GUIClip.GetTopRect()) + " " + GUIClip.enabled;
        GUIClip.Push(new Rect(100, 50, 200, 100), new Vector2(0, 0), new Vector2(0, 0), false);
        Vector2 p = GUIClip.Unclip(new Vector2(20, 30));
        Vector2 q = GUIClip.Clip(new Vector2(120, 80));
        Rect r = GUIClip.Unclip(new Rect(1, 2, 3, 4));
        Rect c = GUIClip.Clip(new Rect(101, 52, 3, 4));
        string group = Describe4(GUIClip.GetTopRect()) + " " + Describe4(GUIClip.topmostRect) + " " + Describe4(GUIClip.visibleRect);
        Vector2 mouse = GUIClip.GetAbsoluteMousePosition();
        GUIClip.Reapply();
        GUIClip.Pop();
        Matrix4x4 m = Matrix4x4.identity;
        m.m00 = 2;
        m.m03 = 5;
        GUIClip.SetMatrix(m);
        Vector2 scaled = GUIClip.Unclip(new Vector2(1, 1));
        Matrix4x4 read = GUIClip.GetMatrix();
        Matrix4x4 flat = Matrix4x4.identity;
        flat.m22 = 0;
        GUIClip.SetMatrix(flat); // not invertible: refused
        string kept = (GUIClip.GetMatrix() == m).ToString();
        GUIClip.SetMatrix(Matrix4x4.identity);
        return root + " | " + p.x + " " + p.y + " " + q.x + " " + q.y + " " + Describe4(r) + " " + Describe4(c) + " | " + group + " | " +
               mouse.x + " " + mouse.y + " | " + scaled.x + " " + scaled.y + " " + read.m00 + " " + read.m03 + " " + kept;
    }

    public static string CopyBufferAndTextField()
    {
        GUIUtility.systemCopyBuffer = "caf\u00e9 \u4e2d";
        string copied = GUIUtility.systemCopyBuffer;
        PropertyInfo field = typeof(GUIUtility).GetProperty("textFieldInput", BindingFlags.NonPublic | BindingFlags.Static);
        field.SetValue(null, true, null);
        string on = field.GetValue(null, null).ToString();
        field.SetValue(null, false, null);
        return "[" + copied + "] " + copied.Length + " " + on + " " + field.GetValue(null, null);
    }

    public static string Skins()
    {
        MethodInfo builtin = typeof(GUIUtility).GetMethod("Internal_GetBuiltinSkin", BindingFlags.NonPublic | BindingFlags.Static);
        MethodInfo defaults = typeof(GUIUtility).GetMethod("Internal_GetDefaultSkin", BindingFlags.NonPublic | BindingFlags.Static);
        object one = builtin.Invoke(null, new object[] { 1 });
        object zero = defaults.Invoke(null, new object[] { 0 });
        object five = defaults.Invoke(null, new object[] { 5 });
        return (one == null ? "null" : "skin") + " " + (object.ReferenceEquals(zero, five) ? "same" : "differ");
    }

    // A fixed size (50 x 20) with padding (3, 4, 1, 2): the measures need no font.
    public static string Measure()
    {
        GUIStyle style = new GUIStyle();
        style.padding = new RectOffset(3, 4, 1, 2);
        style.fixedWidth = 50;
        style.fixedHeight = 20;
        GUIContent content = new GUIContent("abc", "tip");
        Vector2 size = style.CalcSize(content);
        float min, max;
        style.CalcMinMaxWidth(content, out min, out max);
        MethodInfo fit = typeof(GUIStyle).GetMethod("GetNumCharactersThatFitWithinWidth", BindingFlags.NonPublic | BindingFlags.Instance);
        style.contentOffset = new Vector2(2, 1);
        Vector2 cursor = style.GetCursorPixelPosition(new Rect(0, 0, 100, 20), content, 1);
        int index = style.GetCursorStringIndex(new Rect(0, 0, 100, 20), content, new Vector2(3, 3));
        return size.x + " " + size.y + " " + style.CalcHeight(content, 100) + " " + min + " " + max + " | " +
               fit.Invoke(style, new object[] { "abc", 100f }) + " " + cursor.x + " " + cursor.y + " " + index + " | " +
               Raised(() => BareStyle().CalcSize(content)) + " | " + Raised(() => style.CalcSize(null));
    }

    // On a repaint: the drawing calls run; the control form sets the hovered control's tooltip,
    // and the prefix label's content leaves the first scratch content alone.
    public static string Draw()
    {
        GUIStyle style = new GUIStyle();
        Rect area = new Rect(0, 0, 100, 100);
        style.Draw(area, new GUIContent("plain"), true, false, false, false);
        GUI.tooltip = "";
        style.Draw(area, new GUIContent("c", "control tip"), 42, false);
        string control = GUI.tooltip;
        GUI.tooltip = "";
        MethodInfo prefix = typeof(GUIStyle).GetMethod("DrawPrefixLabel", BindingFlags.NonPublic | BindingFlags.Instance);
        prefix.Invoke(style, new object[] { area, new GUIContent("p", "prefix tip"), 43 });
        string prefixTip = GUI.tooltip;
        GUI.tooltip = "";
        style.DrawCursor(area, new GUIContent("abc"), 42, 1);
        style.DrawWithTextSelection(area, new GUIContent("abc"), 42, 0, 2);
        float offset = (float)typeof(GUIStyle).GetMethod("Internal_GetCursorFlashOffset", BindingFlags.NonPublic | BindingFlags.Static).Invoke(null, null);
        return control + " | " + prefixTip + " | " + offset + " | " + Raised(() => BareStyle().Draw(area, GUIContent.none, 1, false));
    }

    // Every internal call the GUI classes of the engine assembly declare, as "ZelvaEngine.Type::name",
    // sorted and joined by spaces.
    public static string DeclaredInternalCalls()
    {
        Type[] types = { typeof(Event), typeof(GUI), typeof(GUIUtility), typeof(GUIClip), typeof(GUILayoutUtility),
                         typeof(GUISettings), typeof(GUIStyle), typeof(GUIStyleState), typeof(RectOffset) };
        System.Collections.Generic.List<string> names = new System.Collections.Generic.List<string>();
        foreach (Type type in types)
            foreach (MethodInfo method in type.GetMethods(BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static |
                                                          BindingFlags.Instance | BindingFlags.DeclaredOnly))
                if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                    names.Add(type.FullName + "::" + method.Name);
        names.Sort(string.CompareOrdinal);
        return string.Join(" ", names.ToArray());
    }
}
