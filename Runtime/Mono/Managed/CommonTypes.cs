using System;
using System.Collections;
using System.Runtime.CompilerServices;

// The engine's frequently used managed types, looked up once per assembly load. Their
// members grow with the modules that use them: a type's managed members (operators,
// constants, the operations computed in C#) live in a file named after it (Vector3.cs ...),
// its bound internal calls beside the other bindings of its table (MathBindings.cs ...).
namespace ZelvaEngine
{
    public partial struct Vector2 { public float x, y; }
    public partial struct Vector3 { public float x, y, z; }
    public partial struct Vector4 { public float x, y, z, w; }
    public partial struct Quaternion { public float x, y, z, w; }
    public partial struct Color { public float r, g, b, a; }
    public partial struct Color32 { public byte r, g, b, a; }
    public partial struct Rect { public float x, y, width, height; }
    public partial struct Matrix4x4
    {
        public float m00, m10, m20, m30, m01, m11, m21, m31, m02, m12, m22, m32, m03, m13, m23, m33;
    }
    public partial struct Bounds { public Vector3 center, extents; }
    public struct Resolution { public int width, height, refreshRate; }
    public struct Particle { public Vector3 position, velocity; public float size, rotation, angularVelocity, energy, startEnergy; public Color color; }
    public partial struct LayerMask { public int m_Mask; }
    public struct Keyframe
    {
        public float time, value, inTangent, outTangent; public int tangentMode;
        public Keyframe(float time, float value) { this.time = time; this.value = value; inTangent = 0; outTangent = 0; tangentMode = 0; }
        public Keyframe(float time, float value, float inTangent, float outTangent) { this.time = time; this.value = value; this.inTangent = inTangent; this.outTangent = outTangent; tangentMode = 0; }
    }
    public struct BoneWeight { public float weight0, weight1, weight2, weight3; public int boneIndex0, boneIndex1, boneIndex2, boneIndex3; }
    public struct GradientColorKey { public Color color; public float time; }
    public struct GradientAlphaKey { public float alpha, time; }
    public struct WebCamDevice { public string m_Name; public int m_Flags; }
    public partial struct ContactPoint { public Vector3 m_Point, m_Normal; public int m_ThisColliderInstanceID, m_OtherColliderInstanceID; }

    // A query hit: point, normal, triangle index (-1 off meshes), distance, barycentric
    // coordinate, and the collider hit.
    public partial struct RaycastHit { public Vector3 m_Point, m_Normal; public int m_FaceID; public float m_Distance; public Vector2 m_UV; public Object m_Collider; }

    // What a collision message hands the script, seen from the receiver: the other body, its
    // collider, the contacts and the speeds. The engine writes the fields in this order.
    public class Collision : System.Collections.IEnumerable
    {
        public Vector3 m_Impulse, m_RelativeVelocity;
        public Object m_Rigidbody, m_Collider;
        public ContactPoint[] m_Contacts;

        public Vector3 relativeVelocity { get { return m_RelativeVelocity; } }
        public Vector3 impulse { get { return m_Impulse; } }
        public Rigidbody rigidbody { get { return m_Rigidbody as Rigidbody; } }
        public Collider collider { get { return m_Collider as Collider; } }
        // The other body's transform and game object: its rigid body's when it has one, else its collider's.
        public Transform transform
        {
            get
            {
                Rigidbody body = rigidbody;
                if (body != null)
                    return body.transform;
                Collider c = collider;
                return c != null ? c.transform : null;
            }
        }
        public GameObject gameObject
        {
            get
            {
                Rigidbody body = rigidbody;
                if (body != null)
                    return body.gameObject;
                Collider c = collider;
                return c != null ? c.gameObject : null;
            }
        }
        public ContactPoint[] contacts { get { return m_Contacts ?? new ContactPoint[0]; } }
        public int contactCount { get { return m_Contacts != null ? m_Contacts.Length : 0; } }
        public ContactPoint GetContact(int index)
        {
            if (m_Contacts == null || index < 0 || index >= m_Contacts.Length)
                throw new IndexOutOfRangeException("GetContact: index " + index + " of " + contactCount + " contacts");
            return m_Contacts[index];
        }
        public int GetContacts(ContactPoint[] contacts)
        {
            if (contacts == null)
                throw new ArgumentNullException("contacts");
            int count = Math.Min(contacts.Length, contactCount);
            for (int i = 0; i < count; ++i)
                contacts[i] = m_Contacts[i];
            return count;
        }
        public System.Collections.IEnumerator GetEnumerator() { return contacts.GetEnumerator(); }
    }

