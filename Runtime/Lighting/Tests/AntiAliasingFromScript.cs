// QualitySettings.antiAliasing set by a script reaches the window's back buffer: a white unlit
// quad tilted by 30 degrees on black has edge pixels that are partly covered (neither black nor
// white) exactly when the back buffer is multisampled. The sample's quality level asks for two
// samples; the script turns them off in Awake, on again and off again, each time counting the
// partly covered pixels of the frames after the change. It prints "AA OK <check>" or "AA DIFF
// <check>: ...", last "AA END <ok> <diff>", and quits.
using System.Collections;
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    int ok, diff;
    int levelSamples;
    Camera view;
    GameObject quad;

    void Check(string name, bool pass, string got)
    {
        if (pass) { ok++; Debug.Log("AA OK " + name); }
        else { diff++; Debug.Log("AA DIFF " + name + ": " + got); }
    }

    void Awake()
    {
        levelSamples = QualitySettings.antiAliasing;
        QualitySettings.antiAliasing = 0;
    }

    // The partly covered pixels around the quad, two frames after a change.
    IEnumerator Count(System.Action<int> result)
    {
        yield return null;
        yield return null;
        yield return new WaitForEndOfFrame();
        int width = Screen.width, height = Screen.height;
        Texture2D shot = new Texture2D(width, height, TextureFormat.RGB24, false);
        shot.ReadPixels(new Rect(0, 0, width, height), 0, 0);
        Vector3 centre = view.WorldToScreenPoint(quad.transform.position);
        int partly = 0, reach = height / 3;
        for (int y = (int)centre.y - reach; y < (int)centre.y + reach; ++y)
            for (int x = (int)centre.x - reach; x < (int)centre.x + reach; ++x)
            {
                if (x < 0 || y < 0 || x >= width || y >= height)
                    continue;
                float g = shot.GetPixel(x, y).g;
                if (g > 0.05f && g < 0.95f)
                    ++partly;
            }
        result(partly);
    }

    IEnumerator Start()
    {
        Check("the quality level multisamples", levelSamples > 1, "antiAliasing " + levelSamples);
        foreach (Camera existing in Camera.allCameras)
            existing.enabled = false;
        view = new GameObject("Edge Camera").AddComponent<Camera>();
        view.transform.position = new Vector3(0, 500, 0);
        view.clearFlags = CameraClearFlags.SolidColor;
        view.backgroundColor = Color.black;
        quad = GameObject.CreatePrimitive(PrimitiveType.Quad);
        Material white = new Material(Shader.Find("Unlit/Color"));
        white.color = Color.white;
        quad.GetComponent<Renderer>().material = white;
        quad.transform.position = new Vector3(0, 500, 2);
        quad.transform.rotation = Quaternion.Euler(0, 0, 30);
        int partly = 0;

        yield return StartCoroutine(Count(n => partly = n));
        Check("no sample count after Awake set none", partly == 0, partly + " partly covered pixels");
        QualitySettings.antiAliasing = levelSamples;
        yield return StartCoroutine(Count(n => partly = n));
        Check("the level's samples again", partly > 100, partly + " partly covered pixels");
        QualitySettings.antiAliasing = 0;
        yield return StartCoroutine(Count(n => partly = n));
        Check("none again", partly == 0, partly + " partly covered pixels");

        Debug.Log("AA END " + ok + " " + diff);
        Application.Quit();
    }
}
