using System;
using System.Collections.Generic;
using ZelvaEngine;

// Managed calls of the mesh bindings, made inside a started engine.
public static class MeshApiProbe
{
    static string Try(Func<string> action)
    {
        try { return action(); }
        catch (Exception e) { return e.GetType().FullName + ":" + e.Message; }
    }

    // Floats as whole tenths: the class library cannot format floats here.
    static string F(float value) { return ((int)Math.Round(value * 10)).ToString(); }

    static Vector3 V(float x, float y, float z) { Vector3 v; v.x = x; v.y = y; v.z = z; return v; }

    static Matrix4x4 Identity() { Matrix4x4 m = new Matrix4x4(); m.m00 = m.m11 = m.m22 = m.m33 = 1; return m; }

    static Mesh Quad()
    {
        Mesh mesh = new Mesh();
        mesh.vertices = new Vector3[] { V(0, 0, 0), V(1, 0, 0), V(1, 1, 0), V(0, 1, 0) };
        mesh.triangles = new int[] { 0, 1, 2, 0, 2, 3 };
        return mesh;
    }

    // Readability, the vertex limit, channel removal and list setters.
    public static string Channels()
    {
        Mesh mesh = Quad();
        string quad = mesh.vertexCount + "," + mesh.vertices.Length + "," + F(mesh.bounds.extents.x) + "," + mesh.uv3.Length;

        mesh.vertices = new Vector3[65536];
        string tooLarge = mesh.vertexCount.ToString();
        Mesh big = new Mesh();
        big.vertices = new Vector3[65535];
        string limit = tooLarge + "," + big.vertexCount;

        // Fewer positions than the triangles reference: refused.
        mesh.vertices = new Vector3[3];
        string tooSmall = mesh.vertexCount.ToString();

        mesh.normals = new Vector3[] { V(0, 0, 1), V(0, 0, 1), V(0, 0, 1), V(0, 0, 1) };
        string normals = mesh.normals.Length.ToString();
        mesh.normals = null;
        normals += "," + mesh.normals.Length;
        mesh.SetNormals(new List<Vector3> { V(0, 0, 1), V(0, 0, 1), V(0, 0, 1), V(0, 0, 1) });
        normals += "," + mesh.normals.Length;
        mesh.SetNormals(null);
        normals += "," + mesh.normals.Length;
        // A wrong count is refused with the engine's message.
        mesh.normals = new Vector3[2];
        normals += "," + mesh.normals.Length;

        // SetUVs with three components per vertex into set 2; set 4 and dimension 5 are ignored.
        List<Vector3> uvw = new List<Vector3> { V(1, 2, 3), V(4, 5, 6), V(7, 8, 9), V(1, 1, 1) };
        mesh.SetUVs(2, uvw);
        string uvs = mesh.uv3.Length + "," + F(mesh.uv3[1].y);
        mesh.SetUVs(4, uvw);
        uvs += "," + mesh.uv4.Length;

        // Colours set as floats read back as bytes.
        Color red; red.r = 1; red.g = 0; red.b = 0; red.a = 1;
        mesh.colors = new Color[] { red, red, red, red };
        string colors = mesh.colors32[2].r + "," + mesh.colors32[2].g + "," + F(mesh.colors[0].r);

        // Same count keeps the bounds; RecalculateBounds brings them up to date.
        mesh.vertices = new Vector3[] { V(0, 0, 0), V(3, 0, 0), V(3, 3, 0), V(0, 3, 0) };
        string bounds = F(mesh.bounds.extents.x) + ",";
        mesh.RecalculateBounds();
        bounds += F(mesh.bounds.extents.x);

        mesh.name = "M";
        mesh.UploadMeshData(true);
        Vector3[] sealedVertices = mesh.vertices;
        mesh.vertices = new Vector3[4];
        mesh.MarkDynamic();
        mesh.RecalculateNormals();
        string unreadable = mesh.isReadable + "," + (sealedVertices != null) + "," + sealedVertices.Length + "," + mesh.vertexCount +
                            "," + mesh.triangles.Length;

        // A destroyed mesh: the blend-shape index is checked first, Optimize checks nothing.
        Mesh destroyed = Quad();
        ZelvaEngine.Object.DestroyImmediate(destroyed);
        string blend = Try(() => destroyed.GetBlendShapeName(-1)) + "|" + Try(() => Quad().GetBlendShapeName(0)) + "|" +
                       Quad().GetBlendShapeIndex("") + "|" + Try(() => { destroyed.Optimize(); return "ok"; }) + "|" +
                       Try(() => destroyed.vertexCount.ToString());
        return quad + "|" + limit + "|" + tooSmall + "|" + normals + "|" + uvs + "|" + colors + "|" + bounds + "|" + unreadable + "|" + blend;
    }

