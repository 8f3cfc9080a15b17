using System;
using System.Runtime.CompilerServices;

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

    // The GUI event being processed. The engine keeps the one master event that wraps its
    // current event; the members read it.
    public sealed class Event
    {
        private static Event s_Current;
        private static Event s_MasterEvent;

        public static Event current { get { return s_Current; } set { s_Current = value ?? s_MasterEvent; } }

        // Called by the engine before it hands the GUI a new event.
        private static void Internal_MakeMasterEventCurrent()
        {
            if (s_MasterEvent == null)
                s_MasterEvent = new Event();
            s_Current = s_MasterEvent;
        }

        // The type as the current control sees it (disabled GUI, mouse outside the clip area).
        public extern EventType type { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern EventType rawType { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    public class GUIUtility
    {
        // The engine's calls around every OnGUI pass.
        internal static void BeginGUI(int skinMode, int instanceID, int useGUILayout)
        {
        }

        internal static void EndGUI(int layoutType)
        {
        }

        // Whether the GUI code handled the exception that left OnGUI (it handles none yet).
        internal static bool EndGUIFromException(Exception exception)
        {
            return false;
        }

        // The number of OnGUI passes running now.
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int Internal_GetGUIDepth();
    }

    public class GUI
    {
        public delegate void WindowFunction(int id);

        // Called by the engine to run a window's function.
        internal static void CallWindowDelegate(WindowFunction func, int id, object skin, int forceRect, float width,
                                                float height, object style)
        {
            if (func != null)
                func(id);
        }
    }
}
