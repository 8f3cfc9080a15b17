// A foggy road as a driving game's level script builds it: a straight road with posts along its
// verge, the sun low, the camera at a driver's height, and the sky cleared to the fog's colour.
// The game reads its picture back: the near road keeps its asphalt colour, each post further
// away is closer to the fog colour, the far end of the road has faded into the fog, and the
// weather script's changes (thicker fog, another mode, fog off) show in the next picture. It
// prints "FR OK <check>" or "FR DIFF <check>: ...", last "FR END <ok> <diff>", and quits.
using System.Collections;
using ZelvaEngine;
using ZelvaEngine.Rendering;

public class SamplePlayer : MonoBehaviour
{
    const int kWidth = 200, kHeight = 150;
    const int kLayer = 29;
    int ok, diff;
    Camera driver;
    RenderTexture target;
    Texture2D picture;
    readonly Color mist = new Color(0.7f, 0.72f, 0.75f);

    void Check(string name, bool pass, object got, object expected)
    {
        if (pass) { ok++; Debug.Log("FR OK " + name); }
        else { diff++; Debug.Log("FR DIFF " + name + ": got " + got + " expected " + expected); }
    }

    float FromMist(Color c) { return Mathf.Abs(c.r - mist.r) + Mathf.Abs(c.g - mist.g) + Mathf.Abs(c.b - mist.b); }

    void Snap(string name)
    {
        driver.Render();
        RenderTexture.active = target;
        picture.ReadPixels(new Rect(0, 0, kWidth, kHeight), 0, 0);
        picture.Apply();
        RenderTexture.active = null;
        string folder = System.Environment.GetEnvironmentVariable("ZELVA_PICTURE_DIR");
        if (!string.IsNullOrEmpty(folder))
            System.IO.File.WriteAllBytes(System.IO.Path.Combine(folder, "foggy road " + name + ".png"), picture.EncodeToPNG());
    }

    Color At(Vector3 world)
    {
        Vector3 p = driver.WorldToScreenPoint(world);
        return picture.GetPixel(Mathf.RoundToInt(p.x), Mathf.RoundToInt(p.y));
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
        RenderSettings.ambientLight = new Color(0.3f, 0.3f, 0.3f);

        Light sun = new GameObject("Low Sun").AddComponent<Light>();
        sun.type = LightType.Directional;
        sun.intensity = 0.8f;
        sun.transform.rotation = Quaternion.Euler(30f, 20f, 0f);

        GameObject road = GameObject.CreatePrimitive(PrimitiveType.Plane);
        road.name = "Road";
        road.transform.position = new Vector3(0f, 0f, 100f);
        road.transform.localScale = new Vector3(0.8f, 1f, 20f);
        Material asphalt = new Material(Shader.Find("Legacy Shaders/Diffuse"));
        asphalt.color = new Color(0.25f, 0.25f, 0.27f);
        road.GetComponent<Renderer>().sharedMaterial = asphalt;
        Material paint = new Material(Shader.Find("Standard"));
        paint.color = new Color(0.9f, 0.4f, 0.1f);
        GameObject[] posts = new GameObject[6];
        for (int i = 0; i < posts.Length; i++)
        {
            GameObject post = GameObject.CreatePrimitive(PrimitiveType.Cube);
            post.name = "Verge Post " + (i + 1);
            post.transform.position = new Vector3(4.5f, 1.5f, (i + 1) * 8f);
            post.transform.localScale = new Vector3(1f, 3f, 1f);
            post.GetComponent<Renderer>().sharedMaterial = paint;
            posts[i] = post;
        }

        target = new RenderTexture(kWidth, kHeight, 24);
        picture = new Texture2D(kWidth, kHeight, TextureFormat.RGB24, false);
        driver = new GameObject("Driver Camera").AddComponent<Camera>();
        driver.enabled = false;
        // Only the road's layer: the sample's scene stays out of the picture.
        driver.cullingMask = 1 << kLayer;
        road.layer = kLayer;
        foreach (GameObject post in posts)
            post.layer = kLayer;
        driver.targetTexture = target;
        driver.clearFlags = CameraClearFlags.SolidColor;
        driver.backgroundColor = mist;
        driver.farClipPlane = 400f;
        driver.transform.position = new Vector3(0f, 1.5f, 0f);
        driver.transform.rotation = Quaternion.Euler(4f, 0f, 0f);

        RenderSettings.fog = true;
        RenderSettings.fogColor = mist;
        RenderSettings.fogMode = FogMode.Linear;
        RenderSettings.fogStartDistance = 8f;
        RenderSettings.fogEndDistance = 70f;
        yield return null;

        Snap("linear");
        Color near = At(new Vector3(0f, 0f, 5f));
        Color far = At(new Vector3(0f, 0f, 90f));
        Check("the near road keeps its asphalt colour", FromMist(near) > 0.9f, near, "far from the mist");
        Check("the far end of the road fades into the fog", FromMist(far) < 0.03f, far, mist);
        float previous = float.MaxValue;
        bool fading = true;
        string seen = "";
        for (int i = 1; i <= 6; i++)
        {
            // The middle of the post's face towards the driver.
            float d = FromMist(At(new Vector3(4.5f, 1.5f, i * 8f - 0.5f)));
            seen += d.ToString("F2") + " ";
            fading &= d < previous;
            previous = d;
        }
        Check("each post further away is closer to the fog colour", fading, seen, "falling");

        // The weather script thickens the fog: the 16 m post greys at once.
        float before = FromMist(At(new Vector3(4.5f, 1.5f, 15.5f)));
        RenderSettings.fogMode = FogMode.ExponentialSquared;
        RenderSettings.fogDensity = 0.08f;
        Snap("thick");
        float thick = FromMist(At(new Vector3(4.5f, 1.5f, 15.5f)));
        Check("thicker fog greys the 16 m post at once", thick < before * 0.5f, thick.ToString("F3"), "below " + (before * 0.5f).ToString("F3"));
        RenderSettings.fogMode = FogMode.Exponential;
        RenderSettings.fogDensity = 0.004f;
        Snap("thin");
        float thin = FromMist(At(new Vector3(4.5f, 1.5f, 15.5f)));
        Check("thin exponential fog leaves the 16 m post clearer", thin > before, thin.ToString("F3"), "above " + before.ToString("F3"));

        // The fog lifts: the far road is the road again, not the mist.
        RenderSettings.fog = false;
        Snap("clear");
        Color clear = At(new Vector3(0f, 0f, 90f));
        Check("without fog the far road is asphalt", FromMist(clear) > 0.5f, clear, "far from the mist");

        Debug.Log("FR END " + ok + " " + diff);
        Application.Quit();
    }
}