    // Skin data, indices, topologies, sub-meshes and combining.
    public static string Indices()
    {
        Mesh mesh = Quad();
        BoneWeight[] weights = new BoneWeight[4];
        weights[2].weight0 = 1; weights[2].boneIndex0 = 3;
        mesh.boneWeights = weights;
        string skin = mesh.boneWeights.Length + "," + mesh.boneWeights[2].boneIndex0 + ",";
        mesh.boneWeights = new BoneWeight[3];
        skin += mesh.boneWeights.Length + ",";
        mesh.bindposes = new Matrix4x4[2];
        skin += mesh.bindposes.Length;

        mesh.subMeshCount = 2;
        mesh.SetIndices(new int[] { 0, 1, 1, 2 }, MeshTopology.Lines, 1);
        string indices = mesh.subMeshCount + "," + (int)mesh.GetTopology(1) + "," + mesh.GetIndices(1).Length + "," +
                         mesh.GetTriangles(1).Length + "," + mesh.triangles.Length + "," + (int)mesh.GetTopology(-1) + "," +
                         mesh.GetTriangles(7).Length;
        mesh.SetTriangles(new int[] { 0, 1, 9 }, 0);
        mesh.SetTriangles(new int[] { 0, 1 }, 0);
        mesh.SetTriangles(new List<int> { 2, 1, 0 }, 0);
        indices += "," + mesh.GetTriangles(0)[0];
        mesh.subMeshCount = -1;
        Mesh destroyed = Quad();
        ZelvaEngine.Object.DestroyImmediate(destroyed);
        indices += "," + mesh.subMeshCount + "," + Try(() => { destroyed.subMeshCount = -1; return "ok"; });
        mesh.SetIndices(new int[] { 0, 1, 2, 3 }, MeshTopology.Quads, 1);
        indices += "," + mesh.GetTriangles(1).Length;

        // Combining: a null instance is skipped with a warning; the target among the inputs stops
        // the call and leaves the target unchanged even after valid inputs.
        Mesh a = Quad(), b = Quad();
        CombineInstance[] inputs = new CombineInstance[3];
        inputs[0].mesh = a; inputs[0].transform = Identity();
        inputs[2].mesh = b; inputs[2].transform = Identity();
        Mesh target = new Mesh();
        target.name = "Target";
        target.CombineMeshes(inputs);
        string combined = target.vertexCount + "," + target.subMeshCount + "," + target.triangles.Length + "," + (inputs[1].mesh == null);
        target.CombineMeshes(inputs, false);
        combined += "," + target.subMeshCount;
        CombineInstance[] withSelf = new CombineInstance[] { inputs[0], inputs[2], inputs[0] };
        withSelf[2].mesh = target;
        target.CombineMeshes(withSelf);
        combined += "," + target.vertexCount + "," + target.subMeshCount;
        return skin + "|" + indices + "|" + combined;
    }

