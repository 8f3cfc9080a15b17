// A 2D physics puzzle, far from the sample's 3D objects: a ball on a string (distance joint)
// is cut loose and rolls down a ramp onto a conveyor (surface effector), a fan (area effector)
// blows a box up a shaft, a magnet (point effector) pulls a coin, and a see-saw on a hinge with
// a motor and limits tips under a weight. Each check prints "P2 OK <name>" or
// "P2 DIFF <name>: got <x> expected <y>"; the last line is "P2 END <ok> <diff>".
using System;
using System.Collections;
using ZelvaEngine;

public class Goal2D : MonoBehaviour
{
    public static int scored;
    public static string scorer = "";
    void OnTriggerEnter2D(Collider2D other) { scored++; scorer = other.gameObject.name; }
}

public class Bumper : MonoBehaviour
{
    public int hits;
    public string other = "";
    public Vector2 normal;
    public int contacts;
    public string badIndex = "";
    void OnCollisionEnter2D(Collision2D c)
    {
        hits++;
        other = c.gameObject.name;
        contacts = c.contacts.Length;
        if (contacts > 0) normal = c.contacts[0].normal;
        try { c.GetContact(-1); } catch (IndexOutOfRangeException) { badIndex = "IndexOutOfRangeException"; }
        if (c.enabled == false) contacts = -2;
        if (c.collider == null || c.rigidbody == null || c.transform != c.rigidbody.transform) contacts = -1;
    }
}

public class SamplePlayer : MonoBehaviour
{
    int ok, diff;
    Vector2 origin = new Vector2(100, 100);
    GameObject ball, box, coin, plank, weight, floor;
    DistanceJoint2D rope;
    HingeJoint2D pivot;

    void Check(string name, bool good, object got, object expected)
    {
        if (good) { ok++; Debug.Log("P2 OK " + name); }
        else { diff++; Debug.Log("P2 DIFF " + name + ": got " + got + " expected " + expected); }
    }
    void Near(string name, float got, float expected, float tol) { Check(name, Mathf.Abs(got - expected) <= tol, got, expected + " +- " + tol); }

    GameObject Body(string name, Vector2 at, bool dynamic)
    {
        GameObject g = new GameObject(name);
        g.transform.position = origin + at;
        if (dynamic) g.AddComponent<Rigidbody2D>();
        return g;
    }

    void Start()
    {
        // The floor with a conveyor belt on its right half.
        floor = Body("Floor", new Vector2(0, -0.5f), false);
        BoxCollider2D fc = floor.AddComponent<BoxCollider2D>();
        fc.size = new Vector2(40, 1);
        floor.AddComponent<Bumper>();
        GameObject belt = Body("Belt", new Vector2(10, 0.25f), false);
        BoxCollider2D bc = belt.AddComponent<BoxCollider2D>();
        bc.size = new Vector2(10, 0.5f);
        bc.usedByEffector = true;
        SurfaceEffector2D conveyor = belt.AddComponent<SurfaceEffector2D>();
        conveyor.speed = 4f;
        Check("usedByEffector", bc.usedByEffector, bc.usedByEffector, true);

        // The ball hangs on a rope from a fixed point.
        ball = Body("Ball", new Vector2(-5, 4), true);
        CircleCollider2D cc = ball.AddComponent<CircleCollider2D>();
        cc.radius = 0.25f;
        rope = ball.AddComponent<DistanceJoint2D>();
        rope.connectedBody = null;
        rope.autoConfigureConnectedAnchor = false;
        rope.connectedAnchor = origin + new Vector2(-5, 6);
        rope.distance = 2f;
        Near("rope length", rope.distance, 2f, 1e-5f);

        // A fan blowing upwards in a shaft at x = -12.
        GameObject fan = Body("Fan", new Vector2(-12, 3), false);
        BoxCollider2D fz = fan.AddComponent<BoxCollider2D>();
        fz.size = new Vector2(2, 6);
        fz.isTrigger = true;
        fz.usedByEffector = true;
        AreaEffector2D area = fan.AddComponent<AreaEffector2D>();
        area.forceAngle = 90f;
        area.forceMagnitude = 30f;
        box = Body("Box", new Vector2(-12, 0.5f), true);
        box.AddComponent<BoxCollider2D>();

        // A magnet pulling a coin that floats without gravity.
        GameObject magnet = Body("Magnet", new Vector2(-20, 5), false);
        CircleCollider2D mz = magnet.AddComponent<CircleCollider2D>();
        mz.radius = 4f;
        mz.isTrigger = true;
        mz.usedByEffector = true;
        PointEffector2D point = magnet.AddComponent<PointEffector2D>();
        point.forceMagnitude = -20f;
        coin = Body("Coin", new Vector2(-17, 5), true);
        coin.AddComponent<CircleCollider2D>().radius = 0.2f;
        coin.GetComponent<Rigidbody2D>().gravityScale = 0f;

        // The see-saw: a plank on a hinge whose limits stop it at +-20 degrees.
        plank = Body("Plank", new Vector2(20, 2), true);
        BoxCollider2D pc = plank.AddComponent<BoxCollider2D>();
        pc.size = new Vector2(6, 0.2f);
        pivot = plank.AddComponent<HingeJoint2D>();
        pivot.autoConfigureConnectedAnchor = true;
        Check("the hinge's connected anchor is where the plank is", Vector2.Distance(pivot.connectedAnchor, origin + new Vector2(20, 2)) < 1e-3f, pivot.connectedAnchor, origin + new Vector2(20, 2));
        pivot.useLimits = true;
        JointAngleLimits2D limits = new JointAngleLimits2D();
        limits.min = -20f;
        limits.max = 20f;
        pivot.limits = limits;
        Near("hinge upper limit", pivot.limits.max, 20f, 1e-5f);
        weight = Body("Weight", new Vector2(22.5f, 3), true);
        weight.AddComponent<BoxCollider2D>();
        weight.GetComponent<Rigidbody2D>().mass = 5f;

        // The goal at the belt's end.
        GameObject goal = Body("Goal", new Vector2(16, 1), false);
        BoxCollider2D gz = goal.AddComponent<BoxCollider2D>();
        gz.size = new Vector2(1, 2);
        gz.isTrigger = true;
        goal.AddComponent<Goal2D>();
        StartCoroutine(Play());
    }

