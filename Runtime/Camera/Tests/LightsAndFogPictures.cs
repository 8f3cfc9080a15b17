// Pictures of the built-in shaders under point, spot and directional lights and under fog, read
// back from a camera's render texture: a plane lit by a point light alone, by a spot light alone
// (its cone), by both beside the sun; the same through per-vertex lights, on the vertex-lit path
// and on the two deferred paths; a row of quads at 5, 15, 25 and 45 m in linear, exponential and
// squared exponential fog; a spot light's shadow; and bad light and fog values, which must still
// draw a picture. The sample scene's own cameras and lights are switched off and the ambient
// light is black, so that what is measured is the lights' own. With ZELVA_PICTURE_DIR set every
// picture is also written there as a PNG. It prints "LP OK <check>" or "LP DIFF <check>: got ...
// expected ...", last "LP END <ok> <diff>", and quits.
using System.Collections;
using ZelvaEngine;
using ZelvaEngine.Rendering;

public class SamplePlayer : MonoBehaviour
{
    const int kLayer = 30;
    const int kWidth = 160, kHeight = 120;
    int ok, diff;
    Camera eye;
    RenderTexture target;
    Texture2D shot;
    string pictureFolder;

    void Check(string name, bool pass, object got, object expected)
    {
        if (pass) { ok++; Debug.Log("LP OK " + name); }
        else { diff++; Debug.Log("LP DIFF " + name + ": got " + got + " expected " + expected); }
    }

    static float Level(Color c) { return (c.r + c.g + c.b) / 3f; }

    void Above(string name, float got, float least) { Check(name, got > least, got.ToString("F3"), "> " + least); }
    void Below(string name, float got, float most) { Check(name, got < most, got.ToString("F3"), "< " + most); }
    void Near(string name, Color got, Color expected, float tolerance)
    {
        bool pass = Mathf.Abs(got.r - expected.r) <= tolerance && Mathf.Abs(got.g - expected.g) <= tolerance &&
                    Mathf.Abs(got.b - expected.b) <= tolerance;
        Check(name, pass, got.ToString("F3"), expected.ToString("F3") + " within " + tolerance);
    }

    GameObject Surface(string shader, Vector3 position, float size, Color colour)
    {
        GameObject plane = GameObject.CreatePrimitive(PrimitiveType.Plane);
        plane.layer = kLayer;
        // The plane's normal (up) turned towards the camera, which looks along +z.
        plane.transform.rotation = Quaternion.Euler(-90f, 0f, 0f);
        plane.transform.position = position;
        plane.transform.localScale = new Vector3(size / 10f, 1f, size / 10f);
        Material material = new Material(Shader.Find(shader));
        material.color = colour;
        plane.GetComponent<Renderer>().material = material;
        return plane;
    }

    static Light MakeLight(string name, LightType type, Vector3 position, Vector3 forward, float intensity, float range)
    {
        Light light = new GameObject(name).AddComponent<Light>();
        light.type = type;
        light.transform.position = position;
        light.transform.rotation = Quaternion.LookRotation(forward);
        light.intensity = intensity;
        light.range = range;
        light.color = Color.white;
        light.cullingMask = 1 << kLayer;
        return light;
    }

    // Renders the camera into its texture and reads it back; written out as "<name>.png" too.
    void Shoot(string name)
    {
        eye.Render();
        RenderTexture.active = target;
        shot.ReadPixels(new Rect(0, 0, kWidth, kHeight), 0, 0);
        shot.Apply();
        RenderTexture.active = null;
        if (!string.IsNullOrEmpty(pictureFolder))
            System.IO.File.WriteAllBytes(System.IO.Path.Combine(pictureFolder, name + ".png"), shot.EncodeToPNG());
    }

    Color At(Vector3 world)
    {
        Vector3 p = eye.WorldToScreenPoint(world);
        return shot.GetPixel(Mathf.RoundToInt(p.x), Mathf.RoundToInt(p.y));
    }

