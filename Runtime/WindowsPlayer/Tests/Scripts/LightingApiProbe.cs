using System;
using System.Collections.Generic;
using ZelvaEngine;
using ZelvaEngine.Rendering;

// Managed calls of the render-target, blit, lighting-settings and lighting-effect bindings,
// made inside a started engine.
public static class LightingApiProbe
{
    static string Try(Func<string> action)
    {
        try { return action(); }
        catch (Exception e) { return e.GetType().FullName + ":" + e.Message; }
    }

    // Floats as whole tenths: the class library cannot format floats here.
    static string F(float value) { return ((int)Math.Round(value * 10)).ToString(); }
    static Vector3 V(float x, float y, float z) { Vector3 v; v.x = x; v.y = y; v.z = z; return v; }
    static Color C(float r, float g, float b, float a) { Color c; c.r = r; c.g = g; c.b = b; c.a = a; return c; }
    static Matrix4x4 Identity() { Matrix4x4 m = new Matrix4x4(); m.m00 = m.m11 = m.m22 = m.m33 = 1; return m; }

    // Render targets that mix a texture with the screen, render-buffer actions, blits without
    // a material or offsets, procedural and command-buffer draws without their buffers.
    public static string Targets(Shader shader)
    {
        RenderTexture rt = new RenderTexture(4, 4, 16);
        rt.Create();
        Graphics.SetRenderTarget((RenderTexture)null);
        RenderBuffer screenColor = Graphics.activeColorBuffer;
        RenderBuffer screenDepth = Graphics.activeDepthBuffer;
        Graphics.SetRenderTarget(rt.colorBuffer, screenDepth);
        string targets = (RenderTexture.active == null).ToString();
        Graphics.SetRenderTarget(screenColor, rt.depthBuffer);
        targets += "," + (RenderTexture.active == null);
        Graphics.SetRenderTarget(rt);
        targets += "," + (RenderTexture.active == rt);
        RenderBuffer[] both = new RenderBuffer[9];
        for (int i = 0; i < both.Length; ++i)
            both[i] = rt.colorBuffer;
        Graphics.SetRenderTarget(both, rt.depthBuffer);
        targets += "," + (RenderTexture.active == rt);
        Graphics.SetRenderTarget((RenderTexture)null);
        targets += "," + (RenderTexture.active == null);

        RenderBuffer color = rt.colorBuffer;
        color.loadAction = RenderBufferLoadAction.DontCare;
        color.storeAction = RenderBufferStoreAction.DontCare;
        string actions = (int)rt.colorBuffer.loadAction + "," + (int)rt.colorBuffer.storeAction;
        RenderBuffer forged = new RenderBuffer();
        forged.loadAction = RenderBufferLoadAction.DontCare;
        actions += "," + (int)forged.loadAction;
        // The next switch takes the pending actions and leaves them at 0.
        Graphics.SetRenderTarget(rt);
        actions += "," + (int)rt.colorBuffer.loadAction;
        Graphics.SetRenderTarget((RenderTexture)null);

        Material material = new Material(shader);
        Graphics.Blit(rt, (Material)null);
        Graphics.BlitMultiTap(rt, null, null, null);
        Graphics.BlitMultiTap(rt, null, material, null);
        Graphics.DrawProceduralIndirect(MeshTopology.Triangles, null);
        string execute = Try(() => { Graphics.ExecuteCommandBuffer(null); return "run"; });
        CommandBuffer buffer = new CommandBuffer();
        buffer.SetGlobalFloat("_LightingProbeValue", 3);
        Graphics.ExecuteCommandBuffer(buffer);
        buffer.Release();
        execute += "," + Try(() => { Graphics.ExecuteCommandBuffer(buffer); return "run"; });
        execute += "," + Try(() => { Graphics.SetRandomWriteTarget(1, (ComputeBuffer)null); return "set"; });
        Graphics.SetRandomWriteTarget(1, (RenderTexture)null);

        Matrix4x4 screen = GL.GetGPUProjectionMatrix(Identity(), false);
        Matrix4x4 texture = GL.GetGPUProjectionMatrix(Identity(), true);
        string projection = F(screen.m11) + "," + F(screen.m22) + "," + F(screen.m23) + "," + F(texture.m11);
        GL.LoadPixelMatrix();
        return targets + "|" + actions + "|" + execute + "|" + projection;
    }

