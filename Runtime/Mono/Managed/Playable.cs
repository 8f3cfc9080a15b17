using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace ZelvaEngine.Experimental.Director
{
    public enum PlayState { Paused = 0, Playing = 1 }
    public enum DirectorUpdateMode { DSPClock = 0, GameTime = 1, UnscaledGameTime = 2, Manual = 3 }

    // What a player hands to the playables of its graph every frame.
    [System.Runtime.InteropServices.StructLayout(System.Runtime.InteropServices.LayoutKind.Explicit)]
    public struct FrameData
    {
        [System.Runtime.InteropServices.FieldOffset(0)] public int updateId;
        [System.Runtime.InteropServices.FieldOffset(8)] public double time;
        [System.Runtime.InteropServices.FieldOffset(16)] public double lastTime;
        [System.Runtime.InteropServices.FieldOffset(24)] public float timeScale;
    }

    // A node of a playable graph: weighted inputs, outputs, a time and a play state. Scripts
    // derive from it and may define "PrepareFrame(FrameData)", "ProcessFrame(FrameData, object)",
    // "OnSetTime(float)" and "OnSetPlayState(PlayState)"; each is called when present.
    public class Playable : IDisposable
    {
        internal IntPtr m_Ptr;
        internal int m_UniqueId;

        public Playable()
        {
            m_Ptr = IntPtr.Zero;
            m_UniqueId = GenerateUniqueId();
            InstantiateEnginePlayable();
        }

        // For the engine's own playable classes, which make their node themselves.
        internal Playable(bool callCPPConstructor)
        {
            m_Ptr = IntPtr.Zero;
            m_UniqueId = GenerateUniqueId();
            if (callCPPConstructor)
                InstantiateEnginePlayable();
        }

        public void Dispose() { ReleaseEnginePlayable(); }

        public int uniqueId { get { return m_UniqueId; } }
        public int GetNativeUniqueId() { return GetUniqueIDInternal(); }

        public static bool Connect(Playable source, Playable target) { return Connect(source, target, -1, -1); }
        public static bool Connect(Playable source, Playable target, int sourceOutputPort, int targetInputPort)
        {
            return ConnectInternal(source, target, sourceOutputPort, targetInputPort);
        }
        public static void Disconnect(Playable target, int inputPort) { if (target != null) target.DisconnectInternal(inputPort); }

        public bool SetInputWeight(int inputIndex, float weight) { return SetInputWeightInternal(inputIndex, weight); }
        public float GetInputWeight(int index) { return GetInputWeightInternal(index); }
        public void GetInputs(List<Playable> inputList) { GetInputsInternal(inputList); }
        public void GetOutputs(List<Playable> outputList) { GetOutputsInternal(outputList); }

        [MethodImpl(MethodImplOptions.InternalCall)] private extern int GetUniqueIDInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void ReleaseEnginePlayable();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void InstantiateEnginePlayable();
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern int GenerateUniqueId();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern bool SetInputWeightInternal(int inputIndex, float weight);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern float GetInputWeightInternal(int index);
        public extern double time
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern PlayState state
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool ConnectInternal(Playable source, Playable target, int sourceOutputPort, int targetInputPort);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void DisconnectInternal(int inputPort);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Playable GetInput(int inputPort);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Playable[] GetInputs();
        public extern int inputCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int outputCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ClearInputs();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Playable GetOutput(int outputPort);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Playable[] GetOutputs();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void GetInputsInternal(object list);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void GetOutputsInternal(object list);
    }

    // Plays a playable graph from its root.
    public class DirectorPlayer : Behaviour
    {
        public void Play(Playable playable, object customData) { PlayInternal(playable, customData); }
        public void Play(Playable playable) { PlayInternal(playable, null); }

        [MethodImpl(MethodImplOptions.InternalCall)] private extern void PlayInternal(Playable playable, object customData);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Stop();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetTime(double time);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern double GetTime();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetTimeUpdateMode(DirectorUpdateMode mode);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern DirectorUpdateMode GetTimeUpdateMode();
    }
}
