using System;
using System.Runtime.CompilerServices;

namespace ZelvaEngine
{
    [Flags]
    public enum ComputeBufferType { Default = 0, Raw = 1, Append = 2, Counter = 4, DrawIndirect = 256, GPUMemory = 512 }

    // A program of compute kernels: parameters, resources per kernel and dispatch.
    public sealed partial class ComputeShader : Object
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int FindKernel(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetFloat(string name, float val);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetInt(string name, int val);
        public void SetVector(string name, Vector4 val) { INTERNAL_CALL_SetVector(this, name, ref val); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_SetVector(ComputeShader self, string name, ref Vector4 val);
        public void SetFloats(string name, params float[] values) { Internal_SetFloats(name, values); }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void Internal_SetFloats(string name, float[] values);
        public void SetInts(string name, params int[] values) { Internal_SetInts(name, values); }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void Internal_SetInts(string name, int[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetTexture(int kernelIndex, string name, Texture texture);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetBuffer(int kernelIndex, string name, ComputeBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Dispatch(int kernelIndex, int threadGroupsX, int threadGroupsY, int threadGroupsZ);
    }

    public sealed partial class ComputeBuffer : IDisposable
    {
        public ComputeBuffer(int count, int stride) : this(count, stride, ComputeBufferType.Default) {}
        public ComputeBuffer(int count, int stride, ComputeBufferType type)
        {
            m_Ptr = IntPtr.Zero;
            InitBuffer(this, count, stride, type);
        }
        ~ComputeBuffer() { Dispose(false); }
        public void Dispose() { Dispose(true); GC.SuppressFinalize(this); }
        private void Dispose(bool disposing)
        {
            if (m_Ptr != IntPtr.Zero)
            {
                DestroyBuffer(this);
                m_Ptr = IntPtr.Zero;
            }
        }
        // Gives the device buffer back; a second release does nothing and later calls raise "GetRef".
        public void Release() { Dispose(); }

        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void InitBuffer(ComputeBuffer buf, int count, int stride, ComputeBufferType type);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void DestroyBuffer(ComputeBuffer buf);
        public extern int count { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int stride { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public void SetData(Array data) { InternalSetData(data, data != null ? System.Runtime.InteropServices.Marshal.SizeOf(data.GetType().GetElementType()) : 0); }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void InternalSetData(Array data, int elemSize);
        public void GetData(Array data) { InternalGetData(data, data != null ? System.Runtime.InteropServices.Marshal.SizeOf(data.GetType().GetElementType()) : 0); }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void InternalGetData(Array data, int elemSize);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CopyCount(ComputeBuffer src, ComputeBuffer dst, int dstOffset);
    }
}
