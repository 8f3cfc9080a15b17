using System;
using ZelvaEngine;

// Managed calls of the texture, material and camera bindings, made inside a started engine.
public static class EngineApiProbe
{
    static string Try(Func<string> action)
    {
        try { return action(); }
        catch (Exception e) { return e.GetType().FullName + ":" + e.Message; }
    }

    public static string Textures()
    {
        Texture2D texture = new Texture2D(2, 2, TextureFormat.ARGB32, false);
        texture.SetPixels32(0, 0, 2, 2, new Color32[3]);
        Color32[] five = new Color32[5];
        five[0].r = 200; five[3].g = 7; five[4].r = 77;
        texture.SetPixels32(0, 0, 2, 2, five);
        Color32[] read = texture.GetPixels32();
        string pixels = read.Length + "," + read[0].r + "," + read[3].g;
        texture.SetPixels32(five, 1);

        byte[] raw = texture.GetRawTextureData();
        string rawData = raw.Length + "|" + Try(() => { texture.LoadRawTextureData(new byte[raw.Length - 1]); return "loaded"; }) + "|" +
                         Try(() => { texture.LoadRawTextureData(new byte[raw.Length + 4]); return "loaded"; }) + "," +
                         texture.GetPixels32()[0].r;
        string create = Try(() => new Texture2D(2, 2, (TextureFormat)999, false).width.ToString());

        Color[] none = texture.GetPixels(0, 0, 0, 5, 0);
        Color[] huge = texture.GetPixels(0, 0, 65536, 65536, 0);
        string blocks = none.Length + "," + (huge == null);

        bool malformed = texture.LoadImage(new byte[] { 0x89, 1, 2, 3 });
        string errorImage = malformed + "," + texture.width + "x" + texture.height + "," + texture.format;
        byte[] png = texture.EncodeToPNG();
        Texture2D decoded = new Texture2D(1, 1);
        bool loaded = decoded.LoadImage(png);
        string roundTrip = loaded + "," + decoded.width + "," + decoded.format + "," + (decoded.GetPixel(3, 3).r == texture.GetPixel(3, 3).r);
        bool jpeg = decoded.LoadImage(new byte[] { 0xFF, 0xD8, 0, 0 });

        // A texture that gave up its pixels: its raw data is empty, pixel access raises,
        // and an atlas packs it as a missing texture.
        Texture2D sealedTexture = new Texture2D(4, 4, TextureFormat.ARGB32, false);
        sealedTexture.Apply(false, true);
        string unreadable = sealedTexture.GetRawTextureData().Length + "|" + Try(() => sealedTexture.GetPixel(0, 0).r.ToString());
        Texture2D atlas = new Texture2D(1, 1);
        Texture2D small = new Texture2D(4, 4, TextureFormat.ARGB32, false);
        Rect[] rects = atlas.PackTextures(new Texture2D[] { small, sealedTexture }, 0, 64);
        string packed = rects.Length + "," + (rects[0].width > 0) + "," + (rects[1].width == 0);
        byte[] low = small.EncodeToJPG(-5), high = small.EncodeToJPG(150);
        string encoded = (low != null && low[0] == 0xFF) + "," + (high != null && high.Length != low.Length);
        // Level 3 of a 16x16 DXT texture is sized by the format's 4x4 blocks, not 2x2.
        string dxt = Try(() =>
        {
            Texture2D compressed = new Texture2D(16, 16, TextureFormat.DXT1, true);
            return compressed.mipmapCount + "," + compressed.GetPixels32(3).Length + "," + (compressed.GetPixels32(5) == null);
        });
        return pixels + "|" + rawData + "|" + create + "|" + blocks + "|" + errorImage + "|" + roundTrip + "," + jpeg + "|" +
               unreadable + "|" + packed + "|" + encoded + "|" + dxt;
    }