    // A texture drawn without a texture, then with a material, a source rectangle and borders:
    // the material keeps the texture it drew.
    public static string DrawTextures(Shader shader)
    {
        Rect screen = new Rect(); screen.x = 2; screen.y = 3; screen.width = 10; screen.height = 6;
        Graphics.DrawTexture(screen, null);
        Texture2D texture = new Texture2D(6, 4, TextureFormat.ARGB32, false);
        Material material = new Material(shader);
        Rect source = new Rect(); source.width = 0.5f; source.height = 0.5f;
        Graphics.DrawTexture(screen, texture, source, 1, 1, 1, 1, C(1, 0, 0, 1), material);
        string kept = (material.mainTexture == texture).ToString();
        Graphics.DrawTexture(screen, texture, material);
        return kept + "," + (material.mainTexture == texture);
    }

    // Vertex lights from a list with a null element.
    public static void VertexLights()
    {
        GameObject holder = new GameObject("Vertex lamp");
        Light light = holder.AddComponent<Light>();
        light.type = LightType.Point;
        Graphics.SetupVertexLights(new Light[] { light, null });
    }

    // Fog, ambient and the ambient probe; spherical harmonics in place; lightmaps and their mode.
    public static string Settings(Shader shader)
    {
        RenderSettings.fog = true;
        RenderSettings.fogDensity = 0.5f;
        RenderSettings.ambientLight = C(0.1f, 0.2f, 0.3f, 1);
        string render = RenderSettings.fog + "," + F(RenderSettings.fogDensity) + "," + F(RenderSettings.ambientSkyColor.g);
        RenderSettings.flareStrength = 0.5f;
        render += "," + F(RenderSettings.flareStrength) + "," + (RenderSettings.skybox == null);
        Material sky = new Material(shader);
        sky.name = "Scene sky";
        RenderSettings.skybox = sky;
        render += "," + RenderSettings.skybox.name;
        typeof(RenderSettings).GetMethod("Reset", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static).Invoke(null, null);
        render += "," + RenderSettings.fog + "," + F(RenderSettings.fogDensity * 100);

        SphericalHarmonicsL2 probe = new SphericalHarmonicsL2();
        probe.AddAmbientLight(C(1, 0.5f, 0.25f, 1));
        string harmonics = (probe.shr0 > 0) + "," + (probe.shg0 * 2 == probe.shr0) + "," + (probe.shr1 == 0);
        RenderSettings.ambientProbe = probe;
        harmonics += "," + (RenderSettings.ambientProbe.shr0 == probe.shr0);
        probe.Clear();
        harmonics += "," + F(probe.shr0);
        probe.AddDirectionalLight(V(0, 1, 0), C(1, 1, 1, 1), 1);
        harmonics += "," + (probe.shr0 > 0) + "," + (probe.shr1 != 0 || probe.shr2 != 0 || probe.shr3 != 0);

        string mode = Try(() => { LightmapSettings.lightmapsMode = (LightmapsMode)3; return "set"; });
        mode += "," + Try(() => { LightmapSettings.lightmapsMode = (LightmapsMode)(-1); return "set"; });
        LightmapSettings.lightmapsMode = LightmapsMode.SeparateDirectional;
        mode += "," + (int)LightmapSettings.lightmapsMode + "," + LightmapSettings.lightmapsModeLegacy;

        Texture2D far = new Texture2D(2, 2);
        far.name = "Far";
        LightmapData one = new LightmapData();
        one.lightmapFar = far;
        LightmapSettings.lightmaps = new LightmapData[] { one };
        string maps = Try(() => { LightmapSettings.lightmaps = new LightmapData[] { one, null }; return "set"; });
        LightmapData[] read = LightmapSettings.lightmaps;
        maps += "," + read.Length + "," + read[0].lightmapFar.name + "," + (read[0].lightmapNear == null);
        LightmapSettings.lightmaps = null;
        maps += "," + LightmapSettings.lightmaps.Length;
        return render + "|" + harmonics + "|" + mode + "|" + maps;
    }

    // A probe asset: its positions and baked coefficients, the blended probe at a point.
    public static string Probes(LightProbes probes)
    {
        string counts = probes.count + "," + probes.cellCount + "," + probes.positions.Length + "," + F(probes.positions[7].z);
        LightmapSettings.lightProbes = probes;
        counts += "," + (LightmapSettings.lightProbes == probes);
        SphericalHarmonicsL2 blended;
        LightProbes.GetInterpolatedProbe(V(0.5f, 0.5f, 0.5f), null, out blended);
        SphericalHarmonicsL2[] baked = probes.bakedProbes;
        string coefficients = baked.Length + "," + F(baked[1].shr0) + "," + F(blended.shr0);
        string wrong = Try(() => { probes.bakedProbes = new SphericalHarmonicsL2[baked.Length + 1]; return "set"; });
        wrong += "," + Try(() => { probes.bakedProbes = null; return "set"; });
        baked[1].shr0 = 5;
        probes.bakedProbes = baked;
        coefficients += "," + F(probes.bakedProbes[1].shr0);
        LightmapSettings.lightProbes = null;
        counts += "," + (LightmapSettings.lightProbes == null);
        return counts + "|" + coefficients + "|" + wrong;
    }

