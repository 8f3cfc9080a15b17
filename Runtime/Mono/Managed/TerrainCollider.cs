using System;
using System.Runtime.CompilerServices;

// The terrain's collider: a height-field shape over a TerrainData's heightmap.
namespace ZelvaEngine
{
    public sealed class TerrainCollider : Collider
    {
        public extern TerrainData terrainData { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }
}
