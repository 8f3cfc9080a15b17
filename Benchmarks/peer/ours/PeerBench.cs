// The peer benchmark's workloads on our side (Tools/peer-bench). The scene runs this class on
// "Sample Player"; PEER_WORKLOAD chooses the workload, PEER_OBJECTS the object count of W5,
// PEER_FRAMES W1's frame count, PEER_COUNT W2a's object count, PEER_FAR W6's far colliders,
// PEER_STATIC W11's static colliders, PEER_VOICES W12's voices, PEER_PARTICLES W13's particles,
// PEER_BODIES W20's 2D bodies, PEER_AGENTS W21's navigation agents, PEER_ANIMATORS W22's animators,
// PEER_DRAW_COUNT what the drawing workloads (W14 to W18, windowed) draw and PEER_DRAW_FRAMES the
// most frames they time; PEER_BLANK makes a drawing workload build its scene and draw none of it
// (the tool's check of the picture checks), and PEER_PICTURE names a PNG file for the picture it
// reads back. Each workload times its own frames on the engine clock, checks it did the work and
// prints "PEERBENCH key value" lines, "PEERBENCH check ok|failed: why", then quits.
using System;
using System.Collections.Generic;
using System.IO;
using ZelvaEngine;

public class PeerMover : MonoBehaviour
{
    public static int Count;     // every mover's Updates, all frames
    public static int PerFrame;  // movers in the scene
    public static float First;   // the engine clock at the first and last mover of the frame
    public static float Last;
    public static double ScriptSeconds;
    public static int MeasuredFrames;
    public static bool Measuring;

    void Update()
    {
        if (Count % PerFrame == 0)
            First = Time.realtimeSinceStartup;
        Vector3 p = transform.position;
        p.y += 0.001f;
        transform.position = p;
        if (++Count % PerFrame == 0)
        {
            Last = Time.realtimeSinceStartup;
            if (Measuring)
            {
                ScriptSeconds += Last - First;
                ++MeasuredFrames;
            }
        }
    }
}

// W25's garbage: 32 bytes with its header.
public class PeerJunk
{
    public int a, b, c, d;
    public PeerJunk(int i) { a = i; }
}

public class SamplePlayer : MonoBehaviour
{
    const int Objects = 10000;
    int frameCount = 1000;      // W1
    int scriptedCount = Objects; // W2a
    string workload;
    int frame;
    float t0;
    double cpu0;
    readonly List<double> samples = new List<double>();
    // W2b, W4
    Transform[] transforms;
    Vector3[] positions;
    GameObject[] burst;
    GameObject prefab;
    int bursts;
    // W3
    Rigidbody[] bodies;
    float fixedAt = -1.0f;
    int steps;
    double dropSeconds, restSeconds;
    // W5
    AsyncOperation loading;
    int manyObjects;
    // W6
    int farColliders = 3000;
    Vector3[] queryStarts;
    Vector3[] queryDirections;
    Collider[] around = new Collider[32];
    Vector3 firstFar;
    double raySeconds, overlapSeconds;
    int queryFrames, queryHits;
    // W11 (queries among static colliders) and W13 (a prewarm)
    int staticColliders = 300;
    int expectedHits;
    int prewarmParticles = 10000;
    // W19 (rays against a height field) and W20 (2D bodies made)
    int rayFrames, rayHits, rayOff;
    Vector3[] hitPoints;
    double rayDistance;
    int bodies2D = 50000;
    Rigidbody2D[] made2D;
    int fixedSteps, fixedSteps0;
    // W22 (animators)
    int animatorCount = 3000;
    Animator[] animators;
    GameObject animatorTemplate;
    float[] blendHeld;
    float animatorSeconds;
    // W24 (additive loads), W25 (garbage), W26 (controllers)
    int round = -1, roundFrame;
    float roundStart;
    readonly List<double> roundMs = new List<double>();
    double rssBase, rss20;
    int garbageKb = 1024;
    PeerJunk[] garbageKept;
    bool garbageDroppedInFrame;
    readonly List<double> garbageFrameMs = new List<double>();
    readonly List<double> garbageCollectingMs = new List<double>(), garbageQuietMs = new List<double>();
    int garbageCollectionsSeen;
    float garbageLast;
    double faults0;
    int collections0;
    int controllerCount = 1000;
    CharacterController[] controllers;
    Vector3[] controllerStart;
    float controllerSeconds;
    // W12 (voices)
    int voiceCount = 16;
    AudioSource[] voices;
    int voicePhase = -1; // even: idle, odd: the voices play
    float phaseStart;
    double phaseCpu0;
    readonly List<double> idleCpuPerSecond = new List<double>();
    readonly List<double> voiceCpu = new List<double>(), voiceSeconds = new List<double>(), voiceAudio = new List<double>();
    bool voicesMoved = true;
    string voicesSeen = "";
    // W14 to W18 (drawing)
    int drawCount;
    bool blank;
    Camera drawCamera;
    Renderer[] drawn;
    Transform[][] skeletons;
    ParticleSystem sparks;
    Texture2D canvasImage;
    string[] canvasLabels;
    GUIStyle canvasStyle;
    int canvasDrawn = -1;
    float drawStart = -1.0f;
    double drawCpu0;
    int drawFrames;
    bool reading;

    static void Report(string key, double value)
    {
        Debug.Log("PEERBENCH " + key + " " + value.ToString("R", System.Globalization.CultureInfo.InvariantCulture));
    }

    static void Check(bool ok, string what)
    {
        Debug.Log("PEERBENCH check " + (ok ? "ok: " : "failed: ") + what);
    }

    // The process's CPU time (user and system) from /proc, in seconds.
    static double ProcessCpu()
    {
        string stat = File.ReadAllText("/proc/self/stat");
        string[] f = stat.Substring(stat.LastIndexOf(')') + 2).Split(' ');
        return (double.Parse(f[11]) + double.Parse(f[12])) / 100.0;
    }

    // The same to the nanosecond: the sum of every thread's time on a processor
    // (/proc/self/task/*/schedstat), read the same way on both sides; the ticks above (1/100 s)
    // where the kernel keeps no such record. A thread that ended takes its time with it, so it
    // is read only where the threads stay (W12's phases).
    static double ThreadsCpu()
    {
        try
        {
            long total = 0;
            foreach (string task in Directory.GetDirectories("/proc/self/task"))
            {
                string line;
                try
                {
                    line = File.ReadAllText(task + "/schedstat");
                }
                catch (IOException)
                {
                    continue; // the thread ended while the list was read
                }
                total += long.Parse(line.Split(' ')[0]);
            }
            return total / 1e9;
        }
        catch (Exception)
        {
            return ProcessCpu();
        }
    }

    // The sample scene's other objects are switched off, so the workloads run alone.
    void SwitchOffTheRest()
    {
        Transform mine = transform;
        foreach (Transform t in (Transform[])FindObjectsOfType(typeof(Transform)))
        {
            if (t.parent != null)
                continue;
            if (t != mine.root)
            {
                t.gameObject.SetActive(false);
                continue;
            }
            for (int i = 0; i < t.childCount; ++i)
            {
                Transform child = t.GetChild(i);
                if (child != mine && !mine.IsChildOf(child))
                    child.gameObject.SetActive(false);
            }
        }
    }

    void Awake()
    {
        workload = Environment.GetEnvironmentVariable("PEER_WORKLOAD") ?? "W1";
        int.TryParse(Environment.GetEnvironmentVariable("PEER_OBJECTS") ?? "0", out manyObjects);
        int n;
        if (int.TryParse(Environment.GetEnvironmentVariable("PEER_FRAMES") ?? "", out n) && n > 0)
            frameCount = n;
        if (int.TryParse(Environment.GetEnvironmentVariable("PEER_COUNT") ?? "", out n) && n > 0)
            scriptedCount = n;
        if (int.TryParse(Environment.GetEnvironmentVariable("PEER_FAR") ?? "", out n) && n > 0)
            farColliders = n;
        if (int.TryParse(Environment.GetEnvironmentVariable("PEER_STATIC") ?? "", out n) && n > 0)
            staticColliders = n;
        if (int.TryParse(Environment.GetEnvironmentVariable("PEER_PARTICLES") ?? "", out n) && n > 0)
            prewarmParticles = n;
        if (int.TryParse(Environment.GetEnvironmentVariable("PEER_VOICES") ?? "", out n) && n >= 0)
            voiceCount = n;
        if (int.TryParse(Environment.GetEnvironmentVariable("PEER_BODIES") ?? "", out n) && n > 0)
            bodies2D = n;
        if (int.TryParse(Environment.GetEnvironmentVariable("PEER_ANIMATORS") ?? "", out n) && n > 0)
            animatorCount = n;
        // Uncapped as a game asks: no vertical sync, no target (the player's own cap stays).
        QualitySettings.vSyncCount = 0;
        Application.targetFrameRate = -1;
        // W22's template is found while it is active; it is switched off with the rest.
        if (workload == "W22" || workload == "W27")
            animatorTemplate = GameObject.Find("Peer Animated");
        SwitchOffTheRest();
        if (IsDrawing())
        {
            int.TryParse(Environment.GetEnvironmentVariable("PEER_DRAW_COUNT") ?? "", out drawCount);
            blank = Environment.GetEnvironmentVariable("PEER_BLANK") == "1";
            if (int.TryParse(Environment.GetEnvironmentVariable("PEER_DRAW_FRAMES") ?? "", out n) && n > 0)
                drawMostFrames = n;
        }
        if (workload == "W22" || workload == "W26")
            Time.captureFramerate = 60;
        if (int.TryParse(Environment.GetEnvironmentVariable("PEER_GARBAGE_KB") ?? "", out n) && n >= 0)
            garbageKb = n;
        garbageDroppedInFrame = Environment.GetEnvironmentVariable("PEER_GARBAGE_DROPPED_IN_FRAME") == "1";
        if (int.TryParse(Environment.GetEnvironmentVariable("PEER_CONTROLLERS") ?? "", out n) && n > 0)
            controllerCount = n;
        if (workload == "W3")
        {
            // One fixed step of 1/60 s in every frame.
            Time.fixedDeltaTime = 1.0f / 60.0f;
            Time.captureFramerate = 60;
        }
    }