    // A texture that takes a native object made elsewhere; a destroyed one raises.
    public static Texture2D ExternalTexture(long native)
    {
        Texture2D texture = new Texture2D(4, 4, TextureFormat.ARGB32, false);
        texture.Apply();
        texture.UpdateExternalTexture(new IntPtr(native));
        return texture;
    }
    public static string DestroyedExternalTexture()
    {
        Texture2D texture = new Texture2D(4, 4);
        ZelvaEngine.Object.DestroyImmediate(texture);
        return Try(() => { texture.UpdateExternalTexture(new IntPtr(5)); return "updated"; });
    }

    // Unnamed properties and keywords, out-of-range levels and sizes, empty shader text: each
    // call ends in its message or a zero answer, and the objects keep what they had.
    public static string HostileInputs(Shader shader)
    {
        Material material = new Material(shader);
        int id = Shader.PropertyToID("_HostileValue");
        material.SetFloat(id, 2.0f);
        material.SetFloat((string)null, 1.0f);
        material.SetColor((string)null, new Color());
        material.SetTexture((string)null, null);
        material.SetTextureOffset(null, new Vector2());
        material.SetTextureScale(null, new Vector2());
        material.SetBuffer(null, null);
        Shader.SetGlobalFloat((string)null, 1.0f);
        Shader.SetGlobalTexture((string)null, null);
        Shader.SetGlobalBuffer(null, null);
        Shader.EnableKeyword(null);
        material.EnableKeyword(null);
        material.SetOverrideTag(null, null);
        string properties = (material.GetFloat((string)null) == 0) + "," + material.HasProperty((string)null) + "," +
                            (material.GetFloat(id) == 2.0f) + "," + (material.GetTexture((string)null) == null) + "," +
                            (material.GetTextureScale(null).x == 0) + "," + Shader.IsKeywordEnabled(null) + "," +
                            (material.GetTextureScale("_NoSuchTexture").y == 0) + "," + (material.GetMatrix("_NoSuchMatrix").m00 == 0);
        string fromText = Try(() => new Material((string)null).passCount.ToString());
        ShaderVariantCollection variants = new ShaderVariantCollection();
        string variant = variants.Add(new ShaderVariantCollection.ShaderVariant(null, 0)) + "," +
                         variants.Add(new ShaderVariantCollection.ShaderVariant(shader, -1, "A")) + "," + variants.variantCount;

        Texture2D texture = new Texture2D(4, 4, TextureFormat.ARGB32, false);
        Color32[] colors = new Color32[16];
        colors[5].g = 33;
        texture.SetPixels32(colors);
        texture.SetPixels(0, 0, 2, 2, new Color[4], 9);
        texture.SetPixels(-1, 0, 2, 2, new Color[4]);
        texture.SetPixels(0, 0, -2, 2, new Color[4]);
        texture.SetPixels(3, 3, 2, 2, new Color[4]);
        texture.SetPixels(0, 0, 2, 2, new Color[3]);
        texture.SetPixels32(-1, -1, 2, 2, new Color32[4]);
        texture.SetPixels32(0, 0, -2, -2, new Color32[4]);
        texture.SetPixels32(0, 0, 65536, 65536, new Color32[4]);
        texture.SetPixels32(colors, -1);
        Color[] outside = texture.GetPixels(3, 3, 2, 2, 0);
        Color[] badLevel = texture.GetPixels(0, 0, 2, 2, 7);
        bool resized = texture.Resize(-4, 4);
        bool resizedFormat = texture.Resize(4, 4, (TextureFormat)999, false);
        Rect negative = new Rect(); negative.width = -4; negative.height = 4;
        Rect whole = new Rect(); whole.width = 4; whole.height = 4;
        texture.ReadPixels(negative, 0, 0);
        texture.ReadPixels(whole, 100, 100);
        string pixels = texture.GetPixels32()[5].g + "," + texture.width + "x" + texture.height + "," + outside.Length + "," +
                        badLevel.Length + "," + resized + "," + resizedFormat + "," + (texture.GetPixel(-1, 99).a == 0);
        Texture2D empty = new Texture2D(1, 1);
        string decode = empty.LoadImage(new byte[0]) + "," + empty.LoadImage(new byte[] { 0x89 }) + "," +
                        empty.LoadImage(new byte[] { 0xFF }) + "," + empty.width + "x" + empty.height + "," + empty.format;
        return properties + "|" + fromText + "|" + variant + "|" + pixels + "|" + decode;
    }

