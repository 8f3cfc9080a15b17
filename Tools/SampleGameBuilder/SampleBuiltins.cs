using System.Collections.Generic;
using ZelvaEngine;

// Made at run time and drawn with the player's built-in resources alone (the data folder holds
// no shader of this scene): an OnGUI label, button and styled box, a button of the built-in skin, an overlay canvas with
// a text line (a text generator's glyph quads with the font's material) and an image (a textured
// quad), a terrain made from a new terrain asset, a sprite with the default sprite material and
// a particle system. The script first looks up every built-in shader name and prints each one
// that is missing or unsupported, then takes the screenshot "builtins.png" in frame 5 and
// prints "captured".
public class SampleBuiltinCheck : MonoBehaviour
{
    // Every shader the player finds by name.
    static readonly string[] kShaderNames = {
        "UI/Default", "Sprites/Default", "Standard", "Legacy Shaders/Diffuse", "Legacy Shaders/Specular",
        "Legacy Shaders/VertexLit", "Legacy Shaders/Transparent/Diffuse", "Diffuse", "Specular", "VertexLit",
        "Unlit/Color", "Unlit/Texture", "Particles/Alpha Blended", "Particles/Additive", "Sprites/Line",
        "Skybox/6 Sided", "Skybox/Cubemap", "Skybox/Procedural", "Nature/Terrain/Diffuse",
        "Nature/Terrain/Specular", "Nature/Terrain/Standard", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass",
        "Hidden/TerrainEngine/Splatmap/Specular-AddPass", "Hidden/TerrainEngine/Splatmap/Standard-AddPass",
        "Hidden/TerrainEngine/Splatmap/Specular-Base", "Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
        "Hidden/TerrainEngine/Details/Vertexlit", "Hidden/TerrainEngine/Details/WavingDoublePass",
        "Hidden/TerrainEngine/BillboardTree", "Hidden/BlitCopy", "Hidden/BlitScaleCopy", "Hidden/CubeBlend",
        "Hidden/CubeCopy", "Hidden/CubeBlur", "Hidden/Internal-Flare", "Hidden/Internal-Halo",
        "Hidden/Internal-Colored", "Hidden/Camera-DepthNormalTexture", "Hidden/Internal-CombineDepthNormals",
        "Hidden/Internal-PrePassCollectShadows", "GUI/Text Shader"};

    private int m_Frames;
    private GUIStyle m_Label;
    private GUIStyle m_Button;
    private GUIStyle m_Box;

    static Texture2D Solid(int width, int height, Color left, Color right)
    {
        Texture2D texture = new Texture2D(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                texture.SetPixel(x, y, x < width / 2 ? left : right);
        texture.filterMode = FilterMode.Point;
        texture.Apply();
        return texture;
    }

    void Start()
    {
        int found = 0;
        foreach (string name in kShaderNames)
        {
            Shader shader = Shader.Find(name);
            if (shader == null)
                System.Console.WriteLine("SampleBuiltinCheck: shader " + name + " is missing");
            else if (!shader.isSupported)
                System.Console.WriteLine("SampleBuiltinCheck: shader " + name + " is not supported");
            else
                ++found;
        }
        System.Console.WriteLine("SampleBuiltinCheck: " + found + " of " + kShaderNames.Length + " built-in shaders found");
        MakeTerrain();
        MakeSprite();
        MakeParticles();
        MakeCanvas();
    }

    // A flat 40 x 40 terrain below the camera: red splat layer on its left half, green on its right.
    void MakeTerrain()
    {
        TerrainData data = new TerrainData();
        data.heightmapResolution = 33;
        data.size = new Vector3(40, 1, 40);
        SplatPrototype red = new SplatPrototype();
        red.texture = Solid(4, 4, new Color(0.8f, 0.2f, 0.1f, 1), new Color(0.8f, 0.2f, 0.1f, 1));
        SplatPrototype green = new SplatPrototype();
        green.texture = Solid(4, 4, new Color(0.2f, 0.7f, 0.2f, 1), new Color(0.2f, 0.7f, 0.2f, 1));
        data.splatPrototypes = new SplatPrototype[] { red, green };
        int size = data.alphamapResolution;
        float[,,] weights = new float[size, size, 2];
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                bool left = x < size / 2;
                weights[y, x, 0] = left ? 1 : 0;
                weights[y, x, 1] = left ? 0 : 1;
            }
        data.SetAlphamaps(0, 0, weights);
        GameObject terrain = Terrain.CreateTerrainGameObject(data);
        terrain.name = "Builtin Terrain";
        terrain.transform.position = new Vector3(-20, -2, 1);
    }

