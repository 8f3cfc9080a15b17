// Effects and drawing set up by code, as a game's level and effect scripts do: particles, lines,
// trails, materials and shaders, a render texture for a camera, the camera's conversions, a
// texture painted pixel by pixel and a mesh built in code.
using System.Collections;
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    int ok, diff;

    void Check(string name, bool pass, object got = null, object expected = null)
    {
        if (pass) { ok++; Debug.Log("RD OK " + name); }
        else { diff++; Debug.Log("RD DIFF " + name + ": got " + got + " expected " + expected); }
    }
    void Near(string name, float got, float expected, float tolerance = 1e-3f) { Check(name, Mathf.Abs(got - expected) <= tolerance, got, expected); }
    void Near(string name, Vector3 got, Vector3 expected, float tolerance = 1e-2f) { Check(name, Vector3.Distance(got, expected) <= tolerance, got.ToString("F3"), expected.ToString("F3")); }
    void Same(string name, object got, object expected) { Check(name, Equals(got, expected), got, expected); }

    IEnumerator Start()
    {
        // Particles.
        GameObject sparks = new GameObject("Sparks");
        ParticleSystem ps = sparks.AddComponent<ParticleSystem>();
        ps.Stop();
        ps.startLifetime = 5f;
        ps.startSpeed = 2f;
        ps.startSize = 0.5f;
        ps.startColor = Color.red;
        ps.emissionRate = 0f;
        ps.loop = false;
        ps.playbackSpeed = 1f;
        ps.maxParticles = 100;
        ps.gravityModifier = 0f;
        Near("startLifetime", ps.startLifetime, 5f);
        Near("startSpeed", ps.startSpeed, 2f);
        Near("startSize", ps.startSize, 0.5f);
        Same("startColor", ps.startColor, Color.red);
        Same("loop", ps.loop, false);
        Same("maxParticles", ps.maxParticles, 100);
        ps.Play();
        Same("isPlaying", ps.isPlaying, true);
        ps.Emit(10);
        Same("Emit count", ps.particleCount, 10);
        yield return null;
        yield return null;
        Check("particles alive after frames", ps.particleCount == 10, ps.particleCount, 10);
        ParticleSystem.Particle[] particles = new ParticleSystem.Particle[ps.particleCount];
        int got = ps.GetParticles(particles);
        Same("GetParticles", got, 10);
        Check("particles move", got > 0 && particles[0].velocity.magnitude > 0, got > 0 ? particles[0].velocity : Vector3.zero, "moving");
        particles[0].position = new Vector3(9, 9, 9);
        ps.SetParticles(particles, got);
        ps.GetParticles(particles);
        Near("SetParticles", particles[0].position, new Vector3(9, 9, 9));
        ps.Pause();
        Same("isPaused", ps.isPaused, true);
        ps.Stop();
        Same("isStopped", ps.isStopped, true);
        ps.Clear();
        Same("Clear", ps.particleCount, 0);
        ps.Simulate(0.5f);
        Check("time after Simulate", ps.time >= 0f, ps.time, ">= 0");
        ps.enableEmission = false;
        Same("enableEmission", ps.enableEmission, false);
        ParticleSystemRenderer psr = sparks.GetComponent<ParticleSystemRenderer>();
        Check("particle renderer", psr != null, false, true);

        // Lines and trails.
        GameObject laser = new GameObject("Laser");
        LineRenderer line = laser.AddComponent<LineRenderer>();
        line.SetVertexCount(3);
        line.SetPosition(0, Vector3.zero);
        line.SetPosition(1, new Vector3(1, 0, 0));
        line.SetPosition(2, new Vector3(1, 1, 0));
        line.SetWidth(0.1f, 0.2f);
        line.SetColors(Color.white, Color.blue);
        line.useWorldSpace = true;
        Same("LineRenderer useWorldSpace", line.useWorldSpace, true);
        line.SetPositions(new Vector3[] { Vector3.zero, Vector3.up, Vector3.right });
        Check("LineRenderer enabled", line.enabled, false, true);
        try { line.SetPositions(null); Check("SetPositions null throws", false, "no exception", "ArgumentNullException"); }
        catch (System.ArgumentNullException) { Check("SetPositions null throws", true); }
        GameObject comet = new GameObject("Comet");
        TrailRenderer trail = comet.AddComponent<TrailRenderer>();
        trail.time = 0.5f;
        trail.startWidth = 0.3f;
        trail.endWidth = 0f;
        trail.autodestruct = false;
        Near("trail time", trail.time, 0.5f);
        Near("trail startWidth", trail.startWidth, 0.3f);
        Near("trail endWidth", trail.endWidth, 0f);
        Same("trail autodestruct", trail.autodestruct, false);

        // Materials and shaders.
        Shader shader = Shader.Find("Diffuse");
        Check("Shader.Find", shader != null, false, true);
        Same("Shader.Find missing", Shader.Find("No/Such/Shader") == null, true);
        Material mat = new Material(shader);
        mat.color = Color.green;
        Same("Material.color", mat.color, Color.green);
        mat.SetColor("_Color", Color.yellow);
        Same("GetColor", mat.GetColor("_Color"), Color.yellow);
        Check("HasProperty", mat.HasProperty("_Color"), false, true);
        Same("HasProperty missing", mat.HasProperty("_NoSuch"), false);
        mat.SetFloat("_Glossiness", 0.5f);
        mat.EnableKeyword("EXTRA_GLOW");
        Check("IsKeywordEnabled", mat.IsKeywordEnabled("EXTRA_GLOW"), false, true);
        Check("shaderKeywords", System.Array.IndexOf(mat.shaderKeywords, "EXTRA_GLOW") >= 0, string.Join(" ", mat.shaderKeywords), "EXTRA_GLOW");
        mat.DisableKeyword("EXTRA_GLOW");
        Same("DisableKeyword", mat.IsKeywordEnabled("EXTRA_GLOW"), false);
        mat.mainTextureOffset = new Vector2(0.5f, 0);
        Near("mainTextureOffset", (Vector3)mat.mainTextureOffset, new Vector3(0.5f, 0, 0));
        Material copy = new Material(mat);
        Same("copy keeps the colour", copy.GetColor("_Color"), Color.yellow);
        mat.renderQueue = 3000;
        Same("renderQueue", mat.renderQueue, 3000);
        Same("shader name", mat.shader.name, shader.name);
        int colorId = Shader.PropertyToID("_Color");
        mat.SetColor(colorId, Color.cyan);
        Same("SetColor by id", mat.GetColor(colorId), Color.cyan);
        Shader.SetGlobalFloat("_GameTime", 2f);

        // Mesh built in code.
        Mesh mesh = new Mesh();
        mesh.name = "Quad";
        mesh.vertices = new Vector3[] { new Vector3(0, 0, 0), new Vector3(1, 0, 0), new Vector3(0, 1, 0), new Vector3(1, 1, 0) };
        mesh.uv = new Vector2[] { Vector2.zero, Vector2.right, Vector2.up, Vector2.one };
        mesh.triangles = new int[] { 0, 2, 1, 2, 3, 1 };
        mesh.RecalculateNormals();
        mesh.RecalculateBounds();
        Same("vertexCount", mesh.vertexCount, 4);
        Same("triangles", mesh.triangles.Length, 6);
        Near("normal faces back", mesh.normals[0], new Vector3(0, 0, -1));
        Near("bounds centre", mesh.bounds.center, new Vector3(0.5f, 0.5f, 0));
        mesh.colors = new Color[] { Color.red, Color.red, Color.red, Color.red };
        Same("colors", mesh.colors[3], Color.red);
        GameObject quad = new GameObject("Built Quad");
        quad.AddComponent<MeshFilter>().mesh = mesh;
        MeshRenderer quadRenderer = quad.AddComponent<MeshRenderer>();
        quadRenderer.material = mat;
        Check("renderer material is an instance", quadRenderer.material != mat, false, true);
        quadRenderer.sharedMaterial = mat;
        Same("sharedMaterial", quadRenderer.sharedMaterial, mat);
        Near("renderer bounds", quadRenderer.bounds.size, new Vector3(1, 1, 0));
        try { mesh.triangles = new int[] { 0, 1, 9 }; } catch (System.Exception) { }
        Same("out-of-range triangles refused", mesh.triangles.Length, 6);
        mesh.Clear();
        Same("Clear", mesh.vertexCount, 0);

        // Textures.
        Texture2D tex = new Texture2D(4, 4, TextureFormat.RGBA32, false);
        tex.SetPixel(1, 2, Color.red);
        tex.Apply();
        Same("GetPixel", tex.GetPixel(1, 2), Color.red);
        Same("size", new Vector2(tex.width, tex.height), new Vector2(4, 4));
        Color[] fill = new Color[16];
        for (int i = 0; i < fill.Length; i++) fill[i] = Color.blue;
        tex.SetPixels(fill);
        tex.Apply(false);
        Same("SetPixels", tex.GetPixels()[5], Color.blue);
        tex.wrapMode = TextureWrapMode.Clamp;
        tex.filterMode = FilterMode.Point;
        Same("wrapMode", tex.wrapMode, TextureWrapMode.Clamp);
        Same("filterMode", tex.filterMode, FilterMode.Point);
        Near("GetPixelBilinear", tex.GetPixelBilinear(0.5f, 0.5f).b, 1f);
        byte[] png = tex.EncodeToPNG();
        Check("EncodeToPNG", png != null && png.Length > 8 && png[1] == (byte)'P' && png[2] == (byte)'N', png == null ? 0 : png.Length, "a PNG");
        Texture2D loaded = new Texture2D(2, 2);
        Check("LoadImage", loaded.LoadImage(png), false, true);
        Same("LoadImage size", loaded.width, 4);
        Same("LoadImage pixel", (Color32)loaded.GetPixel(0, 0), (Color32)Color.blue);
        Check("Resize", tex.Resize(8, 8), false, true);
        Same("Resize width", tex.width, 8);

        // Cameras and render textures.
        Camera cam = Camera.main;
        if (cam == null)
        {
            GameObject eye = new GameObject("Eye");
            eye.tag = "MainCamera";
            cam = eye.AddComponent<Camera>();
        }
        cam.transform.position = new Vector3(0, 0, -10);
        cam.transform.rotation = Quaternion.identity;
        cam.orthographic = false;
        cam.fieldOfView = 60;
        cam.nearClipPlane = 0.3f;
        cam.farClipPlane = 100f;
        Near("fieldOfView", cam.fieldOfView, 60f);
        Vector3 centre = cam.WorldToScreenPoint(Vector3.zero);
        Near("WorldToScreenPoint centre x", centre.x, cam.pixelWidth / 2f, 0.5f);
        Near("WorldToScreenPoint depth", centre.z, 10f, 1e-2f);
        Near("ScreenToWorldPoint", cam.ScreenToWorldPoint(new Vector3(cam.pixelWidth / 2f, cam.pixelHeight / 2f, 10)), Vector3.zero);
        Near("WorldToViewportPoint", cam.WorldToViewportPoint(Vector3.zero), new Vector3(0.5f, 0.5f, 10));
        Near("ViewportToWorldPoint", cam.ViewportToWorldPoint(new Vector3(0.5f, 0.5f, 5)), new Vector3(0, 0, -5));
        Ray ray = cam.ViewportPointToRay(new Vector3(0.5f, 0.5f, 0));
        Near("ViewportPointToRay direction", ray.direction, Vector3.forward);
        Ray screenRay = cam.ScreenPointToRay(new Vector3(cam.pixelWidth / 2f, cam.pixelHeight / 2f, 0));
        Near("ScreenPointToRay direction", screenRay.direction, Vector3.forward);
        Near("ViewportToScreenPoint", cam.ViewportToScreenPoint(new Vector3(1, 1, 0)), new Vector3(cam.pixelWidth, cam.pixelHeight, 0), 0.5f);
        Near("ScreenToViewportPoint", cam.ScreenToViewportPoint(new Vector3(cam.pixelWidth, 0, 0)), new Vector3(1, 0, 0));
        cam.cullingMask = 1 << 0 | 1 << 5;
        Same("cullingMask", cam.cullingMask, 33);
        cam.depth = 2;
        Near("depth", cam.depth, 2f);
        cam.clearFlags = CameraClearFlags.SolidColor;
        cam.backgroundColor = Color.black;
        Same("clearFlags", cam.clearFlags, CameraClearFlags.SolidColor);
        Near("aspect", cam.aspect, (float)cam.pixelWidth / cam.pixelHeight, 1e-2f);
        Check("allCameras", Camera.allCamerasCount >= 1 && Camera.allCameras.Length == Camera.allCamerasCount, Camera.allCamerasCount, ">= 1");

        RenderTexture rt = new RenderTexture(64, 32, 16);
        Check("RenderTexture.Create", rt.Create(), false, true);
        Check("IsCreated", rt.IsCreated(), false, true);
        Same("RenderTexture size", new Vector2(rt.width, rt.height), new Vector2(64, 32));
        Same("depth bits", rt.depth, 16);
        cam.targetTexture = rt;
        Same("targetTexture", cam.targetTexture, rt);
        Same("pixelWidth follows the target", cam.pixelWidth, 64);
        yield return new WaitForEndOfFrame();
        cam.Render();
        RenderTexture.active = rt;
        Texture2D grab = new Texture2D(64, 32, TextureFormat.RGB24, false);
        grab.ReadPixels(new Rect(0, 0, 64, 32), 0, 0);
        grab.Apply();
        RenderTexture.active = null;
        Same("ReadPixels size", grab.width, 64);
        cam.targetTexture = null;
        rt.Release();
        Same("Release", rt.IsCreated(), false);
        RenderTexture temp = RenderTexture.GetTemporary(16, 16, 0);
        Same("GetTemporary size", temp.width, 16);
        RenderTexture.ReleaseTemporary(temp);

        // More of the same, the way effect scripts write it.
        line.SetVertexCount(-1);
        line.SetPositions(new Vector3[0]);
        Check("an empty line is quiet", line != null, false, true);

        Mesh built = new Mesh();
        System.Collections.Generic.List<Vector3> verts = new System.Collections.Generic.List<Vector3> { Vector3.zero, Vector3.right, Vector3.up };
        built.SetVertices(verts);
        built.SetTriangles(new int[] { 0, 2, 1 }, 0);
        Same("SetVertices", built.vertexCount, 3);
        Same("GetTriangles", built.GetTriangles(0).Length, 3);
        built.subMeshCount = 2;
        built.SetIndices(new int[] { 0, 1, 1, 2 }, MeshTopology.Lines, 1);
        Same("subMeshCount", built.subMeshCount, 2);
        Same("GetTopology", built.GetTopology(1), MeshTopology.Lines);
        Same("GetIndices", built.GetIndices(1).Length, 4);
        System.Collections.Generic.List<Vector3> back = new System.Collections.Generic.List<Vector3>();
        back.Add(Vector3.one);
        built.GetVertices(back);
        Same("GetVertices refills the list", back.Count, 3);
        System.Collections.Generic.List<int> tris = new System.Collections.Generic.List<int>();
        built.GetTriangles(tris, 0);
        Same("GetTriangles into a list", tris.Count, 3);
        try { built.GetVertices(null); Check("GetVertices null throws", false, "no exception", "ArgumentNullException"); }
        catch (System.ArgumentNullException) { Check("GetVertices null throws", true); }
        built.SetUVs(0, new System.Collections.Generic.List<Vector2> { Vector2.zero, Vector2.right, Vector2.up });
        Same("SetUVs", built.uv.Length, 3);
        System.Collections.Generic.List<Vector2> uvs = new System.Collections.Generic.List<Vector2>();
        built.GetUVs(0, uvs);
        Same("GetUVs", uvs[2], Vector2.up);
        try { built.GetUVs(7, uvs); Check("GetUVs channel 7 throws", false, "no exception", "ArgumentOutOfRangeException"); }
        catch (System.ArgumentException) { Check("GetUVs channel 7 throws", true); }
        built.SetColors(new System.Collections.Generic.List<Color> { Color.red, Color.red, Color.red });
        Same("SetColors", built.colors.Length, 3);
        built.MarkDynamic();
        built.UploadMeshData(false);

        MaterialPropertyBlock block = new MaterialPropertyBlock();
        block.SetColor("_Color", Color.magenta);
        block.SetFloat("_Glossiness", 0.25f);
        quadRenderer.SetPropertyBlock(block);
        MaterialPropertyBlock readBlock = new MaterialPropertyBlock();
        quadRenderer.GetPropertyBlock(readBlock);
        Same("property block colour", readBlock.GetVector("_Color"), (Vector4)Color.magenta);
        Check("property block isEmpty", !readBlock.isEmpty, false, true);
        block.Clear();
        Same("property block Clear", block.isEmpty, true);
        mat.mainTexture = tex;
        Same("mainTexture", mat.mainTexture, tex);
        mat.SetTexture("_MainTex", loaded);
        Same("GetTexture", mat.GetTexture("_MainTex"), loaded);
        mat.SetVector("_Tint", new Vector4(1, 2, 3, 4));
        Same("GetVector", mat.GetVector("_Tint"), new Vector4(1, 2, 3, 4));
        mat.SetInt("_Mode", 2);
        Same("GetInt", mat.GetInt("_Mode"), 2);
        mat.SetTextureScale("_MainTex", new Vector2(2, 2));
        Same("GetTextureScale", mat.GetTextureScale("_MainTex"), new Vector2(2, 2));
        quadRenderer.sortingOrder = 5;
        Same("sortingOrder", quadRenderer.sortingOrder, 5);
        quadRenderer.enabled = false;
        Same("Renderer.enabled", quadRenderer.enabled, false);
        Check("Renderer.isVisible readable", quadRenderer.isVisible || !quadRenderer.isVisible, false, true);
        Same("sharedMaterials", quadRenderer.sharedMaterials.Length, 1);

        Color32[] px = loaded.GetPixels32();
        Same("GetPixels32", px.Length, 16);
        for (int i = 0; i < px.Length; i++) px[i] = new Color32(10, 20, 30, 255);
        loaded.SetPixels32(px);
        loaded.Apply();
        Same("SetPixels32", loaded.GetPixels32()[3], new Color32(10, 20, 30, 255));
        byte[] jpg = loaded.EncodeToJPG(90);
        Check("EncodeToJPG", jpg != null && jpg.Length > 2 && jpg[0] == 0xFF && jpg[1] == 0xD8, jpg == null ? 0 : jpg.Length, "a JPEG");
        RenderTexture blitTarget = RenderTexture.GetTemporary(8, 8, 0);
        Graphics.Blit(loaded, blitTarget);
        RenderTexture.ReleaseTemporary(blitTarget);
        Check("Texture2D.whiteTexture", Texture2D.whiteTexture != null && Texture2D.whiteTexture.GetPixel(0, 0) == Color.white, false, true);

        cam.orthographic = true;
        cam.orthographicSize = 5;
        Near("orthographic ScreenToWorldPoint", cam.ScreenToWorldPoint(new Vector3(cam.pixelWidth / 2f, cam.pixelHeight, 10)), new Vector3(0, 5, 0));
        cam.orthographic = false;
        cam.rect = new Rect(0, 0, 0.5f, 1);
        Same("camera rect", cam.rect, new Rect(0, 0, 0.5f, 1));
        Near("pixelRect follows rect", cam.pixelRect.width, Screen.width * 0.5f, 1f);
        cam.rect = new Rect(0, 0, 1, 1);
        Check("WorldToScreenPoint behind the camera has negative depth", cam.WorldToScreenPoint(new Vector3(0, 0, -20)).z < 0, false, true);
        Check("projectionMatrix", cam.projectionMatrix != Matrix4x4.identity, false, true);
        Near("cameraToWorldMatrix", cam.cameraToWorldMatrix.MultiplyPoint(Vector3.zero), cam.transform.position);

        ps.Play();
        ps.Emit(4);
        ps.Emit(new Vector3(1, 1, 1), Vector3.up, 0.1f, 3f, Color.green);
        Same("Emit one by values", ps.particleCount, 5);
        ParticleSystem.Particle[] five = new ParticleSystem.Particle[8];
        int alive = ps.GetParticles(five);
        bool foundIt = false;
        for (int i = 0; i < alive; i++)
            foundIt |= five[i].size == 0.1f && five[i].color.g == 255 && five[i].color.r == 0 && five[i].position == new Vector3(1, 1, 1);
        Check("the particle given by values", foundIt, alive, "one green particle of size 0.1 at (1, 1, 1)");
        Check("IsAlive", ps.IsAlive(), false, true);
        ps.Stop(true);
        ps.Clear(true);
        Same("Clear with children", ps.particleCount, 0);
        Check("duration", ps.duration > 0, ps.duration, "> 0");
        ps.startRotation = 1f;
        Near("startRotation", ps.startRotation, 1f);
        ps.simulationSpace = ParticleSystemSimulationSpace.World;
        Same("simulationSpace", ps.simulationSpace, ParticleSystemSimulationSpace.World);
        ps.randomSeed = 7;
        Same("randomSeed", ps.randomSeed, 7u);

        // Bad input.
        loaded.SetPixels(null);
        Same("SetPixels null leaves the pixels", (Color32)loaded.GetPixel(0, 0), new Color32(10, 20, 30, 255));
        loaded.SetPixels(new Color[3]);
        Same("SetPixels too short leaves the pixels", (Color32)loaded.GetPixel(1, 1), new Color32(10, 20, 30, 255));
        try { new Material((Shader)null); Check("Material of no shader throws", false, "no exception", "ArgumentNullException"); }
        catch (System.ArgumentException) { Check("Material of no shader throws", true); }
        catch (System.NullReferenceException) { Check("Material of no shader throws", true); }

        Debug.Log("RD END " + ok + " " + diff);
        Application.Quit();
    }
}
