using System;
using System.Runtime.CompilerServices;

namespace ZelvaEngine
{
    // The process's plug-in event queue, for scripts that hand its address to native code.
    public sealed class ZelvaEventQueueSystem
    {
        private ZelvaEventQueueSystem() {}

        // The queue's native address; IntPtr.Zero before the engine created it.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern IntPtr GetGlobalEventQueue();
    }
}