    // A white-and-yellow sprite left of the centre, with the default sprite material.
    void MakeSprite()
    {
        Texture2D texture = Solid(16, 16, new Color(1, 1, 1, 1), new Color(1, 1, 0, 1));
        GameObject go = new GameObject("Builtin Sprite");
        SpriteRenderer renderer = go.AddComponent<SpriteRenderer>();
        renderer.sprite = Sprite.Create(texture, new Rect(0, 0, 16, 16), new Vector2(0.5f, 0.5f), 16);
        go.transform.position = new Vector3(-1.6f, 0.5f, 5);
    }

    // A particle system down and right of the centre, in front of the terrain, drawn with the built-in alpha-blended particle shader.
    void MakeParticles()
    {
        GameObject go = new GameObject("Builtin Particles");
        go.transform.position = new Vector3(2.8f, -1.5f, 5);
        ParticleSystem particles = go.AddComponent<ParticleSystem>();
        particles.startColor = new Color(0, 1, 1, 1);
        particles.startSize = 0.3f;
        particles.startSpeed = 0;
        ParticleSystemRenderer renderer = go.GetComponent<ParticleSystemRenderer>();
        Material material = new Material(Shader.Find("Particles/Alpha Blended"));
        material.mainTexture = Solid(2, 2, new Color(1, 1, 1, 1), new Color(1, 1, 1, 1));
        renderer.material = material;
        particles.Emit(20);
    }

    internal static Mesh QuadMesh(List<UIVertex> vertices)
    {
        List<Vector3> positions = new List<Vector3>();
        List<Color> colours = new List<Color>();
        List<Vector2> uvs = new List<Vector2>();
        List<int> triangles = new List<int>();
        for (int i = 0; i + 3 < vertices.Count; i += 4)
        {
            int start = positions.Count;
            for (int k = 0; k < 4; ++k)
            {
                positions.Add(vertices[i + k].position);
                colours.Add(vertices[i + k].color);
                uvs.Add(vertices[i + k].uv0);
            }
            triangles.AddRange(new int[] { start, start + 1, start + 2, start + 2, start + 3, start });
        }
        Mesh mesh = new Mesh();
        mesh.vertices = positions.ToArray();
        mesh.colors = colours.ToArray();
        mesh.uv = uvs.ToArray();
        mesh.triangles = triangles.ToArray();
        return mesh;
    }

    internal static UIVertex Corner(float x, float y, float u, float v)
    {
        UIVertex vertex = new UIVertex();
        vertex.position = new Vector3(x, y, 0);
        vertex.color = new Color32(255, 255, 255, 255);
        vertex.uv0 = new Vector2(u, v);
        return vertex;
    }

    // The overlay canvas: a white text line near the top right and, below it, an image whose left
    // half is red and right half blue.
    void MakeCanvas()
    {
        GameObject canvasObject = new GameObject("Builtin Canvas");
        canvasObject.AddComponent<RectTransform>();
        Canvas canvas = canvasObject.AddComponent<Canvas>();
        canvas.renderMode = RenderMode.ScreenSpaceOverlay;

        Font font = Font.CreateDynamicFontFromOSFont("DejaVu Sans", 20);
        TextGenerator generator = new TextGenerator();
        TextGenerationSettings settings = new TextGenerationSettings();
        settings.font = font;
        settings.fontSize = 20;
        settings.color = new Color(1, 1, 1, 1);
        settings.scaleFactor = 1;
        settings.lineSpacing = 1;
        settings.generationExtents = new Vector2(140, 30);
        settings.pivot = new Vector2(0.5f, 0.5f);
        settings.horizontalOverflow = HorizontalWrapMode.Overflow;
        settings.verticalOverflow = VerticalWrapMode.Overflow;
        generator.Populate("Canvas text", settings);
        List<UIVertex> glyphs = new List<UIVertex>();
        generator.GetVertices(glyphs);
        for (int i = 0; i < glyphs.Count; ++i)
        {
            UIVertex moved = glyphs[i];
            moved.position += new Vector3(80, 90, 0);
            glyphs[i] = moved;
        }
        GameObject textObject = new GameObject("Builtin Text");
        textObject.AddComponent<RectTransform>();
        textObject.transform.SetParent(canvasObject.transform, false);
        CanvasRenderer text = textObject.AddComponent<CanvasRenderer>();
        text.SetMesh(QuadMesh(glyphs));
        text.materialCount = 1;
        text.SetMaterial(font.material, 0);
        text.SetTexture(font.material.mainTexture);
        System.Console.WriteLine("SampleBuiltinCheck: canvas text of " + glyphs.Count / 4 + " glyph quads");

        GameObject imageObject = new GameObject("Builtin Image");
        imageObject.AddComponent<RectTransform>();
        imageObject.transform.SetParent(canvasObject.transform, false);
        CanvasRenderer image = imageObject.AddComponent<CanvasRenderer>();
        List<UIVertex> corners = new List<UIVertex> { Corner(60, 20, 0, 0), Corner(140, 20, 1, 0),
                                                      Corner(140, 60, 1, 1), Corner(60, 60, 0, 1) };
        image.SetMesh(QuadMesh(corners));
        image.materialCount = 1;
        image.SetMaterial(Canvas.GetDefaultCanvasMaterial(), 0);
        image.SetTexture(Solid(2, 2, new Color(1, 0, 0, 1), new Color(0, 0, 1, 1)));
    }