    // Set replaces a property of the same shape and refuses another shape; Add appends; a
    // released block raises "GetRef" and a second release does nothing.
    public static string PropertyBlocks()
    {
        MaterialPropertyBlock block = new MaterialPropertyBlock();
        string empty = block.isEmpty + "," + F(block.GetFloat("_Missing")) + "," + F(block.GetMatrix("_Missing").m33) + "," + (block.GetTexture("_Missing") == null);
        block.SetFloat("_Probe", 2);
        Vector4 v; v.x = 1; v.y = 2; v.z = 3; v.w = 4;
        block.SetVector("_Probe", v);
        block.SetFloat("_Probe", 5);
        string set = block.isEmpty + "," + F(block.GetFloat("_Probe")) + "," + F(block.GetVector("_Probe").x);
        block.AddFloat("_Probe", 9);
        block.SetVector("_Other", v);
        set += "," + F(block.GetFloat("_Probe")) + "," + F(block.GetVector("_Other").w);
        block.SetTexture("_Tex", null);
        Texture2D texture = new Texture2D(2, 2);
        block.SetTexture("_Tex", texture);
        string textures = (block.GetTexture("_Tex") == texture).ToString();
        block.Clear();
        string cleared = block.isEmpty + "," + F(block.GetFloat("_Probe"));
        block.Release();
        block.Release();
        string released = Try(() => block.isEmpty.ToString()) + "," + Try(() => { block.SetTexture("_Tex", null); return "logged"; });
        return empty + "|" + set + "|" + textures + "|" + cleared + "|" + released;
    }

    // A mesh on a filter and a renderer: the instance material is made once and named after
    // the shared one; slots, sorting and property blocks follow their rules.
    public static string Renderers(Shader shader)
    {
        GameObject holder = new GameObject("Holder");
        MeshFilter filter = holder.AddComponent<MeshFilter>();
        MeshRenderer renderer = holder.AddComponent<MeshRenderer>();
        Mesh quad = Quad();
        filter.sharedMesh = quad;
        string filterMesh = (filter.sharedMesh == quad) + "," + (filter.mesh != quad) + "," + (filter.sharedMesh == filter.mesh) +
                            "," + filter.mesh.vertexCount;

        Material shared = new Material(shader);
        shared.name = "Shared";
        renderer.sharedMaterial = shared;
        Material first = renderer.material, second = renderer.material;
        string instance = (first == second) + "," + first.name + "," + (first != shared) + "," + (renderer.sharedMaterial == first) +
                          "," + renderer.sharedMaterials.Length;
        renderer.materials = new Material[] { shared, null, shared };
        string slots = renderer.sharedMaterials.Length + "," + (renderer.sharedMaterials[1] == null) + "," + Try(() => { renderer.materials = null; return "set"; });
        renderer.sharedMaterial = shared;
        slots += "," + renderer.sharedMaterials.Length;

        renderer.sortingOrder = 40000;
        renderer.lightmapIndex = 70000;
        renderer.castShadows = false;
        string settings = renderer.sortingOrder + "," + renderer.sortingLayerName + "," + renderer.lightmapIndex + "," + (int)renderer.shadowCastingMode;

        MaterialPropertyBlock block = new MaterialPropertyBlock();
        block.SetFloat("_Probe", 3);
        renderer.SetPropertyBlock(block);
        block.SetFloat("_Probe", 4);
        MaterialPropertyBlock read = new MaterialPropertyBlock();
        renderer.GetPropertyBlock(read);
        string blocks = F(read.GetFloat("_Probe")) + "," + Try(() => { renderer.GetPropertyBlock(null); return "read"; });
        renderer.SetPropertyBlock(null);
        renderer.GetPropertyBlock(read);
        blocks += "," + read.isEmpty;
        return filterMesh + "|" + instance + "|" + slots + "|" + settings + "|" + blocks;
    }

    // Buffer copies are whole elements of the smaller side; a released buffer raises "GetRef".
    public static string Compute()
    {
        ComputeBuffer buffer = new ComputeBuffer(4, 12);
        buffer.SetData(new int[10]);
        string shape = buffer.count + "," + buffer.stride;
        buffer.Release();
        buffer.Release();
        return shape + "|" + Try(() => buffer.count.ToString());
    }

