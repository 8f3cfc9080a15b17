using System;
using System.Runtime.CompilerServices;

namespace ZelvaEngine.VR
{
    // The device kinds, also the values of VRSettings.loadedDevice.
    public enum VRDeviceType
    {
        None = 0,
        Stereo = 1,
        Split = 2,
        Oculus = 3,
        Morpheus = 4
    }

    // The tracked points: the two eyes and the point between them.
    public enum VRNode
    {
        LeftEye = 0,
        RightEye = 1,
        CenterEye = 2,
        Head = 3
    }

    public static class VRSettings
    {
        public static extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern bool showDeviceView
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern float renderScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // Setting another type replaces the device at the next frame start.
        public static extern VRDeviceType loadedDevice
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public static class VRDevice
    {
        public static extern bool isPresent
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public static extern string family
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public static extern string model
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern IntPtr GetNativePtr();
    }

    public static class InputTracking
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void GetLocalPosition(VRNode node, out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void GetLocalRotation(VRNode node, out Quaternion value);

        public static Vector3 GetLocalPosition(VRNode node)
        {
            Vector3 value;
            GetLocalPosition(node, out value);
            return value;
        }

        public static Quaternion GetLocalRotation(VRNode node)
        {
            Quaternion value;
            GetLocalRotation(node, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Recenter();
    }
}
