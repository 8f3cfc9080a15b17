using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace ZelvaEngine
{
    public enum EventType
    {
        MouseDown = 0,
        MouseUp = 1,
        MouseMove = 2,
        MouseDrag = 3,
        KeyDown = 4,
        KeyUp = 5,
        ScrollWheel = 6,
        Repaint = 7,
        Layout = 8,
        DragUpdated = 9,
        DragPerform = 10,
        Ignore = 11,
        Used = 12,
        ValidateCommand = 13,
        ExecuteCommand = 14,
        DragExited = 15,
        ContextClick = 16
    }

    // A GUI event. Every event owns a native record; the engine keeps the one master event
    // whose record is the GUI's current event.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Event
    {
        internal IntPtr m_Ptr;
        private static Event s_Current;
        private static Event s_MasterEvent;

        public Event() { Init(); }
        public Event(Event other)
        {
            if (other == null)
                throw new ArgumentException("Event to copy from is null.");
            InitCopy(other);
        }
        ~Event() { Cleanup(); }

        public static Event current { get { return s_Current; } set { s_Current = value ?? s_MasterEvent; } }

        // Called by the engine before it hands the GUI a new event.
        private static void Internal_MakeMasterEventCurrent()
        {
            if (s_MasterEvent == null)
            {
                s_MasterEvent = new Event();
                Internal_SetNativeEvent(s_MasterEvent.m_Ptr);
            }
            s_Current = s_MasterEvent;
        }

        // The type as the current control sees it (disabled GUI, mouse outside the clip area).
        public extern EventType type { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern EventType rawType { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public Vector2 mousePosition
        {
            get { Vector2 v; Internal_GetMousePosition(out v); return v; }
            set { Internal_SetMousePosition(value); }
        }
        public Vector2 delta
        {
            get { Vector2 v; Internal_GetMouseDelta(out v); return v; }
            set { Internal_SetMouseDelta(value); }
        }
        public extern int button { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern EventModifiers modifiers { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float pressure { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int clickCount { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern char character { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern string commandName { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern KeyCode keyCode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public bool shift { get { return (modifiers & EventModifiers.Shift) != 0; } set { SetModifier(EventModifiers.Shift, value); } }
        public bool control { get { return (modifiers & EventModifiers.Control) != 0; } set { SetModifier(EventModifiers.Control, value); } }
        public bool alt { get { return (modifiers & EventModifiers.Alt) != 0; } set { SetModifier(EventModifiers.Alt, value); } }
        public bool command { get { return (modifiers & EventModifiers.Command) != 0; } set { SetModifier(EventModifiers.Command, value); } }
        public bool capsLock { get { return (modifiers & EventModifiers.CapsLock) != 0; } set { SetModifier(EventModifiers.CapsLock, value); } }
        public bool numeric { get { return (modifiers & EventModifiers.Numeric) != 0; } set { SetModifier(EventModifiers.Numeric, value); } }
        public bool functionKey { get { return (modifiers & EventModifiers.FunctionKey) != 0; } }
        private void SetModifier(EventModifiers flag, bool on) { modifiers = on ? modifiers | flag : modifiers & ~flag; }

        public bool isKey { get { EventType t = type; return t == EventType.KeyDown || t == EventType.KeyUp; } }
        public bool isMouse
        {
            get
            {
                EventType t = type;
                return t == EventType.MouseMove || t == EventType.MouseDown || t == EventType.MouseUp || t == EventType.MouseDrag ||
                       t == EventType.ContextClick;
            }
        }

        // Key codes past the named ones: Delete 127, the keypad from 256 (Enter 271), Insert
        // to Page Down 277-281, F1 to F15 from 282.
        // A key-down event from a key name: a character ("a"), a special key ("return", "up",
        // "f1", "[0]" for the keypad...), after optional modifier marks: & alt, ^ control,
        // % command, # shift.
        public static Event KeyboardEvent(string key)
        {
            if (key == null)
                throw new ArgumentNullException("key");
            Event e = new Event();
            e.type = EventType.KeyDown;
            int i = 0;
            EventModifiers mods = EventModifiers.None;
            for (; i < key.Length; ++i)
            {
                char c = key[i];
                if (c == '&') mods |= EventModifiers.Alt;
                else if (c == '^') mods |= EventModifiers.Control;
                else if (c == '%') mods |= EventModifiers.Command;
                else if (c == '#') mods |= EventModifiers.Shift;
                else break;
            }
            string name = key.Substring(i).ToLowerInvariant();
            e.modifiers = mods;
            if (name.Length == 1)
            {
                char c = name[0];
                e.character = (mods & EventModifiers.Shift) != 0 ? char.ToUpperInvariant(c) : c;
                e.keyCode = (KeyCode)c;
                return e;
            }
            KeyCode code;
            switch (name)
            {
                case "return": code = KeyCode.Return; e.character = '\n'; break;
                case "enter": code = (KeyCode)271; e.character = '\n'; break;
                case "tab": code = KeyCode.Tab; e.character = '\t'; break;
                case "space": code = KeyCode.Space; e.character = ' '; break;
                case "backspace": code = KeyCode.Backspace; break;
                case "escape": code = KeyCode.Escape; break;
                case "delete": code = (KeyCode)127; break;
                case "up": code = KeyCode.UpArrow; break;
                case "down": code = KeyCode.DownArrow; break;
                case "left": code = KeyCode.LeftArrow; break;
                case "right": code = KeyCode.RightArrow; break;
                case "home": code = (KeyCode)278; break;
                case "end": code = (KeyCode)279; break;
                case "pgup": code = (KeyCode)280; break;
                case "pgdown": code = (KeyCode)281; break;
                case "insert": code = (KeyCode)277; break;
                default:
                    if (name.Length == 3 && name[0] == '[' && name[2] == ']' && name[1] >= '0' && name[1] <= '9')
                    {
                        code = (KeyCode)(256 + (name[1] - '0'));
                        e.character = name[1];
                        e.modifiers |= EventModifiers.Numeric;
                    }
                    else if (name.Length >= 2 && name[0] == 'f' && int.TryParse(name.Substring(1), out int f) && f >= 1 && f <= 15)
                    {
                        code = (KeyCode)(282 + f - 1);
                        e.modifiers |= EventModifiers.FunctionKey;
                    }
                    else
                        throw new ArgumentException("Unable to find key name that matches '" + name + "'", "key");
                    break;
            }
            e.keyCode = code;
            return e;
        }

        public override string ToString()
        {
            EventType t = rawType;
            if (t == EventType.KeyDown || t == EventType.KeyUp)
                return "Event:" + t + "   Character:" + (int)character + "   Modifiers:" + modifiers + "   KeyCode:" + keyCode;
            if (t == EventType.Layout || t == EventType.Repaint || t == EventType.Ignore || t == EventType.Used)
                return "Event:" + t;
            return "Event:" + t + "   Position:" + mousePosition + " Modifiers:" + modifiers;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern EventType GetTypeForControl(int controlID);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Use();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool PopEvent(Event outEvent);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetEventCount();

        private void Internal_SetMousePosition(Vector2 value) { INTERNAL_CALL_Internal_SetMousePosition(this, ref value); }
        private void Internal_SetMouseDelta(Vector2 value) { INTERNAL_CALL_Internal_SetMouseDelta(this, ref value); }

        [MethodImpl(MethodImplOptions.InternalCall)] private extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void Cleanup();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void InitCopy(Event other);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void InitPtr(IntPtr ptr);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_SetNativeEvent(IntPtr ptr);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void Internal_GetMousePosition(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void Internal_GetMouseDelta(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_Internal_SetMousePosition(Event self, ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_Internal_SetMouseDelta(Event self, ref Vector2 value);
    }

    [Flags]
    public enum EventModifiers
    {
        None = 0,
        Shift = 1,
        Control = 2,
        Alt = 4,
        Command = 8,
        Numeric = 16,
        CapsLock = 32,
        FunctionKey = 64
    }

    public class GUIUtility
    {
        // The engine's calls around every OnGUI pass.
        internal static void BeginGUI(int skinMode, int instanceID, int useGUILayout)
        {
            GUI.s_Skin = null;
            GUILayoutUtility.SelectIDList(instanceID, false);
            if (useGUILayout != 0)
                GUILayoutUtility.Begin(instanceID);
        }

        internal static void EndGUI(int layoutType)
        {
            Event e = Event.current;
            if (layoutType != 0 && e != null && e.type == EventType.Layout)
                GUILayoutUtility.Layout();
            GUI.s_ScrollViews.Clear();
        }

        // Whether the GUI code handled the exception that left OnGUI: ExitGUI's is the way out of
        // a pass, not an error.
        internal static bool EndGUIFromException(Exception exception)
        {
            GUI.s_ScrollViews.Clear();
            while (exception != null)
            {
                if (exception is ExitGUIException)
                    return true;
                exception = exception.InnerException;
            }
            return false;
        }

        // Ends the current OnGUI pass at once (the rest of its controls are skipped).
        public static void ExitGUI() { throw new ExitGUIException(); }

        // Points between the current group's coordinates and the screen's.
        public static Vector2 GUIToScreenPoint(Vector2 guiPoint) { return GUIClip.Unclip(guiPoint); }
        public static Vector2 ScreenToGUIPoint(Vector2 screenPoint) { return GUIClip.Clip(screenPoint); }
        public static Rect GUIToScreenRect(Rect guiRect) { return GUIClip.Unclip(guiRect); }
        public static Rect ScreenToGUIRect(Rect screenRect) { return GUIClip.Clip(screenRect); }

        // Turns or scales what follows around a point of the current group.
        public static void RotateAroundPivot(float angle, Vector2 pivotPoint)
        {
            Vector2 screen = GUIToScreenPoint(pivotPoint);
            Matrix4x4 around = Matrix4x4.TRS(new Vector3(screen.x, screen.y, 0f), Quaternion.Euler(0f, 0f, angle), Vector3.one) *
                               Matrix4x4.TRS(new Vector3(-screen.x, -screen.y, 0f), Quaternion.identity, Vector3.one);
            GUI.matrix = around * GUI.matrix;
        }
        public static void ScaleAroundPivot(Vector2 scale, Vector2 pivotPoint)
        {
            Vector2 screen = GUIToScreenPoint(pivotPoint);
            Matrix4x4 around = Matrix4x4.TRS(new Vector3(screen.x, screen.y, 0f), Quaternion.identity, new Vector3(scale.x, scale.y, 1f)) *
                               Matrix4x4.TRS(new Vector3(-screen.x, -screen.y, 0f), Quaternion.identity, Vector3.one);
            GUI.matrix = around * GUI.matrix;
        }

        // The number of OnGUI passes running now.
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int Internal_GetGUIDepth();

        public static int GetControlID(FocusType focus) { return GetControlID(0, focus); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetControlID(int hint, FocusType focus);
        public static int GetControlID(int hint, FocusType focus, Rect position)
        {
            return INTERNAL_CALL_Internal_GetNextControlID2(hint, focus, ref position);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern int INTERNAL_CALL_Internal_GetNextControlID2(int hint, FocusType focus, ref Rect rect);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetPermanentControlID();
        public static int hotControl { get { return Internal_GetHotControl(); } set { Internal_SetHotControl(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern int Internal_GetHotControl();
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_SetHotControl(int value);
        public static extern int keyboardControl { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        internal static extern bool mouseUsed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        internal static float pixelsPerPoint { get { return Internal_GetPixelsPerPoint(); } }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern float Internal_GetPixelsPerPoint();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetDidGUIWindowsEatLastEvent(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void UpdateUndoName();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_ExitGUI();

        // Whether a modal window is showing.
        public static extern bool hasModalWindow { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // The system clipboard's text.
        public static extern string systemCopyBuffer { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // Set while a text field takes keyboard input.
        internal static extern bool textFieldInput { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // The game's built-in skin (the skin mode is ignored); null when it cannot be loaded.
        internal static ScriptableObject GetDefaultSkin() { return Internal_GetDefaultSkin(0); }
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern ScriptableObject Internal_GetDefaultSkin(int skinMode);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern ScriptableObject Internal_GetBuiltinSkin(int skin);
    }

    // The clip stack of the running OnGUI pass: each group pushes its screen rectangle; points
    // and rectangles convert between the top group's coordinates and the screen's.
    public sealed class GUIClip
    {
        public static void Push(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset)
        {
            INTERNAL_CALL_Push(ref screenRect, ref scrollOffset, ref renderOffset, resetOffset);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Pop();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Rect GetTopRect();
        // Whether the event's mouse position lies inside the visible area.
        public static extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static Rect topmostRect { get { Rect r; INTERNAL_get_topmostRect(out r); return r; } }
        public static Rect visibleRect { get { Rect r; INTERNAL_get_visibleRect(out r); return r; } }
        public static Vector2 Unclip(Vector2 pos) { INTERNAL_CALL_Unclip_Vector2(ref pos); return pos; }
        public static Rect Unclip(Rect rect) { INTERNAL_CALL_Unclip_Rect(ref rect); return rect; }
        public static Vector2 Clip(Vector2 absolutePos) { INTERNAL_CALL_Clip_Vector2(ref absolutePos); return absolutePos; }
        public static Rect Clip(Rect absoluteRect) { INTERNAL_CALL_Internal_Clip_Rect(ref absoluteRect); return absoluteRect; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Reapply();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Matrix4x4 GetMatrix();
        public static void SetMatrix(Matrix4x4 m) { INTERNAL_CALL_SetMatrix(ref m); }
        public static Vector2 GetAbsoluteMousePosition() { Vector2 v; Internal_GetAbsoluteMousePosition(out v); return v; }

        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_Push(ref Rect screenRect, ref Vector2 scrollOffset, ref Vector2 renderOffset, bool resetOffset);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_get_topmostRect(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_get_visibleRect(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_Unclip_Vector2(ref Vector2 pos);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_Unclip_Rect(ref Rect rect);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_Clip_Vector2(ref Vector2 absolutePos);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_Internal_Clip_Rect(ref Rect absoluteRect);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_SetMatrix(ref Matrix4x4 m);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_GetAbsoluteMousePosition(out Vector2 output);
    }

    // The windows' rectangles as the layout sees them (the layout itself: GUILayout.cs).
    public partial class GUILayoutUtility
    {
        // The window's rectangle; all zero when there is no such window.
        public static Rect GetWindowRect(int windowID) { return Internal_GetWindowRect(windowID); }
        public static void MoveWindow(int windowID, Rect r) { INTERNAL_CALL_Internal_MoveWindow(windowID, ref r); }
        // The smallest rectangle around every window; all zero without windows.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Rect GetWindowsBounds();

        [MethodImpl(MethodImplOptions.InternalCall)] private static extern Rect Internal_GetWindowRect(int windowID);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_Internal_MoveWindow(int windowID, ref Rect r);
    }

    // What a control shows: a text, an image and a tooltip.
    [Serializable]
    [StructLayout(LayoutKind.Sequential)]
    public class GUIContent
    {
        [SerializeField] private string m_Text = "";
        [SerializeField] private Texture m_Image;
        [SerializeField] private string m_Tooltip = "";

        public static GUIContent none = new GUIContent("");

        public GUIContent() {}
        public GUIContent(string text) { m_Text = text; }
        public GUIContent(Texture image) { m_Image = image; }
        public GUIContent(string text, Texture image) { m_Text = text; m_Image = image; }
        public GUIContent(string text, string tooltip) { m_Text = text; m_Tooltip = tooltip; }
        public GUIContent(Texture image, string tooltip) { m_Image = image; m_Tooltip = tooltip; }
        public GUIContent(string text, Texture image, string tooltip) { m_Text = text; m_Image = image; m_Tooltip = tooltip; }
        public GUIContent(GUIContent src) { m_Text = src.m_Text; m_Image = src.m_Image; m_Tooltip = src.m_Tooltip; }

        public string text { get { return m_Text; } set { m_Text = value; } }
        public Texture image { get { return m_Image; } set { m_Image = value; } }
        public string tooltip { get { return m_Tooltip; } set { m_Tooltip = value; } }

        // One shared content per thread of calls, refilled for each control that takes a string.
        private static readonly GUIContent s_Text = new GUIContent();
        internal static GUIContent Temp(string t)
        {
            s_Text.m_Text = t;
            s_Text.m_Image = null;
            s_Text.m_Tooltip = "";
            return s_Text;
        }
        private static readonly GUIContent s_Image = new GUIContent();
        internal static GUIContent Temp(Texture i)
        {
            s_Image.m_Text = "";
            s_Image.m_Image = i;
            s_Image.m_Tooltip = "";
            return s_Image;
        }
        internal static GUIContent[] Temp(string[] texts)
        {
            if (texts == null)
                throw new ArgumentNullException("texts");
            GUIContent[] contents = new GUIContent[texts.Length];
            for (int i = 0; i < texts.Length; ++i)
                contents[i] = new GUIContent(texts[i]);
            return contents;
        }
        public override string ToString() { return m_Text; }
    }

    public enum FocusType { Native = 0, Keyboard = 1, Passive = 2 }

    // Thrown by GUIUtility.ExitGUI to leave an OnGUI pass; the GUI takes it as handled.
    public sealed class ExitGUIException : Exception
    {
        public ExitGUIException() {}
    }

    public partial class GUI
    {
        public delegate void WindowFunction(int id);

        public static Color color { get { Color c; INTERNAL_get_color(out c); return c; } set { INTERNAL_set_color(ref value); } }
        public static Color backgroundColor { get { Color c; INTERNAL_get_backgroundColor(out c); return c; } set { INTERNAL_set_backgroundColor(ref value); } }
        public static Color contentColor { get { Color c; INTERNAL_get_contentColor(out c); return c; } set { INTERNAL_set_contentColor(ref value); } }
        public static extern bool changed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern int depth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // Null when there is no tooltip.
        public static string tooltip { get { return Internal_GetTooltip(); } set { Internal_SetTooltip(value); } }
        internal static string mouseTooltip { get { return Internal_GetMouseTooltip(); } }
        internal static extern bool usePageScrollbars { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetNextControlName(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetNameOfFocusedControl();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void FocusControl(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InternalRepaintEditorWindow();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern string Internal_GetTooltip();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern string Internal_GetMouseTooltip();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_SetTooltip(string value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_get_color(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_set_color(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_get_backgroundColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_set_backgroundColor(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_get_contentColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_set_contentColor(ref Color value);

        // Controls. A style without a native record raises a NullReferenceException.
        public static void Label(Rect position, string text) { Label(position, GUIContent.Temp(text), skin.label); }
        public static void Label(Rect position, Texture image) { Label(position, GUIContent.Temp(image), skin.label); }
        public static void Label(Rect position, Texture image, GUIStyle style) { Label(position, GUIContent.Temp(image), style); }
        public static void Label(Rect position, GUIContent content) { Label(position, content, skin.label); }
        public static void Label(Rect position, string text, GUIStyle style) { Label(position, GUIContent.Temp(text), style); }
        public static void Label(Rect position, GUIContent content, GUIStyle style) { INTERNAL_CALL_DoLabel(ref position, content, StylePtr(style)); }
        public static bool Button(Rect position, string text) { return Button(position, GUIContent.Temp(text), skin.button); }
        public static bool Button(Rect position, Texture image) { return Button(position, GUIContent.Temp(image), skin.button); }
        public static bool Button(Rect position, Texture image, GUIStyle style) { return Button(position, GUIContent.Temp(image), style); }
        public static bool Button(Rect position, GUIContent content) { return Button(position, content, skin.button); }
        public static bool Button(Rect position, string text, GUIStyle style) { return Button(position, GUIContent.Temp(text), style); }
        public static bool Button(Rect position, GUIContent content, GUIStyle style) { return INTERNAL_CALL_DoButton(ref position, content, StylePtr(style)); }
        public static bool Toggle(Rect position, bool value, string text) { return Toggle(position, value, GUIContent.Temp(text), skin.toggle); }
        public static bool Toggle(Rect position, bool value, Texture image) { return Toggle(position, value, GUIContent.Temp(image), skin.toggle); }
        public static bool Toggle(Rect position, bool value, GUIContent content) { return Toggle(position, value, content, skin.toggle); }
        public static bool Toggle(Rect position, bool value, Texture image, GUIStyle style) { return Toggle(position, value, GUIContent.Temp(image), style); }
        public static bool Toggle(Rect position, bool value, string text, GUIStyle style) { return Toggle(position, value, GUIContent.Temp(text), style); }
        public static bool Toggle(Rect position, bool value, GUIContent content, GUIStyle style)
        {
            return DoToggle(position, GUIUtility.GetControlID(s_ToggleHint, FocusType.Native, position), value, content, StylePtr(style));
        }
        public static bool Toggle(Rect position, int id, bool value, GUIContent content, GUIStyle style)
        {
            return DoToggle(position, id, value, content, StylePtr(style));
        }
        internal static void DoLabel(Rect position, GUIContent content, IntPtr style) { INTERNAL_CALL_DoLabel(ref position, content, style); }
        internal static bool DoButton(Rect position, GUIContent content, IntPtr style) { return INTERNAL_CALL_DoButton(ref position, content, style); }
        internal static bool DoToggle(Rect position, int id, bool value, GUIContent content, IntPtr style)
        {
            return INTERNAL_CALL_DoToggle(ref position, id, value, content, style);
        }
        private static readonly int s_ToggleHint = "Toggle".GetHashCode();
        private static IntPtr StylePtr(GUIStyle style) { return style != null ? style.m_Ptr : IntPtr.Zero; }

        // Windows: a rectangle with a function that draws its controls.
        public static Rect Window(int id, Rect clientRect, WindowFunction func, string text)
        {
            return DoWindow(id, clientRect, func, GUIContent.Temp(text), skin.window, skin, true);
        }
        public static Rect Window(int id, Rect clientRect, WindowFunction func, Texture image)
        {
            return DoWindow(id, clientRect, func, GUIContent.Temp(image), skin.window, skin, true);
        }
        public static Rect Window(int id, Rect clientRect, WindowFunction func, GUIContent content)
        {
            return DoWindow(id, clientRect, func, content, skin.window, skin, true);
        }
        public static Rect Window(int id, Rect clientRect, WindowFunction func, string text, GUIStyle style)
        {
            return DoWindow(id, clientRect, func, GUIContent.Temp(text), style, skin, true);
        }
        public static Rect Window(int id, Rect clientRect, WindowFunction func, GUIContent title, GUIStyle style)
        {
            return DoWindow(id, clientRect, func, title, style, skin, true);
        }
        public static Rect ModalWindow(int id, Rect clientRect, WindowFunction func, string text)
        {
            return ModalWindow(id, clientRect, func, GUIContent.Temp(text), skin.window);
        }
        public static Rect ModalWindow(int id, Rect clientRect, WindowFunction func, GUIContent content, GUIStyle style)
        {
            return INTERNAL_CALL_DoModalWindow(id, ref clientRect, func, content, style, skin);
        }
        internal static Rect DoWindow(int id, Rect clientRect, WindowFunction func, GUIContent title, GUIStyle style, ScriptableObject skin,
                                      bool forceRectOnLayout)
        {
            return INTERNAL_CALL_DoWindow(id, ref clientRect, func, title, style, skin, forceRectOnLayout);
        }
        public static void DragWindow(Rect position) { INTERNAL_CALL_DragWindow(ref position); }
        public static void DragWindow() { DragWindow(new Rect(0f, 0f, 10000f, 10000f)); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void BringWindowToFront(int windowID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void BringWindowToBack(int windowID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void FocusWindow(int windowID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void UnfocusWindow();
        // Scripts that draw windows outside the engine's own bracket.
        internal static void BeginWindows() { Internal_BeginWindows(); }
        internal static void EndWindows() { Internal_EndWindows(); }

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InitializeGUIClipTexture();
        internal static extern Material blendMaterial { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal static extern Material blitMaterial { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_DoLabel(ref Rect position, GUIContent content, IntPtr style);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool INTERNAL_CALL_DoButton(ref Rect position, GUIContent content, IntPtr style);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool INTERNAL_CALL_DoToggle(ref Rect position, int id, bool value, GUIContent content, IntPtr style);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern Rect INTERNAL_CALL_DoWindow(int id, ref Rect clientRect, WindowFunction func, GUIContent title,
                                                                                                   GUIStyle style, ScriptableObject skin, bool forceRectOnLayout);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern Rect INTERNAL_CALL_DoModalWindow(int id, ref Rect clientRect, WindowFunction func, GUIContent content,
                                                                                                        GUIStyle style, ScriptableObject skin);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_DragWindow(ref Rect position);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_BeginWindows();
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_EndWindows();

        // Called by the engine to run a window's function.
        // In the Layout event the window's controls are laid out afterwards: to the rectangle the
        // script gave (GUI.Window), or to the size they need (GUILayout.Window).
        internal static void CallWindowDelegate(WindowFunction func, int id, object skin, int forceRect, float width,
                                                float height, object style)
        {
            GUILayoutUtility.LayoutCache saved = GUILayoutUtility.current;
            GUISkin savedSkin = s_Skin;
            Event e = Event.current;
            bool layout = e != null && e.type == EventType.Layout;
            GUILayoutOption[] options = null;
            if (forceRect != 0)
                options = new GUILayoutOption[] { GUILayout.Width(width), GUILayout.Height(height) };
            else
                s_WindowOptions.TryGetValue(id, out options);
            try
            {
                GUILayoutUtility.BeginWindow(id, style as GUIStyle, options);
                GUILayoutUtility.current.forcedRect = forceRect != 0;
                GUISkin windowSkin = skin as GUISkin;
                if (windowSkin != null)
                    s_Skin = windowSkin;
                if (func != null)
                    func(id);
                if (layout)
                    GUILayoutUtility.Layout();
            }
            finally
            {
                s_Skin = savedSkin;
                GUILayoutUtility.current = saved;
            }
        }
        // The options of each GUILayout.Window, read when its function is laid out.
        internal static readonly System.Collections.Generic.Dictionary<int, GUILayoutOption[]> s_WindowOptions =
            new System.Collections.Generic.Dictionary<int, GUILayoutOption[]>();
    }
}
