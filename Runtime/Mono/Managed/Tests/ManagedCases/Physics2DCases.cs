using System;
using ZelvaEngine;
using static CaseTable;
using Object = ZelvaEngine.Object;

// The 2D physics script API through its bound calls: the settings' clamps, the queries over a
// row of five static boxes "Physics2D Case Box 0" to "4" (unit spacing from x = 200 at y = 50,
// far from the sample's own 2D objects), and the components' setters and read-outs on fresh
// objects.
public static class Physics2DCases
{
    static Collider2D[] s_Boxes;

    static Collider2D[] Boxes()
    {
        if (s_Boxes != null)
            return s_Boxes;
        s_Boxes = new Collider2D[5];
        for (int i = 0; i < 5; ++i)
        {
            GameObject go = new GameObject("Physics2D Case Box " + i);
            go.transform.position = new Vector3(200f + i, 50f, 0f);
            BoxCollider2D box = go.AddComponent<BoxCollider2D>();
            box.size = new Vector2(0.5f, 0.5f);
            s_Boxes[i] = box;
        }
        return s_Boxes;
    }

    // Stores the value through the setter and reads it back; the setting is put back after.
    static float Setting(Func<float> get, Action<float> set, float value)
    {
        float old = get();
        set(value);
        float stored = get();
        set(old);
        return stored;
    }

    // A rigid body whose game object is inactive: it has no solver body.
    static Rigidbody2D Unsimulated()
    {
        Rigidbody2D body = Fresh<Rigidbody2D>("Physics2D Case Unsimulated");
        body.transform.rotation = Quaternion.Euler(0f, 0f, 30f);
        body.gameObject.SetActive(false);
        return body;
    }

    static Vector2[] Square() { return new Vector2[] { new Vector2(0, 0), new Vector2(1, 0), new Vector2(1, 1) }; }

    static string ArgumentMessage(Action call)
    {
        try { call(); }
        catch (ArgumentException e) { return e.Message; }
        return "no exception";
    }

    static T Fresh<T>(string name) where T : Component
    {
        GameObject go = new GameObject(name);
        go.transform.position = new Vector3(300f, 50f, 0f);
        return go.AddComponent<T>();
    }

