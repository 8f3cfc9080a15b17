// A crowd of 3,000 agents, as a flocking or crowd game has them: each agent is a small sphere
// collider moved by its transform, and in every frame each one looks for its neighbours with
// Physics.OverlapSphereNonAlloc (its own layer only, into a buffer it keeps) and steers away from
// those too close and toward the crowd's centre. Pillars on another layer stand among them. The
// neighbours found are checked against a count by distance, the buffer's limit holds in a packed
// corner, and the crowd keeps moving.
// Each check prints "CW OK <name>" or "CW DIFF <name>: got <x> expected <y>"; the last line is
// "CW END <ok> <diff>".
using System.Collections.Generic;
using ZelvaEngine;

public class Agent : MonoBehaviour
{
    public const float Radius = 0.25f;
    public const float Sight = 1.0f;
    public const int AgentLayer = 8;
    public static Vector3 Centre;
    public Vector3 velocity;
    public int lastFound;
    public readonly Collider[] neighbours = new Collider[16];

    void Update()
    {
        lastFound = Physics.OverlapSphereNonAlloc(transform.position, Sight, neighbours, 1 << AgentLayer);
        Vector3 away = Vector3.zero;
        for (int i = 0; i < lastFound; ++i)
        {
            Vector3 d = transform.position - neighbours[i].transform.position;
            if (d.sqrMagnitude > 1e-6f)
                away += d / d.sqrMagnitude;
        }
        Vector3 home = (Centre - transform.position) * 0.05f;
        velocity = Vector3.ClampMagnitude(velocity * 0.9f + (away * 0.2f + home) * Time.deltaTime * 10f, 3f);
        Vector3 p = transform.position + velocity * Time.deltaTime;
        p.y = 0f;
        transform.position = p;
    }
}

public class SamplePlayer : MonoBehaviour
{
    const int Agents = 3000;
    int ok, diff;
    Vector3 origin = new Vector3(-400, 0, -400);
    List<Agent> agents = new List<Agent>();
    Vector3[] starts;
    int frame, sampled, mismatches, pillarsSeen;
    string firstMismatch = "";
    float measuredFrom;
    uint seed = 4242;

    float Next()
    {
        seed = seed * 1664525u + 1013904223u;
        return (float)(seed >> 8) / (float)(1u << 24);
    }

    void Check(string name, bool good, object got, object expected)
    {
        if (good) { ok++; Debug.Log("CW OK " + name); }
        else { diff++; Debug.Log("CW DIFF " + name + ": got " + got + " expected " + expected); }
    }

    void Start()
    {
        Agent.Centre = origin;
        // Agents over a 60 x 60 square, 3,000 of them: most have a few neighbours in sight.
        for (int i = 0; i < Agents; ++i)
        {
            GameObject g = new GameObject("Agent " + i);
            g.layer = Agent.AgentLayer;
            g.transform.position = origin + new Vector3(Next() * 60f - 30f, 0f, Next() * 60f - 30f);
            g.AddComponent<SphereCollider>().radius = Agent.Radius;
            agents.Add(g.AddComponent<Agent>());
        }
        // Forty agents packed in one corner: more in sight of each other than a buffer of 16 holds.
        for (int i = 0; i < 40; ++i)
            agents[i].transform.position = origin + new Vector3(40f + (i % 8) * 0.05f, 0f, 40f + (i / 8) * 0.05f);
        for (int i = 0; i < 40; ++i)
        {
            GameObject pillar = new GameObject("Pillar " + i);
            pillar.transform.position = origin + new Vector3(Next() * 60f - 30f, 0f, Next() * 60f - 30f);
            pillar.AddComponent<CapsuleCollider>().height = 4f;
        }
        starts = new Vector3[Agents];
        for (int i = 0; i < Agents; ++i)
            starts[i] = agents[i].transform.position;
        Check("every agent has its collider", FindObjectsOfType(typeof(SphereCollider)).Length >= Agents,
              FindObjectsOfType(typeof(SphereCollider)).Length, ">= " + Agents);
    }

    // Once every agent has moved in the frame: a query from the agent's place against a count of
    // the agents by distance (rows on the edge of sight, within 0.001, are left out).
    void Compare(Agent a)
    {
        Vector3 at = a.transform.position;
        int expected = 0;
        bool borderline = false;
        foreach (Agent b in agents)
        {
            float d = (b.transform.position - at).magnitude;
            float reach = Agent.Sight + Agent.Radius;
            if (Mathf.Abs(d - reach) < 1e-3f)
                borderline = true;
            if (d <= reach)
                ++expected;
        }
        Collider[] buffer = new Collider[Agents];
        int found = Physics.OverlapSphereNonAlloc(at, Agent.Sight, buffer, 1 << Agent.AgentLayer);
        bool self = false;
        for (int i = 0; i < found; ++i)
        {
            if (buffer[i].gameObject == a.gameObject)
                self = true;
            if (buffer[i].name.StartsWith("Pillar"))
                ++pillarsSeen;
        }
        ++sampled;
        if (!borderline && (found != expected || !self))
        {
            if (mismatches++ == 0)
                firstMismatch = a.name + " found " + found + " (itself " + self + ") of " + expected;
        }
    }

    void LateUpdate()
    {
        ++frame;
        if (frame == 5)
            measuredFrom = Time.realtimeSinceStartup;
        // Twenty agents a frame, chosen across the crowd.
        for (int i = 0; i < 20; ++i)
            Compare(agents[(frame * 149 + i * 151) % Agents]);
        if (frame == 1)
        {
            // Their first looks, before they spread.
            Agent packed = agents[0];
            Check("the packed corner fills the buffer of 16", packed.lastFound == 16, packed.lastFound, 16);
            Check("the buffer holds only agents", System.Array.TrueForAll(packed.neighbours, c => c != null && c.name.StartsWith("Agent")),
                  "a pillar or nothing", "agents");
        }
        if (frame < 65)
            return;
        float perFrame = (Time.realtimeSinceStartup - measuredFrom) * 1000f / (frame - 5);
        Debug.Log("CW note " + Agents + " agents, " + perFrame.ToString("F2") + " ms a frame with their queries");
        Check("every sampled agent found the agents in sight and itself", mismatches == 0, mismatches + " of " + sampled + " (" + firstMismatch + ")", 0);
        Check("the layer mask keeps the pillars out", pillarsSeen == 0, pillarsSeen, 0);
        int moved = 0;
        for (int i = 0; i < Agents; ++i)
            if ((agents[i].transform.position - starts[i]).magnitude > 0.01f)
                ++moved;
        Check("the crowd moves", moved > Agents / 2, moved, "> " + Agents / 2);
        int lonely = 0;
        foreach (Agent a in agents)
            if (a.lastFound == 0)
                ++lonely;
        Check("every agent finds at least itself", lonely == 0, lonely, 0);
        Debug.Log("CW END " + ok + " " + diff);
        Application.Quit();
    }
}
