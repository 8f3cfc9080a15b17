using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace ZelvaEngine
{
    // Base of every managed class that stands for an engine object. The engine reads and
    // writes both fields by name: the instance ID and the native object pointer.
    [StructLayout(LayoutKind.Sequential)]
    public partial class Object
    {
        private int m_InstanceID;
        private IntPtr m_CachedPtr;

        public int GetInstanceID() { return m_InstanceID; }

        // True while the engine object behind this wrapper exists.
        public bool HasNativeObject { get { return m_CachedPtr != IntPtr.Zero; } }

        public static implicit operator bool(Object exists)
        {
            return !ReferenceEquals(exists, null) && exists.m_CachedPtr != IntPtr.Zero;
        }

        // A wrapper whose engine object was destroyed, or that was never bound to one, equals
        // null; two live wrappers are equal when they stand for the same engine object.
        public static bool operator ==(Object x, Object y) { return CompareBaseObjects(x, y); }
        public static bool operator !=(Object x, Object y) { return !CompareBaseObjects(x, y); }

        public override bool Equals(object other)
        {
            if (!ReferenceEquals(other, null) && !(other is Object))
                return false;
            return CompareBaseObjects(this, other as Object);
        }
        public override int GetHashCode() { return m_InstanceID; }

        static bool CompareBaseObjects(Object lhs, Object rhs)
        {
            bool lhsNull = !(lhs);
            bool rhsNull = !(rhs);
            if (lhsNull || rhsNull)
                return lhsNull && rhsNull;
            return ReferenceEquals(lhs, rhs) || lhs.m_InstanceID == rhs.m_InstanceID;
        }

        // Keeps the object (and what it strongly references) when the next scene replaces
        // the current one. A null or destroyed object is ignored.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DontDestroyOnLoad(Object target);
    }

    public partial class Component : Object {}
    public partial class Behaviour : Component {}
    public partial class MonoBehaviour : Behaviour {}
    public partial class ScriptableObject : Object {}
    public sealed partial class GameObject : Object
    {
        // Adds a component of the type with the engine's component rules (what it requires
        // is added first); null, with the reason logged, when the rules refuse it.
        public Component AddComponent(Type componentType) { return Internal_AddComponentWithType(componentType); }
        public T AddComponent<T>() where T : Component { return AddComponent(typeof(T)) as T; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern Component Internal_AddComponentWithType(Type componentType);
    }
    public partial class Transform : Component {}

    public sealed partial class Camera : Behaviour
    {
        public static void FireOnPreCull(Camera camera) {}
        public static void FireOnPreRender(Camera camera) {}
        public static void FireOnPostRender(Camera camera) {}
    }

    public class ZelvaException : Exception
    {
        public ZelvaException() {}
        public ZelvaException(string message) : base(message) {}
    }

    // Runs once after the engine assembly was loaded.
    public static class ClassLibraryInitializer
    {
        public static bool Initialized;
        public static void Init()
        {
            ZelvaLogWriter.Init();
            Initialized = true;
        }
    }

    [AttributeUsage(AttributeTargets.Field)]
    public sealed class SerializeField : Attribute {}
    [AttributeUsage(AttributeTargets.Field)]
    public sealed class HideInInspector : Attribute {}
    [AttributeUsage(AttributeTargets.Class)]
    public sealed class SerializePrivateVariables : Attribute {}

    public interface ISerializationCallbackReceiver
    {
        void OnBeforeSerialize();
        void OnAfterDeserialize();
    }
}

namespace ZelvaEngine.Serialization
{
    [AttributeUsage(AttributeTargets.Field, AllowMultiple = true)]
    public sealed class FormerlySerializedAsAttribute : Attribute
    {
        private string m_OldName;
        public FormerlySerializedAsAttribute(string oldName) { m_OldName = oldName; }
        public string oldName { get { return m_OldName; } }
    }
}
