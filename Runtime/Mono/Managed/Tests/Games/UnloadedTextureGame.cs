// A level that frees its sign's texture with Resources.UnloadAsset while the sign stays in the
// scene, as a game does to trim memory between areas: a quad in front of the camera shows the
// built-in warning sign (a yellow triangle on black) through a material of the game's own unlit
// shader. The screen is read back with Texture2D.ReadPixels at the end of a frame three times:
// first as drawn, then after the unload (the material's reference reads the texture back from
// its file), then after a second unload and a load of the texture by the script. Each later
// read must match the first over a grid of the quad's pixels. Every line is "UT OK <check>" or
// "UT DIFF <check>: got ... expected ...", the last "UT END <ok> <diff>". It runs in the windowed
// player; the last read is also written as unloaded_texture.png in the temporary cache folder.
using System.Collections;
using System.IO;
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    const string SignName = "WarningSign.psd";
    const int Grid = 12;

    const string Program =
        "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n" +
        "in vec4 in_TEXCOORD0;\nout vec2 uv;\n" +
        "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy; }\n#endif\n" +
        "#ifdef FRAGMENT\n#version 330\nuniform sampler2D _MainTex;\nin vec2 uv;\nout vec4 colour;\n" +
        "void main() { vec4 t = texture(_MainTex, uv); colour = vec4(t.rgb * t.a, 1.0); }\n#endif\n";

    int ok, diff;
    Camera view;
    Rect quadRect;

    void Check(string name, bool pass, object got = null, object expected = null)
    {
        if (pass) { ok++; Debug.Log("UT OK " + name); }
        else { diff++; Debug.Log("UT DIFF " + name + ": got " + got + " expected " + expected); }
    }

    static string ShaderText()
    {
        return "Shader \"Game/Unlit Sign\" {\n Properties { _MainTex (\"Texture\", 2D) = \"white\" {} }\n" +
               " SubShader {\n  Pass {\n   Cull Off ZWrite Off ZTest Always\n" +
               "   Program \"vp\" { SubProgram \"glcore \" { \"" + Program + "\" } }\n" +
               "   Program \"fp\" { SubProgram \"glcore \" { \"" + Program + "\" } }\n  }\n }\n}\n";
    }

    // The quad's pixels at the centres of a Grid x Grid grid, read from the screen.
    Color32[] ReadQuad()
    {
        Texture2D shot = new Texture2D(Screen.width, Screen.height, TextureFormat.RGB24, false);
        shot.ReadPixels(new Rect(0, 0, Screen.width, Screen.height), 0, 0);
        shot.Apply();
        Color32[] cells = new Color32[Grid * Grid];
        for (int j = 0; j < Grid; ++j)
            for (int i = 0; i < Grid; ++i)
                cells[j * Grid + i] = shot.GetPixel((int)(quadRect.x + (i + 0.5f) * quadRect.width / Grid),
                                                    (int)(quadRect.y + (j + 0.5f) * quadRect.height / Grid));
        lastShot = shot;
        return cells;
    }
    Texture2D lastShot;

    static bool Yellow(Color32 p) { return p.r > 200 && p.g > 150 && p.b < 60; }
    static bool Black(Color32 p) { return p.r < 30 && p.g < 30 && p.b < 30; }

    // Cells whose colour differs from the first read.
    static int Differing(Color32[] first, Color32[] now)
    {
        int count = 0;
        for (int k = 0; k < first.Length; ++k)
            if (first[k].r != now[k].r || first[k].g != now[k].g || first[k].b != now[k].b)
                ++count;
        return count;
    }

    IEnumerator Start()
    {
        GameObject sampleQuad = GameObject.Find("Sample Quad");
        if (sampleQuad != null)
            sampleQuad.SetActive(false);
        view = GameObject.Find("Sample Camera").GetComponent<Camera>();
        Transform eye = view.transform;

        Texture2D sign = Resources.GetBuiltinResource<Texture2D>(SignName);
        Check("the sign's texture loads", sign != null);
        if (sign == null)
        {
            Debug.Log("UT END " + ok + " " + diff);
            Application.Quit();
            yield break;
        }
        int signID = sign.GetInstanceID();
        Material material = new Material(ShaderText());
        material.mainTexture = sign;
        GameObject quad = GameObject.CreatePrimitive(PrimitiveType.Quad);
        quad.name = "Sign";
        quad.transform.position = eye.position + eye.forward * 3.0f;
        quad.transform.rotation = eye.rotation;
        quad.transform.localScale = new Vector3(1.5f, 1.5f, 1.0f);
        quad.GetComponent<Renderer>().sharedMaterial = material;
        Vector3 a = view.WorldToScreenPoint(quad.transform.position - eye.right * 0.75f - eye.up * 0.75f);
        Vector3 b = view.WorldToScreenPoint(quad.transform.position + eye.right * 0.75f + eye.up * 0.75f);
        quadRect = Rect.MinMaxRect(Mathf.Min(a.x, b.x), Mathf.Min(a.y, b.y), Mathf.Max(a.x, b.x), Mathf.Max(a.y, b.y));

        for (int i = 0; i < 3; ++i)
            yield return null;
        yield return new WaitForEndOfFrame();
        Color32[] first = ReadQuad();
        // The triangle's lower middle is yellow, the quad's top corners are outside it.
        Color32 middle = first[(Grid / 4) * Grid + Grid / 2];
        Color32 corner = first[(Grid - 1) * Grid];
        Check("the sign is drawn: yellow in the triangle", Yellow(middle), middle, "yellow");
        Check("the sign is drawn: black beside the triangle", Black(corner), corner, "black");

        // Unloaded while the material still refers to it: the next frames draw it again.
        Resources.UnloadAsset(sign);
        Check("the unloaded texture's wrapper is cleared", sign == null);
        yield return null;
        yield return null;
        yield return new WaitForEndOfFrame();
        Color32[] afterUnload = ReadQuad();
        int changed = Differing(first, afterUnload);
        Check("after the unload the quad shows the sign as before", changed == 0, changed + " of " + first.Length + " cells differ", 0);
        Texture drawn = material.mainTexture;
        Check("the material's texture is the one read back", drawn != null && drawn.GetInstanceID() == signID,
              drawn == null ? "null" : drawn.GetInstanceID().ToString(), signID);

        // Unloaded again and loaded by the script before the next frame.
        Resources.UnloadAsset(material.mainTexture);
        Texture2D again = Resources.GetBuiltinResource<Texture2D>(SignName);
        Check("the loaded texture is the same asset", again != null && again.GetInstanceID() == signID,
              again == null ? "null" : again.GetInstanceID().ToString(), signID);
        Check("the material refers to the loaded texture", material.mainTexture == again);
        yield return null;
        yield return null;
        yield return new WaitForEndOfFrame();
        Color32[] afterLoad = ReadQuad();
        changed = Differing(first, afterLoad);
        Check("after the second unload and a load the quad shows the sign as before", changed == 0,
              changed + " of " + first.Length + " cells differ", 0);

        string picture = Path.Combine(Application.temporaryCachePath, "unloaded_texture.png");
        File.WriteAllBytes(picture, lastShot.EncodeToPNG());
        Debug.Log("UnloadedTexture: picture " + picture);
        Debug.Log("UT END " + ok + " " + diff);
        Application.Quit();
    }
}
