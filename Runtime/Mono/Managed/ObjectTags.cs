using System.Runtime.CompilerServices;

namespace ZelvaEngine
{
    public partial class Object
    {
        // "<name> (<type>)" of the engine object, "null" once it is gone.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public override extern string ToString();
    }

    public partial class Component
    {
        // The tag of the component's game object.
        public string tag
        {
            get { return gameObject.tag; }
            set { gameObject.tag = value; }
        }

        // Raises when the tag is not defined.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool CompareTag(string tag);
    }

    public sealed partial class GameObject
    {
        // Setting an undefined tag raises.
        public extern string tag
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool CompareTag(string tag);

        // The first active game object with the tag (the one that became active first), or null.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern GameObject FindGameObjectWithTag(string tag);

        public static GameObject FindWithTag(string tag) { return FindGameObjectWithTag(tag); }

        // Every active game object with the tag, in the same order.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern GameObject[] FindGameObjectsWithTag(string tag);
    }
}

namespace ZelvaEngine
{
    public sealed partial class Camera
    {
        // The first enabled camera tagged "MainCamera" (in activation order), or null.
        public static extern Camera main
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }
}
