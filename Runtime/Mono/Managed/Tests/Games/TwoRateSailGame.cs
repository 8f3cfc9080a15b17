// Sails on a quay, each a cloth made by the script on a 1 m grid hoisted flat from its yard (the
// row z = 0 pinned) with damping 0.2, at the solver frequencies a quality setting picks: 60,
// 120, 240 and 480 Hz. The damping must mean the same at every rate: one second after they are
// let go, every sail has dropped as far as the 120 Hz one, within 5 %, and far (damping 0.2 is
// no syrup: more than 0.6 m). A wind (an external acceleration along z) then fills them alike:
// after two seconds each sail's middle stands out as far as the 120 Hz one's, within 5 cm and
// downwind. An undamped sail swings on where the damped ones have settled. A sail whose solver
// frequency is set from a negative number (a huge unsigned rate) keeps that rate, and hangs from
// its yard like the others, every vertex a number.
// Each check prints "TS OK <name>" or "TS DIFF <name>: got <x> expected <y>"; the last line is
// "TS END <ok> <diff>".
using System.Collections;
using System.Collections.Generic;
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    int ok, diff;
    const int n = 6;
    const float size = 1.0f;

    void Check(string name, bool good, object got, object expected)
    {
        if (good) { ok++; Debug.Log("TS OK " + name); }
        else { diff++; Debug.Log("TS DIFF " + name + ": got " + got + " expected " + expected); }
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

    Cloth Sail(string name, Vector3 at, float damping, uint frequency)
    {
        GameObject yard = new GameObject(name);
        yard.transform.position = at;
        yard.AddComponent<SkinnedMeshRenderer>().sharedMesh = Grid();
        Cloth cloth = yard.AddComponent<Cloth>();
        cloth.damping = damping;
        cloth.solverFrequency = frequency;
        return cloth;
    }

    // The yard's row pinned, then the sail hoisted again so that it is built with it pinned.
    static void Hoist(Cloth cloth)
    {
        ClothSkinningCoefficient[] coefficients = cloth.coefficients;
        for (int i = 0; i < coefficients.Length; i++)
            coefficients[i].maxDistance = i < n ? 0f : float.MaxValue;
        cloth.coefficients = coefficients;
        cloth.gameObject.SetActive(false);
        cloth.gameObject.SetActive(true);
    }

    static float Lowest(Cloth cloth)
    {
        float low = 0f;
        foreach (Vector3 v in cloth.vertices) low = Mathf.Min(low, v.y);
        return low;
    }
    static float MiddleOut(Cloth cloth)
    {
        return cloth.vertices[(n / 2) * n + n / 2].z;
    }
    static bool AllNumbers(Cloth cloth)
    {
        foreach (Vector3 v in cloth.vertices)
            if (float.IsNaN(v.x) || float.IsNaN(v.y) || float.IsNaN(v.z) || float.IsInfinity(v.x) || float.IsInfinity(v.y) || float.IsInfinity(v.z)) return false;
        return cloth.vertices.Length == n * n;
    }

    void Start()
    {
        // A steady frame step, so that every sail gets the same iterations a frame on every
        // machine: on a slow one the long frames leave the 60 Hz sail a few iterations each, and
        // its cloth stretches further in the wind than the same sail given short frames.
        Time.captureFramerate = 60;
        StartCoroutine(Play());
    }

    IEnumerator Play()
    {
        uint[] rates = { 60, 120, 240, 480 };
        List<Cloth> sails = new List<Cloth>();
        for (int i = 0; i < rates.Length; i++) sails.Add(Sail("Sail " + rates[i] + " Hz", new Vector3(5 * i, 30, 0), 0.2f, rates[i]));
        Cloth loose = Sail("Undamped sail", new Vector3(-10, 30, 0), 0f, 120);
        Cloth wild = Sail("Sail at a rate from a negative number", new Vector3(-20, 30, 0), 0.2f, 120);
        wild.solverFrequency = unchecked((uint)-1);
        yield return null;
        foreach (Cloth s in sails) Hoist(s);
        Hoist(loose);
        Hoist(wild);
        yield return new WaitForSeconds(1f);

        float reference = -Lowest(sails[1]);
        Check("damping 0.2 at 120 Hz is no syrup: the sail drops over 0.6 m in a second", reference > 0.6f, reference, "> 0.6");
        for (int i = 0; i < rates.Length; i++)
        {
            float drop = -Lowest(sails[i]);
            Check(rates[i] + " Hz: dropped as far as at 120 Hz", Mathf.Abs(drop - reference) <= 0.05f * reference, drop, reference + " +- 5%");
        }

        foreach (Cloth s in sails) s.externalAcceleration = new Vector3(0, 0, 4f);
        yield return new WaitForSeconds(2f);
        float filled = MiddleOut(sails[1]);
        Check("the wind fills the 120 Hz sail downwind", filled > 0.1f, filled, "> 0.1");
        for (int i = 0; i < rates.Length; i++)
        {
            float out_ = MiddleOut(sails[i]);
            Check(rates[i] + " Hz: filled as far as at 120 Hz", Mathf.Abs(out_ - filled) <= 0.05f, out_, filled + " +- 0.05");
        }

        // Over the next half second, the fastest any vertex moves: the damped sails have come
        // to rest in the wind, the undamped one still swings.
        float dampedFastest = 0f, looseFastest = 0f;
        Vector3[] dampedBefore = sails[1].vertices, looseBefore = loose.vertices;
        for (float t = 0f; t < 0.5f; t += Time.deltaTime)
        {
            yield return null;
            Vector3[] dampedNow = sails[1].vertices, looseNow = loose.vertices;
            for (int i = 0; i < n * n; i++)
            {
                dampedFastest = Mathf.Max(dampedFastest, (dampedNow[i] - dampedBefore[i]).magnitude / Time.deltaTime);
                looseFastest = Mathf.Max(looseFastest, (looseNow[i] - looseBefore[i]).magnitude / Time.deltaTime);
            }
            dampedBefore = dampedNow;
            looseBefore = looseNow;
        }
        Check("the damped sail has settled", dampedFastest < 0.3f, dampedFastest + " m/s", "< 0.3 m/s");
        Check("the undamped sail still swings", looseFastest > 3f * dampedFastest && looseFastest > 0.5f, looseFastest + " m/s", "> 0.5 m/s and 3 x " + dampedFastest);

        // The huge rate iterates at the kit's cap: the sail hangs from its yard like the others.
        Check("a rate from a negative number is kept", wild.solverFrequency == uint.MaxValue, wild.solverFrequency, uint.MaxValue);
        Check("and that sail is numbers", AllNumbers(wild), "NaN", "numbers");
        Check("and it hangs from its yard", -Lowest(wild) > 0.8f * size, -Lowest(wild), "> " + 0.8f * size);

        Debug.Log("TS END " + ok + " " + diff);
        Application.Quit();
    }
}