    void Start()
    {
        if (workload == "W2a")
        {
            PeerMover.PerFrame = scriptedCount;
            float s = Time.realtimeSinceStartup;
            for (int i = 0; i < scriptedCount; ++i)
                new GameObject().AddComponent<PeerMover>();
            Report("create_ms", (Time.realtimeSinceStartup - s) * 1000.0);
        }
        else if (workload == "W2b")
        {
            transforms = new Transform[Objects];
            positions = new Vector3[Objects];
            for (int i = 0; i < Objects; ++i)
            {
                transforms[i] = new GameObject().transform;
                positions[i] = new Vector3(i % 100, 0.0f, i / 100);
            }
        }
        else if (workload == "W3")
        {
            var floor = new GameObject("Floor");
            floor.AddComponent<BoxCollider>().size = new Vector3(100.0f, 1.0f, 100.0f);
            floor.transform.position = new Vector3(0.0f, -0.5f, 0.0f);
            bodies = new Rigidbody[1000];
            for (int i = 0; i < bodies.Length; ++i)
            {
                var box = new GameObject("Box " + i);
                box.transform.position = new Vector3((i % 40) * 1.5f - 30.0f, 1.0f + (i % 7) * 0.5f, (i / 40) * 1.5f - 18.0f);
                box.AddComponent<BoxCollider>();
                bodies[i] = box.AddComponent<Rigidbody>();
            }
        }
        else if (workload == "W6")
            FarScene();
        else if (workload == "W11")
            StaticScene();
        else if (workload == "W12")
            MakeVoices();
        else if (workload == "W19")
            HeightField();
        else if (workload == "W20")
            Bodies2D();
        else if (workload == "W21")
            Crowd();
        else if (workload == "W23")
            LoopedClips();
        else if (workload == "W22" || workload == "W27")
            MakeAnimators();
        else if (workload == "W26")
            MakeControllers();
        else if (IsDrawing())
            DrawScene();
        else if (workload == "W4b")
        {
            prefab = new GameObject("Prefab");
            new GameObject("Prefab Child").transform.parent = prefab.transform;
        }
    }

    void FixedUpdate()
    {
        fixedAt = Time.realtimeSinceStartup;
        ++fixedSteps;
    }

    void Update()
    {
        ++frame;
        if (frame == 1)
            Debug.Log("PEERBENCH first_frame_epoch_ms " +
                      (DateTime.UtcNow - new DateTime(1970, 1, 1)).TotalMilliseconds.ToString("R", System.Globalization.CultureInfo.InvariantCulture));
        switch (workload)
        {
            case "W1": EmptyFrames(); break;
            case "W2a": ScriptedObjects(); break;
            case "W2b": MovedTransforms(); break;
            case "W3": Boxes(); break;
            case "W4a":
            case "W4b": Bursts(); break;
            case "W5": Load(); break;
            case "W6": Queries(); break;
            case "W11": StaticQueries(); break;
            case "W13": Prewarm(); break;
            case "W12": Voices(); break;
            case "W19": HeightFieldRays(); break;
            case "W20": Bodies2DFell(); break;
            case "W21": CrowdFrames(); break;
            case "W23": LoopedClipFrames(); break;
            case "W22": BlendAnimators(); break;
            case "W24": AdditiveRounds(); break;
            case "W25": GarbageFrames(); break;
            case "W26": ControllerFrames(); break;
            case "W27": DestroyAnimators(); break;
            case "W14":
            case "W15":
            case "W16":
            case "W17":
            case "W18": DrawFrames(); break;
            default: Check(false, "unknown workload " + workload); Application.Quit(); break;
        }
    }

    void EmptyFrames()
    {
        const int warm = 10;
        int frames = frameCount;
        if (frame == warm)
        {
            t0 = Time.realtimeSinceStartup;
            cpu0 = ProcessCpu();
        }
        else if (frame == warm + frames)
        {
            Report("frame_us", (Time.realtimeSinceStartup - t0) * 1e6 / frames);
            Report("cpu_s", ProcessCpu() - cpu0);
            Check(Time.frameCount >= frames, "frames " + frames + " run");
            Application.Quit();
        }
    }

    void ScriptedObjects()
    {
        const int warm = 10, frames = 200;
        if (frame == warm)
            PeerMover.Measuring = true;
        if (frame == warm + frames)
        {
            PeerMover.Measuring = false;
            Report("script_us", PeerMover.ScriptSeconds * 1e6 / PeerMover.MeasuredFrames);
            bool counted = PeerMover.Count % scriptedCount == 0 && PeerMover.Count >= scriptedCount * frames;
            Check(counted, "updates " + PeerMover.Count + " of " + scriptedCount + " movers over " +
                               PeerMover.MeasuredFrames + " measured frames");
            Application.Quit();
        }
    }

    void MovedTransforms()
    {
        const int warm = 10, frames = 200;
        float s = Time.realtimeSinceStartup;
        for (int i = 0; i < transforms.Length; ++i)
        {
            positions[i].y += 0.001f;
            transforms[i].position = positions[i];
        }
        if (frame > warm)
            samples.Add(Time.realtimeSinceStartup - s);
        if (frame == warm + frames)
        {
            double sum = 0.0;
            foreach (double v in samples)
                sum += v;
            Report("script_us", sum * 1e6 / samples.Count);
            float y = transforms[transforms.Length - 1].position.y;
            Check(Mathf.Abs(y - frame * 0.001f) < 0.01f, "the last transform moved to y " + y);
            Application.Quit();
        }
    }

    void Boxes()
    {
        const int drop = 600, rest = 4800;
        if (fixedAt < 0.0f)
            return;
        double step = Time.realtimeSinceStartup - fixedAt;
        fixedAt = -1.0f;
        ++steps;
        if (steps <= drop)
            dropSeconds += step;
        else
            restSeconds += step;
        if (steps == drop || steps == drop + rest)
        {
            int resting = 0, sleeping = 0;
            foreach (Rigidbody body in bodies)
            {
                if (Mathf.Abs(body.position.y - 0.5f) < 0.05f && body.velocity.magnitude < 0.05f)
                    ++resting;
                if (body.IsSleeping())
                    ++sleeping;
            }
            if (steps == drop)
            {
                Report("drop_step_us", dropSeconds * 1e6 / drop);
                Debug.Log("PEERBENCH note after " + drop + " steps: " + resting + " boxes resting, " + sleeping + " asleep");
            }
            else
            {
                Report("rest_step_us", restSeconds * 1e6 / rest);
                Check(resting == bodies.Length, resting + " of " + bodies.Length + " boxes resting on the floor, " +
                                                     sleeping + " asleep");
                Application.Quit();
            }
        }
    }

    void Bursts()
    {
        const int first = 10, count = 5;
        if (burst != null)
        {
            // The frame after a burst: its objects are gone.
            samples.Add(Time.realtimeSinceStartup - t0);
            int alive = 0;
            foreach (GameObject g in burst)
                if (g != null)
                    ++alive;
            if (alive != 0)
                Check(false, alive + " objects of a burst still alive");
            burst = null;
            if (++bursts == count)
            {
                double sum = 0.0;
                foreach (double v in samples)
                    sum += v;
                Report("burst_ms", sum * 1000.0 / samples.Count);
                Check(alive == 0, count + " bursts of " + Objects + " made and destroyed");
                Application.Quit();
            }
            return;
        }
        if (frame < first)
            return;
        t0 = Time.realtimeSinceStartup;
        burst = new GameObject[Objects];
        for (int i = 0; i < Objects; ++i)
            burst[i] = workload == "W4a" ? new GameObject() : (GameObject)Instantiate(prefab);
        // Last made first, as on the peer, where a child leaves its parent's list from the end.
        for (int i = Objects - 1; i >= 0; --i)
            Destroy(burst[i]);
    }

