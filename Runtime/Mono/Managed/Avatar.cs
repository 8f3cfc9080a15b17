using System;
using System.Runtime.CompilerServices;

// Avatars: the rig an animator binds to, and the builder that makes one from a transform
// hierarchy.
namespace ZelvaEngine
{
    public class Avatar : Object
    {
        private Avatar() { }

        // The avatar holds a built rig.
        public extern bool isValid { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // Valid, and the rig has a human part with at least one node.
        public extern bool isHuman { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    public class AvatarBuilder
    {
        // A generic avatar of the hierarchy under the game object, with the root-motion
        // transform of that name (none when empty). A failed build is logged and gives an avatar
        // that is not valid; a null game object raises NullReferenceException.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Avatar BuildGenericAvatar(GameObject go, string rootMotionTransformName);
    }
}