    public static string Materials(Shader shader)
    {
        Material material = new Material(shader);
        int passes = material.passCount;
        bool pass = material.SetPass(passes);
        bool negative = material.SetPass(-1);
        material.CopyPropertiesFromMaterial(null);
        int id = Shader.PropertyToID("_ProbeValue");
        material.SetFloat(id, 0.25f);
        material.shaderKeywords = new string[] { "PROBE_B", "PROBE_A" };
        Material copy = new Material(material);
        string keywords = string.Join(" ", copy.shaderKeywords) + "," + copy.IsKeywordEnabled("PROBE_A");
        copy.SetOverrideTag("RenderType", "Probe");
        Material start = new Material(shader);
        start.SetFloat(id, 1.0f);
        Material end = new Material(shader);
        end.SetFloat(id, 3.0f);
        end.SetFloat("_OnlyEnd", 5.0f);
        Material target = new Material(shader);
        target.SetFloat("_OnlyEnd", 9.0f);
        target.Lerp(start, end, 1.5f);
        string lerp = (target.GetFloat(id) == 3.0f) + "," + (target.GetFloat("_OnlyEnd") == 9.0f);
        string nullCreate = Try(() => new Material((Shader)null).passCount.ToString());
        ShaderVariantCollection variants = new ShaderVariantCollection();
        bool first = variants.Add(new ShaderVariantCollection.ShaderVariant(shader, 0, " PROBE_VARIANT\t"));
        bool again = variants.Add(new ShaderVariantCollection.ShaderVariant(shader, 0, "PROBE_VARIANT"));
        bool badPass = variants.Add(new ShaderVariantCollection.ShaderVariant(shader, 12, "PROBE_VARIANT"));
        string collection = first + "," + again + "," + badPass + "," + variants.shaderCount + "," + variants.variantCount + "," +
                            variants.Contains(new ShaderVariantCollection.ShaderVariant(shader, 0, "PROBE_VARIANT"));
        variants.WarmUp();
        collection += "," + variants.isWarmedUp;
        return passes + "," + pass + "," + negative + "|" + keywords + "," + copy.GetTag("RenderType", false, "none") + "|" + lerp + "|" + nullCreate +
               "|" + (Shader.Find("No Such Shader") == null) + "|" + collection;
    }

    // Null arrays and strings end in the bindings' messages or exceptions; the objects keep
    // their contents.
    public static string NullInputs(Shader shader)
    {
        Texture2D texture = new Texture2D(2, 2, TextureFormat.ARGB32, false);
        Color32[] one = new Color32[4];
        one[0].r = 9;
        texture.SetPixels32(one);
        texture.SetPixels32(null);
        texture.SetPixels32(0, 0, 2, 2, null);
        texture.SetPixels(0, 0, 2, 2, null);
        string raw = Try(() => { texture.LoadRawTextureData(null); return "loaded"; });
        Rect[] rects = texture.PackTextures(null, 0, 64);
        Material material = new Material(shader);
        material.shaderKeywords = null;
        string tag = material.GetTag(null, false, null);
        Camera camera = new GameObject("Null Inputs").AddComponent<Camera>();
        camera.SetTargetBuffers((RenderBuffer[])null, new RenderBuffer());
        bool image = new Texture2D(1, 1).LoadImage(null);
        return texture.GetPixels32()[0].r + "|" + raw + "|" + (rects == null ? "null" : rects.Length.ToString()) + "|" +
               material.shaderKeywords.Length + "|[" + tag + "]|" + image + "|" + (Shader.Find(null) == null);
    }