    IEnumerator Play()
    {
        yield return new WaitForSeconds(1.0f);
        float d = Vector2.Distance(ball.transform.position, origin + new Vector2(-5, 6));
        Near("the rope holds the ball at its length", d, 2f, 0.05f);
        Check("the joint is enabled", rope.enabled, rope.enabled, true);
        Check("the fan lifts the box", box.transform.position.y > origin.y + 1.5f, box.transform.position.y - origin.y, "> 1.5");
        float coinX = coin.transform.position.x - origin.x;
        Check("the magnet pulls the coin", coinX < -17.2f, coinX, "< -17.2");
        float angle = plank.GetComponent<Rigidbody2D>().rotation;
        Check("the see-saw tips to its limit", angle < -15f && angle > -21f, angle, "about -20");
        // The joint angle is the connected side's (here the world's) turn against the plank's.
        Check("the hinge reports its limit", pivot.limitState == JointLimitState2D.UpperLimit, pivot.limitState, JointLimitState2D.UpperLimit);
        Near("hinge angle mirrors the plank", pivot.jointAngle, -angle, 1f);

        // Cut the rope: the ball drops and the conveyor carries it to the goal.
        Destroy(rope);
        Rigidbody2D b = ball.GetComponent<Rigidbody2D>();
        b.position = origin + new Vector2(8, 1.0f);
        b.velocity = Vector2.zero;
        yield return new WaitForSeconds(2.5f);
        Check("the conveyor carries the ball to the goal", Goal2D.scored >= 1 && Goal2D.scorer == "Ball", Goal2D.scored + " " + Goal2D.scorer, "1 Ball");
        Bumper bump = floor.GetComponent<Bumper>();
        Check("the floor's OnCollisionEnter2D", bump.hits > 0, bump.hits, "> 0");
        Check("Collision2D members", bump.contacts > 0 && bump.other != "", bump.contacts + " " + bump.other, "contacts and a name");
        Near("contact normal points up from the floor", Mathf.Abs(bump.normal.y), 1f, 0.05f);
        Check("GetContact(-1) raises", bump.badIndex == "IndexOutOfRangeException", bump.badIndex, "IndexOutOfRangeException");

        RaycastHit2D hit = Physics2D.Raycast(origin + new Vector2(0, 5), Vector2.down, 20f);
        Check("Raycast2D hits the floor", hit.collider != null && hit.collider.name == "Floor", hit.collider, "Floor");
        Near("Raycast2D point", hit.point.y, origin.y, 1e-3f);
        Check("Raycast2D as a bool", (bool)hit, false, true);
        Collider2D found = Physics2D.OverlapPoint(origin + new Vector2(10, 0.25f));
        Check("OverlapPoint finds the belt", found != null && found.name == "Belt", found, "Belt");
        Debug.Log("P2 END " + ok + " " + diff);
        Application.Quit();
    }
}
