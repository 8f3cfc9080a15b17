// A door on a hinge, as an adventure game opens one: the door turns about its edge, a motor
// swings it open against a stop that lets it open one way only (limits 0 to 90 degrees), the
// motor reversed closes it onto its frame, and a door closer (the hinge's spring) holds it ajar.
// The hinge's angle and velocity read back what was asked and the door's own turn agrees.
// Each check prints "DR OK <name>" or "DR DIFF <name>: got <x> expected <y>"; the last line is
// "DR END <ok> <diff>".
using System.Collections;
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    int ok, diff;
    Vector3 origin = new Vector3(200, 0, 200);
    GameObject door, swing;
    HingeJoint hinge, closer;

    void Check(string name, bool good, object got, object expected)
    {
        if (good) { ok++; Debug.Log("DR OK " + name); }
        else { diff++; Debug.Log("DR DIFF " + name + ": got " + got + " expected " + expected); }
    }
    void Near(string name, float got, float expected, float tol) { Check(name, Mathf.Abs(got - expected) <= tol, got, expected + " +- " + tol); }

    // The door's turn about world up, in degrees (-180 .. 180).
    static float Turn(GameObject g)
    {
        float y = g.transform.rotation.eulerAngles.y;
        return y > 180f ? y - 360f : y;
    }

    GameObject Door(string name, Vector3 at)
    {
        GameObject g = new GameObject(name);
        g.transform.position = origin + at;
        g.AddComponent<BoxCollider>().size = new Vector3(1f, 2f, 0.1f);
        Rigidbody body = g.AddComponent<Rigidbody>();
        body.mass = 10f;
        return g;
    }

    void Start()
    {
        // The door hangs on its left edge; the motor opens it, the stop holds it at 90.
        door = Door("Door", new Vector3(0, 1, 0));
        hinge = door.AddComponent<HingeJoint>();
        hinge.anchor = new Vector3(-0.5f, 0, 0);
        hinge.axis = Vector3.up;
        JointLimits stop = new JointLimits();
        stop.min = 0f;
        stop.max = 90f;
        hinge.limits = stop;
        hinge.useLimits = true;
        JointMotor motor = new JointMotor();
        motor.targetVelocity = 60f;
        motor.force = 200f;
        hinge.motor = motor;
        hinge.useMotor = true;
        Near("the motor reads back its speed", hinge.motor.targetVelocity, 60f, 1e-4f);
        Near("the stop reads back its open end", hinge.limits.max, 90f, 1e-4f);

        // A second door with a closer: a spring towards 30 degrees, no motor.
        swing = Door("Swing", new Vector3(5, 1, 0));
        closer = swing.AddComponent<HingeJoint>();
        closer.anchor = new Vector3(-0.5f, 0, 0);
        closer.axis = Vector3.up;
        JointSpring spring = new JointSpring();
        spring.spring = 200f;
        spring.damper = 40f;
        spring.targetPosition = 30f;
        closer.spring = spring;
        closer.useSpring = true;
        StartCoroutine(Play());
    }

    IEnumerator Play()
    {
        yield return new WaitForSeconds(0.5f);
        Near("opening, the hinge turns at the motor's speed", hinge.velocity, 60f, 3f);
        Check("opening, the door turns the way the hinge reads", hinge.angle > 10f && Mathf.Abs(Turn(door) - hinge.angle) < 1f, Turn(door) + " / " + hinge.angle, "the same, above 10");
        Near("the door spins about up as the motor says", door.GetComponent<Rigidbody>().angularVelocity.y * Mathf.Rad2Deg, 60f, 3f);
        Vector3 edge = door.transform.TransformPoint(new Vector3(-0.5f, 0, 0));
        Check("the door turns about its hinge edge", Vector3.Distance(edge, origin + new Vector3(-0.5f, 1, 0)) < 0.02f, edge, origin + new Vector3(-0.5f, 1, 0));

        yield return new WaitForSeconds(2.5f);
        Near("open: held at the stop", hinge.angle, 90f, 2f);
        Near("open: the door stands at 90 degrees", Turn(door), 90f, 2f);
        Near("open: at rest against the stop", hinge.velocity, 0f, 2f);

        // The motor reversed closes the door; the frame (the lower limit) stops it at 0: it
        // does not swing through to the other side.
        JointMotor back = hinge.motor;
        back.targetVelocity = -60f;
        hinge.motor = back;
        yield return new WaitForSeconds(0.5f);
        Near("closing, the hinge turns back at the motor's speed", hinge.velocity, -60f, 3f);
        yield return new WaitForSeconds(2.5f);
        Near("closed: stopped by its frame", hinge.angle, 0f, 2f);
        Check("closed: not swung through the frame", Turn(door) > -2f, Turn(door), "> -2");

        Near("the closer holds its door at its target", closer.angle, 30f, 2f);
        Near("the held door stands at 30 degrees", Turn(swing), 30f, 2f);
        Debug.Log("DR END " + ok + " " + diff);
        Application.Quit();
    }
}
