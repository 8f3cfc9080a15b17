// Texture2D.ReadPixels keeps the picture's rows in order on every device: a camera clears the top
// quarter of the screen red over a black screen, another clears the top half of a render texture
// blue; the read-backs (rows bottom first, as textures keep them) must hold the colours at the
// top. Only clears draw, so the check holds on a device that runs none of the built-in shaders
// too. It prints "RP OK <check>" or "RP DIFF <check>: got ... expected ...", last "RP END <ok>
// <diff>", and quits.
using System.Collections;
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    int ok, diff;

    void Same(string name, Color got, Color expected)
    {
        bool pass = Mathf.Abs(got.r - expected.r) < 0.05f && Mathf.Abs(got.g - expected.g) < 0.05f &&
                    Mathf.Abs(got.b - expected.b) < 0.05f;
        if (pass) { ok++; Debug.Log("RP OK " + name); }
        else { diff++; Debug.Log("RP DIFF " + name + ": got " + got + " expected " + expected); }
    }

    static Camera Clearing(string name, Color colour, Rect viewport)
    {
        Camera camera = new GameObject(name).AddComponent<Camera>();
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = colour;
        camera.cullingMask = 0;
        camera.rect = viewport;
        return camera;
    }

    IEnumerator Start()
    {
        foreach (Camera existing in Camera.allCameras)
            existing.enabled = false;
        Camera screen = Clearing("Screen Camera", Color.black, new Rect(0f, 0f, 1f, 1f));
        Camera top = Clearing("Top Camera", Color.red, new Rect(0f, 0.75f, 1f, 0.25f));
        top.depth = screen.depth + 1;
        RenderTexture target = new RenderTexture(64, 64, 16);
        Camera half = Clearing("Texture Camera", Color.blue, new Rect(0f, 0.5f, 1f, 0.5f));
        half.targetTexture = target;
        Camera whole = Clearing("Texture Clear", Color.green, new Rect(0f, 0f, 1f, 1f));
        whole.targetTexture = target;
        whole.depth = half.depth - 1;

        yield return null;
        yield return null;
        yield return new WaitForEndOfFrame();
        int width = Screen.width, height = Screen.height;
        Texture2D shot = new Texture2D(width, height, TextureFormat.RGB24, false);
        shot.ReadPixels(new Rect(0, 0, width, height), 0, 0);
        Same("the screen's top row", shot.GetPixel(width / 2, height - 2), Color.red);
        Same("the screen's bottom row", shot.GetPixel(width / 2, 1), Color.black);
        Texture2D strip = new Texture2D(8, 8, TextureFormat.RGB24, false);
        strip.ReadPixels(new Rect(width / 2, height - 8, 8, 8), 0, 0);
        Same("a block read from the screen's top", strip.GetPixel(4, 4), Color.red);

        RenderTexture.active = target;
        Texture2D map = new Texture2D(64, 64, TextureFormat.RGB24, false);
        map.ReadPixels(new Rect(0, 0, 64, 64), 0, 0);
        Same("the render texture's top row", map.GetPixel(32, 62), Color.blue);
        Same("the render texture's bottom row", map.GetPixel(32, 1), Color.green);
        strip.ReadPixels(new Rect(0, 0, 8, 8), 0, 0);
        Same("a block read from the render texture's bottom", strip.GetPixel(4, 4), Color.green);
        RenderTexture.active = null;

        Debug.Log("RP END " + ok + " " + diff);
        Application.Quit();
    }
}