    // W6: far colliders, unit boxes and spheres in a shell 100 to 400 units out from the place of
    // the queries, and 1,000 short rays and small spheres in the empty space there. The peer
    // draws the same numbers from the same generator.
    static readonly Vector3 QueryPlace = new Vector3(-500.0f, 0.0f, 0.0f);
    uint seed = 777;
    float Next()
    {
        seed = seed * 1664525u + 1013904223u;
        return (float)(seed >> 8) / (float)(1u << 24);
    }
    Vector3 NextDirection()
    {
        Vector3 d = new Vector3(Next() - 0.5f, Next() - 0.5f, Next() - 0.5f);
        return d.magnitude > 1e-3f ? d / d.magnitude : Vector3.right;
    }

    void FarScene()
    {
        for (int i = 0; i < farColliders; ++i)
        {
            Vector3 d = NextDirection();
            var far = new GameObject();
            far.transform.position = QueryPlace + d * (100.0f + 300.0f * Next());
            if (i == 0)
                firstFar = far.transform.position;
            if (i % 2 == 0)
                far.AddComponent<BoxCollider>();
            else
                far.AddComponent<SphereCollider>();
        }
        queryStarts = new Vector3[1000];
        queryDirections = new Vector3[1000];
        for (int i = 0; i < queryStarts.Length; ++i)
        {
            queryStarts[i] = QueryPlace + new Vector3(Next() * 40.0f - 20.0f, Next() * 40.0f - 20.0f, Next() * 40.0f - 20.0f);
            queryDirections[i] = NextDirection();
        }
    }

    // One frame of W6's or W11's queries: a ray from each start (raised by lift) along its
    // direction for length, then a sphere of the radius at each start. Their hits; the time
    // each kind took is added to its sum.
    int TimedQueries(Vector3 lift, float length, float radius)
    {
        int hits = 0;
        float s = Time.realtimeSinceStartup;
        for (int i = 0; i < queryStarts.Length; ++i)
            if (Physics.Raycast(queryStarts[i] + lift, queryDirections[i], length))
                ++hits;
        float m = Time.realtimeSinceStartup;
        for (int i = 0; i < queryStarts.Length; ++i)
            hits += Physics.OverlapSphereNonAlloc(queryStarts[i], radius, around);
        float e = Time.realtimeSinceStartup;
        raySeconds += m - s;
        overlapSeconds += e - m;
        return hits;
    }

    void Queries()
    {
        const int warm = 10, frames = 100;
        if (frame <= warm)
            return;
        queryHits += TimedQueries(Vector3.zero, 1.0f, 1.0f);
        if (++queryFrames == frames)
        {
            int count = frames * queryStarts.Length;
            Report("ray_us", raySeconds * 1e6 / count);
            Report("overlap_us", overlapSeconds * 1e6 / count);
            // The far colliders are there: a long ray out of the query place meets the first.
            bool farFound = Physics.Raycast(QueryPlace, (firstFar - QueryPlace).normalized, Mathf.Infinity);
            Check(queryHits == 0 && farFound, queryHits + " hits in the empty space, " +
                                                  (farFound ? "a far collider found" : "no far collider found"));
            Application.Quit();
        }
    }

    // W11: N static unit boxes on a 1.5-unit grid in a square of the floor (one layer), made in
    // one frame as a level load makes them, and 10,000 short rays and 10,000 sphere overlaps a
    // frame among them. The peer draws the same numbers from the same generator; both count
    // their hits and compare them with the count worked out from the grid.
    const float Spacing = 1.5f;
    int GridSide() { return (int)Math.Ceiling(Math.Sqrt(staticColliders)); }
    Vector3 GridPlace(int i) { int side = GridSide(); return new Vector3((i % side) * Spacing, 0.0f, (i / side) * Spacing); }

    void StaticScene()
    {
        for (int i = 0; i < staticColliders; ++i)
        {
            var box = new GameObject();
            box.transform.position = GridPlace(i);
            box.AddComponent<BoxCollider>();
        }
        // Queries over the first 300 boxes' square, the same at every size: a ray down from
        // 1 unit above a box's top meets it; a sphere of radius 0.25 at a grid place overlaps
        // only its box, and one between four places overlaps none.
        int side = GridSide();
        int near = Math.Min(staticColliders, 300);
        queryStarts = new Vector3[10000];
        queryDirections = new Vector3[10000];
        for (int i = 0; i < queryStarts.Length; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            int box = (int)((seed >> 8) % (uint)near); // in integers, as the peer's
            bool between = (i % 2) == 1;
            Vector3 place = new Vector3((box % 17) * Spacing, 0.0f, (box / 17) * Spacing);
            int index = (box / 17) * side + (box % 17);
            if (index >= staticColliders || box % 17 >= side)
                between = true;
            if (between)
                place += new Vector3(0.75f, 0.0f, 0.75f);
            else
                expectedHits += 2; // its ray and its sphere
            queryStarts[i] = place;
            queryDirections[i] = new Vector3(0.0f, -1.0f, 0.0f);
        }
        around = new Collider[32];
    }

    void StaticQueries()
    {
        const int warm = 10, frames = 30;
        if (frame <= warm)
            return;
        int hits = TimedQueries(new Vector3(0.0f, 1.5f, 0.0f), 1.5f, 0.25f);
        if (hits != expectedHits)
            ++queryHits; // a frame whose hits differ from the grid's
        if (++queryFrames == frames)
        {
            int count = frames * queryStarts.Length;
            Report("ray_us", raySeconds * 1e6 / count);
            Report("overlap_us", overlapSeconds * 1e6 / count);
            Check(queryHits == 0, staticColliders + " static boxes: " + hits + " hits a frame, " + expectedHits +
                                      " expected from the grid, " + queryHits + " frames differed");
            Application.Quit();
        }
    }

    // W19: a 1025 x 1025 height field 1,024 units a side, rolling hills 40 to 60 units high
    // (the same heights on both sides), and 100,000 rays a frame from 60 to 100 units up,
    // slanting down in every direction, 300 units long: the same numbers from the same
    // generator on both sides. Three frames are timed after two; every hit must lie on the
    // hills where it was found, and most rays hit.
    const int FieldSide = 1025, FieldRays = 100000;
    static float Hill(float x, float z) { return 0.5f + 0.1f * Mathf.Sin(x * 0.013f) * Mathf.Cos(z * 0.017f); }

    void HeightField()
    {
        var data = new TerrainData();
        data.heightmapResolution = FieldSide;
        data.size = new Vector3(FieldSide - 1, 100.0f, FieldSide - 1);
        var heights = new float[FieldSide, FieldSide];
        for (int z = 0; z < FieldSide; ++z)
            for (int x = 0; x < FieldSide; ++x)
                heights[z, x] = Hill(x, z);
        data.SetHeights(0, 0, heights);
        Terrain.CreateTerrainGameObject(data);
        queryStarts = new Vector3[FieldRays];
        queryDirections = new Vector3[FieldRays];
        hitPoints = new Vector3[FieldRays];
        for (int i = 0; i < FieldRays; ++i)
        {
            queryStarts[i] = new Vector3(Next() * 1024.0f, 60.0f + 40.0f * Next(), Next() * 1024.0f);
            Vector3 d = new Vector3(Next() - 0.5f, -0.2f - Next(), Next() - 0.5f);
            queryDirections[i] = d / d.magnitude;
        }
    }

    void HeightFieldRays()
    {
        const int warm = 2, frames = 3;
        if (frame <= warm)
            return;
        int hits = 0;
        double distance = 0.0;
        RaycastHit hit;
        float s = Time.realtimeSinceStartup;
        for (int i = 0; i < FieldRays; ++i)
            if (Physics.Raycast(queryStarts[i], queryDirections[i], out hit, 300.0f))
            {
                hitPoints[hits++] = hit.point;
                distance += hit.distance;
            }
        raySeconds += Time.realtimeSinceStartup - s;
        for (int i = 0; i < hits; ++i)
            if (Mathf.Abs(hitPoints[i].y - 100.0f * Hill(hitPoints[i].x, hitPoints[i].z)) > 0.05f)
                ++rayOff;
        rayHits = hits;
        rayDistance = distance;
        if (++rayFrames == frames)
        {
            Report("ray_us", raySeconds * 1e6 / (frames * FieldRays));
            Report("hits", rayHits);
            Report("distance_sum", rayDistance);
            Check(rayHits > FieldRays * 9 / 10 && rayOff == 0,
                  rayHits + " of " + FieldRays + " rays hit a frame, " + rayOff + " hits off the hills");
            Application.Quit();
        }
    }

