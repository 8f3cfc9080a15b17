// Painting on a mesh where a ray meets it, as a decal or paint game does: a canvas mesh made in
// the script (two triangles, uv running with its surface), a ray down at a point reads the hit's
// triangle, barycentric coordinate and texture coordinate, and the texture is painted there with
// SetPixel; a mesh without uv reads (0, 0) and paints nothing.
// Each check prints "MP OK <name>" or "MP DIFF <name>: got <x> expected <y>"; the last line is
// "MP END <ok> <diff>".
using System.Collections;
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    int ok, diff;
    Vector3 origin = new Vector3(200, 0, -200);
    Texture2D canvas;

    void Check(string name, bool good, object got, object expected)
    {
        if (good) { ok++; Debug.Log("MP OK " + name); }
        else { diff++; Debug.Log("MP DIFF " + name + ": got " + got + " expected " + expected); }
    }
    void Near(string name, float got, float expected, float tol) { Check(name, Mathf.Abs(got - expected) <= tol, got, expected + " +- " + tol); }

    // A flat 2 x 1 canvas lying on the ground, uv = (x / 2, z) when asked.
    GameObject Canvas(string name, Vector3 at, bool uv)
    {
        Mesh mesh = new Mesh();
        Vector3[] corners = { new Vector3(0, 0, 0), new Vector3(2, 0, 0), new Vector3(2, 0, 1), new Vector3(0, 0, 1) };
        mesh.vertices = corners;
        if (uv)
        {
            Vector2[] uvs = new Vector2[corners.Length];
            for (int i = 0; i < corners.Length; i++) uvs[i] = new Vector2(corners[i].x / 2f, corners[i].z);
            mesh.uv = uvs;
        }
        mesh.triangles = new int[] { 0, 3, 2, 0, 2, 1 };
        mesh.RecalculateBounds();
        GameObject g = new GameObject(name);
        g.transform.position = origin + at;
        g.AddComponent<MeshCollider>().sharedMesh = mesh;
        return g;
    }

    // Paints a dot at the hit's texture coordinate; false when the hit carries none.
    bool Paint(RaycastHit hit, Color color)
    {
        Vector2 uv = hit.textureCoord;
        if (uv == Vector2.zero) return false;
        canvas.SetPixel((int)(uv.x * canvas.width), (int)(uv.y * canvas.height), color);
        canvas.Apply();
        return true;
    }

    void Start()
    {
        canvas = new Texture2D(64, 64, TextureFormat.RGBA32, false);
        Color[] white = new Color[64 * 64];
        for (int i = 0; i < white.Length; i++) white[i] = Color.white;
        canvas.SetPixels(white);
        canvas.Apply();
        Canvas("Canvas", Vector3.zero, true);
        Canvas("Bare", new Vector3(5, 0, 0), false);
        StartCoroutine(Play());
    }

    IEnumerator Play()
    {
        yield return new WaitForFixedUpdate();
        RaycastHit hit;
        bool met = Physics.Raycast(origin + new Vector3(0.2f, 5, 0.7f), Vector3.down, out hit, 20f);
        Check("the ray meets the canvas", met && hit.collider != null && hit.collider.name == "Canvas", hit.collider, "Canvas");
        Check("the hit names its triangle", hit.triangleIndex == 0, hit.triangleIndex, 0);
        Vector3 b = hit.barycentricCoordinate;
        Check("the hit's barycentric coordinate", Mathf.Abs(b.x - 0.3f) < 1e-3f && Mathf.Abs(b.y - 0.6f) < 1e-3f && Mathf.Abs(b.z - 0.1f) < 1e-3f, b, "(0.3, 0.6, 0.1)");
        Near("textureCoord u", hit.textureCoord.x, 0.1f, 1e-3f);
        Near("textureCoord v", hit.textureCoord.y, 0.7f, 1e-3f);
        Check("painted at the hit", Paint(hit, Color.red), false, true);
        Color dot = canvas.GetPixel(6, 44);
        Check("the dot is red at (0.1, 0.7) of the texture", dot.r > 0.9f && dot.g < 0.1f, dot, "red");
        Color beside = canvas.GetPixel(40, 10);
        Check("elsewhere the canvas stays white", beside.g > 0.9f, beside, "white");

        // The second triangle, through the collider's own ray.
        Collider own = hit.collider;
        RaycastHit second;
        met = own.Raycast(new Ray(origin + new Vector3(1.6f, 5, 0.2f), Vector3.down), out second, 20f);
        Check("the collider's own ray meets its second triangle", met && second.triangleIndex == 1, second.triangleIndex, 1);
        Near("its textureCoord u", second.textureCoord.x, 0.8f, 1e-3f);
        Near("its textureCoord v", second.textureCoord.y, 0.2f, 1e-3f);

        // A mesh without uv: the hit is there, its texture coordinate is (0, 0).
        RaycastHit bare;
        met = Physics.Raycast(origin + new Vector3(5.5f, 5, 0.5f), Vector3.down, out bare, 20f);
        Check("the ray meets the bare mesh", met && bare.collider != null && bare.collider.name == "Bare", bare.collider, "Bare");
        Check("a mesh without uv reads (0, 0)", bare.textureCoord == Vector2.zero, bare.textureCoord, Vector2.zero);
        Check("and paints nothing", !Paint(bare, Color.blue), true, false);
        Debug.Log("MP END " + ok + " " + diff);
        Application.Quit();
    }
}
