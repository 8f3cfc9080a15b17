// Flags made while the game runs: a grid mesh built by the script, handed to a skinned mesh
// renderer, and a cloth added to it, the way a level generator raises a flag on each captured
// pole. Each flag is held out flat from its pole (the column x = 0 pinned by the script's
// coefficients, damping 0.5) and drops to hang. Three orders of making one: cloth added after the mesh, the
// mesh given after the cloth, and cloth added to an inactive pole raised later. Each flag has one
// coefficient per vertex, unlimited, from the moment it is added; after two seconds it hangs
// below its pole at its full width, nothing collapsed to a point, no vertex not a number. Then
// the bad input a level editor can send: a flag's mesh replaced by a finer and then a coarser
// grid (the cloth follows each with fresh coefficients), damping of NaN, below 0 and the float
// ceiling, a solver frequency of 0, and coefficients of the wrong length (refused with one error,
// the stored ones kept).
// Each check prints "RF OK <name>" or "RF DIFF <name>: got <x> expected <y>"; the last line is
// "RF END <ok> <diff>".
using System.Collections;
using System.Collections.Generic;
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    int ok, diff;
    int errors;
    string lastError = "";
    const float size = 1.0f;

    void Check(string name, bool good, object got, object expected)
    {
        if (good) { ok++; Debug.Log("RF OK " + name); }
        else { diff++; Debug.Log("RF DIFF " + name + ": got " + got + " expected " + expected); }
    }
    void Near(string name, float got, float expected, float tol) { Check(name, Mathf.Abs(got - expected) <= tol, got, expected + " +- " + tol); }

    void OnLog(string message, string stack, LogType type)
    {
        if (type == LogType.Error) { errors++; lastError = message; }
    }

    // An n x n grid of `size` across in the local x-z plane, two triangles a cell.
    static Mesh Grid(int n)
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

    // Pins the pole's column (x = 0) of the cloth's particles; the rest stay unlimited.
    static void PinPole(Cloth cloth)
    {
        ClothSkinningCoefficient[] coefficients = cloth.coefficients;
        Vector3[] at = cloth.vertices;
        for (int i = 0; i < coefficients.Length && i < at.Length; i++)
        {
            coefficients[i].maxDistance = at[i].x < 0.001f ? 0f : float.MaxValue;
            coefficients[i].collisionSphereDistance = float.MaxValue;
        }
        cloth.coefficients = coefficients;
    }

    static bool AllUnlimited(Cloth cloth)
    {
        foreach (ClothSkinningCoefficient c in cloth.coefficients)
            if (c.maxDistance != float.MaxValue || c.collisionSphereDistance != float.MaxValue) return false;
        return true;
    }

    static bool AllNumbers(Vector3[] vertices)
    {
        foreach (Vector3 v in vertices)
            if (float.IsNaN(v.x) || float.IsNaN(v.y) || float.IsNaN(v.z) || float.IsInfinity(v.x) || float.IsInfinity(v.y) || float.IsInfinity(v.z)) return false;
        return true;
    }

    // How a 6 x 6 flag hangs (a grid's particles are its vertices, in order): the pole's
    // vertices' largest distance from their places, the lowest vertex, and the farthest any
    // vertex is from the pole (its width as it hangs).
    void Hangs(string name, Cloth cloth)
    {
        Vector3[] v = cloth.vertices;
        Check(name + ": every vertex is a number", AllNumbers(v), "NaN", "numbers");
        float poleMoved = 0f, lowest = 0f, reach = 0f;
        for (int i = 0; i < v.Length; i++)
        {
            Vector3 p = v[i];
            if (i % 6 == 0)
            {
                poleMoved = Mathf.Max(poleMoved, Mathf.Abs(p.x) + Mathf.Abs(p.y) + Mathf.Abs(p.z - size * (i / 6) / 5f));
                continue;
            }
            lowest = Mathf.Min(lowest, p.y);
            reach = Mathf.Max(reach, Mathf.Sqrt(p.x * p.x + p.y * p.y));
        }
        Near(name + ": the pole's column stays on the pole", poleMoved, 0f, 0.001f);
        Check(name + ": the flag hangs below its pole", lowest < -0.8f * size, lowest, "< " + (-0.8f * size));
        Check(name + ": at its width, not collapsed", reach > 0.9f * size && reach < 1.1f * size, reach, size + " +- 10%");
    }

    void Start()
    {
        Application.logMessageReceived += OnLog;
        StartCoroutine(Play());
    }

    IEnumerator Play()
    {
        yield return null;
        string[] orders = { "cloth after the mesh", "mesh after the cloth", "raised later" };
        List<Cloth> flags = new List<Cloth>();
        for (int i = 0; i < orders.Length; i++)
        {
            GameObject pole = new GameObject("Flag " + i);
            pole.transform.position = new Vector3(10 * i, 20, 0);
            if (i == 2) pole.SetActive(false);
            SkinnedMeshRenderer renderer = pole.AddComponent<SkinnedMeshRenderer>();
            Mesh grid = Grid(6);
            if (i != 1) renderer.sharedMesh = grid;
            Cloth cloth = pole.AddComponent<Cloth>();
            if (i == 1) renderer.sharedMesh = grid;
            if (i == 2) pole.SetActive(true);
            if (i != 1)
            {
                Check(orders[i] + ": one coefficient per vertex as it is added", cloth.coefficients.Length == 36, cloth.coefficients.Length, 36);
                Check(orders[i] + ": each unlimited", AllUnlimited(cloth), "limited", "unlimited");
            }
            flags.Add(cloth);
        }
        yield return null;
        for (int i = 0; i < flags.Count; i++)
        {
            int before = errors;
            Check(orders[i] + ": one coefficient per vertex a frame later", flags[i].coefficients.Length == 36, flags[i].coefficients.Length, 36);
            PinPole(flags[i]);
            // Half its swing's speed lost each tenth of a second: it comes to hang in two.
            flags[i].damping = 0.5f;
            Check(orders[i] + ": a full array of coefficients is taken", errors == before && flags[i].coefficients.Length > 0 && flags[i].coefficients[0].maxDistance == 0f, lastError, "no error");
        }
        yield return new WaitForSeconds(2f);
        for (int i = 0; i < flags.Count; i++) Hangs(orders[i], flags[i]);

        // The mesh replaced under a simulating flag: finer, then coarser.
        Cloth flag = flags[0];
        SkinnedMeshRenderer flagRenderer = flag.GetComponent<SkinnedMeshRenderer>();
        int[] sides = { 9, 4 };
        foreach (int n in sides)
        {
            flagRenderer.sharedMesh = Grid(n);
            yield return null;
            yield return null;
            string name = "mesh replaced by " + n + " x " + n;
            Check(name + ": a coefficient per new vertex", flag.coefficients.Length == n * n, flag.coefficients.Length, n * n);
            Check(name + ": fresh, unlimited coefficients", AllUnlimited(flag), "limited", "unlimited");
            Check(name + ": the cloth's vertices follow", flag.vertices.Length == n * n, flag.vertices.Length, n * n);
            yield return new WaitForSeconds(0.5f);
            Check(name + ": every vertex is a number", AllNumbers(flag.vertices), "NaN", "numbers");
        }

        // Coefficients of the wrong length: refused with one error, the stored ones kept.
        int errorsBefore = errors;
        flag.coefficients = new ClothSkinningCoefficient[flag.coefficients.Length + 3];
        Check("too many coefficients are refused with one error", errors == errorsBefore + 1, errors - errorsBefore, 1);
        Check("the refusal says why", lastError == "Number of coefficients must match number of vertices!", lastError, "Number of coefficients must match number of vertices!");
        Check("the stored coefficients are kept", flag.coefficients.Length == 16 && AllUnlimited(flag), flag.coefficients.Length, 16);

        // Out-of-range settings: clamped, each with one error, and the flag simulates on.
        Cloth second = flags[1];
        object[][] settings = {
            new object[] { "damping NaN", float.NaN, 0f },
            new object[] { "damping -1", -1f, 0f },
            new object[] { "damping float max", float.MaxValue, 1f },
        };
        foreach (object[] s in settings)
        {
            errorsBefore = errors;
            second.damping = (float)s[1];
            Check((string)s[0] + ": clamped", second.damping == (float)s[2], second.damping, s[2]);
            Check((string)s[0] + ": with one error", errors == errorsBefore + 1, errors - errorsBefore, 1);
        }
        errorsBefore = errors;
        second.solverFrequency = 0;
        Check("solver frequency 0 becomes 1", second.solverFrequency == 1, second.solverFrequency, 1);
        Check("solver frequency 0: with one error", errors == errorsBefore + 1, errors - errorsBefore, 1);
        yield return new WaitForSeconds(0.5f);
        Check("after the bad settings every vertex is a number", AllNumbers(second.vertices), "NaN", "numbers");
        Check("and the flag is still there", second.vertices.Length == 36, second.vertices.Length, 36);

        Debug.Log("RF END " + ok + " " + diff);
        Application.Quit();
    }
}