    // W20: N 2D bodies made in one frame as a game's Start makes them: a box collider, its size
    // set, then a body, on a lattice 1.2 units apart (none touching). Then they fall: after ten
    // fixed steps every body must be lower than it was made; the figure beside the making is the
    // time of those steps' frames, per step.
    void Bodies2D()
    {
        made2D = new Rigidbody2D[bodies2D];
        float s = Time.realtimeSinceStartup;
        for (int i = 0; i < bodies2D; ++i)
        {
            var go = new GameObject();
            go.transform.position = new Vector3((i % 250) * 1.2f, (i / 250) * 1.2f, 0.0f);
            go.AddComponent<BoxCollider2D>().size = new Vector2(1.0f, 1.0f);
            made2D[i] = go.AddComponent<Rigidbody2D>();
        }
        Report("create_ms", (Time.realtimeSinceStartup - s) * 1000.0);
    }

    void Bodies2DFell()
    {
        if (frame == 1)
        {
            t0 = Time.realtimeSinceStartup;
            fixedSteps0 = fixedSteps;
        }
        if (fixedSteps - fixedSteps0 < 10)
            return;
        int fell = 0;
        for (int i = 0; i < made2D.Length; ++i)
            if (made2D[i].position.y < (i / 250) * 1.2f - 1e-4f)
                ++fell;
        Report("step_ms", (Time.realtimeSinceStartup - t0) * 1000.0 / (fixedSteps - fixedSteps0));
        Check(fell == made2D.Length, fell + " of " + made2D.Length + " bodies fell");
        Application.Quit();
    }

    // W22: N animators made from the data folder's "Peer Animated", each playing "Peer Blend
    // Controller": one looping state whose 1D blend tree mixes three looping 1 s clips by the
    // float "Blend" (thresholds -1, 0, 1; the clips hold local x at -1, 0 and 1 and move local y
    // from 0 to 1, 2 and 3 over the second). At 60 frames a second of game time, every frame sets
    // each animator's Blend from the shared generator (2 Next() - 1), the peer's animation trees
    // the same values; 10 frames warm up, 300 are timed (the whole frame, the animators' update
    // included). Then the last values are held for three frames and the animators' local x,
    // which the blend makes the Blend value itself, is summed: each must match its value, and
    // the clips' time (local y) must have moved.
    const int AnimatorWarm = 10, AnimatorFrames = 300, AnimatorHeld = 3;
    static readonly int BlendHash = Animator.StringToHash("Blend");

    void MakeAnimators()
    {
        if (animatorTemplate == null)
        {
            Check(false, "the data folder has no \"Peer Animated\"");
            Application.Quit();
            return;
        }
        animators = new Animator[animatorCount];
        blendHeld = new float[animatorCount];
        for (int i = 0; i < animatorCount; ++i)
        {
            var go = (GameObject)Instantiate(animatorTemplate);
            go.SetActive(true);
            animators[i] = go.GetComponent<Animator>();
        }
    }

    void BlendAnimators()
    {
        if (animators == null)
            return;
        int moving = AnimatorWarm + AnimatorFrames;
        if (frame == AnimatorWarm + 1)
            t0 = Time.realtimeSinceStartup;
        if (frame == moving + 1)
            animatorSeconds = Time.realtimeSinceStartup - t0;
        if (frame <= moving)
        {
            for (int i = 0; i < animators.Length; ++i)
            {
                float b = 2.0f * Next() - 1.0f;
                blendHeld[i] = b;
                animators[i].SetFloat(BlendHash, b);
            }
            return;
        }
        if (frame <= moving + AnimatorHeld)
            return;
        double sum = 0.0, held = 0.0, timeSum = 0.0;
        int off = 0;
        for (int i = 0; i < animators.Length; ++i)
        {
            Vector3 p = animators[i].transform.localPosition;
            sum += p.x;
            held += blendHeld[i];
            timeSum += p.y;
            if (Mathf.Abs(p.x - blendHeld[i]) > 1e-3f)
                ++off;
        }
        Report("frame_ms", animatorSeconds * 1000.0 / AnimatorFrames);
        Report("x_sum", sum);
        Check(off == 0 && timeSum > 0.0 && Math.Abs(sum - held) <= 1e-3 * animators.Length,
              animators.Length + " animators, " + off + " off their blend; x summed " + sum.ToString("F3") +
              " against the values held " + held.ToString("F3") + ", y summed " + timeSum.ToString("F1"));
        Application.Quit();
    }

    // W24: N-object scene 1 loaded additively (synchronous: done in the next frame) and unloaded,
    // 81 rounds: a round is timed from the load call to the end of the unload; round 0 warms
    // both sides' code. The resident size after collecting the script's garbage is read after
    // rounds 0, 20 and 80: its growth over rounds 1 to 20 and 21 to 80. The reading runs once
    // before the first: a reading takes the figure before it parses it, so the first one would
    // leave out what its own first parse costs (the runtime's number formats, some 0.4 MB).
    const int AdditiveRoundsTimed = 80, AdditiveRoundsFirst = 20;

    static double ResidentMb()
    {
        foreach (string line in File.ReadAllLines("/proc/self/status"))
            if (line.StartsWith("VmRSS:"))
                return double.Parse(line.Substring(6).Trim().Split(' ')[0]) / 1024.0;
        return 0.0;
    }

    static double CollectedResidentMb()
    {
        GC.Collect();
        GC.WaitForPendingFinalizers();
        GC.Collect();
        return ResidentMb();
    }

    void AdditiveRounds()
    {
        if (frame < 5)
            return;
        if (round < 0 || roundFrame == 0)
        {
            if (round < 0)
                round = 0;
            roundStart = Time.realtimeSinceStartup;
            Application.LoadLevelAdditive(1);
            roundFrame = 1;
            return;
        }
        roundFrame = 0;
        // A scene of no objects has none to look for: its load and unload are only called.
        string last = "Many Object " + (manyObjects - 1);
        bool loaded = manyObjects == 0 || GameObject.Find(last) != null;
        bool unloaded = Application.UnloadLevel(1) && (manyObjects == 0 || GameObject.Find(last) == null);
        if (!loaded || !unloaded)
        {
            Check(false, "round " + round + ": " + (loaded ? "the scene did not unload" : "the scene did not load"));
            Application.Quit();
            return;
        }
        double ms = (Time.realtimeSinceStartup - roundStart) * 1000.0;
        if (round == 0)
        {
            ResidentMb();
            rssBase = CollectedResidentMb();
        }
        else
            roundMs.Add(ms);
        if (round == AdditiveRoundsFirst)
            rss20 = CollectedResidentMb();
        if (round == AdditiveRoundsTimed)
        {
            double rss80 = CollectedResidentMb();
            roundMs.Sort();
            Report("round_ms", roundMs[roundMs.Count / 2]);
            Report("grow20_mb", rss20 - rssBase);
            Report("grow20_80_mb", rss80 - rss20);
            Check(true, AdditiveRoundsTimed + 1 + " rounds, each loading Many Object 0 to " + (manyObjects - 1) +
                            " additively and unloading them");
            Application.Quit();
            return;
        }
        ++round;
    }

    // W25: KB of small objects (32 bytes each) made and dropped every frame for 1,000 frames after
    // 20 warm ones (kept until the next frame replaces them, or dropped before the frame ends): the frames' median and 99th percentile, and the minor page faults per
    // nursery collection. The peer counts references, so it has no collections (its faults are
    // given per 1,000 frames instead).
    const int GarbageWarm = 20, GarbageFrameCount = 1000, JunkBytes = 32;

    static double MinorFaults()
    {
        string stat = File.ReadAllText("/proc/self/stat");
        string[] f = stat.Substring(stat.LastIndexOf(')') + 2).Split(' ');
        return double.Parse(f[7]);
    }

