using System;
using System.Runtime.CompilerServices;

namespace ZelvaEngine.Experimental.Director
{
    // A playable whose inputs are animation playables: by default it lets each input evaluate
    // into the same pose.
    public class AnimationPlayable : Playable
    {
        public AnimationPlayable() : base(false)
        {
            InstantiateEnginePlayable();
        }

        // For the derived classes, which make their own node.
        internal AnimationPlayable(bool callCPPConstructor) : base(false)
        {
            if (callCPPConstructor)
                InstantiateEnginePlayable();
        }

        public int AddInput(Playable source)
        {
            Connect(source, this, -1, -1);
            return inputCount - 1;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] private extern void InstantiateEnginePlayable();
    }

    // Sums its inputs by their weights.
    public class AnimationMixerPlayable : AnimationPlayable
    {
        public AnimationMixerPlayable() : base(false)
        {
            InstantiateEnginePlayable();
        }

        [MethodImpl(MethodImplOptions.InternalCall)] private extern void InstantiateEnginePlayable();
    }

    // Plays one clip at its own time and speed.
    public sealed class AnimationClipPlayable : AnimationPlayable
    {
        public AnimationClipPlayable(AnimationClip clip) : base(false)
        {
            InstantiateEnginePlayable(clip);
        }

        public extern AnimationClip clip
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern float speed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] private extern void InstantiateEnginePlayable(AnimationClip clip);
    }
}