    public static readonly Case[] Rows =
    {
        // Settings.
        C("velocityIterations 0 stores 1", () => { int old = Physics2D.velocityIterations; Physics2D.velocityIterations = 0; int v = Physics2D.velocityIterations; Physics2D.velocityIterations = old; return v; }, 1),
        C("velocityIterations -5 stores 1", () => { int old = Physics2D.velocityIterations; Physics2D.velocityIterations = -5; int v = Physics2D.velocityIterations; Physics2D.velocityIterations = old; return v; }, 1),
        C("minPenetrationForPenalty 5 stores 1", () => Setting(() => Physics2D.minPenetrationForPenalty, v => Physics2D.minPenetrationForPenalty = v, 5f), 1f),
        C("maxLinearCorrection 0 stores 0.0001", () => Setting(() => Physics2D.maxLinearCorrection, v => Physics2D.maxLinearCorrection = v, 0f), 0.0001f),
        C("maxAngularCorrection 8 stores 8 degrees", () => Setting(() => Physics2D.maxAngularCorrection, v => Physics2D.maxAngularCorrection = v, 8f), 8f),
        C("gravity round trip", () => { Vector2 old = Physics2D.gravity; Physics2D.gravity = new Vector2(1f, -3f); Vector2 g = Physics2D.gravity; Physics2D.gravity = old; return g; }, new Vector2(1f, -3f)),
        C("queriesHitTriggers round trip", () => { bool old = Physics2D.queriesHitTriggers; Physics2D.queriesHitTriggers = !old; bool v = Physics2D.queriesHitTriggers; Physics2D.queriesHitTriggers = old; return v != old; }, true),
        C("a layer outside 0-31 is not ignored", () => Physics2D.GetIgnoreLayerCollision(40, 1), false),

        // Queries.
        C("RaycastNonAlloc fills its 2 elements over 5 colliders", () =>
        {
            Boxes();
            RaycastHit2D[] hits = new RaycastHit2D[2];
            int n = Physics2D.RaycastNonAlloc(new Vector2(198f, 50f), new Vector2(1f, 0f), hits);
            return n + " " + hits[0].collider.name + " " + hits[1].collider.name;
        }, "2 Physics2D Case Box 0 Physics2D Case Box 1"),
        C("RaycastNonAlloc into a null array gives 0", () => Physics2D.RaycastNonAlloc(new Vector2(198f, 50f), new Vector2(1f, 0f), null), 0),
        C("RaycastAll over the row finds all five", () => { Boxes(); return Physics2D.RaycastAll(new Vector2(198f, 50f), new Vector2(1f, 0f)).Length; }, 5),
        C("RaycastAll that misses is an empty array", () => { RaycastHit2D[] hits = Physics2D.RaycastAll(new Vector2(198f, 60f), new Vector2(1f, 0f)); return hits != null && hits.Length == 0; }, true),
        C("Raycast hits the first box's face", () => { Boxes(); return Physics2D.Raycast(new Vector2(198f, 50f), new Vector2(1f, 0f)).point; }, new Vector2(199.75f, 50f)),
        C("Raycast that misses has no collider", () => (bool)Physics2D.Raycast(new Vector2(198f, 60f), new Vector2(1f, 0f)), false),
        C("LinecastAll stops at its end", () => { Boxes(); return Physics2D.LinecastAll(new Vector2(198f, 50f), new Vector2(201f, 50f)).Length; }, 2),
        C("OverlapCircleNonAlloc with 2 elements over 5 colliders", () =>
        {
            Boxes();
            Collider2D[] found = new Collider2D[2];
            return Physics2D.OverlapCircleNonAlloc(new Vector2(202f, 50f), 10f, found) + " " + (found[0] != null) + " " + (found[1] != null);
        }, "2 True True"),
        C("OverlapCircleNonAlloc leaves later elements alone", () =>
        {
            Collider2D[] boxes = Boxes();
            Collider2D[] found = new Collider2D[4];
            found[3] = boxes[4];
            int n = Physics2D.OverlapCircleNonAlloc(new Vector2(200f, 50f), 1.3f, found);
            return n + " " + (found[2] == null) + " " + (found[3] == boxes[4]);
        }, "2 True True"),
        C("OverlapPointAll finds the box under the point", () => { Boxes(); Collider2D[] c = Physics2D.OverlapPointAll(new Vector2(203f, 50.1f)); return c.Length == 1 ? c[0].name : "count " + c.Length; }, "Physics2D Case Box 3"),
        C("OverlapArea over nothing is null", () => Physics2D.OverlapArea(new Vector2(198f, 60f), new Vector2(199f, 61f)) == null, true),
        C("IgnoreCollision with a null collider raises nothing", () => { Physics2D.IgnoreCollision(Boxes()[0], null); return Physics2D.GetIgnoreCollision(Boxes()[0], null); }, false),
        C("IgnoreCollision of a collider with itself changes nothing", () => { Physics2D.IgnoreCollision(Boxes()[0], Boxes()[0]); return Physics2D.GetIgnoreCollision(Boxes()[0], Boxes()[0]); }, false),

        // Bodies and colliders.
        C("mass 0 stores 0.0001", () => { Rigidbody2D body = Fresh<Rigidbody2D>("Physics2D Case Body"); body.mass = 0f; return body.mass; }, 0.0001f),
        C("a body's position is its transform's", () => Fresh<Rigidbody2D>("Physics2D Case Body").position, new Vector2(300f, 50f)),
        C("a body without solver body is awake", () => Unsimulated().IsAwake(), true),
        C("a body without solver body is not sleeping", () => Unsimulated().IsSleeping(), false),
        C("a body without solver body reads its rotation from the transform", () => Unsimulated().rotation, 30f),
        C("a body without solver body has no velocity", () => Unsimulated().velocity, new Vector2(0f, 0f)),
        C("a null target raises NullReferenceException", () => new Rigidbody2D().mass, typeof(NullReferenceException)),
        C("a joint without native object raises NullReferenceException", () => new HingeJoint2D().jointAngle, typeof(NullReferenceException)),
        C("CreatePrimitive with 2 sides keeps the points", () => { PolygonCollider2D p = Fresh<PolygonCollider2D>("Physics2D Case Polygon"); int before = p.GetTotalPointCount(); p.CreatePrimitive(2); return p.GetTotalPointCount() == before; }, true),
        C("CreatePrimitive with 4 sides", () =>
        {
            PolygonCollider2D p = Fresh<PolygonCollider2D>("Physics2D Case Polygon");
            p.CreatePrimitive(4, new Vector2(1f, 1f), new Vector2(0f, 0f));
            Vector2[] v = p.points;
            string s = v.Length.ToString();
            foreach (Vector2 point in v)
                s += " (" + Math.Round(point.x, 4) + ", " + Math.Round(point.y, 4) + ")";
            return s;
        }, "4 (0, 1) (1, 0) (0, -1) (-1, 0)"),
        C("GetPath -1 raises ArgumentException", () => ArgumentMessage(() => Fresh<PolygonCollider2D>("Physics2D Case Polygon").GetPath(-1)), "Path -1 does not exist; negative path index is invalid."),
        C("GetPath at the path count raises ArgumentException", () => { PolygonCollider2D p = Fresh<PolygonCollider2D>("Physics2D Case Polygon"); return ArgumentMessage(() => p.GetPath(p.pathCount)); }, "Path 1 does not exist."),
        C("SetPath -1 raises before the target check", () => ArgumentMessage(() => new PolygonCollider2D().SetPath(-1, Square())), "Path -1 does not exist; negative path index is invalid."),
        C("SetPath and the total point count", () => { PolygonCollider2D p = Fresh<PolygonCollider2D>("Physics2D Case Polygon"); p.pathCount = 2; p.SetPath(1, Square()); return p.GetTotalPointCount(); }, 8),
        C("edge points of one element are refused", () =>
        {
            EdgeCollider2D e = Fresh<EdgeCollider2D>("Physics2D Case Edge");
            e.points = new Vector2[] { new Vector2(0f, 0f), new Vector2(3f, 0f) };
            e.points = new Vector2[] { new Vector2(5f, 5f) };
            return e.pointCount + " " + e.edgeCount + " " + e.points[1].x;
        }, "2 1 3"),
        C("box size round trip", () => { BoxCollider2D b = Fresh<BoxCollider2D>("Physics2D Case Box"); b.size = new Vector2(2f, 3f); return b.size; }, new Vector2(2f, 3f)),
        C("circle radius is clamped", () => { CircleCollider2D c = Fresh<CircleCollider2D>("Physics2D Case Circle"); c.radius = -1f; return c.radius; }, 0.0001f),

        // Joints, material and effectors.
        C("hinge limits (30, -10) are stored as given", () =>
        {
            HingeJoint2D h = Fresh<HingeJoint2D>("Physics2D Case Hinge");
            JointAngleLimits2D l = new JointAngleLimits2D();
            l.min = 30f;
            l.max = -10f;
            h.limits = l;
            return h.limits.min + " " + h.limits.max + " " + h.useLimits;
        }, "30 -10 True"),
        C("a hinge's reaction at time step 0 is zero", () => Fresh<HingeJoint2D>("Physics2D Case Hinge").GetReactionForce(0f), new Vector2(0f, 0f)),
        C("slider limits (5, 2) store (5, 5)", () =>
        {
            SliderJoint2D s = Fresh<SliderJoint2D>("Physics2D Case Slider");
            JointTranslationLimits2D l = new JointTranslationLimits2D();
            l.min = 5f;
            l.max = 2f;
            s.limits = l;
            return new Vector2(s.limits.min, s.limits.max);
        }, new Vector2(5f, 5f)),
        C("spring distance 0 stores 0.005", () => { SpringJoint2D s = Fresh<SpringJoint2D>("Physics2D Case Spring"); s.distance = 0f; return s.distance; }, 0.005f),
        C("spring damping 2 stores 1", () => { SpringJoint2D s = Fresh<SpringJoint2D>("Physics2D Case Spring"); s.dampingRatio = 2f; return s.dampingRatio; }, 1f),
        C("a distance joint becomes a rope", () => { DistanceJoint2D d = Fresh<DistanceJoint2D>("Physics2D Case Rope"); d.maxDistanceOnly = true; return d.maxDistanceOnly; }, true),
        C("a hinge's connected body round trip", () =>
        {
            HingeJoint2D h = Fresh<HingeJoint2D>("Physics2D Case Hinge");
            Rigidbody2D other = Fresh<Rigidbody2D>("Physics2D Case Other");
            h.connectedBody = other;
            bool set = h.connectedBody == other;
            h.connectedBody = null;
            return set && h.connectedBody == null;
        }, true),
        C("surfaceArc 400 stores 360", () => { PlatformEffector2D p = Fresh<PlatformEffector2D>("Physics2D Case Platform"); p.surfaceArc = 400f; return p.surfaceArc; }, 360f),
        C("sideArc -5 stores 0", () => { PlatformEffector2D p = Fresh<PlatformEffector2D>("Physics2D Case Platform"); p.sideArc = -5f; return p.sideArc; }, 0f),
        C("a material from script", () => { PhysicsMaterial2D m = new PhysicsMaterial2D("Physics2D Case Material"); m.friction = -1f; return m.name + " " + m.friction; }, "Physics2D Case Material 0"),
        C("constant force round trip", () => { ConstantForce2D f = Fresh<ConstantForce2D>("Physics2D Case Force"); f.force = new Vector2(1f, 2f); return f.force; }, new Vector2(1f, 2f)),
    };

    public static int Run() { return CaseTable.Run("Physics2D", Rows); }
}