    void GarbageFrames()
    {
        int perFrame = garbageKb * 1024 / JunkBytes;
        if (garbageKept == null)
            garbageKept = new PeerJunk[Math.Max(perFrame, 1)];
        float now = Time.realtimeSinceStartup;
        if (frame == GarbageWarm)
        {
            faults0 = MinorFaults();
            collections0 = GC.CollectionCount(0);
            garbageCollectionsSeen = collections0;
        }
        else if (frame > GarbageWarm)
        {
            double ms = (now - garbageLast) * 1000.0;
            garbageFrameMs.Add(ms);
            int seen = GC.CollectionCount(0);
            (seen != garbageCollectionsSeen ? garbageCollectingMs : garbageQuietMs).Add(ms);
            garbageCollectionsSeen = seen;
        }
        if (frame == GarbageWarm + GarbageFrameCount)
        {
            double faults = MinorFaults() - faults0;
            int collections = GC.CollectionCount(0) - collections0;
            garbageFrameMs.Sort();
            double median = garbageFrameMs[garbageFrameMs.Count / 2];
            double p99 = garbageFrameMs[garbageFrameMs.Count * 99 / 100];
            Report("median_ms", median);
            Report("p99_ms", p99);
            Report("p99_less_median_ms", p99 - median);
            Report("p99_over_median", p99 / median);
            Report("collections", collections);
            // What a collection adds to its frame: the median frame that had one less the median
            // of the others.
            garbageCollectingMs.Sort();
            garbageQuietMs.Sort();
            if (garbageCollectingMs.Count > 0 && garbageQuietMs.Count > 0)
                Report("collection_adds_ms",
                       garbageCollectingMs[garbageCollectingMs.Count / 2] - garbageQuietMs[garbageQuietMs.Count / 2]);
            Report("faults_per_collection", collections > 0 ? faults / collections : faults);
            Check(garbageKb == 0 || collections > 0, GarbageFrameCount + " frames of " + perFrame + " objects (" +
                                                      garbageKb + " KB), " + collections + " collections");
            Application.Quit();
            return;
        }
        // Frame to frame: the objects made, and any collection they cause, are in the frame.
        garbageLast = now;
        for (int i = 0; i < perFrame; ++i)
            garbageKept[i] = new PeerJunk(i);
        // Dropped within the frame (PEER_GARBAGE_DROPPED_IN_FRAME=1): alive while it is made, as
        // a frame's temporaries are, and dead once the frame's scripts have run.
        if (garbageDroppedInFrame)
            Array.Clear(garbageKept, 0, garbageKept.Length);
    }

    // W26: N character controllers on a plane, 2 units apart, each walking a circle of its own
    // phase at 2 units a second (SimpleMove), 60 frames a second of game time: 20 warm frames,
    // then 100 timed. Each must have left its place and stand on the plane.
    const int ControllerWarm = 20, ControllerTimed = 100;

    void MakeControllers()
    {
        var floor = new GameObject("Floor");
        floor.AddComponent<BoxCollider>().size = new Vector3(1000.0f, 1.0f, 1000.0f);
        floor.transform.position = new Vector3(0.0f, -0.5f, 0.0f);
        int side = (int)Math.Ceiling(Math.Sqrt(controllerCount));
        controllers = new CharacterController[controllerCount];
        controllerStart = new Vector3[controllerCount];
        for (int i = 0; i < controllerCount; ++i)
        {
            var go = new GameObject();
            go.transform.position = new Vector3((i % side) * 2.0f - side, 1.25f, (i / side) * 2.0f - side);
            controllers[i] = go.AddComponent<CharacterController>();
            controllerStart[i] = go.transform.position;
        }
    }

    void ControllerFrames()
    {
        int last = ControllerWarm + ControllerTimed;
        if (frame == ControllerWarm + 1)
            t0 = Time.realtimeSinceStartup;
        if (frame == last + 1)
        {
            controllerSeconds = Time.realtimeSinceStartup - t0;
            int moved = 0, standing = 0;
            for (int i = 0; i < controllers.Length; ++i)
            {
                Vector3 p = controllers[i].transform.position;
                Vector3 d = p - controllerStart[i];
                d.y = 0.0f;
                if (d.magnitude > 0.1f)
                    ++moved;
                if (p.y > 0.5f && p.y < 1.5f)
                    ++standing;
            }
            Report("frame_ms", controllerSeconds * 1000.0 / ControllerTimed);
            Check(moved == controllers.Length && standing == controllers.Length,
                  moved + " of " + controllers.Length + " controllers walked, " + standing + " stand on the plane");
            Application.Quit();
            return;
        }
        float t = frame / 60.0f;
        for (int i = 0; i < controllers.Length; ++i)
        {
            float a = t * 2.0f + i * 0.618f;
            controllers[i].SimpleMove(new Vector3(Mathf.Cos(a) * 2.0f, 0.0f, Mathf.Sin(a) * 2.0f));
        }
    }

    // W27: N animated objects (W22's, playing) destroyed at once in frame 12 (immediately, so
    // that only the destruction is timed); none may be left.
    void DestroyAnimators()
    {
        if (animators == null)
            return;
        if (frame == 12)
        {
            t0 = Time.realtimeSinceStartup;
            for (int i = 0; i < animators.Length; ++i)
                DestroyImmediate(animators[i].gameObject);
            animatorSeconds = Time.realtimeSinceStartup - t0;
        }
        else if (frame == 13)
        {
            // The frame after: the engine lets go of what the destroyed animators played.
            Report("destroy_ms", animatorSeconds * 1000.0);
            Report("with_next_frame_ms", (Time.realtimeSinceStartup - t0) * 1000.0);
            int left = 0;
            for (int i = 0; i < animators.Length; ++i)
                if (animators[i] != null)
                    ++left;
            Check(left == 0, animators.Length + " animated objects destroyed, " + left + " left");
            Application.Quit();
        }
    }

    // W12: N looping voices of one 480 Hz tone (20 s long, so that no voice wraps while it is
    // measured) at pitches from 1 to 1.25, mixed by the output the run chose (no sound), in
    // rounds: 1.5 s idle, then 1.5 s with every voice playing from its start, eight times, and
    // 1.5 s idle at the end. A round's cost is the CPU of its voices' phase less the idle CPU per
    // second of the phases on either side of it (a load that drifts during the run is taken
    // out), per second of audio mixed; the figure is the median of the rounds. Every voice must
    // have moved as far as its pitch says, as far as the first, in every round.
    const int VoiceRate = 48000, VoiceRounds = 8;
    const float PhaseSeconds = 1.5f;
    float VoicePitch(int i) { return 1.0f + 0.25f * i / Math.Max(voiceCount, 1); }

    void MakeVoices()
    {
        AudioConfiguration config = AudioSettings.GetConfiguration();
        config.numRealVoices = Math.Max(1, Math.Min(voiceCount, 255));
        config.numVirtualVoices = Math.Max(config.numRealVoices, Math.Min(voiceCount, 4095));
        AudioSettings.Reset(config);
        AudioClip tone = AudioClip.Create("tone", VoiceRate * 20, 1, VoiceRate, false);
        float[] samples = new float[VoiceRate * 20];
        for (int i = 0; i < samples.Length; ++i)
            samples[i] = 0.5f * Mathf.Sin(2.0f * Mathf.PI * (i % 100) / 100.0f);
        tone.SetData(samples, 0);
        voices = new AudioSource[voiceCount];
        for (int i = 0; i < voiceCount; ++i)
        {
            AudioSource source = new GameObject().AddComponent<AudioSource>();
            source.playOnAwake = false;
            source.clip = tone;
            source.loop = true;
            source.volume = 1.0f / Math.Max(voiceCount, 1);
            source.pitch = VoicePitch(i);
            voices[i] = source;
        }
    }

    void Voices()
    {
        float now = Time.realtimeSinceStartup;
        if (frame == 5)
        {
            voicePhase = 0;
            phaseStart = now;
            phaseCpu0 = ThreadsCpu();
            return;
        }
        if (voicePhase < 0 || now - phaseStart < PhaseSeconds)
            return;
        double cpu = ThreadsCpu();
        double elapsed = now - phaseStart;
        if (voicePhase % 2 == 0)
        {
            idleCpuPerSecond.Add((cpu - phaseCpu0) / elapsed);
            if (voicePhase / 2 == VoiceRounds)
            {
                voicePhase = -1;
                ReportVoices();
                return;
            }
            ++voicePhase;
            phaseStart = now;
            phaseCpu0 = cpu;
            foreach (AudioSource source in voices)
                source.Play();
            return;
        }
        // The seconds of audio mixed: the first voice's place in the tone over its pitch.
        double audio = voices.Length > 0 ? voices[0].time / VoicePitch(0) : elapsed;
        voiceCpu.Add(cpu - phaseCpu0);
        voiceSeconds.Add(elapsed);
        voiceAudio.Add(audio);
        // The engine mixes at most 255 voices; those past it wait, virtual, where they are.
        int real = Math.Min(voices.Length, 255), moved = 0;
        for (int i = 0; i < voices.Length; ++i)
        {
            double played = voices[i].time / VoicePitch(i);
            if (voices[i].isPlaying && Math.Abs(played - audio) < 0.01 * audio + 0.05)
                ++moved;
        }
        voicesMoved = voicesMoved && moved >= real && audio > 0.8 * elapsed;
        voicesSeen += (voicesSeen.Length > 0 ? ", " : "") + moved + " in " + audio.ToString("F2") + " s of audio in " +
                      elapsed.ToString("F2") + " s";
        foreach (AudioSource source in voices)
            source.Stop();
        ++voicePhase;
        phaseStart = Time.realtimeSinceStartup;
        phaseCpu0 = ThreadsCpu();
    }