    // Sixteen pushes overflow every stack once; sixteen pops find them empty once; bad modes raise;
    // drawing at once needs a SetPass first.
    public static string ImmediateMode()
    {
        for (int i = 0; i < 16; ++i)
            GL.PushMatrix();
        for (int i = 0; i < 16; ++i)
            GL.PopMatrix();
        string begin = Try(() => { GL.Begin(2); return "begun"; });
        Graphics.DrawMeshNow(Quad(), V(0, 0, 0), new Quaternion());
        Graphics.DrawMeshNow(Quad(), Identity());
        return begin;
    }

    // A new buffer's name and size; nine colour targets record nothing; Clear rewinds.
    public static string CommandBuffers()
    {
        ZelvaEngine.Rendering.CommandBuffer buffer = new ZelvaEngine.Rendering.CommandBuffer();
        string fresh = buffer.name + "," + buffer.sizeInBytes;
        buffer.SetGlobalFloat(7, 1);
        int afterFloat = buffer.sizeInBytes;
        buffer.SetRenderTarget(new ZelvaEngine.Rendering.RenderTargetIdentifier[9], ZelvaEngine.Rendering.BuiltinRenderTextureType.CameraTarget);
        int afterNine = buffer.sizeInBytes;
        buffer.name = "Probe buffer";
        buffer.Clear();
        string state = afterFloat + "," + afterNine + "," + buffer.name + "," + buffer.sizeInBytes;
        buffer.Release();
        buffer.DrawProceduralIndirect(Identity(), null, 0, MeshTopology.Triangles, null, 0, null);
        return fresh + "|" + state + "|" + Try(() => buffer.sizeInBytes.ToString());
    }

    // Levels are clamped to the list and the chosen one is kept in the preferences.
    public static string Quality()
    {
        int count = QualitySettings.names.Length;
        QualitySettings.SetQualityLevel(100);
        string high = count + "," + QualitySettings.GetQualityLevel() + "," + PlayerPrefs.GetInt("ZelvaGraphicsQuality", -1);
        QualitySettings.currentLevel = -3;
        QualitySettings.shadowCascades = 3;
        QualitySettings.maxQueuedFrames = 50;
        return high + "|" + QualitySettings.currentLevel + "," + PlayerPrefs.GetInt("ZelvaGraphicsQuality", -1) + "," +
               QualitySettings.shadowCascades + "," + QualitySettings.maxQueuedFrames;
    }

    // Intensity is limited to 0..8, a bad render mode raises, and command buffers attached to
    // the light come back as new wrappers of the same buffers.
    public static string Lights()
    {
        GameObject holder = new GameObject("Lamp");
        Light light = holder.AddComponent<Light>();
        light.intensity = 12;
        string intensity = F(light.intensity);
        light.intensity = -1;
        intensity += "," + F(light.intensity);
        light.range = -5;
        string range = F(light.range) + "," + F(light.shadowSoftness) + "," + Try(() => { light.renderMode = (LightRenderMode)3; return "set"; });
        ZelvaEngine.Rendering.CommandBuffer buffer = new ZelvaEngine.Rendering.CommandBuffer();
        buffer.name = "Shadow helper";
        light.AddCommandBuffer(ZelvaEngine.Rendering.LightEvent.AfterShadowMap, buffer);
        buffer.Release();
        ZelvaEngine.Rendering.CommandBuffer[] attached = light.GetCommandBuffers(ZelvaEngine.Rendering.LightEvent.AfterShadowMap);
        string buffers = light.commandBufferCount + "," + attached.Length + "," + attached[0].name;
        light.RemoveAllCommandBuffers();
        buffers += "," + light.commandBufferCount + "," + attached[0].name;
        light.type = LightType.Point;
        string listed = Light.GetLights(LightType.Point, 0).Length + "," + Light.GetLights(LightType.Spot, 0).Length;
        Light.pixelLightCount = 3;
        listed += "," + QualitySettings.pixelLightCount;
        return intensity + "|" + range + "|" + buffers + "|" + listed;
    }

