using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

// The script-visible settings of the engine types that own a native record: each property
// reads or writes the record through an internal call.
namespace ZelvaEngine
{
    public enum WrapMode { Default = 0, Once = 1, Clamp = 1, Loop = 2, PingPong = 4, ClampForever = 8 }

    public sealed partial class AnimationCurve
    {
        public Keyframe[] keys { get { return GetKeys(); } set { SetKeys(value); } }
        public extern int length { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern WrapMode preWrapMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern WrapMode postWrapMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern Keyframe[] GetKeys();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetKeys(Keyframe[] keys);
    }

    public sealed partial class Gradient
    {
        public extern GradientColorKey[] colorKeys
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern GradientAlphaKey[] alphaKeys
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public sealed partial class RectOffset
    {
        public extern int left { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int right { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int top { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int bottom { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    // One look of a style; obtained from the style, it refers into the style's record.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GUIStyleState
    {
        internal IntPtr m_Ptr;
        // Keeps the style, and with it the record this state points into, alive.
        private readonly GUIStyle m_SourceStyle;

        internal GUIStyleState(GUIStyle style, IntPtr record)
        {
            m_SourceStyle = style;
            m_Ptr = record;
        }

        public Color textColor
        {
            get { Color color; INTERNAL_get_textColor(out color); return color; }
            set { INTERNAL_set_textColor(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_textColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_textColor(ref Color value);
    }

    public sealed partial class GUIStyle
    {
        public extern string name { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool richText { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public GUIStyleState normal { get { return new GUIStyleState(this, GetStyleStatePtr(0)); } }
        public GUIStyleState hover { get { return new GUIStyleState(this, GetStyleStatePtr(1)); } }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern IntPtr GetStyleStatePtr(int index);
    }
}
