using System;
using System.Runtime.CompilerServices;

namespace ZelvaEngine
{
    public sealed partial class Mesh : Object {}

    // Shader property values for one draw; the engine reads its record from "m_Ptr".

    // A flat camera-facing image standing in for a far object: its size, outline and material.
    public sealed partial class BillboardAsset : Object
    {
        public extern float width { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float height { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float bottom { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int imageCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int vertexCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int indexCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Material material { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void MakeRenderMesh(Mesh mesh, float widthScale, float heightScale, float rotation);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void MakeMaterialProperties(MaterialPropertyBlock properties, Camera camera);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void MakePreviewMesh(Mesh mesh);
    }

    // Draws one billboard asset.
    public sealed partial class BillboardRenderer : Renderer
    {
        public extern BillboardAsset billboard { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }
}
