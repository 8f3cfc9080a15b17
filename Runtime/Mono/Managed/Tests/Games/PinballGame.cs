// A pinball table's moving parts, stepped at 250 Hz as a pinball table is: 2 kg flippers on
// hinge joints whose stiff springs (a natural frequency of 200 rad/s about the pivot, damping
// ratio 0.8) hold them at rest against one stop and, pressed, throw them to the other at once;
// a softer flipper (90 rad/s) swings up later; a one-way gate on an undamped spring that swings
// with the period its spring and inertia give; and a ball shot at 70 m/s (ContinuousDynamic, as
// a pinball's ball must be) at a flipper and at a 5 cm side wall that it never passes, from any
// of six start points spread over one step's travel. The flipper's stroke launches a resting
// ball. The springs are stiffer than an explicit spring can take in a step (w dt > 0.25).
// Each check prints "PB OK <name>" or "PB DIFF <name>: got <x> expected <y>"; the last line is
// "PB END <ok> <diff>".
using System.Collections;
using System.Collections.Generic;
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    int ok, diff;
    Vector3 origin = new Vector3(-300, 80, 300);
    float lane;

    void Check(string name, bool good, object got, object expected)
    {
        if (good) { ok++; Debug.Log("PB OK " + name); }
        else { diff++; Debug.Log("PB DIFF " + name + ": got " + got + " expected " + expected); }
    }
    void Near(string name, float got, float expected, float tol) { Check(name, Mathf.Abs(got - expected) <= tol, got, expected + " +- " + tol); }

    // A 0.6 m flipper along +x from its pivot at `at`, turning about y between its stops.
    // The flipper's inertia about its pivot: its own about y plus m d^2.
    const float flipperMass = 2f;
    float FlipperInertia() { return flipperMass * (0.36f + 0.01f) / 12f + flipperMass * 0.09f; }
    float Stiffness(float w) { return FlipperInertia() * w * w; }
    float Damper(float w, float ratio) { return 2f * ratio * w * FlipperInertia(); }

    HingeJoint Flipper(Vector3 at, float stiffness, float damper)
    {
        GameObject f = new GameObject("Flipper");
        f.transform.position = at + new Vector3(0.3f, 0, 0);
        f.AddComponent<BoxCollider>().size = new Vector3(0.6f, 0.1f, 0.1f);
        Rigidbody body = f.AddComponent<Rigidbody>();
        body.mass = flipperMass;
        body.useGravity = false;
        HingeJoint hinge = f.AddComponent<HingeJoint>();
        hinge.anchor = new Vector3(-0.3f, 0, 0);
        hinge.axis = Vector3.up;
        JointLimits stops = hinge.limits;
        stops.min = -30f;
        stops.max = 30f;
        hinge.limits = stops;
        hinge.useLimits = true;
        Press(hinge, stiffness, damper, -30f);
        hinge.useSpring = true;
        return hinge;
    }
    void Press(HingeJoint hinge, float stiffness, float damper, float target)
    {
        JointSpring spring = hinge.spring;
        spring.spring = stiffness;
        spring.damper = damper;
        spring.targetPosition = target;
        hinge.spring = spring;
    }

    Rigidbody Ball(Vector3 at, bool gravity)
    {
        GameObject b = new GameObject("Ball");
        b.transform.position = at;
        b.AddComponent<SphereCollider>().radius = 0.05f;
        Rigidbody body = b.AddComponent<Rigidbody>();
        body.mass = 0.08f;
        body.useGravity = gravity;
        body.collisionDetectionMode = CollisionDetectionMode.ContinuousDynamic;
        return body;
    }

    void Start()
    {
        Time.fixedDeltaTime = 0.004f;
        StartCoroutine(Play());
    }

    IEnumerator Play()
    {
        float step = Time.fixedDeltaTime;
        float stiff = Stiffness(200f), stiffDamper = Damper(200f, 0.8f);
        float softer = Stiffness(90f), softerDamper = Damper(90f, 0.8f);
        HingeJoint left = Flipper(origin, stiff, stiffDamper);
        HingeJoint soft = Flipper(origin + new Vector3(0, 0, 3), softer, softerDamper);
        Near("the flipper's spring reads back", left.spring.spring, stiff, 1e-3f * stiff);
        Near("the physics step", Time.fixedDeltaTime, 0.004f, 1e-6f);

        // The gate: a 0.4 m wide plate on a vertical hinge at its edge, undamped.
        GameObject g = new GameObject("Gate");
        g.transform.position = origin + new Vector3(0, 0, 6.2f);
        g.AddComponent<BoxCollider>().size = new Vector3(0.02f, 0.3f, 0.4f);
        Rigidbody gateBody = g.AddComponent<Rigidbody>();
        gateBody.mass = 0.2f;
        gateBody.useGravity = false;
        gateBody.angularDrag = 0f;
        HingeJoint gate = g.AddComponent<HingeJoint>();
        gate.anchor = new Vector3(0, 0, -0.2f);
        gate.axis = Vector3.up;

        yield return new WaitForSeconds(0.5f);
        Near("the flipper rests on its lower stop", left.angle, -30f, 1.5f);
        Near("the softer flipper rests there too", soft.angle, -30f, 1.5f);
        // A ball at rest in the stiff flipper's sweep, 0.25 m out from its pivot.
        Rigidbody resting = Ball(origin + new Vector3(0.25f, 0, 0), false);

        // The gate's spring: about its hinge the plate's inertia is its own plus m d^2.
        float inertia = gateBody.inertiaTensor.y + gateBody.mass * 0.2f * 0.2f;
        float w = 0.4f / step;
        JointSpring gs = gate.spring;
        gs.spring = inertia * w * w;
        gs.damper = 0f;
        gs.targetPosition = 0f;
        gate.spring = gs;
        gate.useSpring = true;
        gateBody.angularVelocity = new Vector3(0, 3f, 0);

        // Pressed: both flippers swing up; the stiff one is at the upper stop within 0.15 s.
        Press(left, stiff, stiffDamper, 30f);
        Press(soft, softer, softerDamper, 30f);
        float reached = -1f, apart = 0f, launched = 0f;
        List<float> gateAngles = new List<float>();
        for (int i = 0; i < 200; i++)
        {
            yield return new WaitForFixedUpdate();
            float t = (i + 1) * step;
            if (reached < 0f && left.angle > 29f) reached = t;
            if (reached >= 0f && left.angle < 28f) reached = 99f; // bounced off again
            apart = Mathf.Max(apart, left.angle - soft.angle);
            launched = Mathf.Max(launched, resting.velocity.magnitude);
            gateAngles.Add(gate.angle);
        }
        Check("the pressed flipper is at its upper stop within 0.15 s and stays", reached > 0f && reached <= 0.15f, reached + " s", "<= 0.15 s");
        Near("it stays there", left.angle, 30f, 1.5f);
        Check("the stiffer flipper leads the softer one", apart > 5f, apart + " degrees ahead at most", "> 5");
        Check("the stroke launches the resting ball", launched > 4f, launched + " m/s", "> 4 m/s");

        float period = 0f;
        List<float> rising = new List<float>();
        for (int i = 1; i < gateAngles.Count; i++)
            if (gateAngles[i - 1] < 0f && gateAngles[i] >= 0f)
                rising.Add(step * (i - 1 + (0f - gateAngles[i - 1]) / (gateAngles[i] - gateAngles[i - 1])));
        if (rising.Count >= 2) period = rising[1] - rising[0];
        float expected = 2f * Mathf.PI / w;
        Near("the gate swings with its spring's period", period, expected, 0.12f * expected);

        // Shots at a flipper held at rest, square onto its face, and at the side wall, from six
        // start points each. At -30 degrees about y a flipper lies along (cos 30, 0, sin 30)
        // from its pivot; its face looks along (-sin 30, 0, cos 30).
        int throughFlipper = 0, throughWall = 0;
        Vector3 face = new Vector3(-0.5f, 0, 0.8660254f);
        List<HingeJoint> targets = new List<HingeJoint>();
        List<Rigidbody> atFlipper = new List<Rigidbody>(), atWall = new List<Rigidbody>();
        List<float> wallZ = new List<float>();
        for (int i = 0; i < 6; i++)
        {
            lane += 3f;
            targets.Add(Flipper(origin + new Vector3(0, 5, 10 + lane), stiff, stiffDamper));
            Vector3 b = origin + new Vector3(0, 10, 10 + lane);
            GameObject wall = new GameObject("Side Wall");
            wall.transform.position = b + new Vector3(0, 0, 0.025f);
            wall.AddComponent<BoxCollider>().size = new Vector3(2f, 2f, 0.05f);
            wallZ.Add(b.z);
        }
        // The flippers come to rest on their stops first.
        yield return new WaitForSeconds(0.5f);
        for (int i = 0; i < 6; i++)
        {
            float start = 1f + 70f * step * i / 6f;
            Rigidbody shot = Ball(targets[i].transform.position - face * start, false);
            shot.velocity = face * 70f;
            atFlipper.Add(shot);
            Rigidbody other = Ball(new Vector3(origin.x, origin.y + 10f, wallZ[i] - start), false);
            other.velocity = new Vector3(0, 0, 70f);
            atWall.Add(other);
        }
        yield return new WaitForSeconds(0.3f);
        for (int i = 0; i < 6; i++)
        {
            // Beyond the flipper's far face (it is 0.1 thick) or the wall's.
            if (Vector3.Dot(atFlipper[i].position - targets[i].transform.position, face) > 0.1f) throughFlipper++;
            if (atWall[i].position.z > wallZ[i] + 0.05f) throughWall++;
        }
        Check("a 70 m/s ball never passes a flipper", throughFlipper == 0, throughFlipper + " of 6 passed", "0 of 6");
        Check("a 70 m/s ball never passes the side wall", throughWall == 0, throughWall + " of 6 passed", "0 of 6");
        Debug.Log("PB END " + ok + " " + diff);
        Application.Quit();
    }
}
