using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

// Engine types whose data lives in a native record the managed object owns: the first field
// holds the record's address, the constructor creates the record and the finaliser frees it.
namespace ZelvaEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class AnimationCurve
    {
        internal IntPtr m_Ptr;

        public AnimationCurve() { Init(null); }
        public AnimationCurve(params Keyframe[] keys) { Init(keys); }

        // A straight line from (timeStart, valueStart) to (timeEnd, valueEnd).
        public static AnimationCurve Linear(float timeStart, float valueStart, float timeEnd, float valueEnd)
        {
            float slope = timeEnd != timeStart ? (valueEnd - valueStart) / (timeEnd - timeStart) : 0.0f;
            return new AnimationCurve(new Keyframe(timeStart, valueStart, 0.0f, slope), new Keyframe(timeEnd, valueEnd, slope, 0.0f));
        }
        // A curve easing in and out between the two keys (flat tangents at both ends).
        public static AnimationCurve EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd)
        {
            return new AnimationCurve(new Keyframe(timeStart, valueStart, 0.0f, 0.0f), new Keyframe(timeEnd, valueEnd, 0.0f, 0.0f));
        }
        // The value from timeStart to timeEnd.
        public static AnimationCurve Constant(float timeStart, float timeEnd, float value)
        {
            return new AnimationCurve(new Keyframe(timeStart, value, 0.0f, 0.0f), new Keyframe(timeEnd, value, 0.0f, 0.0f));
        }
        ~AnimationCurve() { Cleanup(); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Init(Keyframe[] keys);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Cleanup();
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class Gradient
    {
        internal IntPtr m_Ptr;

        public Gradient() { Init(); }
        ~Gradient() { Cleanup(); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Cleanup();
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class RectOffset
    {
        internal IntPtr m_Ptr;
        // Set for an offset of a style: it refers into the style's record, keeps the style
        // alive and frees nothing.
        private readonly GUIStyle m_SourceStyle;

        public RectOffset() { Init(); }
        public RectOffset(int left, int right, int top, int bottom)
        {
            Init();
            this.left = left;
            this.right = right;
            this.top = top;
            this.bottom = bottom;
        }
        internal RectOffset(GUIStyle style, IntPtr record)
        {
            m_SourceStyle = style;
            m_Ptr = record;
            // Its finalizer would free nothing: the record is the style's.
            GC.SuppressFinalize(this);
        }
        ~RectOffset()
        {
            if (m_SourceStyle == null)
                Cleanup();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Cleanup();
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class GUIStyle
    {
        internal IntPtr m_Ptr;
        // Each refresh of a style from serialized data takes the next number of one
        // process-wide sequence: a layout cached before the style's stamp is stale.
        private static int s_Refreshes;
        private int m_RefreshStamp;
        // The wrappers of the style's looks and offsets, each made at its first read and kept
        // with the style (StructuredTypeProperties.cs): the GUI reads margins and paddings in
        // every pass, and a wrapper made per read would be finalizable garbage each time.
        // After m_Ptr, which the engine reads as the first field.
        private GUIStyleState[] m_States;
        private RectOffset[] m_Offsets;

        public GUIStyle() { Init(); }
        // A style with a copy of every setting of the other, its name included.
        public GUIStyle(GUIStyle other) { InitCopy(other); }
        ~GUIStyle() { Cleanup(); }

        internal int refreshStamp { get { return m_RefreshStamp; } }

        // Called by the engine after it has read or remapped the style's data.
        private void InternalOnAfterDeserialize() { m_RefreshStamp = ++s_Refreshes; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void InitCopy(GUIStyle other);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Cleanup();
    }
}
