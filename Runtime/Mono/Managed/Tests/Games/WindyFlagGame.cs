// A flag on its pole in a steady wind, as a game shows one whatever its frame rate: a cloth the
// script makes on a 1.25 m grid, pinned along the pole (the row z = 0), damping 0.1, the wind an
// external acceleration along z. Under frames that alternate 1 and 10 ms, and then under the
// uncapped frames of a batch run, the flag settles by its own motion (it is never put to sleep):
// over the last two of its twelve seconds its tip's height moves less than 1 cm, the tip hangs
// below the pole and downwind, and every vertex is a number. A flag beside it in gusts (a random acceleration of 30) keeps moving, so a game
// tells a gust from calm air. A flag let go in 1 ms frames falls as it does at 60 Hz rather
// than hanging asleep in the air.
// Each check prints "WF OK <name>" or "WF DIFF <name>: got <x> expected <y>"; the last line is
// "WF END <ok> <diff>".
using System.Collections;
using System.Collections.Generic;
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    int ok, diff;
    const int n = 6;
    const float size = 1.25f;
    bool alternate;

    void Check(string name, bool good, object got, object expected)
    {
        if (good) { ok++; Debug.Log("WF OK " + name); }
        else { diff++; Debug.Log("WF DIFF " + name + ": got " + got + " expected " + expected); }
    }

    static Mesh Grid()
    {
        Mesh mesh = new Mesh();
        Vector3[] vertices = new Vector3[n * n];
        for (int z = 0; z < n; z++)
            for (int x = 0; x < n; x++)
                vertices[z * n + x] = new Vector3(size * x / (n - 1), 0, size * z / (n - 1));
        List<int> triangles = new List<int>();
        for (int z = 0; z + 1 < n; z++)
            for (int x = 0; x + 1 < n; x++)
            {
                int a = z * n + x, b = a + 1, c = a + n, d = c + 1;
                triangles.AddRange(new int[] { a, c, b, b, c, d });
            }
        mesh.vertices = vertices;
        mesh.triangles = triangles.ToArray();
        mesh.RecalculateNormals();
        mesh.RecalculateBounds();
        return mesh;
    }

    // A flag on its pole at `at`: the pole's row pinned, the cloth built again with it pinned.
    static Cloth Flag(string name, Vector3 at, Vector3 wind, Vector3 gusts)
    {
        GameObject pole = new GameObject(name);
        pole.transform.position = at;
        pole.AddComponent<SkinnedMeshRenderer>().sharedMesh = Grid();
        Cloth cloth = pole.AddComponent<Cloth>();
        cloth.damping = 0.1f;
        cloth.externalAcceleration = wind;
        cloth.randomAcceleration = gusts;
        ClothSkinningCoefficient[] coefficients = cloth.coefficients;
        for (int i = 0; i < coefficients.Length; i++)
            coefficients[i].maxDistance = i < n ? 0f : float.MaxValue;
        cloth.coefficients = coefficients;
        pole.SetActive(false);
        pole.SetActive(true);
        return cloth;
    }

    static Vector3 Tip(Cloth cloth)
    {
        return cloth.vertices[n * n - 1];
    }
    static bool AllNumbers(Cloth cloth)
    {
        foreach (Vector3 v in cloth.vertices)
            if (float.IsNaN(v.x) || float.IsNaN(v.y) || float.IsNaN(v.z) || float.IsInfinity(v.x) || float.IsInfinity(v.y) || float.IsInfinity(v.z)) return false;
        return cloth.vertices.Length == n * n;
    }

    // 1 and 10 ms frames in turn while `alternate` is set.
    void Update()
    {
        if (alternate) Time.captureFramerate = Time.captureFramerate == 1000 ? 100 : 1000;
    }

    // Twelve seconds of the two flags; the calm one's tip height range over the last two and how
    // far the gusty one's tip moved over them.
    IEnumerator Fly(string frames, float x)
    {
        Vector3 wind = new Vector3(0, 0, 6f);
        Cloth calm = Flag("Flag in steady wind (" + frames + ")", new Vector3(x, 20, 0), wind, Vector3.zero);
        // Never asleep: it settles by its own motion, not by being put to sleep.
        calm.sleepThreshold = 0f;
        Cloth gusty = Flag("Flag in gusts (" + frames + ")", new Vector3(x + 5, 20, 0), wind, new Vector3(30, 30, 30));
        float start = Time.time;
        while (Time.time - start < 10f) yield return null;
        float low = float.MaxValue, high = float.MinValue, gustLow = float.MaxValue, gustHigh = float.MinValue;
        int frameCount = 0;
        while (Time.time - start < 12f)
        {
            yield return null;
            frameCount++;
            float y = Tip(calm).y, g = Tip(gusty).y;
            low = Mathf.Min(low, y);
            high = Mathf.Max(high, y);
            gustLow = Mathf.Min(gustLow, g);
            gustHigh = Mathf.Max(gustHigh, g);
        }
        Debug.Log("WF " + frames + ": the steady flag's tip height over the last 2 s spans " + (high - low) + " m, the gusty one's " + (gustHigh - gustLow) + " m, in " + frameCount + " frames");
        Check(frames + ": frames were stepped", frameCount > 100, frameCount, "> 100");
        Check(frames + ": the flag in steady wind has settled", high - low < 0.01f, (high - low) + " m", "< 0.01 m");
        Vector3 tip = Tip(calm);
        Check(frames + ": its tip hangs below the pole", tip.y < -0.2f, tip.y, "< -0.2");
        Check(frames + ": and downwind", tip.z > 0.2f, tip.z, "> 0.2");
        Check(frames + ": every vertex a number", AllNumbers(calm) && AllNumbers(gusty), "NaN", "numbers");
        Check(frames + ": the flag in gusts keeps moving", gustHigh - gustLow > 0.05f, (gustHigh - gustLow) + " m", "> 0.05 m");
        Destroy(calm.gameObject);
        Destroy(gusty.gameObject);
    }

    IEnumerator Start()
    {
        // Let go in 1 ms frames: a free flag falls about 4.9 m in its first second. (The first
        // frames are as long as the start took: the flag is made once the frames are 1 ms.)
        // Frames as fast as the player goes: nothing waits for a frame rate.
        QualitySettings.vSyncCount = 0;
        Application.targetFrameRate = -1;
        Time.captureFramerate = 1000;
        yield return null;
        yield return null;
        GameObject sheet = new GameObject("Loose flag");
        sheet.transform.position = new Vector3(-10, 40, 0);
        sheet.AddComponent<SkinnedMeshRenderer>().sharedMesh = Grid();
        Cloth loose = sheet.AddComponent<Cloth>();
        yield return null;
        float top = loose.vertices[0].y;
        float start = Time.time;
        while (Time.time - start < 1f) yield return null;
        float fallen = top - loose.vertices[0].y;
        Check("1 ms frames: a flag let go falls, not asleep in the air", Mathf.Abs(fallen - 4.9f) < 0.25f, fallen + " m", "4.9 +- 0.25 m");
        Destroy(sheet);

        alternate = true;
        yield return StartCoroutine(Fly("1 and 10 ms alternating", 0));
        alternate = false;
        Time.captureFramerate = 0;
        yield return StartCoroutine(Fly("uncapped batch frames", 20));

        Debug.Log("WF END " + ok + " " + diff);
        Application.Quit();
    }
}