    static void Clear()
    {
        // Switched off at once: the objects go at the end of the frame.
        foreach (Renderer r in Object.FindObjectsOfType<Renderer>())
            if (r.gameObject.layer == kLayer)
            {
                r.gameObject.SetActive(false);
                Object.Destroy(r.gameObject);
            }
        foreach (Light l in Object.FindObjectsOfType<Light>())
            if (l.cullingMask == 1 << kLayer)
            {
                l.gameObject.SetActive(false);
                Object.Destroy(l.gameObject);
            }
    }

    // A plane 6 m ahead lit by `caster` with hard shadows, a small cube `blockerZ` m ahead in
    // between; the camera looks down past the cube onto the plane's centre, which must be in
    // shadow while `beside` is lit. Everything is cleared afterwards.
    void ShadowScene(string kind, Light caster, float blockerZ, Vector3 beside)
    {
        Surface("Legacy Shaders/Diffuse", new Vector3(0f, 0f, 6f), 6f, Color.white);
        GameObject blocker = GameObject.CreatePrimitive(PrimitiveType.Cube);
        blocker.layer = kLayer;
        blocker.transform.position = new Vector3(0f, 0f, blockerZ);
        blocker.transform.localScale = new Vector3(0.4f, 0.4f, 0.4f);
        blocker.GetComponent<Renderer>().material = new Material(Shader.Find("Legacy Shaders/Diffuse"));
        caster.shadows = LightShadows.Hard;
        caster.shadowStrength = 1f;
        eye.transform.position = new Vector3(0f, 2f, 0f);
        eye.transform.rotation = Quaternion.LookRotation(new Vector3(0f, -2f, 6f));
        Shoot(kind + " shadow");
        float shaded = Level(At(new Vector3(0f, 0f, 6f)));
        float lit = Level(At(beside));
        Above("the " + kind + " light lights the plane beside the shadow", lit, 0.2f);
        Below("the cube's shadow from the " + kind + " light darkens the plane's centre", shaded, lit * 0.5f);
        eye.transform.position = Vector3.zero;
        eye.transform.rotation = Quaternion.identity;
        Clear();
    }

    struct ShaderCase { public string shader; public float litLeast; }