    void ReportVoices()
    {
        var costs = new List<double>();
        string rounds = "";
        for (int r = 0; r < voiceCpu.Count; ++r)
        {
            double idle = 0.5 * (idleCpuPerSecond[r] + idleCpuPerSecond[r + 1]);
            double cost = (voiceCpu[r] - idle * voiceSeconds[r]) * 1000.0 / Math.Max(voiceAudio[r], 0.001);
            costs.Add(cost);
            rounds += (r > 0 ? " " : "") + cost.ToString("F2");
        }
        costs.Sort();
        Report("mix_ms_per_s", costs.Count % 2 == 1 ? costs[costs.Count / 2]
                                                    : 0.5 * (costs[costs.Count / 2 - 1] + costs[costs.Count / 2]));
        string idles = "";
        foreach (double idle in idleCpuPerSecond)
            idles += (idles.Length > 0 ? " " : "") + (idle * 1000.0).ToString("F1");
        string plays = "";
        for (int r = 0; r < voiceCpu.Count; ++r)
            plays += (r > 0 ? " " : "") + (voiceCpu[r] * 1000.0 / voiceSeconds[r]).ToString("F1") + "/" + voiceAudio[r].ToString("F3");
        Debug.Log("PEERBENCH note W12 rounds (ms per second of audio): " + rounds + "; idle phases (ms per second): " +
                  idles + "; voice phases (ms per second/audio s): " + plays);
        Check(voicesMoved, "voices moved as far as their pitch says in every round, of " + voices.Length + " (" +
                               Math.Min(voices.Length, 255) + " mixed at most): " + voicesSeen);
        Application.Quit();
    }

    // W13: one Simulate(2) of a looping system emitting N/2 a second with a lifetime of 2 s:
    // about N particles alive at its end.
    void Prewarm()
    {
        if (frame != 5)
            return;
        var go = new GameObject("Prewarmed");
        ParticleSystem ps = go.AddComponent<ParticleSystem>();
        ps.Stop();
        ps.loop = true;
        ps.startLifetime = 2.0f;
        ps.maxParticles = prewarmParticles * 2;
        ps.emissionRate = prewarmParticles / 2.0f;
        float s = Time.realtimeSinceStartup;
        ps.Simulate(2.0f);
        float e = Time.realtimeSinceStartup;
        Report("prewarm_ms", (e - s) * 1000.0);
        int alive = ps.particleCount;
        // Spans that are no time, or too much: each ends at once, refused with a warning or
        // bounded, and the system is left as such a simulation leaves it.
        float b = Time.realtimeSinceStartup;
        foreach (float bad in new float[] { float.NaN, float.PositiveInfinity, -1.0f, 1e9f })
            ps.Simulate(bad);
        Debug.Log("PEERBENCH note Simulate of NaN, infinity, -1 and 1e9 s took " +
                  ((Time.realtimeSinceStartup - b) * 1000.0f).ToString("F1") + " ms, " + ps.particleCount +
                  " particles left");
        Check(alive >= prewarmParticles * 95 / 100 && alive <= prewarmParticles,
              alive + " particles alive after Simulate(2) of " + prewarmParticles + " a lifetime");
        Application.Quit();
    }

    void Load()
    {
        if (frame == 5)
        {
            // This object alone outlives the load; the rest of the sample scene is unloaded.
            transform.parent = null;
            DontDestroyOnLoad(gameObject);
            t0 = Time.realtimeSinceStartup;
            loading = Application.LoadLevelAsync(1);
            return;
        }
        if (loading != null && loading.isDone)
        {
            Report("load_ms", (Time.realtimeSinceStartup - t0) * 1000.0);
            loading = null;
            GameObject last = GameObject.Find("Many Object " + (manyObjects - 1));
            Check(manyObjects > 0 && last != null && GameObject.Find("Many Object " + manyObjects) == null,
                  "the loaded scene holds Many Object 0 to " + (manyObjects - 1));
            Application.Quit();
        }
    }

    // W14 to W18: drawing, windowed at 1280 x 720, the peer's scenes made from the same numbers
    // (Benchmarks/peer/godot/bench.gd). The camera stands at the origin looking along +z with a
    // vertical field of view of 60 degrees and clears to black; the peer's looks along -z, so
    // its scene is this one mirrored in z (positions (x, y, -z), Euler angles (-x, -y, z)).
    // W14: N lit cubes under one directional light; W15: 1,000 cubes under 8 point lights drawn
    // as pixel lights; W16: 100 skinned characters bending every frame; W17: 10,000 particles;
    // W18: a canvas of 1,000 labels and 1,000 images laid out every frame. After 10 frames each
    // times its frames (at most 40, or PEER_DRAW_FRAMES, and 2 s at most once 3 are done) and
    // reads its picture back: the share of pixels that are not black, and what it drew, are
    // checked.
    const int DrawWarm = 10;
    const float DrawMostSeconds = 2.0f;
    int drawMostFrames = 40;
    // A cube's side is its depth times this over the square root of the count: about 475 per
    // mille of the screen covered at every count.
    const float CubeSpread = 0.93f;

    bool IsDrawing()
    {
        return workload == "W14" || workload == "W15" || workload == "W16" || workload == "W17" || workload == "W18";
    }

    void DrawScene()
    {
        var cameraObject = new GameObject("Bench Camera");
        drawCamera = cameraObject.AddComponent<Camera>();
        drawCamera.fieldOfView = 60.0f;
        drawCamera.nearClipPlane = 0.3f;
        drawCamera.farClipPlane = 200.0f;
        drawCamera.clearFlags = CameraClearFlags.SolidColor;
        drawCamera.backgroundColor = Color.black;
        // A flat ambient of 0.3, as the peer's environment has: the colour for the legacy
        // shaders, the probe for the standard one.
        Color ambient = new Color(0.3f, 0.3f, 0.3f, 1.0f);
        RenderSettings.ambientMode = ZelvaEngine.Rendering.AmbientMode.Flat;
        RenderSettings.ambientLight = ambient;
        var probe = new ZelvaEngine.Rendering.SphericalHarmonicsL2();
        probe.AddAmbientLight(ambient);
        RenderSettings.ambientProbe = probe;
        if (workload == "W14" || workload == "W15")
            Cubes(workload == "W14" ? drawCount : 1000, workload == "W15");
        else if (workload == "W16")
            Characters(drawCount);
        else if (workload == "W17")
            Sparks(drawCount);
        else
            CanvasScene(drawCount);
        if (blank)
        {
            if (drawn != null)
                foreach (Renderer r in drawn)
                    r.enabled = false;
            if (workload == "W18")
                canvasDrawn = 0;
        }
    }

    Light MakeLight(LightType type, Vector3 where, Vector3 euler, Color color, float range)
    {
        var go = new GameObject("Bench Light");
        go.transform.position = where;
        go.transform.rotation = Quaternion.Euler(euler);
        Light light = go.AddComponent<Light>();
        light.type = type;
        light.color = color;
        light.intensity = 1.0f;
        light.range = range;
        light.shadows = LightShadows.None;
        return light;
    }

    void Cubes(int n, bool pointLights)
    {
        GameObject primitive = GameObject.CreatePrimitive(PrimitiveType.Cube);
        Mesh cube = primitive.GetComponent<MeshFilter>().sharedMesh;
        Material material = primitive.GetComponent<Renderer>().sharedMaterial;
        primitive.SetActive(false);
        drawn = new Renderer[n];
        float side = CubeSpread / Mathf.Sqrt(n);
        for (int i = 0; i < n; ++i)
        {
            float depth = 10.0f + 20.0f * Next();
            float size = side * depth;
            // Inside the view whole: the half extents of the view at that depth, less the cube.
            float x = (Next() * 2.0f - 1.0f) * (1.0264f * depth - size);
            float y = (Next() * 2.0f - 1.0f) * (0.5774f * depth - size);
            Vector3 euler = new Vector3(Next() * 360.0f, Next() * 360.0f, Next() * 360.0f);
            var go = new GameObject();
            go.transform.position = new Vector3(x, y, depth);
            go.transform.rotation = Quaternion.Euler(euler);
            go.transform.localScale = new Vector3(size, size, size);
            go.AddComponent<MeshFilter>().sharedMesh = cube;
            MeshRenderer r = go.AddComponent<MeshRenderer>();
            r.sharedMaterial = material;
            drawn[i] = r;
        }
        MakeLight(LightType.Directional, Vector3.zero, new Vector3(50.0f, 30.0f, 0.0f), Color.white, 10.0f);
        if (!pointLights)
            return;
        QualitySettings.pixelLightCount = 8;
        for (int i = 0; i < 8; ++i)
        {
            Vector3 where = new Vector3(Next() * 30.0f - 15.0f, Next() * 16.0f - 8.0f, 10.0f + 20.0f * Next());
            Color color = new Color(0.3f + 0.7f * Next(), 0.3f + 0.7f * Next(), 0.3f + 0.7f * Next(), 1.0f);
            MakeLight(LightType.Point, where, Vector3.zero, color, 15.0f).renderMode = LightRenderMode.ForcePixel;
        }
    }

    // A character: a tube of 33 rings of 16 vertices (528 vertices, 1,024 triangles) around a
    // chain of 8 bones a quarter of a unit apart, each vertex weighted to the two bones nearest.
    const int Rings = 33, Around = 16, Bones = 8;
    const float BoneLength = 0.25f, TubeRadius = 0.2f;

