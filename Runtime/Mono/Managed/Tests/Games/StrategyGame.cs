// A strategy game's units on the sample's navigation mesh (the ground from x 0 to 8 and z 0
// to 4): a squad is ordered across the map, a wall (a carving obstacle) is raised in the middle
// and the paths go round it. Each check prints "ST OK <name>" or "ST DIFF <name>: got <x>
// expected <y>"; the last line is "ST END <ok> <diff>".
using System;
using System.Collections;
using System.Collections.Generic;
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    int ok, diff;
    List<NavMeshAgent> squad = new List<NavMeshAgent>();
    Vector3 rally = new Vector3(7, 0, 2);

    void Check(string name, bool good, object got, object expected)
    {
        if (good) { ok++; Debug.Log("ST OK " + name); }
        else { diff++; Debug.Log("ST DIFF " + name + ": got " + got + " expected " + expected); }
    }
    void Near(string name, float got, float expected, float tol) { Check(name, Mathf.Abs(got - expected) <= tol, got, expected + " +- " + tol); }

    NavMeshAgent Spawn(string name, Vector3 at)
    {
        GameObject unit = new GameObject(name);
        unit.transform.position = at;
        NavMeshAgent agent = unit.AddComponent<NavMeshAgent>();
        agent.speed = 3.5f;
        agent.acceleration = 20f;
        agent.radius = 0.2f;
        agent.stoppingDistance = 0.1f;
        agent.obstacleAvoidanceType = ObstacleAvoidanceType.LowQualityObstacleAvoidance;
        squad.Add(agent);
        return agent;
    }

    void Start()
    {
        // The squad's walks step by each frame's time; a fixed frame time keeps a slow machine's
        // long frames from carrying both soldiers onto the rally point in one step.
        Time.captureFramerate = 60;
        NavMeshHit hit;
        bool onMesh = NavMesh.SamplePosition(new Vector3(1, 1, 1), out hit, 2f, NavMesh.AllAreas);
        Check("SamplePosition finds the ground", onMesh && Mathf.Abs(hit.position.y) < 0.2f, hit.position, "(1, 0, 1)");
        bool offMesh = NavMesh.SamplePosition(new Vector3(50, 0, 50), out hit, 1f, NavMesh.AllAreas);
        Check("SamplePosition far away fails", !offMesh, offMesh, false);

        NavMeshPath path = new NavMeshPath();
        bool found = NavMesh.CalculatePath(new Vector3(1, 0, 2), rally, NavMesh.AllAreas, path);
        Check("CalculatePath across the map", found && path.status == NavMeshPathStatus.PathComplete, path.status, NavMeshPathStatus.PathComplete);
        Vector3[] corners = path.corners;
        Check("the path runs from the source to the target", corners.Length >= 2 && Vector3.Distance(corners[0], new Vector3(1, 0, 2)) < 0.2f && Vector3.Distance(corners[corners.Length - 1], rally) < 0.2f,
              corners.Length > 0 ? corners[0] + " .. " + corners[corners.Length - 1] : "no corners", "(1, 0, 2) .. " + rally);
        Check("Walkable area is 0", NavMesh.GetAreaFromName("Walkable") == 0, NavMesh.GetAreaFromName("Walkable"), 0);

        Spawn("Soldier 1", new Vector3(1, 0, 1));
        Spawn("Soldier 2", new Vector3(1, 0, 3));
        StartCoroutine(Play());
    }

    IEnumerator Play()
    {
        yield return null;
        foreach (NavMeshAgent a in squad)
            Check(a.name + " is on the mesh", a.isOnNavMesh, a.isOnNavMesh, true);
        foreach (NavMeshAgent a in squad)
            Check(a.name + " takes the order", a.SetDestination(rally), false, true);
        yield return null;
        NavMeshAgent first = squad[0];
        Check("the order gives a path", first.hasPath || first.pathPending, first.hasPath, true);
        Near("destination", Vector3.Distance(first.destination, rally), 0f, 0.2f);
        yield return new WaitForSeconds(3.0f);
        foreach (NavMeshAgent a in squad)
        {
            Near(a.name + " reached the rally point", Vector3.Distance(a.transform.position, rally), 0f, 0.8f);
            Check(a.name + " has little distance left", a.remainingDistance < 0.8f, a.remainingDistance, "< 0.8");
        }
        Check("the two soldiers keep apart", Vector3.Distance(squad[0].transform.position, squad[1].transform.position) > 0.3f,
              Vector3.Distance(squad[0].transform.position, squad[1].transform.position), "> 0.3");

        // A wall across the middle, carving a hole into the mesh.
        GameObject wall = new GameObject("Wall");
        wall.transform.position = new Vector3(4, 0, 1.5f);
        NavMeshObstacle obstacle = wall.AddComponent<NavMeshObstacle>();
        obstacle.shape = NavMeshObstacleShape.Box;
        obstacle.size = new Vector3(1, 2, 3);
        obstacle.carving = true;
        Check("obstacle size", obstacle.size == new Vector3(1, 2, 3), obstacle.size, new Vector3(1, 2, 3));
        yield return new WaitForSeconds(0.5f);
        NavMeshPath round = new NavMeshPath();
        NavMesh.CalculatePath(new Vector3(7, 0, 1), new Vector3(1, 0, 1), NavMesh.AllAreas, round);
        Check("the path goes round the wall", round.status == NavMeshPathStatus.PathComplete && round.corners.Length > 2, round.status + " " + round.corners.Length, "PathComplete, > 2 corners");
        bool passesWall = false;
        foreach (Vector3 c in round.corners) if (c.z > 2.9f) passesWall = true;
        Check("round the wall's open end", passesWall, passesWall, true);
        NavMeshHit blocked;
        bool hitWall = NavMesh.Raycast(new Vector3(7, 0, 1), new Vector3(1, 0, 1), out blocked, NavMesh.AllAreas);
        Check("NavMesh.Raycast stops at the wall", hitWall && blocked.position.x > 4f, blocked.position, "x > 4");

        squad[0].SetDestination(new Vector3(1, 0, 1));
        squad[1].Stop();
        yield return new WaitForSeconds(4.0f);
        Near("the soldier walked round the wall", Vector3.Distance(squad[0].transform.position, new Vector3(1, 0, 1)), 0f, 0.8f);
        squad[0].Warp(new Vector3(6, 0, 3.5f));
        Near("Warp", squad[0].transform.position.x, 6f, 1e-3f);
        Debug.Log("ST END " + ok + " " + diff);
        Application.Quit();
    }
}
