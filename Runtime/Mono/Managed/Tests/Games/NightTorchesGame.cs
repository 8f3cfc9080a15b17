// A night scene as a game's level script builds it: a dark square lit by flickering torches
// (point lights whose intensity a script varies every frame) and a parked car whose head lamps
// (two spot lights) throw their beams ahead of it. The game reads its own picture back: the
// torches light the ground warm around their feet and leave the far ground dark, the flicker
// shows in the picture, the beams light the ground ahead of the car and not behind it, and the
// torches still light when the quality level allows fewer pixel lights than there are torches
// (the others are lit per vertex). It prints "NT OK <check>" or "NT DIFF <check>: ...", last
// "NT END <ok> <diff>", and quits.
using System.Collections;
using System.Collections.Generic;
using ZelvaEngine;
using ZelvaEngine.Rendering;

public class Flicker : MonoBehaviour
{
    public float baseIntensity = 1.6f;
    public float depth = 0.6f;
    public float phase;
    Light torch;

    void Awake() { torch = GetComponent<Light>(); }

    // Two sines of unrelated speeds make a flame's unsteady glow.
    public float At(float time) { return baseIntensity + depth * 0.5f * (Mathf.Sin(time * 11f + phase) + Mathf.Sin(time * 4.3f + phase * 2f)); }

    void Update() { torch.intensity = At(Time.time); }
}

public class SamplePlayer : MonoBehaviour
{
    const int kWidth = 200, kHeight = 150;
    const int kLayer = 29;
    int ok, diff;
    Camera view;
    RenderTexture target;
    Texture2D picture;
    readonly List<Light> torches = new List<Light>();
    Light leftLamp, rightLamp;

    void Check(string name, bool pass, object got, object expected)
    {
        if (pass) { ok++; Debug.Log("NT OK " + name); }
        else { diff++; Debug.Log("NT DIFF " + name + ": got " + got + " expected " + expected); }
    }

    static float Level(Color c) { return (c.r + c.g + c.b) / 3f; }

    void Snap()
    {
        view.Render();
        RenderTexture.active = target;
        picture.ReadPixels(new Rect(0, 0, kWidth, kHeight), 0, 0);
        picture.Apply();
        RenderTexture.active = null;
        string folder = System.Environment.GetEnvironmentVariable("ZELVA_PICTURE_DIR");
        if (!string.IsNullOrEmpty(folder))
            System.IO.File.WriteAllBytes(System.IO.Path.Combine(folder, "night torches " + Time.frameCount + ".png"), picture.EncodeToPNG());
    }

    Color Ground(float x, float z)
    {
        Vector3 p = view.WorldToScreenPoint(new Vector3(x, 0f, z));
        return picture.GetPixel(Mathf.RoundToInt(p.x), Mathf.RoundToInt(p.y));
    }

    static Material Paint(Color colour)
    {
        Material material = new Material(Shader.Find("Legacy Shaders/Diffuse"));
        material.color = colour;
        return material;
    }

    Light Torch(Vector3 foot, float phase)
    {
        GameObject post = GameObject.CreatePrimitive(PrimitiveType.Cylinder);
        post.name = "Torch Post";
        post.transform.position = foot + new Vector3(0f, 0.6f, 0f);
        post.transform.localScale = new Vector3(0.1f, 0.6f, 0.1f);
        post.GetComponent<Renderer>().sharedMaterial = Paint(new Color(0.3f, 0.2f, 0.1f));
        Light flame = new GameObject("Torch Flame").AddComponent<Light>();
        flame.type = LightType.Point;
        flame.color = new Color(1f, 0.6f, 0.25f);
        flame.range = 6f;
        flame.transform.position = foot + new Vector3(0f, 1.4f, 0f);
        Flicker flicker = flame.gameObject.AddComponent<Flicker>();
        flicker.phase = phase;
        torches.Add(flame);
        return flame;
    }

    Light HeadLamp(GameObject car, float side)
    {
        Light lamp = new GameObject("Head Lamp").AddComponent<Light>();
        lamp.type = LightType.Spot;
        lamp.color = new Color(1f, 1f, 0.9f);
        lamp.intensity = 3f;
        lamp.range = 12f;
        lamp.spotAngle = 40f;
        lamp.transform.parent = car.transform;
        lamp.transform.localPosition = new Vector3(side * 0.6f, 0.6f, 1.05f);
        // Dipped: aimed at the road a few metres ahead.
        lamp.transform.localRotation = Quaternion.Euler(12f, 0f, 0f);
        return lamp;
    }