    public static string Cameras()
    {
        Camera deep = new GameObject("Deep").AddComponent<Camera>();
        deep.depth = 1;
        Camera shallow = new GameObject("Shallow").AddComponent<Camera>();
        shallow.depth = 0;
        shallow.fieldOfView = 42;
        Camera[] all = Camera.allCameras;
        string order = Camera.allCamerasCount + "," + all.Length + "," + (all[0] == shallow) + "," + (all[1] == deep);
        Camera[] five = new Camera[5];
        string filled = Camera.GetAllCameras(five) + "," + (five[0] == shallow) + "," + (five[2] == null) + "," + (five[4] == null);
        string tooShort = Try(() => Camera.GetAllCameras(new Camera[1]).ToString());
        string nullArray = Try(() => Camera.GetAllCameras(null).ToString());
        float[] distances = new float[32];
        distances[9] = 50;
        shallow.layerCullDistances = distances;
        string cull = Try(() => { shallow.layerCullDistances = new float[31]; return "set"; }) + "|" +
                      Try(() => { shallow.layerCullDistances = null; return "set"; }) + "|" + (shallow.layerCullDistances[9] == 50) + "," +
                      shallow.layerCullDistances.Length;
        deep.CopyFrom(null);
        deep.CopyFrom(shallow);
        string copied = (deep.fieldOfView == 42) + "";
        Matrix4x4 before = shallow.projectionMatrix;
        Vector4 plane = new Vector4(); plane.z = -1; plane.w = -2;
        shallow.CalculateObliqueMatrix(plane);
        string oblique = (shallow.projectionMatrix.m22 == before.m22) + "";
        shallow.Render();
        Camera.SetupCurrent(null);
        oblique += "," + (Camera.current == null);
        return order + "|" + filled + "|" + tooShort + "|" + nullArray + "|" + cull + "|" + copied + "|" + oblique;
    }

    // Cube-map targets the camera refuses, and whether a render now leaves the camera current.
    public static string CameraRenders()
    {
        Camera camera = new GameObject("Cube Camera").AddComponent<Camera>();
        string targets = camera.RenderToCubemap((Cubemap)null) + "," + camera.RenderToCubemap((RenderTexture)null, 1) + "," +
                         camera.RenderToCubemap(new RenderTexture(16, 16, 0)) + "," +
                         camera.RenderToCubemap(new Cubemap(16, TextureFormat.RGBA32, false), 63) + "," +
                         camera.RenderToCubemap(new Cubemap(16, TextureFormat.ARGB32, false), 0);
        Camera before = Camera.current;
        camera.Render();
        camera.RenderWithShader(null, "");
        string restored = (Camera.current == before) + "";
        camera.RenderDontRestore();
        restored += "," + (Camera.current == camera);
        Camera.SetupCurrent(null);
        return targets + "|" + restored;
    }
}

// What the texture benchmark calls: one 1024x1024 block written through SetPixels32, and the
// baseline managed copy of the same bytes.
public static class TextureBenchmarkProbe
{
    public static Texture2D MakeTexture() { return new Texture2D(1024, 1024, TextureFormat.RGBA32, false); }
    public static Color32[] MakeColors()
    {
        Color32[] colors = new Color32[1024 * 1024];
        for (int i = 0; i < colors.Length; ++i) { colors[i].r = (byte)i; colors[i].g = (byte)(i >> 8); colors[i].a = 255; }
        return colors;
    }
    public static void SetBlock(Texture2D texture, Color32[] colors) { texture.SetPixels32(0, 0, 1024, 1024, colors); }
    public static void CopyBlock(Color32[] source, Color32[] target) { Array.Copy(source, target, source.Length); }
}
