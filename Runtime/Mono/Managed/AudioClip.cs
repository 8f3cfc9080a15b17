using System;

namespace ZelvaEngine
{
    // A sound asset. A clip made by a script gets its samples from the reader callback, which
    // the engine calls on its mixer thread with an array to fill (interleaved channels), and
    // hears of every seek through the position callback (the position in sample frames).
    public sealed partial class AudioClip : Object
    {
        public delegate void PCMReaderCallback(float[] data);
        public delegate void PCMSetPositionCallback(int position);

        private PCMReaderCallback m_PCMReaderCallback = null;
        private PCMSetPositionCallback m_PCMSetPositionCallback = null;

        // Called by the engine for each piece of samples the kit asks for.
        private void InvokePCMReaderCallback_Internal(float[] data)
        {
            if (m_PCMReaderCallback != null)
                m_PCMReaderCallback(data);
        }

        // Called by the engine when the kit moves the clip's read position.
        private void InvokePCMSetPositionCallback_Internal(int position)
        {
            if (m_PCMSetPositionCallback != null)
                m_PCMSetPositionCallback(position);
        }
    }
}
