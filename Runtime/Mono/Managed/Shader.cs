using System.Runtime.CompilerServices;

namespace ZelvaEngine
{
    // A shader asset. Its static keyword calls switch keywords on and off for every pass the
    // engine applies (the globally enabled keywords).
    public sealed partial class Shader : Object
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void EnableKeyword(string keyword);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DisableKeyword(string keyword);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool IsKeywordEnabled(string keyword);
    }
}
