using System.Runtime.CompilerServices;

namespace ZelvaEngine
{
    public partial class MonoBehaviour
    {
        // Whether OnGUI lays its controls out automatically (true by default).
        public bool useGUILayout
        {
            get { return Internal_GetUseGUILayout(); }
            set { Internal_SetUseGUILayout(value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern bool Internal_GetUseGUILayout();

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Internal_SetUseGUILayout(bool value);
    }
}
