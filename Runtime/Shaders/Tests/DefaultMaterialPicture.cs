// A game script for the sample scene (it runs on "Sample Player" as the class SamplePlayer): a
// cube and a plane made with GameObject.CreatePrimitive keep their default material ("Standard");
// the cube's own instance of it gets the red and blue 4 x 4 checker as its main texture, and the
// sun, falling from the front left with hard shadows, throws the cube's shadow onto the plane.
// It prints what the materials answer for "_MainTex", the screen positions (pixels, origin
// bottom left) of the cube's front face cells, of two points inside the shadow and of two lit
// points of the plane, asks for the screenshot "default_material.png" in the data folder after a
// few frames and quits once the file is written. A second camera looks straight down on the cube
// into a render texture, which OnGUI draws with GUI.DrawTexture at the top left of the screen
// (its rectangle is printed too): north (+z) up, so the checker's first cell (red, at the
// texture's lower left) lies at the lower left of the cube's top.
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    static readonly Vector3 Origin = new Vector3(100f, 0f, 100f);

    readonly PictureShot shot = new PictureShot("default_material.png", 5);
    RenderTexture inset;
    static readonly Rect InsetRect = new Rect(10, 10, 128, 128);

    static Texture2D Checker()
    {
        Texture2D texture = new Texture2D(4, 4, TextureFormat.RGBA32, false);
        Color[] pixels = new Color[16];
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                pixels[y * 4 + x] = (x + y) % 2 == 0 ? Color.red : Color.blue;
        texture.SetPixels(pixels);
        texture.filterMode = FilterMode.Point;
        texture.wrapMode = TextureWrapMode.Clamp;
        texture.Apply();
        return texture;
    }

    static void Print(string what, Camera camera, Vector3 point)
    {
        Vector3 p = camera.WorldToScreenPoint(Origin + point);
        Debug.Log(string.Format("DefaultMaterialPicture: {0} {1} {2}", what, p.x, p.y));
    }

    void Start()
    {
        foreach (string name in new[] { "Sample Quad", "Sample Light" })
        {
            GameObject hidden = GameObject.Find(name);
            if (hidden != null)
                hidden.SetActive(false);
        }
        Camera camera = GameObject.Find("Sample Camera").GetComponent<Camera>();
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = new Color(0.2f, 0.6f, 0.2f, 1f);
        camera.transform.position = Origin + new Vector3(0f, 4f, -6f);
        camera.transform.LookAt(Origin + new Vector3(0.3f, 0.3f, 0.3f));
        Light sun = GameObject.Find("Sample Sun").GetComponent<Light>();
        sun.transform.rotation = Quaternion.LookRotation(new Vector3(1f, -1f, 1f));
        sun.shadows = LightShadows.Hard;

        Texture2D checker = Checker();
        Material fresh = new Material(Shader.Find("Standard"));
        Debug.Log("DefaultMaterialPicture: a new Standard material has _MainTex " + fresh.HasProperty("_MainTex"));
        fresh.mainTexture = checker;
        Debug.Log("DefaultMaterialPicture: its mainTexture is the checker " + (fresh.mainTexture == checker));
        Material other = new Material(Shader.Find("Standard"));
        other.SetTexture("_MainTex", checker);
        Debug.Log("DefaultMaterialPicture: SetTexture gives it back " + (other.GetTexture("_MainTex") == checker));

        GameObject ground = GameObject.CreatePrimitive(PrimitiveType.Plane);
        ground.name = "Default Ground";
        ground.transform.position = Origin;
        GameObject cube = GameObject.CreatePrimitive(PrimitiveType.Cube);
        cube.name = "Default Cube";
        cube.transform.position = Origin + new Vector3(0f, 0.5f, 0f);
        Renderer cubeRenderer = cube.GetComponent<Renderer>();
        Debug.Log("DefaultMaterialPicture: the primitive's shared material is " + cubeRenderer.sharedMaterial.shader.name +
                  " with _MainTex " + cubeRenderer.sharedMaterial.HasProperty("_MainTex"));
        Material instance = cubeRenderer.material;
        Debug.Log("DefaultMaterialPicture: the primitive's material instance has _MainTex " + instance.HasProperty("_MainTex"));
        instance.mainTexture = checker;
        Debug.Log("DefaultMaterialPicture: the instance's mainTexture is the checker " + (instance.mainTexture == checker));

        // The front face (z = -0.5) of the unit cube, cell by cell, row by row from the bottom.
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i)
                Print("cell " + i + " " + j, camera, new Vector3(-0.5f + (i + 0.5f) / 4f, (j + 0.5f) / 4f, -0.5f));
        // The sun falls along (1, -1, 1): the top's shadow lies from (0.5, 0, 0.5) to (1.5, 0, 1.5).
        Print("shadow", camera, new Vector3(1f, 0f, 1f));
        Print("shadow", camera, new Vector3(1.2f, 0f, 0.9f));
        Print("lit", camera, new Vector3(-2f, 0f, -1f));
        Print("lit", camera, new Vector3(2f, 0f, -0.5f));

        inset = new RenderTexture(128, 128, 16);
        Camera above = new GameObject("Inset Camera").AddComponent<Camera>();
        above.orthographic = true;
        above.orthographicSize = 2f;
        above.clearFlags = CameraClearFlags.SolidColor;
        above.backgroundColor = camera.backgroundColor;
        above.transform.position = Origin + new Vector3(0.5f, 10f, 0.5f);
        above.transform.rotation = Quaternion.Euler(90f, 0f, 0f);
        above.targetTexture = inset;
        above.depth = camera.depth - 1;
        Debug.Log(string.Format("DefaultMaterialPicture: inset {0} {1} {2} {3}", InsetRect.xMin, Screen.height - InsetRect.yMax,
                                InsetRect.xMax, Screen.height - InsetRect.yMin));
    }

    void OnGUI()
    {
        if (inset != null)
            GUI.DrawTexture(InsetRect, inset);
    }

    void Update()
    {
        if (shot.Done())
        {
            Debug.Log("DefaultMaterialPicture: screenshot written");
            Application.Quit();
        }
    }
}