    void OnGUI()
    {
        if (m_Label == null)
        {
            m_Label = new GUIStyle();
            m_Label.normal.textColor = new Color(1, 1, 0, 1);
            m_Label.fontSize = 18;
            m_Button = new GUIStyle();
            m_Button.normal.textColor = new Color(0, 1, 0, 1);
            m_Button.fontSize = 18;
            m_Button.normal.background = Solid(2, 2, new Color(0.2f, 0.2f, 0.2f, 1), new Color(0.2f, 0.2f, 0.2f, 1));
            m_Box = new GUIStyle();
            m_Box.normal.background = Solid(2, 2, new Color(1, 0.5f, 0, 1), new Color(1, 0.5f, 0, 1));
        }
        GUI.Label(new Rect(10, 10, 140, 24), "GUI label", m_Label);
        GUI.Button(new Rect(10, 40, 100, 26), "Button", m_Button);
        GUI.Box(new Rect(10, 76, 40, 30), GUIContent.none, m_Box);
        // A button in the look of the stored skin.
        GUI.Button(new Rect(116, 42, 90, 24), "Skin");
        // The skin the built-in resources store answers GUI.skin: its name and its button's look.
        if (m_Frames == 1 && Event.current.type == EventType.Repaint)
        {
            GUISkin skin = GUI.skin;
            Texture2D buttonBackground = skin != null ? skin.button.normal.background : null;
            System.Console.WriteLine("GUI skin: " + (skin != null ? skin.name : "none") + ", font " +
                                     (skin != null && skin.font != null ? skin.font.name : "none") + ", button background " +
                                     (buttonBackground != null ? buttonBackground.name : "none") + ", border " +
                                     (skin != null ? skin.button.border.left : 0));
        }
    }

    void Update()
    {
        if (++m_Frames == 5)
        {
            Application.CaptureScreenshot("builtins.png");
            System.Console.WriteLine("captured");
        }
    }
}

// The showcase scene, made at run time and drawn with the built-in resources alone: a small
// terrain with two splat layers, grass and trees, a lit box and sphere casting shadows, a
// cylinder sliding on a legacy animation, a particle fountain, an overlay canvas with a text
// line and an image, and an OnGUI panel with a label and a button, under the sun (with shadows)
// and the procedural sky (the sample's sun, given hard shadows by the builder). Takes the screenshot "showcase.png" in frame 8 and prints "captured".
public class SampleShowcase : MonoBehaviour
{
    private int m_Frames;
    private GUIStyle m_Panel;
    private GUIStyle m_Title;
    private GUIStyle m_Button;