    // A buffer added twice to one camera event is listed twice and removed by one call; the
    // returned buffers hold their own reference, so they stay named after the camera lets go.
    public static string CameraBuffers()
    {
        Camera camera = new GameObject("Buffered Camera").AddComponent<Camera>();
        ZelvaEngine.Rendering.CommandBuffer buffer = new ZelvaEngine.Rendering.CommandBuffer();
        buffer.name = "Twice";
        camera.AddCommandBuffer(ZelvaEngine.Rendering.CameraEvent.AfterSkybox, buffer);
        camera.AddCommandBuffer(ZelvaEngine.Rendering.CameraEvent.AfterSkybox, buffer);
        camera.AddCommandBuffer(ZelvaEngine.Rendering.CameraEvent.BeforeImageEffects, buffer);
        ZelvaEngine.Rendering.CommandBuffer[] listed = camera.GetCommandBuffers(ZelvaEngine.Rendering.CameraEvent.AfterSkybox);
        string added = camera.commandBufferCount + "," + listed.Length + "," + listed[1].name;
        camera.RemoveCommandBuffer(ZelvaEngine.Rendering.CameraEvent.AfterSkybox, buffer);
        string removed = camera.commandBufferCount + "," + camera.GetCommandBuffers(ZelvaEngine.Rendering.CameraEvent.AfterSkybox).Length;
        buffer.Release();
        camera.RemoveAllCommandBuffers();
        return added + "|" + removed + "|" + camera.commandBufferCount + "," + listed[0].name;
    }
    // A skinned renderer's bones, mesh, quality and bounds; baking needs a target mesh first.
    public static string Skinned()
    {
        GameObject holder = new GameObject("Skin");
        SkinnedMeshRenderer skin = holder.AddComponent<SkinnedMeshRenderer>();
        Mesh mesh = Quad();
        mesh.name = "Skin mesh";
        skin.sharedMesh = mesh;
        Transform first = new GameObject("Bone 1").transform;
        Transform second = new GameObject("Bone 2").transform;
        skin.bones = new Transform[] { first, second };
        skin.rootBone = second;
        skin.quality = SkinQuality.Bone2;
        skin.updateWhenOffscreen = true;
        Bounds box = new Bounds();
        box.center = V(1, 2, 3);
        box.extents = V(4, 5, 6);
        skin.localBounds = box;
        Transform[] bones = skin.bones;
        string settings = skin.sharedMesh.name + "," + bones.Length + "," + bones[1].name + "," + skin.rootBone.name + "," +
                          (int)skin.quality + "," + skin.updateWhenOffscreen + "," + F(skin.localBounds.center.y) + "," + F(skin.localBounds.extents.z);
        skin.bones = null;
        settings += "," + skin.bones.Length;
        string bake = Try(() => { skin.BakeMesh(null); return "baked"; });
        skin.SetBlendShapeWeight(3, 1);
        bake += "," + F(skin.GetBlendShapeWeight(3));
        return settings + "|" + bake;
    }

