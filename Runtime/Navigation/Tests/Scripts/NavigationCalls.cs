// A game script over the sample mesh (x 0-8, z 0-4) and its "Sample Agent" at (1.5, 0, 1.5): the
// triangulation with two out arrays, a script-made off-mesh link and its properties, and the
// agent's navigation calls: settings, placement, paths, queries, moving, stopping, and walking to
// a destination. Each answer is one line "NavigationCalls: ...", numbers in thousandths.
using System.Reflection;
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    private NavMeshAgent m_Agent;
    private OffMeshLink m_Link;
    private int m_Frames;
    private int m_Phase = 1;
    private bool m_SawNext;
    private OffMeshLinkData m_LinkData;
    private int m_DestroyedAt;

    static string Milli(float value)
    {
        int m = (int)System.Math.Round(value * 1000.0f);
        return m.ToString(System.Globalization.CultureInfo.InvariantCulture);
    }

    static string V(Vector3 v)
    {
        return "(" + Milli(v.x) + " " + Milli(v.y) + " " + Milli(v.z) + ")";
    }

    static void Print(string text)
    {
        System.Console.WriteLine("NavigationCalls: " + text);
    }

    static string Raises(System.Action action)
    {
        try
        {
            action();
            return "nothing";
        }
        catch (System.NullReferenceException e)
        {
            return "NullReferenceException \"" + e.Message + "\"";
        }
    }

    void Triangulation()
    {
        // The older form with two out arrays; game scripts of that time reach it by name.
        MethodInfo triangulate = typeof(NavMesh).GetMethod("Triangulate", BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic);
        object[] outs = new object[2];
        triangulate.Invoke(null, outs);
        Vector3[] vertices = (Vector3[])outs[0];
        int[] indices = (int[])outs[1];
        NavMeshTriangulation mesh = NavMesh.CalculateTriangulation();
        bool same = vertices.Length == mesh.vertices.Length && indices.Length == mesh.indices.Length;
        for (int i = 0; same && i < indices.Length; ++i)
            same = indices[i] == mesh.indices[i] && indices[i] >= 0 && indices[i] < vertices.Length;
        for (int i = 0; same && i < vertices.Length; ++i)
            same = vertices[i] == mesh.vertices[i];
        Print("Triangulate vertices " + vertices.Length + " indices " + indices.Length + " same as CalculateTriangulation " + same);
    }

    void Link()
    {
        GameObject start = new GameObject("Link Start");
        start.transform.position = new Vector3(1, 0, 3);
        GameObject end = new GameObject("Link End");
        end.transform.position = new Vector3(7, 0, 3);
        GameObject holder = new GameObject("Script Link");
        m_Link = holder.AddComponent<OffMeshLink>();
        Print("new link start " + (m_Link.startTransform == null) + " end " + (m_Link.endTransform == null) +
              " activated " + m_Link.activated + " biDirectional " + m_Link.biDirectional + " costOverride " +
              Milli(m_Link.costOverride) + " area " + m_Link.area + " autoUpdatePositions " + m_Link.autoUpdatePositions +
              " occupied " + m_Link.occupied);
        m_Link.startTransform = start.transform;
        m_Link.endTransform = end.transform;
        m_Link.costOverride = 2.5f;
        m_Link.biDirectional = false;
        m_Link.area = 3;
        int layer = m_Link.navMeshLayer;
        m_Link.navMeshLayer = 0;
        m_Link.autoUpdatePositions = true;
        m_Link.activated = false;
        bool off = m_Link.activated;
        m_Link.activated = true;
        m_Link.UpdatePositions();
        Print("link start " + m_Link.startTransform.name + " end " + m_Link.endTransform.name + " activated " + off + "/" +
              m_Link.activated + " biDirectional " + m_Link.biDirectional + " costOverride " + Milli(m_Link.costOverride) +
              " area 3 as navMeshLayer " + layer + " navMeshLayer 0 as area " + m_Link.area + " autoUpdatePositions " +
              m_Link.autoUpdatePositions + " occupied " + m_Link.occupied);
    }

    void Settings()
    {
        NavMeshAgent a = m_Agent;
        a.speed = 4;
        a.angularSpeed = 720;
        a.acceleration = 20;
        a.stoppingDistance = 0.05f;
        a.radius = 0.25f;
        a.height = 1.5f;
        a.baseOffset = 0;
        a.autoBraking = true;
        a.autoRepath = false;
        a.autoTraverseOffMeshLink = true;
        a.updatePosition = true;
        a.updateRotation = false;
        a.obstacleAvoidanceType = ObstacleAvoidanceType.LowQualityObstacleAvoidance;
        a.avoidancePriority = 40;
        a.walkableMask = 5;
        int areaMask = a.areaMask;
        a.areaMask = NavMesh.AllAreas;
        a.SetAreaCost(3, 2);
        float layerCost = a.GetLayerCost(3);
        a.SetLayerCost(3, 1);
        Print("settings speed " + Milli(a.speed) + " angularSpeed " + Milli(a.angularSpeed) + " acceleration " + Milli(a.acceleration) +
              " stoppingDistance " + Milli(a.stoppingDistance) + " radius " + Milli(a.radius) + " height " + Milli(a.height) +
              " baseOffset " + Milli(a.baseOffset) + " autoBraking " + a.autoBraking + " autoRepath " + a.autoRepath +
              " autoTraverseOffMeshLink " + a.autoTraverseOffMeshLink + " updatePosition " + a.updatePosition +
              " updateRotation " + a.updateRotation + " obstacleAvoidanceType " + a.obstacleAvoidanceType +
              " avoidancePriority " + a.avoidancePriority + " walkableMask 5 as areaMask " + areaMask + " areaMask " + a.areaMask +
              " SetAreaCost(3, 2) as GetLayerCost " + Milli(layerCost) + " GetAreaCost(3) " + Milli(a.GetAreaCost(3)));
    }

    void Queries()
    {
        NavMeshAgent a = m_Agent;
        Print("placed isOnNavMesh " + a.isOnNavMesh + " position " + V(a.transform.position) + " nextPosition " + V(a.nextPosition) +
              " hasPath " + a.hasPath + " pathStatus " + a.pathStatus + " isOnOffMeshLink " + a.isOnOffMeshLink);
        bool warped = a.Warp(new Vector3(2, 0, 2));
        Print("Warp (2 0 2) " + warped + " nextPosition " + V(a.nextPosition) + " position " + V(a.transform.position));
        NavMeshHit hit;
        bool edge = a.FindClosestEdge(out hit);
        Print("FindClosestEdge " + edge + " " + V(hit.position) + " distance " + Milli(hit.distance) + " normal " + V(hit.normal));
        bool blocked = a.Raycast(new Vector3(2, 0, 9), out hit);
        Print("Raycast to (2 0 9) " + blocked + " stops at " + V(hit.position));
        NavMeshPath path = new NavMeshPath();
        bool found = a.CalculatePath(new Vector3(6, 0, 2), path);
        Print("CalculatePath to (6 0 2) " + found + " status " + path.status + " corners " + path.corners.Length +
              " last " + V(path.corners[path.corners.Length - 1]));
        bool set = a.SetPath(path);
        NavMeshPath copy = a.path;
        Print("SetPath " + set + " hasPath " + a.hasPath + " pathPending " + a.pathPending + " pathStatus " + a.pathStatus +
              " isPathStale " + a.isPathStale + " pathEndPosition " + V(a.pathEndPosition) + " destination " + V(a.destination) +
              " remainingDistance " + Milli(a.remainingDistance) + " steeringTarget " + V(a.steeringTarget) +
              " path corners " + copy.corners.Length);
        bool sampled = a.SamplePathPosition(NavMesh.AllAreas, 1.0f, out hit);
        Print("SamplePathPosition 1 " + sampled + " " + V(hit.position) + " distance " + Milli(hit.distance));
        a.Stop();
        Print("Stop velocity " + V(a.velocity) + " hasPath " + a.hasPath);
        a.Resume();
        a.ResetPath();
        Print("ResetPath hasPath " + a.hasPath + " pathStatus " + a.pathStatus + " remainingDistance " + Milli(a.remainingDistance));
        a.Move(new Vector3(0.5f, 0, 0));
        Print("Move (0.5 0 0) nextPosition " + V(a.nextPosition));
        a.velocity = new Vector3(1, 0, 0);
        Print("velocity set " + V(a.velocity) + " desiredVelocity " + V(a.desiredVelocity));
        a.velocity = Vector3.zero;
        a.nextPosition = new Vector3(2, 0, 2);
        Print("nextPosition set " + V(a.nextPosition));
        OffMeshLinkData current = a.currentOffMeshLinkData;
        OffMeshLinkData next = a.nextOffMeshLinkData;
        Print("off the link current valid " + current.valid + " next valid " + next.valid + " link " + (current.offMeshLink == null));
        a.ActivateCurrentOffMeshLink(true);
        a.CompleteOffMeshLink();
        a.destination = new Vector3(7, 0, 1);
        Print("destination set " + V(a.destination) + " pathPending " + a.pathPending);
    }

    void Start()
    {
        // The walks below move the agent by each frame's time. A fixed frame time makes them take
        // the same steps in every run, however slowly frames come while many tests share the
        // machine (frames of a third of a second stepped the agent round its goal, never within
        // the distance the walk waits for).
        Time.captureFramerate = 60;
        m_Agent = GameObject.Find("Sample Agent").GetComponent<NavMeshAgent>();
        Triangulation();
        Link();
        Settings();
    }

    void Update()
    {
        m_Frames++;
        if (m_Frames == 2)
            Queries();
        if (m_DestroyedAt > 0 && m_Frames == m_DestroyedAt + 1)
        {
            Print("destroyed link raises " + Raises(() => { bool b = m_Link.activated; }) + ", its link data gives " +
                  (m_LinkData.offMeshLink == null ? "null" : "a link"));
            Application.Quit();
        }
        if (m_Frames <= 2 || m_DestroyedAt > 0 || m_Agent.pathPending)
            return;
        if (m_Phase == 1 && m_Agent.hasPath && m_Agent.remainingDistance < 0.1f)
        {
            Print("arrived near (7 0 1) " + ((m_Agent.transform.position - new Vector3(7, 0, 1)).magnitude < 0.2f));
            // Across the script's link: walking costs ten times more than the link's area.
            m_Phase = 2;
            m_Agent.Warp(new Vector3(1, 0, 1));
            m_Agent.autoTraverseOffMeshLink = false;
            m_Agent.SetAreaCost(0, 10);
            m_Link.costOverride = -1;
            m_Link.area = 3;
            Print("SetDestination (7 0 3.5) " + m_Agent.SetDestination(new Vector3(7, 0, 3.5f)));
            return;
        }
        if (m_Phase == 2 && m_Agent.hasPath && !m_SawNext)
        {
            m_SawNext = true;
            OffMeshLinkData next = m_Agent.nextOffMeshLinkData;
            Print("next link valid " + next.valid + " start " + V(next.startPos) + " end " + V(next.endPos) +
                  " is the script's " + (next.offMeshLink == m_Link));
        }
        if (m_Phase == 2 && m_Agent.isOnOffMeshLink)
        {
            OffMeshLinkData current = m_Agent.currentOffMeshLinkData;
            Print("on the link valid " + current.valid + " activated " + current.activated + " type " + current.linkType +
                  " start " + V(current.startPos) + " end " + V(current.endPos) + " is the script's " +
                  (current.offMeshLink == m_Link) + " occupied " + m_Link.occupied);
            // Switching the traversed link off and on again goes through the link component.
            m_Agent.ActivateCurrentOffMeshLink(false);
            bool off = m_Link.activated;
            bool dataOff = m_Agent.currentOffMeshLinkData.activated;
            m_Agent.ActivateCurrentOffMeshLink(true);
            Print("ActivateCurrentOffMeshLink false: link activated " + off + " data activated " + dataOff +
                  ", true: link activated " + m_Link.activated + " data activated " + m_Agent.currentOffMeshLinkData.activated);
            m_LinkData = current;
            m_Agent.CompleteOffMeshLink();
            Print("CompleteOffMeshLink isOnOffMeshLink " + m_Agent.isOnOffMeshLink + " nextPosition " + V(m_Agent.nextPosition));
            m_Phase = 3;
            return;
        }
        if (m_Phase == 3 && m_Agent.hasPath && m_Agent.remainingDistance < 0.1f)
        {
            Print("arrived across the link near (7 0 3.5) " +
                  ((m_Agent.transform.position - new Vector3(7, 0, 3.5f)).magnitude < 0.2f) + " occupied " + m_Link.occupied);
            Destroy(m_Link);
            m_DestroyedAt = m_Frames;
        }
    }
}