    static Texture2D Solid(Color colour)
    {
        Texture2D texture = new Texture2D(4, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                texture.SetPixel(x, y, colour);
        texture.Apply();
        return texture;
    }

    static Material Lit(Color colour)
    {
        Material material = new Material(Shader.Find("Legacy Shaders/Diffuse"));
        material.color = colour;
        return material;
    }

    void Start()
    {
        Camera camera = Camera.main;
        camera.transform.position = new Vector3(0, 3.2f, -7);
        camera.transform.rotation = Quaternion.Euler(14, 0, 0);
        camera.clearFlags = CameraClearFlags.Skybox;
        RenderSettings.skybox = new Material(Shader.Find("Skybox/Procedural"));
        RenderSettings.ambientSkyColor = new Color(0.35f, 0.38f, 0.45f, 1);

        MakeTerrain();
        MakeObjects();
        MakeFountain();
        MakeCanvas();
    }

    // 40 x 40 around the view: sand near the camera, grass beyond, the grass layer with grass
    // blades, three trees behind the objects.
    void MakeTerrain()
    {
        TerrainData data = new TerrainData();
        data.heightmapResolution = 33;
        data.size = new Vector3(40, 2, 40);
        float[,] heights = new float[33, 33];
        for (int y = 0; y < 33; ++y)
            for (int x = 0; x < 33; ++x)
                heights[y, x] = y > 20 ? (y - 20) / 12.0f * 0.8f : 0;
        data.SetHeights(0, 0, heights);
        SplatPrototype sand = new SplatPrototype();
        sand.texture = Solid(new Color(0.85f, 0.72f, 0.45f, 1));
        SplatPrototype grass = new SplatPrototype();
        grass.texture = Solid(new Color(0.25f, 0.55f, 0.2f, 1));
        data.splatPrototypes = new SplatPrototype[] { sand, grass };
        int size = data.alphamapResolution;
        float[,,] weights = new float[size, size, 2];
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                // Sand up to 6 m in front of the origin, grass beyond it.
                float grassWeight = Mathf.Clamp01((y / (float)size * 40 - 12) / 2);
                weights[y, x, 0] = 1 - grassWeight;
                weights[y, x, 1] = grassWeight;
            }
        data.SetAlphamaps(0, 0, weights);

        DetailPrototype blades = new DetailPrototype();
        Texture2D bladeTexture = new Texture2D(4, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 4; ++x)
                bladeTexture.SetPixel(x, y, new Color(0.35f, 0.8f, 0.25f, x == 1 || x == 2 || y < 4 ? 1 : 0));
        bladeTexture.Apply();
        blades.prototypeTexture = bladeTexture;
        blades.renderMode = DetailRenderMode.Grass;
        blades.minWidth = 0.5f;
        blades.maxWidth = 0.7f;
        blades.minHeight = 0.35f;
        blades.maxHeight = 0.5f;
        blades.healthyColor = new Color(0.5f, 0.9f, 0.4f, 1);
        blades.dryColor = new Color(0.6f, 0.8f, 0.3f, 1);
        data.detailPrototypes = new DetailPrototype[] { blades };
        data.SetDetailResolution(64, 16);
        int[,] density = new int[64, 64];
        // Two tufted fields either side of the trees.
        for (int y = 22; y < 36; ++y)
            for (int x = 4; x < 60; ++x)
                if (x < 24 || x >= 44)
                    density[y, x] = (x + y) % 3 == 0 ? 1 : 0;
        data.SetDetailLayer(0, 0, 0, density);

        GameObject treePrefab = GameObject.CreatePrimitive(PrimitiveType.Capsule);
        treePrefab.name = "Showcase Tree";
        treePrefab.GetComponent<Renderer>().sharedMaterial = Lit(new Color(0.1f, 0.45f, 0.15f, 1));
        treePrefab.SetActive(false);
        TreePrototype tree = new TreePrototype();
        tree.prefab = treePrefab;
        data.treePrototypes = new TreePrototype[] { tree };

        GameObject terrainObject = Terrain.CreateTerrainGameObject(data);
        terrainObject.name = "Showcase Terrain";
        terrainObject.transform.position = new Vector3(-20, 0, -6);
        Terrain terrain = terrainObject.GetComponent<Terrain>();
        terrain.detailObjectDistance = 100;
        float[] treeX = { 0.36f, 0.6f, 0.7f };
        float[] treeZ = { 0.48f, 0.56f, 0.45f };
        for (int i = 0; i < treeX.Length; ++i)
        {
            TreeInstance instance = new TreeInstance();
            instance.position = new Vector3(treeX[i], 0, treeZ[i]);
            instance.widthScale = 2.5f;
            instance.heightScale = 3.5f;
            instance.color = new Color32(255, 255, 255, 255);
            instance.lightmapColor = new Color32(255, 255, 255, 255);
            instance.prototypeIndex = 0;
            terrain.AddTreeInstance(instance);
        }
    }