    // A reflection probe's box, textures and renders; a projector, a camera's sky and a lens
    // flare keep their settings; a renderer lists the probes around it.
    public static string Effects(Shader shader)
    {
        GameObject holder = new GameObject("Probe");
        holder.transform.position = V(10, 0, 0);
        ReflectionProbe probe = holder.AddComponent<ReflectionProbe>();
        probe.size = V(2, 4, 6);
        probe.center = V(1, 0, 0);
        Bounds bounds = probe.bounds;
        string box = F(bounds.center.x) + "," + F(bounds.extents.y) + "," + F(probe.size.z);
        probe.intensity = 2;
        probe.resolution = 64;
        box += "," + F(probe.intensity) + "," + probe.resolution;

        Texture2D custom = new Texture2D(2, 2);
        custom.name = "Custom";
        probe.mode = ReflectionProbeMode.Custom;
        probe.customBakedTexture = custom;
        string textures = probe.customBakedTexture.name + "," + (probe.texture == custom) + "," + (probe.bakedTexture == null);
        probe.mode = ReflectionProbeMode.Realtime;
        probe.refreshMode = ReflectionProbeRefreshMode.ViaScripting;
        int id = probe.RenderProbe();
        textures += "," + (probe.RenderProbe() == id) + "," + probe.IsFinishedRendering(id);
        textures += "," + ReflectionProbe.BlendCubemap(null, custom, 0.5f, null);

        Material material = new Material(shader);
        material.name = "Sky";
        GameObject viewer = new GameObject("Viewer");
        Projector projector = viewer.AddComponent<Projector>();
        projector.fieldOfView = 30;
        projector.orthographic = true;
        projector.ignoreLayers = 5;
        projector.material = material;
        string effects = F(projector.fieldOfView) + "," + projector.orthographic + "," + projector.ignoreLayers + "," + projector.material.name;
        projector.material = null;
        effects += "," + (projector.material == null);
        Skybox sky = viewer.AddComponent<Skybox>();
        sky.material = material;
        effects += "," + sky.material.name;
        LensFlare flare = viewer.AddComponent<LensFlare>();
        flare.brightness = 3;
        flare.fadeSpeed = 2;
        flare.color = C(1, 0, 0, 1);
        effects += "," + F(flare.brightness) + "," + F(flare.fadeSpeed) + "," + F(flare.color.r) + "," + (flare.flare == null);

        GameObject near = new GameObject("Near probe");
        ReflectionProbe nearProbe = near.AddComponent<ReflectionProbe>();
        nearProbe.size = V(20, 20, 20);
        GameObject shape = new GameObject("Shape");
        MeshRenderer renderer = shape.AddComponent<MeshRenderer>();
        renderer.reflectionProbeUsage = ReflectionProbeUsage.BlendProbes;
        List<ReflectionProbeBlendInfo> found = new List<ReflectionProbeBlendInfo>();
        renderer.GetClosestReflectionProbes(found);
        string closest = found.Count + "," + (found.Count > 0 ? found[0].probe.name + "," + F(found[0].weight) : "none");
        closest += "," + Try(() => { renderer.GetClosestReflectionProbes(null); return "listed"; });
        return box + "|" + textures + "|" + effects + "|" + closest;
    }

    // A camera, with its own sky when a shader is given.
    public static Camera SkyCamera(Shader shader)
    {
        GameObject holder = new GameObject("Sky camera");
        Camera camera = holder.AddComponent<Camera>();
        if (shader != null)
            holder.AddComponent<Skybox>().material = new Material(shader);
        return camera;
    }
    public static void ClearSky(Camera camera)
    {
        GL.ClearWithSkybox(true, camera);
        GL.ClearWithSkybox(false, camera);
        GL.ClearWithSkybox(true, null);
    }
    public static void PixelMatrix() { GL.LoadPixelMatrix(); }
    // A camera drawing into a 64 x 32 texture.
    public static Camera TextureCamera()
    {
        Camera camera = SkyCamera(null);
        camera.targetTexture = new RenderTexture(64, 32, 0);
        return camera;
    }
}