    Mesh CharacterMesh()
    {
        var vertices = new Vector3[Rings * Around];
        var normals = new Vector3[vertices.Length];
        var weights = new BoneWeight[vertices.Length];
        for (int ring = 0; ring < Rings; ++ring)
        {
            float height = ring * BoneLength * Bones / (Rings - 1);
            float along = Mathf.Clamp(height / BoneLength - 0.5f, 0.0f, Bones - 1.0f);
            int lower = Math.Min((int)along, Bones - 2);
            float upper = along - lower;
            for (int a = 0; a < Around; ++a)
            {
                float angle = 2.0f * Mathf.PI * a / Around;
                int v = ring * Around + a;
                normals[v] = new Vector3(Mathf.Cos(angle), 0.0f, Mathf.Sin(angle));
                vertices[v] = normals[v] * TubeRadius + new Vector3(0.0f, height, 0.0f);
                weights[v].boneIndex0 = lower;
                weights[v].weight0 = 1.0f - upper;
                weights[v].boneIndex1 = lower + 1;
                weights[v].weight1 = upper;
            }
        }
        var triangles = new int[(Rings - 1) * Around * 6];
        int t = 0;
        for (int ring = 0; ring + 1 < Rings; ++ring)
            for (int a = 0; a < Around; ++a)
            {
                int v0 = ring * Around + a, v1 = ring * Around + (a + 1) % Around;
                int v2 = v0 + Around, v3 = v1 + Around;
                triangles[t++] = v0; triangles[t++] = v1; triangles[t++] = v2;
                triangles[t++] = v1; triangles[t++] = v3; triangles[t++] = v2;
            }
        var bindposes = new Matrix4x4[Bones];
        for (int b = 0; b < Bones; ++b)
            bindposes[b] = Matrix4x4.TRS(new Vector3(0.0f, -b * BoneLength, 0.0f), Quaternion.identity, Vector3.one);
        var mesh = new Mesh();
        mesh.vertices = vertices;
        mesh.normals = normals;
        mesh.boneWeights = weights;
        mesh.bindposes = bindposes;
        mesh.triangles = triangles;
        mesh.RecalculateBounds();
        return mesh;
    }

    void Characters(int n)
    {
        Mesh mesh = CharacterMesh();
        GameObject primitive = GameObject.CreatePrimitive(PrimitiveType.Cube);
        Material material = primitive.GetComponent<Renderer>().sharedMaterial;
        primitive.SetActive(false);
        drawn = new Renderer[n];
        skeletons = new Transform[n][];
        int columns = (int)Math.Ceiling(Math.Sqrt(n));
        for (int i = 0; i < n; ++i)
        {
            var root = new GameObject("Character " + i);
            root.transform.position = new Vector3(((i % columns) - (columns - 1) * 0.5f) * 0.9f,
                                                  ((i / columns) - (columns - 1) * 0.5f) * 0.55f - 1.0f, 10.0f);
            var bones = new Transform[Bones];
            Transform parent = root.transform;
            for (int b = 0; b < Bones; ++b)
            {
                bones[b] = new GameObject("Bone " + b).transform;
                bones[b].parent = parent;
                bones[b].localPosition = new Vector3(0.0f, b == 0 ? 0.0f : BoneLength, 0.0f);
                parent = bones[b];
            }
            SkinnedMeshRenderer skin = root.AddComponent<SkinnedMeshRenderer>();
            skin.bones = bones;
            skin.rootBone = bones[0];
            skin.sharedMesh = mesh;
            skin.sharedMaterial = material;
            skin.updateWhenOffscreen = true;
            drawn[i] = skin;
            skeletons[i] = bones;
        }
        MakeLight(LightType.Directional, Vector3.zero, new Vector3(50.0f, 30.0f, 0.0f), Color.white, 10.0f);
    }

    // Every bone of every character bends about x, each character in its own phase.
    void Bend()
    {
        for (int i = 0; i < skeletons.Length; ++i)
        {
            float angle = 20.0f * Mathf.Sin(frame * 0.1f + i * 0.7f);
            for (int b = 1; b < Bones; ++b)
                skeletons[i][b].localRotation = Quaternion.Euler(angle, 0.0f, 0.0f);
        }
    }

    void Sparks(int n)
    {
        var go = new GameObject("Sparks");
        go.transform.position = new Vector3(0.0f, 0.0f, 12.0f);
        sparks = go.AddComponent<ParticleSystem>();
        sparks.Stop();
        sparks.loop = true;
        sparks.startLifetime = 2.0f;
        sparks.maxParticles = n;
        sparks.emissionRate = n / 2.0f;
        sparks.startSpeed = 3.0f;
        sparks.startSize = 0.15f;
        sparks.gravityModifier = 0.0f;
        ParticleSystemRenderer r = go.GetComponent<ParticleSystemRenderer>();
        r.sharedMaterial = new Material(Shader.Find("Particles/Alpha Blended"));
        drawn = new Renderer[] { r };
        // Full from the first frame: two seconds of the looping system run ahead.
        sparks.Simulate(2.0f);
        sparks.Play();
    }

    void CanvasScene(int n)
    {
        drawCamera.cullingMask = 0;
        canvasImage = new Texture2D(16, 16, TextureFormat.RGBA32, false);
        var pixels = new Color32[16 * 16];
        for (int i = 0; i < pixels.Length; ++i)
            pixels[i] = new Color32((byte)(64 + (i % 16) * 12), (byte)(64 + (i / 16) * 12), 200, 255);
        canvasImage.SetPixels32(pixels);
        canvasImage.Apply();
        canvasLabels = new string[n / 2];
        for (int i = 0; i < canvasLabels.Length; ++i)
            canvasLabels[i] = "Label " + i;
    }

    // The canvas's cell of element i in frame f: 40 columns of 32 pixels, 25 rows of 28 (a label
    // and an image share a cell), moved a little every frame.
    static Rect CanvasCell(int i, int f, bool image)
    {
        int column = i % 40, row = (i / 40) % 25;
        float shift = (f * 3 + i) % 8;
        return image ? new Rect(column * 32 + shift, row * 28 + 2, 12, 12)
                     : new Rect(column * 32 + shift, row * 28 + 14, 60, 14);
    }

    void OnGUI()
    {
        if (workload != "W18" || canvasLabels == null || blank)
            return;
        // One line each, as the peer draws its strings.
        if (canvasStyle == null)
            canvasStyle = new GUIStyle(GUI.skin.label) { wordWrap = false };
        int drawnNow = 0;
        for (int i = 0; i < canvasLabels.Length; ++i)
        {
            GUI.DrawTexture(CanvasCell(i, frame, true), canvasImage);
            GUI.Label(CanvasCell(i, frame, false), canvasLabels[i], canvasStyle);
            drawnNow += 2;
        }
        if (Event.current.type == EventType.Repaint)
            canvasDrawn = drawnNow;
    }

    void DrawFrames()
    {
        if (reading)
            return;
        if (skeletons != null)
            Bend();
        float now = Time.realtimeSinceStartup;
        if (frame == DrawWarm)
        {
            drawStart = now;
            drawCpu0 = ProcessCpu();
            return;
        }
        if (frame < DrawWarm)
            return;
        ++drawFrames;
        if (drawFrames < drawMostFrames && (now - drawStart < DrawMostSeconds || drawFrames < 3))
            return;
        Report("frame_ms", (now - drawStart) * 1000.0 / drawFrames);
        Report("cpu_ms", (ProcessCpu() - drawCpu0) * 1000.0 / drawFrames);
        reading = true;
        StartCoroutine(ReadPicture());
    }