    // A red box and a white sphere on a paved square, and a blue cylinder sliding to and fro on a
    // legacy clip.
    void MakeObjects()
    {
        // A paved square under them, which takes their shadows.
        GameObject ground = GameObject.CreatePrimitive(PrimitiveType.Plane);
        ground.name = "Showcase Square";
        ground.transform.position = new Vector3(0, 0.02f, 1);
        ground.transform.localScale = new Vector3(0.8f, 1, 0.5f);
        ground.GetComponent<Renderer>().sharedMaterial = Lit(new Color(0.8f, 0.8f, 0.8f, 1));
        GameObject box = GameObject.CreatePrimitive(PrimitiveType.Cube);
        box.name = "Showcase Box";
        box.transform.position = new Vector3(-1.6f, 0.5f, 0);
        box.transform.rotation = Quaternion.Euler(0, 30, 0);
        box.GetComponent<Renderer>().sharedMaterial = Lit(new Color(0.85f, 0.2f, 0.15f, 1));

        GameObject sphere = GameObject.CreatePrimitive(PrimitiveType.Sphere);
        sphere.name = "Showcase Sphere";
        sphere.transform.position = new Vector3(0.4f, 0.6f, 0.5f);
        sphere.transform.localScale = new Vector3(1.2f, 1.2f, 1.2f);
        Material specular = new Material(Shader.Find("Legacy Shaders/Specular"));
        specular.color = new Color(0.9f, 0.9f, 0.95f, 1);
        sphere.GetComponent<Renderer>().sharedMaterial = specular;

        GameObject pivot = new GameObject("Showcase Slider");
        pivot.transform.position = new Vector3(2.2f, 0, 1);
        GameObject cylinder = GameObject.CreatePrimitive(PrimitiveType.Cylinder);
        cylinder.name = "Showcase Sliding Cylinder";
        cylinder.transform.parent = pivot.transform;
        cylinder.transform.localPosition = new Vector3(0, 1, 0);
        cylinder.transform.localScale = new Vector3(0.5f, 1, 0.5f);
        cylinder.GetComponent<Renderer>().sharedMaterial = Lit(new Color(0.2f, 0.35f, 0.9f, 1));
        AnimationClip clip = new AnimationClip();
        clip.legacy = true;
        clip.SetCurve("", typeof(Transform), "localPosition.x",
                      new AnimationCurve(new Keyframe(0, 2.2f), new Keyframe(0.5f, 2.8f), new Keyframe(1, 2.2f)));
        clip.SetCurve("", typeof(Transform), "localPosition.z",
                      new AnimationCurve(new Keyframe(0, 1), new Keyframe(1, 1)));
        clip.wrapMode = WrapMode.Loop;
        Animation animation = pivot.AddComponent<Animation>();
        animation.AddClip(clip, "slide");
        animation.Play("slide");
    }

    // Orange sparks rising on the right.
    void MakeFountain()
    {
        GameObject go = new GameObject("Showcase Fountain");
        go.transform.position = new Vector3(3.6f, 0.2f, 3);
        go.transform.rotation = Quaternion.Euler(-90, 0, 0);
        ParticleSystem particles = go.AddComponent<ParticleSystem>();
        particles.startColor = new Color(1, 0.6f, 0.1f, 1);
        particles.startSize = 0.25f;
        particles.startSpeed = 2.5f;
        particles.startLifetime = 1.5f;
        particles.emissionRate = 40;
        Material material = new Material(Shader.Find("Particles/Additive"));
        material.mainTexture = Solid(new Color(1, 1, 1, 1));
        go.GetComponent<ParticleSystemRenderer>().material = material;
        particles.Play();
        particles.Emit(30);
    }

