// A prop hanging on a damped spring, as a level dresses a lamp or a sign: it sags under its own
// weight and comes to rest where the spring holds it (m g / k below its anchor), a stiffer damper
// stills it sooner, and cut loose it falls onto the floor, where the collision reads the speed it
// hit with (what an impact sound or damage is scaled by).
// Each check prints "SP OK <name>" or "SP DIFF <name>: got <x> expected <y>"; the last line is
// "SP END <ok> <diff>".
using System.Collections;
using ZelvaEngine;

public class Landing : MonoBehaviour
{
    public int hits;
    public float speed;
    void OnCollisionEnter(Collision c)
    {
        if (hits++ == 0) speed = c.relativeVelocity.magnitude;
    }
}

public class SamplePlayer : MonoBehaviour
{
    int ok, diff;
    Vector3 origin = new Vector3(-200, 0, 200);
    GameObject lamp, sign;
    SpringJoint lampSpring, signSpring;
    float lampStill = -1f, signStill = -1f, started;

    void Check(string name, bool good, object got, object expected)
    {
        if (good) { ok++; Debug.Log("SP OK " + name); }
        else { diff++; Debug.Log("SP DIFF " + name + ": got " + got + " expected " + expected); }
    }
    void Near(string name, float got, float expected, float tol) { Check(name, Mathf.Abs(got - expected) <= tol, got, expected + " +- " + tol); }

    GameObject Prop(string name, Vector3 at, float damper, out SpringJoint spring)
    {
        GameObject g = new GameObject(name);
        g.transform.position = origin + at;
        g.AddComponent<BoxCollider>().size = new Vector3(0.4f, 0.4f, 0.4f);
        g.AddComponent<Rigidbody>().mass = 2f;
        spring = g.AddComponent<SpringJoint>();
        spring.spring = 400f;
        spring.damper = damper;
        return g;
    }

    void Start()
    {
        GameObject floor = new GameObject("Floor");
        floor.transform.position = origin + new Vector3(0, -0.5f, 0);
        floor.AddComponent<BoxCollider>().size = new Vector3(20, 1, 20);
        lamp = Prop("Lamp", new Vector3(0, 5, 0), 4f, out lampSpring);
        sign = Prop("Sign", new Vector3(4, 5, 0), 40f, out signSpring);
        Near("the spring reads back", lampSpring.spring, 400f, 1e-4f);
        Near("the damper reads back", signSpring.damper, 40f, 1e-4f);
        lamp.AddComponent<Landing>();
        started = Time.time;
        StartCoroutine(Play());
    }

    void FixedUpdate()
    {
        // The last moment each prop still moved faster than 2 cm/s.
        if (lamp != null && lampSpring != null && lamp.GetComponent<Rigidbody>().velocity.magnitude > 0.02f) lampStill = Time.time - started;
        if (sign != null && sign.GetComponent<Rigidbody>().velocity.magnitude > 0.02f) signStill = Time.time - started;
    }

    IEnumerator Play()
    {
        yield return new WaitForSeconds(4f);
        // 2 kg on a spring of 400: it sags 2 * 9.81 / 400 = 0.049 below its anchor.
        float sag = 2f * 9.81f / 400f;
        Near("the lamp rests where the spring holds its weight", origin.y + 5f - lamp.transform.position.y, sag, 0.005f);
        Near("the sign rests there too", origin.y + 5f - sign.transform.position.y, sag, 0.005f);
        Check("the lamp is at rest", lamp.GetComponent<Rigidbody>().velocity.magnitude < 0.01f, lamp.GetComponent<Rigidbody>().velocity.magnitude, "< 0.01");
        Check("the lamp stills within seconds", lampStill >= 0f && lampStill < 3f, lampStill, "< 3 s");
        Check("the stiffer damper stills the sign sooner", signStill < lampStill, signStill + " vs " + lampStill, "sooner than the lamp");

        // Cut loose, the lamp falls to the floor: it lands at about sqrt(2 g h).
        float drop = lamp.transform.position.y - 0.2f - origin.y;
        Destroy(lampSpring);
        lampSpring = null;
        yield return new WaitForSeconds(1.5f);
        Landing landing = lamp.GetComponent<Landing>();
        Check("the lamp lands on the floor", landing.hits > 0, landing.hits, "> 0");
        Near("the landing reads the speed it hit with", landing.speed, Mathf.Sqrt(2f * 9.81f * drop), 0.6f);
        Near("the lamp lies on the floor", lamp.transform.position.y - origin.y, 0.2f, 0.05f);
        Debug.Log("SP END " + ok + " " + diff);
        Application.Quit();
    }
}