    // The picture of this frame, read back once it is drawn: the share of the sampled pixels
    // (every second one each way) that are not black, and what the frame drew.
    System.Collections.IEnumerator ReadPicture()
    {
        yield return new WaitForEndOfFrame();
        int w = Screen.width, h = Screen.height;
        var picture = new Texture2D(w, h, TextureFormat.RGB24, false);
        picture.ReadPixels(new Rect(0, 0, w, h), 0, 0, false);
        Color32[] pixels = picture.GetPixels32();
        int covered = 0, sampled = 0;
        for (int y = 0; y < h; y += 2)
            for (int x = 0; x < w; x += 2)
            {
                Color32 c = pixels[y * w + x];
                ++sampled;
                if (c.r > 10 || c.g > 10 || c.b > 10)
                    ++covered;
            }
        double coverage = sampled > 0 ? (double)covered / sampled : 0.0;
        Report("coverage", coverage);
        string keep = Environment.GetEnvironmentVariable("PEER_PICTURE");
        if (!string.IsNullOrEmpty(keep))
            File.WriteAllBytes(keep, picture.EncodeToPNG());
        int visible = 0;
        if (drawn != null)
            foreach (Renderer r in drawn)
                if (r.enabled && r.isVisible)
                    ++visible;
        bool sized = w == 1280 && h == 720;
        string size = w + " x " + h;
        if (workload == "W14" || workload == "W15")
        {
            int n = drawn.Length;
            Check(sized && visible == n && coverage > 0.40 && coverage < 0.55,
                  visible + " of " + n + " cubes drawn, " + (coverage * 1000.0).ToString("F0") + " per mille covered at " + size);
        }
        else if (workload == "W16")
            Check(sized && visible == drawn.Length && coverage > 0.02,
                  visible + " of " + drawn.Length + " characters drawn, " + (coverage * 1000.0).ToString("F0") +
                      " per mille covered at " + size);
        else if (workload == "W17")
            Check(sized && visible == 1 && sparks.particleCount >= drawCount * 9 / 10 && coverage > 0.02,
                  sparks.particleCount + " of " + drawCount + " particles alive, " + (coverage * 1000.0).ToString("F0") +
                      " per mille covered at " + size);
        else
            Check(sized && canvasDrawn == drawCount && coverage > 0.02,
                  canvasDrawn + " of " + drawCount + " labels and images drawn, " + (coverage * 1000.0).ToString("F0") +
                      " per mille covered at " + size);
        Application.Quit();
    }

    // W21: a crowd of N navigation agents (PEER_AGENTS) walking to random goals on the data
    // folder's crowd mesh (the sample builder's --crowd-navmesh: 160 x 160 units of 2-unit cells,
    // a 4 x 4-unit pillar in the middle of every 16-unit tile). Each agent draws its start and
    // its goals from a generator of its own (so both sides draw the same goals whatever order
    // the agents reach them in): the next goal lies up to 16 units on either axis from the last,
    // moved out of a pillar. An agent within 0.5 units of its goal has reached it and is given
    // the next one. Frames of 1/30 s (captureFramerate); 300 frames timed after 10. The agents
    // steer round each other (the crowd's avoidance), at 6 units a second, accelerating at
    // 100, braking not; every path is planned in the frame it is asked for. Checked: the
    // goals reached in all 310 frames, and that nine tenths of the agents reached one.
    const int CrowdWarm = 10, CrowdTimed = 300;
    const double CrowdSide = 160.0, CrowdReach = 0.5;
    int crowdAgents = 3000;
    NavMeshAgent[] crowd;
    Transform[] crowdBodies;
    Vector3[] crowdGoals;
    uint[] crowdSeeds;
    int[] crowdReached;
    int crowdGoalsReached;
    float crowdT0;

    static double CrowdRandom(ref uint s)
    {
        s = s * 1664525u + 1013904223u;
        return (double)(s >> 8) / (double)(1u << 24);
    }

    // A point off the pillars: a pillar covers 6 to 10 units into its tile on both axes.
    static Vector3 OffPillar(double x, double z)
    {
        double tx = x - 16.0 * Math.Floor(x / 16.0), tz = z - 16.0 * Math.Floor(z / 16.0);
        if (tx >= 6.0 && tx <= 10.0 && tz >= 6.0 && tz <= 10.0)
            x += 5.0;
        return new Vector3((float)x, 0.0f, (float)z);
    }

    static Vector3 NextCrowdGoal(ref uint s, Vector3 last)
    {
        double x = Math.Min(Math.Max(last.x + (CrowdRandom(ref s) - 0.5) * 32.0, 0.5), CrowdSide - 0.5);
        double z = Math.Min(Math.Max(last.z + (CrowdRandom(ref s) - 0.5) * 32.0, 0.5), CrowdSide - 0.5);
        return OffPillar(x, z);
    }

    void Crowd()
    {
        int n;
        if (int.TryParse(Environment.GetEnvironmentVariable("PEER_AGENTS") ?? "", out n) && n > 0)
            crowdAgents = n;
        Time.captureFramerate = 30;
        NavMesh.pathfindingIterationsPerFrame = 1 << 30;
        crowd = new NavMeshAgent[crowdAgents];
        crowdBodies = new Transform[crowdAgents];
        crowdGoals = new Vector3[crowdAgents];
        crowdSeeds = new uint[crowdAgents];
        crowdReached = new int[crowdAgents];
        for (int i = 0; i < crowdAgents; ++i)
        {
            uint s = unchecked((uint)i * 2654435761u + 12345u);
            Vector3 start = OffPillar(0.5 + CrowdRandom(ref s) * (CrowdSide - 1.0), 0.5 + CrowdRandom(ref s) * (CrowdSide - 1.0));
            var go = new GameObject();
            go.transform.position = start;
            NavMeshAgent agent = go.AddComponent<NavMeshAgent>();
            agent.radius = 0.15f;
            agent.speed = 6.0f;
            agent.acceleration = 100.0f;
            agent.angularSpeed = 3600.0f;
            agent.autoBraking = false;
            agent.stoppingDistance = 0.0f;
            crowdGoals[i] = NextCrowdGoal(ref s, start);
            crowdSeeds[i] = s;
            agent.SetDestination(crowdGoals[i]);
            crowd[i] = agent;
            crowdBodies[i] = go.transform;
        }
    }

    void CrowdFrames()
    {
        for (int i = 0; i < crowdAgents; ++i)
        {
            Vector3 p = crowdBodies[i].position;
            float dx = p.x - crowdGoals[i].x, dz = p.z - crowdGoals[i].z;
            if (dx * dx + dz * dz > CrowdReach * CrowdReach)
                continue;
            ++crowdGoalsReached;
            ++crowdReached[i];
            crowdGoals[i] = NextCrowdGoal(ref crowdSeeds[i], crowdGoals[i]);
            crowd[i].SetDestination(crowdGoals[i]);
        }
        if (frame == CrowdWarm)
            crowdT0 = Time.realtimeSinceStartup;
        else if (frame == CrowdWarm + CrowdTimed)
        {
            int walked = 0;
            foreach (int r in crowdReached)
                if (r > 0)
                    ++walked;
            Report("frame_ms", (Time.realtimeSinceStartup - crowdT0) * 1000.0 / CrowdTimed);
            Report("goals", crowdGoalsReached);
            Check(walked >= crowdAgents * 9 / 10,
                  crowdGoalsReached + " goals reached in " + (CrowdWarm + CrowdTimed) + " frames, " + walked + " of " +
                      crowdAgents + " agents reached one");
            Application.Quit();
        }
    }

    // W23: 100 objects each looping a legacy clip (local x from 0 up to 1 and back in 1 s, on
    // three keys) at the player's cap of 1,000 frames a second: the process's CPU (every
    // thread's, to the nanosecond) and the wall time over 300 frames timed after 10. Checked:
    // every object's x lies in the curve's range and moved over the timed frames.
    const int ClipObjects = 100, ClipWarm = 10, ClipTimed = 300;
    Transform[] clipBodies;
    float[] clipX0;
    double clipCpu0;
    float clipT0;

    void LoopedClips()
    {
        var clip = new AnimationClip();
        clip.legacy = true;
        clip.SetCurve("", typeof(Transform), "m_LocalPosition.x",
                      new AnimationCurve(new Keyframe(0.0f, 0.0f), new Keyframe(0.5f, 1.0f), new Keyframe(1.0f, 0.0f)));
        clip.wrapMode = WrapMode.Loop;
        clipBodies = new Transform[ClipObjects];
        clipX0 = new float[ClipObjects];
        for (int i = 0; i < ClipObjects; ++i)
        {
            var go = new GameObject();
            go.transform.position = new Vector3(0.0f, 0.0f, i);
            Animation animation = go.AddComponent<Animation>();
            animation.cullingType = AnimationCullingType.AlwaysAnimate;
            animation.AddClip(clip, "loop");
            animation.wrapMode = WrapMode.Loop;
            animation.Play("loop");
            clipBodies[i] = go.transform;
        }
    }

    void LoopedClipFrames()
    {
        if (frame == ClipWarm)
        {
            for (int i = 0; i < ClipObjects; ++i)
                clipX0[i] = clipBodies[i].localPosition.x;
            clipT0 = Time.realtimeSinceStartup;
            clipCpu0 = ThreadsCpu();
        }
        else if (frame == ClipWarm + ClipTimed)
        {
            double cpu = ThreadsCpu() - clipCpu0;
            Report("frame_us", (Time.realtimeSinceStartup - clipT0) * 1e6 / ClipTimed);
            Report("cpu_ms", cpu * 1000.0);
            int moved = 0;
            for (int i = 0; i < ClipObjects; ++i)
            {
                float x = clipBodies[i].localPosition.x;
                if (x >= -1e-4f && x <= 1.0001f && Mathf.Abs(x - clipX0[i]) > 1e-4f)
                    ++moved;
            }
            Check(moved == ClipObjects, moved + " of " + ClipObjects + " objects moved by their clips over " + ClipTimed +
                                            " frames");
            Application.Quit();
        }
    }
}
