// A game script for the sample scene (it runs on "Sample Player" as the class SamplePlayer):
// it hides the sample's quad and draws, in front of "Sample Camera", two quads made with
// GameObject.CreatePrimitive and one canvas element, all with its own unlit shader that shows
// _MainTex as it is:
// - "Material Quad" (left): the red and blue 8 x 8 checker as its material's mainTexture;
// - "Block Quad" (right): a white material texture, and the checker in a property block;
// - "Canvas Element" (lower left of an overlay canvas): a white material texture, and the
//   checker given with CanvasRenderer.SetTexture.
// It prints what the property block holds and each picture's screen rectangle (pixels, origin
// bottom left), asks for the screenshot "property_block.png" in the data folder after a few
// frames and quits once the file is written.
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    const string Program =
        "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n" +
        "in vec4 in_TEXCOORD0;\nout vec2 uv;\n" +
        "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy; }\n#endif\n" +
        "#ifdef FRAGMENT\n#version 330\nuniform sampler2D _MainTex;\nin vec2 uv;\nout vec4 colour;\n" +
        "void main() { colour = vec4(texture(_MainTex, uv).rgb, 1.0); }\n#endif\n";

    const float ElementCorner = 40.0f;
    const float ElementHalfSize = 48.0f;

    readonly PictureShot shot = new PictureShot("property_block.png", 5);

    static string ShaderText()
    {
        return "Shader \"Picture/Unlit Texture\" {\n Properties { _MainTex (\"Texture\", 2D) = \"white\" {} }\n" +
               " SubShader {\n  Pass {\n   Cull Off ZWrite Off ZTest Always\n" +
               "   Program \"vp\" { SubProgram \"glcore \" { \"" + Program + "\" } }\n" +
               "   Program \"fp\" { SubProgram \"glcore \" { \"" + Program + "\" } }\n  }\n }\n}\n";
    }

    static Texture2D Filled(int size, Color a, Color b)
    {
        Texture2D texture = new Texture2D(size, size, TextureFormat.RGBA32, false);
        Color[] pixels = new Color[size * size];
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                pixels[y * size + x] = (x + y) % 2 == 0 ? a : b;
        texture.SetPixels(pixels);
        texture.filterMode = FilterMode.Point;
        texture.wrapMode = TextureWrapMode.Clamp;
        texture.Apply();
        return texture;
    }

    static void PrintRect(string what, Camera camera, Vector3 centre, Vector3 right, Vector3 up)
    {
        Vector3 a = camera.WorldToScreenPoint(centre - right - up);
        Vector3 b = camera.WorldToScreenPoint(centre + right + up);
        Debug.Log(string.Format("PropertyBlockPicture: {0} {1} {2} {3} {4}", what, Mathf.Min(a.x, b.x),
                                Mathf.Min(a.y, b.y), Mathf.Max(a.x, b.x), Mathf.Max(a.y, b.y)));
    }

    void Start()
    {
        GameObject sampleQuad = GameObject.Find("Sample Quad");
        if (sampleQuad != null)
            sampleQuad.SetActive(false);
        Camera camera = GameObject.Find("Sample Camera").GetComponent<Camera>();
        Transform view = camera.transform;

        Texture2D checker = Filled(8, Color.red, Color.blue);
        Texture2D white = Filled(2, Color.white, Color.white);
        Material withChecker = new Material(ShaderText());
        withChecker.mainTexture = checker;
        Material withWhite = new Material(ShaderText());
        withWhite.mainTexture = white;

        Vector3 ahead = view.position + view.forward * 4.0f;
        GameObject left = GameObject.CreatePrimitive(PrimitiveType.Quad);
        left.name = "Material Quad";
        left.transform.position = ahead - view.right * 0.8f;
        left.transform.rotation = view.rotation;
        left.GetComponent<Renderer>().sharedMaterial = withChecker;

        GameObject right = GameObject.CreatePrimitive(PrimitiveType.Quad);
        right.name = "Block Quad";
        right.transform.position = ahead + view.right * 0.8f;
        right.transform.rotation = view.rotation;
        Renderer blockRenderer = right.GetComponent<Renderer>();
        blockRenderer.sharedMaterial = withWhite;
        MaterialPropertyBlock block = new MaterialPropertyBlock();
        block.SetTexture("_MainTex", checker);
        blockRenderer.SetPropertyBlock(block);

        MaterialPropertyBlock back = new MaterialPropertyBlock();
        blockRenderer.GetPropertyBlock(back);
        Debug.Log("PropertyBlockPicture: the block holds the checker " + (back.GetTexture("_MainTex") == checker));

        // The quads are 1 x 1 and face the camera.
        PrintRect("material quad", camera, left.transform.position, view.right * 0.5f, view.up * 0.5f);
        PrintRect("block quad", camera, right.transform.position, view.right * 0.5f, view.up * 0.5f);

        GameObject canvasObject = new GameObject("Picture Canvas", typeof(RectTransform));
        Canvas canvas = canvasObject.AddComponent<Canvas>();
        canvas.renderMode = RenderMode.ScreenSpaceOverlay;
        GameObject element = new GameObject("Canvas Element", typeof(RectTransform));
        element.transform.SetParent(canvasObject.transform, false);
        RectTransform elementRect = element.GetComponent<RectTransform>();
        // Anchored at the lower left corner of the screen, whatever the canvas's size.
        elementRect.anchorMin = Vector2.zero;
        elementRect.anchorMax = Vector2.zero;
        elementRect.anchoredPosition = new Vector2(ElementCorner + ElementHalfSize, ElementCorner + ElementHalfSize);
        CanvasRenderer canvasRenderer = element.AddComponent<CanvasRenderer>();
        Mesh mesh = new Mesh();
        float h = ElementHalfSize;
        mesh.vertices = new Vector3[] { new Vector3(-h, -h, 0), new Vector3(-h, h, 0), new Vector3(h, h, 0),
                                        new Vector3(h, -h, 0) };
        mesh.uv = new Vector2[] { new Vector2(0, 0), new Vector2(0, 1), new Vector2(1, 1), new Vector2(1, 0) };
        mesh.colors = new Color[] { Color.white, Color.white, Color.white, Color.white };
        mesh.triangles = new int[] { 0, 1, 2, 2, 3, 0 };
        canvasRenderer.SetMesh(mesh);
        canvasRenderer.materialCount = 1;
        canvasRenderer.SetMaterial(withWhite, 0);
        canvasRenderer.SetTexture(checker);
        Debug.Log(string.Format("PropertyBlockPicture: canvas element {0} {1} {2} {3}", ElementCorner, ElementCorner,
                                ElementCorner + 2 * ElementHalfSize, ElementCorner + 2 * ElementHalfSize));
    }

    void Update()
    {
        if (shot.Done())
        {
            Debug.Log("PropertyBlockPicture: screenshot written");
            Application.Quit();
        }
    }
}
