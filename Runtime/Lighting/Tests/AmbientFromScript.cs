// The ambient a script sets lights the scene from the next frame: a white cube drawn with the
// default material ("Standard", lit by the spherical-harmonics ambient), with every light of the
// scene switched off, is read back after each change of RenderSettings' ambient members and must
// show that ambient: the flat ambient light, scaled by the intensity, the sky colour of the
// skybox mode without a skybox, mostly the equator colour on a side face in trilight mode, and a
// probe the script stored in custom mode. It prints "AM OK <check>" or "AM DIFF <check>: got
// ... expected ...", last "AM END <ok> <diff>", and quits.
using System.Collections;
using ZelvaEngine;
using ZelvaEngine.Rendering;

public class SamplePlayer : MonoBehaviour
{
    int ok, diff;
    Camera view;
    GameObject cube;

    void Same(string name, Color got, Color expected)
    {
        bool pass = Mathf.Abs(got.r - expected.r) < 0.03f && Mathf.Abs(got.g - expected.g) < 0.03f &&
                    Mathf.Abs(got.b - expected.b) < 0.03f;
        if (pass) { ok++; Debug.Log("AM OK " + name); }
        else { diff++; Debug.Log("AM DIFF " + name + ": got " + got + " expected " + expected); }
    }

    // The cube's colour at the middle of its front face, in the frame drawn after the change.
    IEnumerator Read(System.Action<Color> result)
    {
        yield return null;
        yield return new WaitForEndOfFrame();
        int width = Screen.width, height = Screen.height;
        Texture2D shot = new Texture2D(width, height, TextureFormat.RGB24, false);
        shot.ReadPixels(new Rect(0, 0, width, height), 0, 0);
        Vector3 centre = view.WorldToScreenPoint(cube.transform.position - new Vector3(0, 0, 0.5f));
        result(shot.GetPixel((int)centre.x, (int)centre.y));
    }

    IEnumerator Start()
    {
        foreach (Camera existing in Camera.allCameras)
            existing.enabled = false;
        foreach (Light light in FindObjectsOfType<Light>())
            light.enabled = false;
        view = new GameObject("Ambient Camera").AddComponent<Camera>();
        view.transform.position = new Vector3(0, 500, 0);
        view.clearFlags = CameraClearFlags.SolidColor;
        view.backgroundColor = Color.black;
        cube = GameObject.CreatePrimitive(PrimitiveType.Cube);
        cube.transform.position = new Vector3(0, 500, 3);
        cube.GetComponent<Renderer>().useLightProbes = false;
        Color got = Color.black;

        RenderSettings.ambientMode = AmbientMode.Flat;
        RenderSettings.ambientLight = new Color(0.6f, 0.2f, 0.1f, 1f);
        yield return StartCoroutine(Read(c => got = c));
        Same("the flat ambient light", got, new Color(0.6f, 0.2f, 0.1f));

        RenderSettings.ambientIntensity = 0.5f;
        yield return StartCoroutine(Read(c => got = c));
        Same("the flat ambient at half intensity", got, new Color(0.3f, 0.1f, 0.05f));

        RenderSettings.ambientIntensity = 1f;
        RenderSettings.ambientMode = AmbientMode.Skybox;
        RenderSettings.skybox = null;
        RenderSettings.ambientSkyColor = new Color(0.1f, 0.5f, 0.3f, 1f);
        yield return StartCoroutine(Read(c => got = c));
        Same("the sky colour of the skybox mode without a skybox", got, new Color(0.1f, 0.5f, 0.3f));

        // The front face looks at the horizon: the equator colour, plus 3/32 of each of the sky's
        // and the ground's differences from it, which the second-order probe of a light from
        // straight above or below gives a face at right angles to it (1/4 - 5/32).
        RenderSettings.ambientMode = AmbientMode.Trilight;
        RenderSettings.ambientSkyColor = new Color(0.2f, 0.2f, 0.2f, 1f);
        RenderSettings.ambientEquatorColor = new Color(0.1f, 0.4f, 0.7f, 1f);
        RenderSettings.ambientGroundColor = new Color(0.2f, 0.2f, 0.2f, 1f);
        yield return StartCoroutine(Read(c => got = c));
        Same("the equator colour of the trilight mode at the horizon", got, new Color(0.11875f, 0.3625f, 0.60625f));

        SphericalHarmonicsL2 probe = new SphericalHarmonicsL2();
        probe.AddAmbientLight(new Color(0.5f, 0.25f, 0.75f, 1f));
        RenderSettings.ambientProbe = probe;
        RenderSettings.ambientMode = AmbientMode.Custom;
        yield return StartCoroutine(Read(c => got = c));
        Same("the probe stored in custom mode", got, new Color(0.5f, 0.25f, 0.75f));

        Debug.Log("AM END " + ok + " " + diff);
        Application.Quit();
    }
}