    public partial class Texture : Object {}
    public partial class RenderTexture : Texture {}

    public class YieldInstruction {}
    public sealed class WaitForSeconds : YieldInstruction { public float m_Seconds; public WaitForSeconds(float seconds) { m_Seconds = seconds; } }
    public sealed class WaitForFixedUpdate : YieldInstruction {}
    public sealed class WaitForEndOfFrame : YieldInstruction {}
    public partial class AsyncOperation : YieldInstruction
    {
        public IntPtr m_Ptr;

        // Gives the native operation's reference back.
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void InternalDestroy();

        // Only a wrapper that still holds an operation calls into the engine.
        ~AsyncOperation()
        {
            if (m_Ptr != IntPtr.Zero)
                InternalDestroy();
        }
    }
    public sealed partial class AssetBundleCreateRequest : AsyncOperation {}
    public sealed partial class AssetBundleRequest : AsyncOperation {}
    public sealed partial class ResourceRequest : AsyncOperation {}
    public struct CacheIndex { public string name; public int bytesUsed, expires; }

    // A script on an Animator controller's state or state machine. The Animator calls the
    // overridden messages only: the base's own empty methods are not looked up, so a behaviour
    // without OnStateMove leaves root motion to the Animator.
    public class StateMachineBehaviour : ScriptableObject
    {
        public virtual void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public virtual void OnStateUpdate(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public virtual void OnStateExit(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public virtual void OnStateMove(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public virtual void OnStateIK(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public virtual void OnStateMachineEnter(Animator animator, int stateMachinePathHash) {}
        public virtual void OnStateMachineExit(Animator animator, int stateMachinePathHash) {}
    }
    [AttributeUsage(AttributeTargets.Class)]
    public sealed class SharedBetweenAnimatorsAttribute : Attribute {}
    [AttributeUsage(AttributeTargets.Assembly)]
    public sealed class AssemblyIsEditorAssembly : Attribute {}



    internal static class SendMouseEvents
    {
        public static void SetMouseMoved() {}
        public static void DoSendMouseEvents(int skipRTCameras) {}
    }

    internal static class SetupCoroutine
    {
        public static object InvokeMember(object behaviour, string name, object variable)
        {
            object[] args = variable == null ? null : new object[] { variable };
            return behaviour.GetType().GetMethod(name, System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.Public | System.Reflection.BindingFlags.NonPublic).Invoke(behaviour, args);
        }
        public static object InvokeStatic(Type klass, string name, object variable)
        {
            object[] args = variable == null ? null : new object[] { variable };
            return klass.GetMethod(name, System.Reflection.BindingFlags.Static | System.Reflection.BindingFlags.Public | System.Reflection.BindingFlags.NonPublic).Invoke(null, args);
        }
    }

}

namespace ZelvaEngine.Rendering
{
    public partial struct SphericalHarmonicsL2 { public float shr0, shr1, shr2, shr3, shr4, shr5, shr6, shr7, shr8, shg0, shg1, shg2, shg3, shg4, shg5, shg6, shg7, shg8, shb0, shb1, shb2, shb3, shb4, shb5, shb6, shb7, shb8; }
    public struct ReflectionProbeBlendInfo { public ZelvaEngine.ReflectionProbe probe; public float weight; }
}
