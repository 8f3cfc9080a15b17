using System.Collections.Generic;
using ZelvaEngine;

// Made at run time and drawn with the player's built-in resources alone (the data folder holds
// no shader of this scene): an OnGUI label, button and styled background, an overlay canvas with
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

    static Mesh QuadMesh(List<UIVertex> vertices)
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

    static UIVertex Corner(float x, float y, float u, float v)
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
        GUI.Label(new Rect(10, 76, 40, 30), GUIContent.none, m_Box);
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