    IEnumerator Start()
    {
        pictureFolder = System.Environment.GetEnvironmentVariable("ZELVA_PICTURE_DIR");
        foreach (Camera existing in Camera.allCameras)
            existing.enabled = false;
        foreach (Light existing in Object.FindObjectsOfType<Light>())
            existing.enabled = false;
        RenderSettings.ambientMode = AmbientMode.Flat;
        RenderSettings.ambientLight = Color.black;
        RenderSettings.fog = false;
        target = new RenderTexture(kWidth, kHeight, 24);
        shot = new Texture2D(kWidth, kHeight, TextureFormat.RGB24, false);
        eye = new GameObject("Picture Camera").AddComponent<Camera>();
        eye.enabled = false;
        eye.targetTexture = target;
        eye.cullingMask = 1 << kLayer;
        eye.clearFlags = CameraClearFlags.SolidColor;
        eye.backgroundColor = Color.black;
        eye.fieldOfView = 60f;
        eye.nearClipPlane = 0.3f;
        eye.farClipPlane = 200f;
        eye.transform.position = Vector3.zero;
        eye.transform.rotation = Quaternion.identity;
        yield return null;

        // A point light alone, 1 m in front of a plane 4 m away, through every lit shader; the
        // plane is dark without it.
        ShaderCase[] shaders = {
            new ShaderCase { shader = "Standard", litLeast = 0.3f },
            new ShaderCase { shader = "Legacy Shaders/Diffuse", litLeast = 0.3f },
            new ShaderCase { shader = "Legacy Shaders/Specular", litLeast = 0.3f },
            new ShaderCase { shader = "Legacy Shaders/VertexLit", litLeast = 0.3f },
            // Half transparent over black: half the light.
            new ShaderCase { shader = "Legacy Shaders/Transparent/Diffuse", litLeast = 0.12f },
        };
        foreach (ShaderCase c in shaders)
        {
            Color colour = c.shader.Contains("Transparent") ? new Color(1f, 1f, 1f, 0.5f) : Color.white;
            Surface(c.shader, new Vector3(0f, 0f, 4f), 6f, colour);
            Light point = MakeLight("Point", LightType.Point, new Vector3(0f, 0f, 3f), Vector3.forward, 2f, 6f);
            string tag = c.shader.Replace("Legacy Shaders/", "").Replace("/", " ");
            foreach (LightRenderMode mode in new[] { LightRenderMode.ForcePixel, LightRenderMode.ForceVertex })
            {
                point.renderMode = mode;
                point.enabled = true;
                Shoot("point " + tag + " " + mode);
                Above("point light, " + mode + ", lights the " + c.shader + " centre", Level(At(new Vector3(0f, 0f, 4f))), c.litLeast);
                if (mode == LightRenderMode.ForcePixel)
                {
                    float centre = Level(At(new Vector3(0f, 0f, 4f)));
                    Below("the point light falls off towards the " + c.shader + " edge", Level(At(new Vector3(2.6f, 0f, 4f))), centre * 0.6f);
                }
                point.enabled = false;
                Shoot("unlit " + tag + " " + mode);
                Below("without the light the " + c.shader + " plane is dark", Level(At(new Vector3(0f, 0f, 4f))), 0.02f);
            }
            Clear();
            yield return null;
        }

        // The sample scene's own spot light, "Sample Light", on a plane 2 m in front of it.
        GameObject sampleLight = GameObject.Find("Sample Light");
        Check("the sample scene has its spot light", sampleLight != null && sampleLight.GetComponent<Light>() != null, sampleLight, "Sample Light");
        if (sampleLight != null && sampleLight.GetComponent<Light>() != null)
        {
            Light sample = sampleLight.GetComponent<Light>();
            sample.enabled = true;
            Transform at = sampleLight.transform;
            GameObject plane = Surface("Legacy Shaders/Diffuse", at.position + at.forward * 2f, 6f, Color.white);
            plane.transform.rotation = Quaternion.LookRotation(at.up, -at.forward);
            eye.transform.position = at.position - at.forward * 0.5f;
            eye.transform.rotation = at.rotation;
            Shoot("sample light");
            Above("the sample's spot light lights a plane 2 m in front of it", Level(At(at.position + at.forward * 2f)), 0.2f);
            sample.enabled = false;
            eye.transform.position = Vector3.zero;
            eye.transform.rotation = Quaternion.identity;
            Clear();
            yield return null;
        }

        // A spot light alone: its cone lights a disc, outside it the plane is dark.
        foreach (RenderingPath path in new[] { RenderingPath.Forward, RenderingPath.VertexLit, RenderingPath.DeferredShading, RenderingPath.DeferredLighting })
        {
            eye.renderingPath = path;
            Surface(path == RenderingPath.VertexLit ? "Legacy Shaders/VertexLit" : "Legacy Shaders/Diffuse", new Vector3(0f, 0f, 4f), 6f, Color.white);
            Light spot = MakeLight("Spot", LightType.Spot, new Vector3(0f, 0f, 0.5f), Vector3.forward, 3f, 10f);
            spot.spotAngle = 40f;
            Shoot("spot " + path);
            Above("spot light on the " + path + " path lights the cone's centre", Level(At(new Vector3(0f, 0f, 4f))), 0.3f);
            Below("spot light on the " + path + " path leaves the plane outside its cone dark", Level(At(new Vector3(2.4f, 0f, 4f))), 0.03f);
            spot.renderMode = LightRenderMode.ForceVertex;
            Shoot("spot vertex " + path);
            Above("a per-vertex spot light on the " + path + " path lights the plane", Level(At(new Vector3(0f, 0f, 4f))), 0.1f);
            Clear();

            // The point and the spot light beside the sun, side by side.
            Surface("Legacy Shaders/Diffuse", new Vector3(0f, 0f, 4f), 8f, Color.white);
            Light sun = MakeLight("Sun", LightType.Directional, Vector3.zero, Vector3.forward, 0.3f, 10f);
            Shoot("sun alone " + path);
            float sunLevel = Level(At(new Vector3(0f, 0f, 4f)));
            Color sunAbove = At(new Vector3(2.5f, 2.1f, 4f));
            Above("the sun lights the plane on the " + path + " path", sunLevel, 0.1f);
            MakeLight("Left Point", LightType.Point, new Vector3(-1.5f, 0f, 3f), Vector3.forward, 3f, 2.5f);
            Light right = MakeLight("Right Spot", LightType.Spot, new Vector3(1.5f, 0f, 1f), Vector3.forward, 3f, 8f);
            right.spotAngle = 30f;
            Shoot("sun point spot " + path);
            Above("beside the sun the point light adds on the " + path + " path", Level(At(new Vector3(-1.5f, 0f, 4f))), sunLevel + 0.2f);
            Above("beside the sun the spot light adds on the " + path + " path", Level(At(new Vector3(1.5f, 0f, 4f))), sunLevel + 0.2f);
            Near("out of their reach the sun alone on the " + path + " path", At(new Vector3(2.5f, 2.1f, 4f)), sunAbove, 0.02f);
            Clear();
            yield return null;
        }
        eye.renderingPath = RenderingPath.Forward;

        // Fog: dark red quads (no channel saturated, highlights included) at 5, 15, 25 and 45 m. Linear from 5 to 25 m; exponential and squared
        // at density 0.05 (e^-0.05d and e^-(0.05d)^2).
        float[] distances = { 5f, 15f, 25f, 45f };
        string[] fogShaders = { "Unlit/Color", "Unlit/Texture", "Legacy Shaders/Diffuse", "Standard", "Legacy Shaders/VertexLit", "Legacy Shaders/Specular" };
        Color grey = new Color(0.5f, 0.5f, 0.5f, 1f);
        MakeLight("Fog Sun", LightType.Directional, Vector3.zero, Vector3.forward, 1f, 10f);
        foreach (string shader in fogShaders)
        {
            Vector3[] centres = new Vector3[distances.Length];
            for (int i = 0; i < distances.Length; i++)
            {
                // Side by side across the view, each a quarter of the width at its distance.
                float halfWidth = Mathf.Tan(30f * Mathf.Deg2Rad) * distances[i] * kWidth / kHeight;
                centres[i] = new Vector3(-halfWidth * 0.75f + i * halfWidth * 0.5f, 0f, distances[i]);
                Surface(shader, centres[i], halfWidth * 0.4f, new Color(0.5f, 0f, 0f, 1f));
            }
            string tag = shader.Replace("Legacy Shaders/", "").Replace("/", " ");
            RenderSettings.fog = false;
            Shoot("no fog " + tag);
            Color[] clear = new Color[distances.Length];
            for (int i = 0; i < distances.Length; i++)
                clear[i] = At(centres[i]);
            Color far = clear[3];
            Above("without fog the " + shader + " quad at 45 m keeps its colour", Mathf.Abs(far.r - grey.r) + Mathf.Abs(far.g - grey.g) + Mathf.Abs(far.b - grey.b), 0.3f);
            RenderSettings.fog = true;
            RenderSettings.fogColor = grey;
            RenderSettings.fogStartDistance = 5f;
            RenderSettings.fogEndDistance = 25f;
            RenderSettings.fogDensity = 0.05f;
            foreach (FogMode mode in new[] { FogMode.Linear, FogMode.Exponential, FogMode.ExponentialSquared })
            {
                RenderSettings.fogMode = mode;
                Shoot("fog " + mode + " " + tag);
                for (int i = 0; i < distances.Length; i++)
                {
                    float d = distances[i];
                    float f = mode == FogMode.Linear ? Mathf.Clamp01((25f - d) / 20f)
                            : mode == FogMode.Exponential ? Mathf.Exp(-0.05f * d) : Mathf.Exp(-(0.05f * d) * (0.05f * d));
                    Near(mode + " fog on the " + shader + " quad at " + d + " m", At(centres[i]), Color.Lerp(grey, clear[i], f), 0.03f);
                }
            }
            // The density takes effect in the next picture.
            RenderSettings.fogMode = FogMode.Exponential;
            RenderSettings.fogDensity = 0.2f;
            Shoot("fog dense " + tag);
            Near("a denser fog greys the " + shader + " quad at 15 m at once", At(centres[1]), Color.Lerp(grey, clear[1], Mathf.Exp(-3f)), 0.03f);
            RenderSettings.fog = false;
            Clear();
            MakeLight("Fog Sun", LightType.Directional, Vector3.zero, Vector3.forward, 1f, 10f);
            yield return null;
        }
        Clear();

        // Shadows: a cube between the light and the plane darkens the plane's centre, for a spot
        // light's map and a point light's cube map.
        Light caster = MakeLight("Shadow Spot", LightType.Spot, Vector3.zero, Vector3.forward, 8f, 20f);
        caster.spotAngle = 50f;
        ShadowScene("spot", caster, 3f, new Vector3(0.9f, 0.9f, 6f));
        yield return null;
        ShadowScene("point", MakeLight("Shadow Point", LightType.Point, new Vector3(0f, 0f, 2f), Vector3.forward, 4f, 12f), 4f,
                    new Vector3(1.2f, 1.2f, 6f));
        yield return null;

        // Cookies: a spot light's and a directional light's 2D cookie, opaque on its left half,
        // light the plane's left and not its right; a point light's cube cookie, dark on its +z
        // face, leaves the plane's middle (straight ahead) dark and its sides lit.
        Texture2D half = new Texture2D(16, 16, TextureFormat.RGBA32, false);
        half.wrapMode = TextureWrapMode.Clamp;
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++)
                half.SetPixel(x, y, new Color(1f, 1f, 1f, x < 8 ? 1f : 0f));
        half.Apply();
        Surface("Legacy Shaders/Diffuse", new Vector3(0f, 0f, 4f), 6f, Color.white);
        Light cookieSpot = MakeLight("Cookie Spot", LightType.Spot, new Vector3(0f, 0f, 0.5f), Vector3.forward, 3f, 10f);
        cookieSpot.spotAngle = 60f;
        cookieSpot.cookie = half;
        Shoot("cookie spot");
        Above("the spot cookie's opaque half lights", Level(At(new Vector3(-0.6f, 0f, 4f))), 0.2f);
        Below("the spot cookie's clear half stays dark", Level(At(new Vector3(0.6f, 0f, 4f))), 0.03f);
        cookieSpot.gameObject.SetActive(false);
        Light cookieSun = MakeLight("Cookie Sun", LightType.Directional, Vector3.zero, Vector3.forward, 0.8f, 10f);
        cookieSun.cookie = half;
        cookieSun.cookieSize = 4f;
        Shoot("cookie directional");
        Above("the directional cookie's opaque half lights", Level(At(new Vector3(-0.6f, 0f, 4f))), 0.2f);
        Below("the directional cookie's clear half stays dark", Level(At(new Vector3(0.6f, 0f, 4f))), 0.03f);
        cookieSun.gameObject.SetActive(false);
        Cubemap cube = new Cubemap(8, TextureFormat.RGBA32, false);
        for (int face = 0; face < 6; face++)
        {
            Color[] pixels = new Color[64];
            for (int i = 0; i < pixels.Length; i++)
                pixels[i] = new Color(1f, 1f, 1f, face == (int)CubemapFace.PositiveZ ? 0f : 1f);
            cube.SetPixels(pixels, (CubemapFace)face);
        }
        cube.Apply();
        Light cookiePoint = MakeLight("Cookie Point", LightType.Point, new Vector3(0f, 0f, 3f), Vector3.forward, 3f, 6f);
        cookiePoint.cookie = cube;
        Shoot("cookie point");
        Below("the cube cookie's dark face leaves the plane ahead dark", Level(At(new Vector3(0f, 0f, 4f))), 0.03f);
        Above("the cube cookie's side faces light", Level(At(new Vector3(2f, 0f, 4f))), 0.05f);
        // A cookie of the wrong kind for its light (a 2D texture or a volume texture on a point
        // light, a cube map on a spot light) still leaves the sun-lit plane, without NaN (black).
        Light dimSun = MakeLight("Dim Sun", LightType.Directional, Vector3.zero, Vector3.forward, 0.3f, 10f);
        cookiePoint.gameObject.SetActive(false);
        Shoot("cookie reference");
        float sunOnly = Level(At(new Vector3(2f, 0f, 4f)));
        cookiePoint.gameObject.SetActive(true);
        Texture[] wrongKinds = { half, new Texture3D(4, 4, 4, TextureFormat.RGBA32, false) };
        foreach (Texture wrong in wrongKinds)
        {
            cookiePoint.cookie = wrong;
            Shoot("cookie point of a " + wrong.GetType().Name);
            Above("a point light with a " + wrong.GetType().Name + " cookie leaves the lit plane", Level(At(new Vector3(2f, 0f, 4f))), sunOnly - 0.02f);
        }
        cookiePoint.gameObject.SetActive(false);
        cookieSpot.gameObject.SetActive(true);
        cookieSpot.cookie = cube;
        Shoot("cookie spot of a cube map");
        Above("a spot light with a cube cookie leaves the lit plane", Level(At(new Vector3(2f, 0f, 4f))), sunOnly - 0.02f);
        Object.Destroy(dimSun.gameObject);
        Clear();
        yield return null;

