using System;
using System.Runtime.CompilerServices;

namespace ZelvaEngine
{
    // One of the displays (monitors) the player can render to. Display 0 is the main window's.
    public sealed class Display
    {
        private int m_DisplayIndex;

        private Display(int index) { m_DisplayIndex = index; }

        // The displays known to the player; the engine hands them over at start-up.
        public static Display[] displays = new Display[] { new Display(0) };
        private static Display s_MainDisplay = displays[0];

        public static Display main { get { return s_MainDisplay; } }

        public delegate void DisplaysUpdatedDelegate();
        public static event DisplaysUpdatedDelegate onDisplaysUpdated;

        // Called by the engine with the native index of every connected display (the main
        // display first); an empty list keeps the main display alone.
        public static void RecreateDisplayList(IntPtr[] nativeDisplay)
        {
            int count = nativeDisplay == null ? 0 : nativeDisplay.Length;
            if (count == 0)
            {
                displays = new Display[] { new Display(0) };
            }
            else
            {
                displays = new Display[count];
                for (int i = 0; i < count; ++i)
                    displays[i] = new Display(nativeDisplay[i].ToInt32());
            }
            s_MainDisplay = displays[0];
        }

        // Called by the engine when the display list changed.
        public static void FireDisplaysUpdated()
        {
            if (onDisplaysUpdated != null)
                onDisplaysUpdated();
        }

        public int systemWidth
        {
            get { int w = 0, h = 0; GetSystemExtImpl(m_DisplayIndex, out w, out h); return w; }
        }

        public int systemHeight
        {
            get { int w = 0, h = 0; GetSystemExtImpl(m_DisplayIndex, out w, out h); return h; }
        }

        public int renderingWidth
        {
            get { int w = 0, h = 0; GetRenderingExtImpl(m_DisplayIndex, out w, out h); return w; }
        }

        public int renderingHeight
        {
            get { int w = 0, h = 0; GetRenderingExtImpl(m_DisplayIndex, out w, out h); return h; }
        }

        public void Activate() { ActivateDisplayImpl(m_DisplayIndex, 0, 0, 60); }

        public void Activate(int width, int height, int refreshRate)
        {
            ActivateDisplayImpl(m_DisplayIndex, width, height, refreshRate);
        }

        public void SetParams(int width, int height, int x, int y)
        {
            SetParamsImpl(m_DisplayIndex, width, height, x, y);
        }

        public void SetRenderingResolution(int width, int height)
        {
            SetRenderingResolutionImpl(m_DisplayIndex, width, height);
        }

        // The display under a desktop point (z: its index) and the point relative to it.
        public static Vector3 RelativeMouseAt(Vector3 inputMouseCoordinates)
        {
            int rx = 0, ry = 0;
            int display = RelativeMouseAtImpl((int)inputMouseCoordinates.x, (int)inputMouseCoordinates.y, out rx, out ry);
            Vector3 result;
            result.x = rx;
            result.y = ry;
            result.z = display;
            return result;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void GetSystemExtImpl(int index, out int width, out int height);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void GetRenderingExtImpl(int index, out int width, out int height);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void SetRenderingResolutionImpl(int index, int width, int height);

        // The display's colour and depth buffers (nothing to give on this player).
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void GetRenderingBuffersImpl(int index, out IntPtr color, out IntPtr depth);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool ActivateDisplayImpl(int index, int width, int height, int refreshRate);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool SetParamsImpl(int index, int width, int height, int x, int y);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int RelativeMouseAtImpl(int x, int y, out int relativeX, out int relativeY);
    }
}
