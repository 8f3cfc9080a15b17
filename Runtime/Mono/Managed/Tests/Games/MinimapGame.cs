// A minimap as a game's HUD script makes one: a camera looking straight down on the level renders
// into a render texture on a layer of its own (the icons only it sees), OnGUI draws that texture in
// the top right corner with GUI.DrawTexture beside a health bar, and a screenshot routine reads the
// screen and the minimap back with Texture2D.ReadPixels at the end of the frame. The checks read
// pixels where the icons, the bar and a cube in front of the main camera must be (textures keep
// their rows bottom first, as the screen's y runs up). Every line is "MM OK <check>" or
// "MM DIFF <check>: got ... expected ...", the last "MM END <ok> <diff>". It runs in the windowed
// player.
using System.Collections;
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    const int MapLayer = 9;
    const int MapSize = 64;
    const float MapHalfWidth = 5f;
    static readonly Vector3 Level = new Vector3(0f, -5000f, 0f);
    static readonly Rect Bar = new Rect(10, 10, 64, 32);

    int ok, diff;
    Camera mainCamera, mapCamera;
    RenderTexture map;
    Texture2D barTexture;
    Rect mapRect;
    Transform player, goal;
    Vector3 cubeOnScreen;
    int warnings;

    void Check(string name, bool pass, object got = null, object expected = null)
    {
        if (pass) { ok++; Debug.Log("MM OK " + name); }
        else { diff++; Debug.Log("MM DIFF " + name + ": got " + got + " expected " + expected); }
    }
    void Near(string name, float got, float expected, float tolerance) { Check(name, Mathf.Abs(got - expected) <= tolerance, got, expected); }

    static Material Flat(Color colour)
    {
        Material material = new Material(Shader.Find("Unlit/Color"));
        material.color = colour;
        return material;
    }

    GameObject Icon(PrimitiveType type, string name, Vector3 position, Vector3 scale, Color colour)
    {
        GameObject icon = GameObject.CreatePrimitive(type);
        icon.name = name;
        icon.layer = MapLayer;
        icon.transform.position = Level + position;
        icon.transform.localScale = scale;
        icon.GetComponent<Renderer>().sharedMaterial = Flat(colour);
        return icon;
    }

    static bool Is(Color32 pixel, string colour)
    {
        bool r = pixel.r > 200, g = pixel.g > 200, b = pixel.b > 200;
        bool r0 = pixel.r < 60, g0 = pixel.g < 60, b0 = pixel.b < 60;
        switch (colour)
        {
            case "red": return r && g0 && b0;
            case "green": return r0 && g && b0;
            case "blue": return r0 && g0 && b;
            default: return r0 && g0 && b0;
        }
    }

    void Pixel(string name, Texture2D shot, float x, float y, string colour)
    {
        Color32 pixel = shot.GetPixel((int)x, (int)y);
        Check(name, Is(pixel, colour), pixel + " at (" + (int)x + ", " + (int)y + ")", colour);
    }

    void OnLog(string message, string stackTrace, LogType type)
    {
        if (type == LogType.Warning || type == LogType.Error)
            warnings++;
    }

    IEnumerator Start()
    {
        GameObject sampleQuad = GameObject.Find("Sample Quad");
        if (sampleQuad != null)
            sampleQuad.SetActive(false);
        mainCamera = Camera.main != null ? Camera.main : GameObject.Find("Sample Camera").GetComponent<Camera>();
        mainCamera.clearFlags = CameraClearFlags.SolidColor;
        mainCamera.backgroundColor = Color.black;
        mainCamera.cullingMask = ~(1 << MapLayer);

        // The level the minimap shows: the ground, the player and the goal, drawn flat as icons.
        Icon(PrimitiveType.Plane, "Map Ground", Vector3.zero, new Vector3(0.8f, 1f, 0.8f), Color.green);
        player = Icon(PrimitiveType.Cube, "Map Player", new Vector3(2f, 0.5f, 3f), Vector3.one, Color.red).transform;
        goal = Icon(PrimitiveType.Cube, "Map Goal", new Vector3(-3f, 0.5f, -2f), Vector3.one, Color.blue).transform;

        map = new RenderTexture(MapSize, MapSize, 16);
        map.name = "Minimap";
        GameObject mapObject = new GameObject("Minimap Camera");
        mapCamera = mapObject.AddComponent<Camera>();
        mapCamera.orthographic = true;
        mapCamera.orthographicSize = MapHalfWidth;
        mapCamera.nearClipPlane = 1f;
        mapCamera.farClipPlane = 50f;
        mapCamera.clearFlags = CameraClearFlags.SolidColor;
        mapCamera.backgroundColor = Color.black;
        mapCamera.cullingMask = 1 << MapLayer;
        mapCamera.targetTexture = map;
        // Straight down, north (+z) up on the map.
        mapObject.transform.position = Level + new Vector3(0f, 20f, 0f);
        mapObject.transform.rotation = Quaternion.Euler(90f, 0f, 0f);
        mapCamera.depth = mainCamera.depth - 1;

        // A cube in front of the main camera, above the middle of the screen.
        Transform view = mainCamera.transform;
        GameObject cube = GameObject.CreatePrimitive(PrimitiveType.Cube);
        cube.name = "Screen Cube";
        cube.transform.position = view.position + view.forward * 5f + view.up * 1.5f;
        cube.transform.rotation = view.rotation;
        cube.transform.localScale = new Vector3(0.6f, 0.6f, 0.6f);
        cube.GetComponent<Renderer>().sharedMaterial = Flat(Color.blue);
        cubeOnScreen = mainCamera.WorldToScreenPoint(cube.transform.position);

        barTexture = new Texture2D(4, 4, TextureFormat.RGBA32, false);
        Color[] reds = new Color[16];
        for (int i = 0; i < reds.Length; ++i)
            reds[i] = Color.red;
        barTexture.SetPixels(reds);
        barTexture.Apply();
        mapRect = new Rect(Screen.width - 2 * MapSize - 10, 10, 2 * MapSize, 2 * MapSize);
        Application.logMessageReceived += OnLog;

        for (int i = 0; i < 3; ++i)
            yield return null;
        yield return new WaitForEndOfFrame();
        int width = Screen.width, height = Screen.height;

        // The minimap camera's own view: the player north-east of the middle, the goal south-west.
        Vector3 playerOnMap = mapCamera.WorldToScreenPoint(player.position);
        Vector3 goalOnMap = mapCamera.WorldToScreenPoint(goal.position);
        Near("player on the map x", playerOnMap.x, MapSize * (0.5f + 2f / (2f * MapHalfWidth)), 0.6f);
        Near("player on the map y", playerOnMap.y, MapSize * (0.5f + 3f / (2f * MapHalfWidth)), 0.6f);
        RenderTexture.active = map;
        Texture2D mapShot = new Texture2D(MapSize, MapSize, TextureFormat.RGB24, false);
        mapShot.ReadPixels(new Rect(0, 0, MapSize, MapSize), 0, 0);
        mapShot.Apply();
        RenderTexture.active = null;
        Pixel("the player's icon read from the render texture", mapShot, playerOnMap.x, playerOnMap.y, "red");
        Pixel("the goal's icon read from the render texture", mapShot, goalOnMap.x, goalOnMap.y, "blue");
        Pixel("ground where the player's icon is mirrored", mapShot, playerOnMap.x, MapSize - playerOnMap.y, "green");
        Pixel("ground where the goal's icon is mirrored", mapShot, goalOnMap.x, MapSize - goalOnMap.y, "green");
        Pixel("the render texture's corner beyond the ground", mapShot, 0, 0, "black");

        // The whole screen: the bar at the top left, the cube, and the minimap at the top right.
        Texture2D shot = new Texture2D(width, height, TextureFormat.RGB24, false);
        shot.ReadPixels(new Rect(0, 0, width, height), 0, 0);
        shot.Apply();
        Pixel("the health bar near the top of the screen", shot, Bar.center.x, height - Bar.center.y, "red");
        Pixel("nothing where the bar is mirrored", shot, Bar.center.x, Bar.center.y, "black");
        Pixel("the cube where WorldToScreenPoint puts it", shot, cubeOnScreen.x, cubeOnScreen.y, "blue");
        Pixel("nothing where the cube is mirrored", shot, cubeOnScreen.x, height - cubeOnScreen.y, "black");
        float scale = mapRect.width / MapSize;
        // GUI rectangles run down from the top, the read-back's rows up from the bottom.
        float playerX = mapRect.x + playerOnMap.x * scale, playerY = height - (mapRect.y + (MapSize - playerOnMap.y) * scale);
        float goalX = mapRect.x + goalOnMap.x * scale, goalY = height - (mapRect.y + (MapSize - goalOnMap.y) * scale);
        Pixel("the player's icon in the minimap on the screen", shot, playerX, playerY, "red");
        Pixel("the goal's icon in the minimap on the screen", shot, goalX, goalY, "blue");
        Pixel("the minimap's ground on the screen", shot, mapRect.center.x, height - mapRect.center.y, "green");
        Pixel("below the minimap", shot, mapRect.center.x, height - (mapRect.yMax + 4), "black");

        // The player walks west; the next frame's minimap shows it there.
        player.position += new Vector3(-4f, 0f, 0f);
        yield return null;
        yield return new WaitForEndOfFrame();
        Vector3 moved = mapCamera.WorldToScreenPoint(player.position);
        shot.ReadPixels(new Rect(0, 0, width, height), 0, 0);
        shot.Apply();
        Pixel("the player's icon moved west in the minimap", shot, mapRect.x + moved.x * scale,
              height - (mapRect.y + (MapSize - moved.y) * scale), "red");
        Pixel("ground where the player's icon was", shot, playerX, playerY, "green");
        Check("GUI.DrawTexture of a render texture warns of nothing", warnings == 0, warnings, 0);

        Application.logMessageReceived -= OnLog;
        Debug.Log("MM END " + ok + " " + diff);
        Application.Quit();
    }

    void OnGUI()
    {
        if (barTexture == null)
            return;
        GUI.DrawTexture(Bar, barTexture);
        GUI.DrawTexture(mapRect, map);
    }
}
