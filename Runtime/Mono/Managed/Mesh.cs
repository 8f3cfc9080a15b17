using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace ZelvaEngine
{
    public enum MeshTopology { Triangles = 0, Quads = 2, Lines = 3, LineStrip = 4, Points = 5 }

    // A mesh made or edited by scripts: vertex channels, bounds, skin data, blend-shape names,
    // indices per sub-mesh, and combining of other meshes into it.
    public sealed partial class Mesh : Object
    {
        public Mesh() { Internal_Create(this); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_Create(Mesh mono);
        public void Clear() { Clear(true); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Clear(bool keepVertexLayout);
        public extern bool isReadable { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal extern bool canAccess { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public extern Vector3[] vertices { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // The list forms of the channel getters: the list is emptied and refilled, so a script
        // can keep one list across frames.
        public void GetVertices(List<Vector3> vertices) { FillList(vertices, this.vertices, "vertices"); }
        public void GetNormals(List<Vector3> normals) { FillList(normals, this.normals, "normals"); }
        public void GetTangents(List<Vector4> tangents) { FillList(tangents, this.tangents, "tangents"); }
        public void GetColors(List<Color> colors) { FillList(colors, this.colors, "colors"); }
        public void GetColors(List<Color32> colors) { FillList(colors, this.colors32, "colors"); }
        public void GetUVs(int channel, List<Vector2> uvs)
        {
            Vector2[] source;
            switch (channel)
            {
                case 0: source = uv; break;
                case 1: source = uv2; break;
                case 2: source = uv3; break;
                case 3: source = uv4; break;
                default: throw new ArgumentOutOfRangeException("channel", channel, "The uv index is invalid (must be in [0..3])");
            }
            FillList(uvs, source, "uvs");
        }
        public void GetTriangles(List<int> triangles, int submesh) { FillList(triangles, GetTriangles(submesh), "triangles"); }
        public void GetIndices(List<int> indices, int submesh) { FillList(indices, GetIndices(submesh), "indices"); }
        private static void FillList<T>(List<T> list, T[] values, string name)
        {
            if (list == null)
                throw new ArgumentNullException(name);
            list.Clear();
            if (values != null)
                list.AddRange(values);
        }

        public void SetVertices(List<Vector3> inVertices) { SetVerticesInternal(inVertices); }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void SetVerticesInternal(object vertices);
        public extern Vector3[] normals { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public void SetNormals(List<Vector3> inNormals) { SetNormalsInternal(inNormals); }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void SetNormalsInternal(object normals);
        public extern Vector4[] tangents { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public void SetTangents(List<Vector4> inTangents) { SetTangentsInternal(inTangents); }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void SetTangentsInternal(object tangents);
        public extern Vector2[] uv { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern Vector2[] uv2 { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern Vector2[] uv3 { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern Vector2[] uv4 { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public void SetUVs(int channel, List<Vector2> uvs) { SetUVInternal(uvs, channel, 2); }
        public void SetUVs(int channel, List<Vector3> uvs) { SetUVInternal(uvs, channel, 3); }
        public void SetUVs(int channel, List<Vector4> uvs) { SetUVInternal(uvs, channel, 4); }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void SetUVInternal(object uvs, int channel, int dim);

        public Bounds bounds
        {
            get { Bounds value; INTERNAL_get_bounds(out value); return value; }
            set { INTERNAL_set_bounds(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_bounds(out Bounds value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_bounds(ref Bounds value);

        public extern Color[] colors { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public void SetColors(List<Color> inColors) { SetColorsInternal(inColors); }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void SetColorsInternal(object colors);
        public extern Color32[] colors32 { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public void SetColors(List<Color32> inColors) { SetColors32Internal(inColors); }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void SetColors32Internal(object colors);

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RecalculateBounds();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RecalculateNormals();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Optimize();

        public extern int[] triangles { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int[] GetTriangles(int submesh);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetTriangles(int[] triangles, int submesh);
        public void SetTriangles(List<int> inTriangles, int submesh) { SetTrianglesInternal(inTriangles, submesh); }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void SetTrianglesInternal(object triangles, int submesh);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int[] GetIndices(int submesh);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetIndices(int[] indices, MeshTopology topology, int submesh);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern MeshTopology GetTopology(int submesh);
        public extern int vertexCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int subMeshCount { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public void CombineMeshes(CombineInstance[] combine) { CombineMeshes(combine, true, true); }
        public void CombineMeshes(CombineInstance[] combine, bool mergeSubMeshes) { CombineMeshes(combine, mergeSubMeshes, true); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void CombineMeshes(CombineInstance[] combine, bool mergeSubMeshes, bool useMatrices);

        public extern BoneWeight[] boneWeights { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern Matrix4x4[] bindposes { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void MarkDynamic();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void UploadMeshData(bool markNoLogerReadable);
        public extern int blendShapeCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string GetBlendShapeName(int shapeIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetBlendShapeIndex(string blendShapeName);
    }

    // One input of Mesh.CombineMeshes: a mesh by instance ID, its sub-mesh and its transform.
    public struct CombineInstance
    {
        private int m_MeshInstanceID;
        private int m_SubMeshIndex;
        private Matrix4x4 m_Transform;

        public Mesh mesh
        {
            get { return InternalGetMesh(m_MeshInstanceID); }
            set { m_MeshInstanceID = value != null ? value.GetInstanceID() : 0; }
        }
        public int subMeshIndex { get { return m_SubMeshIndex; } set { m_SubMeshIndex = value; } }
        public Matrix4x4 transform { get { return m_Transform; } set { m_Transform = value; } }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern Mesh InternalGetMesh(int instanceID);
    }

    // Static batching's halves: one mesh holding the vertices of many meshes, then its sub-meshes.
    public sealed partial class StaticBatchingUtility
    {
        internal struct MeshSubsetCombineVertexRecord
        {
            public int meshInstanceID, unused, additionalVertexStreamsInstanceID;
            public Matrix4x4 transform;
            public Vector4 lightmapScaleOffset, realtimeLightmapScaleOffset;
        }
        internal struct MeshSubsetCombineIndexRecord
        {
            public int meshInstanceID, vertexOffset, unused, subMeshIndex;
            public Matrix4x4 transform;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern Mesh InternalCombineVertices(MeshSubsetCombineVertexRecord[] meshes, string meshName);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InternalCombineIndices(MeshSubsetCombineIndexRecord[] submeshes, Mesh combinedMesh);
    }
}