    // The caption along the bottom and a striped badge in the bottom right corner. The overlay
    // canvas places its vertices about the screen's centre, so both are offset from the corners
    // by the screen's size: they keep their places at the corners in a window of any size
    // (caption centred 120 pixels from the left and 16 from the bottom, badge 8 pixels in from
    // the bottom right corner).
    void MakeCanvas()
    {
        float left = -Screen.width * 0.5f;
        float right = Screen.width * 0.5f;
        float bottom = -Screen.height * 0.5f;
        GameObject canvasObject = new GameObject("Showcase Canvas");
        canvasObject.AddComponent<RectTransform>();
        Canvas canvas = canvasObject.AddComponent<Canvas>();
        canvas.renderMode = RenderMode.ScreenSpaceOverlay;

        Font font = Font.CreateDynamicFontFromOSFont("DejaVu Sans", 16);
        TextGenerator generator = new TextGenerator();
        TextGenerationSettings settings = new TextGenerationSettings();
        settings.font = font;
        settings.fontSize = 16;
        settings.color = new Color(1, 1, 1, 1);
        settings.scaleFactor = 1;
        settings.lineSpacing = 1;
        settings.generationExtents = new Vector2(220, 24);
        settings.pivot = new Vector2(0.5f, 0.5f);
        settings.horizontalOverflow = HorizontalWrapMode.Overflow;
        settings.verticalOverflow = VerticalWrapMode.Overflow;
        generator.Populate("Drawn with built-ins", settings);
        List<UIVertex> glyphs = new List<UIVertex>();
        generator.GetVertices(glyphs);
        for (int i = 0; i < glyphs.Count; ++i)
        {
            UIVertex moved = glyphs[i];
            moved.position += new Vector3(left + 120, bottom + 16, 0);
            glyphs[i] = moved;
        }
        GameObject textObject = new GameObject("Showcase Caption");
        textObject.AddComponent<RectTransform>();
        textObject.transform.SetParent(canvasObject.transform, false);
        CanvasRenderer text = textObject.AddComponent<CanvasRenderer>();
        text.SetMesh(SampleBuiltinCheck.QuadMesh(glyphs));
        text.materialCount = 1;
        text.SetMaterial(font.material, 0);
        text.SetTexture(font.material.mainTexture);

        Texture2D stripes = new Texture2D(8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                stripes.SetPixel(x, y, (x / 2) % 2 == 0 ? new Color(1, 0.85f, 0.1f, 1) : new Color(0.1f, 0.1f, 0.1f, 1));
        stripes.filterMode = FilterMode.Point;
        stripes.Apply();
        GameObject imageObject = new GameObject("Showcase Badge");
        imageObject.AddComponent<RectTransform>();
        imageObject.transform.SetParent(canvasObject.transform, false);
        CanvasRenderer image = imageObject.AddComponent<CanvasRenderer>();
        List<UIVertex> corners = new List<UIVertex> { SampleBuiltinCheck.Corner(right - 56, bottom + 4, 0, 0), SampleBuiltinCheck.Corner(right - 8, bottom + 4, 1, 0),
                                                      SampleBuiltinCheck.Corner(right - 8, bottom + 28, 1, 1), SampleBuiltinCheck.Corner(right - 56, bottom + 28, 0, 1) };
        image.SetMesh(SampleBuiltinCheck.QuadMesh(corners));
        image.materialCount = 1;
        image.SetMaterial(Canvas.GetDefaultCanvasMaterial(), 0);
        image.SetTexture(stripes);
    }

    void OnGUI()
    {
        if (m_Panel == null)
        {
            m_Panel = new GUIStyle();
            m_Panel.normal.background = Solid(new Color(0.1f, 0.12f, 0.2f, 1));
            m_Title = new GUIStyle();
            m_Title.normal.textColor = new Color(1, 1, 1, 1);
            m_Title.fontSize = 14;
            m_Button = new GUIStyle();
            m_Button.normal.background = Solid(new Color(0.3f, 0.6f, 0.9f, 1));
            m_Button.normal.textColor = new Color(1, 1, 1, 1);
            m_Button.fontSize = 16;
            m_Button.alignment = TextAnchor.MiddleCenter;
        }
        GUI.Box(new Rect(8, 8, 120, 58), GUIContent.none, m_Panel);
        GUI.Label(new Rect(14, 12, 110, 20), "Zelva showcase", m_Title);
        GUI.Button(new Rect(14, 36, 80, 24), "Play", m_Button);
    }

    void Update()
    {
        ++m_Frames;
        // The slider's place as the legacy animation moves it.
        if (m_Frames == 2 || m_Frames == 8)
            System.Console.WriteLine("SampleShowcase: slider at x " + GameObject.Find("Showcase Slider").transform.localPosition.x.ToString("F2") +
                                     " in frame " + m_Frames);
        if (m_Frames == 8)
        {
            Application.CaptureScreenshot("showcase.png");
            System.Console.WriteLine("captured");
        }
    }
}
