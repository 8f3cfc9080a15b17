// A gallery of fast shots, as a shooter fires its slugs: 0.1 m balls at 30 and 80 m/s against a
// 5 cm steel plate, a heavy crate and a moving riot shield (kinematic). Shots with continuous
// detection never pass what their mode sweeps against (the plate for Continuous; the plate,
// the crate and the shield for ContinuousDynamic), whether the slug has one collider, a tracer
// collider beside it, its collider added after the mode, or a collider grown after it was
// fired from a pool; discrete shots go through the plate from most muzzle positions (why the
// game asks for continuous detection). Every shot starts at one of six points spread over one
// physics step's travel, so no shot meets the plate by the luck of its start.
// Each check prints "FP OK <name>" or "FP DIFF <name>: got <x> expected <y>"; the last line is
// "FP END <ok> <diff>".
using System.Collections;
using System.Collections.Generic;
using ZelvaEngine;

public class PlateHits : MonoBehaviour
{
    public int hits;
    void OnCollisionEnter(Collision c) { hits++; }
}

public class SamplePlayer : MonoBehaviour
{
    int ok, diff;
    Vector3 origin = new Vector3(300, 50, -300);
    float lane;

    class Shot
    {
        public string what;
        public Rigidbody slug;
        public Transform target;
        public bool sweeps;
    }
    List<Shot> shots = new List<Shot>();

    void Check(string name, bool good, object got, object expected)
    {
        if (good) { ok++; Debug.Log("FP OK " + name); }
        else { diff++; Debug.Log("FP DIFF " + name + ": got " + got + " expected " + expected); }
    }

    // A plate, crate or shield 5 cm thick across the lane, its near face at the lane's x = 0.
    Transform Target(string kind, Vector3 at)
    {
        GameObject t = new GameObject(kind);
        t.transform.position = at + new Vector3(0.025f, 0, 0);
        t.AddComponent<BoxCollider>().size = new Vector3(0.05f, 2f, 2f);
        t.AddComponent<PlateHits>();
        if (kind != "plate")
        {
            Rigidbody r = t.AddComponent<Rigidbody>();
            r.useGravity = false;
            r.mass = 500f;
            r.isKinematic = kind == "shield";
        }
        return t.transform;
    }

    void Fire(CollisionDetectionMode mode, string build, string kind, float speed, float start)
    {
        lane += 4f;
        Vector3 at = origin + new Vector3(0, 0, lane);
        Transform target = Target(kind, at);
        GameObject slug = new GameObject("Slug");
        slug.transform.position = at - new Vector3(start, 0, 0);
        Rigidbody body = slug.AddComponent<Rigidbody>();
        body.useGravity = false;
        body.collisionDetectionMode = mode;
        if (build != "added after the mode")
        {
            SphereCollider ball = slug.AddComponent<SphereCollider>();
            ball.radius = build == "grown after firing" ? 0.001f : 0.05f;
            if (build == "with a tracer")
            {
                SphereCollider tracer = slug.AddComponent<SphereCollider>();
                tracer.radius = 0.03f;
                tracer.center = new Vector3(0, 0.04f, 0);
            }
        }
        Shot shot = new Shot();
        shot.what = mode + ", " + build + ", " + kind + ", " + speed + " m/s";
        shot.slug = body;
        shot.target = target;
        shot.sweeps = mode == CollisionDetectionMode.ContinuousDynamic || (mode == CollisionDetectionMode.Continuous && kind == "plate");
        body.velocity = new Vector3(speed, 0, 0);
        shots.Add(shot);
    }

    void Start() { StartCoroutine(Play()); }

    IEnumerator Play()
    {
        float step = Time.fixedDeltaTime;
        string[] builds = { "one collider", "with a tracer", "added after the mode", "grown after firing" };
        string[] kinds = { "plate", "crate", "shield" };
        CollisionDetectionMode[] modes = { CollisionDetectionMode.Discrete, CollisionDetectionMode.Continuous, CollisionDetectionMode.ContinuousDynamic };
        foreach (CollisionDetectionMode mode in modes)
            foreach (string build in builds)
                foreach (string kind in kinds)
                    foreach (float speed in new float[] { 30f, 80f })
                        // Two steps' travel further back, so that a pooled slug is still short of
                        // the target when its collider comes.
                        for (int i = 0; i < 6; i++)
                            Fire(mode, build, kind, speed, 1f + speed * step * (2f + i / 6f));
        Rigidbody probe = shots[shots.Count - 1].slug;
        Check("the slug's mode reads back", probe.collisionDetectionMode == CollisionDetectionMode.ContinuousDynamic, probe.collisionDetectionMode, CollisionDetectionMode.ContinuousDynamic);
        // The pooled slugs get their collider or their size now, after their mode.
        yield return new WaitForFixedUpdate();
        foreach (Shot shot in shots)
        {
            if (shot.what.Contains("added after the mode"))
                shot.slug.gameObject.AddComponent<SphereCollider>().radius = 0.05f;
            if (shot.what.Contains("grown after firing"))
                shot.slug.GetComponent<SphereCollider>().radius = 0.05f;
        }
        yield return new WaitForSeconds(0.5f);

        // Per kind of shot: how many of its six start points went through the target.
        Dictionary<string, int> passed = new Dictionary<string, int>();
        Dictionary<string, bool> sweeps = new Dictionary<string, bool>();
        bool finite = true;
        foreach (Shot shot in shots)
        {
            Vector3 p = shot.slug.position;
            finite &= !float.IsNaN(p.x) && !float.IsInfinity(p.x);
            if (!passed.ContainsKey(shot.what)) { passed[shot.what] = 0; sweeps[shot.what] = shot.sweeps; }
            if (p.x > shot.target.position.x) passed[shot.what]++;
        }
        Check("every slug is somewhere", finite, finite, true);
        int held = 0, heldOf = 0, tunnelled = 0, tunnelledOf = 0;
        foreach (KeyValuePair<string, int> kv in passed)
        {
            if (sweeps[kv.Key])
            {
                heldOf++;
                if (kv.Value == 0) held++;
                else Check("a continuous " + kv.Key + " slug never passes", false, kv.Value + " of 6 passed", "0 of 6");
            }
            else if (kv.Key.StartsWith("Discrete"))
            {
                tunnelledOf++;
                if (kv.Value > 3) tunnelled++;
            }
        }
        Check("continuous slugs never pass what their mode sweeps against", held == heldOf, held + " of " + heldOf + " kinds held", heldOf + " of " + heldOf);
        Check("discrete slugs tunnel through from most muzzle positions", tunnelled == tunnelledOf, tunnelled + " of " + tunnelledOf + " kinds", tunnelledOf + " of " + tunnelledOf);

        int plateHits = 0;
        foreach (Shot shot in shots)
            if (shot.sweeps && shot.what.Contains("plate")) plateHits += shot.target.GetComponent<PlateHits>().hits;
        Check("the plate hears the continuous slugs hit", plateHits > 0, plateHits, "> 0");
        Debug.Log("FP END " + ok + " " + diff);
        Application.Quit();
    }
}