    // Static batching through the engine's two internal halves: one mesh of both quads'
    // vertices under their matrices, then one sub-mesh per quad at its vertex offset.
    public static string StaticBatching()
    {
        const System.Reflection.BindingFlags hidden = System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static;
        Type utility = typeof(StaticBatchingUtility);
        Type vertexRecord = utility.GetNestedType("MeshSubsetCombineVertexRecord", System.Reflection.BindingFlags.NonPublic);
        Type indexRecord = utility.GetNestedType("MeshSubsetCombineIndexRecord", System.Reflection.BindingFlags.NonPublic);
        Mesh quad = Quad();
        Array vertices = Array.CreateInstance(vertexRecord, 2);
        Array indices = Array.CreateInstance(indexRecord, 2);
        for (int i = 0; i < 2; ++i)
        {
            Matrix4x4 moved = Identity();
            moved.m03 = 10 * i;
            object v = Activator.CreateInstance(vertexRecord);
            vertexRecord.GetField("meshInstanceID").SetValue(v, quad.GetInstanceID());
            vertexRecord.GetField("transform").SetValue(v, moved);
            vertices.SetValue(v, i);
            object x = Activator.CreateInstance(indexRecord);
            indexRecord.GetField("meshInstanceID").SetValue(x, quad.GetInstanceID());
            indexRecord.GetField("vertexOffset").SetValue(x, 4 * i);
            indexRecord.GetField("transform").SetValue(x, moved);
            indices.SetValue(x, i);
        }
        Mesh combined = (Mesh)utility.GetMethod("InternalCombineVertices", hidden).Invoke(null, new object[] { vertices, "Batch" });
        string result = combined.name + "," + combined.vertexCount + "," + F(combined.vertices[5].x);
        utility.GetMethod("InternalCombineIndices", hidden).Invoke(null, new object[] { indices, combined });
        result += "," + combined.subMeshCount;
        return result;
    }

    // Immediate-mode attributes, plug-in events, procedural draws and random-write targets reach
    // the device unchanged.
    public static string ImmediateForwards()
    {
        Color red; red.r = 1; red.g = 0; red.b = 0; red.a = 1;
        GL.Begin(GL.QUADS);
        GL.Color(red);
        GL.TexCoord2(1, 2);
        GL.TexCoord3(1, 2, 3);
        GL.TexCoord(V(4, 5, 6));
        GL.MultiTexCoord2(1, 7, 8);
        GL.MultiTexCoord3(2, 7, 8, 9);
        GL.MultiTexCoord(3, V(1, 1, 1));
        GL.Vertex3(1, 2, 3);
        GL.Vertex(V(3, 2, 1));
        GL.End();
        GL.IssuePluginEvent(7);
        GL.IssuePluginEvent(new IntPtr(0x1234), 9);
        Graphics.DrawProcedural(MeshTopology.Lines, 6, 2);
        ComputeBuffer arguments = new ComputeBuffer(4, 4);
        Graphics.DrawProceduralIndirect(MeshTopology.Points, arguments, 8);
        Graphics.SetRandomWriteTarget(2, arguments);
        arguments.Release();
        return Try(() => { GL.IssuePluginEvent(IntPtr.Zero, 3); return "issued"; });
    }

    // A kernel found by name takes a texture and is dispatched; another kernel index is
    // ignored, a null texture raises before the shader is looked at.
    public static string ComputeDispatch(ComputeShader shader)
    {
        int kernel = shader.FindKernel("Main");
        Texture2D texture = new Texture2D(2, 2);
        shader.SetTexture(kernel, "tex", texture);
        shader.Dispatch(kernel, 1, 2, 3);
        shader.Dispatch(kernel + 5, 1, 1, 1);
        return kernel + "," + texture.GetInstanceID() + "," + Try(() => { shader.SetTexture(kernel, "tex", null); return "set"; }) +
               "," + shader.FindKernel("Missing");
    }
}

// What the mesh benchmark calls: 60,000 positions set as a mesh's vertices, and the baseline
// managed copy of the same array.
public static class MeshBenchmarkProbe
{
    public static Mesh MakeMesh() { return new Mesh(); }
    public static Vector3[] MakePositions()
    {
        Vector3[] positions = new Vector3[60000];
        for (int i = 0; i < positions.Length; ++i) { positions[i].x = i; positions[i].y = i & 255; positions[i].z = 1; }
        return positions;
    }
    public static void SetVertices(Mesh mesh, Vector3[] positions) { mesh.vertices = positions; }
    public static void CopyVertices(Vector3[] source, Vector3[] target) { Array.Copy(source, target, source.Length); }

}
