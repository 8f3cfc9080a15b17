using System.Runtime.CompilerServices;

namespace ZelvaEngine
{
    public partial class MonoBehaviour
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern MonoBehaviour();

        // Debug.Log from a behaviour.
        public static void print(object message) { Debug.Log(message); }

        // Whether OnGUI lays its controls out automatically (true by default).
        public extern bool useGUILayout
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }
}