        // Bad values: each still draws the sun-lit plane without NaN (a NaN reads black here).
        Surface("Legacy Shaders/Diffuse", new Vector3(0f, 0f, 4f), 6f, Color.white);
        MakeLight("Bad Sun", LightType.Directional, Vector3.zero, Vector3.forward, 0.5f, 10f);
        Shoot("bad values reference");
        Color reference = At(new Vector3(0f, 0f, 4f));
        Light bad = MakeLight("Bad Point", LightType.Point, new Vector3(0f, 0f, 3f), Vector3.forward, 2f, 0f);
        Shoot("bad range 0");
        Near("a point light of range 0 adds nothing", At(new Vector3(0f, 0f, 4f)), reference, 0.02f);
        bad.range = 5f;
        bad.intensity = -3f;
        Shoot("bad negative intensity");
        Check("a negative intensity is clamped and draws", Level(At(new Vector3(0f, 0f, 4f))) >= Level(reference) - 0.02f, At(new Vector3(0f, 0f, 4f)), ">= " + reference);
        bad.intensity = 1f;
        bad.type = LightType.Spot;
        foreach (float angle in new[] { 0f, 180f })
        {
            bad.spotAngle = angle;
            Shoot("bad spot angle " + angle);
            Check("a spot angle of " + angle + " draws the plane", Level(At(new Vector3(0f, 0f, 4f))) >= Level(reference) - 0.02f, At(new Vector3(0f, 0f, 4f)), ">= " + reference);
        }
        Object.Destroy(bad.gameObject);
        RenderSettings.fog = true;
        RenderSettings.fogColor = grey;
        RenderSettings.fogMode = FogMode.Linear;
        RenderSettings.fogStartDistance = 30f;
        RenderSettings.fogEndDistance = 2f;
        Shoot("bad fog start beyond end");
        // (end - 4) / (end - start) = -2 / -28: clamped into [0, 1].
        Near("fog with its start beyond its end", At(new Vector3(0f, 0f, 4f)), Color.Lerp(grey, reference, (2f - 4f) / (2f - 30f)), 0.03f);
        RenderSettings.fogStartDistance = 10f;
        RenderSettings.fogEndDistance = 10f;
        Shoot("bad fog empty range");
        Near("fog with an empty range is all fog", At(new Vector3(0f, 0f, 4f)), grey, 0.03f);
        // A density of 0 leaves the picture clear; a negative one makes e^-(density d) grow past
        // 1 (clamped: clear) and squares away in e^-(density d)^2 (all fog at 4 m).
        foreach (FogMode mode in new[] { FogMode.Exponential, FogMode.ExponentialSquared })
            foreach (float density in new[] { 0f, -1f })
            {
                RenderSettings.fogMode = mode;
                RenderSettings.fogDensity = density;
                Shoot("bad fog " + mode + " density " + density);
                Color expected = density < 0f && mode == FogMode.ExponentialSquared ? grey : reference;
                Near(mode + " fog of density " + density, At(new Vector3(0f, 0f, 4f)), expected, 0.03f);
            }
        RenderSettings.fog = false;
        Clear();

        Debug.Log("LP END " + ok + " " + diff);
        Application.Quit();
    }
}