    IEnumerator Start()
    {
        foreach (Camera existing in Camera.allCameras)
            existing.enabled = false;
        foreach (Light existing in Object.FindObjectsOfType<Light>())
            existing.enabled = false;
        foreach (Renderer existing in Object.FindObjectsOfType<Renderer>())
            existing.enabled = false;
        RenderSettings.ambientMode = AmbientMode.Flat;
        RenderSettings.ambientLight = new Color(0.02f, 0.02f, 0.04f);
        RenderSettings.fog = false;

        GameObject ground = GameObject.CreatePrimitive(PrimitiveType.Plane);
        ground.name = "Square";
        ground.transform.localScale = new Vector3(4f, 1f, 4f);
        ground.GetComponent<Renderer>().sharedMaterial = Paint(new Color(0.6f, 0.6f, 0.6f));
        Torch(new Vector3(-6f, 0f, 8f), 0f);
        Torch(new Vector3(-6f, 0f, 16f), 1.3f);
        Torch(new Vector3(6f, 0f, 12f), 2.1f);

        GameObject car = GameObject.CreatePrimitive(PrimitiveType.Cube);
        car.name = "Parked Car";
        car.transform.position = new Vector3(2f, 0.6f, 6f);
        car.transform.localScale = new Vector3(1.8f, 1.2f, 4f);
        car.GetComponent<Renderer>().sharedMaterial = Paint(new Color(0.5f, 0.1f, 0.1f));
        // The lamps hang from an unscaled holder at the car's front.
        GameObject front = new GameObject("Car Front");
        front.transform.position = new Vector3(2f, 0f, 8f);
        leftLamp = HeadLamp(front, -1f);
        rightLamp = HeadLamp(front, 1f);

        target = new RenderTexture(kWidth, kHeight, 24);
        picture = new Texture2D(kWidth, kHeight, TextureFormat.RGB24, false);
        view = new GameObject("Night Camera").AddComponent<Camera>();
        view.enabled = false;
        // Only the night scene's own layer: the sample's scene stays out of the picture.
        view.cullingMask = 1 << kLayer;
        foreach (Renderer r in Object.FindObjectsOfType<Renderer>())
            if (r.enabled)
                r.gameObject.layer = kLayer;
        view.targetTexture = target;
        view.clearFlags = CameraClearFlags.SolidColor;
        view.backgroundColor = new Color(0.01f, 0.01f, 0.03f);
        view.farClipPlane = 100f;
        view.transform.position = new Vector3(0f, 9f, -4f);
        view.transform.rotation = Quaternion.LookRotation(new Vector3(0f, -9f, 16f));
        QualitySettings.pixelLightCount = 4;
        yield return null;
        yield return null;

        Snap();
        Color nearTorch = Ground(-5.2f, 8f);
        Color farGround = Ground(-1f, 24f);
        Check("a torch lights the ground at its foot", Level(nearTorch) > 0.1f, nearTorch, "level > 0.1");
        Check("the torchlight is warm", nearTorch.r > nearTorch.b + 0.05f, nearTorch, "red above blue");
        Check("the ground beyond the torches stays dark", Level(farGround) < 0.05f, farGround, "level < 0.05");
        Color beam = Ground(2f, 12f);
        Color behind = Ground(2f, 2.5f);
        // The dipped beams meet the road at a grazing angle: lit, if not brightly.
        Check("the head lamps light the road ahead of the car", Level(beam) > 0.05f, beam, "level > 0.05");
        Check("the road behind the car stays dark", Level(behind) < 0.05f, behind, "level < 0.05");

        // The flicker: two frames at the flame's brightest and dimmest read brighter and darker.
        Flicker flicker = torches[0].GetComponent<Flicker>();
        flicker.enabled = false;
        torches[0].intensity = flicker.baseIntensity + flicker.depth;
        Snap();
        float bright = Level(Ground(-5.2f, 8f));
        torches[0].intensity = flicker.baseIntensity - flicker.depth;
        Snap();
        float dim = Level(Ground(-5.2f, 8f));
        Check("the flicker shows on the ground", bright > dim + 0.03f, bright.ToString("F3") + " / " + dim.ToString("F3"), "brightest above dimmest");
        flicker.enabled = true;
        yield return null;
        Check("the flicker script drives the flame", Mathf.Abs(torches[0].intensity - flicker.At(Time.time)) < 1e-3f, torches[0].intensity, flicker.At(Time.time));

        // Lamps off: the beam goes dark.
        leftLamp.enabled = false;
        rightLamp.enabled = false;
        Snap();
        Color off = Ground(2f, 12f);
        Check("with the lamps off the road ahead is dark", Level(off) < Level(beam) * 0.3f, off, "below " + (Level(beam) * 0.3f).ToString("F3"));
        leftLamp.enabled = true;
        rightLamp.enabled = true;

        // One pixel light: the other torches and the lamps are lit per vertex, still lit.
        QualitySettings.pixelLightCount = 1;
        yield return null;
        Snap();
        Color vertexTorch = Ground(5.2f, 12f);
        Check("a torch beyond the pixel-light count still lights", Level(vertexTorch) > 0.03f, vertexTorch, "level > 0.03");
        QualitySettings.pixelLightCount = 4;

        Debug.Log("NT END " + ok + " " + diff);
        Application.Quit();
    }
}
