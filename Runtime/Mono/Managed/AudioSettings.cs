using System;
using System.Runtime.CompilerServices;

namespace ZelvaEngine
{
    // The kit's speaker modes.
    public enum AudioSpeakerMode
    {
        Raw = 0,
        Mono = 1,
        Stereo = 2,
        Quad = 3,
        Surround = 4,
        Mode5point1 = 5,
        Mode7point1 = 6,
        Prologic = 7
    }

    // The audio system's configuration, as the engine exchanges it.
    public struct AudioConfiguration
    {
        public AudioSpeakerMode speakerMode;
        public int dspBufferSize;
        public int sampleRate;
        public int numRealVoices;
        public int numVirtualVoices;
    }

    public sealed class AudioSettings
    {
        public delegate void AudioConfigurationChangeHandler(bool deviceWasChanged);

        // Raised after the audio system was rebuilt: by a configuration change, or because
        // the default output device changed (deviceWasChanged).
        public static event AudioConfigurationChangeHandler OnAudioConfigurationChanged;

        // The speaker mode the output driver reports.
        public static extern AudioSpeakerMode driverCapabilities { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // Setting is deprecated: it resets the audio system with the new mode.
        public static extern AudioSpeakerMode speakerMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // The mix clock in seconds.
        public static extern double dspTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // 0 while the audio system is not running. Setting is deprecated: it resets the system.
        public static extern int outputSampleRate { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void GetDSPBufferSize(out int bufferLength, out int numBuffers);
        // Deprecated: resets the audio system with the buffer length (the count is ignored).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetDSPBufferSize(int bufferLength, int numBuffers);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AudioConfiguration GetConfiguration();

        // Applies a configuration and rebuilds the audio system; false when audio is off.
        public static bool Reset(AudioConfiguration config)
        {
            return INTERNAL_CALL_Reset(ref config);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool INTERNAL_CALL_Reset(ref AudioConfiguration config);

        // Called by the engine after a rebuild.
        internal static void InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
        {
            if (OnAudioConfigurationChanged != null)
                OnAudioConfigurationChanged(deviceWasChanged);
        }
    }
}
